// Every reader of a file a user names or can place, over the files that
// would hang the program, end it or swell it: each is refused at once, names
// the file, and leaves the project as it was. A reader that waited on a pipe
// or read a file that never ends would hang: an alarm ends the program then,
// so the fault fails the test instead of stalling the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHSEAModelData.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/TextFile.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "model/ProjectFile.h"
#include "platform/elements/LineReader.h"
#include "platform/system/UserFile.h"
#include "platform/workbook/WorkbookReader.h"
#include "ProjectManagerFixture.h"

namespace projecttest {
namespace {

namespace fs = std::filesystem;

// Ends the program when a case takes longer than any refusal may.
class HangGuard {
 public:
  explicit HangGuard(const std::string& what) {
    static std::string current;
    current = "hangs: " + what + "\n";
    message_ = &current;
    ::signal(SIGALRM, [](int) {
      (void)!::write(2, message_->data(), message_->size());
      ::_exit(3);
    });
    ::alarm(20);
  }
  ~HangGuard() { ::alarm(0); }

 private:
  static inline std::string* message_ = nullptr;
};

// Appends to a file for as long as the reader reads (at most 64 MB, so a
// reader that read on would still end): NUL bytes, which no reader takes.
class GrowingFile {
 public:
  explicit GrowingFile(const std::string& path) : path_(path) {
    WriteNuls(4096);
    writer_ = std::thread([this] {
      for (int chunk = 0; chunk < 1024 && !stop_; ++chunk) WriteNuls(65536);
    });
  }
  ~GrowingFile() {
    stop_ = true;
    writer_.join();
  }

 private:
  void WriteNuls(std::size_t count) {
    const std::string zeros(count, '\0');
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, zeros.data(), zeros.size());
    ::close(fd);
  }
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

// A reader of users' files: reads `path` into the project or beside it, and
// tells what it refused with (the message shown, the error thrown) or that
// it read the file.
struct Reader {
  const char* name;
  std::uint64_t bound;
  std::function<std::string(const std::string& path)> read;
};

class UserFilesTest : public SmallProjectTest {};

TEST_F(UserFilesTest, EveryReaderRefusesWhatWouldHangEndOrSwellIt) {
  CProjectManager manager;
  const auto shown = [&](int result) {
    std::string text = result ? "read" : "";
    for (const std::string& message : services.messages) text += message;
    services.messages.clear();
    return text;
  };
  const auto text = [&](int (CProjectManager::*read)(const std::string&)) {
    return [&, read](const std::string& path) { return shown((manager.*read)(path)); };
  };
  const std::vector<Reader> readers = {
      {"parts list", project::TextReader::kMostFileBytes, text(&CProjectManager::ReadPartsListFile)},
      {"calculation parts list", project::TextReader::kMostFileBytes, text(&CProjectManager::ReadCalcPartsListFile)},
      {"parts weights", project::TextReader::kMostFileBytes, text(&CProjectManager::ReadPartsWeightFile)},
      {"leak weights", project::TextReader::kMostFileBytes, text(&CProjectManager::ReadLeakWeightFile)},
      {"target-cavity weights", project::TextReader::kMostFileBytes,
       text(&CProjectManager::ReadTargetCavityWeightFile)},
      {"project file", model::kMostProjectFileBytes,
       [&](const std::string& path) -> std::string {
         const int counter = model::Context().ProcessCounter();
         try {
           model::LoadProjectFile(path);
           return "read";
         } catch (const std::exception& e) {
           return model::Context().ProcessCounter() == counter ? e.what() : "counter moved";
         }
       }},
      {"HSEA export", elements::LineReader::kMaxFileBytes,
       [&](const std::string& path) -> std::string {
         CHSEAModelData data;
         if (CHBXManager::ReadHSEAExport(path, data)) return "read";
         // Refused without a message: the open error names the file.
         elements::LineReader in{fs::path(path)};
         return in.IsOpen() ? "refused, " + path + " opens" : in.OpenError();
       }},
      {"workbook", static_cast<std::uint64_t>(workbook::kMaxWorkbookFileBytes),
       [&](const std::string& path) -> std::string {
         try {
           workbook::ReadWorkbookFile(path);
           return "read";
         } catch (const workbook::Error& e) {
           return e.what();
         }
       }},
  };
  enum class Shape { Pipe, DevZero, Growing, OverBound, Folder };
  const std::pair<Shape, const char*> shapes[] = {{Shape::Pipe, "named pipe"},
                                                  {Shape::DevZero, "link to /dev/zero"},
                                                  {Shape::Growing, "file growing while read"},
                                                  {Shape::OverBound, "file over its bound"},
                                                  {Shape::Folder, "folder"}};
  const std::vector<std::uint8_t> before = model::WriteProjectFile(*project);
  int serial = 0;
  for (const Reader& reader : readers) {
    for (const auto& [shape, shapeName] : shapes) {
      const std::string what = std::string(reader.name) + ", " + shapeName;
      SCOPED_TRACE(what);
      const std::string path = TempPath("file" + std::to_string(++serial) + ".txt");
      std::unique_ptr<GrowingFile> growing;
      switch (shape) {
        case Shape::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        case Shape::DevZero: fs::create_symlink("/dev/zero", path); break;
        case Shape::Growing: growing = std::make_unique<GrowingFile>(path); break;
        case Shape::OverBound:  // sparse: nothing is written
          WriteFile(path, "");
          fs::resize_file(path, reader.bound + 1);
          break;
        case Shape::Folder: fs::create_directory(path); break;
      }
      std::string result;
      {
        HangGuard guard(what);
        result = reader.read(path);
      }
      growing.reset();
      EXPECT_NE(result.substr(0, 4), "read") << result;
      EXPECT_NE(result.find(path), std::string::npos) << result;
      EXPECT_EQ(model::WriteProjectFile(*project), before);
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
}

}  // namespace
}  // namespace projecttest
