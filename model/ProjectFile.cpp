#include "model/ProjectFile.h"

#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string_view>

#include <sys/stat.h>

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/system/NumberText.h"
#include "platform/bands/COctaveManager.h"
#include "platform/elements/CVmFuncElement.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

namespace model {

namespace {

using VersionNumbers = std::array<int, 4>;

// "%d.%d.%d build(%d)": major, minor and release numbers, then the build.
std::string VersionText(const VersionNumbers& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d build(%d)", v[0], v[1], v[2], v[3]);
  return text;
}

// The four numbers of a version string that is exactly what VersionText
// writes for them; none for any other text (spaces, signs or leading zeros
// added, the space before "build" left out, more after it).
std::optional<VersionNumbers> ParseVersion(std::string_view text) {
  constexpr std::string_view kAfter[] = {".", ".", " build(", ")"};
  VersionNumbers v{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto [next, error] = std::from_chars(at, end, v[i]);
    if (error != std::errc() || !std::string_view(next, static_cast<std::size_t>(end - next)).starts_with(kAfter[i]))
      return std::nullopt;
    at = next + kAfter[i].size();
  }
  if (at != end || VersionText(v) != text) return std::nullopt;
  return v;
}

}  // namespace

std::string ProgramVersionString() {
  return VersionText({TRELVA_VERSION_MAJOR, TRELVA_VERSION_MINOR, TRELVA_VERSION_PATCH, TRELVA_BUILD_NUMBER});
}

bool IsNewerVersion(const std::string& version, const std::string& own) {
  const auto found = ParseVersion(version);
  const auto mine = ParseVersion(own);
  return found && mine && *found > *mine;
}

NewerProjectError::NewerProjectError(std::string found, std::string own, std::string file)
    : std::runtime_error((file.empty() ? std::string() : file + ": ") + "saved by version " + found +
                         " of the program, newer than this one (" + own + ")"),
      found_(std::move(found)),
      own_(std::move(own)),
      file_(std::move(file)) {}

std::vector<std::uint8_t> WriteProjectFile(const CTRELVAProject& project,
                                           const std::string& version) {
  RegisterModelClasses();
  archive::Archive ar;
  ar << std::string_view(version);
  ar.WriteObject(&project);
  return ar.TakeBuffer();
}

namespace fs = std::filesystem;

std::string FileUsedByProject(const std::string& path, const CTRELVAProject& project) {
  const CHBXProjectGroup* group = project.GetHbxProjectGroup();
  if (!group) return {};
  const auto same = [&path](const std::string& file) {
    std::error_code ec;
    return !file.empty() && fs::equivalent(path, file, ec) && !ec;
  };
  for (int i = 0; i < group->GetProjectCount(); ++i) {
    const CHBXProject* hbx = group->GetProject(i);
    if (!hbx) continue;
    std::vector<std::string> files = {hbx->GetFilePath(), GetTrelvaFilePath(hbx->GetFilePath())};
    for (int j = 0; j < hbx->GetInputPowerCount(); ++j) files.push_back(hbx->GetInputPowerFilePath(j));
    for (const std::string& file : files)
      if (same(file)) return file;
  }
  return {};
}

namespace {

std::size_t HashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// Writes the project; `mayReplace` is the last look before the rename (none:
// the file is replaced whatever it holds). What was written, or nothing
// when the look said no.
std::optional<ProjectFileSource> Save(const std::string& path, const CTRELVAProject& project,
                                      const std::string& version, const std::function<bool()>& mayReplace) {
  // Nothing is made for a file the writer refuses (a folder, a pipe, a device).
  sys::WriteTarget(path);
  const std::vector<std::uint8_t> bytes = WriteProjectFile(project, version);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  sys::FileWriter writer(path);  // removes the file's stale temporaries first
  writer.Write(text);
  if (!writer.CommitIf(mayReplace)) return std::nullopt;
  return ProjectFileSource{writer.Written(), bytes.size(), HashOf(text)};
}

}  // namespace

ProjectFileSource SaveProjectFile(const std::string& path, const CTRELVAProject& project,
                                  const std::string& version) {
  return *Save(path, project, version, {});
}

std::optional<ProjectFileSource> SaveProjectFileOver(const std::string& path, const CTRELVAProject& project,
                                                     const std::optional<ProjectFileSource>& found) {
  const auto stillFound = [&path, &found] {
    if (!found) {
      struct stat st{};
      return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
    }
    return LookAtProjectFile(path, *found).found == ProjectFileLook::Found::Same;
  };
  return Save(path, project, ProgramVersionString(), stillFound);
}

void TakeProcessCounter(const ProjectFileContents& contents) {
  Context().SetProcessCounter(contents.processCounter);
}

ProjectFileContents ReadProjectFile(std::span<const std::uint8_t> bytes, CounterOnRead counter) {
  RegisterModelClasses();
  // The counter is the program's: a file that fails to read must not move
  // it, nor a read that only checks a file. The read itself goes through it
  // (the body stores it, the checks raise it), so it is put back.
  const int before = Context().ProcessCounter();
  try {
    archive::Archive ar(bytes);
    ProjectFileContents contents;
    contents.version = ar.ReadString();
    if (IsNewerVersion(contents.version)) throw NewerProjectError(contents.version, ProgramVersionString());
    contents.project = ar.ReadObjectAs<CTRELVAProject>();
    if (!contents.project)
      ar.Fail(archive::ErrorKind::WrongClass, ar.Position(), "the file holds no project");
    ValidateProject(*contents.project);
    contents.processCounter = Context().ProcessCounter();
    contents.trailingBytes = ar.BytesLeft();
    if (counter == CounterOnRead::Keep) Context().SetProcessCounter(before);
    return contents;
  } catch (...) {
    Context().SetProcessCounter(before);
    throw;
  }
}

namespace {

// The first bytes of a file, read before the rest: the header and the first
// records of every project.
constexpr std::size_t kHeadBytes = 64 * 1024;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whether a fault met in the first bytes of a file is the whole file's too:
// every fault but those of a read that ran into the cut (the input ended, a
// count larger than the bytes left).
bool HeadDecides(const archive::ArchiveError& e) {
  return e.Kind() != archive::ErrorKind::Truncated && e.Kind() != archive::ErrorKind::BadCount;
}

// The error of a read of the file at `path`, naming it.
[[noreturn]] void ThrowInFile(const archive::ArchiveError& e, const std::string& path) {
  if (const auto* check = dynamic_cast<const ProjectCheckError*>(&e)) throw check->InFile(path);
  throw e.InFile(path);
}

}  // namespace

ProjectCheckError::ProjectCheckError(const std::string& detail, std::string shown, const std::string& file,
                                     std::size_t offset)
    : archive::ArchiveError(archive::ErrorKind::BadData, offset, detail, file), shown_(std::move(shown)) {}

ProjectFileContents LoadProjectFile(const std::string& path, CounterOnRead counter) {
  sys::UserFile file = sys::UserFile::Open(path, kMostProjectFileBytes);
  std::string bytes = file.ReadUpTo(kHeadBytes);
  std::optional<ProjectFileContents> read;
  if (bytes.size() < file.Size()) {
    // A file that is no project (a gigabyte of zeros) is refused on its first
    // bytes, before the rest is read into memory; a project that ends in
    // them is the file's project, and the bytes after it stay unread.
    try {
      read = ReadProjectFile(Bytes(bytes), counter);
    } catch (const archive::ArchiveError& e) {
      if (HeadDecides(e)) ThrowInFile(e, path);
    } catch (const NewerProjectError& newer) {
      // Told by the version string at the head: the rest is never read.
      throw newer.InFile(path);
    } catch (const std::exception&) {
      // The whole file decides.
    }
    if (!read) file.AppendRest(bytes);
  }
  const bool headOnly = read.has_value();
  if (!read) {
    try {
      read = ReadProjectFile(Bytes(bytes), counter);
    } catch (const archive::ArchiveError& e) {
      ThrowInFile(e, path);
    } catch (const NewerProjectError& newer) {
      throw newer.InFile(path);
    } catch (const std::bad_alloc&) {
      // The project the file describes does not fit: a refusal of the file, by name.
      throw sys::UserFileError(sys::UserFileError::Reason::OutOfMemory, path, kMostProjectFileBytes);
    }
  }
  ProjectFileContents contents = std::move(*read);
  // What was not read of a file whose project ended in its first bytes.
  if (headOnly) contents.trailingBytes += file.Size() - bytes.size();
  contents.source = {file.GetStamp(), bytes.size(), HashOf(bytes)};
  // The temporaries of saves killed in the middle lie beside the file a save
  // writes (through a final link, the file it leads to).
  archive::RemoveStaleTemporaries(path);
  return contents;
}

ProjectFileLook LookAtProjectFile(const std::string& path, const ProjectFileSource& known) {
  using Found = ProjectFileLook::Found;
  std::optional<sys::UserFile> file;
  try {
    file.emplace(sys::UserFile::Open(path, kMostProjectFileBytes));
  } catch (const sys::UserFileError& e) {
    if (e.reason() == sys::UserFileError::Reason::CannotOpen && e.errnum() == ENOENT) return {Found::None, {}};
    return {Found::Other, {}};
  }
  const sys::UserFile::Stamp& stamp = file->GetStamp();
  if (stamp == known.stamp) return {Found::Same, known};
  try {
    const std::string bytes = file->ReadRest();
    if (bytes.size() != file->Size()) return {Found::Other, {}};  // shrunk while read: being written
    const ProjectFileSource now{stamp, bytes.size(), HashOf(bytes)};
    // A read that left bytes after the project unread knows its first bytes
    // only: those, and the size, decide.
    const bool same = stamp.size == known.stamp.size && known.bytesRead <= bytes.size() &&
                      HashOf(std::string_view(bytes).substr(0, static_cast<std::size_t>(known.bytesRead))) == known.hash;
    return {same ? Found::Same : Found::Other, now};
  } catch (const std::exception&) {
    return {Found::Other, {}};
  }
}

bool FileStillHolds(const std::string& path, const ProjectFileSource& source) {
  try {
    sys::UserFile file = sys::UserFile::Open(path, kMostProjectFileBytes);
    if (file.GetStamp() != source.stamp) return false;
    const std::string bytes = file.ReadUpTo(static_cast<std::size_t>(source.bytesRead));
    return bytes.size() == source.bytesRead && HashOf(bytes) == source.hash;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// A text of the program's language, empty when no language is installed
// (then the error's English detail is shown).
std::string Say(int id, std::vector<resources::FormatArg> args = {}) {
  const std::string format = Context().Services().LanguageString(id);
  return format.empty() ? std::string() : resources::FormatText(format, args);
}

// A check of the records as a whole: the fault lies at no one offset.
// `detail` is the English text of the error, `shown` the same in the
// program's language.
[[noreturn]] void Reject(const std::string& detail, const std::string& shown) {
  throw ProjectCheckError("damaged project: " + detail, shown);
}

bool InRange(int index, int count) { return index >= 0 && index < count; }

// A record of the project named as the program's messages name it: its
// position in its list and, where it has one, its name.
struct Record {
  std::string english;
  std::string shown;
};

Record Face(std::size_t i) {
  return {"cavity face " + std::to_string(i), Say(IDS_PLACE_CAVITY_FACE, {i})};
}
Record Group(std::size_t i, const TAG_PARTSGROUP& group) {
  return {"parts group " + std::to_string(i) + " \"" + group.id + "\"",
          Say(IDS_PLACE_PARTS_GROUP, {i, group.id})};
}
Record Leak(std::size_t i, const TAG_LEAK& leak) {
  return {"leak " + std::to_string(i) + " \"" + leak.name + "\"", Say(IDS_PLACE_LEAK, {i, leak.name})};
}

// What an index stands for: its English word and the string of it.
struct IndexKind {
  const char* english;
  int id;
};
constexpr IndexKind kPlateIndex{"plate", IDS_INDEX_PLATE};
constexpr IndexKind kCavityIndex{"cavity", IDS_INDEX_CAVITY};
constexpr IndexKind kSecondCavityIndex{"second cavity", IDS_INDEX_SECOND_CAVITY};
constexpr IndexKind kSharedGroupIndex{"shared group", IDS_INDEX_SHARED_GROUP};
constexpr IndexKind kFrontCavityIndex{"front cavity", IDS_INDEX_FRONT_CAVITY};
constexpr IndexKind kBackCavityIndex{"back cavity", IDS_INDEX_BACK_CAVITY};

// The checks name a record only when they reject it: `name` makes its Record
// (a read of a large project checks some ten thousand of them).
template <class Name>
void CheckIndex(int index, int count, const Name& name, const IndexKind& kind) {
  if (InRange(index, count)) return;
  const Record record = name();
  const std::string english = record.english + ": " + kind.english + " index " + std::to_string(index) +
                              " out of range (" + std::to_string(count) +
                              (count == 1 ? " record)" : " records)");
  Reject(english, Say(IDS_DAMAGE_INDEX, {record.shown, Say(kind.id), index, count}));
}

template <class Name>
void CheckIndexes(const std::vector<int>& indexes, int count, const Name& name, const IndexKind& kind) {
  for (int index : indexes) CheckIndex(index, count, name, kind);
}

void CheckRecords(const CTRELVAProject& project) {
  const int plates = project.GetPlateCount();
  const int cavities = project.GetCavityCount();
  const int parts = project.GetPartCount();
  for (std::size_t i = 0; i < project.m_CavityFaces.size(); ++i) {
    const TAG_CAVITYFACE& face = *project.m_CavityFaces[i];
    const auto record = [i] { return Face(i); };
    CheckIndex(face.plate, plates, record, kPlateIndex);
    CheckIndex(face.cavity, cavities, record, kCavityIndex);
    if (face.cavity2 != -1) CheckIndex(face.cavity2, cavities, record, kSecondCavityIndex);
  }
  for (std::size_t i = 0; i < project.m_PartsGroups.size(); ++i) {
    const TAG_PARTSGROUP& group = *project.m_PartsGroups[i];
    const auto record = [i, &group] { return Group(i, group); };
    if (group.commonIndex != -1) CheckIndex(group.commonIndex, parts, record, kSharedGroupIndex);
    CheckIndexes(group.plates, plates, record, kPlateIndex);
    CheckIndexes(group.frontCavities, cavities, record, kFrontCavityIndex);
    CheckIndexes(group.backCavities, cavities, record, kBackCavityIndex);
  }
  for (std::size_t i = 0; i < project.m_Leaks.size(); ++i) {
    const TAG_LEAK& leak = *project.m_Leaks[i];
    CheckIndex(leak.plate, plates, [i, &leak] { return Leak(i, leak); }, kPlateIndex);
  }
  const std::size_t order = project.m_PlateConnections.size();
  if (order != 0 && order != static_cast<std::size_t>(plates))
    Reject("the plate connection matrix has order " + std::to_string(order) + ", the project " +
               std::to_string(plates) + " plates",
           Say(IDS_DAMAGE_CONNECTION_ORDER, {order, plates}));
}

void CheckChildren(const CTRELVAProject& project) {
  const auto need = [](bool present, const char* english, int id) {
    if (!present) Reject(std::string("no ") + english, Say(IDS_DAMAGE_MISSING, {Say(id)}));
  };
  need(project.GetProcess(PROC_BASE) != nullptr, "Base process", IDS_PART_BASE_PROCESS);
  need(project.GetProcess(PROC_TARGET) != nullptr, "Target process", IDS_PART_TARGET_PROCESS);
  need(project.GetHbxProjectGroup() != nullptr, "HBX project group", IDS_PART_HBX_PROJECT_GROUP);
  need(project.GetIPConfigGroup() != nullptr, "input-power configuration group", IDS_PART_IP_CONFIG_GROUP);
}

// ---- Values the program never writes ----------------------------------------
//
// Every number the program stores is finite: what it imports from the
// modeller, what the user types and what a workbook or text file gives pass
// readers that refuse NaN and infinity, and the calculation writes a level
// of -307 or 308 dB where it has none. A NaN or an infinity in a file is
// therefore damage, and the program would work on with it (an index held as
// a double, a weight summed into every band), so the file is refused,
// naming the place.

std::string NumberText(double v) { return std::isnan(v) ? "NaN" : v > 0 ? "inf" : "-inf"; }

[[noreturn]] void RejectValue(const std::string& english, const std::string& shown, double v) {
  Reject(english + ": " + NumberText(v) + ", a value this program never writes",
         Say(IDS_DAMAGE_NOT_FINITE, {shown, NumberText(v)}));
}

// A field of a record: "plate 3 "Roof": area".
template <class Name>
void CheckField(double v, const Name& name, const char* english, int id) {
  if (std::isfinite(v)) return;
  const Record record = name();
  RejectValue(record.english + ": " + english, Say(IDS_PLACE_FIELD, {record.shown, Say(id)}), v);
}

void CheckSubsystems(const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& list, const char* english, int id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TAG_SUBSYSTEM& s = *list[i];
    const auto record = [&] {
      return Record{english + (" " + std::to_string(i)) + " \"" + s.name + "\"", Say(id, {i, s.name})};
    };
    CheckField(s.size, record, "size", IDS_FIELD_SIZE);
    CheckField(s.area, record, "area", IDS_FIELD_AREA);
  }
}

void CheckRecordValues(const CTRELVAProject& project) {
  if (const COctaveManager* bands = project.GetBands()) {
    for (double f : {bands->GetFirstFreq(), bands->GetLastFreq()})
      if (!std::isfinite(f)) RejectValue("the frequency band definition", Say(IDS_PLACE_BANDS), f);
  }
  CheckSubsystems(project.m_Subsystems[SUBSYSTEM_PLATE], "plate", IDS_PLACE_PLATE);
  CheckSubsystems(project.m_Subsystems[SUBSYSTEM_CAVITY], "cavity", IDS_PLACE_CAVITY);
  for (std::size_t i = 0; i < project.m_Leaks.size(); ++i) {
    const TAG_LEAK& leak = *project.m_Leaks[i];
    const auto record = [i, &leak] { return Leak(i, leak); };
    CheckField(leak.length, record, "length", IDS_FIELD_LENGTH);
    CheckField(leak.depth, record, "depth", IDS_FIELD_DEPTH);
    CheckField(leak.flowResistance, record, "flow resistance", IDS_FIELD_FLOW_RESISTANCE);
  }
  for (std::size_t r = 0; r < project.m_AveMatrix.size(); ++r)
    for (std::size_t c = 0; c < project.m_AveMatrix[r].size(); ++c)
      if (const double v = project.m_AveMatrix[r][c]; !std::isfinite(v))
        RejectValue("the averaging matrix, row " + std::to_string(r) + ", column " + std::to_string(c),
                    Say(IDS_PLACE_AVERAGING, {r, c}), v);
}

// The elements from the project down to the one checked; its path in the
// project is made from their names when a value of it is refused.
using Trail = std::vector<const CMElement*>;

std::string PathOf(const Trail& trail) {
  std::string path;
  for (const CMElement* element : trail) path += (path.empty() ? "" : " / ") + element->GetName();
  return path;
}

// The place of a value of a function of frequency: its path in the project
// ("[2]Calc / TL"), the band by its frequency and the column by its name.
void CheckFunction(const CVmFuncElement& f, const Trail& trail) {
  const std::vector<double>& values = f.GetValues();
  const auto width = static_cast<std::size_t>(f.GetValueCount());
  for (int i = 0; i < f.GetDataCount(); ++i) {
    const double x = f.DataIndex(i);
    if (!std::isfinite(x)) {
      const std::string path = PathOf(trail);
      RejectValue("\"" + path + "\", frequency of point " + std::to_string(i),
                  Say(IDS_PLACE_FUNCTION_FREQUENCY, {path, i}), x);
    }
    for (std::size_t k = 0; k < width; ++k) {
      const double v = values[static_cast<std::size_t>(i) * width + k];
      if (std::isfinite(v)) continue;
      const auto* vec = dynamic_cast<const CVmVecFunc*>(&f);
      const int index = static_cast<int>(k);
      const std::string name =
          vec && index < vec->GetSubsystemCount() ? vec->GetSubsystem(index) : std::string();
      const std::string column = name.empty() ? std::to_string(k) : "\"" + name + "\"";
      const std::string path = PathOf(trail);
      const std::string hz = text::FormatC("%g", x);
      RejectValue("\"" + path + "\" at " + hz + " Hz, column " + column,
                  Say(IDS_PLACE_FUNCTION_VALUE, {path, hz, column}), v);
    }
  }
}

void CheckConfig(const CIPConfig& config) {
  const auto record = [&config] {
    return Record{"input-power configuration \"" + config.GetName() + "\"",
                  Say(IDS_PLACE_IP_CONFIG, {config.GetName()})};
  };
  CheckField(config.m_Weight, record, "weight", IDS_FIELD_WEIGHT);
  const auto each = [&](const std::vector<double>& values, const char* english, int id) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (std::isfinite(values[i])) continue;
      const Record named = record();
      RejectValue(named.english + ": " + english + " " + std::to_string(i),
                  Say(IDS_PLACE_FIELD, {named.shown, Say(id, {i})}), values[i]);
    }
  };
  each(config.m_BandWeights, "band weight", IDS_FIELD_BAND_WEIGHT);
  each(config.m_ProjectIndexes, "HBX project entry", IDS_FIELD_HBX_PROJECT_ENTRY);
  each(config.m_ProjectWeights, "HBX project entry weight", IDS_FIELD_HBX_PROJECT_WEIGHT);
}

// Every element below `element`, the cases' results, weights and own
// targets (held beside their children) included.
void CheckElementValues(const CMElement& element, Trail& trail) {
  trail.push_back(&element);
  if (const auto* f = dynamic_cast<const CVmFuncElement*>(&element)) CheckFunction(*f, trail);
  if (const auto* config = dynamic_cast<const CIPConfig*>(&element)) CheckConfig(*config);
  if (const auto* process = dynamic_cast<const CProcess*>(&element)) {
    for (const CMElement* result : process->GetResults())
      if (result) CheckElementValues(*result, trail);
    if (const CMElement* weights = process->GetWeightElement()) CheckElementValues(*weights, trail);
    if (const CProcess* own = process->PeekOwnTarget()) CheckElementValues(*own, trail);
  }
  for (int i = 0; i < element.GetChildCount(); ++i)
    if (const CMElement* child = element.GetChild(i)) CheckElementValues(*child, trail);
  trail.pop_back();
}

void CheckValues(const CTRELVAProject& project) {
  CheckRecordValues(project);
  Trail trail;
  for (int i = 0; i < project.GetChildCount(); ++i)
    if (const CMElement* child = project.GetChild(i)) CheckElementValues(*child, trail);
}

void RepairAveraging(CTRELVAProject& project) {
  auto& flags = project.m_InputKindFlags;
  if (!project.m_AveMatrix.empty() || !flags.empty())
    flags.resize(CTRELVAProject::kInputKindCount, 1);
  if (project.m_AveMatrix.empty()) {
    // No matrix: the document builds the default one.
    project.m_InputKinds.clear();
    return;
  }
  const int rows = project.GetIPConfigGroup()->GetChildCount();
  const std::size_t columns = static_cast<std::size_t>(project.GetHbxProjectGroup()->GetChildCount());
  bool inStep = project.m_AveMatrix.size() == static_cast<std::size_t>(rows) &&
                project.m_InputKinds.size() == project.m_AveMatrix.size();
  for (const auto& row : project.m_AveMatrix) inStep = inStep && row.size() == columns;
  // Rows and columns stand for configurations and HBX projects by position:
  // once the counts differ, which is which is unknown, so the defaults return.
  if (!inStep) {
    project.InitAveragingMatrix(1);
    return;
  }
  for (int& kind : project.m_InputKinds) {
    if (kind < 0 || kind >= CTRELVAProject::kInputKindCount) kind = 0;
  }
}

void RepairProcess(CProcess& process, const CTRELVAProject& project) {
  auto& selected = process.m_SelectedParts;
  std::erase_if(selected, [&](int part) { return !InRange(part, project.GetPartCount()); });
  Context().RaiseProcessCounter(process.GetNumber());
}

void RepairDerived(CTRELVAProject& project) {
  RepairAveraging(project);

  CHBXProjectGroup& hbx = *project.GetHbxProjectGroup();
  for (int i = 0; i < hbx.GetChildCount(); ++i) {
    if (CHBXProject* p = hbx.GetProject(i)) p->RepairDataNames();
  }

  const int bands = project.GetBandCount();
  CIPConfigGroup& configs = *project.GetIPConfigGroup();
  for (int i = 0; i < configs.GetChildCount(); ++i) {
    CIPConfig* config = configs.GetConfig(i);
    if (!config) continue;
    config->m_BandWeights.resize(static_cast<std::size_t>(bands), 1.0);
    config->DropProjectsFrom(hbx.GetChildCount());
  }

  std::vector<int> targets;
  project.GetTargetCavities(targets);
  const std::size_t before = targets.size();
  std::erase_if(targets, [&](int c) { return !InRange(c, project.GetCavityCount()); });
  if (targets.size() != before) project.SetTargetCavities(targets);

  project.ForEach([&](CMElement* element) {
    if (auto* process = dynamic_cast<CProcess*>(element)) {
      RepairProcess(*process, project);
      if (CProcess* own = process->PeekOwnTarget()) RepairProcess(*own, project);
    }
  });
}

}  // namespace

void RejectNewerVersion(std::size_t at, std::string_view className, int version, int known) {
  throw ProjectCheckError(std::string(className) + " version " + std::to_string(version) +
                              " written by a newer version of the program (this one reads up to " +
                              std::to_string(known) + ")",
                          Say(IDS_DAMAGE_NEWER_VERSION, {version, known}), {}, at);
}

void ValidateProject(CTRELVAProject& project) {
  CheckRecords(project);
  CheckChildren(project);
  CheckValues(project);
  RepairDerived(project);
}

}  // namespace model
