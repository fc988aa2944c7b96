#include "SedanWorld.h"

#include <cstdlib>
#include <random>

#include "engine/project/CProjectManager.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/ProjectFile.h"
#include "platform/automation/CreateObject.h"
#include "TestEnv.h"

namespace projecttest {

namespace fs = std::filesystem;

namespace {

fs::path UniqueTempDir(const std::string& stem) {
  std::random_device random;
  fs::path path = fs::temp_directory_path() / (stem + std::to_string(random()) + "-" + std::to_string(random()));
  fs::create_directories(path);
  return path;
}

// Removed when the test program ends.
struct OwnedDir {
  fs::path path;
  ~OwnedDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

// Both seat models with their input powers (Engine shared) and the front
// cabin as target cavity, over the sample copied into `dir`/models.
std::unique_ptr<CTRELVAProject> MakeSedanProject(const fs::path& dir) {
  const fs::path sample = testenv::SourceDir() / "samples" / "sedan";
  fs::create_directories(dir / "models");
  for (const char* name : {"SedanFront.hbx", "SedanRear.hbx", "Engine.txt", "Road.txt", "Wind.txt"})
    fs::copy_file(sample / name, dir / "models" / name, fs::copy_options::overwrite_existing);
  auto project = std::make_unique<CTRELVAProject>(1);
  const auto path = [&dir](const char* name) { return (dir / "models" / name).string(); };
  CHBXProject* front = project->GetHbxProjectGroup()->AddProject(path("SedanFront.hbx"));
  front->SetSeatLocationNumber(1);
  front->SetInputPowerFiles({path("Engine.txt"), path("Road.txt")});
  CHBXProject* rear = project->GetHbxProjectGroup()->AddProject(path("SedanRear.hbx"));
  rear->SetSeatLocationNumber(2);
  rear->SetInputPowerFiles({path("Engine.txt"), path("Wind.txt")});
  project->SetTargetCavityName(kTarget);
  return project;
}

// What the project document does after a successful initialisation.
void FinishInitialisation(CTRELVAProject& project, const std::string& file) {
  project.InitAveragingMatrix(1);
  project.InitBaseWeights();
  project.RaiseStage(STAGE_IMPORTED);
  model::SaveProjectFile(file, project);
}



void RegisterModeller() {
  static OwnedDir registrations{UniqueTempDir("trelva-project-automation-")};
  static const bool written = [] {
    automation::WriteClassRegistration(registrations.path.string(), "HBX.Application", HBX_SERVER_PATH, {});
    return true;
  }();
  (void)written;
  ::setenv("TRELVA_AUTOMATION_PATH", registrations.path.string().c_str(), 1);
}

void SedanTest::SetUp() {
  ProjectManagerTest::SetUp();
  SetClientServices(&client);
  RegisterModeller();
}

std::unique_ptr<CTRELVAProject> SedanTest::LoadInitialisedCopy() {
  const fs::path& world = InitialisedSedan(services);
  for (const char* name : {"Sedan.trv", "[TRELVA]SedanFront.hbx", "[TRELVA]SedanRear.hbx"})
    fs::copy_file(world / name, dir / name);
  services.documentPath = TempPath("Sedan.trv");
  std::unique_ptr<CTRELVAProject> project = model::LoadProjectFile(services.documentPath).project;
  services.mainProject = project.get();
  return project;
}

void SedanTest::TearDown() {
  ::unsetenv("TRELVA_HBX_FAULT");
  SetClientServices(nullptr);
  ProjectManagerTest::TearDown();
}

namespace {
ScriptedProgress initialisationProgress;
}  // namespace

const ScriptedProgress::Record& InitialisationProgress() { return initialisationProgress.record; }

const fs::path& InitialisedSedan(FakeAppServices& services) {
  static OwnedDir world;
  if (!world.path.empty()) return world.path;
  world.path = UniqueTempDir("trelva-project-sedan-");
  const std::string file = (world.path / "Sedan.trv").string();
  const std::string savedPath = services.documentPath;
  CTRELVAProject* savedProject = services.mainProject;
  std::unique_ptr<CTRELVAProject> project = MakeSedanProject(world.path);
  services.documentPath = file;
  services.mainProject = project.get();
  model::ProgressWindows& savedWindows = model::GetProgressWindows();
  model::SetProgressWindows(&initialisationProgress);
  // The modeller logs every member it is sent, and any name it does not know.
  ::setenv("TRELVA_HBX_CALL_LOG", (world.path / "hbx-calls.log").c_str(), 1);
  const int ok = CProjectManager(project.get()).InitProject();
  ::unsetenv("TRELVA_HBX_CALL_LOG");
  model::SetProgressWindows(&savedWindows);
  if (ok) FinishInitialisation(*project, file);
  services.documentPath = savedPath;
  services.mainProject = savedProject;
  if (!ok) ADD_FAILURE() << "the sample could not be initialised";
  return world.path;
}

}  // namespace projecttest
