#include "model/CommonUtil.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "model/CHBXProject.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "model/Progress.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/system/NumberText.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Position just after the last separator (0 when there is none).
std::size_t FileNameStart(const std::string& path) {
  const std::size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? 0 : pos + 1;
}

// Joins a directory and a name with the directory's own separator: '\\' for a
// directory written the Windows way, '/' otherwise.
std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (IsSeparator(directory.back())) return directory + name;
  const bool windows =
      directory.find('\\') != std::string::npos && directory.find('/') == std::string::npos;
  return directory + (windows ? '\\' : '/') + name;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Leading decimal integer of a text, atoi-style (0 when there is none).
int LeadingInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  int value = 0;
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  std::from_chars(begin, end, value);
  return value;
}

std::string Format(const char* format, const std::string& a) {
  const int n = std::snprintf(nullptr, 0, format, a.c_str());
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, format, a.c_str());
  return out;
}

}  // namespace

std::string GetFileBaseName(const std::string& path) {
  std::string name = path.substr(FileNameStart(path));
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string GetProjectDirectory() {
  const std::string path = model::Context().Services().MainDocumentPath();
  const std::size_t start = FileNameStart(path);
  if (start == 0) return {};
  // A root directory ("/", "C:\\") keeps its separator: without it the
  // working copies would land beside the program instead of the project.
  const std::string directory = path.substr(0, start - 1);
  if (directory.empty() || directory.back() == ':') return path.substr(0, start);
  return directory;
}

int CreateDirectoryChecked(const std::string& directory, int report) {
  std::error_code ec;
  if (!directory.empty() && (std::filesystem::is_directory(directory, ec) ||
                             std::filesystem::create_directories(directory, ec))) {
    return 1;
  }
  if (!directory.empty() && std::filesystem::is_directory(directory, ec)) return 1;
  if (report) {
    model::Context().Services().ShowMessage(
        Format("Failed to create the directory.\n[%s]", directory));
  }
  return 0;
}

std::string GetWorkDirectory() {
  const std::string directory = JoinPath(GetProjectDirectory(), "Work");
  if (!CreateDirectoryChecked(directory, 1)) throw model::UserCancelled();
  return directory;
}

namespace {

// The working copy's file name of an HBX project file.
std::string WorkingCopyName(const std::string& path) { return "[TRELVA]" + path.substr(FileNameStart(path)); }

}  // namespace

std::string GetTrelvaFilePath(const std::string& path) {
  return JoinPath(GetProjectDirectory(), WorkingCopyName(path));
}

std::string GetExportedModelName(int processNumber, const std::string& path) {
  return "[" + std::to_string(processNumber) + "]" + WorkingCopyName(path);
}

std::string GetSeatLocationDisplayName(int seatLocation) {
  static constexpr int kStringIds[] = {2109, 2133, 2153, 2118, 2148};
  if (seatLocation < 0 || seatLocation > 4) return "N/A";
  return model::Context().Services().LanguageString(kStringIds[seatLocation]);
}

std::string GetSeatLocationKeyName(const CHBXProject& project) {
  static const char* const kKeys[] = {"All Seats", "Front Seat", "Rear Seat", "Driver's Seat",
                                      "Passenger's Seat"};
  const int seat = project.GetSeatLocationNumber();
  if (seat >= 0 && seat <= 4) return kKeys[seat];
  return project.GetSeatLocationName();
}

int IsCSubsystemName(const std::string& name) {
  return name.find("-C") != std::string::npos ? 1 : 0;
}

std::string MakeTaggedName(const std::string& tag, const std::string& name) {
  return name + "<" + tag + ">";
}

std::string GetLeakDisplayName(const TAG_LEAK& leak, const CTRELVAProject* project) {
  if (!project) project = model::MainProject();
  std::string plateName;
  if (project) {
    if (const TAG_SUBSYSTEM* plate = project->GetPlate(leak.plate)) plateName = plate->name;
  }
  return MakeTaggedName(leak.name, plateName);
}

int ParseStrictDouble(const char* text, double& value) {
  if (!text) return 0;
  // The plain decimal form in the C locale, blanks and tabs around it; no
  // hexadecimal form, no "inf"/"nan", no value out of a double's range.
  constexpr text::NumberForm kEntryForm{.blanks = text::kSpaceTab};
  const std::optional<double> parsed = text::ParseNumber(text, kEntryForm);
  if (!parsed) return 0;
  // Zero counts only when it is written with a leading digit 0: "-0", ".0"
  // and "+0" are taken for a slip of the keyboard rather than a zero, so a
  // stray sign or point never sets a value to 0 unnoticed.
  const char* first = text;
  while (IsBlank(*first)) ++first;
  if (*parsed == 0.0 && *first != '0') return 0;
  value = *parsed;
  return 1;
}

void ParseVersionString(const std::string& text, int& major, int& minor, int& revision,
                        int& build) {
  major = minor = revision = build = -1;
  // "%s build(%s)": a first word, blanks, the literal "build(", a second word.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const std::size_t firstBegin = i;
  while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i == firstBegin) return;
  const std::string first = text.substr(firstBegin, i - firstBegin);
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t dot = first.find('.', from);
    parts.push_back(first.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  major = LeadingInt(parts[0]);
  minor = parts.size() > 1 ? LeadingInt(parts[1]) : 0;
  revision = parts.size() > 2 ? LeadingInt(parts[2]) : 0;

  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  static const std::string kBuild = "build(";
  if (text.compare(i, kBuild.size(), kBuild) != 0) return;
  i += kBuild.size();
  const std::size_t secondBegin = i;
  while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i == secondBegin) return;
  std::string second = text.substr(secondBegin, i - secondBegin);
  if (second.back() == ')') second.pop_back();
  build = LeadingInt(second);
}

void FillBandRangeCombos(model::BandRangeCombos& dialog, int first, int last) {
  using Combos = model::BandRangeCombos;
  const CTRELVAProject* project = model::Context().Services().MainProject();
  if (!dialog.HasCombo(Combos::kFromCombo) || !dialog.HasCombo(Combos::kToCombo) || !project)
    return;
  dialog.ResetContent(Combos::kFromCombo);
  dialog.ResetContent(Combos::kToCombo);
  // Only bands the project has: a range wider than the bands lists what exists.
  const int from = std::max(first, 0);
  const int to = std::min(last, project->GetBandCount() - 1);
  for (int band = from; band <= to; ++band) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(project->GetFrequency(band)));
    dialog.AddItem(Combos::kFromCombo, text, band);
    dialog.AddItem(Combos::kToCombo, text, band);
  }
  dialog.SetCurSel(Combos::kFromCombo, 0);
  dialog.SetCurSel(Combos::kToCombo, dialog.GetCount(Combos::kToCombo) - 1);
}

int GetBandRangeSelection(model::BandRangeCombos& dialog, int& first, int& last) {
  using Combos = model::BandRangeCombos;
  if (!dialog.HasCombo(Combos::kFromCombo) || !dialog.HasCombo(Combos::kToCombo)) return 0;
  const int fromItem = dialog.GetCurSel(Combos::kFromCombo);
  const int toItem = dialog.GetCurSel(Combos::kToCombo);
  if (fromItem < 0 || toItem < 0) return 0;
  first = dialog.GetItemData(Combos::kFromCombo, fromItem);
  last = dialog.GetItemData(Combos::kToCombo, toItem);
  if (first > last) std::swap(first, last);
  return 1;
}

namespace {
// Selects the item whose data is the given value, when there is one.
void SelectItemWithData(model::BandRangeCombos& dialog, int id, int data) {
  for (int i = 0; i < dialog.GetCount(id); ++i) {
    if (dialog.GetItemData(id, i) == data) {
      dialog.SetCurSel(id, i);
      return;
    }
  }
}
}  // namespace

void SelectBandRange(model::BandRangeCombos& dialog, int first, int last) {
  using Combos = model::BandRangeCombos;
  if (!dialog.HasCombo(Combos::kFromCombo) || !dialog.HasCombo(Combos::kToCombo)) return;
  dialog.SetCurSel(Combos::kFromCombo, 0);
  dialog.SetCurSel(Combos::kToCombo, dialog.GetCount(Combos::kToCombo) - 1);
  SelectItemWithData(dialog, Combos::kFromCombo, first);
  SelectItemWithData(dialog, Combos::kToCombo, last);
}

int NotifyClientWindow(int code) { return model::Context().Services().NotifyClientWindow(code); }

unsigned GetCurrentProjectStage() {
  const CTRELVAProject* project = model::Context().Services().MainProject();
  return project ? project->GetStage() : 0u;
}

int GetSubsystemInputFlag(const std::string& name) {
  const CTRELVAProject* project = model::MainProject();
  if (!project) return 0;
  const TAG_SUBSYSTEM* subsystem = project->FindSubsystem(name, SUBSYSTEM_NONE);
  return subsystem ? subsystem->inputFlag : 0;
}

void GetPartSubsystemColumns(std::vector<int>& columns, std::vector<double>& areas,
                             const CVmVecFunc& function, int part) {
  columns.clear();
  areas.clear();
  const CTRELVAProject* project = model::MainProject();
  if (!project) return;
  const TAG_PARTSGROUP* group = project->GetPart(part);
  if (!group) return;
  for (int plateIndex : group->plates) {
    const TAG_SUBSYSTEM* plate = project->GetPlate(plateIndex);
    if (!plate) continue;
    const int column = function.GetIndex(plate->name);
    if (column < 0) continue;
    columns.push_back(column);
    areas.push_back(plate->area);
  }
}

int IsConstantOverBands(const CVmVecFunc& function, int column) {
  const int count = function.GetDataCount();
  for (int i = 0; i + 1 < count; ++i) {
    if (function.DataValue(i, column) != function.DataValue(i + 1, column)) return 0;
  }
  return 1;
}

void AssignSubsystemSide(TAG_PARTSGROUP& group, const TAG_CAVITYFACE& face) {
  auto contains = [](const std::vector<int>& list, int value) {
    for (int v : list)
      if (v == value) return true;
    return false;
  };
  auto onEither = [&](int c) {
    return contains(group.frontCavities, c) || contains(group.backCavities, c);
  };
  const int a = face.cavity;
  const int b = face.cavity2;
  if (a != -1 && !onEither(a)) {
    if (b != -1 && contains(group.frontCavities, b))
      group.backCavities.push_back(a);
    else
      group.frontCavities.push_back(a);
  }
  if (b != -1 && !onEither(b)) {
    if (a != -1 && contains(group.frontCavities, a))
      group.backCavities.push_back(b);
    else
      group.frontCavities.push_back(b);
  }
}

int FindSymmetricIndex(int index, int kind, const CTRELVAProject* project) {
  if (index == -1) return -1;
  if (!project) project = model::MainProject();
  if (!project) return -1;
  const TAG_SUBSYSTEM* record = project->GetSubsystem(kind, index);
  if (!record) return -1;
  std::string name = record->name;
  if (!CGfxUtil::GetSymmetricSubsystem(name)) return -1;
  return project->FindSubsystemIndex(name, kind);
}

int FindSymmetricLeak(const TAG_LEAK& leak, const CTRELVAProject* project) {
  if (!project) project = model::MainProject();
  if (!project) return -1;
  const int plate = FindSymmetricIndex(leak.plate, SUBSYSTEM_PLATE, project);
  if (plate == -1) return -1;
  std::string name = leak.name;
  CGfxUtil::GetSymmetricSubsystem(name);
  for (int i = 0; i < project->GetLeakCount(); ++i) {
    const TAG_LEAK& other = *project->m_Leaks[static_cast<std::size_t>(i)];
    if (other.plate == plate && other.name == name) return i;
  }
  return -1;
}
