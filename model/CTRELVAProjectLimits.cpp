// Limit functions, target cavities and the Base weight accessors of a project.

#include <algorithm>
#include <stdexcept>

#include "model/CommonUtil.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

// The child of that name, type and class, or null. A child of the same name
// but of another class or type is never reused; it is also never in the way,
// so a request does not add a further function beside it on every call.
template <class F>
F* FindLimitChild(const CMElement& project, int type, const std::string& name) {
  // Scans only direct children and returns the first match.
  for (int i = 0; i < project.GetChildCount(); ++i) {
    CMElement* child = project.GetChild(i);
    if (child->GetType() != type || child->GetName() != name) continue;
    // The class name is compared before the static_cast, so the cast is made only on a child of
    // class F.
    if (child->ClassName() != F::kClassName) continue;
    return static_cast<F*>(child);
  }
  return nullptr;
}

template <class F>
F* AddLimitFunction(CTRELVAProject& project, std::unique_ptr<F> function, double defaultValue) {
  // Every band starts at the default value, its index is set to the band's frequency, and
  // ownership then passes to the project.
  function->SetAllValues(defaultValue);
  for (int band = 0; band < project.GetBandCount(); ++band)
    function->SetDataIndex(band, project.GetFrequency(band));
  return project.AddChild(std::move(function));
}

// One row per part, "<id> <name>", in the order of m_PartsGroups, which is the order RowsNameParts
// checks.
CVmSubsystemTable PartRows(const CTRELVAProject& project) {
  CVmSubsystemTable table;
  for (const auto& group : project.m_PartsGroups) table.Add(group->id + " " + group->name);
  return table;
}

// The rows are "<id> <name>" of the parts in list order: checked in place,
// without building the rows, since this runs on every look-up.
bool RowsNameParts(const CVmUnfixVecFunc& function, const CTRELVAProject& project) {
  // Example: part id "P1" with name "Door" needs the row "P1 Door", whose length is 2 + 1 + 4 = 7;
  // rows in another order also fail.
  const auto& parts = project.m_PartsGroups;
  if (function.GetSubsystemCount() != static_cast<int>(parts.size())) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& row = function.GetSubsystem(static_cast<int>(i));
    const std::string& id = parts[i]->id;
    const std::string& name = parts[i]->name;
    if (row.size() != id.size() + 1 + name.size() || row.compare(0, id.size(), id) != 0 ||
        row[id.size()] != ' ' || row.compare(id.size() + 1, name.size(), name) != 0)
      return false;
  }
  return true;
}

// The group's row (at its index, or by name in a function made for another
// list of parts) takes the new name.
void RenameRow(CVmVecFunc* function, int index, const std::string& from, const std::string& to) {
  // A null pointer, such as a child that is not a CVmVecFunc, is ignored.
  if (!function) return;
  // The row at the part's index is used when it still holds the old name; otherwise the row is
  // looked up by name. A negative result means no such row, and nothing changes.
  const bool atIndex = index < function->GetSubsystemCount() && function->GetSubsystem(index) == from;
  const int row = atIndex ? index : function->GetIndex(from);
  if (row >= 0) function->SetSubsystem(row, to);
}

}  // namespace

std::unique_ptr<CVmUnfixVecFunc> CTRELVAProject::MakePerPartLimitFunc(int type, const std::string& name,
                                                                      double defaultValue,
                                                                      const CVmUnfixVecFunc* old) {
  // Old values are copied by matching row names, over the shorter of the two point counts.
  // Example: old rows "P2 Roof" and "P1 Door", and current parts P1 Door and P3 Hood. Column 0
  // takes old column 1, and column 1 keeps the default.
  const CVmSubsystemTable rows = PartRows(*this);
  auto function = std::make_unique<CVmUnfixVecFunc>(name, rows, GetBandCount(), this, type);
  function->SetAllValues(defaultValue);
  for (int band = 0; band < GetBandCount(); ++band) function->SetDataIndex(band, GetFrequency(band));
  // A row whose part is still there keeps the user's limits.
  if (old) {
    const int points = std::min(old->GetDataCount(), function->GetDataCount());
    for (int column = 0; column < rows.GetCount(); ++column) {
      const int oldColumn = old->GetIndex(rows.At(column));
      if (oldColumn < 0) continue;
      for (int i = 0; i < points; ++i) function->DataValue(i, column) = old->DataValue(i, oldColumn);
    }
  }
  return function;
}

CVmUnfixVecFunc* CTRELVAProject::GetPerPartLimitFunc(int type, const std::string& name,
                                                     double defaultValue) {
  // An existing function is reused only while its rows still match the parts.
  CVmUnfixVecFunc* old = FindLimitChild<CVmUnfixVecFunc>(*this, type, name);
  if (old && RowsNameParts(*old, *this)) return old;
  // The parts changed: new rows at their defaults.
  CVmUnfixVecFunc* added = AddChild(MakePerPartLimitFunc(type, name, defaultValue, old));
  if (old) DeleteChild(old);
  return added;
}

// Nothing is added to the project: a rebuilt function is owned by made, and the returned pointer
// is valid only while made, or the project's own child, lives.
CVmUnfixVecFunc* CTRELVAProject::PeekPartsTlLimits(int upper, std::unique_ptr<CVmUnfixVecFunc>& made) {
  const std::string name = upper ? "Parts TL Limits" : "Parts TL Lower Limits";
  CVmUnfixVecFunc* own = FindLimitChild<CVmUnfixVecFunc>(*this, LT_PARTS_TL, name);
  if (own && RowsNameParts(*own, *this)) return own;
  // The rebuilt function keeps the values of the own function's rows whose parts still exist.
  made = MakePerPartLimitFunc(LT_PARTS_TL, name, upper ? model::kNoUpperLevel : model::kNoLowerLevel, own);
  return made.get();
}

// Returns early when there is no part at the index or the name is unchanged.
void CTRELVAProject::RenamePart(int index, const std::string& name) {
  TAG_PARTSGROUP* group = GetPart(index);
  if (!group || group->name == name) return;
  // Both row names are built before the part's name changes, so from holds the old text.
  const std::string from = group->id + " " + group->name;
  const std::string to = group->id + " " + name;
  group->name = name;
  for (int i = 0; i < GetChildCount(); ++i) {
    CMElement* child = GetChild(i);
    const int type = child->GetType();
    // Only the three per-part limit types are renamed here; the other limit functions are left as
    // they are.
    if (type == LT_PARTS_TL || type == LT_STTL || type == LT_PANEL_DLF)
      RenameRow(dynamic_cast<CVmVecFunc*>(child), index, from, to);
  }
  CMElementList processes;
  Find(CProcess::kClassName, processes);
  for (CMElement* element : processes) {
    auto* process = static_cast<CProcess*>(element);
    // Each process and its own target are both visited; a null target is skipped.
    for (CProcess* owner : {process, process->PeekOwnTarget()}) {
      if (!owner) continue;
      for (CMElement* result : owner->GetResults())
        if (result->GetType() == RT_TL || result->GetType() == RT_PARTS_SPL)
          RenameRow(dynamic_cast<CVmVecFunc*>(result), index, from, to);
    }
  }
}

CVmUnfixVecFunc* CTRELVAProject::GetPerCavityLimitFunc(int type, int cavity,
                                                       const std::string& name,
                                                       double defaultValue) {
  // Unlike the per-part functions, an existing function found by name is returned without checking
  // its rows.
  if (CVmUnfixVecFunc* existing = FindLimitChild<CVmUnfixVecFunc>(*this, type, name))
    return existing;
  CVmSubsystemTable rows;
  // The rows are the plates that face the given cavity.
  GetCavityFacePlates(cavity, rows);
  return AddLimitFunction(
      *this, std::make_unique<CVmUnfixVecFunc>(name, rows, GetBandCount(), this, type),
      defaultValue);
}

CVmUnfixVecFunc* CTRELVAProject::GetPartsLimitFunc(const std::string& name, double defaultValue) {
  // Parts TL limits share the per-part rules: rebuilt whenever the parts' names or order change.
  return GetPerPartLimitFunc(LT_PARTS_TL, name, defaultValue);
}

CVmUnfixVecFunc* CTRELVAProject::GetStTlLimitFunc(const std::string& name, double defaultValue) {
  return GetPerPartLimitFunc(LT_STTL, name, defaultValue);
}

CVmUnfixVecFunc* CTRELVAProject::GetPanelDlfLimitFunc(const std::string& name,
                                                      double defaultValue) {
  return GetPerPartLimitFunc(LT_PANEL_DLF, name, defaultValue);
}

CVmFunc* CTRELVAProject::GetSipDlfLimitFunc(const std::string& name, double defaultValue) {
  // A scalar function with no rows, so it is never rebuilt.
  if (CVmFunc* existing = FindLimitChild<CVmFunc>(*this, LT_SIP_DLF, name)) return existing;
  return AddLimitFunction(*this,
                          std::make_unique<CVmFunc>(name, GetBandCount(), this, LT_SIP_DLF),
                          defaultValue);
}

CVmUnfixVecFunc* CTRELVAProject::GetCavityLimitFunc(int cavity, const std::string& name,
                                                    double defaultValue) {
  return GetPerCavityLimitFunc(LT_IL, cavity, name, defaultValue);
}

CVmUnfixVecFunc* CTRELVAProject::GetAcLimitFunc(int cavity, const std::string& name,
                                                double defaultValue) {
  return GetPerCavityLimitFunc(LT_AC, cavity, name, defaultValue);
}

CVmUnfixVecFunc* CTRELVAProject::GetPartsTlLimits(int upper) {
  // Upper limits default to model::kNoUpperLevel and lower limits to model::kNoLowerLevel.
  return upper ? GetPartsLimitFunc("Parts TL Limits", model::kNoUpperLevel)
               : GetPartsLimitFunc("Parts TL Lower Limits", model::kNoLowerLevel);
}

CVmUnfixVecFunc* CTRELVAProject::GetStTlLimits(int upper) {
  // The trailing space belongs to the name the function is found by, so a lookup must use the same
  // text.
  return upper ? GetStTlLimitFunc("StTl Upper Limits ", model::kNoUpperLevel)
               : GetStTlLimitFunc("StTl Lower Limits ", model::kNoLowerLevel);
}

CVmUnfixVecFunc* CTRELVAProject::GetPanelDlfLimits(int upper) {
  return upper ? GetPanelDlfLimitFunc("Panel Dlf Upper Limits ", model::kNoUpperLossFactor)
               : GetPanelDlfLimitFunc("Panel Dlf Lower Limits ", model::kNoLowerLossFactor);
}

CVmFunc* CTRELVAProject::GetSipDlfLimits(int upper) {
  return upper ? GetSipDlfLimitFunc("Sip Dlf Upper Limits ", model::kNoUpperLossFactor)
               : GetSipDlfLimitFunc("Sip Dlf Lower Limits ", model::kNoLowerLossFactor);
}

CVmUnfixVecFunc* CTRELVAProject::GetIlLimits(int cavity, int upper) {
  // Returns null when the index has no cavity record; the cavity's name is part of the function's
  // name.
  const TAG_SUBSYSTEM* record = GetCavity(cavity);
  if (!record) return nullptr;
  const std::string name =
      (upper ? "IL Upper Limits [" : "IL Lower Limits [") + record->name + "]";
  return GetCavityLimitFunc(cavity, name, upper ? model::kNoUpperLevel : model::kNoLowerLevel);
}

CVmUnfixVecFunc* CTRELVAProject::GetAcLimits(int cavity) {
  const TAG_SUBSYSTEM* record = GetCavity(cavity);
  if (!record) return nullptr;
  return GetAcLimitFunc(cavity, "AC Upper Limits [" + record->name + "]",
                        model::kNoUpperAbsorption);
}

// --- target cavities ---------------------------------------------------------

void CTRELVAProject::SetTargetCavities(const std::vector<int>& cavities) {
  // Replaces all target cavity items, skipping any -1 in the input.
  m_StdData.DeleteData(SD_TARGET_CAVITIES);
  for (int cavity : cavities) {
    if (cavity == -1) continue;
    m_StdData.Add(std::make_unique<CVmStdIntData>(SD_TARGET_CAVITIES, cavity));
  }
}

// Only items of class CVmStdIntData are returned, in the list's order.
int CTRELVAProject::GetTargetCavities(std::vector<int>& cavities) const {
  cavities.clear();
  std::vector<CVmStdData*> items;
  m_StdData.GetDataList(SD_TARGET_CAVITIES, items);
  for (const CVmStdData* item : items) {
    if (const auto* value = dynamic_cast<const CVmStdIntData*>(item))
      cavities.push_back(value->GetValue());
  }
  return static_cast<int>(cavities.size());
}

int CTRELVAProject::GetTargetCavityTable(CVmSubsystemTable& table) const {
  table.Clear();
  std::vector<int> cavities;
  GetTargetCavities(cavities);
  for (int cavity : cavities) {
    const TAG_SUBSYSTEM* record = GetCavity(cavity);
    // An empty name stands for an index with no record, so the rows stay aligned with
    // GetTargetCavities.
    table.Add(record ? record->name : std::string());
  }
  return table.GetCount();
}

// --- weights of the Base process ---------------------------------------------

CProcess& CTRELVAProject::RequireBase() const {
  // Every weight accessor below goes through this call, so a project without a Base process throws
  // std::logic_error.
  CProcess* base = GetProcess(PROC_BASE);
  if (!base) throw std::logic_error("project has no Base process");
  return *base;
}

namespace {
void SetColumn(CVmVecFunc* function, int column, double value) {
  // Throws when the function is missing; otherwise every band of the column gets the same value.
  if (!function) throw std::out_of_range("weight function missing");
  for (int i = 0; i < function->GetDataCount(); ++i) function->DataValue(i, column) = value;
}
}  // namespace

CVmVecFunc* CTRELVAProject::GetPartsWeight() const { return RequireBase().GetPartsWeight(); }
int CTRELVAProject::IsPartsWeightFlat(int part) const {
  return RequireBase().IsPartsWeightFlat(part);
}
double CTRELVAProject::GetPartsWeightValue(int band, int part) const {
  return RequireBase().GetPartsWeightValue(band, part);
}
void CTRELVAProject::SetPartsWeight(int part, double value) {
  SetColumn(RequireBase().GetPartsWeight(), part, value);
}

CVmVecFunc* CTRELVAProject::GetPartCavityWeights(int part) const {
  return RequireBase().GetPartCavityWeights(part);
}
int CTRELVAProject::IsPartCavityWeightFlat(int part, int cavity) const {
  return RequireBase().IsPartCavityWeightFlat(part, cavity);
}
double CTRELVAProject::GetPartCavityWeightValue(int band, int part, int cavity) const {
  return RequireBase().GetPartCavityWeightValue(band, part, cavity);
}
void CTRELVAProject::SetPartCavityWeight(int part, int cavity, double value) {
  SetColumn(RequireBase().GetPartCavityWeights(part), cavity, value);
}

CVmVecFunc* CTRELVAProject::GetPartLeakWeights(int part) const {
  return RequireBase().GetPartLeakWeights(part);
}
int CTRELVAProject::IsPartLeakWeightFlat(int part, int leak) const {
  // Flatness is checked here over the leak column rather than by the Base process, throwing on a
  // missing function.
  CVmVecFunc* function = RequireBase().GetPartLeakWeights(part);
  if (!function) throw std::out_of_range("weight function missing");
  return IsConstantOverBands(*function, leak);
}
double CTRELVAProject::GetPartLeakWeightValue(int band, int part, int leak) const {
  return RequireBase().GetPartLeakWeightValue(band, part, leak);
}
void CTRELVAProject::SetPartLeakWeight(int part, int leak, double value) {
  SetColumn(RequireBase().GetPartLeakWeights(part), leak, value);
}

CVmVecFunc* CTRELVAProject::GetTargetCavityWeight() const {
  return RequireBase().GetTargetCavityWeight();
}
int CTRELVAProject::IsTargetCavityWeightFlat(int cavity) const {
  // As for leaks, the column's constancy over bands is checked here, after a null check.
  CVmVecFunc* function = RequireBase().GetTargetCavityWeight();
  if (!function) throw std::out_of_range("weight function missing");
  return IsConstantOverBands(*function, cavity);
}
double CTRELVAProject::GetTargetCavityWeightValue(int band, int cavity) const {
  return RequireBase().GetTargetCavityWeightValue(band, cavity);
}
void CTRELVAProject::SetTargetCavityWeight(int cavity, double value) {
  SetColumn(RequireBase().GetTargetCavityWeight(), cavity, value);
}

CVmVecFunc* CTRELVAProject::GetPanelWeight() const { return RequireBase().GetPanelWeight(); }
int CTRELVAProject::IsPanelWeightFlat(int part) const {
  return RequireBase().IsPanelWeightFlat(part);
}
double CTRELVAProject::GetPanelWeightValue(int band, int part) const {
  return RequireBase().GetPanelWeightValue(band, part);
}
void CTRELVAProject::SetPanelWeight(int part, double value) {
  SetColumn(RequireBase().GetPanelWeight(), part, value);
}

CVmVecFunc* CTRELVAProject::GetPartPlateWeights(int part) const {
  return RequireBase().GetPartPlateWeights(part);
}
int CTRELVAProject::IsPartPlateWeightFlat(int part, int plate) const {
  return RequireBase().IsPartPlateWeightFlat(part, plate);
}
double CTRELVAProject::GetPartPlateWeightValue(int band, int part, int plate) const {
  return RequireBase().GetPartPlateWeightValue(band, part, plate);
}
void CTRELVAProject::SetPartPlateWeight(int part, int plate, double value) {
  SetColumn(RequireBase().GetPartPlateWeights(part), plate, value);
}

CVmVecFunc* CTRELVAProject::GetPlateWeight() const { return RequireBase().GetPlateWeight(); }
int CTRELVAProject::IsPlateWeightFlat(int plate) const {
  // Plate flatness is also checked here, using the same null check as the leak and target-cavity
  // weights.
  CVmVecFunc* function = RequireBase().GetPlateWeight();
  if (!function) throw std::out_of_range("weight function missing");
  return IsConstantOverBands(*function, plate);
}
double CTRELVAProject::GetPlateWeightValue(int band, int plate) const {
  return RequireBase().GetPlateWeightValue(band, plate);
}
void CTRELVAProject::SetPlateWeight(int plate, double value) {
  SetColumn(RequireBase().GetPlateWeight(), plate, value);
}

// Resets the Base weights, throwing when there is no Base process.
void CTRELVAProject::InitBaseWeights() { RequireBase().ResetWeights(); }

// Unlike the other weight accessors, this one returns null instead of throwing when there is no
// Base process.
CMElement* CTRELVAProject::GetWeightElement() const {
  const CProcess* base = GetProcess(PROC_BASE);
  return base ? base->GetWeightElement() : nullptr;
}
