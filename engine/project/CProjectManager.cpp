// The project manager's binding, the project queries, the weighted SPL
// difference and the 3D highlighting.

#include "engine/project/CProjectManager.h"

#include <algorithm>

#include "engine/project/ProjectServices.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace {

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void AddNameOnce(CVmSubsystemTable& table, const std::string& name) {
  if (table.GetIndex(name) < 0) table.Add(name);
}

}  // namespace

CProjectManager::CProjectManager() : m_pProject(model::Context().Services().MainProject()) {}

CProjectManager::CProjectManager(CTRELVAProject* project) : m_pProject(project) {}

CProjectManager::~CProjectManager() = default;

CProcess* CProjectManager::GetProcess(int slot) const {
  return m_pProject ? m_pProject->GetProcess(slot) : nullptr;
}

int CProjectManager::BandCount() const { return m_pProject ? m_pProject->GetBandCount() : 0; }

void CProjectManager::SetAxis(CVmFuncElement& function) const {
  const int count = std::min(function.GetDataCount(), BandCount());
  for (int band = 0; band < count; ++band)
    function.SetDataIndex(band, m_pProject->GetFrequency(band));
}

void CProjectManager::GetCavityFacePlates(int cavity, CVmSubsystemTable& table) const {
  if (m_pProject) m_pProject->GetCavityFacePlates(cavity, table);
}

// --- leak queries ----------------------------------------------------------------

int CProjectManager::AddPlateLeaks(std::vector<int>& list, int plate, int emptyFirst) const {
  if (emptyFirst) list.clear();
  if (!m_pProject) return static_cast<int>(list.size());
  for (int leak = 0; leak < m_pProject->GetLeakCount(); ++leak) {
    if (m_pProject->GetLeak(leak)->plate == plate) list.push_back(leak);
  }
  return static_cast<int>(list.size());
}

int CProjectManager::GetLeaksOfPlate(int plate, std::vector<int>& list, int emptyFirst) const {
  return AddPlateLeaks(list, plate, emptyFirst);
}

int CProjectManager::GetLeaksOfGroup(std::vector<int>& list, int part) const {
  list.clear();
  const TAG_PARTSGROUP* group = m_pProject ? m_pProject->GetPart(part) : nullptr;
  if (!group) return 0;
  for (int plate : group->plates) AddPlateLeaks(list, plate, 0);
  return static_cast<int>(list.size());
}

int CProjectManager::GetLeaksOfPartsGroup(int part, std::vector<int>& list) const {
  return GetLeaksOfGroup(list, part);
}

int CProjectManager::GetLeakPlateIds(std::vector<int>& list) const {
  list.clear();
  if (!m_pProject) return 0;
  for (int leak = 0; leak < m_pProject->GetLeakCount(); ++leak) {
    const int plate = m_pProject->GetLeak(leak)->plate;
    if (!Contains(list, plate)) list.push_back(plate);
  }
  return static_cast<int>(list.size());
}

int CProjectManager::GetLeakGroupPairs(std::vector<int>& leaks, std::vector<int>& parts) const {
  leaks.clear();
  parts.clear();
  if (!m_pProject) return 0;
  std::vector<int> partLeaks;
  for (int part = 0; part < m_pProject->GetPartCount(); ++part) {
    GetLeaksOfGroup(partLeaks, part);
    for (int leak : partLeaks) {
      if (Contains(leaks, leak)) continue;
      leaks.push_back(leak);
      parts.push_back(part);
    }
  }
  return static_cast<int>(leaks.size());
}

// --- connection queries ----------------------------------------------------------

int CProjectManager::GetConnectedPlates(int plate, std::vector<int>& list, int inputsOnly) const {
  if (!m_pProject || plate < 0) return static_cast<int>(list.size());
  const auto& matrix = m_pProject->m_PlateConnections;
  // Files from before the matrix, or plates added since, may leave it short.
  if (static_cast<std::size_t>(plate) >= matrix.size()) return static_cast<int>(list.size());
  const auto& row = matrix[static_cast<std::size_t>(plate)];
  const int count = std::min(m_pProject->GetPlateCount(), static_cast<int>(row.size()));
  for (int j = 0; j < count; ++j) {
    if (row[static_cast<std::size_t>(j)] == 0 || Contains(list, j)) continue;
    if (inputsOnly && !m_pProject->GetPlate(j)->inputFlag) continue;
    list.push_back(j);
  }
  return static_cast<int>(list.size());
}

int CProjectManager::GetConnectedPlatesOfGroup(int part, std::vector<int>& list) const {
  const TAG_PARTSGROUP* group = m_pProject ? m_pProject->GetPart(part) : nullptr;
  if (!group) return static_cast<int>(list.size());
  for (int plate : group->plates) GetConnectedPlates(plate, list, 1);
  return static_cast<int>(list.size());
}

void CProjectManager::CollectConnectedPlateNames(const std::vector<int>& parts,
                                                 CVmSubsystemTable& table) const {
  std::vector<int> plates;
  for (int part : parts) GetConnectedPlatesOfGroup(part, plates);
  for (int plate : plates) AddNameOnce(table, m_pProject->GetPlate(plate)->name);
}

int CProjectManager::GetPlateGroupPairs(std::vector<int>& plates, std::vector<int>& parts,
                                        int allParts) const {
  plates.clear();
  parts.clear();
  if (!m_pProject) return 0;
  std::vector<int> connected;
  for (int part = 0; part < m_pProject->GetPartCount(); ++part) {
    if (!allParts && !m_pProject->GetPart(part)->calcFlag) continue;
    connected.clear();
    GetConnectedPlatesOfGroup(part, connected);
    for (int plate : connected) {
      plates.push_back(plate);
      parts.push_back(part);
    }
  }
  return static_cast<int>(plates.size());
}

int CProjectManager::GetInputPlates(std::vector<int>& list) const {
  list.clear();
  if (!m_pProject) return 0;
  for (int plate = 0; plate < m_pProject->GetPlateCount(); ++plate) {
    if (m_pProject->GetPlate(plate)->inputFlag) list.push_back(plate);
  }
  return static_cast<int>(list.size());
}

// --- name collections ------------------------------------------------------------

void CProjectManager::CollectGroupPlateNames(const std::vector<int>& parts,
                                             CVmSubsystemTable& table) const {
  if (!m_pProject) return;
  for (int part : parts) {
    const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
    if (!group) continue;
    for (int plate : group->plates) {
      if (const TAG_SUBSYSTEM* record = m_pProject->GetPlate(plate)) AddNameOnce(table, record->name);
    }
  }
}

void CProjectManager::CollectGroupCavityNames(const std::vector<int>& parts,
                                              CVmSubsystemTable& table) const {
  if (!m_pProject) return;
  for (int part : parts) {
    const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
    if (!group) continue;
    for (const std::vector<int>* side : {&group->frontCavities, &group->backCavities}) {
      for (int cavity : *side) {
        if (const TAG_SUBSYSTEM* record = m_pProject->GetCavity(cavity))
          AddNameOnce(table, record->name);
      }
    }
  }
}

// --- weighted SPL difference -----------------------------------------------------

double CProjectManager::CalcWeightedSPLDiff(int band, const CProcess& a, const CProcess& b,
                                            const CVmSubsystemTable& targets,
                                            const std::vector<double>& weights) const {
  double sum = 0.0;
  const CIPConfigGroup* configs = m_pProject ? m_pProject->GetIPConfigGroup() : nullptr;
  const CHBXProjectGroup* hbxProjects = m_pProject ? m_pProject->GetHbxProjectGroup() : nullptr;
  if (!configs || !hbxProjects) return sum;
  const int cavities = std::min(targets.GetCount(), static_cast<int>(weights.size()));
  for (int k = 0; k < configs->GetConfigCount(); ++k) {
    const CIPConfig* config = configs->GetConfig(k);
    if (!config || band < 0 || band >= config->GetBandCount()) continue;
    if (!(config->GetBandWeight(band) > 0.0)) continue;
    const double wk = configs->GetNormalizedWeight(k);
    for (int j = 0; j < config->GetProjectCount(); ++j) {
      const CHBXProject* hbx = hbxProjects->GetProject(config->GetProjectIndex(j));
      if (!hbx) continue;
      const std::string seat = GetSeatLocationKeyName(*hbx);
      const double wj = config->GetNormalizedProjectWeight(j);
      for (int m = 0; m < cavities; ++m) {
        const CVmFunc* splA = a.FindSPL(config->GetName(), seat, targets.At(m));
        const CVmFunc* splB = b.FindSPL(config->GetName(), seat, targets.At(m));
        if (!splA || !splB || band >= splA->GetDataCount() || band >= splB->GetDataCount())
          continue;
        const double d = splB->DataValue(band) - splA->DataValue(band);
        sum += d * d * weights[static_cast<std::size_t>(m)] * wj * wk;
      }
    }
  }
  return sum;
}

// --- 3D highlighting -------------------------------------------------------------

void CProjectManager::HighlightPartsGroups(std::vector<int> parts) {
  project::HighlightTarget* target = project::GetProjectServices().Find3DModelDocument();
  if (!target || !m_pProject) return;
  CVmSubsystemTable names;
  CollectGroupPlateNames(parts, names);
  CollectGroupCavityNames(parts, names);
  CollectConnectedPlateNames(parts, names);
  target->SetSelection(names);
}

void CProjectManager::HighlightPlates(std::vector<int> plates) {
  project::HighlightTarget* target = project::GetProjectServices().Find3DModelDocument();
  if (!target || !m_pProject) return;
  CVmSubsystemTable names;
  for (int plate : plates) {
    if (const TAG_SUBSYSTEM* record = m_pProject->GetPlate(plate)) names.Add(record->name);
  }
  target->SetSelection(names);
}

void CProjectManager::HighlightCavities(std::vector<int> cavities) {
  project::HighlightTarget* target = project::GetProjectServices().Find3DModelDocument();
  if (!target || !m_pProject) return;
  CVmSubsystemTable names;
  for (int cavity : cavities) {
    if (const TAG_SUBSYSTEM* record = m_pProject->GetCavity(cavity)) names.Add(record->name);
  }
  target->SetSelection(names);
}

void CProjectManager::ResetHighlight() {
  project::HighlightTarget* target = project::GetProjectServices().Find3DModelDocument();
  if (!target) return;
  target->SetDefaultColors();
  target->UpdateAllViews(0);
}
