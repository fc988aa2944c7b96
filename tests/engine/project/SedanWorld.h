#pragma once
// The sample vehicle as the end-to-end tests use it: the sample copied into a
// directory, a project over both seat models, the modeller registered as the
// hbx-server process, and one initialised project shared by the update tests.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ProjectManagerFixture.h"
#include "engine/clients/ClientServices.h"

namespace projecttest {

inline constexpr const char* kTarget = "Front Cabin-C";

class QuietClient : public ClientServices {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void Sleep(std::chrono::milliseconds) override {}
  std::vector<std::string> messages;
};

// Both seat models with their input powers (Engine shared) and the front
// cabin as target cavity, over the sample copied into `dir`/models.
std::unique_ptr<CTRELVAProject> MakeSedanProject(const std::filesystem::path& dir);

// What the project document does after a successful initialisation.
void FinishInitialisation(CTRELVAProject& project, const std::string& file);

// Registers hbx-server as "HBX.Application" for this process (once).
void RegisterModeller();

// A test over the sample with the modeller registered and quiet client services.
class SedanTest : public ProjectManagerTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  QuietClient client;
};

// A directory holding "Sedan.trv" initialised from the sample, with its
// working copies; made once per test program through the given services.
const std::filesystem::path& InitialisedSedan(FakeAppServices& services);

}  // namespace projecttest
