// Every writer of the program's files against what other programs and users
// can do in the folder it writes to: a link placed where a temporary goes,
// several programs saving one file at once, a save killed half-way, a
// temporary of another machine's save held by a POSIX or an
// open-file-description lock. Every save succeeds, the file written is a
// regular file, and the user's other files are left as they were. And
// against how users keep their files: a link at the file is followed, a pipe
// or a folder there is refused untouched, a name of any legal length saves,
// the group stays where the user may give it, and a folder that may not be
// written is named as the cause.

#include "platform/system/FileWriter.h"
#include "platform/system/Utf8.h"

#include "TestEnv.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/TextFile.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectFile.h"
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
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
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
  std::function<void(const fs::path& file, int round)> save;  // writes `file`; throws on failure
  bool copiesSource = false;  // the HBX working copy: "[TRELVA]<name>" is a copy of "<name>" beside it
  bool saysWhy = true;        // its failure carries the writer's reason
  bool anyName = true;        // false: its names are program ids of at most 128 characters
};

constexpr std::string_view kWorkingCopyMark = "[TRELVA]";

std::vector<Writer> Writers() {
  return {
      {"file writer", "plain.bin", {}, [](const fs::path& file, int round) {
         sys::WriteWholeFile(file.string(), "round " + std::to_string(round));
       }},
      {"project save", "p.trv", {}, [](const fs::path& file, int round) {
         const CTRELVAProject project(1);
         model::SaveProjectFile(file.string(), project, "round " + std::to_string(round));
       }},
      {"text export", "Parts.txt", {"Parts.txt.tmp~"}, [](const fs::path& file, int round) {
         project::TextWriter text;
         text << "part\t" << std::to_string(round);
         text.EndLine();
         project::TextFileError error;
         if (!text.Save(file.string(), error)) throw std::runtime_error(error.message);
       }},
      {"workbook export", "Book.xlsx", {}, [](const fs::path& file, int round) {
         workbook::Workbook book;
         book.AddSheet("Sheet1").SetNumber(1, 1, round);
         workbook::WriteXlsx(book, file.string());
       }},
      // Its failures are the store's own report.
      {"settings store", "registry.reg", {}, [](const fs::path& file, int round) {
         registry::Store(file.string()).WriteString("Software\\Trelva", "round", std::to_string(round));
       }, false, false},
      {"class registration", "Trelva.Probe.json", {"Trelva.Probe.json.tmp"}, [](const fs::path& file, int round) {
         automation::WriteClassRegistration(file.parent_path().string(), file.stem().string(),
                                            "probe" + std::to_string(round), {}, false);
       }, false, true, false},
      {"modeller export", "model.hsea", {"model.hsea.part"}, [](const fs::path& file, int round) {
         hbx::writeTextFile(file.string(), "#HSEA\t" + std::to_string(round) + "\n");
       }},
      {"modeller project", "model.hbx", {}, [](const fs::path& file, int round) {
         hbx::Project project;
         project.defaultTarget = round;
         hbx::saveProject(project, file.string());
       }},
      // Its failure is string 2100, which names both files and no reason.
      {"HBX working copy", "[TRELVA]Front.hbx", {"[TRELVA]Front.hbx.part"}, [](const fs::path& file, int) {
         CProjectManager manager(nullptr);
         const fs::path source = file.parent_path() / file.filename().string().substr(kWorkingCopyMark.size());
         if (!manager.CopyToWorkingCopy(source.string(), file.string())) throw std::runtime_error("not copied");
       }, true, false},
  };
}

// The user's file a writer reads for `fileName`, "" for none.
std::string InputOf(const Writer& w, const std::string& fileName) {
  return w.copiesSource ? fileName.substr(kWorkingCopyMark.size()) : std::string();
}

// Puts the user's file the writer reads beside `fileName`.
void PutInput(const Writer& w, const fs::path& folder, const std::string& fileName) {
  if (w.copiesSource) std::ofstream(folder / InputOf(w, fileName), std::ios::binary) << "the user's model";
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

// A writer's file, the user's file it reads and its bookkeeping: its lock
// file (the settings store's), nothing else.
std::vector<std::string> Expected(const Writer& w, std::vector<std::string> more = {}, std::string fileName = {}) {
  if (fileName.empty()) fileName = w.fileName;
  more.push_back(fileName);
  if (w.copiesSource) more.push_back(InputOf(w, fileName));
  if (w.fileName == "registry.reg") more.push_back(fileName + ".lock");
  return more;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

gid_t GroupOf(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_gid;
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

// A save of `path` killed with its temporary written half, as power loss
// or SIGKILL leaves it.
void KillASaveHalfway(const std::string& path) {
  Signal ready;
  const pid_t killed = Child([&] {
    sys::FileWriter writer(path);
    writer.Write("half a fi");
    ready.Give();
    ::pause();
    return 0;
  });
  const bool written = ready.Take();
  ::kill(killed, SIGKILL);
  EXPECT_EQ(Wait(killed), 128 + SIGKILL);
  EXPECT_TRUE(written);
}

TEST(FileWriter, ALinkWhereATemporaryGoesIsNeverWrittenThrough) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const testenv::ScratchFolder scratch("writer-links-");
    const fs::path d = scratch.Path();
    PutInput(w, d, w.fileName);
    Put(d / "Precious.txt", "the user's own");
    std::vector<std::string> links = w.oldTemporaries;
    links.push_back(w.fileName + ".trelva-save-0123456789abcdef.tmp");
    for (const std::string& link : links) fs::create_symlink(d / "Precious.txt", d / link);
    for (int round = 0; round < 2; ++round) {  // a new file, then one that is there
      EXPECT_NO_THROW(w.save(d / w.fileName, round));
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
    PutInput(w, d, w.fileName);
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p)
      children.push_back(Child([&] {
        int failed = 0;
        for (int i = 0; i < kSaves; ++i) {
          try {
            w.save(d / w.fileName, i);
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
    PutInput(w, d, w.fileName);
    const std::string target = (d / w.fileName).string();
    ASSERT_NO_THROW(w.save(d / w.fileName, 0));

    KillASaveHalfway(target);
    ASSERT_EQ(Others(d, Expected(w)).size(), 1u);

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

    EXPECT_NO_THROW(w.save(d / w.fileName, 1));
    EXPECT_EQ(Others(d, Expected(w)), heldNames) << "the killed save's leftover goes, the held ones stay";
    for (const Held& h : held) EXPECT_EQ(Slurp(d / h.name), "another machine's save") << h.kind;

    for (std::size_t i = 0; i < holders.size(); ++i) release.Give();
    for (pid_t holder : holders) EXPECT_EQ(Wait(holder), 0);
    running.clear();
    EXPECT_NO_THROW(w.save(d / w.fileName, 2));
    EXPECT_EQ(Others(d, Expected(w)), std::vector<std::string>{}) << "let go, they are leftovers too";
  }
}

// A mode asked for is the file's mode whatever the umask; else a file that
// is there keeps its own (a file made for its user only stays so).
TEST(FileWriter, ModeAskedOrKept) {
  const mode_t umask = ::umask(022);
  const testenv::ScratchFolder scratch("writer-mode-");
  const fs::path d = scratch.Path();
  sys::WriteWholeFile((d / "asked").string(), "x", 0600);
  EXPECT_EQ(ModeOf(d / "asked"), 0600u);
  sys::WriteWholeFile((d / "asked").string(), "y", 0600);
  EXPECT_EQ(ModeOf(d / "asked"), 0600u);
  sys::WriteWholeFile((d / "new").string(), "x");
  EXPECT_EQ(ModeOf(d / "new"), 0644u);

  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    PutInput(w, d, w.fileName);
    ASSERT_NO_THROW(w.save(d / w.fileName, 0));
    ASSERT_EQ(::chmod((d / w.fileName).c_str(), 0640), 0);
    ASSERT_NO_THROW(w.save(d / w.fileName, 1));
    EXPECT_EQ(ModeOf(d / w.fileName), 0640u);
  }
  // A new class registration is readable by the user's clients whatever the
  // umask.
  ::umask(077);
  automation::WriteClassRegistration(d.string(), "Trelva.New", "probe", {}, false);
  EXPECT_EQ(ModeOf(d / "Trelva.New.json"), 0644u);
  // The modeller's export into the file the program made for its user only.
  Put(d / "export.txt", "");
  ASSERT_EQ(::chmod((d / "export.txt").c_str(), 0600), 0);
  hbx::writeTextFile((d / "export.txt").string(), "#HSEA\n");
  EXPECT_EQ(ModeOf(d / "export.txt"), 0600u);
  ::umask(umask);
}

// A user's file kept as a link into another folder (dotfiles, a shared
// project folder): the save replaces the file the links lead to, through a
// chain of relative links, and keeps the links and the file's mode; the
// first save makes the file the chain names.
TEST(FileWriter, ALinkAtTheFileIsFollowedAndKept) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const testenv::ScratchFolder scratch("writer-follow-");
    const fs::path d = scratch.Path();
    PutInput(w, d, w.fileName);
    fs::create_directory(d / "kept");
    fs::create_symlink("kept/link", d / w.fileName);
    fs::create_symlink("file", d / "kept" / "link");
    for (int round = 0; round < 2; ++round) {
      ASSERT_NO_THROW(w.save(d / w.fileName, round)) << "round " << round;
      EXPECT_TRUE(fs::is_symlink(d / w.fileName));
      EXPECT_TRUE(fs::is_symlink(d / "kept" / "link"));
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(d / "kept" / "file")));
      EXPECT_EQ(Others(d, Expected(w, {"kept"})), std::vector<std::string>{});
      EXPECT_EQ(Others(d / "kept", {"link", "file"}), std::vector<std::string>{});
      if (round == 0) {
        Put(d / "kept" / "file", "; old\n");  // a comment: the settings store reads it as its own
        ASSERT_EQ(::chmod((d / "kept" / "file").c_str(), 0640), 0);
      }
    }
    EXPECT_NE(Slurp(d / "kept" / "file"), "; old\n");
    EXPECT_EQ(ModeOf(d / "kept" / "file"), 0640u) << "the linked file's mode is kept";
  }

  // A link of another user in a folder all may write to and that has its
  // sticky bit (/tmp) is not followed, as the kernel does not open through
  // it: it may be a trap laid for whoever saves there.
  const testenv::ScratchFolder scratch("writer-sticky-");
  const fs::path d = scratch.Path();
  ASSERT_EQ(::chmod(d.c_str(), 01777), 0);
  Put(d / "Precious.txt", "the user's own");
  fs::create_symlink(d / "Precious.txt", d / "report.txt");
  if (::lchown((d / "report.txt").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "no other user's link can be made here";
  try {
    sys::WriteWholeFile((d / "report.txt").string(), "report");
    ADD_FAILURE() << "another user's link followed";
  } catch (const sys::FileWriteError& e) {
    EXPECT_EQ(e.stage(), sys::FileWriteError::Stage::Refused);
    EXPECT_NE(std::string(e.what()).find("another user"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Slurp(d / "Precious.txt"), "the user's own");
  EXPECT_TRUE(fs::is_symlink(d / "report.txt"));
  // A link of the folder's owner is followed there, as the kernel opens
  // through it: the owner could replace anything in the folder anyway.
  ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
  sys::WriteWholeFile((d / "report.txt").string(), "report");
  EXPECT_EQ(Slurp(d / "Precious.txt"), "report");
  EXPECT_TRUE(fs::is_symlink(d / "report.txt"));
}

// A chain of links is followed as far as the kernel follows one, 40 links;
// a 41st is refused as a loop would be, and nothing is written.
TEST(FileWriter, AChainOfFortyLinksIsFollowedAndNoLonger) {
  const testenv::ScratchFolder scratch("writer-chain-");
  const fs::path d = scratch.Path();
  Put(d / "file", "old");
  for (int i = 1; i <= 41; ++i)
    fs::create_symlink(i == 1 ? "file" : "link" + std::to_string(i - 1), d / ("link" + std::to_string(i)));
  sys::WriteWholeFile((d / "link40").string(), "through 40");
  EXPECT_EQ(Slurp(d / "file"), "through 40");
  try {
    sys::WriteWholeFile((d / "link41").string(), "through 41");
    ADD_FAILURE() << "41 links followed";
  } catch (const sys::FileWriteError& e) {
    EXPECT_EQ(e.errnum(), ELOOP) << e.what();
  }
  EXPECT_EQ(Slurp(d / "file"), "through 40");
  EXPECT_EQ(Others(d, {}).size(), 42u) << "the file and its links only";
}

// A named pipe where the file goes (or a folder, a socket, a device) is no
// file to replace: every writer refuses it, saying what it is, before it
// makes anything, and leaves it as it was; nothing waits on the pipe.
TEST(FileWriter, WhatIsNoFileIsRefusedBeforeAnythingIsMade) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const testenv::ScratchFolder scratch("writer-pipe-");
    const fs::path d = scratch.Path();
    PutInput(w, d, w.fileName);
    ASSERT_EQ(::mkfifo((d / w.fileName).c_str(), 0644), 0);
    try {
      w.save(d / w.fileName, 0);
      ADD_FAILURE() << "written";
    } catch (const std::exception& e) {
      if (w.saysWhy) {
        EXPECT_NE(std::string(e.what()).find("it is a named pipe"), std::string::npos) << e.what();
      }
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(d / w.fileName)));
    EXPECT_EQ(Others(d, Expected(w)), std::vector<std::string>{});
  }

  const testenv::ScratchFolder scratch("writer-kinds-");
  const fs::path d = scratch.Path();
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> make;  // false: cannot be made here
    const char* says;
  };
  const std::vector<Case> cases = {
      {"folder", [](const fs::path& p) { return fs::create_directory(p); }, "it is a folder"},
      {"pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "it is a named pipe"},
      {"socket", [](const fs::path& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return made;
       }, "it is a socket"},
      // The numbers of /dev/null: what root could replace were it followed blindly.
      {"device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       "it is a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = d / c.name;
    if (!c.make(file)) continue;  // a device needs root
    const fs::file_type type = fs::symlink_status(file).type();
    // Refused when the writer is made, before any temporary: not only by
    // the check just before the rename.
    try {
      const sys::FileWriter writer(file.string());
      ADD_FAILURE() << "a temporary was made for it: " << writer.TemporaryPath();
    } catch (const sys::FileWriteError& e) {
      EXPECT_EQ(e.stage(), sys::FileWriteError::Stage::Refused);
    }
    try {
      sys::WriteWholeFile(file.string(), "x");
      ADD_FAILURE() << "written";
    } catch (const sys::FileWriteError& e) {
      EXPECT_EQ(e.stage(), sys::FileWriteError::Stage::Refused);
      EXPECT_EQ(std::string(e.what()), file.string() + ": " + c.says + ", not a regular file");
    }
    EXPECT_EQ(fs::symlink_status(file).type(), type);
  }
  EXPECT_EQ(Others(d, {"folder", "pipe", "socket", "device"}), std::vector<std::string>{});
}

// What takes the file's place while it is written (a pipe, a folder) is
// never replaced: the check just before the rename refuses it, and the
// temporary goes.
TEST(FileWriter, WhatTookTheNameDuringTheWriteIsNotReplaced) {
  const testenv::ScratchFolder scratch("writer-taken-");
  const fs::path d = scratch.Path();
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> takers = {
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const auto& [what, take] : takers) {
    SCOPED_TRACE(what);
    const fs::path file = d / what;
    Put(file, "old");
    sys::FileWriter writer(file.string());
    writer.Write("new");
    fs::remove(file);
    take(file);
    const fs::file_type type = fs::symlink_status(file).type();
    try {
      writer.Commit();
      ADD_FAILURE() << "committed";
    } catch (const sys::FileWriteError& e) {
      EXPECT_EQ(e.stage(), sys::FileWriteError::Stage::Refused) << e.what();
    }
    EXPECT_EQ(fs::symlink_status(file).type(), type);
  }
  EXPECT_EQ(Others(d, {"pipe", "folder"}), std::vector<std::string>{});
}

// The caller's last look right before the rename: when it says no, the
// file stays as it is and no temporary is left; when it says yes, the file
// is written. What was written is known by the stamp the writer took before
// its rename, not by what the name holds afterwards.
TEST(FileWriter, TheLastLookBeforeTheRenameDecides) {
  const testenv::ScratchFolder scratch("writer-look-");
  const fs::path file = scratch.Path() / "look.bin";
  Put(file, "theirs");
  for (const bool mayReplace : {false, true}) {
    SCOPED_TRACE(mayReplace ? "yes" : "no");
    sys::FileWriter writer(file.string());
    writer.Write("mine!!");
    bool looked = false;
    EXPECT_EQ(writer.CommitIf([&] {
      looked = true;
      return mayReplace;
    }), mayReplace);
    EXPECT_TRUE(looked);
    EXPECT_EQ(Slurp(file), mayReplace ? "mine!!" : "theirs");
    EXPECT_EQ(Others(scratch.Path(), {"look.bin"}), std::vector<std::string>{});
    if (!mayReplace) continue;
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const sys::UserFile::Stamp now = sys::StampOf(st);
    EXPECT_EQ(writer.Written().inode, now.inode);
    EXPECT_EQ(writer.Written().size, 6u);
    EXPECT_EQ(writer.Written().modifiedNs, now.modifiedNs);
    // Another program's save renamed over it at once is not what was written.
    Put(scratch.Path() / "theirs", "theirs");
    ASSERT_EQ(::rename((scratch.Path() / "theirs").c_str(), file.c_str()), 0);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_NE(writer.Written().inode, sys::StampOf(st).inode);
  }
}

// Every spelling of one file leads to one place: through a link to it (or a
// chain of links), a link to its folder or to a folder above, "./", "..",
// "//". A file not made yet has the place it would be made at; another name
// beside it, or a hard link to it under another name, is another place (a
// save there replaces that name only).
TEST(FileWriter, EverySpellingOfAFileLeadsToOnePlace) {
  const testenv::ScratchFolder scratch("writer-place-");
  const fs::path d = scratch.Path();
  fs::create_directories(d / "p" / "sub");
  const fs::path file = d / "p" / "sub" / "Sedan.trv";
  Put(file, "project");
  fs::create_directory_symlink(d / "p" / "sub", d / "q");
  fs::create_directory_symlink("p", d / "top");
  fs::create_symlink(file, d / "flink.trv");
  fs::create_symlink("flink.trv", d / "flink2.trv");
  fs::create_hard_link(file, d / "hard.trv");
  const std::optional<sys::FilePlace> place = sys::PlaceOf(file.string());
  ASSERT_TRUE(place);
  EXPECT_EQ(place->name, "Sedan.trv");
  for (const std::string& same :
       {(d / "q" / "Sedan.trv").string(), (d / "top" / "sub" / "Sedan.trv").string(), (d / "flink.trv").string(),
        (d / "flink2.trv").string(), (d / "p" / "." / "sub" / "Sedan.trv").string(),
        (d / "p" / "sub" / ".." / "sub" / "Sedan.trv").string(), d.string() + "//p/sub//Sedan.trv"})
    EXPECT_EQ(sys::PlaceOf(same), place) << same;
  for (const fs::path& other : {d / "p" / "sub" / "Other.trv", d / "hard.trv", d / "p" / "Sedan.trv"})
    EXPECT_NE(sys::PlaceOf(other.string()), place) << other;
  // Removed, the file keeps its place: a save would make it there.
  fs::remove(file);
  EXPECT_EQ(sys::PlaceOf((d / "flink.trv").string()), place);
  EXPECT_EQ(sys::PlaceOf((d / "q" / "Sedan.trv").string()), place);
  // No place where nothing can be saved.
  for (const fs::path& none : {d / "missing" / "Sedan.trv", d / "p"})
    EXPECT_FALSE(sys::PlaceOf(none.string())) << none;
}

// A name of `bytes` bytes ending in `end`: Japanese characters (3 bytes
// each), then as many "x" as the length asks.
std::string LongName(std::size_t bytes, const std::string& end) {
  std::string name;
  while (name.size() + 3 + end.size() <= bytes) name += "\xE8\xA8\xAD";  // 設
  name.append(bytes - end.size() - name.size(), 'x');
  return name + end;
}

// A name of 250 bytes, of 81 Japanese characters, saves through every
// writer: its temporary takes a shorter name, which the cleanup of the file
// recognises (a killed save's leftover goes with the next save).
TEST(FileWriter, ANameOfAnyLegalLengthSaves) {
  for (const Writer& w : Writers()) {
    if (!w.anyName) continue;
    SCOPED_TRACE(w.name);
    const testenv::ScratchFolder scratch("writer-long-");
    const fs::path d = scratch.Path();
    const std::string end = fs::path(w.fileName).extension().string();
    const std::string name = w.copiesSource
                                 ? std::string(kWorkingCopyMark) + LongName(250 - kWorkingCopyMark.size(), end)
                                 : LongName(250, end);
    ASSERT_EQ(name.size(), 250u);
    PutInput(w, d, name);
    ASSERT_NO_THROW(w.save(d / name, 0));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d / name)));

    KillASaveHalfway((d / name).string());
    const std::vector<std::string> left = Others(d, Expected(w, {}, name));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_LE(left[0].size(), 255u);
    EXPECT_TRUE(sys::IsTemporaryName(left[0], name)) << left[0];
    const std::string alike = name.substr(0, name.size() - end.size() - 1) + "y" + end;
    EXPECT_FALSE(sys::IsTemporaryName(left[0], alike)) << "a name that differs only in its last character";

    ASSERT_NO_THROW(w.save(d / name, 1));
    EXPECT_EQ(Others(d, Expected(w, {}, name)), std::vector<std::string>{});
  }

  // Wherever the cut falls in the name, it falls between characters: the
  // temporary's name is UTF-8 that any tool shows.
  const testenv::ScratchFolder scratch("writer-cut-");
  for (std::size_t shift = 0; shift < 3; ++shift) {
    const std::string name = std::string(shift, 'x') + LongName(250 - shift, ".txt");
    const sys::FileWriter writer((scratch.Path() / name).string());
    const std::string temporary = fs::path(writer.TemporaryPath()).filename().string();
    EXPECT_LT(temporary.size(), name.size() + 33) << "cut short";
    EXPECT_TRUE(text::IsValidUtf8(temporary)) << "shifted by " << shift;
  }
}

// Runs `body` in a child process, as user and group 65534 with the given
// supplementary groups when this test runs as root (as CI does), else as
// this user. Its result is the child's exit code; -1 when it cannot be run.
int AsAUser(const std::function<int()>& body, const std::vector<gid_t>& groups = {}) {
  return Wait(Child([&] {
    const bool asNobody = ::geteuid() == 0;
    if (asNobody && (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      return 99;
    return body();
  }));
}

// Whether every folder from the root down to `folder` may be searched by
// everyone (user 65534 among them).
bool ReachableByAll(const fs::path& folder) {
  for (fs::path p = fs::absolute(folder); ; p = p.parent_path()) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (p == p.root_path()) return true;
  }
}

// A scratch folder the user of AsAUser owns and reaches, whatever the rights
// of the temporary folder: under it when everyone may search it, else under
// /tmp (which everyone may). While it lives it is the temporary folder too
// (the workbook writer makes its private folder there).
class UsersScratch {
 public:
  explicit UsersScratch(const std::string& stem)
      : env_("TMPDIR", ReachableByAll(fs::temp_directory_path()) ? fs::temp_directory_path().string() : "/tmp"),
        scratch_(stem) {
    if (::geteuid() == 0 && ::chown(scratch_.Path().c_str(), 65534, 65534) != 0) ADD_FAILURE() << "not given";
    ::chmod(scratch_.Path().c_str(), 0755);
    temporary_.emplace("TMPDIR", scratch_.Path().string());
  }
  const fs::path& Path() const { return scratch_.Path(); }

 private:
  testenv::ScopedEnv env_;
  testenv::ScratchFolder scratch_;
  std::optional<testenv::ScopedEnv> temporary_;
};

// Runs `save` for every writer as a user (AsAUser) and returns what each
// said, by writer: its refusal's text, or what `save` returns.
std::vector<std::string> SaidAsAUser(const std::function<std::string(const Writer&)>& save) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const int result = AsAUser([&] {
    ::close(pipeFds[0]);
    int failed = 0;
    for (const Writer& w : Writers()) {
      std::string said;
      try {
        said = save(w);
      } catch (const std::exception& e) {
        said = e.what();
      }
      std::replace(said.begin(), said.end(), '\n', ' ');
      const std::string line = said + "\n";
      failed += ::write(pipeFds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size());
    }
    return failed;
  });
  ::close(pipeFds[1]);
  std::string lines;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    lines.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  EXPECT_EQ(result, 0) << lines;
  std::vector<std::string> said;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) said.push_back(line);
  EXPECT_EQ(said.size(), Writers().size()) << lines;
  said.resize(Writers().size());
  return said;
}

// A writable file in a folder that may not be written: the save fails,
// leaves the file as it was and names the folder as the cause, with no
// archive offset in the project save's message.
TEST(FileWriter, AFolderThatMayNotBeWrittenIsNamedAsTheCause) {
  const UsersScratch scratch("writer-folder-");
  const fs::path d = scratch.Path();
  const std::vector<std::string> said = SaidAsAUser([&](const Writer& w) -> std::string {
    const fs::path folder = d / w.fileName;  // one folder a writer
    fs::create_directory(folder);
    PutInput(w, folder, w.fileName);
    try {
      w.save(folder / w.fileName, 0);
    } catch (...) {
      return "the first save failed";
    }
    if (::chmod(folder.c_str(), 0555) != 0) return "not made read-only";
    std::string message = "saved";
    try {
      w.save(folder / w.fileName, 1);
    } catch (const std::exception& e) {
      message = e.what();
    }
    ::chmod(folder.c_str(), 0755);
    return message;
  });
  for (std::size_t i = 0; i < Writers().size(); ++i) {
    const Writer w = Writers()[i];
    SCOPED_TRACE(w.name);
    const std::string& message = said[i];
    EXPECT_NE(message, "saved");
    EXPECT_NE(message, "the first save failed");
    if (w.saysWhy) {
      EXPECT_NE(message.find("folder \"" + (d / w.fileName).string() + "\": Permission denied"), std::string::npos)
          << message;
      EXPECT_EQ(message.find("offset"), std::string::npos) << message;
    }
    EXPECT_EQ(Others(d / w.fileName, Expected(w)), std::vector<std::string>{});
  }
}

// A file its user made read-only (0444) in a folder they may write: every
// writer refuses it before it makes anything, saying that the file is
// read-only, and the file stays, the same file with the same contents.
TEST(FileWriter, AFileTheUserMayNotWriteIsRefusedBeforeAnythingIsMade) {
  const UsersScratch scratch("writer-read-only-");
  const fs::path d = scratch.Path();
  const std::vector<std::string> said = SaidAsAUser([&](const Writer& w) -> std::string {
    const fs::path folder = d / w.fileName;  // one folder a writer
    fs::create_directory(folder);
    PutInput(w, folder, w.fileName);
    const fs::path file = folder / w.fileName;
    try {
      w.save(file, 0);
    } catch (...) {
      return "the first save failed";
    }
    if (::chmod(file.c_str(), 0444) != 0) return "not made read-only";
    struct stat before{}, after{};
    ::stat(file.c_str(), &before);
    const std::string contents = Slurp(file);
    std::string message = "saved";
    try {
      w.save(file, 1);
    } catch (const std::exception& e) {
      message = e.what();
    }
    ::stat(file.c_str(), &after);
    if (after.st_ino != before.st_ino || Slurp(file) != contents) message += " (replaced)";
    return message;
  });
  for (std::size_t i = 0; i < Writers().size(); ++i) {
    const Writer w = Writers()[i];
    SCOPED_TRACE(w.name);
    const std::string& message = said[i];
    EXPECT_FALSE(message.starts_with("saved")) << message;
    EXPECT_NE(message, "the first save failed");
    if (w.saysWhy) {
      EXPECT_NE(message.find("the file is read-only"), std::string::npos) << message;
    }
    EXPECT_EQ(message.find("(replaced)"), std::string::npos) << message;
    EXPECT_EQ(ModeOf(d / w.fileName / w.fileName), 0444u);
    EXPECT_EQ(Others(d / w.fileName, Expected(w)), std::vector<std::string>{});
  }
}

// A save makes a new file, owned by the user who saves; it keeps the old
// file's group where the user may give it (root, or a member of the group),
// and otherwise takes the group a new file gets, and saves all the same.
TEST(FileWriter, TheGroupIsKeptWhereTheUserMayGiveIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files groups this user is not in";
  constexpr gid_t kOther = 4242;  // a group of nobody's
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const testenv::ScratchFolder scratch("writer-group-");
    const fs::path d = scratch.Path();
    PutInput(w, d, w.fileName);
    ASSERT_NO_THROW(w.save(d / w.fileName, 0));
    ASSERT_EQ(::chown((d / w.fileName).c_str(), static_cast<uid_t>(-1), kOther), 0);
    ASSERT_NO_THROW(w.save(d / w.fileName, 1));
    EXPECT_EQ(GroupOf(d / w.fileName), kOther) << "root may give any group";
  }

  // A user: the group of a file of theirs stays when they are in it, and
  // gives way to their own when they are not.
  const UsersScratch scratch("writer-member-");
  const fs::path d = scratch.Path();
  constexpr gid_t kMember = 4243;
  for (const gid_t group : {kMember, kOther}) {
    const fs::path file = d / ("group" + std::to_string(group));
    Put(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 65534, group), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(AsAUser([&] {
                try {
                  sys::WriteWholeFile(file.string(), "new");
                  return 0;
                } catch (...) {
                  return 1;
                }
              }, {kMember}), 0);
    EXPECT_EQ(Slurp(file), "new");
    EXPECT_EQ(GroupOf(file), group == kMember ? kMember : 65534u);
    EXPECT_EQ(ModeOf(file), 0640u);
  }
}

}  // namespace
