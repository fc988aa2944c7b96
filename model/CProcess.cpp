#include "model/CProcess.h"

#include <stdexcept>

#include "model/CommonUtil.h"
#include "model/CTRELVAProject.h"
#include "model/ModelArchive.h"
#include "model/ModelContext.h"
#include "model/ProjectLimits.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"

CProcess::CProcess(int kind, CMElement* parent) : CMElement(std::string(), parent, kind) {}

CProcess::CProcess(const CProcess& other)
    : CMElement(other),
      m_Number(other.m_Number),
      m_Calculated(other.m_Calculated),
      m_SelectedParts(other.m_SelectedParts),
      m_Comment(other.m_Comment),
      m_StdData(other.m_StdData) {
  for (const CMElement* result : other.m_Results) m_Results.Add(result->Duplicate(this));
  if (other.m_pWeights) m_pWeights = other.m_pWeights->Duplicate(nullptr);
  if (other.m_pOwnTarget) m_pOwnTarget = other.m_pOwnTarget->DuplicateAs<CProcess>(nullptr);
}

CProcess::~CProcess() = default;

std::unique_ptr<CMElement> CProcess::Clone() const {
  return std::unique_ptr<CMElement>(new CProcess(*this));
}

void CProcess::SetNumber(int number) {
  m_Number = number;
  UpdateName();
}

void CProcess::UpdateName() {
  const std::string prefix = "[" + std::to_string(m_Number) + "]";
  switch (GetKind()) {
    case ET_PROCESS_BASE:
      SetName("[0]Base");
      break;
    case ET_PROCESS_TARGET:
      SetName("Target");
      break;
    case ET_PROCESS_AUTO: {
      const int mode = GetAutoMode();
      SetName(prefix + (mode == 1   ? "Auto Ac(TL)"
                        : mode == 2 ? "Auto St"
                                    : "Auto Ac(TL) and St"));
      break;
    }
    case ET_PROCESS_MANUAL_TL:
      SetName(prefix + "Manual Ac(TL) & St");
      break;
    case ET_PROCESS_MANUAL_IL:
      SetName(prefix + "Manual Ac(IL) & St");
      break;
    default:
      break;
  }
}

CTRELVAProject* CProcess::GetProject() const {
  if (auto* project = dynamic_cast<CTRELVAProject*>(FindParent(ET_PROJECT))) return project;
  return model::MainProject();
}

CProcess* CProcess::CreateChildProcess(int kind, int adjustMode) {
  auto* child = static_cast<CProcess*>(AddChild(new CProcess(kind, this)));
  child->SetAutoMode(adjustMode);
  child->SetNumber(model::Context().NextProcessNumber());
  static constexpr int kCopiedTypes[] = {RT_TL,    RT_ALPHA, RT_SPL,        RT_PC,
                                         RT_PARTS_SPL, RT_AC, RT_IL,     RT_LEAK_WIDTH,
                                         RT_PLATE_IDLF, RT_PLATE_TDLF, RT_SIP_PLATE_GCLF};
  for (int type : kCopiedTypes) child->CopyResultsOfType(*this, type);
  child->ResetWeights();
  child->InitOwnTarget();
  child->SetExcludeLeaks(GetExcludeLeaks());
  return child;
}

// --- results -----------------------------------------------------------------

int CProcess::FindResultsOfType(int type, CMElementList& list) const {
  for (CMElement* result : m_Results) {
    if (result->GetType() == type) list.Add(result);
  }
  return list.GetSize();
}

CMElement* CProcess::FindResult(const std::string& name) const {
  for (CMElement* result : m_Results) {
    if (result->GetName() == name) return result;
  }
  return nullptr;
}

int CProcess::RemoveResult(CMElement* result) { return m_Results.Remove(result) ? 1 : 0; }

CMElement* CProcess::AddResult(std::unique_ptr<CMElement> result) {
  result->SetParent(this);
  CMElement* raw = result.get();
  m_Results.Add(std::move(result));
  return raw;
}

void CProcess::CopyResultsOfType(const CProcess& source, int type) {
  if (&source == this) return;
  for (int i = m_Results.GetSize(); i-- > 0;) {
    if (m_Results[i]->GetType() == type) m_Results.Remove(i);
  }
  for (const CMElement* result : source.m_Results) {
    if (result->GetType() == type) m_Results.Add(result->Duplicate(this));
  }
}

void CProcess::AddMissingResultsOfType(const CProcess& source, int type) {
  if (&source == this) return;
  for (const CMElement* result : source.m_Results) {
    if (result->GetType() == type && !FindResult(result->GetName()))
      m_Results.Add(result->Duplicate(this));
  }
}

namespace {

std::string LevelName(const char* kind, const std::string& config, const std::string& seat,
                      const std::string& cavity) {
  return std::string(kind) + "[" + config + "]-" + seat + "-" + cavity;
}

CVmSubsystemTable PartRows(const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts) {
  CVmSubsystemTable table;
  for (const auto& group : parts) table.Add(group->id + " " + group->name);
  return table;
}

CVmSubsystemTable NameRows(const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& list) {
  CVmSubsystemTable table;
  for (const auto& record : list) table.Add(record->name);
  return table;
}

}  // namespace

CVmUnfixVecFunc* CProcess::FindVecResult(const std::string& name, int type) const {
  CMElement* result = FindResult(name);
  auto* function = dynamic_cast<CVmUnfixVecFunc*>(result);
  return function && function->GetType() == type ? function : nullptr;
}

CVmUnfixVecFunc* CProcess::CreateVecResult(const std::string& name, int type,
                                           const CVmSubsystemTable& table, int count) {
  // The name is taken: that result is returned untouched, whatever kind it is
  // of; one of another class (a damaged or foreign file) gives null and stays.
  if (CMElement* existing = FindResult(name)) return dynamic_cast<CVmUnfixVecFunc*>(existing);
  return static_cast<CVmUnfixVecFunc*>(
      AddResult(std::make_unique<CVmUnfixVecFunc>(name, table, count, this, type)));
}

CVmFunc* CProcess::FindSPL(const std::string& config, const std::string& seat,
                           const std::string& cavity) const {
  auto* function = dynamic_cast<CVmFunc*>(FindResult(LevelName("SPL", config, seat, cavity)));
  return function && function->GetType() == RT_SPL ? function : nullptr;
}

CVmFunc* CProcess::FindOrCreateSPL(const std::string& config, const std::string& seat,
                                   const std::string& cavity, int count) {
  const std::string name = LevelName("SPL", config, seat, cavity);
  if (CMElement* existing = FindResult(name)) return dynamic_cast<CVmFunc*>(existing);
  return static_cast<CVmFunc*>(AddResult(std::make_unique<CVmFunc>(name, count, this, RT_SPL)));
}

CVmUnfixVecFunc* CProcess::FindTL() const { return FindVecResult("TL", RT_TL); }
CVmUnfixVecFunc* CProcess::FindOrCreateTL(
    const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts, int count) {
  if (CVmUnfixVecFunc* found = FindTL()) return found;
  return CreateVecResult("TL", RT_TL, PartRows(parts), count);
}

CVmUnfixVecFunc* CProcess::FindAlpha() const { return FindVecResult("Alpha", RT_ALPHA); }
CVmUnfixVecFunc* CProcess::FindOrCreateAlpha(
    const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& cavities, int count) {
  if (CVmUnfixVecFunc* found = FindAlpha()) return found;
  return CreateVecResult("Alpha", RT_ALPHA, NameRows(cavities), count);
}

CVmUnfixVecFunc* CProcess::FindPC(const std::string& config, const std::string& seat,
                                  const std::string& cavity) const {
  return FindVecResult(LevelName("PC", config, seat, cavity), RT_PC);
}
CVmUnfixVecFunc* CProcess::FindOrCreatePC(const std::string& config, const std::string& seat,
                                          const std::string& cavity,
                                          const CVmSubsystemTable& table, int count) {
  if (CVmUnfixVecFunc* found = FindPC(config, seat, cavity)) return found;
  return CreateVecResult(LevelName("PC", config, seat, cavity), RT_PC, table, count);
}

CVmUnfixVecFunc* CProcess::FindPartsSPL(const std::string& config, const std::string& seat,
                                        const std::string& cavity) const {
  return FindVecResult(LevelName("Parts SPL", config, seat, cavity), RT_PARTS_SPL);
}
CVmUnfixVecFunc* CProcess::FindOrCreatePartsSPL(
    const std::string& config, const std::string& seat, const std::string& cavity,
    const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts, int count) {
  if (CVmUnfixVecFunc* found = FindPartsSPL(config, seat, cavity)) return found;
  return CreateVecResult(LevelName("Parts SPL", config, seat, cavity), RT_PARTS_SPL,
                         PartRows(parts), count);
}

CVmUnfixVecFunc* CProcess::FindAC(const std::string& cavity) const {
  return FindVecResult("AC[" + cavity + "]", RT_AC);
}
CVmUnfixVecFunc* CProcess::FindOrCreateAC(const std::string& cavity,
                                          const CVmSubsystemTable& table, int count) {
  if (CVmUnfixVecFunc* found = FindAC(cavity)) return found;
  return CreateVecResult("AC[" + cavity + "]", RT_AC, table, count);
}

CVmUnfixVecFunc* CProcess::FindIL(const std::string& cavity) const {
  return FindVecResult("IL[" + cavity + "]", RT_IL);
}
CVmUnfixVecFunc* CProcess::FindOrCreateIL(const std::string& cavity,
                                          const CVmSubsystemTable& table, int count) {
  if (CVmUnfixVecFunc* found = FindIL(cavity)) return found;
  return CreateVecResult("IL[" + cavity + "]", RT_IL, table, count);
}

CVmUnfixVecFunc* CProcess::FindLeakWidth() const {
  return FindVecResult("Leak Width", RT_LEAK_WIDTH);
}
CVmUnfixVecFunc* CProcess::FindOrCreateLeakWidth(
    const std::vector<std::unique_ptr<TAG_LEAK>>& leaks, int count) {
  if (CVmUnfixVecFunc* found = FindLeakWidth()) return found;
  const CTRELVAProject* project = GetProject();
  CVmSubsystemTable table;
  for (const auto& leak : leaks) table.Add(GetLeakDisplayName(*leak, project));
  return CreateVecResult("Leak Width", RT_LEAK_WIDTH, table, count);
}

CVmUnfixVecFunc* CProcess::FindPlateIDLF() const {
  return FindVecResult("Plate IDLF", RT_PLATE_IDLF);
}
CVmUnfixVecFunc* CProcess::FindOrCreatePlateIDLF(
    const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& plates, int count) {
  if (CVmUnfixVecFunc* found = FindPlateIDLF()) return found;
  return CreateVecResult("Plate IDLF", RT_PLATE_IDLF, NameRows(plates), count);
}

CVmUnfixVecFunc* CProcess::FindPlateTDLF() const {
  return FindVecResult("Plate TDLF", RT_PLATE_TDLF);
}
CVmUnfixVecFunc* CProcess::FindOrCreatePlateTDLF(
    const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& plates, int count) {
  if (CVmUnfixVecFunc* found = FindPlateTDLF()) return found;
  return CreateVecResult("Plate TDLF", RT_PLATE_TDLF, NameRows(plates), count);
}

CVmUnfixVecFunc* CProcess::FindSipPlateGCLF(const std::string& source) const {
  return FindVecResult("Sip->Plate GCLF[" + source + "]", RT_SIP_PLATE_GCLF);
}
CVmUnfixVecFunc* CProcess::FindOrCreateSipPlateGCLF(
    const std::string& source, const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& subsystems,
    int count) {
  if (CVmUnfixVecFunc* found = FindSipPlateGCLF(source)) return found;
  return CreateVecResult("Sip->Plate GCLF[" + source + "]", RT_SIP_PLATE_GCLF,
                         NameRows(subsystems), count);
}

// --- migrations ----------------------------------------------------------------

void CProcess::AppendResultNameSuffix(const std::string& suffix) {
  for (CMElement* result : m_Results) {
    const int type = result->GetType();
    if (type == RT_SPL || type == RT_PC || type == RT_PARTS_SPL)
      result->SetName(result->GetName() + "-" + suffix);
  }
  for (int i = 0; i < GetChildCount(); ++i) {
    if (auto* child = dynamic_cast<CProcess*>(GetChild(i))) child->AppendResultNameSuffix(suffix);
  }
  if (CProcess* ownTarget = GetOwnTarget()) ownTarget->AppendResultNameSuffix(suffix);
}

void CProcess::FixLeakWidthNames() {
  const CTRELVAProject* project = GetProject();
  CVmUnfixVecFunc* widths = FindLeakWidth();
  if (!project || !widths || widths->GetSubsystemCount() != project->GetLeakCount()) return;
  const int rows = widths->GetSubsystemCount();
  for (int i = 0; i < rows; ++i) {
    const TAG_LEAK& leak = *project->m_Leaks[static_cast<std::size_t>(i)];
    if (widths->GetSubsystem(i) != leak.name) continue;
    for (int j = i + 1; j < rows; ++j) {
      if (widths->GetSubsystem(j) != leak.name) continue;
      for (int band = 0; band < widths->GetDataCount(); ++band)
        widths->DataValue(band, j) = widths->DataValue(band, i);
      break;
    }
    widths->SetSubsystem(i, GetLeakDisplayName(leak, project));
  }
}

// --- own target and options ----------------------------------------------------

CProcess* CProcess::GetOwnTarget() {
  if (GetKind() == ET_PROCESS_TARGET) return nullptr;
  if (!m_pOwnTarget) m_pOwnTarget = std::make_unique<CProcess>(ET_PROCESS_TARGET, nullptr);
  return m_pOwnTarget.get();
}

void CProcess::InitOwnTarget() {
  const CTRELVAProject* project = GetProject();
  if (!project) return;
  CProcess* ownTarget = GetOwnTarget();
  if (!ownTarget) return;
  ownTarget->m_Number = m_Number;
  if (const CProcess* target = project->GetProcess(PROC_TARGET))
    ownTarget->CopyResultsOfType(*target, RT_SPL);
}

void CProcess::SetExcludeLeaks(int exclude) { m_StdData.Store<CVmStdIntData>(SD_EXCLUDE_LEAKS, exclude); }

int CProcess::GetExcludeLeaks() const {
  const auto* item = m_StdData.GetDataAs<CVmStdIntData>(SD_EXCLUDE_LEAKS);
  return item ? item->GetValue() : 1;
}

void CProcess::SetAutoMode(int mode) { m_StdData.Store<CVmStdIntData>(SD_ADJUST_MODE, mode); }

int CProcess::GetAutoMode() const {
  const auto* item = m_StdData.GetDataAs<CVmStdIntData>(SD_ADJUST_MODE);
  return item ? item->GetValue() : -1;
}

// --- file form -------------------------------------------------------------------

void CProcess::Serialize(archive::Archive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<std::uint8_t>(model::kProcessVersion);
    ar << static_cast<std::int32_t>(m_Number) << static_cast<std::int32_t>(m_Calculated);
    ar << static_cast<std::int32_t>(m_Results.GetSize());
    for (const CMElement* result : m_Results) ar.WriteObject(result);
    model::WriteInts(ar, m_SelectedParts);
    ar << static_cast<std::int32_t>(m_pOwnTarget ? 1 : 0);
    if (m_pOwnTarget) ar.WriteObject(m_pOwnTarget.get());
    ar << m_Comment;
    ar.WriteObject(m_pWeights.get());
    m_StdData.Serialize(ar);
    CMElement::Serialize(ar);
    return;
  }

  const std::size_t start = ar.Position();
  const int v = model::ReadVersion(ar, kClassName, model::kProcessVersion);
  if (model::ModelContext::ReadTally* tally = model::Context().Tally())
    model::CheckLimit(ar, start, ++tally->processes, model::kMaxProcesses, "calculation cases");
  m_Number = ar.ReadInt32();
  m_Calculated = ar.ReadInt32();
  m_Results.Clear();
  const std::size_t results = model::ReadCount(ar, 2);  // every object has a 2-byte tag
  for (std::size_t i = 0; i < results; ++i) {
    if (std::unique_ptr<CMElement> result = ar.ReadObjectAs<CMElement>())
      AddResult(std::move(result));
  }
  if (v >= 2) model::ReadInts(ar, m_SelectedParts);
  if (v >= 5) {
    m_pOwnTarget.reset();
    if (ar.ReadInt32() != 0) m_pOwnTarget = ar.ReadObjectAs<CProcess>();
  }
  if (v >= 6) m_Comment = ar.ReadString();
  if (v >= 3 && v <= 7) {
    ReadLegacyWeights(ar, v);
  } else if (v >= 8) {
    const std::size_t at = ar.Position();
    m_pWeights = ar.ReadObjectAs<CMElement>();
    // Older records lack functions that are built here from the project's counts.
    CheckWeightBounds(at, (v < 10 ? kLeakTargetSets : 0) | (v < 12 ? kPanelPlateSets : 0));
    if (v < 10) {
      CreateLeakWeights();
      CreateTargetCavityWeight();
    }
    if (v == 10) FixLeakWidthNames();
    if (v < 12) CreatePanelPlateWeights();
  }
  if (v >= 7) m_StdData.Serialize(ar);
  CMElement::Serialize(ar);
}

void CProcess::ReadLegacyWeights(archive::Archive& ar, int version) {
  if (version == 3) ar.Skip(16);
  std::vector<double> partWeights;
  model::ReadDoubles(ar, partWeights);
  std::vector<std::vector<double>> partCavityWeights(partWeights.size());
  for (auto& perCavity : partCavityWeights) model::ReadDoubles(ar, perCavity);
  m_pWeights.reset();
  CheckWeightBounds(ar.Position(), kAllWeightSets);
  CreateWeights();
  ConvertLegacyWeights(partWeights, partCavityWeights);
}
