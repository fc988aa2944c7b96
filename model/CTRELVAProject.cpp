/*
 * Implements the project root. Built with children, a project starts with the two groups and the
 * Base and Target processes; an empty one waits for a file to supply them. Settings live in the
 * numbered data list, and each getter falls back to a fixed default when its item is absent.
 * Records sit in vectors of unique pointers, so handed-out pointers survive appends, and index
 * getters return null outside a list. Processes are found by slot among the children or by number
 * below the Base, and the averaging matrix pairs input-power configurations with HBX projects and
 * can be written as tab-separated text.
 */
#include "model/CTRELVAProject.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/elements/CVmSubsystemTable.h"

CTRELVAProject::CTRELVAProject(int createChildren)
    : CMElement("TRELVA Project", nullptr, ET_PROJECT) {
  // With createChildren zero the project stays empty, without even a stage item, for an archive to
  // fill.
  if (!createChildren) return;
  RaiseStage(STAGE_NEW);
  AddChild(new CHBXProjectGroup(this));
  AddChild(new CIPConfigGroup(this));
  auto* base = static_cast<CProcess*>(AddChild(new CProcess(ET_PROCESS_BASE, this)));
  auto* target = static_cast<CProcess*>(AddChild(new CProcess(ET_PROCESS_TARGET, this)));
  // Both processes take number 0. FindProcessById starts its search at the Base, so the Base is
  // the one found for 0.
  base->SetNumber(0);
  target->SetNumber(0);
}

CTRELVAProject::~CTRELVAProject() {
  // The element tree goes before the records it refers to.
  RemoveAll();
}

// --- settings ----------------------------------------------------------------

template <class T>
T* CTRELVAProject::SettingItem(int id) const {
  // Null when the list holds no matching item; the getters below then fall back to their defaults.
  return m_StdData.GetDataAs<T>(id);
}

unsigned CTRELVAProject::GetStage() const {
  const auto* item = SettingItem<CVmStdUIntData>(SD_STAGE);
  return item ? item->GetValue() : 0u;
}

int CTRELVAProject::RaiseStage(unsigned stage) {
  // The stage item is created at 0 when absent, so the comparison below always has a value.
  if (!SettingItem<CVmStdUIntData>(SD_STAGE)) m_StdData.Store<CVmStdUIntData>(SD_STAGE, 0u);
  auto* item = SettingItem<CVmStdUIntData>(SD_STAGE);
  // The stage only rises: from 5, raising to 3 returns 0 and keeps 5, while raising to 8 stores 8
  // and returns 1. SetStage can lower it, but only once the item exists.
  if (stage <= item->GetValue()) return 0;
  item->SetValue(stage);
  return 1;
}

int CTRELVAProject::SetStage(unsigned stage) {
  auto* item = SettingItem<CVmStdUIntData>(SD_STAGE);
  if (!item) return 0;
  item->SetValue(stage);
  return 1;
}

void CTRELVAProject::SetTargetCavityName(const std::string& name) {
  m_StdData.Store<CVmStdStringData>(SD_TARGET_CAVITY_NAME, name);
}

std::string CTRELVAProject::GetTargetCavityName() const {
  const auto* item = SettingItem<CVmStdStringData>(SD_TARGET_CAVITY_NAME);
  return item ? item->GetValue() : std::string();
}

void CTRELVAProject::SetCurrentProcessId(unsigned number) {
  m_StdData.Store<CVmStdUIntData>(SD_CURRENT_PROCESS, number);
}

unsigned CTRELVAProject::GetCurrentProcessId() const {
  const auto* item = SettingItem<CVmStdUIntData>(SD_CURRENT_PROCESS);
  return item ? item->GetValue() : 0u;
}

int CTRELVAProject::GetExcludeLeaks() const {
  const auto* item = SettingItem<CVmStdIntData>(SD_EXCLUDE_LEAKS);
  // An absent item counts as excluding leaks, and IsIncludeLeaks agrees by returning 0 in that
  // case.
  return item ? item->GetValue() : 1;
}

void CTRELVAProject::SetIncludeLeaks(int include) {
  // The item stores the opposite of include: include 0 stores 1, and any other value stores 0.
  m_StdData.Store<CVmStdIntData>(SD_EXCLUDE_LEAKS, include == 0 ? 1 : 0);
}

int CTRELVAProject::IsIncludeLeaks() const {
  const auto* item = SettingItem<CVmStdIntData>(SD_EXCLUDE_LEAKS);
  return item && item->GetValue() == 0 ? 1 : 0;
}

void CTRELVAProject::SetTlLimitSource(int source) {
  m_StdData.Store<CVmStdIntData>(SD_TL_LIMIT_SOURCE, source);
}

int CTRELVAProject::GetTlLimitSource() const {
  const auto* item = SettingItem<CVmStdIntData>(SD_TL_LIMIT_SOURCE);
  return item ? item->GetValue() : 0;
}

void CTRELVAProject::SetManualAdjustKind(int kind) {
  m_StdData.Store<CVmStdIntData>(SD_MANUAL_ADJUST_KIND, kind);
}

int CTRELVAProject::GetManualAdjustKind() const {
  const auto* item = SettingItem<CVmStdIntData>(SD_MANUAL_ADJUST_KIND);
  return item ? item->GetValue() : 0;
}

void CTRELVAProject::SetAdjustMode(int mode) { m_StdData.Store<CVmStdIntData>(SD_ADJUST_MODE, mode); }

int CTRELVAProject::GetAdjustMode() const {
  const auto* item = SettingItem<CVmStdIntData>(SD_ADJUST_MODE);
  return item ? item->GetValue() : 0;
}

// --- children ----------------------------------------------------------------

CHBXProjectGroup* CTRELVAProject::GetHbxProjectGroup() const {
  return dynamic_cast<CHBXProjectGroup*>(FindOneChild(ET_HBX_PROJECT_GROUP));
}

CIPConfigGroup* CTRELVAProject::GetIPConfigGroup() const {
  return dynamic_cast<CIPConfigGroup*>(FindOneChild(ET_IP_CONFIG_GROUP));
}

// --- bands -------------------------------------------------------------------

void CTRELVAProject::SetBands(int domainType, double firstFreq, double lastFreq) {
  m_pBands = std::make_unique<COctaveManager>(domainType, firstFreq, lastFreq);
}

int CTRELVAProject::GetBandCount() const { return m_pBands ? m_pBands->GetFreqCount() : 0; }

double CTRELVAProject::GetFrequency(int band) const {
  // Without bands there is nothing to index, so this throws rather than returning a default.
  if (!m_pBands) throw std::out_of_range("project has no bands");
  return m_pBands->GetFreq(band);
}

int CTRELVAProject::FindBand(double frequency) const {
  // The single-precision epsilon: band frequencies pass through float fields.
  constexpr double kTolerance = 1.1920928955078125e-7;
  // A linear scan: the first band within the tolerance wins, and -1 means no band matches.
  for (int i = 0; i < GetBandCount(); ++i) {
    if (std::fabs(m_pBands->GetFreq(i) - frequency) <= kTolerance) return i;
  }
  return -1;
}

void CTRELVAProject::GetActiveBandRange(int& lowest, int& highest) const {
  // These starting values survive when no enabled configuration has a positive weight in any band,
  // so lowest > highest marks an empty range.
  lowest = 999;
  highest = 0;
  const CIPConfigGroup* group = GetIPConfigGroup();
  if (!group) return;
  for (int c = 0; c < group->GetConfigCount(); ++c) {
    const CIPConfig* config = group->GetConfig(c);
    if (!config || !config->IsEnabled()) continue;
    for (int band = 0; band < config->GetBandCount(); ++band) {
      // The negated comparison also treats a NaN weight as inactive.
      if (!(config->GetBandWeight(band) > 0.0)) continue;
      if (band < lowest) lowest = band;
      if (band > highest) highest = band;
    }
  }
}

int CTRELVAProject::IsBandActive(int band) const {
  const CIPConfigGroup* group = GetIPConfigGroup();
  if (!group || band < 0) return 0;
  for (int c = 0; c < group->GetConfigCount(); ++c) {
    const CIPConfig* config = group->GetConfig(c);
    if (!config || !config->IsEnabled() || band >= config->GetBandCount()) continue;
    // Any nonzero weight, in any enabled configuration long enough to have the band, makes the
    // band active.
    if (config->GetBandWeight(band) != 0.0) return 1;
  }
  return 0;
}

// --- records -----------------------------------------------------------------

const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& CTRELVAProject::GetSubsystemList(
    int kind) const {
  // A kind outside 0..2 would index past the three lists, so it throws here; GetSubsystem returns
  // null for it instead.
  if (kind < 0 || kind > 2) throw std::out_of_range("subsystem kind");
  return m_Subsystems[kind];
}

std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& CTRELVAProject::GetSubsystemList(int kind) {
  if (kind < 0 || kind > 2) throw std::out_of_range("subsystem kind");
  return m_Subsystems[kind];
}

namespace {
template <class T>
T* At(const std::vector<std::unique_ptr<T>>& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(index)].get();
}

template <class T>
T* Append(std::vector<std::unique_ptr<T>>& list, T record) {
  // Each record gets its own heap block, so the returned pointer stays valid when later appends
  // reallocate the vector.
  list.push_back(std::make_unique<T>(std::move(record)));
  return list.back().get();
}
}  // namespace

TAG_SUBSYSTEM* CTRELVAProject::GetSubsystem(int kind, int index) const {
  if (kind < 0 || kind > 2) return nullptr;
  return At(m_Subsystems[kind], index);
}

TAG_PARTSGROUP* CTRELVAProject::GetPart(int index) const { return At(m_PartsGroups, index); }
TAG_LEAK* CTRELVAProject::GetLeak(int index) const { return At(m_Leaks, index); }
TAG_CAVITYFACE* CTRELVAProject::GetCavityFace(int index) const {
  return At(m_CavityFaces, index);
}

TAG_SUBSYSTEM* CTRELVAProject::AddSubsystem(int kind, TAG_SUBSYSTEM record) {
  return Append(GetSubsystemList(kind), std::move(record));
}
TAG_CAVITYFACE* CTRELVAProject::AddCavityFace(TAG_CAVITYFACE record) {
  return Append(m_CavityFaces, record);
}
TAG_PARTSGROUP* CTRELVAProject::AddPart(TAG_PARTSGROUP record) {
  return Append(m_PartsGroups, std::move(record));
}
TAG_LEAK* CTRELVAProject::AddLeak(TAG_LEAK record) { return Append(m_Leaks, std::move(record)); }

void CTRELVAProject::RemovePart(int index) {
  if (index < 0 || index >= GetPartCount()) return;
  // Later parts move down one index, so stored common indices are remapped. Removing index 2 turns
  // a common index of 2 into -1 and 4 into 3, and leaves 1 unchanged.
  m_PartsGroups.erase(m_PartsGroups.begin() + index);
  for (auto& part : m_PartsGroups) {
    if (part->commonIndex == index) part->commonIndex = -1;
    else if (part->commonIndex > index) --part->commonIndex;
  }
}

int CTRELVAProject::FindSubsystemIndex(const std::string& name, int kind) const {
  // Only the plate and cavity lists are searched, and the first record with exactly this name
  // wins.
  if (kind != SUBSYSTEM_PLATE && kind != SUBSYSTEM_CAVITY) return -1;
  const auto& list = m_Subsystems[kind];
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}

TAG_SUBSYSTEM* CTRELVAProject::FindSubsystem(const std::string& name, int kind) const {
  if (kind == SUBSYSTEM_NONE) {
    // With no kind given, plates are tried before cavities, so a plate hides a cavity of the same
    // name.
    if (TAG_SUBSYSTEM* plate = FindSubsystem(name, SUBSYSTEM_PLATE)) return plate;
    return FindSubsystem(name, SUBSYSTEM_CAVITY);
  }
  return GetSubsystem(kind, FindSubsystemIndex(name, kind));
}

TAG_CAVITYFACE* CTRELVAProject::FindCavityFace(int plate) const {
  for (const auto& face : m_CavityFaces) {
    if (face->plate == plate) return face.get();
  }
  return nullptr;
}

TAG_CAVITYFACE* CTRELVAProject::FindCavityFaceByCavities(int a, int b) const {
  // Faces store their cavities in either order; only the face between
  // exactly these two cavities separates them.
  for (const auto& face : m_CavityFaces) {
    if ((face->cavity == a && face->cavity2 == b) || (face->cavity == b && face->cavity2 == a))
      return face.get();
  }
  return nullptr;
}

int CTRELVAProject::FindPartIndex(const std::string& id) const {
  for (std::size_t i = 0; i < m_PartsGroups.size(); ++i) {
    if (m_PartsGroups[i]->id == id) return static_cast<int>(i);
  }
  return -1;
}

TAG_PARTSGROUP* CTRELVAProject::FindPart(const std::string& id) const {
  return GetPart(FindPartIndex(id));
}

int CTRELVAProject::GetPartsOfCommon(int commonIndex, std::vector<int>& parts) const {
  for (std::size_t i = 0; i < m_PartsGroups.size(); ++i) {
    // Appends to whatever parts already holds and returns its total size, so it yields the match
    // count only for an empty vector.
    if (m_PartsGroups[i]->commonIndex == commonIndex) parts.push_back(static_cast<int>(i));
  }
  return static_cast<int>(parts.size());
}

int CTRELVAProject::FindLeakIndex(const std::string& name) const {
  for (std::size_t i = 0; i < m_Leaks.size(); ++i) {
    if (m_Leaks[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}

void CTRELVAProject::GetCavityFacePlates(int cavity, CVmSubsystemTable& table) const {
  for (const auto& face : m_CavityFaces) {
    if (face->cavity != cavity && face->cavity2 != cavity) continue;
    // A face whose plate index has no plate record adds nothing.
    if (const TAG_SUBSYSTEM* plate = GetPlate(face->plate)) table.Add(plate->name);
  }
}

// --- processes ---------------------------------------------------------------

CProcess* CTRELVAProject::GetProcess(int slot) const {
  switch (slot) {
    case PROC_BASE:
      return dynamic_cast<CProcess*>(FindOneChild(ET_PROCESS_BASE));
    case PROC_TARGET:
      return dynamic_cast<CProcess*>(FindOneChild(ET_PROCESS_TARGET));
    case PROC_CURRENT:
      // The current process is looked up by its stored number in the tree below the Base.
      return FindProcessById(GetCurrentProcessId());
    case PROC_OWN_TARGET: {
      CProcess* current = GetProcess(PROC_CURRENT);
      return current ? current->GetOwnTarget() : nullptr;
    }
    case PROC_PARENT: {
      CProcess* current = GetProcess(PROC_CURRENT);
      // Null when the current process's parent is not a CProcess.
      return current ? dynamic_cast<CProcess*>(current->GetParent()) : nullptr;
    }
    default:
      return nullptr;
  }
}

namespace {
CProcess* FindInTree(const CProcess* process, unsigned number) {
  // Depth-first, each process before its children and the children in order. Only children that
  // are processes are searched, and the first match is returned.
  if (static_cast<unsigned>(process->GetNumber()) == number) return const_cast<CProcess*>(process);
  for (int i = 0; i < process->GetChildCount(); ++i) {
    if (const auto* child = dynamic_cast<const CProcess*>(process->GetChild(i))) {
      if (CProcess* found = FindInTree(child, number)) return found;
    }
  }
  return nullptr;
}
}  // namespace

CProcess* CTRELVAProject::FindProcessById(unsigned number, const CProcess* start) const {
  // Without a start, the search covers only the Base and the processes below it.
  if (!start) start = GetProcess(PROC_BASE);
  return start ? FindInTree(start, number) : nullptr;
}

// --- index lists -------------------------------------------------------------

void CTRELVAProject::RebuildEntryLists() {
  m_EntryParts.clear();
  m_EntryCavities.clear();
  // The active list is cleared along with the others and stays empty until RebuildIndex refills
  // it.
  m_ActiveEntries.clear();
  // One entry per part and cavity pair, in two parallel lists: each part's front cavities, then
  // its back cavities. Entry k is part m_EntryParts[k] with cavity m_EntryCavities[k].
  for (std::size_t g = 0; g < m_PartsGroups.size(); ++g) {
    for (int cavity : m_PartsGroups[g]->frontCavities) {
      m_EntryParts.push_back(static_cast<int>(g));
      m_EntryCavities.push_back(cavity);
    }
    for (int cavity : m_PartsGroups[g]->backCavities) {
      m_EntryParts.push_back(static_cast<int>(g));
      m_EntryCavities.push_back(cavity);
    }
  }
}

int CTRELVAProject::RebuildIndex() {
  RebuildEntryLists();
  CProcess* base = GetProcess(PROC_BASE);
  // Returns 0 only when there is no Base process; the entry lists are rebuilt either way.
  if (!base) return 0;
  std::vector<double> averages;
  // Averages over every band of the Base. Entry k is active when its average is positive, and
  // averages beyond the entry count are ignored. A failed service call leaves no entry active but
  // still returns 1.
  if (model::Context().Services().GetBandAverageAc(averages, *base, 0, GetBandCount() - 1)) {
    for (std::size_t k = 0; k < averages.size() && k < m_EntryParts.size(); ++k) {
      if (averages[k] > 0.0) m_ActiveEntries.push_back(static_cast<int>(k));
    }
  }
  return 1;
}

// --- averaging matrix --------------------------------------------------------

void CTRELVAProject::InitAveragingMatrix(int force) {
  // Without force an existing matrix is kept. An empty one, as with no configurations, is rebuilt
  // on every call.
  if (!force && !m_AveMatrix.empty()) return;
  // A rebuild shows all four input kinds again and puts every row at kind 0.
  m_InputKindFlags.assign(kInputKindCount, 1);
  m_AveMatrix.clear();
  m_InputKinds.clear();
  const CIPConfigGroup* configs = GetIPConfigGroup();
  const CHBXProjectGroup* projects = GetHbxProjectGroup();
  const int rows = configs ? configs->GetChildCount() : 0;
  const int columns = projects ? projects->GetChildCount() : 0;
  for (int r = 0; r < rows; ++r) {
    const std::string& name = configs->GetChild(r)->GetName();
    std::vector<double> row;
    for (int c = 0; c < columns; ++c) {
      const CHBXProject* project = projects->GetProject(c);
      // The entry is 1.0 when the HBX project has an input-power file for this configuration's
      // name and -1.0 when it does not. Negative entries mark projects left out of that
      // configuration.
      row.push_back(project && project->HasInputPowerFile(name) ? 1.0 : -1.0);
    }
    m_AveMatrix.push_back(std::move(row));
    m_InputKinds.push_back(0);
  }
}

int CTRELVAProject::GetAveMatrixColCount() const {
  // The width is taken from the first row; InitAveragingMatrix builds every row with the same
  // width.
  return m_AveMatrix.empty() ? 0 : static_cast<int>(m_AveMatrix.front().size());
}

double CTRELVAProject::GetAveragingValue(int row, int column) const {
  // at() throws std::out_of_range for a row, column or kind outside the stored lists.
  const int kind = m_InputKinds.at(static_cast<std::size_t>(row));
  if (m_InputKindFlags.at(static_cast<std::size_t>(kind)) == 0) return 0.0;
  const double value =
      m_AveMatrix.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
  // Excluded and hidden cells contribute 0. A row of kind 2 whose flag 2 is 0 gives 0 in every
  // column, and an entry of -1.0 also gives 0.
  return value >= 0.0 ? value : 0.0;
}

double CTRELVAProject::GetAveragingTotal() const {
  double total = 0.0;
  for (std::size_t r = 0; r < m_AveMatrix.size(); ++r) {
    for (std::size_t c = 0; c < m_AveMatrix[r].size(); ++c)
      total += GetAveragingValue(static_cast<int>(r), static_cast<int>(c));
  }
  return total;
}

bool CTRELVAProject::AddPartPlate(int group, int plate) {
  TAG_PARTSGROUP* part = GetPart(group);
  // A plate the group already holds is refused, so the plate list never holds duplicates.
  if (!part || std::find(part->plates.begin(), part->plates.end(), plate) != part->plates.end()) return false;
  part->plates.push_back(plate);
  // Only a plate with a cavity face brings cavities to the group's sides.
  if (const TAG_CAVITYFACE* face = FindCavityFace(plate)) AssignSubsystemSide(*part, *face);
  return true;
}

bool CTRELVAProject::RemovePartPlate(int group, int plate) {
  TAG_PARTSGROUP* part = GetPart(group);
  // std::erase returns how many plates were removed, and 0 means the group did not hold the plate.
  if (!part || std::erase(part->plates, plate) == 0) return false;
  std::vector<int> reached;
  for (int held : part->plates)
    if (const TAG_CAVITYFACE* face = FindCavityFace(held)) {
      reached.push_back(face->cavity);
      reached.push_back(face->cavity2);
    }
  // A cavity stays only if a remaining plate's face touches it. With plates 1 and 2 whose faces
  // join cavities 3–4 and 4–5, removing plate 2 leaves 3 and 4 reachable, so cavity 5 leaves both
  // sides.
  for (auto* list : {&part->frontCavities, &part->backCavities})
    std::erase_if(*list, [&](int cavity) { return std::find(reached.begin(), reached.end(), cavity) == reached.end(); });
  return true;
}

bool CTRELVAProject::SetInputKind(int row, int kind) {
  if (row < 0 || row >= static_cast<int>(m_InputKinds.size()) || kind < 0 || kind >= kInputKindCount) return false;
  int& stored = m_InputKinds[static_cast<std::size_t>(row)];
  // Returns true only when the stored kind actually changes.
  if (stored == kind) return false;
  stored = kind;
  return true;
}

void CTRELVAProject::SetInputKindFlags(std::vector<int> flags) { m_InputKindFlags = std::move(flags); }

bool CTRELVAProject::SetAveragingFactor(int row, int column, double factor) {
  if (row < 0 || row >= static_cast<int>(m_AveMatrix.size())) return false;
  std::vector<double>& values = m_AveMatrix[static_cast<std::size_t>(row)];
  if (column < 0 || column >= static_cast<int>(values.size())) return false;
  double& stored = values[static_cast<std::size_t>(column)];
  // Negative entries mark a project outside the configuration and are never overwritten.
  if (stored < 0.0) return false;
  stored = factor;
  return true;
}

void CTRELVAProject::WriteAveragingMatrix(archive::Archive& ar) const {
  const CIPConfigGroup* configs = GetIPConfigGroup();
  const CHBXProjectGroup* projects = GetHbxProjectGroup();
  // Columns follow the HBX group's project count, while rows follow the stored matrix.
  const int columns = projects ? projects->GetProjectCount() : 0;
  // The header line holds the title, then a tab and the seat location name for each project.
  ar.WriteString("Averaging Matrix");
  for (int c = 0; c < columns; ++c) {
    const CHBXProject* project = projects->GetProject(c);
    ar.WriteString("\t");
    if (project) ar.WriteString(project->GetSeatLocationName());
  }
  ar.WriteString("\n");
  for (std::size_t r = 0; r < m_AveMatrix.size(); ++r) {
    const int kind = r < m_InputKinds.size() ? m_InputKinds[r] : 0;
    // Rows whose kind is out of range, or hidden by its flag, are left out of the text.
    if (kind < 0 || static_cast<std::size_t>(kind) >= m_InputKindFlags.size() ||
        m_InputKindFlags[static_cast<std::size_t>(kind)] == 0)
      continue;
    const CMElement* config =
        configs && static_cast<int>(r) < configs->GetChildCount() ? configs->GetChild(static_cast<int>(r))
                                                                  : nullptr;
    // A row with no matching configuration still gets a line, starting with an empty name.
    ar.WriteString(config ? config->GetName() : std::string());
    for (int c = 0; c < columns; ++c) {
      ar.WriteString("\t");
      const auto& row = m_AveMatrix[r];
      // "V" for a full weight; any other weight that enters the average is
      // written as its number, so it is not mistaken for an excluded project.
      const double weight = static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : 0.0;
      // Exactly 1.0 prints V. Zero, negative and missing cells print nothing after their tab, so
      // every line keeps one tab per column.
      if (weight == 1.0) {
        ar.WriteString("V");
      } else if (weight > 0.0) {
        // "%g" in the C locale.
        char text[32];
        // Six significant digits in general form: 0.5 prints as 0.5, and 0.333333333 as 0.333333.
        const auto end = std::to_chars(text, text + sizeof text, weight, std::chars_format::general, 6).ptr;
        ar.WriteString(std::string(text, end));
      }
    }
    ar.WriteString("\n");
  }
}
