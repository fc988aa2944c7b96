// The parts list, the calculation parts list and the weight text files.
// Layouts and reading rules: docs/text-files.md.

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

#include "engine/project/CProjectManager.h"

#include "engine/project/ProjectServices.h"
#include "engine/project/TextFile.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/FileRefusal.h"
#include "model/ModelContext.h"
#include "model/ProjectLimits.h"
#include "model/ProjectTypes.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/system/UserFile.h"
#include "platform/system/Utf8.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

using project::TextNote;
using project::TextReader;
using project::TextRefusalReason;
using project::TextRefused;
using project::TextWriter;

namespace {

constexpr const char* kPartsListFile = "PartsList.txt";
constexpr const char* kCalcPartsListFile = "CalcPartsList.txt";
constexpr const char* kPartsWeightFile = "PartsWeight.txt";
constexpr const char* kLeakWeightFile = "LeakWeight.txt";
constexpr const char* kTargetCavityWeightFile = "TargetCavityWeight.txt";
constexpr const char* kFrequencyHeading = "Freq.[Hz]";
constexpr std::string_view kPartTag = "#PART";

// Part ids to their indexes, the first of an id as FindPartById finds it.
std::unordered_map<std::string, int> PartIndex(const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts) {
  std::unordered_map<std::string, int> index;
  for (std::size_t i = 0; i < parts.size(); ++i) index.try_emplace(parts[i]->id, static_cast<int>(i));
  return index;
}

// Subsystem names to their indexes, the first of a name as FindSubsystemIndex
// finds it: a file's names are looked up without a pass over the list each.
std::unordered_map<std::string, int> NameIndex(
    const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& list) {
  std::unordered_map<std::string, int> names;
  names.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    names.try_emplace(list[i]->name, static_cast<int>(i));
  return names;
}

// The index of a name in a NameIndex, -1 for none.
int IndexOf(const std::unordered_map<std::string, int>& names, const std::string& name) {
  const auto found = names.find(name);
  return found == names.end() ? -1 : found->second;
}

std::string Field(const std::vector<std::string>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : std::string();
}

// A value field of blanks only is an empty field: blanks around a field never
// count.
bool IsEmptyField(const std::string& field) { return project::IsBlankLine(field); }

// The printf formats the files write limits and weights with: a field read
// back exactly as the format makes of the stored value keeps the stored value.
constexpr const char* kLimitFormat = "%.1f";
constexpr int kLimitDecimals = 1;
constexpr const char* kWeightFormat = "%.2f";
constexpr int kWeightDecimals = 2;

// A cell of a weight or limit function that a read stores into; none (false)
// outside the function.
struct FunctionCell {
  CVmVecFunc* function = nullptr;
  int band = 0;
  int column = 0;
  explicit operator bool() const { return function != nullptr; }
  // The value stored now, before the read.
  double Stored() const { return function->DataValue(band, column); }
};

FunctionCell Cell(CVmVecFunc* function, int band, int column) {
  if (!function || band < 0 || column < 0 || band >= function->GetDataCount() ||
      column >= function->GetSubsystemCount())
    return {};
  return {function, band, column};
}

double ValueOr(const CVmVecFunc* function, int band, int column, double fallback) {
  if (!function || band < 0 || column < 0 || band >= function->GetDataCount() ||
      column >= function->GetSubsystemCount())
    return fallback;
  return function->DataValue(band, column);
}

// A name or id the project does not hold may be a name in another encoding
// (Shift-JIS from a Japanese editor): such a file is refused rather than
// read with its names skipped or stored as bytes no text is made of.
void RequireUtf8(TextReader& file, const std::string& text) {
  if (!text::IsValidUtf8(text)) file.Refuse(project::TextRefusalReason::NotUtf8, text);
}

// The index `find` gives the name of field `index` (as it stands, else
// without the blanks around it); -1, with a note, when the project has none.
// An empty field names nothing and is passed over.
template <class Find>
int LookUpName(TextReader& file, const std::vector<std::string>& fields, std::size_t index,
               Find find) {
  const std::string& name = fields[index];
  if (name.empty()) return -1;
  if (const int found = find(name); found >= 0) return found;
  // Blanks around a field never count: a blank an editor left after the last
  // name of a heading does not hide the name.
  const std::size_t first = name.find_first_not_of(" \t\n\v\f\r");
  if (first != std::string::npos) {
    const std::size_t last = name.find_last_not_of(" \t\n\v\f\r");
    if (first > 0 || last + 1 < name.size()) {
      if (const int found = find(name.substr(first, last - first + 1)); found >= 0) return found;
    }
  }
  RequireUtf8(file, name);
  file.NoteField(fields, index, TextNote::Kind::NameNotFound);
  return -1;
}

// The field 0 of a part line: the tag, with any blanks an editor left after it.
bool IsPartTag(std::string_view field) {
  const std::size_t end = field.find_last_not_of(" \t\n\v\f\r");
  return end != std::string_view::npos && field.substr(0, end + 1) == kPartTag;
}

// The common index of a parts list line: the number truncated to an integer;
// anything that is no index of an int (NaN, out of range) gives -1.
int ToIndex(double value) {
  if (!std::isfinite(value) || value <= -2.0 ||
      value >= static_cast<double>(std::numeric_limits<int>::max()))
    return -1;
  return static_cast<int>(value);
}

}  // namespace

int CProjectManager::FindPartById(const std::string& id,
                                  const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i]->id == id) return static_cast<int>(i);
  }
  return -1;
}

void CProjectManager::ShowFileError(const std::string& message) const {
  model::Context().Services().ShowMessage(message);
}

bool CProjectManager::AskPath(bool save, const char* defaultName, std::string& path) const {
  project::FileDialogRequest request;
  request.save = save;
  // Beside the project, where the workbook exports go too.
  request.directory = GetProjectDirectory();
  request.defaultName = defaultName;
  request.defaultExtension = ".txt";
  request.filter = model::Context().Services().LanguageString(IDS_FILTER_TEXT);
  return project::GetProjectServices().AskFilePath(request, path);
}

namespace {

// Runs one export or import: the dialog, then the file operation.
template <class Operation>
int WithDialog(bool ok, const std::string& path, Operation operation) {
  if (!ok) return 0;
  return operation(path);
}

int SaveText(const TextWriter& writer, const std::string& path) {
  project::TextFileError error;
  if (writer.Save(path, error)) return 1;
  model::Context().Services().ShowMessage(error.message);
  return 0;
}

// A name the text files cannot hold: a tab separates their fields and a line
// break ends their lines, so the file would read back with the name cut and
// every value after it in the wrong column or block. The workbooks hold it.
struct UnwritableName {
  std::string name;
};

const std::string& Writable(const std::string& name) {
  if (name.find_first_of("\t\r\n") != std::string::npos) throw UnwritableName{name};
  return name;
}

// Builds a file with `build` and writes it; a name it cannot hold refuses the
// export, naming it, before anything is written.
template <class Build>
int WriteTextFile(const std::string& path, Build build) {
  TextWriter file;
  try {
    build(file);
  } catch (const UnwritableName& unwritable) {
    model::AppServices& services = model::Context().Services();
    const resources::FormatArg args[] = {path, project::DisplayText(unwritable.name)};
    services.ShowMessage(
        resources::FormatText(services.LanguageString(IDS_TEXT_NAME_NOT_WRITABLE), args));
    return 0;
  }
  return SaveText(file, path);
}

// One line of the message after a read.
std::string NoteLine(const TextNote& note, model::AppServices& services) {
  const std::string text = project::DisplayText(note.text);
  int reason = 0;
  switch (note.kind) {
    case TextNote::Kind::NumberStored: {
      const resources::FormatArg args[] = {note.line, note.field, text, project::FormatG(note.stored)};
      return resources::FormatText(services.LanguageString(IDS_TEXT_FIELD_NOTE), args);
    }
    case TextNote::Kind::NumberNotRead: {
      const resources::FormatArg args[] = {note.line, note.field, text, project::FormatG(note.stored)};
      return resources::FormatText(services.LanguageString(IDS_TEXT_FIELD_NOT_READ), args);
    }
    case TextNote::Kind::BandFrequency: {
      const resources::FormatArg args[] = {note.line, text, note.last, project::FormatG(note.stored)};
      return resources::FormatText(services.LanguageString(IDS_TEXT_BAND_FREQUENCY), args);
    }
    case TextNote::Kind::EmptyLineInBlock: {
      const resources::FormatArg args[] = {note.line};
      return resources::FormatText(services.LanguageString(IDS_TEXT_EMPTY_LINE_READ_OVER), args);
    }
    case TextNote::Kind::BandLinesBeyond: {
      const resources::FormatArg args[] = {note.line, note.last, note.bands};
      return resources::FormatText(services.LanguageString(IDS_TEXT_BAND_LINES_BEYOND), args);
    }
    case TextNote::Kind::BandLinesMissing: {
      const resources::FormatArg args[] = {note.line, note.last, note.bands};
      return resources::FormatText(services.LanguageString(IDS_TEXT_BAND_LINES_MISSING), args);
    }
    case TextNote::Kind::NameNotFound: reason = IDS_TEXT_NAME_NOT_FOUND; break;
    case TextNote::Kind::IdNotFound: reason = IDS_TEXT_ID_NOT_FOUND; break;
    case TextNote::Kind::RepeatedId: reason = IDS_TEXT_ID_REPEATED; break;
    case TextNote::Kind::LineNotRead: reason = IDS_TEXT_LINE_NOT_READ; break;
  }
  const std::string what = services.LanguageString(reason);
  if (note.field == 0) {
    const resources::FormatArg args[] = {note.line, text, what};
    return resources::FormatText(services.LanguageString(IDS_TEXT_LINE_NOTE), args);
  }
  const resources::FormatArg args[] = {note.line, note.field, text, what};
  return resources::FormatText(services.LanguageString(IDS_TEXT_FIELD_REASON), args);
}

// Every line and field a read did not take as it stands, in one message after
// the read, in file order: a hand-edited "95,5" stores 95, a name the
// project does not hold is skipped, and the user is to see each of them. A
// long list ends with the count of those left out, so the message stays
// within the screen.
void ShowNotes(const std::string& path, std::vector<TextNote> notes, std::size_t leftOut) {
  if (notes.empty()) return;
  std::stable_sort(notes.begin(), notes.end(),
                   [](const TextNote& a, const TextNote& b) { return a.line < b.line; });
  constexpr std::size_t kMostListed = 30;
  model::AppServices& services = model::Context().Services();
  std::string list;
  for (std::size_t i = 0; i < notes.size() && i < kMostListed; ++i)
    list += (i ? "\n" : "") + NoteLine(notes[i], services);
  const std::size_t total = notes.size() + leftOut;
  if (total > kMostListed) {
    const resources::FormatArg more[] = {static_cast<long long>(total - kMostListed)};
    list += "\n" + resources::FormatText(services.LanguageString(IDS_TEXT_NOTES_MORE), more);
  }
  const resources::FormatArg args[] = {path, list};
  services.ShowMessage(
      resources::FormatText(services.LanguageString(IDS_TEXT_READ_NOTES), args));
}

// A file refused as a whole: where and why, and that nothing was changed.
void ShowRefusal(const std::string& path, const TextRefused& refused) {
  model::AppServices& services = model::Context().Services();
  std::string why;
  switch (refused.reason) {
    case TextRefusalReason::NotUtf8: why = services.LanguageString(IDS_TEXT_NOT_UTF8); break;
    case TextRefusalReason::PartsListForm: why = services.LanguageString(IDS_TEXT_PARTS_LIST_FORM); break;
    case TextRefusalReason::NameTooLong: {
      const resources::FormatArg most[] = {static_cast<int>(project::kMostNameBytes)};
      why = resources::FormatText(services.LanguageString(IDS_TEXT_NAME_TOO_LONG), most);
      break;
    }
  }
  const resources::FormatArg args[] = {path, refused.line, project::DisplayText(refused.text), why};
  services.ShowMessage(resources::FormatText(services.LanguageString(IDS_TEXT_FILE_REFUSED), args));
}

// One read of a text file: opens it (a file error is shown), refuses a text
// that is no UTF-8 at all, runs `read`, which stores what it read only once
// the whole file is read and returns false for a failure it has shown, and
// shows the notes. A refusal is shown, stores nothing and gives 0.
template <class Read>
int ReadTextFile(const std::string& path, Read read) {
  TextReader file;
  project::TextFileError error;
  if (!file.Open(path, error)) {
    model::Context().Services().ShowMessage(error.message);
    return 0;
  }
  try {
    file.RequireText();
    if (!read(file)) return 0;
  } catch (const TextRefused& refused) {
    ShowRefusal(path, refused);
    return 0;
  } catch (const std::bad_alloc&) {
    // What the read holds does not fit: a refusal of the file, by name.
    model::Context().Services().ShowMessage(model::FileRefusalText(
        sys::UserFileError(sys::UserFileError::Reason::OutOfMemory, path, TextReader::kMostFileBytes)));
    return 0;
  }
  ShowNotes(path, file.Notes(), file.NotesLeftOut());
  return 1;
}

}  // namespace

namespace {

// The line that opens a part's block: its id and name.
void WriteBlockHead(TextWriter& file, const TAG_PARTSGROUP& group) {
  file << Writable(group.id) << "\t" << Writable(group.name);
  file.EndLine();
}

std::string CavityName(const CTRELVAProject& model, int cavity) {
  const TAG_SUBSYSTEM* record = model.GetCavity(cavity);
  return record ? record->name : std::string();
}

// One weight column of a block: a column of a weight function (1 where the
// function has none).
struct WeightColumn {
  const CVmVecFunc* weights;
  int column;
};

// The heading and band lines of a weight block and the empty line that ends
// it: "Freq.[Hz]" and the column names, then per band the frequency "%g" and
// each column's weight "%.2f".
void WriteWeightLines(TextWriter& file, const CTRELVAProject& model, int bands,
                      const std::vector<std::string>& names, const std::vector<WeightColumn>& columns) {
  file << kFrequencyHeading;
  for (const std::string& name : names) file << "\t" << Writable(name);
  file.EndLine();
  for (int band = 0; band < bands; ++band) {
    file << project::FormatG(model.GetFrequency(band));
    for (const WeightColumn& c : columns)
      file << "\t" << project::FormatFixed(ValueOr(c.weights, band, c.column, 1.0), kWeightDecimals);
    file.EndLine();
  }
  file.EndLine();
}

// A file of one block per part selected for calculation, in list order.
template <class Write>
int WriteSelectedParts(const CTRELVAProject& model, const std::string& path, Write write) {
  return WriteTextFile(path, [&](TextWriter& file) {
    for (int part = 0; part < model.GetPartCount(); ++part) {
      if (model.GetPart(part)->calcFlag) write(file, part);
    }
  });
}

}  // namespace

#define TRELVA_DIALOG_PAIR(Export, Import, Write, Read, Name)                            \
  int CProjectManager::Export() {                                                        \
    std::string path;                                                                    \
    const bool ok = m_pProject && AskPath(true, Name, path);                             \
    return WithDialog(ok, path, [this](const std::string& p) { return Write(p); });      \
  }                                                                                      \
  int CProjectManager::Import() {                                                        \
    std::string path;                                                                    \
    const bool ok = m_pProject && AskPath(false, Name, path);                            \
    return WithDialog(ok, path, [this](const std::string& p) { return Read(p); });       \
  }

TRELVA_DIALOG_PAIR(ExportPartsList, ImportPartsList, WritePartsListFile, ReadPartsListFile,
                   kPartsListFile)
TRELVA_DIALOG_PAIR(ExportCalcPartsList, ImportCalcPartsList, WriteCalcPartsListFile,
                   ReadCalcPartsListFile, kCalcPartsListFile)
TRELVA_DIALOG_PAIR(ExportPartsWeight, ImportPartsWeight, WritePartsWeightFile,
                   ReadPartsWeightFile, kPartsWeightFile)
TRELVA_DIALOG_PAIR(ExportLeakWeight, ImportLeakWeight, WriteLeakWeightFile, ReadLeakWeightFile,
                   kLeakWeightFile)
TRELVA_DIALOG_PAIR(ExportTargetCavityWeight, ImportTargetCavityWeight,
                   WriteTargetCavityWeightFile, ReadTargetCavityWeightFile,
                   kTargetCavityWeightFile)
#undef TRELVA_DIALOG_PAIR

// --- reading ----------------------------------------------------------------------

// The block structure of the calculation parts list and the weight files (an
// id line, a heading, band lines up to an empty line), and what a read of one
// of them stores: values and selections are held until the whole file is
// read, so that a refused file changes nothing.
class CProjectManager::TextRead {
 public:
  // `parts`: the project's part ids, which start blocks; null for the target
  // cavity weights (one block without an id).
  TextRead(TextReader& reader, const CTRELVAProject& project,
           const std::unordered_map<std::string, int>* parts)
      : file(reader), bands_(project.GetBandCount()), parts_(parts) {
    for (int band = 0; band < bands_; ++band) frequencies_.push_back(project.GetFrequency(band));
  }

  TextReader& file;

  // The next line that is not empty: a block's id line (empty lines between
  // blocks are passed over).
  bool NextBlock(std::string& line);
  // The part of a block's id line; -1, with a note, when the project has none.
  int BlockPart(const std::string& line);
  // The line after the id line. Empty when the id line ends the file or an
  // empty line follows it: the block then has no band lines (a part named
  // alone, to be selected).
  std::string Heading();
  // Runs `store(band, fields)` for each band line of the block up to its
  // empty line, by position; a line whose frequency is not its band's is
  // noted; lines beyond the project's bands are read and ignored.
  template <class StoreBand>
  void BandLines(StoreBand store);
  // Passes over a block's lines up to its empty line (or the end).
  void SkipBlock();

  // Field `index` as a limit: empty or missing means `none`, no limit.
  void StoreLimit(const std::vector<std::string>& fields, std::size_t index, FunctionCell cell,
                  double none);
  // Field `index` as a weight: empty stores 0, missing keeps the value.
  void StoreWeight(const std::vector<std::string>& fields, std::size_t index, FunctionCell cell);
  // Holds a value for the cell; the last of a cell's values wins.
  void Store(FunctionCell cell, double value);
  void Select(int part) { selected_.push_back(part); }
  const std::vector<int>& Selected() const { return selected_; }
  // Stores every value held into its function.
  void Commit() const;

 private:
  bool ContinuesAfterEmptyLine();
  // Notes a band line whose frequency field is a number other than the band's.
  void CheckFrequency(int band, const std::vector<std::string>& fields);
  bool IsPartId(const std::string& text) const { return parts_ && parts_->count(text) > 0; }

  int bands_;
  std::vector<double> frequencies_;
  const std::unordered_map<std::string, int>* parts_;
  bool blockEnded_ = false;
  // A copy of each function the read stores into, band-major: the memory a
  // read takes for its values is that of the functions, whatever the file
  // repeats.
  std::unordered_map<CVmVecFunc*, std::vector<double>> copies_;
  std::vector<int> selected_;
};

bool CProjectManager::TextRead::NextBlock(std::string& line) {
  blockEnded_ = false;
  while (file.ReadLine(line)) {
    if (!project::IsBlankLine(line)) return true;
  }
  return false;
}

int CProjectManager::TextRead::BlockPart(const std::string& line) {
  const std::vector<std::string> fields = project::SplitFields(line);
  if (parts_) {
    const auto found = parts_->find(fields[0]);
    if (found != parts_->end()) return found->second;
  }
  RequireUtf8(file, fields[0]);
  file.NoteField(fields, 0, TextNote::Kind::IdNotFound);
  return -1;
}

std::string CProjectManager::TextRead::Heading() {
  std::string heading;
  if (!file.ReadLine(heading) || project::IsBlankLine(heading)) {
    blockEnded_ = true;
    heading.clear();
  }
  return heading;
}

// An empty line in a block that has fewer band lines than the project has
// bands is most likely a slip of the editor: the block goes on when the next
// line that is not empty is a band line (its first field a number) and no
// block starts there (it is no part id, and the line after it is no heading).
// A block of another project that has fewer bands ends at its empty line as
// before, since a block starts after it.
bool CProjectManager::TextRead::ContinuesAfterEmptyLine() {
  const TextReader::Position after = file.Tell();
  std::string line;
  bool found = false;
  while (!found && file.ReadLine(line)) found = !project::IsBlankLine(line);
  bool continues = false;
  if (found) {
    const std::string first = project::SplitFields(line)[0];
    std::string next;
    const bool heading =
        file.ReadLine(next) && project::SplitFields(next)[0] == kFrequencyHeading;
    continues = project::ReadFieldNumber(first).whole && !IsPartId(first) && !heading;
  }
  file.Seek(after);
  return continues;
}

template <class StoreBand>
void CProjectManager::TextRead::BandLines(StoreBand store) {
  if (blockEnded_) return;
  std::string line;
  bool readingOver = false;  // within empty lines that are read over
  TextNote beyond;           // the band lines beyond the project's bands, listed as one
  beyond.kind = TextNote::Kind::BandLinesBeyond;
  beyond.bands = bands_;
  int band = 0;
  for (; file.ReadLine(line);) {
    if (project::IsBlankLine(line)) {
      if (readingOver) continue;
      if (band >= bands_ || !ContinuesAfterEmptyLine()) break;
      file.NoteLine(line, TextNote::Kind::EmptyLineInBlock);
      readingOver = true;
      continue;
    }
    readingOver = false;
    if (band < bands_) {
      // Fields an editor joined with spaces cannot be told apart: the band
      // keeps its values rather than take a number from the wrong column.
      if (project::HasSpacesForTabs(line)) {
        file.NoteLine(line, TextNote::Kind::LineNotRead);
      } else {
        const std::vector<std::string> fields = project::SplitFields(line);
        CheckFrequency(band, fields);
        store(band, fields);
      }
    } else {
      if (beyond.line == 0) beyond.line = file.Tell().line;
      beyond.last = file.Tell().line;
    }
    ++band;
  }
  if (beyond.line > 0) file.Note(beyond);
  // A block with fewer band lines than the project has bands: its lines were
  // read as the first bands, the bands after them keep their values.
  if (band < bands_) {
    TextNote missing;
    missing.kind = TextNote::Kind::BandLinesMissing;
    missing.line = file.Tell().line;
    missing.last = band;
    missing.bands = bands_;
    file.Note(missing);
  }
  blockEnded_ = true;
}

void CProjectManager::TextRead::CheckFrequency(int band, const std::vector<std::string>& fields) {
  // The file writes a frequency "%g": a line of its band reads as the same
  // number at those digits, however an editor spelled it.
  const project::FieldNumber number = project::ReadFieldNumber(fields[0]);
  const double frequency = frequencies_[static_cast<std::size_t>(band)];
  if (!number.whole || project::FormatG(number.value) == project::FormatG(frequency)) return;
  TextNote note = file.FieldNote(fields, 0, TextNote::Kind::BandFrequency, frequency);
  note.last = band + 1;
  file.Note(std::move(note));
}

void CProjectManager::TextRead::SkipBlock() {
  std::string line;
  while (!blockEnded_ && file.ReadLine(line) && !project::IsBlankLine(line)) {
  }
  blockEnded_ = true;
}

void CProjectManager::TextRead::StoreLimit(const std::vector<std::string>& fields,
                                           std::size_t index, FunctionCell cell, double none) {
  if (!cell) return;
  Store(cell, IsEmptyField(Field(fields, index))
                  ? none
                  : file.Value(fields, index, cell.Stored(), kLimitFormat));
}

void CProjectManager::TextRead::StoreWeight(const std::vector<std::string>& fields,
                                            std::size_t index, FunctionCell cell) {
  if (!cell || index >= fields.size()) return;
  // An empty field means 0 by the files' rule; it is no misread number.
  Store(cell, IsEmptyField(fields[index]) ? 0.0
                                          : file.Value(fields, index, cell.Stored(), kWeightFormat));
}

void CProjectManager::TextRead::Store(FunctionCell cell, double value) {
  if (!cell) return;
  CVmVecFunc& function = *cell.function;
  const int columns = function.GetSubsystemCount();
  std::vector<double>& copy = copies_[&function];
  if (copy.empty()) {
    copy.reserve(static_cast<std::size_t>(function.GetDataCount()) * static_cast<std::size_t>(columns));
    for (int band = 0; band < function.GetDataCount(); ++band) {
      for (int column = 0; column < columns; ++column) copy.push_back(function.DataValue(band, column));
    }
  }
  copy[static_cast<std::size_t>(cell.band) * static_cast<std::size_t>(columns) +
       static_cast<std::size_t>(cell.column)] = value;
}

void CProjectManager::TextRead::Commit() const {
  for (const auto& [function, copy] : copies_) {
    const int columns = function->GetSubsystemCount();
    for (int band = 0; band < function->GetDataCount(); ++band) {
      for (int column = 0; column < columns; ++column)
        function->DataValue(band, column) =
            copy[static_cast<std::size_t>(band) * static_cast<std::size_t>(columns) +
                 static_cast<std::size_t>(column)];
    }
  }
}

namespace {

// The columns a heading names from field `first` on: `find` gives the index of
// a name (-1 for none; a name not found is noted and its column skipped). A
// heading whose tabs an editor turned into spaces names no column.
template <class Find>
std::vector<int> HeadingColumns(TextReader& file, const std::string& heading, std::size_t first,
                                Find find) {
  std::vector<int> columns;
  if (project::HasSpacesForTabs(heading)) {
    file.NoteLine(heading, TextNote::Kind::LineNotRead);
    return columns;
  }
  const std::vector<std::string> fields = project::SplitFields(heading);
  for (std::size_t i = first; i < fields.size(); ++i)
    columns.push_back(LookUpName(file, fields, i, find));
  return columns;
}

// The parts and leak weight files: per block the id line, the heading whose
// names from field `first` on `find` looks up (only for a part of the
// project), and `readBlock(read, part, columns)` for the band lines.
template <class Find, class ReadBlock>
int ReadWeightBlocks(const std::string& path, const CTRELVAProject& model, std::size_t first,
                     Find find, ReadBlock readBlock) {
  return ReadTextFile(path, [&](TextReader& file) {
    const std::unordered_map<std::string, int> parts = PartIndex(model.m_PartsGroups);
    CProjectManager::TextRead read(file, model, &parts);
    std::string line;
    while (read.NextBlock(line)) {
      const int part = read.BlockPart(line);
      const std::string heading = read.Heading();
      std::vector<int> columns;
      if (part >= 0) columns = HeadingColumns(file, heading, first, find);
      readBlock(read, part, columns);
    }
    read.Commit();
    return true;
  });
}

}  // namespace

// --- "PartsList.txt" -------------------------------------------------------------

void CProjectManager::WritePartsList(TextWriter& file, int part) const {
  const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
  if (!group) return;
  file << "#PART\t" << Writable(group->id) << "\t" << Writable(group->name) << "\t"
       << std::to_string(group->commonIndex);
  file.EndLine();
  auto names = [&](const std::vector<int>& list, int kind) {
    for (int index : list) {
      const TAG_SUBSYSTEM* record = m_pProject->GetSubsystem(kind, index);
      if (record) file << "\t" << Writable(record->name);
      else file << "\t";
    }
    file.EndLine();
  };
  names(group->plates, SUBSYSTEM_PLATE);
  names(group->frontCavities, SUBSYSTEM_CAVITY);
  names(group->backCavities, SUBSYSTEM_CAVITY);
}

int CProjectManager::WritePartsListFile(const std::string& path) {
  if (!m_pProject) return 0;
  return WriteTextFile(path, [this](TextWriter& file) {
    for (int part = 0; part < m_pProject->GetPartCount(); ++part) WritePartsList(file, part);
  });
}

void CProjectManager::ReadNameList(TextReader& file, const std::string& line,
                                   const std::unordered_map<std::string, int>& names,
                                   std::vector<int>& list) {
  list.clear();
  if (project::IsBlankLine(line)) return;
  const std::vector<std::string> fields = project::SplitFields(line);
  // A name line is a tab and a name per member (field 0 is not read). Without
  // a tab the names cannot be told apart, since names hold spaces; a part line
  // in its place means the part's lines are out of step. Either way the
  // parts would come out wrong, and reading replaces them all.
  if (fields.size() == 1 || fields[0].starts_with(kPartTag))
    file.Refuse(TextRefusalReason::PartsListForm, line);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const int found =
        LookUpName(file, fields, i, [&](const std::string& name) { return IndexOf(names, name); });
    if (found >= 0) list.push_back(found);
  }
}

void CProjectManager::ReadPartsList(TextReader& file, const std::string& id,
                                    const std::string& name, int commonIndex,
                                    std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts,
                                    PartsListIndex& index) {
  TAG_PARTSGROUP* group = nullptr;
  const auto [existing, isNew] = index.parts.try_emplace(id, static_cast<int>(parts.size()));
  if (!isNew) {
    group = parts[static_cast<std::size_t>(existing->second)].get();
  } else {
    auto added = std::make_unique<TAG_PARTSGROUP>();
    added->calcFlag = 1;
    added->id = id;
    added->name = name;
    added->commonIndex = commonIndex;
    group = added.get();
    parts.push_back(std::move(added));
  }
  std::vector<int>* lists[] = {&group->plates, &group->frontCavities, &group->backCavities};
  const std::unordered_map<std::string, int>* names[] = {&index.plates, &index.cavities,
                                                         &index.cavities};
  for (int k = 0; k < 3; ++k) {
    // Lines missing at the end of the file are empty lines an editor dropped.
    std::string line;
    if (!file.ReadLine(line)) line.clear();
    ReadNameList(file, line, *names[k], *lists[k]);
  }
}

int CProjectManager::ReadPartsListFile(const std::string& path) {
  if (!m_pProject) return 0;
  return ReadTextFile(path, [&](TextReader& file) {
    std::vector<std::unique_ptr<TAG_PARTSGROUP>> parts;
    PartsListIndex index;
    index.plates = NameIndex(m_pProject->m_Subsystems[SUBSYSTEM_PLATE]);
    index.cavities = NameIndex(m_pProject->m_Subsystems[SUBSYSTEM_CAVITY]);
    // The common index field of each new part, listed once the list is read
    // where the part does not keep the number the field says.
    struct CommonField {
      TextNote note;
      int part;
      project::FieldNumber number;
    };
    std::vector<CommonField> commons;
    std::string line;
    while (file.ReadLine(line)) {
      if (project::IsBlankLine(line)) continue;
      const std::vector<std::string> fields = project::SplitFields(line);
      if (!IsPartTag(fields[0])) {
        // A part line whose tabs an editor turned into spaces cannot be split:
        // names hold spaces.
        if (fields[0].starts_with(kPartTag)) file.Refuse(TextRefusalReason::PartsListForm, line);
        file.NoteLine(line, TextNote::Kind::LineNotRead);
        continue;
      }
      const std::string id = Field(fields, 1);
      const std::string name = Field(fields, 2);
      RequireUtf8(file, id);
      RequireUtf8(file, name);
      if (id.size() > project::kMostNameBytes || name.size() > project::kMostNameBytes)
        file.Refuse(TextRefusalReason::NameTooLong, line);
      const project::FieldNumber common = project::ReadFieldNumber(Field(fields, 3));
      // Noted before ReadPartsList reads the part's name lines, so that the
      // note names the "#PART" line.
      if (index.parts.count(id) > 0)
        file.NoteField(fields, 1, TextNote::Kind::RepeatedId);
      else
        commons.push_back({file.FieldNote(fields, 3, TextNote::Kind::NumberStored),
                           static_cast<int>(parts.size()), common});
      ReadPartsList(file, id, name, common.read ? ToIndex(common.value) : -1, parts, index);
      // A project the file reader would refuse could not be opened again once saved.
      if (parts.size() > static_cast<std::size_t>(model::kMaxParts)) {
        ShowFileError(path + ": more than " + std::to_string(model::kMaxParts) + " parts");
        return false;
      }
    }
    // A file without parts (another file chosen, or an empty one) would
    // delete every part of the project.
    if (parts.empty()) {
      file.Seek({});
      if (!file.ReadLine(line)) line.clear();
      file.Refuse(TextRefusalReason::PartsListForm, line);
    }
    // A common index names a part of this list; one that names no other part
    // of it would be used as an index later, so it means "none".
    const int count = static_cast<int>(parts.size());
    for (int i = 0; i < count; ++i) {
      int& common = parts[static_cast<std::size_t>(i)]->commonIndex;
      if (common < -1 || common >= count || common == i) common = -1;
    }
    for (CommonField& field : commons) {
      const int kept = parts[static_cast<std::size_t>(field.part)]->commonIndex;
      if (field.number.whole && field.number.value == kept) continue;
      field.note.stored = kept;
      file.Note(field.note);
    }
    m_pProject->m_PartsGroups = std::move(parts);
    return true;
  });
}

// --- "CalcPartsList.txt" ---------------------------------------------------------

CProjectManager::TlLimits CProjectManager::GetTlLimits() {
  return {m_pProject->GetPartsTlLimits(1), m_pProject->GetPartsTlLimits(0)};
}

void CProjectManager::WriteCalcPartsList(TextWriter& file, int part) {
  if (m_pProject) WriteCalcPartsList(file, part, GetTlLimits());
}

void CProjectManager::WriteCalcPartsList(TextWriter& file, int part, const TlLimits& limits) {
  const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
  if (!group) return;
  const CProcess* base = GetProcess(PROC_BASE);
  const CVmUnfixVecFunc* tl = base ? base->FindTL() : nullptr;
  const CVmUnfixVecFunc* upper = limits.upper;
  const CVmUnfixVecFunc* lower = limits.lower;
  WriteBlockHead(file, *group);
  file << kFrequencyHeading << "\tTL[dB]\tUpper Limit\tLower Limit";
  file.EndLine();
  for (int band = 0; band < BandCount(); ++band) {
    file << project::FormatG(m_pProject->GetFrequency(band)) << "\t";
    // A group without TL (it faces no cavity) leaves the field empty.
    if (tl && band < tl->GetDataCount() && part < tl->GetSubsystemCount() &&
        tl->DataValue(band, part) > model::kMissingLevel)
      file << project::FormatFixed(tl->DataValue(band, part), kLimitDecimals);
    file << "\t";
    const double up = ValueOr(upper, band, part, model::kNoUpperLevel);
    if (up < model::kNoUpperLevel) file << project::FormatFixed(up, kLimitDecimals);
    file << "\t";
    const double low = ValueOr(lower, band, part, model::kNoLowerLevel);
    if (low > model::kNoLowerLevel) file << project::FormatFixed(low, kLimitDecimals);
    file.EndLine();
  }
  file.EndLine();
}

int CProjectManager::WriteCalcPartsListFile(const std::string& path) {
  if (!m_pProject) return 0;
  const TlLimits limits = GetTlLimits();
  return WriteSelectedParts(*m_pProject, path,
                            [&](TextWriter& file, int part) { WriteCalcPartsList(file, part, limits); });
}

void CProjectManager::ReadCalcPartsList(TextRead& read, int part, const TlLimits& limits) {
  if (part < 0) {
    read.SkipBlock();
    return;
  }
  read.Select(part);
  read.BandLines([&](int band, const std::vector<std::string>& fields) {
    read.StoreLimit(fields, 2, Cell(limits.upper, band, part), model::kNoUpperLevel);
    read.StoreLimit(fields, 3, Cell(limits.lower, band, part), model::kNoLowerLevel);
  });
}

int CProjectManager::ReadCalcPartsListFile(const std::string& path) {
  if (!m_pProject) return 0;
  return ReadTextFile(path, [&](TextReader& file) {
    const TlLimits limits = GetTlLimits();
    const std::unordered_map<std::string, int> parts = PartIndex(m_pProject->m_PartsGroups);
    TextRead read(file, *m_pProject, &parts);
    std::string line;
    while (read.NextBlock(line)) {
      const int part = read.BlockPart(line);
      read.Heading();  // the heading is not read
      ReadCalcPartsList(read, part, limits);
    }
    // Exactly the parts the file lists are selected.
    for (const auto& group : m_pProject->m_PartsGroups) group->calcFlag = 0;
    for (int part : read.Selected()) m_pProject->GetPart(part)->calcFlag = 1;
    read.Commit();
    return true;
  });
}

// --- "PartsWeight.txt" -----------------------------------------------------------

void CProjectManager::WritePartsWeight(TextWriter& file, int part) const {
  const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
  if (!group) return;
  // The TL weight, then the part's weight for each front and back cavity.
  std::vector<std::string> names = {"TL"};
  std::vector<WeightColumn> columns = {{m_pProject->GetPartsWeight(), part}};
  const CVmVecFunc* cavityWeights = m_pProject->GetPartCavityWeights(part);
  for (const std::vector<int>* cavities : {&group->frontCavities, &group->backCavities}) {
    for (int cavity : *cavities) {
      names.push_back(CavityName(*m_pProject, cavity));
      columns.push_back({cavityWeights, cavity});
    }
  }
  WriteBlockHead(file, *group);
  WriteWeightLines(file, *m_pProject, BandCount(), names, columns);
}

int CProjectManager::WritePartsWeightFile(const std::string& path) {
  if (!m_pProject) return 0;
  return WriteSelectedParts(*m_pProject, path,
                            [this](TextWriter& file, int part) { WritePartsWeight(file, part); });
}

void CProjectManager::ReadPartsWeight(TextRead& read, int part,
                                      const std::vector<int>& cavityColumns) {
  if (part < 0) {
    read.SkipBlock();
    return;
  }
  CVmVecFunc* partsWeight = m_pProject->GetPartsWeight();
  CVmVecFunc* cavityWeights = m_pProject->GetPartCavityWeights(part);
  read.BandLines([&](int band, const std::vector<std::string>& fields) {
    // The TL weight: an empty or missing field stores 0.
    if (const FunctionCell cell = Cell(partsWeight, band, part))
      read.Store(cell, IsEmptyField(Field(fields, 1))
                           ? 0.0
                           : read.file.Value(fields, 1, cell.Stored(), kWeightFormat));
    for (std::size_t k = 0; k < cavityColumns.size(); ++k)
      read.StoreWeight(fields, k + 2, Cell(cavityWeights, band, cavityColumns[k]));
  });
}

int CProjectManager::ReadPartsWeightFile(const std::string& path) {
  if (!m_pProject) return 0;
  const std::unordered_map<std::string, int> cavities =
      NameIndex(m_pProject->m_Subsystems[SUBSYSTEM_CAVITY]);
  return ReadWeightBlocks(
      path, *m_pProject, 2,
      [&](const std::string& name) { return IndexOf(cavities, name); },
      [&](TextRead& read, int part, const std::vector<int>& columns) {
        ReadPartsWeight(read, part, columns);
      });
}

// --- "LeakWeight.txt" ------------------------------------------------------------

void CProjectManager::WriteLeakWeight(TextWriter& file, int part) const {
  const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
  std::vector<int> leaks;
  if (!group || GetLeaksOfPartsGroup(part, leaks) == 0) return;
  std::vector<std::string> names;
  std::vector<WeightColumn> columns;
  for (int leak : leaks) {
    names.push_back(GetLeakDisplayName(*m_pProject->GetLeak(leak), m_pProject));
    columns.push_back({m_pProject->GetPartLeakWeights(part), leak});
  }
  WriteBlockHead(file, *group);
  WriteWeightLines(file, *m_pProject, BandCount(), names, columns);
}

int CProjectManager::WriteLeakWeightFile(const std::string& path) {
  if (!m_pProject) return 0;
  return WriteSelectedParts(*m_pProject, path,
                            [this](TextWriter& file, int part) { WriteLeakWeight(file, part); });
}

void CProjectManager::ReadLeakWeight(TextRead& read, int part,
                                     const std::vector<int>& leakColumns) {
  CVmVecFunc* weights = part >= 0 ? m_pProject->GetPartLeakWeights(part) : nullptr;
  if (!weights) {
    read.SkipBlock();
    return;
  }
  read.BandLines([&](int band, const std::vector<std::string>& fields) {
    for (std::size_t k = 0; k < leakColumns.size(); ++k)
      read.StoreWeight(fields, k + 1, Cell(weights, band, leakColumns[k]));
  });
}

int CProjectManager::ReadLeakWeightFile(const std::string& path) {
  if (!m_pProject) return 0;
  std::unordered_map<std::string, int> leaks;
  for (int leak = 0; leak < m_pProject->GetLeakCount(); ++leak)
    leaks.try_emplace(GetLeakDisplayName(*m_pProject->GetLeak(leak), m_pProject), leak);
  // A project without leaks has no leak weights: every name of a heading is
  // then listed as not found, and the block is skipped.
  return ReadWeightBlocks(
      path, *m_pProject, 1,
      [&](const std::string& name) { return IndexOf(leaks, name); },
      [&](TextRead& read, int part, const std::vector<int>& columns) {
        ReadLeakWeight(read, part, columns);
      });
}

// --- "TargetCavityWeight.txt" ----------------------------------------------------

int CProjectManager::WriteTargetCavityWeightFile(const std::string& path) {
  if (!m_pProject) return 0;
  std::vector<int> targets;
  m_pProject->GetTargetCavities(targets);
  std::vector<std::string> names;
  std::vector<WeightColumn> columns;
  for (int cavity : targets) {
    names.push_back(CavityName(*m_pProject, cavity));
    columns.push_back({m_pProject->GetTargetCavityWeight(), cavity});
  }
  return WriteTextFile(path, [&](TextWriter& file) {
    WriteWeightLines(file, *m_pProject, BandCount(), names, columns);
  });
}

int CProjectManager::ReadTargetCavityWeightFile(const std::string& path) {
  if (!m_pProject) return 0;
  return ReadTextFile(path, [&](TextReader& file) {
    TextRead read(file, *m_pProject, nullptr);
    std::string heading;
    if (read.NextBlock(heading)) {
      const std::unordered_map<std::string, int> cavities =
          NameIndex(m_pProject->m_Subsystems[SUBSYSTEM_CAVITY]);
      const std::vector<int> columns = HeadingColumns(
          file, heading, 1, [&](const std::string& name) { return IndexOf(cavities, name); });
      CVmVecFunc* weights = m_pProject->GetTargetCavityWeight();
      read.BandLines([&](int band, const std::vector<std::string>& fields) {
        for (std::size_t k = 0; k < columns.size(); ++k)
          read.StoreWeight(fields, k + 1, Cell(weights, band, columns[k]));
      });
      // The file holds one block: whatever follows it is not read.
      std::string line;
      while (read.NextBlock(line)) file.NoteLine(line, TextNote::Kind::LineNotRead);
    }
    read.Commit();
    return true;
  });
}
