// The results a process takes from HBX: initial TL, absorption and insertion
// loss, leak widths, plate damping and the structure-borne coupling of the
// source plates; the 3D model and the plate connections.

#include <algorithm>
#include <string>

#include "engine/clients/CVmCOM_FuncElement.h"
#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHBXSEAData.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProgressScope.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "model/Progress.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/model3d/CModelData.h"
#include "resources/resource.h"

namespace progress = project::progress;

namespace {

// The rows of a per-part function: "<id> <name>".
CVmSubsystemTable PartRows(const CTRELVAProject& project) {
  CVmSubsystemTable rows;
  for (const auto& group : project.m_PartsGroups) rows.Add(group->id + " " + group->name);
  return rows;
}

CVmSubsystemTable NameRows(const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& records) {
  CVmSubsystemTable rows;
  for (const auto& record : records) rows.Add(record->name);
  return rows;
}

// A function kept from an earlier import over other rows or bands gets the
// current ones, so no later write leaves its columns.
void FitShape(CVmVecFunc& function, const CVmSubsystemTable& rows, int bands) {
  if (function.GetSubsystemTable() != rows || function.GetDataCount() != bands)
    function.Reset(rows, bands);
}

// One value per band from HBX into a column, never past the function's bands.
void StoreColumn(CVmVecFunc& function, int column, const std::vector<double>& values) {
  const int bands = std::min(function.GetDataCount(), static_cast<int>(values.size()));
  for (int band = 0; band < bands; ++band)
    function.DataValue(band, column) = values[static_cast<std::size_t>(band)];
}

// A function computed aside becomes the process's result of its name (made
// when absent, reshaped when it was kept over other rows); false when that
// name is held by a result of another class.
bool StoreComputed(CVmUnfixVecFunc* stored, const CVmUnfixVecFunc& computed) {
  if (!stored) return false;
  FitShape(*stored, computed.GetSubsystemTable(), computed.GetDataCount());
  return stored->CopyValuesFrom(computed);
}

// A group transmits into a cavity when one of its plates faces one.
bool HasTransmissionPath(const CTRELVAProject& project, const TAG_PARTSGROUP& group) {
  for (int plate : group.plates) {
    const TAG_CAVITYFACE* face = project.FindCavityFace(plate);
    if (face && (face->cavity >= 0 || face->cavity2 >= 0)) return true;
  }
  return group.plates.empty();  // nothing to compute: the row stays as it was
}

}  // namespace

int CProjectManager::CalcInitialTL(int slot, CHBXManager& manager) {
  CProcess* process = GetProcess(slot);
  if (!process) return 0;
  progress::Text2("Calculating Initial TL of Each Part...");
  progress::StepIt();
  if (progress::Cancelled()) return 0;
  CVmUnfixVecFunc* tl = process->FindOrCreateTL(m_pProject->m_PartsGroups, BandCount());
  if (!tl) return 0;
  return FillInitialTL(*tl, manager);
}

int CProjectManager::FillInitialTL(CVmUnfixVecFunc& tl, CHBXManager& manager) {
  FitShape(tl, PartRows(*m_pProject), BandCount());
  tl.Empty();
  SetAxis(tl);
  for (int part = 0; part < m_pProject->GetPartCount(); ++part) {
    const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
    progress::Text1(group->id + " " + group->name);
    if (progress::Cancelled()) return 0;
    if (!HasTransmissionPath(*m_pProject, *group)) {
      // Mounts, hangers: nothing of the group transmits into a cavity, so it
      // has no TL. Its row is missing and the other groups are computed.
      for (int band = 0; band < tl.GetDataCount(); ++band) tl.DataValue(band, part) = model::kMissingLevel;
      model::Context().Services().ShowMessage("The parts group [" + group->id + " " + group->name +
                                              "] faces no cavity: its TL cannot be computed and is left missing.");
      continue;
    }
    if (!manager.CalcGroupTL(tl, part)) return 0;
  }
  return 1;
}

int CProjectManager::StoreBaseTL(const CVmUnfixVecFunc& computed) {
  CProcess* base = GetProcess(PROC_BASE);
  return base && StoreComputed(base->FindOrCreateTL(m_pProject->m_PartsGroups, BandCount()), computed) ? 1 : 0;
}

int CProjectManager::CalcInitialAlpha(int slot, CHBXManager& manager) {
  CProcess* process = GetProcess(slot);
  if (!process) return 0;
  progress::Text2("Calculating Initial Alpha of Each Cavity...");
  progress::StepIt();
  const auto& cavities = m_pProject->GetSubsystemList(SUBSYSTEM_CAVITY);
  CVmUnfixVecFunc* alpha = process->FindOrCreateAlpha(cavities, BandCount());
  if (!alpha) return 0;
  FitShape(*alpha, NameRows(cavities), BandCount());
  alpha->Empty();
  SetAxis(*alpha);
  for (int cavity = 0; cavity < m_pProject->GetCavityCount(); ++cavity) {
    const TAG_SUBSYSTEM* record = m_pProject->GetCavity(cavity);
    const std::string& name = record->name;
    progress::Text1(name);
    if (progress::Cancelled()) return 0;
    if (!(record->area > 0.0)) {
      // No surface to average over: the cavity gets no absorption (no "AC"
      // function, 0 in "Alpha") and the other cavities are computed.
      if (CMElement* old = process->FindAC(name)) process->RemoveResult(old);
      model::Context().Services().ShowMessage("The cavity [" + name +
                                              "] has no surface area: its absorption cannot be computed and is left missing.");
      continue;
    }
    CVmSubsystemTable plates;
    GetCavityFacePlates(cavity, plates);
    CVmUnfixVecFunc computed("AC[" + name + "]", plates, BandCount(), nullptr, RT_AC);
    SetAxis(computed);
    if (!manager.CalcCavityAlpha(*alpha, computed, cavity)) return 0;
    if (!StoreComputed(process->FindOrCreateAC(name, plates, BandCount()), computed)) return 0;
  }
  return 1;
}

int CProjectManager::CalcInitialIL(int slot, CHBXManager& manager) {
  CProcess* process = GetProcess(slot);
  if (!process) return 0;
  progress::Text2("Calculating Initial IL of Each Cavity...");
  progress::StepIt();
  for (int cavity = 0; cavity < m_pProject->GetCavityCount(); ++cavity) {
    const std::string& name = m_pProject->GetCavity(cavity)->name;
    progress::Text1(name);
    if (progress::Cancelled()) return 0;
    CVmSubsystemTable plates;
    GetCavityFacePlates(cavity, plates);
    // Made aside and stored only once HBX gave its values: a failed or
    // cancelled step leaves the cavity without IL (missing), never zeros.
    CVmUnfixVecFunc computed("IL[" + name + "]", plates, BandCount(), nullptr, RT_IL);
    SetAxis(computed);
    if (!manager.CalcCavityIL(computed, cavity)) return 0;
    if (!StoreComputed(process->FindOrCreateIL(name, plates, BandCount()), computed)) return 0;
  }
  return 1;
}

int CProjectManager::ImportLeakWidth(int slot, CHBXManager& manager) {
  CProcess* process = GetProcess(slot);
  if (!process) return 0;
  progress::Text2("Importing leak width...");
  progress::StepIt();
  CVmUnfixVecFunc* width = process->FindOrCreateLeakWidth(m_pProject->m_Leaks, BandCount());
  if (!width) return 0;
  if (width->GetSubsystemCount() != m_pProject->GetLeakCount() ||
      width->GetDataCount() != BandCount()) {
    // Rebuilt with the process's own naming of leak rows.
    process->RemoveResult(width);
    width = process->FindOrCreateLeakWidth(m_pProject->m_Leaks, BandCount());
  }
  width->Empty();
  SetAxis(*width);
  std::vector<int> plates;
  GetLeakPlateIds(plates);
  for (int plate : plates) {
    const TAG_SUBSYSTEM* record = m_pProject->GetPlate(plate);
    if (!record) continue;
    progress::Text1(record->name);
    if (progress::Cancelled()) return 0;
    manager.GetLeakValues(record->name, *width);
  }
  return 1;
}

int CProjectManager::ImportModelData(CHBXManager& manager) {
  for (int i = m_pProject->GetChildCount() - 1; i >= 0; --i) {
    CMElement* child = m_pProject->GetChild(i);
    if (child->GetType() == ET_CMODELDATA && child->IsKindOf<CModelData>())
      m_pProject->DeleteChildAt(i);
  }
  std::unique_ptr<CModelData> exported;
  try {
    exported = manager.Export3DModel();
  } catch (const model::UserCancelled&) {
    // No modeller or no working copy: the manager has said so, and the whole
    // operation ends (no second message about the model).
    throw;
  } catch (const std::exception&) {
    // An export the server refuses counts as no model.
    exported.reset();
  }
  if (!exported) {
    model::Context().Services().ShowMessageId(IDS_3DMODEL_FAILED);
    return 0;
  }
  m_pProject->AddChild(std::move(exported));
  return 1;
}

int CProjectManager::ImportPlateConnections(CHBXManager& manager) {
  progress::Text2("Importing Plate Connection Information...");
  progress::StepIt();
  const int plates = m_pProject->GetPlateCount();
  auto& matrix = m_pProject->m_PlateConnections;
  matrix.assign(static_cast<std::size_t>(plates),
                std::vector<std::uint8_t>(static_cast<std::size_t>(plates), 0));
  CHBXHSEAData hsea;
  if (!manager.GetHSEAData(&hsea)) return 0;
  const long frequencies = hsea.GetFreqCount();
  for (int i = 0; i < plates; ++i) {
    const std::string& from = m_pProject->GetPlate(i)->name;
    progress::Text1(from);
    for (int j = 0; j < plates; ++j) {
      if (j == i) continue;
      if (progress::Cancelled()) return 0;
      const std::string& to = m_pProject->GetPlate(j)->name;
      for (long f = 0; f < frequencies; ++f) {
        const long type = hsea.GetConnectionType(from, to, f);
        if (type == 0) continue;
        // Row j, column i: the connection from plate i to plate j.
        matrix[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::clamp(type, 0L, 255L));
        break;
      }
    }
  }
  return 1;
}

namespace {

enum class DlfKind { Internal, Total };

// The plate damping of one kind: IDLF from the ASEA data, TDLF from the HSEA data.
int ImportPlateDlf(CTRELVAProject& project, CProcess& process, CHBXManager& hbx, DlfKind kind) {
  const bool internal = kind == DlfKind::Internal;
  progress::Text2(internal ? "Importing Plate ASEA IDLFs..." : "Importing Plate HSEA TDLFs...");
  progress::StepIt();
  const auto& plates = project.GetSubsystemList(SUBSYSTEM_PLATE);
  const int bands = project.GetBandCount();
  // The data first: without it no function is made or emptied.
  CHBXASEAData asea;
  CHBXHSEAData hsea;
  CHBXSEAData* data = internal ? static_cast<CHBXSEAData*>(&asea) : &hsea;
  const bool obtained = internal ? hbx.GetASEAData(&asea) : hbx.GetHSEAData(&hsea);
  if (!obtained) return 0;
  CVmUnfixVecFunc* dlf = internal ? process.FindOrCreatePlateIDLF(plates, bands)
                                  : process.FindOrCreatePlateTDLF(plates, bands);
  if (!dlf) return 0;
  FitShape(*dlf, NameRows(plates), bands);
  dlf->Empty();
  for (int band = 0; band < bands; ++band) dlf->SetDataIndex(band, project.GetFrequency(band));
  for (int k = 0; k < static_cast<int>(plates.size()); ++k) {
    const std::string& name = plates[static_cast<std::size_t>(k)]->name;
    progress::Text1(name);
    if (progress::Cancelled()) return 0;
    std::vector<double> values;
    const bool ok = internal ? data->GetIDlfArray(name, values) : data->GetTDlfArray(name, values);
    if (ok) StoreColumn(*dlf, k, values);
  }
  return 1;
}

}  // namespace

int CProjectManager::ImportPlateIDLF(int slot, CHBXManager& manager) {
  CProcess* process = GetProcess(slot);
  return process ? ImportPlateDlf(*m_pProject, *process, manager, DlfKind::Internal) : 0;
}

int CProjectManager::ImportPlateTDLF(int slot, CHBXManager& manager) {
  CProcess* process = GetProcess(slot);
  return process ? ImportPlateDlf(*m_pProject, *process, manager, DlfKind::Total) : 0;
}

int CProjectManager::ImportSipPlateGCLF(int slot, CHBXManager& manager) {
  CProcess* process = GetProcess(slot);
  if (!process) return 0;
  progress::Text2("Importing ST(IN)->Plate GCLFs...");
  progress::StepIt();
  CHBXHSEAData hsea;
  CHBXGClfData clfData;
  if (!manager.GetHSEAData(&hsea) || !hsea.GetGlobalClfData(&clfData)) return 0;
  const auto& plates = m_pProject->GetSubsystemList(SUBSYSTEM_PLATE);
  const int count = static_cast<int>(plates.size());
  for (int k = 0; k < count; ++k) {
    const TAG_SUBSYSTEM& source = *plates[static_cast<std::size_t>(k)];
    if (!source.inputFlag) continue;
    progress::Text1(source.name);
    CVmUnfixVecFunc* gclf = process->FindOrCreateSipPlateGCLF(source.name, plates, BandCount());
    if (!gclf) return 0;
    FitShape(*gclf, NameRows(plates), BandCount());
    gclf->Empty();
    SetAxis(*gclf);
    for (int j = 0; j < count; ++j) {
      if (j == k) continue;
      if (progress::Cancelled()) return 0;
      CVmCOM_ClfFunc clf;
      if (!clfData.GetClfData(source.name, plates[static_cast<std::size_t>(j)]->name, &clf,
                              &source.name))
        continue;
      const long columns = clf.GetColumnCount();
      const long bands = clf.GetDataCount();
      std::vector<double> values;
      if (columns <= 0 || bands <= 0 || !clf.GetValues(columns, bands, values)) continue;
      // Band after band, `columns` values each; column 0 is source -> plate.
      std::vector<double> forward;
      for (long band = 0; band < bands; ++band) {
        const std::size_t at = static_cast<std::size_t>(band * columns);
        if (at < values.size()) forward.push_back(values[at]);
      }
      StoreColumn(*gclf, j, forward);
    }
  }
  return 1;
}
