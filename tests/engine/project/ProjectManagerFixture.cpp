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

std::unique_ptr<CTRELVAProject> MakeSmallProject() {
  auto p = std::make_unique<CTRELVAProject>(1);
  p->SetBands(3, 100.0, 200.0);
  const char* plates[] = {"Dash", "Floor", "Roof", "Motor", "Pump"};
  for (int i = 0; i < 5; ++i)
    p->AddSubsystem(SUBSYSTEM_PLATE, {0, i >= 3 ? 1 : 0, plates[i], i, 10.0 + i, 1.0 + i});
  const char* cavities[] = {"Cabin-C", "Engine", "Trunk"};
  for (int i = 0; i < 3; ++i)
    p->AddSubsystem(SUBSYSTEM_CAVITY, {0, 0, cavities[i], 5 + i, 2.0 + i, 8.0 + i});
  p->AddCavityFace({0, 0, 1});
  p->AddCavityFace({1, 0, 2});
  p->AddCavityFace({2, 0, -1});
  p->AddPart({1, "10", "Insulator", -1, {0, 1}, {0}, {1, 2}});
  p->AddPart({1, "20", "Carpet", -1, {1}, {0}, {2}});
  p->AddPart({0, "30", "Empty", -1, {}, {}, {}});
  p->AddLeak({0, "S1", 0, 0, 0.2, 0.01, 1e3});
  p->AddLeak({0, "S2", 0, 1, 0.3, 0.02, 2e3});
  p->AddLeak({0, "S3", 0, 0, 0.4, 0.03, 3e3});
  // Row j, column i: from plate i to plate j.
  p->m_PlateConnections.assign(5, std::vector<std::uint8_t>(5, 0));
  p->m_PlateConnections[0][3] = 1;  // Motor -> Dash
  p->m_PlateConnections[3][0] = 1;  // Dash -> Motor
  p->m_PlateConnections[1][4] = 2;  // Pump -> Floor
  p->m_PlateConnections[0][1] = 1;  // Floor -> Dash
  p->m_PlateConnections[1][0] = 1;  // Dash -> Floor
  p->SetTargetCavityName("Cabin-C");
  p->SetTargetCavities({0});
  p->InitBaseWeights();
  p->InitAveragingMatrix(1);
  return p;
}

}  // namespace projecttest
