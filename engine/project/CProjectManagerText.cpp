// The parts list, the calculation parts list and the weight text files.
// Layouts and reading rules: docs/text-files.md.

#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/project/CProjectManager.h"

#include "engine/project/ProjectServices.h"
#include "engine/project/TextFile.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "model/ProjectLimits.h"
#include "model/ProjectTypes.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

using project::TextReader;
using project::TextWriter;

namespace {

constexpr const char* kPartsListFile = "PartsList.txt";
constexpr const char* kCalcPartsListFile = "CalcPartsList.txt";
constexpr const char* kPartsWeightFile = "PartsWeight.txt";
constexpr const char* kLeakWeightFile = "LeakWeight.txt";
constexpr const char* kTargetCavityWeightFile = "TargetCavityWeight.txt";
constexpr const char* kFrequencyHeading = "Freq.[Hz]";

// Part ids to their indexes, the first of an id as FindPartById finds it.
std::unordered_map<std::string, int> PartIndex(const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts) {
  std::unordered_map<std::string, int> index;
  for (std::size_t i = 0; i < parts.size(); ++i) index.try_emplace(parts[i]->id, static_cast<int>(i));
  return index;
}

std::string Field(const std::vector<std::string>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : std::string();
}

// A value of a weight column: an empty field stores 0, a missing one keeps the
// old value.
void StoreWeightField(TextReader& file, const std::vector<std::string>& fields, std::size_t index,
                      double& value) {
  if (index >= fields.size()) return;
  // An empty field means 0 by the files' rule; it is no misread number.
  value = fields[index].empty() ? 0.0 : file.Number(fields, index);
}

// A writable cell of a weight or limit function, or null outside it.
double* Cell(CVmVecFunc* function, int band, int column) {
  if (!function || band < 0 || column < 0 || band >= function->GetDataCount() ||
      column >= function->GetSubsystemCount())
    return nullptr;
  return &function->DataValue(band, column);
}

double ValueOr(const CVmVecFunc* function, int band, int column, double fallback) {
  if (!function || band < 0 || column < 0 || band >= function->GetDataCount() ||
      column >= function->GetSubsystemCount())
    return fallback;
  return function->DataValue(band, column);
}

// The first non-empty line, for the id line of a block: blank lines between
// blocks of a hand-edited file are not taken for a part id.
bool ReadBlockStart(TextReader& file, std::string& line) {
  while (file.ReadLine(line)) {
    if (!line.empty()) return true;
  }
  return false;
}

// The heading line after a block's id line; empty when the id line was the
// file's last, so that the block is still read (a part listed without bands).
std::string ReadHeading(TextReader& file) {
  std::string heading;
  if (!file.ReadLine(heading)) heading.clear();
  return heading;
}

// Skips a block's lines up to its empty line (or the end).
void SkipBlock(TextReader& file) {
  std::string line;
  while (file.ReadLine(line) && !line.empty()) {
  }
}

// Runs `store(band, fields)` for each band line of a block up to its empty
// line; lines beyond the project's bands are read and ignored.
template <class Store>
void ReadBandLines(TextReader& file, int bands, Store store) {
  std::string line;
  for (int band = 0; file.ReadLine(line) && !line.empty(); ++band) {
    if (band < bands) store(band, project::SplitFields(line));
  }
}

// The weight columns of one band line: field k + first is column k's weight.
void StoreWeightColumns(TextReader& file, CVmVecFunc* weights, int band,
                        const std::vector<std::string>& fields, const std::vector<int>& columns,
                        std::size_t first) {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (double* cell = Cell(weights, band, columns[k]))
      StoreWeightField(file, fields, k + first, *cell);
  }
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

// The fields of a file read that were not wholly a finite number, in one
// message after the read: a hand-edited "95,5" stores 95 and "nan" stores 0,
// and the user is to see every value that differs from what the file says.
// A long list ends with the count of the fields left out, so the message
// stays within the screen.
void ShowNumberNotes(const std::string& path, const std::vector<project::NumberFieldNote>& notes) {
  if (notes.empty()) return;
  constexpr std::size_t kMostListed = 30;
  model::AppServices& services = model::Context().Services();
  const std::string lineFormat = services.LanguageString(IDS_TEXT_FIELD_NOTE);
  std::string list;
  for (std::size_t i = 0; i < notes.size() && i < kMostListed; ++i) {
    const project::NumberFieldNote& note = notes[i];
    const resources::FormatArg args[] = {note.line, note.field, note.text,
                                         project::FormatG(note.stored)};
    list += (i ? "\n" : "") + resources::FormatText(lineFormat, args);
  }
  if (notes.size() > kMostListed) {
    const resources::FormatArg more[] = {static_cast<int>(notes.size() - kMostListed)};
    list += "\n" + resources::FormatText(services.LanguageString(IDS_TEXT_FIELDS_MORE), more);
  }
  const resources::FormatArg args[] = {path, list};
  services.ShowMessage(
      resources::FormatText(services.LanguageString(IDS_TEXT_FIELDS_NOT_NUMBERS), args));
}

bool OpenText(TextReader& reader, const std::string& path) {
  project::TextFileError error;
  if (reader.Open(path, error)) return true;
  model::Context().Services().ShowMessage(error.message);
  return false;
}

}  // namespace

namespace {

// The line that opens a part's block: its id and name.
void WriteBlockHead(TextWriter& file, const TAG_PARTSGROUP& group) {
  file << group.id << "\t" << group.name;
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
  for (const std::string& name : names) file << "\t" << name;
  file.EndLine();
  for (int band = 0; band < bands; ++band) {
    file << project::FormatG(model.GetFrequency(band));
    for (const WeightColumn& c : columns)
      file << "\t" << project::FormatFixed(ValueOr(c.weights, band, c.column, 1.0), 2);
    file.EndLine();
  }
  file.EndLine();
}

// A file of one block per part selected for calculation, in list order.
template <class Write>
int WriteSelectedParts(const CTRELVAProject& model, const std::string& path, Write write) {
  TextWriter file;
  for (int part = 0; part < model.GetPartCount(); ++part) {
    if (model.GetPart(part)->calcFlag) write(file, part);
  }
  return SaveText(file, path);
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

// --- "PartsList.txt" -------------------------------------------------------------

void CProjectManager::WritePartsList(TextWriter& file, int part) const {
  const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
  if (!group) return;
  file << "#PART\t" << group->id << "\t" << group->name << "\t"
       << std::to_string(group->commonIndex);
  file.EndLine();
  auto names = [&](const std::vector<int>& list, int kind) {
    for (int index : list) {
      const TAG_SUBSYSTEM* record = m_pProject->GetSubsystem(kind, index);
      file << "\t" << (record ? record->name : std::string());
    }
    file.EndLine();
  };
  names(group->plates, SUBSYSTEM_PLATE);
  names(group->frontCavities, SUBSYSTEM_CAVITY);
  names(group->backCavities, SUBSYSTEM_CAVITY);
}

int CProjectManager::WritePartsListFile(const std::string& path) {
  if (!m_pProject) return 0;
  TextWriter file;
  for (int part = 0; part < m_pProject->GetPartCount(); ++part) WritePartsList(file, part);
  return SaveText(file, path);
}

void CProjectManager::ReadNameList(const std::string& line,
                                   const std::unordered_map<std::string, int>& names,
                                   std::vector<int>& list) {
  list.clear();
  const std::vector<std::string> fields = project::SplitFields(line);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const auto found = names.find(fields[i]);
    if (found != names.end()) list.push_back(found->second);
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
  std::string line;
  std::vector<int>* lists[] = {&group->plates, &group->frontCavities, &group->backCavities};
  const std::unordered_map<std::string, int>* names[] = {&index.plates, &index.cavities,
                                                         &index.cavities};
  for (int k = 0; k < 3; ++k) {
    if (!file.ReadLine(line)) return;
    ReadNameList(line, *names[k], *lists[k]);
  }
}

namespace {
std::unordered_map<std::string, int> NameIndex(
    const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& list) {
  std::unordered_map<std::string, int> names;
  names.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    names.try_emplace(list[i]->name, static_cast<int>(i));
  return names;
}
}  // namespace

int CProjectManager::ReadPartsListFile(const std::string& path) {
  if (!m_pProject) return 0;
  TextReader file;
  if (!OpenText(file, path)) return 0;
  std::vector<std::unique_ptr<TAG_PARTSGROUP>> parts;
  PartsListIndex index;
  index.plates = NameIndex(m_pProject->m_Subsystems[SUBSYSTEM_PLATE]);
  index.cavities = NameIndex(m_pProject->m_Subsystems[SUBSYSTEM_CAVITY]);
  // The notes of common indexes that were not wholly a number, with the part
  // each line names, to show the index the part keeps once the list is read.
  std::vector<std::pair<std::size_t, int>> notedCommons;
  std::string line;
  while (file.ReadLine(line)) {
    const std::vector<std::string> fields = project::SplitFields(line);
    if (fields[0] != "#PART") continue;
    const project::FieldNumber common = project::ReadFieldNumber(Field(fields, 3));
    const std::string id = Field(fields, 1);
    if (!common.whole) {
      notedCommons.emplace_back(file.NumberNotes().size(), 0);
      file.NoteField(fields, 3, 0.0);
    }
    // Noted before ReadPartsList reads the part's name lines, so that the
    // note names the "#PART" line.
    ReadPartsList(file, id, Field(fields, 2), common.nonFinite ? -1 : ToIndex(common.value),
                  parts, index);
    if (!common.whole) notedCommons.back().second = index.parts.at(id);
    // A project the file reader would refuse could not be opened again once saved.
    if (parts.size() > static_cast<std::size_t>(model::kMaxParts)) {
      ShowFileError(path + ": more than " + std::to_string(model::kMaxParts) + " parts");
      return 0;
    }
  }
  // A common index names a part of this list; one that names no other part
  // of it would be used as an index later, so it means "none".
  const int count = static_cast<int>(parts.size());
  for (int i = 0; i < count; ++i) {
    int& common = parts[static_cast<std::size_t>(i)]->commonIndex;
    if (common < -1 || common >= count || common == i) common = -1;
  }
  for (const auto& [note, part] : notedCommons)
    file.NumberNotes()[note].stored = parts[static_cast<std::size_t>(part)]->commonIndex;
  m_pProject->m_PartsGroups = std::move(parts);
  ShowNumberNotes(path, file.NumberNotes());
  return 1;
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
      file << project::FormatFixed(tl->DataValue(band, part), 1);
    file << "\t";
    const double up = ValueOr(upper, band, part, model::kNoUpperLevel);
    if (up < model::kNoUpperLevel) file << project::FormatFixed(up, 1);
    file << "\t";
    const double low = ValueOr(lower, band, part, model::kNoLowerLevel);
    if (low > model::kNoLowerLevel) file << project::FormatFixed(low, 1);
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

void CProjectManager::ReadCalcPartsList(TextReader& file, const std::string& id) {
  ReadCalcPartsList(file, FindPartById(id, m_pProject->m_PartsGroups), GetTlLimits());
}

void CProjectManager::ReadCalcPartsList(TextReader& file, int part, const TlLimits& limits) {
  if (part < 0) {
    SkipBlock(file);
    return;
  }
  m_pProject->GetPart(part)->calcFlag = 1;
  CVmUnfixVecFunc* upper = limits.upper;
  CVmUnfixVecFunc* lower = limits.lower;
  ReadBandLines(file, BandCount(), [&](int band, const std::vector<std::string>& fields) {
    const std::string up = Field(fields, 2);
    const std::string low = Field(fields, 3);
    if (double* cell = Cell(upper, band, part))
      *cell = up.empty() ? model::kNoUpperLevel : file.Number(fields, 2);
    if (double* cell = Cell(lower, band, part))
      *cell = low.empty() ? model::kNoLowerLevel : file.Number(fields, 3);
  });
}

int CProjectManager::ReadCalcPartsListFile(const std::string& path) {
  if (!m_pProject) return 0;
  TextReader file;
  if (!OpenText(file, path)) return 0;
  for (const auto& group : m_pProject->m_PartsGroups) group->calcFlag = 0;
  const TlLimits limits = GetTlLimits();
  const std::unordered_map<std::string, int> parts = PartIndex(m_pProject->m_PartsGroups);
  std::string line;
  while (ReadBlockStart(file, line)) {
    const std::string id = project::SplitFields(line)[0];
    ReadHeading(file);  // the heading is not read
    const auto found = parts.find(id);
    ReadCalcPartsList(file, found == parts.end() ? -1 : found->second, limits);
  }
  ShowNumberNotes(path, file.NumberNotes());
  return 1;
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

void CProjectManager::ReadPartsWeight(TextReader& file, const std::string& id,
                                      const std::vector<int>& cavityColumns) {
  const int part = FindPartById(id, m_pProject->m_PartsGroups);
  if (part < 0) {
    SkipBlock(file);
    return;
  }
  CVmVecFunc* partsWeight = m_pProject->GetPartsWeight();
  CVmVecFunc* cavityWeights = m_pProject->GetPartCavityWeights(part);
  ReadBandLines(file, BandCount(), [&](int band, const std::vector<std::string>& fields) {
    // The TL weight: an empty or missing field stores 0.
    if (double* cell = Cell(partsWeight, band, part))
      *cell = Field(fields, 1).empty() ? 0.0 : file.Number(fields, 1);
    StoreWeightColumns(file, cavityWeights, band, fields, cavityColumns, 2);
  });
}

int CProjectManager::ReadPartsWeightFile(const std::string& path) {
  if (!m_pProject) return 0;
  TextReader file;
  if (!OpenText(file, path)) return 0;
  std::string line;
  while (ReadBlockStart(file, line)) {
    const std::string id = project::SplitFields(line)[0];
    const std::string heading = ReadHeading(file);
    const std::vector<std::string> fields = project::SplitFields(heading);
    std::vector<int> columns;
    for (std::size_t i = 2; i < fields.size(); ++i)
      columns.push_back(m_pProject->FindSubsystemIndex(fields[i], SUBSYSTEM_CAVITY));
    ReadPartsWeight(file, id, columns);
  }
  ShowNumberNotes(path, file.NumberNotes());
  return 1;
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

void CProjectManager::ReadLeakWeight(TextReader& file, const std::string& id,
                                     const std::vector<int>& leakColumns) {
  const int part = FindPartById(id, m_pProject->m_PartsGroups);
  CVmVecFunc* weights = part >= 0 ? m_pProject->GetPartLeakWeights(part) : nullptr;
  if (!weights) {
    SkipBlock(file);
    return;
  }
  ReadBandLines(file, BandCount(), [&](int band, const std::vector<std::string>& fields) {
    StoreWeightColumns(file, weights, band, fields, leakColumns, 1);
  });
}

int CProjectManager::ReadLeakWeightFile(const std::string& path) {
  if (!m_pProject) return 0;
  TextReader file;
  if (!OpenText(file, path)) return 0;
  std::vector<std::string> displayNames;
  for (int leak = 0; leak < m_pProject->GetLeakCount(); ++leak)
    displayNames.push_back(GetLeakDisplayName(*m_pProject->GetLeak(leak), m_pProject));
  std::string line;
  while (ReadBlockStart(file, line)) {
    const std::string id = project::SplitFields(line)[0];
    const std::string heading = ReadHeading(file);
    const std::vector<std::string> fields = project::SplitFields(heading);
    std::vector<int> columns;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      int column = -1;
      for (std::size_t leak = 0; leak < displayNames.size() && column < 0; ++leak) {
        if (displayNames[leak] == fields[i]) column = static_cast<int>(leak);
      }
      columns.push_back(column);
    }
    ReadLeakWeight(file, id, columns);
  }
  ShowNumberNotes(path, file.NumberNotes());
  return 1;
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
  TextWriter file;
  WriteWeightLines(file, *m_pProject, BandCount(), names, columns);
  return SaveText(file, path);
}

int CProjectManager::ReadTargetCavityWeightFile(const std::string& path) {
  if (!m_pProject) return 0;
  TextReader file;
  if (!OpenText(file, path)) return 0;
  std::string line;
  if (!file.ReadLine(line)) return 1;
  const std::vector<std::string> heading = project::SplitFields(line);
  std::vector<int> columns;
  for (std::size_t i = 1; i < heading.size(); ++i)
    columns.push_back(m_pProject->FindSubsystemIndex(heading[i], SUBSYSTEM_CAVITY));
  CVmVecFunc* weights = m_pProject->GetTargetCavityWeight();
  ReadBandLines(file, BandCount(), [&](int band, const std::vector<std::string>& fields) {
    StoreWeightColumns(file, weights, band, fields, columns, 1);
  });
  ShowNumberNotes(path, file.NumberNotes());
  return 1;
}
