// The parts list, the calculation parts list and the weight text files.
// Layouts and reading rules: docs/text-files.md.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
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
constexpr const char* kCalcTlHeading = "TL[dB]";
constexpr const char* kWeightTlHeading = "TL";

using project::TextFileKind;

// The fixed words a block's heading starts with, and how many of them it
// must hold: the calculation parts list's last two (the limits) may be
// missing in a hand-edited file, whose band lines then hold no such field.
struct FixedWords {
  std::vector<std::string_view> fixed;
  std::size_t required;
};

FixedWords FixedHeading(TextFileKind kind) {
  switch (kind) {
    case TextFileKind::CalcPartsList: return {{kFrequencyHeading, kCalcTlHeading, "Upper Limit", "Lower Limit"}, 2};
    case TextFileKind::PartsWeight: return {{kFrequencyHeading, kWeightTlHeading}, 2};
    default: return {{kFrequencyHeading}, 1};
  }
}

// Which of the five files a text is, by its first part tag or heading:
// "#PART" is a parts list; a heading "Freq.[Hz]" whose second word is
// "TL[dB]" a calculation parts list, "TL" a parts weight file, anything else
// a target-cavity weight file where it is the first line, else a leak weight
// file. Reads the file from its start and comes back where it was.
TextFileKind LooksLike(TextReader& file) {
  const TextReader::Position at = file.Tell();
  file.Seek({});
  TextFileKind kind = TextFileKind::Unknown;
  bool first = true;
  std::string line;
  while (kind == TextFileKind::Unknown && file.ReadLine(line)) {
    if (project::IsBlankLine(line)) continue;
    const std::vector<std::string> words = project::HeadingWords(line);
    if (words[0] == kPartTag) {
      kind = TextFileKind::PartsList;
    } else if (words[0] == kFrequencyHeading) {
      const std::string second = words.size() > 1 ? words[1] : std::string();
      kind = second == kCalcTlHeading     ? TextFileKind::CalcPartsList
             : second == kWeightTlHeading ? TextFileKind::PartsWeight
             : first                      ? TextFileKind::TargetCavityWeight
                                          : TextFileKind::LeakWeight;
    }
    first = false;
  }
  file.Seek(at);
  return kind;
}

// Refuses a file of another kind than `expected` at the line last read (its
// text `line`), saying what the file looks like, or, where it is of no kind
// known or looks like the kind expected, that the line is not the heading
// the kind's blocks start with.
[[noreturn]] void RefuseKind(TextReader& file, TextFileKind expected, std::string_view line) {
  TextRefused refused;
  refused.text = std::string(line);
  refused.expected = expected;
  refused.looksLike = LooksLike(file);
  refused.reason = refused.looksLike != TextFileKind::Unknown && refused.looksLike != expected
                       ? TextRefusalReason::OtherKind
                       : TextRefusalReason::HeadingForm;
  file.Refuse(std::move(refused));
}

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
// without the blanks around it, else without the quotes a spreadsheet
// program put around it); -1, with a note, when the project has none. An
// empty field names nothing and is passed over.
template <class Find>
int LookUpName(TextReader& file, const std::vector<std::string>& fields, std::size_t index,
               Find find) {
  const std::string& name = fields[index];
  if (name.empty()) return -1;
  if (const int found = find(name); found >= 0) return found;
  // Blanks around a field never count: a blank an editor left after the last
  // name of a heading does not hide the name. Gnumeric saves a text holding
  // blanks in quotes ("Front Cabin-C").
  const std::string_view trimmed = project::Trimmed(name);
  if (trimmed.size() < name.size() && !trimmed.empty()) {
    if (const int found = find(std::string(trimmed)); found >= 0) return found;
  }
  if (const std::string unquoted = project::Unquoted(trimmed); unquoted.size() < trimmed.size()) {
    if (const int found = find(unquoted); found >= 0) return found;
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

// Ids joined for a message, as many as fit into a note's text (a list of
// thousands of ids is cut, and ends with "..."); with `every`, all of them:
// each part a read deletes loses its limits and weights, and is named.
std::string IdList(const std::vector<std::string>& ids, bool every = false) {
  constexpr std::size_t kMostBytes = 200;
  std::string list;
  for (const std::string& id : ids) {
    const std::string shown = project::DisplayText(id);
    if (!every && list.size() + shown.size() + 2 > kMostBytes) return list + ", ...";
    list += (list.empty() ? "" : ", ") + shown;
  }
  return list;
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

// Runs one export or import: the dialog, then the file operation. A
// cancelled dialog is the user's choice, no failure (kDeclined).
template <class Operation>
int WithDialog(bool ok, const std::string& path, Operation operation) {
  if (!ok) return CProjectManager::kDeclined;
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

// A value a note names: a TL limit at or past its mark of "no limit" (308,
// -307) is "no limit", which the export shows as an empty field; the marks
// are no values a user ever sees.
std::string NotedValue(const TextNote& note, model::AppServices& services) {
  if (note.limit && (note.stored >= model::kNoUpperLevel || note.stored <= model::kNoLowerLevel))
    return services.LanguageString(IDS_TEXT_NO_LIMIT);
  return project::FormatG(note.stored);
}

// The parts a parts list read deletes and adds (TextNote::Kind::PartsReplaced).
std::string PartsReplacedText(const TextNote& note, model::AppServices& services) {
  const resources::FormatArg deleted[] = {note.last, note.text};
  std::string text = resources::FormatText(services.LanguageString(IDS_TEXT_PARTS_REPLACED), deleted);
  if (note.bands == 0) return text;
  const resources::FormatArg added[] = {note.bands, note.other};
  return text + resources::FormatText(services.LanguageString(IDS_TEXT_PARTS_ADDED), added);
}

// A value with all its digits, and no more: the shortest text that reads
// back as it.
std::string ShortestText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : project::FormatG(value);
}

// A TL limit the project holds, with all its digits, or "no limit" at its marks.
std::string HeldLimitText(double value, model::AppServices& services) {
  if (value >= model::kNoUpperLevel || value <= model::kNoLowerLevel)
    return services.LanguageString(IDS_TEXT_NO_LIMIT);
  return ShortestText(value);
}

// A field that kept the stored value as a shorter spelling of the written
// number though it reads as another: what it shows, the value kept, and the
// value read with one decimal more than written, which is stored when typed so.
std::string KeptAsWrittenText(const TextNote& note, model::AppServices& services) {
  const double typed = project::ReadFieldNumber(note.text).value;
  const std::size_t point = note.other.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(note.other.size() - point - 1);
  const resources::FormatArg args[] = {note.line,
                                       note.field,
                                       project::DisplayText(project::Trimmed(note.text)),
                                       note.other,
                                       ShortestText(note.stored),
                                       project::FormatG(typed),
                                       project::FormatFixed(typed, decimals + 1)};
  return resources::FormatText(services.LanguageString(IDS_TEXT_KEPT_AS_WRITTEN), args);
}

// One line of the message after a read.
std::string NoteLine(const TextNote& note, model::AppServices& services) {
  const std::string text = project::DisplayText(note.text);
  int reason = 0;
  switch (note.kind) {
    case TextNote::Kind::NumberStored: {
      const resources::FormatArg args[] = {note.line, note.field, text, NotedValue(note, services)};
      return resources::FormatText(services.LanguageString(IDS_TEXT_FIELD_NOTE), args);
    }
    case TextNote::Kind::NumberNotRead: {
      const resources::FormatArg args[] = {note.line, note.field, text, NotedValue(note, services)};
      return resources::FormatText(services.LanguageString(IDS_TEXT_FIELD_NOT_READ), args);
    }
    case TextNote::Kind::HeadingFields: {
      const resources::FormatArg args[] = {note.line, note.last, note.bands};
      return resources::FormatText(services.LanguageString(IDS_TEXT_HEADING_FIELDS), args);
    }
    case TextNote::Kind::PartsDeselected: {
      const resources::FormatArg args[] = {note.last, project::DisplayText(note.text, 200)};
      return resources::FormatText(services.LanguageString(IDS_TEXT_PARTS_DESELECTED), args);
    }
    case TextNote::Kind::KeptAsWritten: return KeptAsWrittenText(note, services);
    case TextNote::Kind::PartsReplaced:
      return PartsReplacedText(note, services) + services.LanguageString(IDS_TEXT_PARTS_REPLACED_UNDO);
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
// the read, in file order: a hand-edited "95,5" keeps the value it had, a
// name the project does not hold is skipped, and the user is to see each of
// them. A long list ends with the count of those left out, so the message
// stays within the screen.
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

// One of the five files as a message names it: its name and what it holds.
std::string KindText(TextFileKind kind, model::AppServices& services) {
  switch (kind) {
    case TextFileKind::PartsList: return services.LanguageString(IDS_TEXT_KIND_PARTS_LIST);
    case TextFileKind::CalcPartsList: return services.LanguageString(IDS_TEXT_KIND_CALC_PARTS_LIST);
    case TextFileKind::PartsWeight: return services.LanguageString(IDS_TEXT_KIND_PARTS_WEIGHT);
    case TextFileKind::LeakWeight: return services.LanguageString(IDS_TEXT_KIND_LEAK_WEIGHT);
    case TextFileKind::TargetCavityWeight: return services.LanguageString(IDS_TEXT_KIND_TARGET_CAVITY_WEIGHT);
    case TextFileKind::Unknown: break;
  }
  return {};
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
    case TextRefusalReason::OtherKind: {
      const resources::FormatArg kinds[] = {KindText(refused.expected, services),
                                            KindText(refused.looksLike, services)};
      why = resources::FormatText(services.LanguageString(IDS_TEXT_OTHER_KIND), kinds);
      break;
    }
    case TextRefusalReason::HeadingForm: {
      std::string words;
      for (std::string_view word : FixedHeading(refused.expected).fixed)
        words += (words.empty() ? "" : " TAB ") + std::string(word);
      const resources::FormatArg heading[] = {KindText(refused.expected, services), words};
      why = resources::FormatText(services.LanguageString(IDS_TEXT_HEADING_FORM), heading);
      break;
    }
    case TextRefusalReason::TabsAsSpaces: why = services.LanguageString(IDS_TEXT_TABS_AS_SPACES); break;
    case TextRefusalReason::NoPartFound: why = services.LanguageString(IDS_TEXT_NO_PART_FOUND); break;
    case TextRefusalReason::LowerAboveUpper:
      why = services.LanguageString(IDS_TEXT_LOWER_ABOVE_UPPER) + refused.detail;
      break;
    case TextRefusalReason::IdsRespelled: {
      const resources::FormatArg parts[] = {refused.detail};
      why = resources::FormatText(services.LanguageString(IDS_TEXT_IDS_RESPELLED), parts);
      break;
    }
  }
  const resources::FormatArg args[] = {path, refused.line, project::DisplayText(refused.text), why};
  services.ShowMessage(resources::FormatText(services.LanguageString(IDS_TEXT_FILE_REFUSED), args));
}

// One read of a text file: opens it (a file error is shown), refuses a text
// that is no UTF-8 at all, runs `read`, which stores what it read only once
// the whole file is read and returns false for a failure it has shown, and
// shows the notes. A refusal is shown, stores nothing and gives 0. `judged`:
// the file's limits or weights follow the keep rule, whose judgement of the
// file is a first run of `read` that stores nothing (TextReader::StartJudging;
// a refusal there is left to the run that follows).
template <class Read>
int ReadTextFile(const std::string& path, Read read, bool judged = false) {
  TextReader file;
  project::TextFileError error;
  if (!file.Open(path, error)) {
    model::Context().Services().ShowMessage(error.message);
    return 0;
  }
  try {
    file.RequireText();
    if (judged) {
      file.StartJudging();
      try {
        read(file);
      } catch (const TextRefused&) {
      }
      file.EndJudging();
    }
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
  int CProjectManager::Export(const std::function<void()>& chosen) {                     \
    std::string path;                                                                    \
    if (!m_pProject) return 0;                                                           \
    const bool ok = AskPath(true, Name, path);                                           \
    return WithDialog(ok, path, [&](const std::string& p) {                              \
      if (chosen) chosen();                                                              \
      return Write(p);                                                                   \
    });                                                                                  \
  }                                                                                      \
  int CProjectManager::Import() {                                                        \
    std::string path;                                                                    \
    if (!m_pProject) return 0;                                                           \
    const bool ok = AskPath(false, Name, path);                                          \
    return WithDialog(ok, path, [this](const std::string& p) { return Read(p); });       \
  }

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

int CProjectManager::ExportPartsList() {
  std::string path;
  if (!m_pProject) return 0;
  const bool ok = AskPath(true, kPartsListFile, path);
  return WithDialog(ok, path, [this](const std::string& p) { return WritePartsListFile(p); });
}

// The user chose the file: a read that would put new ids in place of the
// same parts asks before it replaces them.
int CProjectManager::ImportPartsList() {
  std::string path;
  if (!m_pProject) return 0;
  const bool ok = AskPath(false, kPartsListFile, path);
  return WithDialog(ok, path, [this](const std::string& p) { return ReadPartsListFile(p, true); });
}

int CProjectManager::ImportCalcPartsList(CalcPartsSelection& selection,
                                         const std::vector<int>& selectedBefore) {
  std::string path;
  if (!m_pProject) return 0;
  const bool ok = AskPath(false, kCalcPartsListFile, path);
  return WithDialog(ok, path, [&](const std::string& p) {
    return ReadCalcPartsListFile(p, selection, selectedBefore);
  });
}

// --- reading ----------------------------------------------------------------------

// The block structure of the calculation parts list and the weight files (an
// id line, a heading, band lines up to an empty line), and what a read of one
// of them stores: values and selections are held until the whole file is
// read, so that a refused file changes nothing.
class CProjectManager::TextRead {
 public:
  // `parts`: the project's part ids, which start blocks; null for the target
  // cavity weights (one block without an id). `kind`: the file read, whose
  // headings are checked.
  TextRead(TextReader& reader, const CTRELVAProject& project,
           const std::unordered_map<std::string, int>* parts, TextFileKind kind)
      : file(reader), project_(project), bands_(project.GetBandCount()), parts_(parts), kind_(kind) {
    for (int band = 0; band < bands_; ++band) frequencies_.push_back(project.GetFrequency(band));
  }

  TextReader& file;

  // The next line that is not empty: a block's id line (empty lines between
  // blocks are passed over).
  bool NextBlock(std::string& line);
  // The part of a block's id line; -1, with a note, when the project has none.
  // A heading or a part tag where an id line stands is a file of another
  // kind: refused.
  int BlockPart(const std::string& line);
  // The line after the id line, its words checked against the kind's fixed
  // words (RequireHeading). Empty when the id line ends the file or an empty
  // line follows it: the block then has no band lines (a part named alone,
  // to be selected).
  std::string Heading();
  // Refuses a heading that does not start with the fixed words of the file's
  // kind (a file of another kind, or a heading whose tabs an editor turned
  // into spaces).
  void RequireHeading(const std::string& heading);
  // Whether the heading just read has as many fields as the block's band
  // lines: a name holding a tab, or a column added or deleted on one side
  // only, would put values under another column's name. Where it has not,
  // the block is noted and passed over. `named`: every column of the heading
  // names what its values belong to (the weight files), so band lines with
  // fewer fields than the heading names cannot be matched either.
  bool HeadingFitsBandLines(const std::string& heading, bool named);
  // Runs `store(band, fields)` for each band line of the block up to its
  // empty line, by position; a line whose frequency is not its band's is
  // noted; lines beyond the project's bands are read and ignored.
  template <class StoreBand>
  void BandLines(StoreBand store);
  // Passes over a block's lines up to its empty line (or the end).
  void SkipBlock();

  // Field `index` as a limit: empty or missing means `none`, no limit.
  project::TextReader::FieldValue Limit(const std::vector<std::string>& fields, std::size_t index,
                                        FunctionCell cell, double none);
  // Field `index` as a weight: empty stores 0, missing keeps the value.
  void StoreWeight(const std::vector<std::string>& fields, std::size_t index, FunctionCell cell);
  // Holds a value for the cell; the last of a cell's values wins.
  void Store(FunctionCell cell, double value);
  // The values held for a function, band-major (its own where none were
  // read); the read holds none of them afterwards.
  CalcPartsSelection::Values TakeValues(CVmVecFunc* function);
  void Select(int part) { selected_.push_back(part); }
  const std::vector<int>& Selected() const { return selected_; }
  // Stores every value held into its function.
  void Commit() const;

 private:
  // The shape of a line: its fields, and its fields up to the last that is
  // not blank; of a block's band lines, the most of each.
  struct BandFields {
    std::size_t fields = 0;
    std::size_t valueFields = 0;
  };
  static BandFields FieldShape(std::string_view line) {
    BandFields shape;
    for (std::size_t start = 0;;) {
      const std::size_t end = line.find('\t', start);
      ++shape.fields;
      if (!project::IsBlankLine(line.substr(start, end == std::string_view::npos ? end : end - start)))
        shape.valueFields = shape.fields;
      if (end == std::string_view::npos) return shape;
      start = end + 1;
    }
  }
  // Walks the block's band lines as BandLines reads them, running
  // `onBand(band, line)` for each line of a band that is split into fields;
  // `noted`: the lines not read as they stand are noted.
  template <class OnBand>
  void WalkBandLines(bool noted, OnBand onBand);
  bool ContinuesAfterEmptyLine();
  // Notes a band line whose frequency field is a number other than the band's.
  void CheckFrequency(int band, const std::vector<std::string>& fields);
  bool IsPartId(const std::string& text) const { return parts_ && parts_->count(text) > 0; }
  // The part an id line without a tab names where an editor turned its tab
  // into spaces: its first word a part id and the rest that part's name (or
  // nothing); -1 otherwise.
  int PartOfSpacedLine(const std::string& line) const;

  const CTRELVAProject& project_;
  int bands_;
  std::vector<double> frequencies_;
  const std::unordered_map<std::string, int>* parts_;
  TextFileKind kind_;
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

int CProjectManager::TextRead::PartOfSpacedLine(const std::string& line) const {
  if (!parts_ || !project::HasSpacesForTabs(line)) return -1;
  const std::string_view text = project::Trimmed(line);
  const std::size_t blank = text.find_first_of(" \v\f\r");
  const auto found = parts_->find(std::string(text.substr(0, blank)));
  if (found == parts_->end()) return -1;
  const std::string_view rest = project::Trimmed(text.substr(blank));
  const TAG_PARTSGROUP* part = project_.GetPart(found->second);
  return part && project::Trimmed(part->name) == rest ? found->second : -1;
}

int CProjectManager::TextRead::BlockPart(const std::string& line) {
  const std::vector<std::string> fields = project::SplitFields(line);
  const std::string first = project::HeadingWords(line)[0];
  // A heading or a part tag where a block starts: a target-cavity weight
  // file (whose one block has no id line) or a parts list, chosen for
  // another file. Where the file is of this kind after all (a block whose id
  // line was deleted), the line is an id not found, as before.
  if (first == kFrequencyHeading || first == kPartTag) {
    const TextFileKind kind = LooksLike(file);
    if (kind != TextFileKind::Unknown && kind != kind_) RefuseKind(file, kind_, line);
  }
  if (parts_) {
    // Blanks around an id never count ("P05 " is P05), nor do the quotes
    // Gnumeric saves an id holding blanks in ("\"1 2\""), as in the parts
    // list; and an id line whose tab an editor turned into spaces still
    // names its part.
    const std::string_view trimmed = project::Trimmed(fields[0]);
    for (const std::string& id : {fields[0], std::string(trimmed), project::Unquoted(trimmed)}) {
      const auto found = parts_->find(id);
      if (found != parts_->end()) return found->second;
    }
    if (const int part = PartOfSpacedLine(line); part >= 0) return part;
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
  RequireHeading(heading);
  return heading;
}

void CProjectManager::TextRead::RequireHeading(const std::string& heading) {
  if (heading.empty()) return;
  const std::vector<std::string> words = project::HeadingWords(heading);
  const FixedWords fixed = FixedHeading(kind_);
  std::size_t count = words.size();  // without the blank fields a spreadsheet pads a line with
  while (count > 0 && words[count - 1].empty()) --count;
  bool fits = count >= fixed.required;
  for (std::size_t i = 0; fits && i < count && i < fixed.fixed.size(); ++i) fits = words[i] == fixed.fixed[i];
  // A leak is named "plate<leak>": a heading of TL weights or TL limits is
  // that of another file.
  if (kind_ == TextFileKind::LeakWeight && count > 1 &&
      (words[1] == kWeightTlHeading || words[1] == kCalcTlHeading))
    fits = false;
  const bool spaced = project::HasSpacesForTabs(heading);
  if (fits && !spaced) return;
  if (spaced && words[0] == kFrequencyHeading) file.Refuse(TextRefusalReason::TabsAsSpaces, heading);
  RefuseKind(file, kind_, heading);
}

bool CProjectManager::TextRead::HeadingFitsBandLines(const std::string& heading, bool named) {
  if (heading.empty()) return true;
  const int headingLine = file.Tell().line;
  const std::size_t headingFields = FieldShape(heading).valueFields;  // up to its last name
  const TextReader::Position start = file.Tell();
  BandFields band;
  WalkBandLines(false, [&](int, const std::string& line) {
    const BandFields shape = FieldShape(line);
    band.fields = std::max(band.fields, shape.fields);
    band.valueFields = std::max(band.valueFields, shape.valueFields);
  });
  if (band.fields == 0 || (band.valueFields <= headingFields && (!named || band.fields >= headingFields))) {
    file.Seek(start);
    blockEnded_ = false;
    return true;
  }
  // The block's lines have been passed over.
  TextNote note;
  note.kind = TextNote::Kind::HeadingFields;
  note.line = headingLine;
  note.last = static_cast<int>(headingFields);
  note.bands = static_cast<int>(band.valueFields > headingFields ? band.valueFields : band.fields);
  file.Note(std::move(note));
  return false;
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

template <class OnBand>
void CProjectManager::TextRead::WalkBandLines(bool noted, OnBand onBand) {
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
      if (noted) file.NoteLine(line, TextNote::Kind::EmptyLineInBlock);
      readingOver = true;
      continue;
    }
    readingOver = false;
    if (band < bands_) {
      // Fields an editor joined with spaces cannot be told apart: the band
      // keeps its values rather than take a number from the wrong column.
      if (!project::HasSpacesForTabs(line)) onBand(band, line);
      else if (noted) file.NoteLine(line, TextNote::Kind::LineNotRead);
    } else {
      if (beyond.line == 0) beyond.line = file.Tell().line;
      beyond.last = file.Tell().line;
    }
    ++band;
  }
  blockEnded_ = true;
  if (!noted) return;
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
}

template <class StoreBand>
void CProjectManager::TextRead::BandLines(StoreBand store) {
  WalkBandLines(true, [&](int band, const std::string& line) {
    const std::vector<std::string> fields = project::SplitFields(line);
    CheckFrequency(band, fields);
    store(band, fields);
  });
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

project::TextReader::FieldValue CProjectManager::TextRead::Limit(const std::vector<std::string>& fields,
                                                                 std::size_t index, FunctionCell cell,
                                                                 double none) {
  if (IsEmptyField(Field(fields, index))) return {none};
  return file.ReadValue(fields, index, cell.Stored(), kLimitFormat, true);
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

CProjectManager::CalcPartsSelection::Values CProjectManager::TextRead::TakeValues(CVmVecFunc* function) {
  CalcPartsSelection::Values held;
  if (!function) return held;
  held.bands = function->GetDataCount();
  held.columns = function->GetSubsystemCount();
  const auto found = copies_.find(function);
  if (found != copies_.end()) {
    held.values = std::move(found->second);
    copies_.erase(found);
    return held;
  }
  held.values.reserve(static_cast<std::size_t>(held.bands) * static_cast<std::size_t>(held.columns));
  for (int band = 0; band < held.bands; ++band)
    for (int column = 0; column < held.columns; ++column) held.values.push_back(function->DataValue(band, column));
  return held;
}

void CProjectManager::TextRead::Commit() const {
  if (file.Judging()) return;  // the first read of the judgement stores nothing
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
// a name (-1 for none; a name not found is noted and its column skipped).
template <class Find>
std::vector<int> HeadingColumns(TextReader& file, const std::string& heading, std::size_t first,
                                Find find) {
  std::vector<int> columns;
  const std::vector<std::string> fields = project::SplitFields(heading);
  for (std::size_t i = first; i < fields.size(); ++i)
    columns.push_back(LookUpName(file, fields, i, find));
  return columns;
}

// The parts and leak weight files: per block the id line, the heading whose
// names from field `first` on `find` looks up (only for a part of the
// project), and `readBlock(read, part, columns)` for the band lines.
template <class Find, class ReadBlock>
int ReadWeightBlocks(const std::string& path, const CTRELVAProject& model, TextFileKind kind,
                     std::size_t first, Find find, ReadBlock readBlock) {
  return ReadTextFile(path, [&](TextReader& file) {
    const std::unordered_map<std::string, int> parts = PartIndex(model.m_PartsGroups);
    CProjectManager::TextRead read(file, model, &parts, kind);
    std::string line;
    while (read.NextBlock(line)) {
      const int part = read.BlockPart(line);
      const std::string heading = read.Heading();
      if (!read.HeadingFitsBandLines(heading, true)) continue;
      std::vector<int> columns;
      if (part >= 0) columns = HeadingColumns(file, heading, first, find);
      readBlock(read, part, columns);
    }
    read.Commit();
    return true;
  }, true);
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

namespace {

// A "#PART" line of a parts list read: the part made for its id, and, where
// the file repeats the id, the line's own name and members as MembersKey
// makes them (each line of a repeated id replaced the part's lists).
struct PartLine {
  int part = 0;
  std::string name;  // where the id repeats
  std::string key;   // where the id repeats
  TextReader::Position at;
};

// A "#PART" line whose id the project does not hold, or that repeats an id,
// where a part the read deletes holds exactly its name, plates and cavities.
struct RespelledId {
  std::string from;  // the id of the part deleted
  std::string id, name;
  TextReader::Position at;
};

// A part's name and members as one text: parts of equal texts hold the same
// name, plates, front and back cavities.
std::string MembersKey(const std::string& name, const TAG_PARTSGROUP& part) {
  std::string key = name;
  for (const std::vector<int>* list : {&part.plates, &part.frontCavities, &part.backCavities}) {
    key += '\0';
    for (int index : *list) key.append(reinterpret_cast<const char*>(&index), sizeof index);
  }
  return key;
}

// The parts a parts list read deletes and adds, by id: the limits (TL,
// ST(In)-panel TL, panel loss factor) are kept under a part's id and name,
// and its weights with it, so a part whose id the file does not hold loses
// them, even where the file holds the same part under another id.
struct PartsReplaced {
  std::vector<std::string> deleted, added;
  std::vector<RespelledId> respelled;
};

// A spreadsheet program that reads ids as numbers or dates writes a new id
// for a part ("007" as "7"), or one the project already holds for another
// part ("007" as "7" beside the part 7), which the file then repeats. Either
// way a part the read deletes stands in the file under another id: a line
// of an id new to the project, or of an id the file repeats, that holds
// exactly its name and members. Each deleted part stands for one such line.
PartsReplaced ComparePartIds(const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& before,
                             const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& after,
                             const std::vector<PartLine>& lines,
                             const std::unordered_map<std::string, int>& afterIds) {
  PartsReplaced change;
  const std::unordered_map<std::string, int> beforeIds = PartIndex(before);
  std::unordered_map<std::string, std::vector<const TAG_PARTSGROUP*>> deleted;
  for (const auto& part : before) {
    if (afterIds.count(part->id) > 0) continue;
    change.deleted.push_back(part->id);
    deleted[MembersKey(part->name, *part)].push_back(part.get());
  }
  if (deleted.empty()) return change;
  for (const auto& part : after)
    if (beforeIds.count(part->id) == 0) change.added.push_back(part->id);
  for (const PartLine& line : lines) {
    const TAG_PARTSGROUP& part = *after[static_cast<std::size_t>(line.part)];
    const bool repeated = !line.key.empty();
    if (!repeated && beforeIds.count(part.id) > 0) continue;
    const auto same = deleted.find(repeated ? line.key : MembersKey(part.name, part));
    if (same == deleted.end() || same->second.empty()) continue;
    change.respelled.push_back({same->second.front()->id, part.id, repeated ? line.name : part.name, line.at});
    same->second.erase(same->second.begin());
  }
  return change;
}

// The parts a read deletes and adds, as the question before the read says
// it: what reading the file will do.
std::string PartsToReplaceText(const PartsReplaced& change, model::AppServices& services) {
  const resources::FormatArg deleted[] = {static_cast<int>(change.deleted.size()), IdList(change.deleted, true)};
  std::string text = resources::FormatText(services.LanguageString(IDS_TEXT_PARTS_TO_DELETE), deleted);
  if (change.added.empty()) return text;
  const resources::FormatArg added[] = {static_cast<int>(change.added.size()), IdList(change.added)};
  return text + resources::FormatText(services.LanguageString(IDS_TEXT_PARTS_TO_ADD), added);
}

// What the user made of a parts list read that would replace parts.
enum class PartsAnswer { Read, Declined };

// Says what a parts list read deletes and adds (a note), or, where ids
// stand re-spelled on exactly the parts deleted, asks (`askUser`) or refuses.
PartsAnswer AcceptPartsReplaced(TextReader& file, const std::string& path, const PartsReplaced& change,
                                bool askUser) {
  if (change.deleted.empty()) return PartsAnswer::Read;
  // Every read that deletes parts names them first in its notes, a read the
  // user agreed to at the question too: the notes are what stays on the
  // screen of what the read did.
  const auto noteReplaced = [&] {
    TextNote replaced;
    replaced.kind = TextNote::Kind::PartsReplaced;
    replaced.last = static_cast<int>(change.deleted.size());
    replaced.text = IdList(change.deleted, true);
    replaced.bands = static_cast<int>(change.added.size());
    replaced.other = IdList(change.added);
    file.Note(std::move(replaced));
    return PartsAnswer::Read;
  };
  model::AppServices& services = model::Context().Services();
  if (change.respelled.empty()) return noteReplaced();
  // Ids re-spelled on exactly the parts deleted: most likely a spreadsheet
  // program read the ids as numbers or dates and saved them so ("007" as
  // "7", "1/2" as "01/02/26"). The user is asked before the parts are
  // replaced; a read nobody can be asked about is refused, as nothing else
  // would tell of it.
  constexpr std::size_t kMostListed = 10;
  std::string list;
  for (std::size_t i = 0; i < change.respelled.size() && i < kMostListed; ++i) {
    const RespelledId& id = change.respelled[i];
    const resources::FormatArg args[] = {id.at.line + 1, project::DisplayText(id.id), project::DisplayText(id.from),
                                         project::DisplayText(id.name)};
    list += (i ? "\n" : "") + resources::FormatText(services.LanguageString(IDS_TEXT_ID_RESPELLED_PART), args);
  }
  if (change.respelled.size() > kMostListed) {
    const resources::FormatArg more[] = {static_cast<long long>(change.respelled.size() - kMostListed)};
    list += "\n" + resources::FormatText(services.LanguageString(IDS_TEXT_NOTES_MORE), more);
  }
  if (askUser) {
    const resources::FormatArg args[] = {path, list, PartsToReplaceText(change, services)};
    const std::optional<bool> yes = project::GetProjectServices().AskYesNo(
        resources::FormatText(services.LanguageString(IDS_TEXT_IDS_RESPELLED_QUESTION), args));
    if (yes) return *yes ? noteReplaced() : PartsAnswer::Declined;
  }
  TextRefused refused;
  refused.reason = TextRefusalReason::IdsRespelled;
  refused.detail = list;
  file.Seek(change.respelled.front().at);
  if (!file.ReadLine(refused.text)) refused.text.clear();
  file.Refuse(std::move(refused));
}

}  // namespace

int CProjectManager::ReadPartsListFile(const std::string& path) { return ReadPartsListFile(path, false); }

int CProjectManager::ReadPartsListFile(const std::string& path, bool askUser) {
  if (!m_pProject) return 0;
  bool declined = false;
  const int read = ReadTextFile(path, [&](TextReader& file) {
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
    // Blanks around an id or a name never count: "P05 " from an editor is
    // the project's P05, not a new part that would take P05's place and
    // lose its limits and weights. Nor do the quotes Gnumeric saves a text
    // holding blanks in. An id or name the project holds so keeps them.
    const std::unordered_map<std::string, int> projectParts = PartIndex(m_pProject->m_PartsGroups);
    auto asMeant = [&](const std::string& text, auto holds) {
      if (holds(text)) return text;
      const std::string trimmed(project::Trimmed(text));
      return holds(trimmed) ? trimmed : project::Unquoted(trimmed);
    };
    std::string line;
    std::vector<PartLine> partLines;
    std::vector<std::size_t> firstLines;  // of each part made, its first line in partLines
    for (TextReader::Position at = file.Tell(); file.ReadLine(line); at = file.Tell()) {
      if (project::IsBlankLine(line)) continue;
      const std::vector<std::string> fields = project::SplitFields(line);
      if (!IsPartTag(fields[0])) {
        // A part line whose tabs an editor turned into spaces cannot be split:
        // names hold spaces.
        if (fields[0].starts_with(kPartTag)) file.Refuse(TextRefusalReason::PartsListForm, line);
        file.NoteLine(line, TextNote::Kind::LineNotRead);
        continue;
      }
      const std::string id = asMeant(Field(fields, 1), [&](const std::string& text) {
        return projectParts.count(text) > 0;
      });
      const std::string name = asMeant(Field(fields, 2), [&](const std::string& text) {
        const auto found = projectParts.find(id);
        return found != projectParts.end() && m_pProject->GetPart(found->second)->name == text;
      });
      RequireUtf8(file, id);
      RequireUtf8(file, name);
      if (id.size() > project::kMostNameBytes || name.size() > project::kMostNameBytes)
        file.Refuse(TextRefusalReason::NameTooLong, line);
      const project::FieldNumber common = project::ReadFieldNumber(Field(fields, 3));
      // Noted before ReadPartsList reads the part's name lines, so that the
      // note names the "#PART" line.
      const auto made = index.parts.find(id);
      const bool repeated = made != index.parts.end();
      if (repeated) {
        file.NoteField(fields, 1, TextNote::Kind::RepeatedId);
        // The first line's own name and members, before this line's replace
        // them: the comparison looks at each line of a repeated id.
        PartLine& first = partLines[firstLines[static_cast<std::size_t>(made->second)]];
        if (first.key.empty()) {
          first.name = parts[static_cast<std::size_t>(made->second)]->name;
          first.key = MembersKey(first.name, *parts[static_cast<std::size_t>(made->second)]);
        }
      } else {
        commons.push_back({file.FieldNote(fields, 3, TextNote::Kind::NumberStored),
                           static_cast<int>(parts.size()), common});
        firstLines.push_back(partLines.size());
      }
      const int part = repeated ? made->second : static_cast<int>(parts.size());
      ReadPartsList(file, id, name, common.read ? ToIndex(common.value) : -1, parts, index);
      partLines.push_back({part, {}, {}, at});
      if (repeated) {
        partLines.back().name = name;
        partLines.back().key = MembersKey(name, *parts[static_cast<std::size_t>(part)]);
      }
      // A project the file reader would refuse could not be opened again once saved.
      if (parts.size() > static_cast<std::size_t>(model::kMaxParts)) {
        ShowFileError(path + ": more than " + std::to_string(model::kMaxParts) + " parts");
        return false;
      }
    }
    // A file without parts (another file chosen, or an empty one) would
    // delete every part of the project. Another of the five files is named;
    // one whose part lines are there but not in the form read (every "#PART"
    // in quotes) is told the parts list's form: it has no heading.
    if (parts.empty()) {
      file.Seek({});
      while (file.ReadLine(line) && project::IsBlankLine(line)) {
      }
      if (project::IsBlankLine(line)) {
        file.Seek({});
        if (!file.ReadLine(line)) line.clear();
      }
      const TextFileKind kind = LooksLike(file);
      if (kind != TextFileKind::Unknown && kind != TextFileKind::PartsList)
        RefuseKind(file, TextFileKind::PartsList, line);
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
    const PartsReplaced change = ComparePartIds(m_pProject->m_PartsGroups, parts, partLines, index.parts);
    if (AcceptPartsReplaced(file, path, change, askUser) == PartsAnswer::Declined) {
      declined = true;
      return false;
    }
    // A part whose id stays keeps its limits under the name the file gives
    // it, as the parts-group editor's Rename keeps them: they are held under
    // the part's id and name.
    for (const auto& part : parts) {
      const auto held = projectParts.find(part->id);
      if (held != projectParts.end()) m_pProject->RenamePart(held->second, part->name);
    }
    m_pProject->m_PartsGroups = std::move(parts);
    return true;
  });
  return declined ? kDeclined : read;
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
    const FunctionCell upperCell = Cell(limits.upper, band, part);
    const FunctionCell lowerCell = Cell(limits.lower, band, part);
    if (!upperCell || !lowerCell) return;
    TextReader::FieldValue upper = read.Limit(fields, 2, upperCell, model::kNoUpperLevel);
    TextReader::FieldValue lower = read.Limit(fields, 3, lowerCell, model::kNoLowerLevel);
    // A limit kept for its digits against one the user typed ("57.4" both,
    // to pin the band, over a kept 57.35): the kept one as the file shows it.
    // Only an edit pins: limits the project holds crossed, both left as
    // written, are refused as they are rather than changed by an untouched
    // round trip, as the limits workbook refuses them.
    if (lower.value > upper.value && upper.kept != lower.kept) {
      if (upper.kept) upper.value = upper.shown;
      if (lower.kept) lower.value = lower.shown;
    }
    // The optimiser would move the part's TL between crossed limits; the
    // limits workbook refuses them alike.
    if (lower.value > upper.value) {
      TextRefused refused;
      refused.reason = TextRefusalReason::LowerAboveUpper;
      for (std::size_t i = 0; i < fields.size(); ++i) refused.text += (i ? "\t" : "") + fields[i];
      // A limit left as written may hold more digits than the file shows
      // ("57.4" for 57.35): what the project holds is said.
      if ((upper.kept && upper.shown != upperCell.Stored()) || (lower.kept && lower.shown != lowerCell.Stored())) {
        model::AppServices& services = model::Context().Services();
        const resources::FormatArg held[] = {HeldLimitText(upperCell.Stored(), services),
                                             HeldLimitText(lowerCell.Stored(), services)};
        refused.detail = resources::FormatText(services.LanguageString(IDS_TEXT_LIMITS_HELD), held);
      }
      read.file.Refuse(std::move(refused));
    }
    read.Store(upperCell, upper.value);
    read.Store(lowerCell, lower.value);
  });
}

int CProjectManager::ReadCalcPartsListFile(const std::string& path, CalcPartsSelection& selection,
                                           const std::vector<int>& selectedBefore) {
  if (!m_pProject) return 0;
  return ReadTextFile(path, [&](TextReader& file) {
    // The limit functions as they are, or made apart where the project has
    // none of its parts' rows yet: a refused file adds or replaces none.
    std::unique_ptr<CVmUnfixVecFunc> madeUpper, madeLower;
    const TlLimits limits = {m_pProject->PeekPartsTlLimits(1, madeUpper),
                             m_pProject->PeekPartsTlLimits(0, madeLower)};
    const std::unordered_map<std::string, int> parts = PartIndex(m_pProject->m_PartsGroups);
    TextRead read(file, *m_pProject, &parts, TextFileKind::CalcPartsList);
    std::string line;
    TextRefused noPart{TextRefusalReason::NoPartFound, 1, {}};
    while (read.NextBlock(line)) {
      if (noPart.text.empty()) noPart = {TextRefusalReason::NoPartFound, file.Tell().line, line};
      const int part = read.BlockPart(line);
      // The heading is checked, not read: its columns are fixed.
      if (!read.HeadingFitsBandLines(read.Heading(), false)) {
        if (part >= 0) read.Select(part);
        continue;
      }
      ReadCalcPartsList(read, part, limits);
    }
    // A file that names no part of the project would leave none selected:
    // another project's list, or another file.
    if (read.Selected().empty()) file.Refuse(std::move(noPart));
    if (file.Judging()) return true;
    std::vector<char> selected(static_cast<std::size_t>(m_pProject->GetPartCount()), 0);
    selection.parts.clear();
    for (int part : read.Selected()) {
      if (selected[static_cast<std::size_t>(part)]) continue;
      selected[static_cast<std::size_t>(part)] = 1;
      selection.parts.push_back({m_pProject->GetPart(part)->id, part});
    }
    selection.upper = read.TakeValues(limits.upper);
    selection.lower = read.TakeValues(limits.lower);
    // The parts the read leaves out of the calculation are named: a file of
    // a few parts read in place of the whole list deselects all others.
    TextNote deselected;
    deselected.kind = TextNote::Kind::PartsDeselected;
    for (int part : selectedBefore) {
      if (part < 0 || part >= m_pProject->GetPartCount() || selected[static_cast<std::size_t>(part)]) continue;
      deselected.text += (deselected.last++ ? ", " : "") + m_pProject->GetPart(part)->id;
    }
    if (deselected.last > 0) file.Note(std::move(deselected));
    return true;
  }, true);
}

int CProjectManager::ReadCalcPartsListFile(const std::string& path) {
  if (!m_pProject) return 0;
  CalcPartsSelection selection;
  if (!ReadCalcPartsListFile(path, selection, SelectedParts())) return 0;
  StoreCalcPartsList(selection, true);
  return 1;
}

std::vector<int> CProjectManager::SelectedParts() const {
  std::vector<int> parts;
  for (int part = 0; m_pProject && part < m_pProject->GetPartCount(); ++part)
    if (m_pProject->GetPart(part)->calcFlag) parts.push_back(part);
  return parts;
}

void CProjectManager::StoreCalcPartsList(const CalcPartsSelection& selection, bool select) {
  if (!m_pProject) return;
  const TlLimits limits = GetTlLimits();
  if (select) {
    for (const auto& group : m_pProject->m_PartsGroups) group->calcFlag = 0;
  }
  const std::unordered_map<std::string, int> parts = PartIndex(m_pProject->m_PartsGroups);
  auto store = [](CVmUnfixVecFunc* f, const CalcPartsSelection::Values& held, int from, int to) {
    for (int band = 0; band < held.bands && from < held.columns; ++band)
      if (Cell(f, band, to))
        f->DataValue(band, to) = held.values[static_cast<std::size_t>(band) * static_cast<std::size_t>(held.columns) +
                                             static_cast<std::size_t>(from)];
  };
  for (const CalcPartsSelection::Part& held : selection.parts) {
    // By id: the parts may have changed since the file was read.
    const auto found = parts.find(held.id);
    if (found == parts.end()) continue;
    if (select) m_pProject->GetPart(found->second)->calcFlag = 1;
    store(limits.upper, selection.upper, held.column, found->second);
    store(limits.lower, selection.lower, held.column, found->second);
  }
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
      path, *m_pProject, TextFileKind::PartsWeight, 2,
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
      path, *m_pProject, TextFileKind::LeakWeight, 1,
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
    TextRead read(file, *m_pProject, nullptr, TextFileKind::TargetCavityWeight);
    std::string heading;
    if (read.NextBlock(heading)) {
      read.RequireHeading(heading);
      if (read.HeadingFitsBandLines(heading, true)) {
        const std::unordered_map<std::string, int> cavities =
            NameIndex(m_pProject->m_Subsystems[SUBSYSTEM_CAVITY]);
        const std::vector<int> columns = HeadingColumns(
            file, heading, 1, [&](const std::string& name) { return IndexOf(cavities, name); });
        CVmVecFunc* weights = m_pProject->GetTargetCavityWeight();
        read.BandLines([&](int band, const std::vector<std::string>& fields) {
          for (std::size_t k = 0; k < columns.size(); ++k)
            read.StoreWeight(fields, k + 1, Cell(weights, band, columns[k]));
        });
      }
      // The file holds one block: whatever follows it is not read.
      std::string line;
      while (read.NextBlock(line)) file.NoteLine(line, TextNote::Kind::LineNotRead);
    }
    read.Commit();
    return true;
  }, true);
}
