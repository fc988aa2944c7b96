#pragma once
// The world of the project manager's tests: fake application services (messages,
// language strings, main project and path), fake project services (scripted file
// dialogs, a 3D model document that records what it was asked), a screenless
// progress window, and a small project with every record kind the manager reads.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/project/ProjectServices.h"
#include "model/AppServices.h"
#include "model/CTRELVAProject.h"
#include "model/Progress.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "SmallProject.h"

namespace projecttest {

class FakeAppServices : public model::AppServices {
 public:
  std::string LanguageString(int id) override;
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowMessageId(int id) override { messages.push_back("#" + std::to_string(id)); }
  CTRELVAProject* MainProject() override { return mainProject; }
  std::string MainDocumentPath() override { return documentPath; }

  CTRELVAProject* mainProject = nullptr;
  std::string documentPath;
  std::vector<std::string> messages;
};

class FakeHighlightTarget : public project::HighlightTarget {
 public:
  void SetSelection(const CVmSubsystemTable& names) override { selections.push_back(names.Names()); }
  void SetDefaultColors() override { ++defaultColors; }
  void UpdateAllViews(int hint) override { hints.push_back(hint); }

  std::vector<std::vector<std::string>> selections;
  int defaultColors = 0;
  std::vector<int> hints;
};

class FakeProjectServices : public project::ProjectServices {
 public:
  void BeginWaitCursor() override { ++waitDepth; ++waitShown; }
  void EndWaitCursor() override { --waitDepth; }
  bool AskFilePath(const project::FileDialogRequest& request, std::string& path) override {
    requests.push_back(request);
    if (answers.empty()) return false;
    path = answers.front();
    answers.erase(answers.begin());
    return !path.empty();
  }
  std::optional<bool> AskYesNo(const std::string& question) override {
    questions.push_back(question);
    if (yesNo.empty()) return std::nullopt;
    const std::optional<bool> answer = yesNo.front();
    yesNo.erase(yesNo.begin());
    return answer;
  }
  project::HighlightTarget* Find3DModelDocument() override { return modelOpen ? &model : nullptr; }
  void SetDocumentModified() override { ++modified; }
  void UpdateDocumentViews(int hint) override { hints.push_back(hint); }

  int waitDepth = 0;
  int waitShown = 0;
  // The paths the dialogs answer in turn; an empty one is a cancelled dialog.
  std::vector<std::string> answers;
  std::vector<project::FileDialogRequest> requests;
  // The answers to the questions asked in turn; none left: nobody to ask.
  std::vector<std::optional<bool>> yesNo;
  std::vector<std::string> questions;
  bool modelOpen = false;
  FakeHighlightTarget model;
  int modified = 0;
  std::vector<int> hints;
};

// Installs the fakes and a temporary directory for the length of a test.
class ProjectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string TempPath(const std::string& name) const { return (dir / name).string(); }
  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& text);

  FakeAppServices services;
  FakeProjectServices projectServices;
  model::NullProgressWindows windows;
  std::filesystem::path dir;
};


// A test on the small project, installed as the main document's project.
class SmallProjectTest : public ProjectManagerTest {
 protected:
  void SetUp() override {
    ProjectManagerTest::SetUp();
    project = MakeSmallProject();
    services.mainProject = project.get();
  }
  std::unique_ptr<CTRELVAProject> project;
};


}  // namespace projecttest
