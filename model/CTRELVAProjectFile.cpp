// The body of the project file: the project's own form, every version rule
// and every migration of older files (docs/project-file.md).

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelArchive.h"
#include "model/ModelContext.h"
#include "model/ProjectLimits.h"
#include "platform/model3d/CModelData.h"

namespace {

// Smallest sizes of the records, to validate counts against the bytes left.
constexpr std::size_t kSubsystemBytes = 4 + 4 + 1 + 4 + 8 + 8;
// Three 32-bit integers per face (plate, cavity, cavity2), exactly as WriteBody stores them.
constexpr std::size_t kFaceBytes = 12;
// Part group: calcFlag and commonIndex as 4 bytes each, one byte counted for each of the two
// strings, and 4 bytes for each of the three integer lists.
constexpr std::size_t kPartBytes = 4 + 1 + 1 + 4 + 4 + 4 + 4;
// Leak as version 9 wrote it: commonFlag, reserved and plate as 4 bytes each, plus one byte
// counted for the name.
constexpr std::size_t kLeakBytes = 4 + 1 + 4 + 4;
// The three doubles (length, depth, flow resistance) that leaks carry only from version 10 on.
constexpr std::size_t kLeakDimensionBytes = 24;

// Code that runs while the body is read (weights built or converted) reaches
// this project as the main document's project, and counts what it builds.
class ReadingScope {
 public:
  // Saves the context's current project and tally before installing its own, so nested scopes each
  // restore what they found.
  explicit ReadingScope(CTRELVAProject* project)
      : previous_(model::Context().ProjectBeingRead()), previousTally_(model::Context().Tally()) {
    model::Context().SetProjectBeingRead(project);
    model::Context().SetTally(&tally_);
  }
  // Runs on normal return and also while an exception unwinds the stack, so a read that fails
  // part-way does not leave the context pointing at this project or at a tally that is about to
  // die.
  ~ReadingScope() {
    model::Context().SetProjectBeingRead(previous_);
    model::Context().SetTally(previousTally_);
  }
  // A copy would restore the saved pointers twice, and its tally would not be the one the context
  // points at.
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

 private:
  CTRELVAProject* previous_;
  model::ModelContext::ReadTally* previousTally_;
  // The context points at this member only while the scope lives.
  model::ModelContext::ReadTally tally_;
};

// A record count, refused beyond the bytes left and beyond the program's bound.
std::size_t ReadBoundedCount(archive::Archive& ar, std::size_t minBytes, int limit,
                             const char* what) {
  // The offset is taken before the count is read, so CheckLimit is given the position of the count
  // itself.
  const std::size_t at = ar.Position();
  const std::size_t n = model::ReadCount(ar, minBytes);
  model::CheckLimit(ar, at, static_cast<std::int64_t>(n), limit, what);
  return n;
}

// Layout is the count as int32 and then six fields per record, in the order ReadSubsystems reads
// them back.
void WriteSubsystems(archive::Archive& ar, const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& list) {
  ar << static_cast<std::int32_t>(list.size());
  for (const auto& s : list) {
    ar << static_cast<std::int32_t>(s->reserved) << static_cast<std::int32_t>(s->inputFlag)
       << s->name << static_cast<std::int32_t>(s->hseaIndex) << s->size << s->area;
  }
}

void ReadSubsystems(archive::Archive& ar, std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& list,
                    int limit, const char* what) {
  // Fields are read in the same order WriteSubsystems writes them; each record is pushed only
  // after all of its fields have been read.
  const std::size_t n = ReadBoundedCount(ar, kSubsystemBytes, limit, what);
  list.clear();
  for (std::size_t i = 0; i < n; ++i) {
    auto s = std::make_unique<TAG_SUBSYSTEM>();
    s->reserved = ar.ReadInt32();
    s->inputFlag = ar.ReadInt32();
    s->name = ar.ReadString();
    s->hseaIndex = ar.ReadInt32();
    s->size = ar.ReadDouble();
    s->area = ar.ReadDouble();
    list.push_back(std::move(s));
  }
}

}  // namespace

// On storing, the version byte is written inside WriteBody. On loading, ReadVersion consumes that
// byte first, so ReadBody starts at the process counter. Migrations run last, after the base
// element data is read, because they look up the Base and Target processes through GetProcess.
void CTRELVAProject::Serialize(archive::Archive& ar) {
  if (ar.IsStoring()) {
    WriteBody(ar);
    CMElement::Serialize(ar);
    return;
  }
  const int version = model::ReadVersion(ar, kClassName, model::kProjectVersion);
  // The scope lives to the end of the function, so it covers the base class read and the
  // migrations as well as the body.
  ReadingScope scope(this);
  ReadBody(ar, version);
  CMElement::Serialize(ar);
  RunMigrations(version);
}

void CTRELVAProject::WriteBody(archive::Archive& ar) const {
  ar << static_cast<std::uint8_t>(model::kProjectVersion);
  // The process counter is stored so that loading restores it into the context before anything
  // else.
  ar << static_cast<std::int32_t>(model::Context().ProcessCounter());
  // With no bands, a domain of -1 and zero frequencies are written; ReadBody passes them to
  // SetBands unchanged.
  if (m_pBands)
    ar << static_cast<std::int32_t>(m_pBands->GetDomainType()) << m_pBands->GetFirstFreq()
       << m_pBands->GetLastFreq();
  else
    ar << static_cast<std::int32_t>(-1) << 0.0 << 0.0;

  WriteSubsystems(ar, m_Subsystems[SUBSYSTEM_PLATE]);
  WriteSubsystems(ar, m_Subsystems[SUBSYSTEM_CAVITY]);

  ar << static_cast<std::int32_t>(m_CavityFaces.size());
  for (const auto& f : m_CavityFaces)
    ar << static_cast<std::int32_t>(f->plate) << static_cast<std::int32_t>(f->cavity)
       << static_cast<std::int32_t>(f->cavity2);

  ar << static_cast<std::int32_t>(m_PartsGroups.size());
  for (const auto& g : m_PartsGroups) {
    ar << static_cast<std::int32_t>(g->calcFlag) << g->id << g->name
       << static_cast<std::int32_t>(g->commonIndex);
    model::WriteInts(ar, g->plates);
    model::WriteInts(ar, g->frontCavities);
    model::WriteInts(ar, g->backCavities);
  }

  // The list's Serialize both reads and writes, so it is not const.
  const_cast<CVmStdDataList&>(m_StdData).Serialize(ar);

  // Averaging section: the rows are the input kinds; a matrix row shorter
  // than the first (never built so) is padded with "not used".
  model::WriteInts(ar, m_InputKindFlags);
  // Example: with 3 input kinds, a first matrix row of 4 values and a second row of 2, 12 doubles
  // are written. Row 2 ends in two -1.0 entries, and row 3 is all -1.0. An empty matrix gives 0
  // columns, and no doubles follow the kinds.
  const std::size_t rows = m_InputKinds.size();
  const std::size_t columns = m_AveMatrix.empty() ? 0 : m_AveMatrix.front().size();
  ar << static_cast<std::int32_t>(rows) << static_cast<std::int32_t>(columns);
  for (int kind : m_InputKinds) ar << static_cast<std::int32_t>(kind);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const bool present = r < m_AveMatrix.size() && c < m_AveMatrix[r].size();
      ar << (present ? m_AveMatrix[r][c] : -1.0);
    }
  }

  ar << static_cast<std::int32_t>(m_Leaks.size());
  for (const auto& l : m_Leaks) {
    ar << static_cast<std::int32_t>(l->commonFlag) << l->name
       << static_cast<std::int32_t>(l->reserved) << static_cast<std::int32_t>(l->plate)
       << l->length << l->depth << l->flowResistance;
  }

  // Written as a square of order times order bytes: rows shorter than the order are padded with 0
  // and longer ones are cut at the order.
  const std::size_t order = m_PlateConnections.size();
  ar << static_cast<std::int32_t>(order);
  for (const auto& row : m_PlateConnections) {
    for (std::size_t i = 0; i < order; ++i) ar << (i < row.size() ? row[i] : std::uint8_t{0});
  }
}

void CTRELVAProject::ReadBody(archive::Archive& ar, int v) {
  // Fields follow WriteBody's order exactly, skipping the version byte that Serialize already
  // read.
  model::Context().SetProcessCounter(ar.ReadInt32());

  const int domain = ar.ReadInt32();
  const double first = ar.ReadDouble();
  const double last = ar.ReadDouble();
  SetBands(domain, first, last);

  ReadSubsystems(ar, m_Subsystems[SUBSYSTEM_PLATE], model::kMaxPlates, "plates");
  ReadSubsystems(ar, m_Subsystems[SUBSYSTEM_CAVITY], model::kMaxCavities, "cavities");

  // Faces are checked only against the bytes left; no program limit applies to them.
  std::size_t n = model::ReadCount(ar, kFaceBytes);
  m_CavityFaces.clear();
  for (std::size_t i = 0; i < n; ++i) {
    auto f = std::make_unique<TAG_CAVITYFACE>();
    f->plate = ar.ReadInt32();
    f->cavity = ar.ReadInt32();
    f->cavity2 = ar.ReadInt32();
    m_CavityFaces.push_back(std::move(f));
  }

  n = ReadBoundedCount(ar, kPartBytes, model::kMaxParts, "parts groups");
  m_PartsGroups.clear();
  for (std::size_t i = 0; i < n; ++i) {
    auto g = std::make_unique<TAG_PARTSGROUP>();
    g->calcFlag = ar.ReadInt32();
    g->id = ar.ReadString();
    g->name = ar.ReadString();
    g->commonIndex = ar.ReadInt32();
    // Shared parts came with version 6; what older files hold there is not an index.
    if (v < 6) g->commonIndex = -1;
    model::ReadInts(ar, g->plates);
    model::ReadInts(ar, g->frontCavities);
    model::ReadInts(ar, g->backCavities);
    m_PartsGroups.push_back(std::move(g));
  }

  // The standard data list sits between the parts and the legacy weights, in every version.
  m_StdData.Serialize(ar);

  // Versions 2 to 6 carry one list of part weights and, for each entry, one list of per-cavity
  // weights. Version 2 also has 16 extra bytes before them. The lists are kept only until
  // RunMigrations hands them to the Base process.
  if (v >= 2 && v <= 6) {
    if (v == 2) ar.Skip(16);
    model::ReadDoubles(ar, m_LegacyPartWeights);
    m_LegacyPartCavityWeights.assign(m_LegacyPartWeights.size(), {});
    for (auto& perCavity : m_LegacyPartCavityWeights) model::ReadDoubles(ar, perCavity);
  }

  // Files before version 5 leave the input-kind flags, kinds and matrix as they were.
  if (v >= 5) {
    model::ReadInts(ar, m_InputKindFlags);
    const std::int32_t rows = ar.ReadInt32();
    const std::int32_t columns = ar.ReadInt32();
    // The element count is multiplied in 64 bits and checked at 8 bytes per double. Example: 3
    // rows by 4 columns need 96 bytes left, and a huge product cannot wrap around.
    ar.CheckCount(rows, 4);
    ar.CheckCount(columns, 0);
    ar.CheckCount(static_cast<std::int64_t>(rows) * columns, 8);
    m_InputKinds.clear();
    for (std::int32_t r = 0; r < rows; ++r) m_InputKinds.push_back(ar.ReadInt32());
    m_AveMatrix.assign(static_cast<std::size_t>(rows), {});
    for (auto& row : m_AveMatrix) {
      row.reserve(static_cast<std::size_t>(columns));
      for (std::int32_t c = 0; c < columns; ++c) row.push_back(ar.ReadDouble());
    }
  }

  if (v >= 9) {
    // The smallest leak record is 13 bytes in version 9 and 37 bytes from version 10.
    n = ReadBoundedCount(ar, kLeakBytes + (v >= 10 ? kLeakDimensionBytes : 0), model::kMaxLeaks,
                         "leaks");
    m_Leaks.clear();
    for (std::size_t i = 0; i < n; ++i) {
      auto l = std::make_unique<TAG_LEAK>();
      l->commonFlag = ar.ReadInt32();
      l->name = ar.ReadString();
      l->reserved = ar.ReadInt32();
      l->plate = ar.ReadInt32();
      // Version 9 stored no dimensions: they stay 0 until the next import.
      if (v >= 10) {
        l->length = ar.ReadDouble();
        l->depth = ar.ReadDouble();
        l->flowResistance = ar.ReadDouble();
      }
      m_Leaks.push_back(std::move(l));
    }
  }

  if (v >= 11) {
    const std::int32_t order = ar.ReadInt32();
    ar.CheckCount(order, 0);
    // The product is formed in 64 bits and checked at one byte per cell before any row is
    // allocated.
    ar.CheckCount(static_cast<std::int64_t>(order) * order, 1);
    m_PlateConnections.assign(static_cast<std::size_t>(order), {});
    for (auto& row : m_PlateConnections) {
      const std::vector<std::uint8_t> bytes = ar.ReadBytes(static_cast<std::size_t>(order));
      row.assign(bytes.begin(), bytes.end());
    }
  }
}

void CTRELVAProject::RunMigrations(int v) {
  CProcess* base = GetProcess(PROC_BASE);
  if (v >= 2 && v <= 6) {
    // The legacy lists are cleared even when there is no Base process, so they never outlive the
    // load.
    if (base) base->ConvertLegacyWeights(m_LegacyPartWeights, m_LegacyPartCavityWeights);
    m_LegacyPartWeights.clear();
    m_LegacyPartCavityWeights.clear();
  }
  // User parts are those whose id starts with "#UP".
  if (v <= 7) MigrateUserParts();
  if (v <= 9) {
    // The result names of the Base and Target processes get the cavity name appended. The target
    // list is then set to that cavity's index; an index of -1 is dropped by SetTargetCavities,
    // which leaves the list empty.
    const std::string name = GetTargetCavityName();
    if (base) base->AppendResultNameSuffix(name);
    if (CProcess* target = GetProcess(PROC_TARGET)) target->AppendResultNameSuffix(name);
    SetTargetCavities({FindSubsystemIndex(name, SUBSYSTEM_CAVITY)});
  }
}

// For each user part, the front and back cavity lists are rebuilt from the cavity face of each of
// its plates. A plate with no face adds nothing. An id shorter than three characters never
// compares equal, so it is skipped.
void CTRELVAProject::MigrateUserParts() {
  for (const auto& group : m_PartsGroups) {
    if (group->id.compare(0, 3, "#UP") != 0) continue;
    group->frontCavities.clear();
    group->backCavities.clear();
    for (int plate : group->plates) {
      if (const TAG_CAVITYFACE* face = FindCavityFace(plate)) AssignSubsystemSide(*group, *face);
    }
  }
}

// Element and 3D classes are registered first, then this module's classes, each under its class
// name and schema, so the archive can create them while reading.
void RegisterModelClasses() {
  RegisterElementClasses();
  RegisterModel3DClasses();
  archive::RegisterClass<CTRELVAProject>(CTRELVAProject::kClassName, CTRELVAProject::kSchema);
  archive::RegisterClass<CProcess>(CProcess::kClassName, CProcess::kSchema);
  archive::RegisterClass<CHBXProject>(CHBXProject::kClassName, CHBXProject::kSchema);
  archive::RegisterClass<CHBXProjectGroup>(CHBXProjectGroup::kClassName,
                                           CHBXProjectGroup::kSchema);
  archive::RegisterClass<CIPConfig>(CIPConfig::kClassName, CIPConfig::kSchema);
  archive::RegisterClass<CIPConfigGroup>(CIPConfigGroup::kClassName, CIPConfigGroup::kSchema);
}
