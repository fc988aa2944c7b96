#pragma once
// Child processes this program starts: spawn, wait, terminate, reap.
//
// Only a process spawned here can be signalled or waited for through this
// layer: every pid is checked against the table of our own live children, so
// pid 0, -1, our own pid and any pid we did not spawn (or have reaped
// already) are refused and never signalled.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sys {

class SystemError : public std::runtime_error {
 public:
  SystemError(int errnum, const std::string& what);
  int errnum() const { return errnum_; }

 private:
  int errnum_;
};

struct SpawnRequest {
  std::string executable;           // path of the program (not searched in PATH)
  std::vector<std::string> args;    // argv[1..]; argv[0] is the executable
  std::vector<std::pair<int, int>> fds;  // parent descriptor -> descriptor in the child
  std::vector<std::string> env;     // NAME=VALUE added to (or replacing in) our environment
};

struct ExitStatus {
  bool exited = false;  // normal exit (code valid) or killed by a signal
  int code = 0;
  int signal = 0;
};

// Starts a child with posix_spawn. Other descriptors of ours are not
// inherited (they are close-on-exec). Throws SystemError.
int Spawn(const SpawnRequest& request);

// True for a live (not yet reaped) child spawned by Spawn.
bool IsOwnChild(int pid);

// The live (not yet reaped) children spawned by Spawn.
std::vector<int> LiveChildren();

// Reaps the child when it has ended; nullopt while it runs or when the pid is
// not ours.
std::optional<ExitStatus> TryReap(int pid);

// Waits up to `timeout` for the child to end and reaps it.
std::optional<ExitStatus> WaitFor(int pid, std::chrono::milliseconds timeout);

// Ends a child: SIGTERM, up to `grace` for it to go, then SIGKILL, and reaps
// it. Asking the process nicely first is the caller's business. Returns false
// without signalling anything when the pid is not a live child of ours.
bool Terminate(int pid, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

// The absolute path of this program (from /proc/self/exe); empty if unknown.
std::string OwnExecutablePath();

}  // namespace sys
