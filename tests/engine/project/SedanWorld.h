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
#include "model/Progress.h"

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
  // A copy of the initialised sample (project file and working copies) in
  // the test's directory, loaded and made the main document's project.
  std::unique_ptr<CTRELVAProject> LoadInitialisedCopy();
  QuietClient client;
};

// Progress windows that record the step and project lines, the range and the
// bar steps, and press Cancel as the step line `cancelStep` is shown (item 0)
// or as its item-th item line is shown (item 1, 2, ...); without a step, as
// the item-th item line of an operation that shows none is shown.
class ScriptedProgress : public model::ProgressWindows {
 public:
  struct Record {
    std::vector<std::string> stepLines, projectLines;
    int lower = 0, upper = 0, steps = 0, cancelsReported = 0;
  };
  class Window : public model::NullProgress {
   public:
    Window(const std::string& step, int item, Record& record)
        : step_(step), item_(item), record_(record) {}
    void SetRange(int lower, int upper, int step) override {
      model::NullProgress::SetRange(lower, upper, step);
      record_.lower = lower;
      record_.upper = upper;
    }
    void SetText2(const std::string& text, bool update) override {
      model::NullProgress::SetText2(text, update);
      record_.stepLines.push_back(text);
      inStep_ = !step_.empty() && text == step_;
      items_ = 0;
      if (inStep_ && item_ == 0) RequestCancel();
    }
    void SetText3(const std::string& text, bool update) override {
      model::NullProgress::SetText3(text, update);
      record_.projectLines.push_back(text);
    }
    void SetText1(const std::string& text, bool update) override {
      model::NullProgress::SetText1(text, update);
      if ((inStep_ || step_.empty()) && ++items_ == item_) RequestCancel();
    }
    void StepIt() override {
      model::NullProgress::StepIt();
      ++record_.steps;
    }

   private:
    std::string step_;
    int item_;
    Record& record_;
    bool inStep_ = false;
    int items_ = 0;
  };
  explicit ScriptedProgress(std::string cancelStep = std::string(), int cancelItem = -1)
      : step_(std::move(cancelStep)), item_(cancelItem) {}
  model::Progress* OpenProgress(Owner) override {
    if (!window) window = std::make_unique<Window>(step_, item_, record);
    return window.get();
  }
  model::Progress* GetProgress() override { return window.get(); }
  void CloseProgress() override {
    if (window) record.cancelsReported += window->CancelsReported();
    window.reset();
  }
  void OpenMessage() override {}
  void SetMessage(const std::string&) override {}
  void CloseMessage() override {}

  std::unique_ptr<Window> window;
  Record record;

 private:
  std::string step_;
  int item_;
};

// What the progress window showed during the shared initialisation.
const ScriptedProgress::Record& InitialisationProgress();

// A directory holding "Sedan.trv" initialised from the sample, with its
// working copies; made once per test program through the given services.
const std::filesystem::path& InitialisedSedan(FakeAppServices& services);

}  // namespace projecttest
