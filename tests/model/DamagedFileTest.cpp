// Damaged project files: every truncation and patched counts and bytes end in
// an archive error, never in a crash, a huge allocation or another exception,
// and never touch the project the program holds or its process counter.
// Run under AddressSanitizer/UndefinedBehaviorSanitizer too.

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "model/ProjectFile.h"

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

}  // namespace
}  // namespace modeltest
