// Damaged project files: every truncation and patched counts and bytes end in
// an archive error, never in a crash, a huge allocation or another exception,
// and never touch the project the program holds or its process counter.
// Run under AddressSanitizer/UndefinedBehaviorSanitizer too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "BytesRead.h"
#include "ModelFixture.h"
#include "PeakMemory.h"
#include "TestEnv.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/ProjectFile.h"
#include "platform/elements/CVmVecFunc.h"

namespace modeltest {
namespace {

class DamagedFileTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    file = Save(*MakeCompactProject());
    open = MakeCompactProject();
    services.mainProject = open.get();
    model::Context().SetProcessCounter(1234);
    openBytes = Save(*open);
  }

  // Reads damaged bytes: fine when accepted, an ArchiveError otherwise.
  // Returns whether it was rejected.
  bool Read(const std::vector<std::uint8_t>& bytes) {
    try {
      model::ReadProjectFile(bytes);
      model::Context().SetProcessCounter(1234);
      return false;
    } catch (const archive::ArchiveError&) {
      EXPECT_EQ(model::Context().ProcessCounter(), 1234);
      return true;
    }
  }

  void ExpectOpenProjectUntouched() {
    model::Context().SetProcessCounter(1234);
    EXPECT_EQ(Save(*open), openBytes);
  }

  std::vector<std::uint8_t> file;
  std::unique_ptr<CTRELVAProject> open;
  std::vector<std::uint8_t> openBytes;
};

TEST_F(DamagedFileTest, EveryTruncationIsRejected) {
  for (std::size_t size = 0; size < file.size(); ++size) {
    const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    ASSERT_TRUE(Read(cut)) << "a file cut at " << size << " of " << file.size() << " was accepted";
  }
  ExpectOpenProjectUntouched();
}

// Every 32-bit field may be a count: a huge and a negative value
// written over each offset in turn.
TEST_F(DamagedFileTest, PatchedCountsAreRejectedOrHarmless) {
  const std::uint32_t values[] = {0x7FFFFFFFu, 0xFFFFFFFFu};
  for (std::uint32_t value : values) {
    for (std::size_t at = 0; at + 4 <= file.size(); ++at) {
      std::vector<std::uint8_t> patched = file;
      for (int b = 0; b < 4; ++b) patched[at + static_cast<std::size_t>(b)] = (value >> (8 * b)) & 0xFF;
      Read(patched);
    }
  }
  ExpectOpenProjectUntouched();
}

TEST_F(DamagedFileTest, FlippedBytesAreRejectedOrHarmless) {
  for (std::size_t at = 0; at < file.size(); ++at) {
    std::vector<std::uint8_t> patched = file;
    patched[at] ^= 0x5A;
    Read(patched);
  }
  ExpectOpenProjectUntouched();
}

// Crafted files that are well formed but hold counts that would make the
// reader build gigabytes: each is refused with a message that says why, in
// little memory, and the open project stays as it was.
TEST_F(DamagedFileTest, CraftedCountsAreRefusedInLittleMemory) {
  auto withBands = [] {
    auto project = MakeNewProject();
    project->SetBands(3, 100.0, 5000.0);  // 18 bands
    return project;
  };
  auto manyHbx = [&] {
    auto project = withBands();
    for (int i = 0; i < 1001; ++i) project->GetHbxProjectGroup()->AddProject(nullptr);
    project->GetIPConfigGroup()->FindOrAddConfig("IP1", project->GetBandCount());
    return Save(*project);
  };
  auto manyConfigs = [&] {
    auto project = withBands();
    project->GetHbxProjectGroup()->AddProject(nullptr);
    for (int i = 0; i < 1001; ++i)
      project->GetIPConfigGroup()->FindOrAddConfig("IP" + std::to_string(i), project->GetBandCount());
    return Save(*project);
  };
  // A Base case of version 11 holding a weights group: reading builds the
  // panel and plate weights, parts x plates x bands values (72 million here).
  auto oldCaseWeights = [&] {
    auto project = withBands();
    for (int i = 0; i < 2000; ++i) {
      TAG_SUBSYSTEM plate;
      plate.name = "P" + std::to_string(i);
      project->AddSubsystem(SUBSYSTEM_PLATE, plate);
      TAG_PARTSGROUP part;
      part.id = std::to_string(i);
      project->AddPart(part);
    }
    project->GetProcess(PROC_BASE)->m_pWeights =
        std::make_unique<CMElement>("Parts Weight Group", nullptr, ET_WEIGHT_GROUP);
    std::vector<std::uint8_t> bytes = Save(*project);
    const std::string name = CProcess::kClassName;
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    EXPECT_NE(at, bytes.end());
    at[static_cast<std::ptrdiff_t>(name.size())] = 11;  // the first case written is the Base
    return bytes;
  };
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    const char* message;
  };
  const Case cases[] = {
      {"1001 HBX projects", manyHbx, "1001 HBX projects, more than a project may hold"},
      {"1001 configurations", manyConfigs, "1001 input-power configurations"},
      {"old case, 2000 parts x 2000 plates", oldCaseWeights, "more than a case may hold"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = c.make();
    std::string message;
    const double rise = trelvatest::PeakRiseMiB([&] {
      try {
        model::ReadProjectFile(bytes);
      } catch (const archive::ArchiveError& e) {
        message = e.what();
      }
    });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    EXPECT_LT(rise, 100.0) << c.what;
    EXPECT_EQ(model::Context().ProcessCounter(), 1234) << c.what;
  }
  ExpectOpenProjectUntouched();
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A check of the records read names the file and the record at fault, and no
// byte offset, since no one value is.
TEST_F(DamagedFileTest, RefusedRecordsNameFileAndRecord) {
  struct Case {
    const char* what;
    std::function<void(CTRELVAProject&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"face cavity", [](CTRELVAProject& p) { p.m_CavityFaces[1]->cavity = 99; },
       "cavity face 1: cavity index 99 out of range"},
      {"group plate", [](CTRELVAProject& p) { p.m_PartsGroups[0]->plates.push_back(-2); },
       "parts group 0 \"101\": plate index -2"},
      {"leak plate", [](CTRELVAProject& p) { p.m_Leaks[1]->plate = 40; }, "leak 1 \"Slit_R\": plate index 40"},
      // Values the program never writes: every number it stores is finite.
      {"weight", [](CTRELVAProject& p) { p.GetPartCavityWeights(0)->DataValue(1, 2) = kNaN; },
       "\"[0]Base / Parts Weight Group / 101\" at 250 Hz, column 2: NaN"},
      {"limit", [](CTRELVAProject& p) { p.GetPartsTlLimits(1)->DataValue(0, 1) = kInf; },
       "\"Parts TL Limits\" at 125 Hz, column \"102 Carpet\": inf"},
      {"result of a derived case",
       [](CTRELVAProject& p) {
         CProcess* child = dynamic_cast<CProcess*>(p.GetProcess(PROC_BASE)->GetChild(0));
         child->FindOrCreateTL(p.m_PartsGroups, p.GetBandCount())->DataValue(0, 2) = -kInf;
       },
       "\"[0]Base / [7]Auto St / TL\" at 125 Hz, column \"#UP01 User Trim\": -inf"},
      {"frequency of a result", [](CTRELVAProject& p) { p.GetProcess(PROC_BASE)->FindTL()->SetDataIndex(1, kNaN); },
       "\"[0]Base / TL\", frequency of point 1: NaN"},
      {"plate area", [](CTRELVAProject& p) { p.m_Subsystems[SUBSYSTEM_PLATE][3]->area = kNaN; },
       "plate 3 \"Roof\": area: NaN"},
      {"leak depth", [](CTRELVAProject& p) { p.m_Leaks[1]->depth = kInf; }, "leak 1 \"Slit_R\": depth: inf"},
      {"averaging factor", [](CTRELVAProject& p) { p.m_AveMatrix[0][1] = kNaN; },
       "the averaging matrix, row 0, column 1: NaN"},
      {"band weight", [](CTRELVAProject& p) { p.GetIPConfigGroup()->GetConfig(0)->m_BandWeights[1] = kInf; },
       "input-power configuration \"IP1\": band weight 1: inf"},
      {"HBX project entry", [](CTRELVAProject& p) { p.GetIPConfigGroup()->GetConfig(1)->m_ProjectIndexes[0] = kNaN; },
       "input-power configuration \"IP2\": HBX project entry 0: NaN"},
  };
  const std::string path = ::testing::TempDir() + "refused-records.trv";
  for (const Case& c : cases) {
    auto project = MakeCompactProject();
    c.damage(*project);
    model::SaveProjectFile(path, *project);
    try {
      model::LoadProjectFile(path);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const archive::ArchiveError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(path + ": ", 0), 0u) << c.what << ": " << text;
      EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
      EXPECT_EQ(text.find("offset"), std::string::npos) << c.what << ": " << text;
    }
  }
  std::remove(path.c_str());
}

// A file that is no project is refused on its first bytes, the rest unread;
// a project is read whole however long the file.
TEST_F(DamagedFileTest, FileOfZerosIsRefusedOnItsFirstBytes) {
  const testenv::ScratchFolder scratch("damaged-");
  const std::string zeros = (scratch.Path() / "zeros.trv").string();
  { std::ofstream(zeros, std::ios::binary); }
  std::filesystem::resize_file(zeros, std::uint64_t{64} << 20);  // sparse
  std::string message = "read";
  const std::uint64_t read = trelvatest::BytesRead([&] {
    try {
      model::LoadProjectFile(zeros);
    } catch (const archive::ArchiveError& e) {
      message = e.what();
    }
  });
  EXPECT_NE(message.find("the file holds no project"), std::string::npos) << message;
  EXPECT_LT(read, 1u << 20);
  ExpectOpenProjectUntouched();

  // Bytes after a project that ends in the first bytes stay unread: the
  // project opens the same (its bytes after written again), and a note tells
  // of them (the shell's tests).
  const std::string padded = (scratch.Path() / "padded.trv").string();
  std::ofstream(padded, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::filesystem::resize_file(padded, std::uint64_t{64} << 20);
  std::unique_ptr<CTRELVAProject> project;
  const std::uint64_t paddedRead = trelvatest::BytesRead([&] { project = model::LoadProjectFile(padded).project; });
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(Save(*project), file);
  EXPECT_LT(paddedRead, 1u << 20);
}

}  // namespace
}  // namespace modeltest
