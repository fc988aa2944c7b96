#include "ProjectManagerFixture.h"

#include <fstream>
#include <iterator>
#include <random>

#include "model/ModelContext.h"
#include "model/CProcess.h"

namespace projecttest {

std::string FakeAppServices::LanguageString(int id) {
  switch (id) {
    case 2100: return "Cannot copy [%s] to [%s].";
    case 2187: return "Text Files (*.txt)|*.txt||";
    case 2380: return "%s:\n%s";
    case 2381: return "line %d field %d \"%s\" -> %s";
    case 2382: return "+%d";
    case 2400: return "line %d field %d \"%s\" %s";
    case 2401: return "line %d \"%s\" %s";
    case 2402: return "name?";
    case 2403: return "id?";
    case 2404: return "form?";
    case 2405: return "line %d empty";
    case 2398: return "lines %d-%d beyond %d";
    case 2399: return "line %d ends after %d of %d";
    case 2406: return "again";
    case 2407: return "refused %s line %d \"%s\" %s";
    case 2408: return "utf8?";
    case 2409: return "parts?";
    case 2430: return "not a regular file: %s %s";
    case 2431: return "larger than its bound: %s %s";
    case 2432: return "no memory: %s";
    case 2433: return "cannot open: %s %s";
    case 2434: return "cannot read: %s %s";
    case 2435: return "name > %d";
    case 2461: return "line %d field %d \"%s\" stays %s";
    case 2462: return "line %d freq %s as band %d (%s)";
    case 2463: return "not written %s: \"%s\"";
    case 2600: return "no limit";
    case 2601: return "not %s but %s";
    case 2602: return "PartsList";
    case 2603: return "CalcPartsList";
    case 2604: return "PartsWeight";
    case 2605: return "LeakWeight";
    case 2606: return "TargetCavityWeight";
    case 2607: return "heading of %s? %s";
    case 2608: return "spaces?";
    case 2609: return "no part?";
    case 2610: return "lower > upper";
    case 2611: return "line %d heading %d fields, band lines %d";
    case 2612: return "%d deselected: %s";
    case 2750: return "%d deleted: %s;";
    case 2756: return " %d added: %s";
    case 2751: return "ask %s\n%s\n%s";
    case 2752: return "respelled?\n%s";
    case 2753: return "line %d %s for %s (%s)";
    case 2754: return " undo?";
    case 2900: return "%d to delete: %s;";
    case 2901: return " %d to add: %s";
    case 2902: return " held %s/%s";
    case 2755: return "line %d field %d \"%s\" as %s kept %s, type %s as %s";
    default: return "S" + std::to_string(id);
  }
}

void ProjectManagerTest::SetUp() {
  RegisterModelClasses();
  model::Context().Reset();
  model::Context().SetServices(&services);
  project::SetProjectServices(&projectServices);
  model::SetProgressWindows(&windows);
  std::random_device random;
  dir = std::filesystem::temp_directory_path() /
        ("trelva-project-" + std::to_string(random()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(dir);
}

void ProjectManagerTest::TearDown() {
  model::SetProgressWindows(nullptr);
  project::SetProjectServices(nullptr);
  model::Context().Reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string ProjectManagerTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ProjectManagerTest::WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace projecttest
