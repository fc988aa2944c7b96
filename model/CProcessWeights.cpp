// The weights group of a process: creation, legacy conversion and readers.

#include <stdexcept>

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "model/ProjectLimits.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"

namespace {
// The leak and plate weight functions of a part are named from its id through these two helpers,
// so creation and lookup build the same name; the part-cavity functions use the bare id instead.
std::string PartLeakName(const std::string& id) { return "Parts Leak Weights [" + id + "]"; }
std::string PartPlateName(const std::string& id) { return "Parts Plate Weights [" + id + "]"; }

// The values the given sets of weight functions take for a project.
std::int64_t WeightValuesOf(const CTRELVAProject& project, int sets) {
  // Counts the values the chosen sets would build, as columns times bands. With 3 parts, 4
  // cavities, 2 leaks, 5 plates and 10 bands: part sets give 3 + 12 = 15 columns, leak and target
  // sets 6 + 4 = 10, panel and plate sets 3 + 15 + 5 = 23, so all sets give 48 × 10 = 480 values.
  const std::int64_t parts = project.GetPartCount();
  const std::int64_t cavities = project.GetCavityCount();
  const std::int64_t plates = project.GetPlateCount();
  std::int64_t columns = 0;
  if (sets & CProcess::kPartSets) columns += parts + parts * cavities;
  if (sets & CProcess::kLeakTargetSets) columns += parts * project.GetLeakCount() + cavities;
  if (sets & CProcess::kPanelPlateSets) columns += parts + parts * plates + plates;
  return columns * project.GetBandCount();
}

std::int64_t HeldValues(const CMElement* group) {
  std::int64_t values = 0;
  // A null group counts as zero. Children that are not vector functions are skipped. Each function
  // adds its band count times its column count, the same measure WeightValuesOf uses.
  for (int i = 0; group && i < group->GetChildCount(); ++i) {
    if (const auto* function = dynamic_cast<const CVmVecFunc*>(group->GetChild(i)))
      values += static_cast<std::int64_t>(function->GetDataCount()) * function->GetSubsystemCount();
  }
  return values;
}

[[noreturn]] void RefuseWeights(std::size_t at, const std::string& detail) {
  // Always throws, so a refused check never returns and nothing after it in the caller runs.
  throw archive::ArchiveError(archive::ErrorKind::BadCount, at, detail);
}
}  // namespace

void CProcess::CheckWeightBounds(std::size_t at, int sets) const {
  const CTRELVAProject* project = GetProject();
  // Without a project no counts are known, and the check passes.
  if (!project) return;
  // An upper bound: functions the file already holds are not built again.
  const std::int64_t built = WeightValuesOf(*project, sets);
  // The per-case limit compares what the group holds now plus what the chosen sets could add
  // against kMaxCaseWeightValues.
  const std::int64_t held = HeldValues(m_pWeights.get());
  if (held + built > model::kMaxCaseWeightValues)
    RefuseWeights(at, "the weights of case " + std::to_string(m_Number) + " would hold " +
                          std::to_string(held + built) + " values, more than a case may hold (" +
                          std::to_string(model::kMaxCaseWeightValues) + ")");
  // The second limit spans the whole read and applies only while the context carries a tally. Each
  // checked case adds its built count to that tally, so cases that each pass alone can still be
  // refused together.
  if (model::ModelContext::ReadTally* tally = model::Context().Tally()) {
    tally->builtWeightValues += built;
    if (tally->builtWeightValues > model::kMaxBuiltWeightValues)
      RefuseWeights(at, "the weights the file's cases lack would take " +
                            std::to_string(tally->builtWeightValues) +
                            " values, more than one read may build (" +
                            std::to_string(model::kMaxBuiltWeightValues) + ")");
  }
}

void CProcess::ResetWeights() {
  CTRELVAProject* project = GetProject();
  if (!project) return;
  // The old group is dropped first whenever there is a project, so a non-Base process whose Base
  // has no weights ends with none.
  m_pWeights.reset();
  if (GetKind() == ET_PROCESS_BASE) {
    CreateWeights();
    return;
  }
  const CProcess* base = project->GetProcess(PROC_BASE);
  // Other processes take a duplicate of the Base group, so their weights start from the Base's
  // values rather than fresh defaults.
  if (base && base != this && base->m_pWeights) m_pWeights = base->m_pWeights->Duplicate(nullptr);
}

CVmVecFunc* CProcess::AddWeightFunc(const std::string& name, int type, int columns) {
  // A function of the same type and name already present is returned unchanged with its values, so
  // the create steps can run again without adding duplicates.
  if (CVmVecFunc* existing = FindWeightFunc(type, name)) return existing;
  const CTRELVAProject* project = GetProject();
  const int bands = project ? project->GetBandCount() : 0;
  CVmSubsystemTable table;
  // Each column gets an empty subsystem name; only the number of columns matters here.
  for (int c = 0; c < columns; ++c) table.Add(std::string());
  auto function = std::make_unique<CVmVecFunc>(name, table, bands, m_pWeights.get(), type);
  // A new function holds 1.0 in every band and column. Each band's data index is the project's
  // frequency for that band; without a project there are no bands.
  function->SetAllValues(1.0);
  for (int band = 0; band < bands; ++band) function->SetDataIndex(band, project->GetFrequency(band));
  return m_pWeights->AddChild(std::move(function));
}

void CProcess::CreateWeights() {
  const CTRELVAProject* project = GetProject();
  if (!project) return;
  // Any earlier group is replaced. The functions are then added in this fixed order, with one
  // function per part wherever the name carries the part's id.
  m_pWeights = std::make_unique<CMElement>("Parts Weight Group", nullptr, ET_WEIGHT_GROUP);
  AddWeightFunc("Parts Weight", WT_PARTS, project->GetPartCount());
  for (const auto& part : project->m_PartsGroups)
    AddWeightFunc(part->id, WT_PART_CAVITY, project->GetCavityCount());
  CreateLeakWeights();
  CreateTargetCavityWeight();
  CreatePanelPlateWeights();
}

void CProcess::CreateLeakWeights() {
  const CTRELVAProject* project = GetProject();
  // Leak weights exist only when the project has leaks; with none, the part leak functions are
  // absent and their value readers throw.
  if (!m_pWeights || !project || project->GetLeakCount() == 0) return;
  for (const auto& part : project->m_PartsGroups)
    AddWeightFunc(PartLeakName(part->id), WT_PART_LEAK, project->GetLeakCount());
}

void CProcess::CreateTargetCavityWeight() {
  const CTRELVAProject* project = GetProject();
  if (!m_pWeights || !project) return;
  AddWeightFunc("Target Cavity Weight", WT_TARGET_CAVITY, project->GetCavityCount());
}

void CProcess::CreatePanelPlateWeights() {
  const CTRELVAProject* project = GetProject();
  if (!m_pWeights || !project) return;
  AddWeightFunc("Parts Panel Weight", WT_PANEL, project->GetPartCount());
  for (const auto& part : project->m_PartsGroups)
    AddWeightFunc(PartPlateName(part->id), WT_PART_PLATE, project->GetPlateCount());
  AddWeightFunc("Plate Weight", WT_PLATE, project->GetPlateCount());
}

void CProcess::ConvertLegacyWeights(const std::vector<double>& partWeights,
                                    const std::vector<std::vector<double>>& partCavityWeights) {
  if (!m_pWeights) {
    if (GetKind() == ET_PROCESS_BASE) {
      // The Base builds every set from scratch, so its bounds are checked first, with no file
      // offset to report. Other processes copy the Base group instead and skip the check.
      CheckWeightBounds(archive::kNoOffset, kAllWeightSets);
      CreateWeights();
    } else {
      ResetWeights();
    }
  }
  // Still having no group (no project, or a Base without weights) leaves nowhere to put the legacy
  // values.
  if (!m_pWeights) return;
  // Old files may hold more parts or cavities than the current functions
  // have columns: only the columns that exist take a value.
  auto fill = [](CVmVecFunc& function, std::size_t column, double value) {
    if (column >= static_cast<std::size_t>(function.GetSubsystemCount())) return;
    // The value goes into every band, so a legacy single value becomes a weight that is flat over
    // bands.
    for (int band = 0; band < function.GetDataCount(); ++band)
      function.DataValue(band, static_cast<int>(column)) = value;
  };
  if (CVmVecFunc* parts = GetPartsWeight()) {
    // Legacy part weights map by index to columns of the parts weight: with 5 legacy entries and 3
    // columns, entries 3 and 4 are dropped.
    for (std::size_t i = 0; i < partWeights.size(); ++i) fill(*parts, i, partWeights[i]);
  }
  for (std::size_t i = 0; i < partCavityWeights.size(); ++i) {
    // Row i belongs to the current part i. Rows past the part count find no function and are
    // skipped.
    CVmVecFunc* cavities = GetPartCavityWeights(static_cast<int>(i));
    if (!cavities) continue;
    for (std::size_t j = 0; j < partCavityWeights[i].size(); ++j)
      fill(*cavities, j, partCavityWeights[i][j]);
  }
}

// --- readers -------------------------------------------------------------------

CVmVecFunc* CProcess::FindWeightFunc(int type) const {
  if (!m_pWeights) return nullptr;
  // FindOneChild matches on type alone here. A child that is not a vector function yields null.
  return dynamic_cast<CVmVecFunc*>(m_pWeights->FindOneChild(type));
}

CVmVecFunc* CProcess::FindWeightFunc(int type, const std::string& name) const {
  if (!m_pWeights) return nullptr;
  return dynamic_cast<CVmVecFunc*>(m_pWeights->FindOneChild(type, name));
}

CVmVecFunc* CProcess::RequireWeightFunc(CVmVecFunc* function) const {
  // Turns a missing function into std::out_of_range, so the value and flatness readers below throw
  // instead of dereferencing null.
  if (!function) throw std::out_of_range("weight function missing");
  return function;
}

namespace {
const TAG_PARTSGROUP* PartOf(const CProcess& process, int part) {
  const CTRELVAProject* project = process.GetProject();
  // Null without a project or for a part index outside the parts list, which makes the per-part
  // getters return null.
  return project ? project->GetPart(part) : nullptr;
}
}  // namespace

CVmVecFunc* CProcess::GetPartsWeight() const { return FindWeightFunc(WT_PARTS); }

CVmVecFunc* CProcess::GetPartCavityWeights(int part) const {
  const TAG_PARTSGROUP* group = PartOf(*this, part);
  return group ? FindWeightFunc(WT_PART_CAVITY, group->id) : nullptr;
}

CVmVecFunc* CProcess::GetPartLeakWeights(int part) const {
  const TAG_PARTSGROUP* group = PartOf(*this, part);
  return group ? FindWeightFunc(WT_PART_LEAK, PartLeakName(group->id)) : nullptr;
}

CVmVecFunc* CProcess::GetTargetCavityWeight() const { return FindWeightFunc(WT_TARGET_CAVITY); }
CVmVecFunc* CProcess::GetPanelWeight() const { return FindWeightFunc(WT_PANEL); }

CVmVecFunc* CProcess::GetPartPlateWeights(int part) const {
  const TAG_PARTSGROUP* group = PartOf(*this, part);
  return group ? FindWeightFunc(WT_PART_PLATE, PartPlateName(group->id)) : nullptr;
}

CVmVecFunc* CProcess::GetPlateWeight() const { return FindWeightFunc(WT_PLATE); }

double CProcess::GetPartsWeightValue(int band, int part) const {
  // Each value reader indexes its function by band and column. A missing function, including the
  // one for an unknown part, throws through RequireWeightFunc.
  return RequireWeightFunc(GetPartsWeight())->DataValue(band, part);
}
double CProcess::GetPartCavityWeightValue(int band, int part, int cavity) const {
  return RequireWeightFunc(GetPartCavityWeights(part))->DataValue(band, cavity);
}
double CProcess::GetPartLeakWeightValue(int band, int part, int leak) const {
  return RequireWeightFunc(GetPartLeakWeights(part))->DataValue(band, leak);
}
double CProcess::GetTargetCavityWeightValue(int band, int cavity) const {
  return RequireWeightFunc(GetTargetCavityWeight())->DataValue(band, cavity);
}
double CProcess::GetPanelWeightValue(int band, int part) const {
  return RequireWeightFunc(GetPanelWeight())->DataValue(band, part);
}
double CProcess::GetPartPlateWeightValue(int band, int part, int plate) const {
  return RequireWeightFunc(GetPartPlateWeights(part))->DataValue(band, plate);
}
double CProcess::GetPlateWeightValue(int band, int plate) const {
  return RequireWeightFunc(GetPlateWeight())->DataValue(band, plate);
}

int CProcess::IsPartsWeightFlat(int part) const {
  // The flatness readers also require their function, and test one column across all bands.
  return IsConstantOverBands(*RequireWeightFunc(GetPartsWeight()), part);
}
int CProcess::IsPanelWeightFlat(int part) const {
  return IsConstantOverBands(*RequireWeightFunc(GetPanelWeight()), part);
}
int CProcess::IsPartCavityWeightFlat(int part, int column) const {
  return IsConstantOverBands(*RequireWeightFunc(GetPartCavityWeights(part)), column);
}
int CProcess::IsPartPlateWeightFlat(int part, int column) const {
  return IsConstantOverBands(*RequireWeightFunc(GetPartPlateWeights(part)), column);
}
