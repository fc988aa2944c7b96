// The per-user running-object table: an active object is a listening Unix
// socket "<dir>/<ProgID>.sock" guarded by an exclusive flock on
// "<dir>/<ProgID>.lock". The lock dies with its process, so an entry of a
// crashed program counts as absent, and the next registration replaces its
// socket file.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/automation/ClientConnection.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"
#include "platform/automation/PeerCredentials.h"
#include "platform/automation/Server.h"

namespace automation {
namespace {

struct Registration {
  std::string progId;
  DispatchRef object;
  EventLoop* loop = nullptr;
  int lockFd = -1;
  int listenFd = -1;
  std::string socketPath;
  std::unique_ptr<ConnectionHost> host;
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

void CloseRegistration(Registration& r) {
  if (r.loop && r.listenFd >= 0) r.loop->Unwatch(r.listenFd);
  r.host.reset();
  if (r.listenFd >= 0) {
    close(r.listenFd);
    unlink(r.socketPath.c_str());  // still ours: we hold the lock
  }
  if (r.lockFd >= 0) close(r.lockFd);
  r.listenFd = r.lockFd = -1;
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
  {
    // Our own registration: the object itself, not a connection to ourselves.
    std::lock_guard lock(TableMutex());
    for (const auto& [cookie, r] : Table())
      if (r->progId == progId) return r->object;
  }
  const std::string dir = RunningObjectDirectory();
  const int lockFd = open((dir + "/" + progId + ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lockFd < 0) throw OleException(MK_E_UNAVAILABLE, progId);
  const bool held = flock(lockFd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(lockFd);
  if (!held) throw OleException(MK_E_UNAVAILABLE, progId);  // a crashed program's leftover

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw OleException(MK_E_UNAVAILABLE, progId);
  const sockaddr_un addr = SocketAddress(dir + "/" + progId + ".sock");
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw OleException(MK_E_UNAVAILABLE, progId);
  }
  if (!PeerIsSameUser(fd)) {
    close(fd);
    throw OleException(E_ACCESSDENIED, progId + " is registered by another user");
  }
  return ClientConnection::Open(fd, 0, HelloTimeout())->TakeRoot();
}

std::uint32_t RegisterActiveObject(const DispatchRef& object, const std::string& progId, EventLoop& loop) {
  CheckProgId(progId);
  if (!object) throw OleException(E_POINTER, "no object to register");
  const std::string dir = RunningObjectDirectory();
  auto r = std::make_unique<Registration>();
  r->progId = progId;
  r->object = object;
  r->socketPath = dir + "/" + progId + ".sock";
  r->lockFd = open((dir + "/" + progId + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (r->lockFd < 0) throw OleException(E_ACCESSDENIED, "cannot open the lock of " + progId);
  if (flock(r->lockFd, LOCK_EX | LOCK_NB) != 0) {
    close(r->lockFd);
    return 0;  // another live program holds the registration
  }
  unlink(r->socketPath.c_str());
  r->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un addr = SocketAddress(r->socketPath);
  if (r->listenFd < 0 || bind(r->listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(r->listenFd, 16) != 0) {
    CloseRegistration(*r);
    throw OleException(E_ACCESSDENIED, "cannot listen on " + r->socketPath);
  }
  r->loop = &loop;
  r->host = std::make_unique<ConnectionHost>(object, loop);
  ConnectionHost* host = r->host.get();
  const int listenFd = r->listenFd;
  loop.Watch(listenFd, [host, listenFd] {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) host->Adopt(fd);
  });
  std::lock_guard lock(TableMutex());
  const std::uint32_t cookie = g_nextCookie++;
  Table()[cookie] = std::move(r);
  return cookie;
}

bool RevokeActiveObject(std::uint32_t cookie) {
  std::unique_ptr<Registration> r;
  {
    std::lock_guard lock(TableMutex());
    auto it = Table().find(cookie);
    if (it == Table().end()) return false;
    r = std::move(it->second);
    Table().erase(it);
  }
  CloseRegistration(*r);
  return true;
}

}  // namespace automation
