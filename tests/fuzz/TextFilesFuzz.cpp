// Fuzz target of the five text-file readers (parts list, calculation parts
// list, parts, leak and target-cavity weights). The first byte of an input
// chooses the reader, the rest is the file, read into the tests' small
// project. Beyond a crash, a hang or a sanitizer report, a read that breaks
// what the readers promise traps:
// - a refused file (result 0) leaves the project as it was;
// - a part's id and name are UTF-8 without NUL; its common index names another
//   part of the list or is -1; its members are plates and cavities of the
//   project; there are no more parts than a project file may hold;
// - no weight or limit read is a NaN or an infinity;
// - every message shown is UTF-8 without NUL.
// The messages are formatted with the argument kinds each string id takes, so
// that the formatting of the notes runs as in the program.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "engine/project/SmallProject.h"
#include "model/AppServices.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "model/ProjectLimits.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/system/Utf8.h"
#include "resources/StringCatalog.h"

namespace {

bool IsCleanText(const std::string& text) {
  return text.find('\0') == std::string::npos && text::IsValidUtf8(text);
}

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Messages are checked as they are shown; each string id is a format of the
// argument kinds the program passes for it.
class Services : public model::AppServices {
 public:
  std::string LanguageString(int id) override {
    std::string format = "#" + std::to_string(id);
    if (const auto kinds = resources::ExpectedKinds(id)) {
      for (char kind : *kinds) format += kind == 'd' ? " %d" : kind == 'f' ? " %g" : " %s";
    }
    return format;
  }
  void ShowMessage(const std::string& text) override { Require(IsCleanText(text)); }
  CTRELVAProject* MainProject() override { return project; }

  CTRELVAProject* project = nullptr;
};

// Everything a read may change, for the check that a refused file changes
// nothing (not const: the limit functions are fetched through the project).
std::string State(CTRELVAProject& project) {
  std::string state;
  for (const auto& part : project.m_PartsGroups) {
    state += part->id + '\t' + part->name + '\t' + std::to_string(part->commonIndex) + '\t' +
             std::to_string(part->calcFlag);
    for (const std::vector<int>* list : {&part->plates, &part->frontCavities, &part->backCavities}) {
      state += '|';
      for (int member : *list) state += std::to_string(member) + ',';
    }
    state += '\n';
  }
  auto values = [&](const CVmVecFunc* function) {
    if (!function) return;
    for (int band = 0; band < function->GetDataCount(); ++band) {
      for (int column = 0; column < function->GetSubsystemCount(); ++column) {
        const double value = function->DataValue(band, column);
        Require(std::isfinite(value));
        char text[40];
        std::snprintf(text, sizeof text, "%a,", value);
        state += text;
      }
    }
    state += '\n';
  };
  // The weight functions follow the part list only once the parts-group
  // editor's OK brings them up to date, so they are looked at by part index
  // while they still match it.
  values(project.GetPartsTlLimits(1));
  values(project.GetPartsTlLimits(0));
  values(project.GetPartsWeight());
  values(project.GetTargetCavityWeight());
  for (int part = 0; part < project.GetPartCount() && part < 3; ++part) {
    values(project.GetPartCavityWeights(part));
    values(project.GetPartLeakWeights(part));
  }
  return state;
}

void CheckParts(const CTRELVAProject& project) {
  const int count = project.GetPartCount();
  Require(count <= model::kMaxParts);
  for (int i = 0; i < count; ++i) {
    const TAG_PARTSGROUP& part = *project.GetPart(i);
    Require(IsCleanText(part.id) && IsCleanText(part.name));
    const int common = part.commonIndex;
    Require(common == -1 || (common >= 0 && common < count && common != i));
    for (int plate : part.plates) Require(plate >= 0 && plate < project.GetPlateCount());
    for (const std::vector<int>* list : {&part.frontCavities, &part.backCavities}) {
      for (int cavity : *list) Require(cavity >= 0 && cavity < project.GetCavityCount());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Services services;
  static project::ProjectServices projectServices;
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("trelva-fuzz-text-" + std::to_string(::getpid()) + ".txt"))
                                      .string();
  static const bool ready = [] {
    RegisterModelClasses();
    model::Context().Reset();
    model::Context().SetServices(&services);
    project::SetProjectServices(&projectServices);
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;

  const int reader = data[0] % 5;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  std::unique_ptr<CTRELVAProject> project = projecttest::MakeSmallProject();
  services.project = project.get();
  const std::string before = State(*project);
  CProjectManager manager(project.get());
  int result = 0;
  switch (reader) {
    case 0: result = manager.ReadPartsListFile(path); break;
    case 1: result = manager.ReadCalcPartsListFile(path); break;
    case 2: result = manager.ReadPartsWeightFile(path); break;
    case 3: result = manager.ReadLeakWeightFile(path); break;
    default: result = manager.ReadTargetCavityWeightFile(path); break;
  }
  std::remove(path.c_str());
  Require(result == 0 || result == 1);
  CheckParts(*project);
  const std::string after = State(*project);
  if (result == 0) Require(after == before);
  services.project = nullptr;
  return 0;
}
