// The one reader of users' files, and the cut of a text quoted in a message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/system/TextCut.h"
#include "platform/system/UserFile.h"

namespace {

namespace fs = std::filesystem;

class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("trelva-userfile-" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Each is refused before it is opened, saying what it is, the file named.
TEST_F(UserFileTest, RefusesWhatIsNoRegularFileSayingWhatItIs) {
  const std::string folder = Path("folder"), pipe = Path("pipe"), socket = Path("socket"),
                    link = Path("zero"), missing = Path("missing");
  fs::create_directory(folder);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", link);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  using Reason = sys::UserFileError::Reason;
  const struct {
    std::string path;
    Reason reason;
    const char* text;
  } cases[] = {
      {folder, Reason::NotRegular, "it is a folder, not a regular file"},
      {pipe, Reason::NotRegular, "it is a named pipe, not a regular file"},
      {socket, Reason::NotRegular, "it is a socket, not a regular file"},
      {link, Reason::NotRegular, "it is a device, not a regular file"},
      {"/proc/self/status", Reason::NotRegular, "it is a system file whose size is unknown, not a regular file"},
      {missing, Reason::CannotOpen, std::strerror(ENOENT)},
  };
  for (const auto& c : cases) {
    try {
      sys::ReadUserFile(c.path, 1 << 20);
      ADD_FAILURE() << c.path << " read";
    } catch (const sys::UserFileError& e) {
      EXPECT_EQ(e.reason(), c.reason) << c.path;
      EXPECT_EQ(e.path(), c.path);
      EXPECT_NE(std::string(e.what()).find(c.path + ": " + c.text), std::string::npos) << e.what();
    }
  }
  ::close(fd);
}

// A file that grows after it was opened is read to its size at opening; a
// file over its bound is refused before a byte is read, naming the bound.
TEST_F(UserFileTest, ReadsToItsSizeAtOpeningAndNoFileOverItsBound) {
  const std::string path = Path("grows.txt");
  std::ofstream(path, std::ios::binary) << "abc";
  sys::UserFile file = sys::UserFile::Open(path, 3);
  std::ofstream(path, std::ios::binary | std::ios::app) << "defgh";
  EXPECT_EQ(file.Size(), 3u);
  char bytes[16];
  EXPECT_EQ(file.Read(bytes, sizeof bytes), 3u);
  EXPECT_EQ(file.Read(bytes, sizeof bytes), 0u);
  EXPECT_EQ(sys::UserFile::Open(path, 8).ReadUpTo(2), "ab");
  // An empty file is empty, a file that grows from empty is read as it was.
  const std::string empty = Path("empty.txt");
  std::ofstream(empty, std::ios::binary).flush();
  sys::UserFile grows = sys::UserFile::Open(empty, 8);
  std::ofstream(empty, std::ios::binary | std::ios::app) << "late";
  EXPECT_EQ(grows.ReadRest(), "");
  try {
    sys::ReadUserFile(path, 7);
    ADD_FAILURE() << "read over its bound";
  } catch (const sys::UserFileError& e) {
    EXPECT_EQ(e.reason(), sys::UserFileError::Reason::TooLarge);
    EXPECT_EQ(std::string(e.what()),
              "cannot read " + path + ": the file is larger than 7 bytes, the most a file of its kind may be");
  }
  EXPECT_EQ(sys::ReadUserFile(path, 8), "abcdefgh");
  fs::resize_file(path, (std::uint64_t{256} << 20) + 1);  // sparse
  try {
    sys::CheckUserFile(path, std::uint64_t{256} << 20);
    ADD_FAILURE() << "checked over its bound";
  } catch (const sys::UserFileError& e) {
    EXPECT_EQ(e.BoundText(), "256 MB");
  }
}

TEST(TextCut, CutsAfterTheMostCharactersNeverInsideAUtf8Sequence) {
  const struct {
    std::string text;
    std::size_t most;
    std::string cut;
  } cases[] = {
      {"ab", 2, "ab"},
      {"abc", 2, "ab\u2026"},
      {"\u00e4\u00f6\u00fc", 2, "\u00e4\u00f6\u2026"},                  // two bytes each
      {"\u30c9\u30a2\u30c9\u30a2", 3, "\u30c9\u30a2\u30c9\u2026"},      // three bytes each
      {"\xFF\xFE" "ab", 1, "\xFF\u2026"},                                // a byte that is no UTF-8 counts as one
      {"a\xE3\x81", 2, "a\xE3\u2026"},                                   // a sequence broken off
      {std::string(1000, 'x'), text::kMostQuotedChars, std::string(text::kMostQuotedChars, 'x') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::CutForMessage(c.text, c.most), c.cut) << c.text;
}

}  // namespace
