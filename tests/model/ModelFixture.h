#pragma once
// A small, complete, deterministic project world for the model tests: fake
// application services and a builder of a project that holds every record
// kind, every result, weight and limit kind, a process tree with own targets
// and comments, mirrored names and a long comment.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/AppServices.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"

namespace modeltest {

class FakeServices : public model::AppServices {
 public:
  std::string LanguageString(int id) override { return "S" + std::to_string(id); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowMessageId(int id) override { messages.push_back("#" + std::to_string(id)); }
  CTRELVAProject* MainProject() override { return mainProject; }
  std::string MainDocumentPath() override { return documentPath; }
  int NotifyClientWindow(int code) override {
    notified.push_back(code);
    return 1;
  }
  void LockApp() override { ++locks; }
  void UnlockApp() override { --locks; }
  bool GetBandAverageAc(std::vector<double>& out, CProcess&, int lo, int hi) override {
    lastRange = {lo, hi};
    out = bandAverages;
    return haveEngine;
  }

  CTRELVAProject* mainProject = nullptr;
  std::string documentPath;
  std::vector<std::string> messages;
  std::vector<int> notified;
  int locks = 0;
  bool haveEngine = true;
  std::vector<double> bandAverages;
  std::pair<int, int> lastRange{0, 0};
};

// Resets the program-wide model state and installs fake services for the
// duration of a test.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterModelClasses();
    model::Context().Reset();
    model::Context().SetServices(&services);
  }
  void TearDown() override { model::Context().Reset(); }

  FakeServices services;
};

// A project as the document makes a new one (children, stage 10, the
// default averaging matrix).
std::unique_ptr<CTRELVAProject> MakeNewProject();

// The rich fixture: 11 bands (1/3 octave, 100 Hz to 1 kHz), 5 plates, 4
// cavities, 5 faces, 3 parts groups (one shared), 2 mirrored leaks, plate
// connections, 2 HBX projects, 2 input-power configurations, an edited
// averaging matrix, Base and Target with results of every kind, a derived
// automatic case with a manual case below it, own targets, comments (one of
// 300 bytes), limit functions of every kind, a 3D model element and edited
// settings.
std::unique_ptr<CTRELVAProject> MakeRichProject();
// The same world over two octave bands (125 and 250 Hz) and without the two
// manual cases: a short file for the byte-by-byte damage sweeps.
std::unique_ptr<CTRELVAProject> MakeCompactProject();

// Fills every value of a function with distinct, awkward doubles.
void FillValues(CMElement& function, double seed);

std::vector<std::uint8_t> Save(const CTRELVAProject& project);

}  // namespace modeltest
