#include "platform/system/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace sys {
namespace {

// Live children spawned by this layer; a pid leaves the table when reaped.
std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
std::set<int>& Children() {
  static std::set<int> children;
  return children;
}

bool IsSignallable(int pid) {
  if (pid <= 0 || pid == static_cast<int>(getpid())) return false;
  std::lock_guard lock(TableMutex());
  return Children().count(pid) != 0;
}

ExitStatus ToExitStatus(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.exited = true;
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
  }
  return s;
}

std::string EnvName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& x : extra) replaced = replaced || EnvName(x) == EnvName(entry);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

SystemError::SystemError(int errnum, const std::string& what)
    : std::runtime_error(what + ": " + std::strerror(errnum)), errnum_(errnum) {}

int Spawn(const SpawnRequest& request) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::vector<int> temporaries;
  for (const auto& [from, to] : request.fds) {
    int source = from;
    if (source == to) {
      // dup2 onto itself would keep close-on-exec: go through a copy.
      source = fcntl(from, F_DUPFD_CLOEXEC, 10);
      if (source < 0) {
        const int err = errno;
        posix_spawn_file_actions_destroy(&actions);
        throw SystemError(err, "duplicating a descriptor for a child");
      }
      temporaries.push_back(source);
    }
    posix_spawn_file_actions_adddup2(&actions, source, to);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal dispositions and an empty mask.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv{request.executable};
  argv.insert(argv.end(), request.args.begin(), request.args.end());
  std::vector<std::string> env = MergedEnvironment(request.env);
  auto cargv = CStrings(argv);
  auto cenv = CStrings(env);

  pid_t pid = 0;
  int rc;
  {
    // Held across the spawn so a concurrent reap cannot see the pid before
    // it is in the table.
    std::lock_guard lock(TableMutex());
    rc = posix_spawn(&pid, request.executable.c_str(), &actions, &attr, cargv.data(), cenv.data());
    if (rc == 0) Children().insert(pid);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : temporaries) close(fd);
  if (rc != 0) throw SystemError(rc, "starting " + request.executable);
  return pid;
}

bool IsOwnChild(int pid) { return IsSignallable(pid); }

std::vector<int> LiveChildren() {
  std::lock_guard lock(TableMutex());
  return {Children().begin(), Children().end()};
}

std::optional<ExitStatus> TryReap(int pid) {
  if (!IsSignallable(pid)) return std::nullopt;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;
  std::lock_guard lock(TableMutex());
  Children().erase(pid);
  if (r < 0) return ExitStatus{};  // already gone (ECHILD): nothing left to reap
  return ToExitStatus(status);
}

std::optional<ExitStatus> WaitFor(int pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (!IsSignallable(pid)) return std::nullopt;
    if (auto s = TryReap(pid)) return s;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Terminate(int pid, std::chrono::milliseconds grace) {
  if (!IsSignallable(pid)) return false;
  if (TryReap(pid)) return true;
  kill(pid, SIGTERM);
  if (WaitFor(pid, grace)) return true;
  if (!IsSignallable(pid)) return true;
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(TableMutex());
  Children().erase(pid);
  return true;
}

std::string OwnExecutablePath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace sys
