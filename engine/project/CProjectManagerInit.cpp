// The initialisation of a new project from its HBX projects and the import of
// the model information: bands, plates and cavities, cavity faces, parts
// groups and leaks.

#include <string>

#include "engine/clients/CHBXWrapper.h"
#include "engine/clients/CVmCOM_FuncElement.h"
#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHBXModelProjectEx.h"
#include "engine/hbx/CHBXSEAData.h"
#include "engine/hbx/CVmCOM_TrimDB.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProgressScope.h"
#include "engine/project/ProjectServices.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/automation/OleException.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace {

// The steps guarded against automation errors show the step's name and the
// error's description, and fail.
template <class Step>
int Guarded(const char* name, Step step) {
  // The step's own result is returned as is; only the two automation exception types are caught,
  // so any other exception passes through to the caller.
  try {
    return step();
  } catch (const automation::DispatchException& e) {
    model::Context().Services().ShowMessage(std::string(name) + "\n" + e.description);
  } catch (const automation::OleException& e) {
    model::Context().Services().ShowMessage(std::string(name) + "\n" + e.what());
  }
  return 0;
}

}  // namespace

// Each HBX project of the group is copied, imported, solved and saved in turn. Only the last one
// also supplies the model information and the Base's initial results. The IP configurations, the
// parts SPL, the Target's SPL and the target-cavity list come only after every project has
// completed.
int CProjectManager::InitProject() {
  CProcess* base = GetProcess(PROC_BASE);
  CProcess* target = GetProcess(PROC_TARGET);
  CHBXProjectGroup* hbxProjects = m_pProject ? m_pProject->GetHbxProjectGroup() : nullptr;
  if (!base || !target || !hbxProjects) return 0;
  const int count = hbxProjects->GetProjectCount();
  const std::string targetCavity = m_pProject->GetTargetCavityName();
  model::AppServices& services = model::Context().Services();
  if (count == 0) {
    services.ShowMessage("The project has no HBX project to initialise from.");
    return 0;
  }
  if (targetCavity.empty()) {
    services.ShowMessage("The project has no target cavity.");
    return 0;
  }
  // The working copies are checked before any of them is written, so a clash refuses the whole
  // initialisation with nothing copied.
  if (!CheckWorkingCopies()) return 0;

  project::WaitCursor wait;
  project::ProgressScope progress(model::ProgressWindows::Owner::MainWindow);
  int files = 0;
  for (int i = 0; i < count; ++i) {
    if (const CHBXProject* hbx = hbxProjects->GetProject(i)) files += hbx->GetInputPowerCount();
  }
  // For example, two HBX projects with 3 and 4 input-power files give the range 0 to 16.
  progress.SetRange(0, files + 9, 1);

  const CVmSubsystemTable targets{targetCavity};
  // Server errors of the steps that do not guard themselves end the
  // initialisation with their description; the user exception of a server
  // that cannot be started or a working copy that cannot be opened passes on.
  const int ok = Guarded("ERR:initProject", [&]() -> int {
    for (int i = 0; i < count; ++i) {
      CHBXProject* hbx = hbxProjects->GetProject(i);
      // A missing project ends the initialisation here, whereas CheckWorkingCopies skips one.
      if (!hbx) return 0;
      CHBXManager manager(hbx, false);
      progress.SetText3(hbx->GetName());
      if (!InitHbxProjectFile(manager, targets)) return 0;
      // Earlier HBX projects stop here, so the bands, subsystems, faces, parts and leaks of the
      // project are those of the last HBX project.
      if (i != count - 1) continue;
      if (!ImportHbxModelInfo(manager)) return 0;
      // The target cavity is checked as soon as the cavities are known: its
      // index is stored as the target-cavity list, which must not hold -1.
      if (m_pProject->FindSubsystemIndex(targetCavity, SUBSYSTEM_CAVITY) < 0) {
        services.ShowMessage("The target cavity is not a cavity of the HBX model:\n[" +
                             targetCavity + "]");
        return 0;
      }
      if (!CalcInitialTL(PROC_BASE, manager) || !CalcInitialAlpha(PROC_BASE, manager) ||
          !CalcInitialIL(PROC_BASE, manager) || !ImportLeakWidth(PROC_BASE, manager) ||
          !ImportModelData(manager) || !ImportPlateConnections(manager) ||
          !ImportPlateIDLF(PROC_BASE, manager) || !ImportPlateTDLF(PROC_BASE, manager) ||
          !ImportSipPlateGCLF(PROC_BASE, manager))
        return 0;
    }
    return 1;
  });
  // This is 0 both for a step that failed and for an automation error that was caught and already
  // shown.
  if (!ok) return 0;

  // The last moment a cancel can be honoured: the steps below ask nothing
  // more of the modeller.
  if (project::progress::Cancelled()) return 0;
  if (!RebuildIPConfigs()) return 0;
  if (!CalcPartsSPL(*base, targets)) return 0;
  // This must follow CalcPartsSPL, since the Target takes the Base's SPL results as they now
  // stand.
  target->CopyResultsOfType(*base, RT_SPL);
  // The index was checked to be non-negative inside the loop, so the stored list never holds -1.
  m_pProject->SetTargetCavities({m_pProject->FindSubsystemIndex(targetCavity, SUBSYSTEM_CAVITY)});
  return 1;
}

int CProjectManager::InitHbxProjectFile(CHBXManager& manager, const CVmSubsystemTable& targets) {
  CHBXProject* hbx = manager.GetProject();
  CProcess* base = GetProcess(PROC_BASE);
  if (!hbx || !base) return 0;
  project::progress::Text2("Initializing HBX Project File [" + hbx->GetSeatLocationName() + "]...");
  // The working copy's path is derived from the user's file path, and the copy replaces any older
  // working copy at that path.
  if (!CopyToWorkingCopy(hbx->GetFilePath(), GetTrelvaFilePath(hbx->GetFilePath()))) return 0;
  if (!manager.ImportIPFiles()) return 0;
  // The solve stores levels over the project's bands and refuses curves of
  // another length, so the bands of the model being solved are in force first
  // (a new project has none before the model information is imported).
  if (!ImportFreqInfo(manager)) return 0;
  // This runs only after ImportFreqInfo has set the project's bands, because the solve refuses
  // curves of another length.
  if (!manager.InitProcessData(*base, targets)) return 0;
  // The save's outcome does not affect the result.
  manager.SaveProject();
  return 1;
}

// The steps run in order and stop at the first failure. Subsystems must come first because faces,
// parts and leaks look up plates and cavities by name, and faces must come before parts because
// back cavities are derived from the faces.
int CProjectManager::ImportHbxModelInfo(CHBXManager& manager) {
  project::progress::Text3("Importing HBX Model Info...");
  if (project::progress::Cancelled()) return 0;
  if (!ImportFreqInfo(manager)) return 0;
  return UpdateSubsystemInfo(manager) && UpdateCavityFaceInfo(manager) &&
                 ImportPartsGroups(manager) && UpdateLeakInfo(manager)
             ? 1
             : 0;
}

// Gives 0 when the ASEA data or its frequency information cannot be obtained, or when SetBands
// leaves the project with no bands.
int CProjectManager::ImportFreqInfo(CHBXManager& manager) {
  CHBXASEAData asea;
  if (!manager.GetASEAData(&asea)) return 0;
  int domain = 0;
  double first = 0.0;
  double last = 0.0;
  if (!asea.GetFreqInfo(domain, first, last)) return 0;
  m_pProject->SetBands(domain, first, last);
  return m_pProject->GetBandCount() > 0 ? 1 : 0;
}

int CProjectManager::UpdateSubsystemInfo(CHBXManager& manager) {
  // The property and input-flag steps read the plate and cavity lists loaded just before, so they
  // must come after both lists.
  return Guarded("ERR:updateSubsystemInfo", [&]() -> int {
    CHBXWrapper& app = manager.GetApp();
    CHBXModelProjectEx model;
    if (!manager.GetModelProject(&model)) return 0;
    LoadSubsystemList(model, SUBSYSTEM_PLATE);
    LoadSubsystemList(model, SUBSYSTEM_CAVITY);
    LoadSubsystemProperties(model);
    LoadInputFlags(app, SUBSYSTEM_PLATE);
    LoadInputFlags(app, SUBSYSTEM_CAVITY);
    return 1;
  });
}

// The list is emptied first, so a repeated import replaces the subsystems instead of appending to
// them. The size of the kind's list is returned after the names are added.
int CProjectManager::LoadSubsystemList(CHBXModelProjectEx& model, int kind) {
  auto& list = m_pProject->GetSubsystemList(kind);
  list.clear();
  CVmSubsystemTable names;
  model.GetSubsystemTable(kind, &names);
  for (const std::string& name : names.Names()) {
    TAG_SUBSYSTEM record;
    record.name = name;
    m_pProject->AddSubsystem(kind, std::move(record));
  }
  return static_cast<int>(list.size());
}

void CProjectManager::LoadSubsystemProperties(CHBXModelProjectEx& model) {
  CHBXHSEAData hsea;
  CVmSubsystemTable table;
  // Without HSEA data or its table, the index, size and area of every subsystem keep the values
  // they had.
  if (!model.GetHSEAData(&hsea) || !hsea.GetSubsystemTable(table)) return;
  for (auto& plate : m_pProject->GetSubsystemList(SUBSYSTEM_PLATE)) {
    // HSEA names carry suffixes: plate "P1" is looked up as "P1-F", and cavity "C1" as "C1-".
    plate->hseaIndex = table.GetIndex(plate->name + "-F");
    plate->size = model.GetPlateMass(plate->name);
    plate->area = model.GetPlateArea(plate->name);
  }
  for (auto& cavity : m_pProject->GetSubsystemList(SUBSYSTEM_CAVITY)) {
    cavity->hseaIndex = table.GetIndex(cavity->name + "-");
    cavity->size = model.GetCavityVolume(cavity->name);
    cavity->area = model.GetCavitySurfaceArea(cavity->name);
  }
}

void CProjectManager::LoadInputFlags(CHBXWrapper& app, int kind) {
  for (auto& record : m_pProject->GetSubsystemList(kind))
    record->inputFlag = app.IsInputSubsystem(record->name) ? 1 : 0;
}

int CProjectManager::UpdateCavityFaceInfo(CHBXManager& manager) {
  // The faces are cleared outside the guard, so an import that fails still leaves no faces from an
  // earlier model.
  m_pProject->m_CavityFaces.clear();
  return Guarded("ERR:updateCavityFaceInfo", [&]() -> int {
    CHBXASEAData asea;
    if (!manager.GetASEAData(&asea)) return 0;
    for (int cavity = 0; cavity < m_pProject->GetCavityCount(); ++cavity) {
      CVmCOM_VecFunc idlf;
      // A cavity whose IDLF data cannot be read is skipped and adds no faces.
      if (!asea.GetCavityIDlfData(m_pProject->GetCavity(cavity)->name, &idlf)) continue;
      CVmSubsystemTable plates;
      const long columns = idlf.GetColumnCount();
      // The column names of the IDLF data are taken as the names of the cavity's plates.
      for (long c = 0; c < columns; ++c) plates.Add(idlf.GetColumnName(c));
      AddCavityFaces(plates, cavity);
    }
    return 1;
  });
}

int CProjectManager::ImportPartsGroups(CHBXManager& manager) {
  CHBXASEAData asea;
  CVmCOM_TrimDB trims;
  // The old parts are cleared only after the trim database is obtained. This step is not guarded,
  // so an automation error here reaches InitProject's guard.
  if (!manager.GetASEAData(&asea) || !asea.GetTrimDatabase(&trims)) return 0;
  m_pProject->m_PartsGroups.clear();
  const long count = trims.GetPartsGroupCount();
  for (long g = 0; g < count; ++g) {
    auto part = std::make_unique<TAG_PARTSGROUP>();
    // Imported parts start unselected for calculation and with no common index.
    part->calcFlag = 0;
    part->id = trims.GetPartsGroupNo(g);
    part->name = trims.GetPartsGroupName(g);
    part->commonIndex = -1;
    CVmSubsystemTable names;
    trims.GetPartsGroupPlateList(g, names);
    LoadPartPlates(names, part->plates);
    names.Clear();
    trims.GetPartsGroupFrontCavityList(g, names);
    LoadPartCavities(names, part->frontCavities);
    // This relies on UpdateCavityFaceInfo having already filled the faces. The part is then
    // inserted by name.
    DeriveBackCavities(*part);
    InsertPartSorted(std::move(part));
  }
  return 1;
}

int CProjectManager::UpdateLeakInfo(CHBXManager& manager) {
  // The leaks are cleared before the guard, so a failed import leaves none. They are added plate
  // by plate, in plate index order.
  m_pProject->m_Leaks.clear();
  return Guarded("ERR:updateLeakInfo", [&]() -> int {
    manager.GetApp();
    CHBXModelProjectEx model;
    CVmCOM_TrimDB database;
    if (!manager.GetModelProject(&model) || !model.GetTrimDatabase(&database)) return 0;
    for (int plate = 0; plate < m_pProject->GetPlateCount(); ++plate)
      LoadPlateLeaks(database, plate);
    return 1;
  });
}

// Returns the number of leaks added, or 0 when the plate's trims cannot be obtained.
int CProjectManager::LoadPlateLeaks(CVmCOM_TrimDB& database, int plate) {
  CVmCOM_Trims trims;
  if (!database.GetTrims(m_pProject->GetPlate(plate)->name, &trims)) return 0;
  int added = 0;
  const long count = trims.GetLeakCount();
  for (long j = 0; j < count; ++j) {
    CVmCOM_Leak leak;
    // Leaks that cannot be read, and leaks of any type other than 0, are skipped.
    if (!trims.GetLeak(j, &leak) || leak.GetType() != 0) continue;
    TAG_LEAK record;
    record.name = leak.GetName();
    record.plate = plate;
    record.length = leak.GetLength();
    record.depth = leak.GetDepth();
    record.flowResistance = leak.GetFlowResistance();
    m_pProject->AddLeak(std::move(record));
    ++added;
  }
  return added;
}
