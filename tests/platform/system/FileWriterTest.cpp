// Every writer of the program's files against what other programs and users
// can do in the folder it writes to: a link placed where a temporary goes,
// several programs saving one file at once, a save killed half-way, a
// temporary of another machine's save held by a POSIX or an
// open-file-description lock. Every save succeeds, the file written is a
// regular file, and the user's other files are left as they were.

#include "platform/system/FileWriter.h"

#include "TestEnv.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/TextFile.h"
#include "platform/archive/Archive.h"
#include "platform/automation/CreateObject.h"
#include "platform/registry/Store.h"
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookFile.h"
#include "servers/hbx/Exports.h"
#include "servers/hbx/ProjectFile.h"
#include "servers/hbx/SeaModel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Writer {
  const char* name;
  std::string fileName;                    // the file it writes in the scratch folder
  std::vector<std::string> oldTemporaries;  // fixed names its temporaries once had
  std::function<void(const fs::path& folder, int round)> save;  // throws on failure
  std::string input = {};                   // a file of the user's it reads, put there first
};

std::vector<Writer> Writers() {
  return {
      {"file writer", "plain.bin", {}, [](const fs::path& d, int round) {
         sys::WriteWholeFile((d / "plain.bin").string(), "round " + std::to_string(round));
       }},
      {"project save", "p.trv", {}, [](const fs::path& d, int round) {
         const std::vector<std::uint8_t> bytes(64, static_cast<std::uint8_t>(round));
         archive::WriteFileAtomic((d / "p.trv").string(), bytes);
       }},
      {"text export", "Parts.txt", {"Parts.txt.tmp~"}, [](const fs::path& d, int round) {
         project::TextWriter text;
         text << "part\t" << std::to_string(round);
         text.EndLine();
         project::TextFileError error;
         if (!text.Save((d / "Parts.txt").string(), error)) throw std::runtime_error(error.message);
       }},
      {"workbook export", "Book.xlsx", {}, [](const fs::path& d, int round) {
         workbook::Workbook book;
         book.AddSheet("Sheet1").SetNumber(1, 1, round);
         workbook::WriteXlsx(book, (d / "Book.xlsx").string());
       }},
      {"settings store", "registry.reg", {}, [](const fs::path& d, int round) {
         registry::Store((d / "registry.reg").string()).WriteString("Software\\Trelva", "round", std::to_string(round));
       }},
      {"class registration", "Trelva.Probe.json", {"Trelva.Probe.json.tmp"}, [](const fs::path& d, int round) {
         automation::WriteClassRegistration(d.string(), "Trelva.Probe", "probe" + std::to_string(round), {}, false);
       }},
      {"modeller export", "model.hsea", {"model.hsea.part"}, [](const fs::path& d, int round) {
         hbx::writeTextFile((d / "model.hsea").string(), "#HSEA\t" + std::to_string(round) + "\n");
       }},
      {"modeller project", "model.hbx", {}, [](const fs::path& d, int round) {
         hbx::Project project;
         project.defaultTarget = round;
         hbx::saveProject(project, (d / "model.hbx").string());
       }},
      {"HBX working copy", "[TRELVA]Front.hbx", {"[TRELVA]Front.hbx.part"}, [](const fs::path& d, int) {
         CProjectManager manager(nullptr);
         if (!manager.CopyToWorkingCopy((d / "Front.hbx").string(), (d / "[TRELVA]Front.hbx").string()))
           throw std::runtime_error("not copied");
       }, "Front.hbx"},
  };
}

// The names in the folder that are not `except`.
std::vector<std::string> Others(const fs::path& folder, const std::vector<std::string>& except) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(except.begin(), except.end(), name) == except.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A writer's own leftovers and bookkeeping: its lock file (the settings
// store's), nothing else.
std::vector<std::string> Expected(const Writer& w, std::vector<std::string> more = {}) {
  more.push_back(w.fileName);
  if (!w.input.empty()) more.push_back(w.input);
  if (w.fileName == "registry.reg") more.push_back("registry.reg.lock");
  return more;
}

// A child process that runs `body` and ends with its result, without the
// parent's exit handlers.
pid_t Child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int result = 1;
    try {
      result = body();
    } catch (...) {
    }
    ::_exit(result);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One byte through a pipe: the child tells it is ready.
struct Signal {
  int fds[2] = {-1, -1};
  Signal() { EXPECT_EQ(::pipe(fds), 0); }
  ~Signal() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void Give() const { (void)!::write(fds[1], "x", 1); }
  // False when none comes within a minute (a child that died first).
  bool Take() const {
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    return ::poll(&ready, 1, 60000) == 1 && ::read(fds[0], &c, 1) == 1;
  }
};

TEST(FileWriter, ALinkWhereATemporaryGoesIsNeverWrittenThrough) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const testenv::ScratchFolder scratch("writer-links-");
    const fs::path d = scratch.Path();
    if (!w.input.empty()) Put(d / w.input, "the user's model");
    Put(d / "Precious.txt", "the user's own");
    std::vector<std::string> links = w.oldTemporaries;
    links.push_back(w.fileName + ".trelva-save-0123456789abcdef.tmp");
    for (const std::string& link : links) fs::create_symlink(d / "Precious.txt", d / link);
    for (int round = 0; round < 2; ++round) {  // a new file, then one that is there
      EXPECT_NO_THROW(w.save(d, round));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d / w.fileName)));
    }
    EXPECT_EQ(Slurp(d / "Precious.txt"), "the user's own");
    for (const std::string& link : links) EXPECT_TRUE(fs::is_symlink(d / link)) << link;
    links.push_back("Precious.txt");
    EXPECT_EQ(Others(d, Expected(w, links)), std::vector<std::string>{});
  }
}

// Several programs saving one file at once, each write removing the stale
// temporaries of the file first: no save removes another's temporary.
TEST(FileWriter, ProgramsSavingOneFileAtOnceAllSucceed) {
  constexpr int kPrograms = 4;
  constexpr int kSaves = 10;
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const testenv::ScratchFolder scratch("writer-together-");
    const fs::path d = scratch.Path();
    if (!w.input.empty()) Put(d / w.input, "the user's model");
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p)
      children.push_back(Child([&] {
        int failed = 0;
        for (int i = 0; i < kSaves; ++i) {
          try {
            w.save(d, i);
          } catch (...) {
            ++failed;
          }
        }
        return failed;
      }));
    int failed = 0;
    for (pid_t child : children) failed += Wait(child);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d / w.fileName)));
    EXPECT_EQ(Others(d, Expected(w)), std::vector<std::string>{});
  }
}

// A save killed half-way leaves its temporary; the next save removes it.
// A temporary another program holds by a POSIX or an open-file-description
// lock (an NFS client's save, seen on the machine serving the folder) is a
// save going on and stays, until that program lets go.
TEST(FileWriter, KilledSavesLeftoversGoLockedTemporariesStay) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const testenv::ScratchFolder scratch("writer-leftovers-");
    const fs::path d = scratch.Path();
    if (!w.input.empty()) Put(d / w.input, "the user's model");
    const std::string target = (d / w.fileName).string();
    ASSERT_NO_THROW(w.save(d, 0));

    // Killed with its temporary written half.
    // Children still running when a check gives up are ended with it.
    std::vector<pid_t> running;
    const auto endRunning = [&running] {
      for (pid_t pid : running) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
      running.clear();
    };
    struct AtEnd {
      std::function<void()> run;
      ~AtEnd() { run(); }
    } atEnd{endRunning};

    Signal ready;
    const pid_t killed = Child([&] {
      sys::FileWriter writer(target);
      writer.Write("half a fi");
      ready.Give();
      ::pause();
      return 0;
    });
    running.push_back(killed);
    ASSERT_TRUE(ready.Take());
    ::kill(killed, SIGKILL);
    running.clear();
    EXPECT_EQ(Wait(killed), 128 + SIGKILL);
    ASSERT_EQ(Others(d, Expected(w)).size(), 1u);

    // Held by another machine's save: a POSIX lock, an open-file-description lock.
    struct Held {
      const char* kind;
      int command;
      std::string name;
    };
    const std::vector<Held> held = {
        {"POSIX", F_SETLK, w.fileName + ".trelva-save-aaaaaaaaaaaaaaaa.tmp"},
        {"OFD", F_OFD_SETLK, w.fileName + ".trelva-save-bbbbbbbbbbbbbbbb.tmp"},
    };
    Signal locked, release;
    std::vector<pid_t> holders;
    for (const Held& h : held) {
      Put(d / h.name, "another machine's save");
      holders.push_back(Child([&] {
        const int fd = ::open((d / h.name).c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool held = fd >= 0 && ::fcntl(fd, h.command, &lock) == 0;
        locked.Give();
        release.Take();
        return held ? 0 : 2;
      }));
      running.push_back(holders.back());
      ASSERT_TRUE(locked.Take()) << h.kind;
    }
    std::vector<std::string> heldNames;
    for (const Held& h : held) heldNames.push_back(h.name);

    EXPECT_NO_THROW(w.save(d, 1));
    EXPECT_EQ(Others(d, Expected(w)), heldNames) << "the killed save's leftover goes, the held ones stay";
    for (const Held& h : held) EXPECT_EQ(Slurp(d / h.name), "another machine's save") << h.kind;

    for (std::size_t i = 0; i < holders.size(); ++i) release.Give();
    for (pid_t holder : holders) EXPECT_EQ(Wait(holder), 0);
    running.clear();
    EXPECT_NO_THROW(w.save(d, 2));
    EXPECT_EQ(Others(d, Expected(w)), std::vector<std::string>{}) << "let go, they are leftovers too";
  }
}

// A mode asked for is the file's mode whatever the umask; else a file that
// is there keeps its own (a file made for its user only stays so).
TEST(FileWriter, ModeAskedOrKept) {
  const mode_t umask = ::umask(022);
  const testenv::ScratchFolder scratch("writer-mode-");
  const fs::path d = scratch.Path();
  const auto modeOf = [](const fs::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  sys::WriteWholeFile((d / "asked").string(), "x", 0600);
  EXPECT_EQ(modeOf(d / "asked"), 0600u);
  sys::WriteWholeFile((d / "asked").string(), "y", 0600);
  EXPECT_EQ(modeOf(d / "asked"), 0600u);
  sys::WriteWholeFile((d / "new").string(), "x");
  EXPECT_EQ(modeOf(d / "new"), 0644u);

  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    if (!w.input.empty()) Put(d / w.input, "the user's model");
    ASSERT_NO_THROW(w.save(d, 0));
    ASSERT_EQ(::chmod((d / w.fileName).c_str(), 0640), 0);
    ASSERT_NO_THROW(w.save(d, 1));
    // A class registration is always readable by the user's clients and
    // writable by its owner only.
    EXPECT_EQ(modeOf(d / w.fileName), w.fileName.ends_with(".json") ? 0644u : 0640u);
  }
  // The modeller's export into the file the program made for its user only.
  Put(d / "export.txt", "");
  ASSERT_EQ(::chmod((d / "export.txt").c_str(), 0600), 0);
  hbx::writeTextFile((d / "export.txt").string(), "#HSEA\n");
  EXPECT_EQ(modeOf(d / "export.txt"), 0600u);
  ::umask(umask);
}

}  // namespace
