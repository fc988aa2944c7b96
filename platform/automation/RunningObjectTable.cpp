// The per-user tables of running objects and class objects. An entry is a
// listening Unix socket "<dir>/<ProgID><kind>.sock" guarded by an exclusive
// flock on "<dir>/<ProgID><kind>.lock" (kind "" for an active object,
// ".class" for a class object). The lock dies with its process, so an entry
// of a crashed program counts as absent, and the next registration replaces
// its socket file.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/automation/ClientConnection.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/FrameChannel.h"
#include "platform/automation/OleException.h"
#include "platform/automation/PeerCredentials.h"
#include "platform/automation/Server.h"
#include "platform/system/FileWriter.h"

namespace automation {
namespace {

constexpr const char* kActiveKind = "";
constexpr const char* kClassKind = ".class";
// How long a registration stops accepting when the process is out of
// descriptors (or memory) before it tries again.
constexpr std::chrono::milliseconds kAcceptPause{100};

struct Registration {
  std::string progId;
  std::string kind;
  ClassFactory factory;
  EventLoop* loop = nullptr;
  int lockFd = -1;
  int listenFd = -1;
  std::string socketPath;
  std::unique_ptr<ConnectionHost> host;
  // Resumes accepting after a pause (made with the registration, so it
  // exists when descriptors have run out).
  std::unique_ptr<LoopTimer> acceptPause;
  // Given up: no longer in the table for other programs (nor for this
  // one's GetActiveObject), its connections still served until revoked.
  bool withdrawn = false;
};

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
std::map<std::uint32_t, std::unique_ptr<Registration>>& Table() {
  static std::map<std::uint32_t, std::unique_ptr<Registration>> t;
  return t;
}
std::uint32_t g_nextCookie = 1;

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) throw OleException(E_INVALIDARG, "socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// Stops listening and gives the entry up: the socket file goes while the
// lock still says it is ours, then the lock.
void CloseEntry(Registration& r) {
  if (r.loop && r.listenFd >= 0) r.loop->Unwatch(r.listenFd);
  r.acceptPause.reset();
  if (r.listenFd >= 0) {
    close(r.listenFd);
    unlink(r.socketPath.c_str());  // still ours: we hold the lock
  }
  if (r.lockFd >= 0) close(r.lockFd);
  r.listenFd = r.lockFd = -1;
}

void CloseRegistration(Registration& r) {
  CloseEntry(r);
  r.host.reset();
}

// This process's own registration of that id and kind.
ClassFactory OwnFactory(const std::string& progId, const std::string& kind) {
  std::lock_guard lock(TableMutex());
  for (const auto& [cookie, r] : Table())
    if (r->progId == progId && r->kind == kind && !r->withdrawn) return r->factory;
  return {};
}

// Connects to another program's live registration; a null reference when
// there is none (no lock file, a free lock, nobody listening).
DispatchRef ConnectRegistered(const std::string& progId, const std::string& kind) {
  const std::string base = RunningObjectDirectory() + "/" + progId + kind;
  const int lockFd = open((base + ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lockFd < 0) return {};
  const bool held = flock(lockFd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(lockFd);
  if (!held) return {};  // a crashed program's leftover
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  const sockaddr_un addr = SocketAddress(base + ".sock");
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return {};
  }
  if (!PeerIsSameUser(fd)) {
    close(fd);
    throw OleException(E_ACCESSDENIED, progId + " is registered by another user");
  }
  return ClientConnection::Open(fd, 0, HelloTimeout())->TakeRoot();
}

void Accept(Registration& r);

void WatchListener(Registration& r) {
  r.loop->WatchListener(r.listenFd, [&r] { Accept(r); });
}

// A program busy with its user answers a new connection with "busy" and
// its reason in place of the hello, and closes it.
void RefuseBusy(int fd, const std::string& text) {
  if (!PeerIsSameUser(fd)) {
    close(fd);
    return;
  }
  FrameChannel refusal(fd);
  refusal.Send(nlohmann::json{{"op", "busy"}, {"v", 1}, {"pid", static_cast<std::int64_t>(getpid())}, {"text", text}});
}

void Accept(Registration& r) {
  const int fd = accept4(r.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    if (const std::string busy = r.loop->BusyText(); !busy.empty()) RefuseBusy(fd, busy);
    else r.host->Adopt(fd);
    return;
  }
  if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
    // The connection stays in the backlog and the socket readable: trying
    // again at once would spin. Stop listening until the pause has passed
    // (a descriptor may have been freed by then).
    r.loop->Unwatch(r.listenFd);
    r.acceptPause->Start(kAcceptPause, false);
  }
}

std::uint32_t Register(const std::string& progId, const std::string& kind, ClassFactory factory, EventLoop& loop) {
  CheckProgId(progId);
  const std::string base = RunningObjectDirectory() + "/" + progId + kind;
  auto r = std::make_unique<Registration>();
  r->progId = progId;
  r->kind = kind;
  r->factory = std::move(factory);
  r->socketPath = base + ".sock";
  const sockaddr_un addr = SocketAddress(r->socketPath);  // checked before anything is taken
  r->lockFd = sys::OpenLockFile(base + ".lock");
  if (r->lockFd < 0) throw OleException(E_ACCESSDENIED, "cannot open the lock of " + progId);
  if (flock(r->lockFd, LOCK_EX | LOCK_NB) != 0) {
    close(r->lockFd);
    return 0;  // another live program (or this one) holds the registration
  }
  unlink(r->socketPath.c_str());
  r->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (r->listenFd < 0 || bind(r->listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(r->listenFd, 16) != 0) {
    CloseRegistration(*r);
    throw OleException(E_ACCESSDENIED, "cannot listen on " + r->socketPath);
  }
  Registration& registration = *r;
  r->acceptPause = std::make_unique<LoopTimer>(loop, [&registration] { WatchListener(registration); });
  if (!r->acceptPause->Valid()) {
    CloseRegistration(*r);
    throw OleException(E_OUTOFMEMORY, "no timer for " + r->socketPath);
  }
  r->loop = &loop;
  r->host = std::make_unique<ConnectionHost>(r->factory, loop);
  WatchListener(*r);
  std::lock_guard lock(TableMutex());
  const std::uint32_t cookie = g_nextCookie++;
  Table()[cookie] = std::move(r);
  return cookie;
}

bool Revoke(std::uint32_t cookie, const std::string& kind) {
  std::unique_ptr<Registration> r;
  {
    std::lock_guard lock(TableMutex());
    auto it = Table().find(cookie);
    if (it == Table().end() || it->second->kind != kind) return false;
    r = std::move(it->second);
    Table().erase(it);
  }
  CloseRegistration(*r);
  return true;
}

bool Withdraw(std::uint32_t cookie, const std::string& kind) {
  Registration* r = nullptr;
  {
    std::lock_guard lock(TableMutex());
    auto it = Table().find(cookie);
    if (it == Table().end() || it->second->kind != kind) return false;
    r = it->second.get();
    r->withdrawn = true;
  }
  CloseEntry(*r);
  return true;
}

}  // namespace

std::string RunningObjectDirectory() {
  std::string base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') base = std::string(runtime) + "/trelva";
  else base = "/tmp/trelva-" + std::to_string(geteuid());
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
    throw OleException(E_ACCESSDENIED, "cannot make " + base);
  struct stat st{};
  if (lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    throw OleException(E_ACCESSDENIED, base + " is not a directory of this user");
  if ((st.st_mode & 077) != 0 && chmod(base.c_str(), 0700) != 0)
    throw OleException(E_ACCESSDENIED, "cannot restrict " + base);
  return base;
}

DispatchRef GetActiveObject(const std::string& progId) {
  CheckProgId(progId);
  // Our own registration: the object itself, not a connection to ourselves.
  if (ClassFactory own = OwnFactory(progId, kActiveKind)) return own();
  DispatchRef object = ConnectRegistered(progId, kActiveKind);
  if (!object) throw OleException(MK_E_UNAVAILABLE, progId);
  return object;
}

std::uint32_t RegisterActiveObject(const DispatchRef& object, const std::string& progId, EventLoop& loop) {
  if (!object) throw OleException(E_POINTER, "no object to register");
  return Register(progId, kActiveKind, [object] { return object; }, loop);
}

bool RevokeActiveObject(std::uint32_t cookie) { return Revoke(cookie, kActiveKind); }

bool WithdrawActiveObject(std::uint32_t cookie) { return Withdraw(cookie, kActiveKind); }

std::uint32_t RegisterClassObject(const std::string& progId, ClassFactory factory, EventLoop& loop) {
  if (!factory) throw OleException(E_POINTER, "no factory to register");
  return Register(progId, kClassKind, std::move(factory), loop);
}

bool RevokeClassObject(std::uint32_t cookie) { return Revoke(cookie, kClassKind); }

DispatchRef CreateFromClassObject(const std::string& progId) {
  if (ClassFactory own = OwnFactory(progId, kClassKind)) return own();
  return ConnectRegistered(progId, kClassKind);
}

}  // namespace automation
