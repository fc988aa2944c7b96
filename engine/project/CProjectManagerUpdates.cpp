// Bringing an initialised project up to date after configuration changes:
// every process solved again, the parts groups recomputed, IL on demand,
// missing target SPLs and the 3D model re-imported.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/hbx/CHBXManager.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProgressScope.h"
#include "engine/project/ProjectServices.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "model/Progress.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace progress = project::progress;

namespace {

constexpr int kHintProjectChanged = 9216;

// A computation of the Base's IL did not complete since the event loop last ran.
bool baseIlDeclined = false;

void DeclineBaseIlUntilIdle() {
  if (baseIlDeclined) return;
  baseIlDeclined = project::GetProjectServices().RunWhenIdle([] { baseIlDeclined = false; });
}

int InputPowerFileCount(const CHBXProjectGroup& group) {
  int files = 0;
  for (int i = 0; i < group.GetProjectCount(); ++i) {
    if (const CHBXProject* hbx = group.GetProject(i)) files += hbx->GetInputPowerCount();
  }
  return files;
}

// A process as the progress line and the messages name it: in brackets, as
// the lines of the other steps name what they work on, except that a name
// that opens with its own bracketed number ("[1]Auto Ac(TL) and St") is shown
// as it is, not bracketed twice.
std::string ProcessInBrackets(const std::string& name) {
  return !name.empty() && name.front() == '[' ? name : "[" + name + "]";
}

}  // namespace

int CProjectManager::UpdateAllProcesses() {
  CProcess* base = GetProcess(PROC_BASE);
  CHBXProjectGroup* hbxProjects = m_pProject ? m_pProject->GetHbxProjectGroup() : nullptr;
  if (!base || !hbxProjects) return 0;
  CMElementList processes;
  base->Find(CProcess::kClassName, processes);

  project::ProgressScope progress(model::ProgressWindows::Owner::None);
  int files = 0;
  for (int i = 0; i < hbxProjects->GetProjectCount(); ++i) {
    CHBXProject* hbx = hbxProjects->GetProject(i);
    if (!hbx) continue;
    CHBXManager manager(hbx, false);
    if (!manager.ImportIPFiles()) return 0;
    manager.SaveProject();
    manager.Close();
    files += hbx->GetInputPowerCount();
  }
  progress.SetRange(0, processes.GetSize() * files, 1);
  RebuildIPConfigs();
  m_pProject->InitAveragingMatrix(1);
  CVmSubsystemTable targets;
  m_pProject->GetTargetCavityTable(targets);
  for (CMElement* element : processes) {
    if (!UpdateProcess(*static_cast<CProcess*>(element), targets)) return 0;
  }
  // The last moment a cancel can be honoured.
  if (progress::Cancelled()) return 0;
  project::GetProjectServices().SetDocumentModified();
  project::GetProjectServices().UpdateDocumentViews(kHintProjectChanged);
  return 1;
}

int CProjectManager::UpdateProcess(CProcess& process, const CVmSubsystemTable& targets) {
  CHBXProjectGroup* hbxProjects = m_pProject ? m_pProject->GetHbxProjectGroup() : nullptr;
  if (!hbxProjects) return 0;
  progress::Text3("Updating process " + ProcessInBrackets(process.GetName()) + "...");
  if (progress::Cancelled()) return 0;
  const bool isBase = process.GetKind() == ET_PROCESS_BASE;
  if (!isBase) {
    // Without the engine the case's model is not made, and the solve below
    // would give the levels of whatever model follows the base model.
    project::CalcHooks* hooks = project::GetCalcHooks();
    if (!hooks) {
      model::Context().Services().ShowMessage("The calculation engine is not available: process " +
                                              ProcessInBrackets(process.GetName()) + " cannot be updated.");
      return 0;
    }
    m_pProject->SetCurrentProcessId(static_cast<unsigned>(process.GetNumber()));
    // The export's result is not tested: a model that was not exported fails
    // the solve below.
    hooks->ExportModels(*m_pProject, process);
  }
  for (int i = 0; i < hbxProjects->GetProjectCount(); ++i) {
    CHBXProject* hbx = hbxProjects->GetProject(i);
    if (!hbx) continue;
    CHBXManager manager(hbx, !isBase);
    if (!manager.InitProcessData(process, targets)) return 0;
  }
  if (!CalcPartsSPL(process, targets)) return 0;
  if (isBase) {
    if (CProcess* target = GetProcess(PROC_TARGET)) target->AddMissingResultsOfType(process, RT_SPL);
  }
  return 1;
}

void CProjectManager::RemoveBaseTlResults() {
  CProcess* base = GetProcess(PROC_BASE);
  if (!base) return;
  if (CMElement* tl = base->FindTL()) base->RemoveResult(tl);
  CMElementList partsSpl;
  base->FindResultsOfType(RT_PARTS_SPL, partsSpl);
  for (CMElement* result : partsSpl) base->RemoveResult(result);
}

int CProjectManager::UpdatePartsGroups() {
  CProcess* base = GetProcess(PROC_BASE);
  CHBXProjectGroup* hbxProjects = m_pProject ? m_pProject->GetHbxProjectGroup() : nullptr;
  CHBXProject* first = hbxProjects ? hbxProjects->GetProject(0) : nullptr;
  if (!base || !first) return 0;
  CVmSubsystemTable targets;
  m_pProject->GetTargetCavityTable(targets);
  project::WaitCursor wait;
  project::ProgressScope progress(model::ProgressWindows::Owner::MainWindow);
  progress.SetRange(0, InputPowerFileCount(*hbxProjects) + 4, 1);
  CHBXManager manager(first, false);
  progress.SetText3(first->GetName());
  progress::Text2("Calculating Initial TL of Each Part...");
  progress::StepIt();
  // Computed aside: until the new TL is whole the Base keeps the TL, parts
  // SPL and weights of the groups as they were, so a cancel or a failure
  // changes nothing of it and the editor can bring it in line again. The
  // check after the computation is the last moment a cancel can be honoured.
  CVmUnfixVecFunc tl("TL", CVmSubsystemTable(), BandCount(), nullptr, RT_TL);
  if (progress::Cancelled() || !FillInitialTL(tl, manager) || progress::Cancelled()) return 0;
  RemoveBaseTlResults();
  if (!StoreBaseTL(tl)) return 0;
  CalcPartsSPL(*base, targets);
  m_pProject->RebuildIndex();
  m_pProject->InitBaseWeights();
  return 1;
}

CVmUnfixVecFunc* CProjectManager::GetOrCalcIL(CProcess& process, const std::string& cavity) {
  if (CVmUnfixVecFunc* il = process.FindIL(cavity)) return il;
  if (process.GetKind() == ET_PROCESS_BASE)
    CalcBaseILByHbx();
  else
    CalcProcessIL(process);
  return process.FindIL(cavity);
}

int CProjectManager::CalcBaseILByHbx() {
  CHBXProjectGroup* hbxProjects = m_pProject ? m_pProject->GetHbxProjectGroup() : nullptr;
  CHBXProject* first = hbxProjects ? hbxProjects->GetProject(0) : nullptr;
  if (!first || baseIlDeclined) return 0;
  int ok = 0;
  try {
    project::WaitCursor wait;
    project::ProgressScope progress(model::ProgressWindows::Owner::MainWindow);
    progress.SetRange(0, first->GetInputPowerCount(), 1);
    CHBXManager manager(first, false);
    progress.SetText3(first->GetName());
    ok = CalcInitialIL(PROC_BASE, manager);
  } catch (const model::UserCancelled&) {
    // No modeller or no working copy: the manager has said so; the IL stays missing.
  }
  if (!ok) DeclineBaseIlUntilIdle();
  return ok;
}

int CProjectManager::CalcProcessIL(CProcess& process) {
  project::CalcHooks* hooks = project::GetCalcHooks();
  // Without the engine no IL can be computed: no empty functions are left behind.
  if (!m_pProject || !hooks) return 0;
  // The shares are formed from the Base's IL and the TL change of the case:
  // without both TLs nothing could be formed, and a cavity without a Base IL
  // gets none. Functions that would stay unfilled are not made (a window
  // opening on the Target must not store zeros there).
  const CProcess* base = GetProcess(PROC_BASE);
  if (!base || !base->FindTL() || !process.FindTL()) return 0;
  for (int cavity = 0; cavity < m_pProject->GetCavityCount(); ++cavity) {
    const std::string& name = m_pProject->GetCavity(cavity)->name;
    if (!base->FindIL(name)) continue;
    CVmSubsystemTable plates;
    GetCavityFacePlates(cavity, plates);
    CVmUnfixVecFunc* il = process.FindOrCreateIL(name, plates, BandCount());
    if (il) SetAxis(*il);
  }
  return hooks->CalcIlShares(*m_pProject, process);
}

int CProjectManager::CalcMissingSPLOfProject(CVmSubsystemTable& missing,
                                             const CVmSubsystemTable& chosen) const {
  missing.Clear();
  const CProcess* base = GetProcess(PROC_BASE);
  const CIPConfigGroup* configs = m_pProject ? m_pProject->GetIPConfigGroup() : nullptr;
  const CHBXProjectGroup* hbxProjects = m_pProject ? m_pProject->GetHbxProjectGroup() : nullptr;
  if (!base || !configs || !hbxProjects) return 0;
  for (int k = 0; k < configs->GetConfigCount(); ++k) {
    const CIPConfig* config = configs->GetConfig(k);
    if (!config) continue;
    for (int j = 0; j < config->GetProjectCount(); ++j) {
      const CHBXProject* hbx = hbxProjects->GetProject(config->GetProjectIndex(j));
      if (!hbx) continue;
      const std::string seat = GetSeatLocationKeyName(*hbx);
      for (const std::string& cavity : chosen.Names()) {
        if (!base->FindSPL(config->GetName(), seat, cavity) && missing.GetIndex(cavity) < 0)
          missing.Add(cavity);
      }
    }
  }
  return missing.GetCount();
}

int CProjectManager::CalcMissingSPL(const CVmSubsystemTable& chosen) {
  CVmSubsystemTable missing;
  if (CalcMissingSPLOfProject(missing, chosen) == 0) return 1;
  CProcess* base = GetProcess(PROC_BASE);
  CProcess* target = GetProcess(PROC_TARGET);
  CHBXProjectGroup* hbxProjects = m_pProject->GetHbxProjectGroup();
  if (!target) return 0;
  project::WaitCursor wait;
  project::ProgressScope progress(model::ProgressWindows::Owner::MainWindow);
  progress.SetRange(0, hbxProjects->GetProjectCount() * missing.GetCount(), 1);
  // The levels are stored as each HBX project is solved; one that does not
  // complete (cancelled, failed) takes away what it added, so the Base is as
  // it was and no cavity has levels of some input powers only.
  const CMElementList& results = base->GetResults();
  const std::vector<CMElement*> before(results.begin(), results.end());
  const auto dropAdded = [&] {
    std::vector<CMElement*> added;
    for (CMElement* result : results)
      if (std::find(before.begin(), before.end(), result) == before.end()) added.push_back(result);
    for (CMElement* result : added) base->RemoveResult(result);
  };
  try {
    for (int i = 0; i < hbxProjects->GetProjectCount(); ++i) {
      CHBXProject* hbx = hbxProjects->GetProject(i);
      if (!hbx) continue;
      CHBXManager manager(hbx, false);
      progress.SetText3(hbx->GetName());
      if (!manager.InitProcessData(*base, missing)) {
        dropAdded();
        return 0;
      }
    }
  } catch (...) {
    dropAdded();
    throw;
  }
  CalcPartsSPL(*base, missing);
  // Only the new functions: the Target's others hold the user's targets, and
  // windows point at them.
  target->AddMissingResultsOfType(*base, RT_SPL);
  return 1;
}

int CProjectManager::ReimportModelData() {
  CHBXProjectGroup* hbxProjects = m_pProject ? m_pProject->GetHbxProjectGroup() : nullptr;
  CHBXProject* first = hbxProjects ? hbxProjects->GetProject(0) : nullptr;
  if (!first) return 0;
  project::WaitCursor wait;
  CHBXManager manager(first, false);
  return ImportModelData(manager);
}
