#include "platform/registry/Store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using registry::Key;
using registry::Store;
using registry::Value;

constexpr const char* kCompany = "Software\\Velmora";
constexpr const char* kSettings = "Software\\Velmora\\TRELVA2\\Settings";

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("registry-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    if (!users_.empty()) fs::remove_all(users_);
  }

  // A folder that the user of SaidByAUser owns and reaches: under the
  // temporary folder when everyone may search its way, else under /tmp.
  fs::path UsersFolder() {
    fs::path parent = fs::absolute(fs::temp_directory_path());
    for (fs::path p = parent;; p = p.parent_path()) {
      struct stat st{};
      if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) {
        parent = "/tmp";
        break;
      }
      if (p == p.root_path()) break;
    }
    users_ = parent / dir_.filename().string().replace(0, 13, "registry-user");
    fs::remove_all(users_);
    fs::create_directories(users_);
    if (::geteuid() == 0 && ::chown(users_.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "not given";
    ::chmod(users_.c_str(), 0755);
    return users_;
  }

  std::string FilePath() const { return (dir_ / "sub" / "registry.reg").string(); }
  std::string FileText() const {
    std::ifstream in(FilePath());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteText(const std::string& text) {
    fs::create_directories(fs::path(FilePath()).parent_path());
    std::ofstream(FilePath()) << text;
  }

  fs::path dir_;
  fs::path users_;
};

// Runs `body` in a child process, as user and group 65534 when this test
// runs as root (as CI does), so that the rights of files and folders count;
// else as this user. What the child said comes back, or why it said nothing.
std::string SaidByAUser(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(99);
    std::string said;
    try {
      said = body();
    } catch (const std::exception& e) {
      said = std::string("threw: ") + e.what();
    }
    const bool whole = ::write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(whole ? 0 : 98);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child failed (" + std::to_string(status) + "): " + said;
  return said;
}

// The names in `folder`, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Why the store says a change is not written: its stage, the system's error
// and the folder it names; "none".
std::string Described(const std::optional<registry::ChangeRefusal>& why) {
  if (!why) return "none";
  using Stage = sys::FileWriteError::Stage;
  using Lock = registry::ChangeRefusal::Lock;
  const char* stage = why->stage() == Stage::ReadOnly ? "read-only" : why->stage() == Stage::Refused ? "refused"
                      : why->stage() == Stage::Create ? "create" : "write";
  const std::string folder = why->folder().empty() ? "" : " in " + why->folder();
  const Lock lock = why->LockFault();
  const std::string lockFile = lock == Lock::Link         ? ", the lock file a link"
                               : lock == Lock::NotRegular ? ", the lock file " + sys::KindText(why->LockKind())
                               : lock == Lock::NotWritable ? ", the lock file not writable"
                                                           : "";
  return std::string(stage) + " " + std::strerror(why->errnum()) + folder + lockFile;
}

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheFile) {
  const std::string awkward = "C:\\Projekte\\\"x\"\n\ttab\x01 \xE8\xBB\x8A";
  {
    Store store(FilePath());
    store.WriteDWord(kCompany, "Language", 17);
    store.WriteDWord(kCompany, "Big", 0xFFFFFFFFu);
    store.WriteString(kSettings, "DIFF_TL", "3.0");
    store.WriteString(kSettings, "odd \"name\"", awkward);
    store.WriteString(kSettings, "", "default value");
    store.WriteString(kSettings, "Number as text", "9");
  }
  Store store(FilePath());
  EXPECT_EQ(store.Read(kCompany, "Language"), Value::DWord(17));
  EXPECT_EQ(store.ReadDWord(kCompany, "Big"), 0xFFFFFFFFu);
  EXPECT_EQ(store.ReadString(kSettings, "DIFF_TL"), "3.0");
  EXPECT_EQ(store.ReadString(kSettings, "odd \"name\""), awkward);
  EXPECT_EQ(store.ReadString(kSettings, ""), "default value");
  // The type is kept: a text holding a number is not a DWORD, nor the reverse.
  EXPECT_EQ(store.ReadDWord(kSettings, "Number as text"), std::nullopt);
  EXPECT_EQ(store.ReadString(kCompany, "Language"), std::nullopt);
  EXPECT_EQ(store.SkippedLines(), 0u);

  const std::string text = FileText();
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Language\"=dword:00000011\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("\"DIFF_TL\"=\"3.0\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("@=\"default value\"\n"), std::string::npos) << text;
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndPathsTakeEitherSeparator) {
  Store store(FilePath());
  store.WriteDWord("Software\\Velmora", "AutoCheckLastVer", 1);
  store.WriteDWord("/software/VELMORA/", "autochecklastver", 0);
  EXPECT_EQ(store.ReadDWord("SOFTWARE/velmora", "AUTOCHECKLASTVER"), 0u);
  EXPECT_EQ(store.ValueNames(kCompany), std::vector<std::string>{"AutoCheckLastVer"});
  EXPECT_THROW(store.ReadDWord("Software\\\\Velmora", "x"), std::invalid_argument);
  EXPECT_THROW(store.ReadDWord("", "x"), std::invalid_argument);
  EXPECT_THROW(store.WriteDWord("Software\nVelmora", "x", 1), std::invalid_argument);
}

TEST_F(RegistryTest, ReadingAMissingKeyCreatesNothing) {
  Store store(FilePath());
  EXPECT_FALSE(Key::Open(store, kSettings).has_value());
  EXPECT_EQ(store.ReadString(kSettings, "DIFF_TL"), std::nullopt);
  EXPECT_TRUE(store.ValueNames(kSettings).empty());
  EXPECT_FALSE(fs::exists(FilePath()));

  store.WriteDWord(kCompany, "Language", 9);
  EXPECT_FALSE(Key::Open(store, kSettings).has_value());
  EXPECT_FALSE(store.KeyExists(kSettings));
  EXPECT_EQ(FileText().find("Settings"), std::string::npos);
}

TEST_F(RegistryTest, KeysOpenCreateEnumerateAndDelete) {
  Store store(FilePath());
  Key settings = Key::Create(store, kSettings);
  EXPECT_TRUE(store.KeyExists(kSettings));
  EXPECT_TRUE(store.KeyExists("Software\\Velmora\\TRELVA2"));  // a parent exists implicitly
  settings.WriteDWord("MIN_ITN", 1);
  settings.WriteDWord("MAX_ITN", 40);
  Key::Create(store, "Software\\Velmora\\TRELVA\\Recent File List");
  EXPECT_EQ(store.SubKeys(kCompany), (std::vector<std::string>{"TRELVA2", "TRELVA"}));

  auto opened = Key::Open(store, "software\\velmora\\trelva2\\settings");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->ValueNames(), (std::vector<std::string>{"MIN_ITN", "MAX_ITN"}));
  EXPECT_TRUE(opened->DeleteValue("min_itn"));
  EXPECT_FALSE(opened->DeleteValue("MIN_ITN"));
  EXPECT_EQ(opened->ReadDWord("MAX_ITN"), 40u);
  EXPECT_EQ(opened->ReadDWord("MIN_ITN"), std::nullopt);
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheRestIsRead) {
  WriteText(
      "Windows Registry Editor Version 5.00\n"
      "\"orphan\"=dword:00000001\n"                      // value before any key
      "[HKEY_CURRENT_USER\\Software\\Velmora]\r\n"        // CRLF line ends are fine
      "\"Language\"=dword:00000011\r\n"
      "\"Broken\"=dword:xyz\n"
      "\"Toolong\"=dword:123456789\n"
      "\"Unclosed\"=\"abc\n"
      "\"BadEscape\"=\"a\\qb\"\n"
      "\"Trailing\"=\"a\" junk\n"
      "\"Hex\"=hex:01,02\n"
      "; a comment\n"
      "garbage line\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
      "\"Foreign\"=dword:00000001\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\TRELVA2\\Settings]\n"
      "\"DIFF_AC\"=\"1.0\"\n"
      "\"AutoCheckLastVer\"=dword:0\n");
  Store store(FilePath());
  EXPECT_EQ(store.ReadDWord(kCompany, "Language"), 17u);
  EXPECT_EQ(store.ReadString(kSettings, "DIFF_AC"), "1.0");
  EXPECT_EQ(store.ReadDWord(kSettings, "AutoCheckLastVer"), 0u);
  for (const char* name : {"orphan", "Broken", "Toolong", "Unclosed", "BadEscape", "Trailing", "Hex"})
    EXPECT_EQ(store.Read(kCompany, name), std::nullopt) << name;
  EXPECT_FALSE(store.KeyExists("Software\\Other"));
  EXPECT_EQ(store.SkippedLines(), 10u);  // the foreign section's value goes with its header

  // A write keeps every good value and drops the damaged lines.
  store.WriteDWord(kCompany, "AutoCheckLastVer", 1);
  EXPECT_EQ(store.ReadDWord(kCompany, "Language"), 17u);
  EXPECT_EQ(store.ReadString(kSettings, "DIFF_AC"), "1.0");
  EXPECT_EQ(store.SkippedLines(), 0u);
}

// A key's section may come back later in a hand-edited file, and a name may
// come again: the later value wins in the place of the first.
TEST_F(RegistryTest, ARepeatedSectionOrNameKeepsTheFirstPlaceAndTheLastValue) {
  std::string many = "[HKEY_CURRENT_USER\\Software\\Velmora\\Many]\n";
  for (int i = 0; i < 100; ++i) many += "\"N" + std::to_string(i % 40) + "\"=dword:" + std::to_string(i) + "\n";
  WriteText(
      "[HKEY_CURRENT_USER\\Software\\Velmora]\n"
      "\"A\"=\"1\"\n"
      "\"B\"=dword:00000002\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\TRELVA2\\Settings]\n"
      "\"DIFF_TL\"=\"3.0\"\n"
      "[HKEY_CURRENT_USER\\software\\VELMORA]\n"
      "\"a\"=dword:00000005\n"
      "\"C\"=\"x\\ty\"\n" + many);
  Store store(FilePath());
  EXPECT_EQ(store.ValueNames(kCompany), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(store.Read(kCompany, "A"), Value::DWord(5));
  EXPECT_EQ(store.ReadString(kCompany, "c"), "x\ty");
  EXPECT_EQ(store.ReadString(kSettings, "DIFF_TL"), "3.0");
  const std::string manyKey = "Software\\Velmora\\Many";
  EXPECT_EQ(store.ValueNames(manyKey).size(), 40u);
  EXPECT_EQ(store.ValueNames(manyKey).front(), "N0");
  EXPECT_EQ(store.ReadDWord(manyKey, "N0"), 0x80u);  // the last "N0" was dword:80
  EXPECT_EQ(store.SkippedLines(), 0u);
  // A write keeps that order, with the new value after the key's others.
  store.WriteDWord(kCompany, "D", 4);
  EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\Software\\Velmora]\n\"A\"=dword:00000005\n"
                            "\"B\"=dword:00000002\n\"C\"=\"x\\ty\"\n\"D\"=dword:00000004\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Velmora\\TRELVA2\\Settings]\n"),
            std::string::npos) << FileText();
  EXPECT_EQ(Store(FilePath()).ReadDWord(manyKey, "N39"), 0x79u);
}

// The notes a user wrote in the file stay where they were when the program
// rewrites it: above the section or value they precede, a deleted value's
// above what followed it, the last ones at the end.
TEST_F(RegistryTest, CommentLinesSurviveARewrite) {
  WriteText(
      "; TRELVA settings, kept in my dotfiles\n"
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "; the company key\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora]\n"
      "; 17 for Japanese\n"
      "\"Language\"=dword:00000011\n"
      "  ; indented note\r\n"
      "\"Old\"=dword:00000001\n"
      "\"AutoCheckLastVer\"=dword:00000001\n"
      "; set again\n"
      "\"language\"=dword:00000012\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
      "; in a section not read\n"
      "\"Foreign\"=dword:1\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\TRELVA2\\Settings]\n"
      "\"DIFF_TL\"=\"3.0\"\n"
      ";; the end");
  {
    Store store(FilePath());
    EXPECT_EQ(store.ReadDWord(kCompany, "Language"), 18u);
    store.WriteDWord(kCompany, "Language", 9);
    EXPECT_TRUE(store.DeleteValue(kCompany, "Old"));
    store.WriteString(kSettings, "DIFF_AC", "1.0");
  }
  const std::string expected =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "; TRELVA settings, kept in my dotfiles\n"
      "; the company key\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora]\n"
      "; 17 for Japanese\n"
      "; set again\n"
      "\"Language\"=dword:00000009\n"
      "; indented note\n"
      "\"AutoCheckLastVer\"=dword:00000001\n"
      "\n"
      "; in a section not read\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\TRELVA2\\Settings]\n"
      "\"DIFF_TL\"=\"3.0\"\n"
      "\"DIFF_AC\"=\"1.0\"\n"
      "\n"
      ";; the end\n";
  EXPECT_EQ(FileText(), expected);
  // Read and written again by another program, the file stays as it is.
  Store again(FilePath());
  again.WriteDWord(kCompany, "Language", 17);
  again.WriteDWord(kCompany, "Language", 9);
  EXPECT_EQ(FileText(), expected);
}

TEST_F(RegistryTest, ConcurrentWritersKeepEachOthersValues) {
  constexpr int kPerWriter = 40;
  auto writer = [this](const std::string& prefix) {
    Store store(FilePath());  // each writer has its own store, as two programs would
    for (int i = 0; i < kPerWriter; ++i) store.WriteDWord(kCompany, prefix + std::to_string(i), i);
  };
  // One writer in another process, two on threads of this one.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    writer("proc");
    ::_exit(0);
  }
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  Store store(FilePath());
  EXPECT_EQ(store.ValueNames(kCompany).size(), 3u * kPerWriter);
  for (const char* prefix : {"a", "b", "proc"})
    for (int i = 0; i < kPerWriter; ++i)
      EXPECT_EQ(store.ReadDWord(kCompany, prefix + std::to_string(i)), static_cast<std::uint32_t>(i));
  // Nothing but the file and its lock file remains in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(FilePath()).parent_path()),
                          fs::directory_iterator()), 2);
}

// A refused change removes the lock file it made while programs wait for
// that lock: each of them then takes the lock at the name again, so no two
// changes run at once and no counted change is lost.
TEST_F(RegistryTest, ChangesRefusedWhileOthersWaitLoseNoOtherChange) {
  constexpr int kRounds = 150;
  Store(FilePath()).WriteDWord(kCompany, "Count", 0);
  fs::remove(FilePath() + ".lock");
  const auto program = [&](bool refuses) {
    return [&, refuses] {
      Store store(FilePath());
      for (int i = 0; i < kRounds; ++i) {
        if (refuses) {
          try {
            store.Change([](registry::RegFile&) -> bool { throw std::runtime_error("refused"); });
          } catch (const std::runtime_error&) {
          }
          continue;
        }
        store.Change([&](registry::RegFile& file) {
          const auto count = file.Find(registry::NormalizeKeyPath(kCompany), "Count");
          file.Set(registry::NormalizeKeyPath(kCompany), "Count", Value::DWord(count->dword + 1));
          return true;
        });
      }
      return 0;
    };
  };
  std::vector<pid_t> children;
  for (const bool refuses : {true, false, true, false, true, false}) {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        ::_exit(program(refuses)());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        ::_exit(1);
      }
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Store(FilePath()).ReadDWord(kCompany, "Count"), 3u * kRounds);
}

// A settings file of 1 MB for each 1,000 keys of 20 values.
std::string LargeSettingsText(std::uint32_t language, int keys = 2000) {
  std::string text = "[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Language\"=dword:0000001" +
                     std::to_string(language - 16) + "\n";
  for (int key = 0; key < keys; ++key) {
    text += "[HKEY_CURRENT_USER\\Software\\Velmora\\Bulk" + std::to_string(key) + "]\n";
    for (int i = 0; i < 20; ++i) text += "\"Value" + std::to_string(i) + "\"=\"" + std::string(40, 'v') + "\"\n";
  }
  return text;
}

// Lookups answer from the file as parsed once for each state of it, shared
// by every store of the program: a change of another program and one of this
// store are seen, the file is not read again for a lookup.
TEST_F(RegistryTest, TheFileIsParsedOncePerChange) {
  WriteText(LargeSettingsText(17));
  Store first(FilePath());
  EXPECT_EQ(first.ReadDWord(kCompany, "Language"), 17u);
  const auto bytesRead = [] {
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value)
      if (field == "rchar:") return value;
    return std::uint64_t{0};
  };
  const std::uint64_t before = bytesRead();
  for (int i = 0; i < 50; ++i) {
    Store other(FilePath());
    EXPECT_EQ(other.ReadString("Software\\Velmora\\Bulk" + std::to_string(i), "Value1"), std::string(40, 'v'));
    EXPECT_EQ(first.ReadDWord(kCompany, "Language"), 17u);
  }
  EXPECT_LT(bytesRead() - before, std::uint64_t{1} << 20);
  // Another program's change, written in place.
  WriteText(LargeSettingsText(18));
  EXPECT_EQ(first.ReadDWord(kCompany, "Language"), 18u);
  // This program's own change.
  first.WriteDWord(kCompany, "Language", 19);
  EXPECT_EQ(Store(FilePath()).ReadDWord(kCompany, "Language"), 19u);
#if !defined(__SANITIZE_ADDRESS__)
  // Without the memory to parse the file a lookup finds nothing; no
  // allocation failure reaches the caller. In a fresh process of one thread
  // (the arenas of threads that ran before would serve beyond the cap).
  WriteText(LargeSettingsText(20, 14000));  // near the bound
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TRELVA_TEST_CAPPED_SETTINGS", FilePath().c_str(), 1);
    ::execl("/proc/self/exe", "test_registry", "--gtest_filter=RegistryCap.LookupUnderAMemoryCap", nullptr);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "signal " + std::to_string(WTERMSIG(status)));
#endif
}

// The process TheFileIsParsedOncePerChange starts: a lookup with memory for
// little more than the file's text.
TEST(RegistryCap, LookupUnderAMemoryCap) {
  const char* file = std::getenv("TRELVA_TEST_CAPPED_SETTINGS");
  if (file == nullptr) GTEST_SKIP() << "run by TheFileIsParsedOncePerChange";
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  statm >> pages;
  const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                     fs::file_size(file) + (1 << 20);
  const rlimit limit{cap, cap};
  ::setrlimit(RLIMIT_AS, &limit);
  try {
    const bool empty = !Store(file).ReadDWord(kCompany, "Language").has_value();
    ::_exit(empty ? 0 : 2);
  } catch (...) {
    ::_exit(1);
  }
}

TEST_F(RegistryTest, DefaultPathFollowsTheEnvironment) {
  struct Env {
    const char* registry;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Env cases[] = {
      {"/tmp/r.reg", "/cfg", "/home/u", "/tmp/r.reg"},
      {"", "/cfg", "/home/u", "/cfg/Velmora/registry.reg"},
      {nullptr, "relative", "/home/u", "/home/u/.config/Velmora/registry.reg"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/Velmora/registry.reg"},
  };
  auto set = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  };
  for (const auto& c : cases) {
    set("TRELVA_REGISTRY", c.registry);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(Store::DefaultPath(), c.expected);
  }
}

TEST_F(RegistryTest, UnwritableFileIsAnErrorNotACrash) {
  // The registry path is a folder: the write cannot replace it.
  fs::create_directories(FilePath());
  Store store(FilePath());
  EXPECT_THROW(store.WriteDWord(kCompany, "Language", 9), registry::RegistryError);
  EXPECT_EQ(store.ReadDWord(kCompany, "Language"), std::nullopt);
}

// A settings file that is there but not read (a file past the bound, a named
// pipe, a folder, one the user may not read) reads as empty without waiting,
// says why, and a change never replaces it: the settings a file too large to
// read holds are not lost.
TEST_F(RegistryTest, ARefusedFileReadsEmptySaysWhyAndIsNeverOverwritten) {
  using Reason = sys::UserFileError::Reason;
  using Kind = sys::UserFileError::Kind;
  struct Case {
    const char* what;
    std::function<void()> make;
    Reason reason;
    Kind kind;
  };
  const std::string file = FilePath();
  const Case cases[] = {
      {"past the bound",
       [&] {
         WriteText("");
         fs::resize_file(file, Store::kMostFileBytes + 1);  // sparse
       },
       Reason::TooLarge, Kind::None},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, Reason::NotRegular, Kind::NamedPipe},
      {"a folder", [&] { fs::create_directories(file); }, Reason::NotRegular, Kind::Folder},
      {"not to be read",
       [&] {
         WriteText("[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Language\"=dword:00000011\n");
         fs::permissions(file, fs::perms::none);
       },
       Reason::CannotOpen, Kind::None},
  };
  const auto state = [&] {
    struct stat st{};
    ::stat(file.c_str(), &st);
    return std::tuple(st.st_ino, st.st_size, st.st_mode);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fs::path(file).parent_path());
    fs::create_directories(fs::path(file).parent_path());
    c.make();
    if (c.reason == Reason::CannotOpen && ::access(file.c_str(), R_OK) == 0) continue;  // root reads it
    const auto before = state();
    ::alarm(20);  // a read that waited for a writer ends the program
    Store store(file);
    EXPECT_EQ(store.ReadDWord(kCompany, "Language"), std::nullopt);
    const std::optional<sys::UserFileError> why = store.Unreadable();
    ASSERT_TRUE(why.has_value());
    EXPECT_EQ(why->reason(), c.reason);
    EXPECT_EQ(why->kindOf(), c.kind);
    EXPECT_EQ(why->path(), file);
    EXPECT_THROW(store.WriteDWord(kCompany, "Language", 9), registry::RegistryError);
    EXPECT_THROW(Key::Create(store, kCompany), registry::RegistryError);
    EXPECT_THROW(store.DeleteValue(kCompany, "Language"), registry::RegistryError);
    ::alarm(0);
    EXPECT_EQ(state(), before) << "the file was replaced or changed";
    // Refused before anything is made: no lock file, no temporary beside it.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
      beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{fs::path(file).filename().string()});
  }
  // A file that is read, or not there, is not refused.
  fs::remove_all(fs::path(file).parent_path());
  EXPECT_FALSE(Store(file).Unreadable().has_value());
  Store(file).WriteDWord(kCompany, "Language", 17);
  EXPECT_FALSE(Store(file).Unreadable().has_value());
  // A path through a file, which is no folder.
  EXPECT_EQ(Store(file + "/registry.reg").Unreadable()->errnum(), ENOTDIR);
}

// Why a change would not be written is known before any is tried (the
// program's start says it, also when it changes nothing), a change refused
// for it makes nothing (no lock file, no temporary, nothing where a link
// leads) and leaves the file as it was, and the reason goes with its cause,
// without a change. As a user, for whom the rights count.
TEST_F(RegistryTest, WhyAChangeWouldNotBeWrittenIsKnownBeforeAnyAndGoesWithItsCause) {
  const fs::path base = UsersFolder();
  const fs::path folder = base / "Velmora";
  const fs::path file = folder / "registry.reg";
  const fs::path lock = file.string() + ".lock";
  const auto mode = [](const fs::path& p, mode_t m) { return [p, m] { ::chmod(p.c_str(), m); }; };
  struct Case {
    const char* what;
    bool written;  // a change was written before: the lock file is there
    std::function<void()> make, unmake;
    std::string why;
  };
  const std::string denied = std::strerror(EACCES);
  const Case cases[] = {
      {"a read-only file", false, mode(file, 0444), mode(file, 0644), "read-only " + denied},
      {"a read-only file changed before", true, mode(file, 0444), mode(file, 0644), "read-only " + denied},
      {"a folder that may not be written", false, mode(folder, 0555), mode(folder, 0755),
       "create " + denied + " in " + folder.string()},
      {"a folder that may not be written, changed before", true, mode(folder, 0555), mode(folder, 0755),
       "create " + denied + " in " + folder.string()},
      {"a settings folder that cannot be made", false,
       [&] {
         fs::remove_all(folder);
         ::chmod(base.c_str(), 0555);
       },
       mode(base, 0755), "create " + denied + " in " + base.string()},
      {"a folder at the lock file's name", false, [&] { fs::create_directory(lock); },
       [&] { fs::remove(lock); }, "create " + std::string(std::strerror(EISDIR)) + ", the lock file " +
                                      sys::KindText(sys::UserFileError::Kind::Folder)},
      {"a link at the lock file's name", false, [&] { fs::create_symlink(base / "elsewhere", lock); },
       [&] { fs::remove(lock); }, "create " + std::string(std::strerror(ELOOP)) + ", the lock file a link"},
      // Its own fault: the folder, which may be written, is not named.
      {"a lock file that may not be written", true, mode(lock, 0444), mode(lock, 0644),
       "create " + denied + ", the lock file not writable"},
  };
  const std::string said = SaidByAUser([&] {
    std::string lines;
    for (const Case& c : cases) {
      fs::remove_all(folder);
      fs::create_directory(folder);
      std::ofstream(file) << "[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Language\"=dword:00000011\n";
      if (c.written) Store(file.string()).WriteDWord(kCompany, "Written", 1);
      c.make();
      const auto listing = [&] {
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(base))
          text += entry.path().lexically_relative(base).string() + " ";
        std::ifstream in(file);
        return text + std::string(std::istreambuf_iterator<char>(in), {});
      };
      const std::string before = listing();
      std::string line = std::string(c.what) + ": " + Described(Store(file.string()).Unwritable());
      try {
        Store(file.string()).WriteDWord(kCompany, "Language", 9);
        line += " | written";
      } catch (const registry::RegistryError&) {
        line += " | refused";
      }
      line += " | " + Described(Store(file.string()).Unwritable());
      line += listing() == before ? " | kept" : " | made or changed: " + listing();
      c.unmake();
      line += " | " + Described(Store(file.string()).Unwritable());
      Store(file.string()).WriteDWord(kCompany, "Language", 9);
      line += Store(file.string()).ReadDWord(kCompany, "Language") == 9u ? " | written\n" : " | not written\n";
      lines += line;
    }
    return lines;
  });
  std::string expected;
  for (const Case& c : cases)
    expected += std::string(c.what) + ": " + c.why + " | refused | " + c.why + " | kept | none | written\n";
  EXPECT_EQ(said, expected);
}

// A change that fails while the file is written (past the size a process
// may write here; a full disk alike) leaves the file as it was and nothing
// beside it, and the store says why until a change is written: a look at the
// file and its folder would not show it.
TEST_F(RegistryTest, AChangeThatFailsWhileWrittenIsSaidUntilOneIsWritten) {
  const fs::path folder = UsersFolder();
  const fs::path file = folder / "registry.reg";
  const std::string settings = "[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Language\"=dword:00000011\n";
  const std::string said = SaidByAUser([&] {
    std::ofstream(file) << settings;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit usual{};
    ::getrlimit(RLIMIT_FSIZE, &usual);
    const rlimit small{8, usual.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string line;
    try {
      Store(file.string()).WriteDWord(kCompany, "Language", 9);
      line = "written";
    } catch (const registry::RegistryError&) {
      line = "refused";
    }
    line += " | " + Described(Store(file.string()).Unwritable()) + " | " + Joined(NamesIn(folder));
    ::setrlimit(RLIMIT_FSIZE, &usual);
    line += " | " + Described(Store(file.string()).Unwritable());
    Store(file.string()).WriteDWord(kCompany, "Language", 9);
    return line + " | " + Described(Store(file.string()).Unwritable());
  });
  const std::string tooLarge = "write " + std::string(std::strerror(EFBIG));
  EXPECT_EQ(said, "refused | " + tooLarge + " | registry.reg | " + tooLarge + " | none");
}

// A change that would take the file past the bound it is read up to is
// refused like a failed write: the file stays as it was, readable, and
// changes that keep it within the bound are still made.
TEST_F(RegistryTest, AChangePastTheBoundIsRefusedAndTheFileStaysReadable) {
  // As the store writes it: the company key and texts up to just below the bound.
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velmora]\n"
                     "\"Language\"=dword:00000011\n\n[HKEY_CURRENT_USER\\Software\\Velmora\\Bulk]\n";
  const std::string line = "\"V\"=\"" + std::string(1000, 'v') + "\"\n";
  for (int i = 0; text.size() + 2 * line.size() < Store::kMostFileBytes; ++i)
    text += "\"V" + std::to_string(i) + line.substr(2);
  // The last text fills the file up to 10 bytes below the bound.
  text += "\"Z\"=\"" + std::string(Store::kMostFileBytes - 10 - text.size() - 8, 'z') + "\"\n\n";
  ASSERT_EQ(text.size(), Store::kMostFileBytes - 10);
  WriteText(text);
  Store store(FilePath());
  ASSERT_EQ(store.ReadDWord(kCompany, "Language"), 17u);
  EXPECT_THROW(store.WriteString(kCompany, "Recent", std::string(200, 'r')), registry::RegistryError);
  EXPECT_THROW(store.WriteString("Software\\Velmora\\Another", "x", "y"), registry::RegistryError);
  EXPECT_EQ(FileText(), text);
  EXPECT_EQ(NamesIn(fs::path(FilePath()).parent_path()), std::vector<std::string>{"registry.reg"})
      << "a refused change leaves nothing beside the file";
  EXPECT_EQ(Store(FilePath()).ReadDWord(kCompany, "Language"), 17u);
  // A change of the same size is made.
  store.WriteDWord(kCompany, "Language", 9);
  EXPECT_EQ(Store(FilePath()).ReadDWord(kCompany, "Language"), 9u);
  EXPECT_FALSE(Store(FilePath()).Unreadable().has_value());
  // One that makes the file the bound exactly is made and read back; a byte
  // more is refused.
  const std::string z = *store.ReadString("Software\\Velmora\\Bulk", "Z");
  store.WriteString("Software\\Velmora\\Bulk", "Z", z + std::string(10, 'z'));
  EXPECT_EQ(fs::file_size(FilePath()), Store::kMostFileBytes);
  EXPECT_EQ(Store(FilePath()).ReadString("Software\\Velmora\\Bulk", "Z")->size(), z.size() + 10);
  EXPECT_FALSE(Store(FilePath()).Unreadable().has_value());
  EXPECT_THROW(store.WriteString("Software\\Velmora\\Bulk", "Z", z + std::string(11, 'z')), registry::RegistryError);
  EXPECT_EQ(fs::file_size(FilePath()), Store::kMostFileBytes);
}

}  // namespace
