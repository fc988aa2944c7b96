// The text files' survey (docs/text-files.md, "The survey of the text files"):
// a project's exports with seeded values, as other programs save them, read
// back, each value of the project printed. Built against an older tree's
// libraries too (it uses only what both hold), so that the two readers'
// answers on the same files can be compared. Run by hand:
//
//   text_survey export PROJECT SEED MODE OUTDIR
//     loads PROJECT, gives every part seeded TL, ST(In)-panel TL and panel
//     loss-factor limits and every weight a seeded value (some with more
//     digits than the files write, some with the files' trailing zero),
//     selects every part and, in MODE "alike", gives the parts ids that a
//     spreadsheet program turns into each other ("007" and "7", ...), in
//     MODE "sparse" gives few values a text ending in a zero; saves
//     OUTDIR/prepared.trv and the five exports.
//   text_survey read PREPARED KIND FILE [yes|no|none] [STRINGS]
//     loads PREPARED, reads FILE as KIND (PartsList, CalcPartsList,
//     PartsWeight, LeakWeight, TargetCavityWeight; a parts list asks its
//     question and gets the answer given, none: nobody answers), and prints
//     the result, each message and question (in the language file STRINGS,
//     a strings.json, else as ids) and every value, one a line.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/AppServices.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "model/ProjectFile.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

// The strings of a strings.json: "id": "text" a line, JSON escapes.
std::map<int, std::string> ReadStrings(const std::string& path) {
  std::map<int, std::string> strings;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t open = line.find('"');
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    const std::size_t start = close == std::string::npos ? close : line.find('"', close + 1);
    if (start == std::string::npos) continue;
    std::string text;
    for (std::size_t i = start + 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\' || i + 1 >= line.size()) {
        text += line[i];
        continue;
      }
      const char c = line[++i];
      text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    strings[std::atoi(line.c_str() + open + 1)] = text;
  }
  return strings;
}

class Services : public model::AppServices {
 public:
  std::string LanguageString(int id) override {
    const auto found = strings.find(id);
    return found != strings.end() ? found->second : "[" + std::to_string(id) + "]";
  }
  void ShowMessage(const std::string& text) override { std::cout << "message: " << Line(text) << "\n"; }
  void ShowMessageId(int id) override { std::cout << "message: #" << id << "\n"; }
  CTRELVAProject* MainProject() override { return project; }
  std::string MainDocumentPath() override { return path; }
  static std::string Line(std::string text) {
    for (char& c : text)
      if (c == '\n') c = '|';
    return text;
  }
  std::map<int, std::string> strings;
  CTRELVAProject* project = nullptr;
  std::string path;
};

class Answers : public project::ProjectServices {
 public:
  std::optional<bool> AskYesNo(const std::string& question) override {
    std::cout << "question: " << Services::Line(question) << "\n";
    return answer;
  }
  std::optional<bool> answer;
};

std::unique_ptr<CTRELVAProject> Load(const std::string& path) {
  return model::LoadProjectFile(path).project;
}

// Few values whose text ends in a zero (MODE "sparse").
bool sparse = false;

// A seeded value as the files write it with `decimals`: a third of them
// exactly at those digits, a third with more digits, a third whose text ends
// in a zero ("10.0" for 10.04; with `sparse`, more digits instead).
double Seeded(std::mt19937& random, double low, double high, int decimals) {
  const double scale = decimals == 1 ? 10.0 : 100.0;
  std::uniform_real_distribution<double> value(low, high);
  const double at = std::round(value(random) * scale) / scale;
  switch (random() % 3) {
    case 0: return at;
    case 1: return at + 0.3 / (scale * 10.0);
    case 2:
      if (sparse) return at + 0.3 / (scale * 10.0);
      [[fallthrough]];
    default: return std::round(at * scale / 10.0) * 10.0 / scale + 0.4 / (scale * 10.0);
  }
}

void SetValues(CTRELVAProject& project, unsigned seed) {
  std::mt19937 random(seed);
  const int bands = project.GetBandCount();
  for (int part = 0; part < project.GetPartCount(); ++part) {
    project.GetPart(part)->calcFlag = 1;
    for (int band = 0; band < bands; ++band) {
      const double upper = Seeded(random, 40.0, 70.0, 1), lower = Seeded(random, 0.0, 30.0, 1);
      project.GetPartsTlLimits(1)->DataValue(band, part) = random() % 5 ? upper : 308.0;
      project.GetPartsTlLimits(0)->DataValue(band, part) = random() % 5 ? lower : -307.0;
      project.GetStTlLimits(1)->DataValue(band, part) = upper + 10.0;
      project.GetStTlLimits(0)->DataValue(band, part) = lower + 5.0;
      project.GetPanelDlfLimits(1)->DataValue(band, part) = 0.5 + 0.01 * (band % 7);
      project.GetPanelDlfLimits(0)->DataValue(band, part) = 0.001 * (part % 9 + 1);
    }
  }
  project.InitBaseWeights();
  for (int part = 0; part < project.GetPartCount(); ++part) {
    for (int band = 0; band < bands; ++band) {
      project.GetPartsWeight()->DataValue(band, part) = Seeded(random, 0.0, 3.0, 2);
      if (CVmVecFunc* cavities = project.GetPartCavityWeights(part))
        for (int c = 0; c < cavities->GetSubsystemCount(); ++c) cavities->DataValue(band, c) = Seeded(random, 0.0, 3.0, 2);
      if (CVmVecFunc* leaks = project.GetPartLeakWeights(part))
        for (int c = 0; c < leaks->GetSubsystemCount(); ++c) leaks->DataValue(band, c) = Seeded(random, 0.0, 3.0, 2);
    }
  }
  CVmVecFunc* targets = project.GetTargetCavityWeight();
  for (int band = 0; band < bands; ++band)
    for (int c = 0; c < targets->GetSubsystemCount(); ++c) targets->DataValue(band, c) = Seeded(random, 0.0, 3.0, 2);
}

// Ids that LibreOffice and Gnumeric turn into each other, two by two.
void SetAlikeIds(CTRELVAProject& project) {
  const char* ids[] = {"007", "7", "1.50", "1.5", "+5", "5", "0012", "12", "1E5", "100000"};
  for (int part = 0; part < project.GetPartCount() && part < 10; ++part) project.GetPart(part)->id = ids[part];
}

void PrintValues(CTRELVAProject& project) {
  const int bands = project.GetBandCount();
  for (int part = 0; part < project.GetPartCount(); ++part) {
    const TAG_PARTSGROUP& p = *project.GetPart(part);
    std::cout << "part " << p.id << " [" << p.name << "] " << p.calcFlag << " " << p.commonIndex << " "
              << p.plates.size() << "/" << p.frontCavities.size() << "/" << p.backCavities.size() << "\n";
  }
  auto row = [&](const char* what, const std::string& key, const CVmVecFunc* f, int column) {
    if (!f || column < 0 || column >= f->GetSubsystemCount()) return;
    std::cout << what << " " << key;
    for (int band = 0; band < bands && band < f->GetDataCount(); ++band) {
      char text[40];
      std::snprintf(text, sizeof text, " %.17g", f->DataValue(band, column));
      std::cout << text;
    }
    std::cout << "\n";
  };
  for (int part = 0; part < project.GetPartCount(); ++part) {
    const std::string id = project.GetPart(part)->id;
    row("tl-upper", id, project.GetPartsTlLimits(1), part);
    row("tl-lower", id, project.GetPartsTlLimits(0), part);
    row("sttl-upper", id, project.GetStTlLimits(1), part);
    row("sttl-lower", id, project.GetStTlLimits(0), part);
    row("dlf-upper", id, project.GetPanelDlfLimits(1), part);
    row("dlf-lower", id, project.GetPanelDlfLimits(0), part);
    row("weight", id, project.GetPartsWeight(), part);
    for (const CVmVecFunc* f : {project.GetPartCavityWeights(part), project.GetPartLeakWeights(part)})
      for (int c = 0; f && c < f->GetSubsystemCount(); ++c)
        row(f == project.GetPartCavityWeights(part) ? "cavity-weight" : "leak-weight", id + ":" + std::to_string(c), f, c);
  }
  const CVmVecFunc* targets = project.GetTargetCavityWeight();
  for (int c = 0; targets && c < targets->GetSubsystemCount(); ++c)
    row("target-weight", std::to_string(c), targets, c);
  for (int c = 0; c < project.GetCavityCount(); ++c) std::cout << "cavity " << c << " " << project.GetCavity(c)->name << "\n";
  for (int l = 0; l < project.GetLeakCount(); ++l)
    std::cout << "leak " << l << " " << GetLeakDisplayName(*project.GetLeak(l), &project) << "\n";
}

int Export(const std::string& path, unsigned seed, const std::string& mode, const std::string& out) {
  Services services;
  std::unique_ptr<CTRELVAProject> project = Load(path);
  services.project = project.get();
  model::Context().SetServices(&services);
  if (mode == "alike") SetAlikeIds(*project);
  sparse = mode == "sparse";
  SetValues(*project, seed);
  model::SaveProjectFile(out + "/prepared.trv", *project);
  CProjectManager manager(project.get());
  const bool ok = manager.WritePartsListFile(out + "/PartsList.txt") && manager.WriteCalcPartsListFile(out + "/CalcPartsList.txt") &&
                  manager.WritePartsWeightFile(out + "/PartsWeight.txt") && manager.WriteLeakWeightFile(out + "/LeakWeight.txt") &&
                  manager.WriteTargetCavityWeightFile(out + "/TargetCavityWeight.txt");
  model::Context().Reset();
  return ok ? 0 : 1;
}

int Read(const std::string& prepared, const std::string& kind, const std::string& file, const std::string& answer,
         const std::string& strings) {
  Services services;
  if (!strings.empty()) services.strings = ReadStrings(strings);
  std::unique_ptr<CTRELVAProject> project = Load(prepared);
  services.project = project.get();
  services.path = prepared;
  model::Context().SetServices(&services);
  Answers answers;
  if (answer == "yes") answers.answer = true;
  if (answer == "no") answers.answer = false;
  project::SetProjectServices(&answers);
  CProjectManager manager(project.get());
  int result = -99;  // KIND "none": the project as prepared
  if (kind == "PartsList") result = manager.ReadPartsListFile(file, true);
  if (kind == "CalcPartsList") result = manager.ReadCalcPartsListFile(file);
  if (kind == "PartsWeight") result = manager.ReadPartsWeightFile(file);
  if (kind == "LeakWeight") result = manager.ReadLeakWeightFile(file);
  if (kind == "TargetCavityWeight") result = manager.ReadTargetCavityWeightFile(file);
  std::cout << "result " << result << "\n";
  PrintValues(*project);
  project::SetProjectServices(nullptr);
  model::Context().Reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RegisterModelClasses();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "export")
    return Export(args[1], static_cast<unsigned>(std::stoul(args[2])), args[3], args[4]);
  if (args.size() >= 4 && args[0] == "read")
    return Read(args[1], args[2], args[3], args.size() > 4 ? args[4] : "none", args.size() > 5 ? args[5] : "");
  std::cerr << "usage: text_survey export PROJECT SEED MODE OUTDIR | read PREPARED KIND FILE [yes|no|none] [STRINGS]\n";
  return 2;
}
