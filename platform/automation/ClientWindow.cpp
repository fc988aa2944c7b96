/*
 * Exchanges fixed 12-byte datagrams over one Unix socket per client window in the running-object
 * directory; each message is three little-endian 32-bit words: kWmUser, a code and a pid.
 * PostClientMessage sends one without blocking and reports only whether the whole datagram went
 * out. ClientWindowListener binds the window's socket for its lifetime and unlinks the file when
 * destroyed; its Receive returns the first well-formed message before a deadline.
 */
#include "platform/automation/ClientWindow.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"

namespace automation {
namespace {

constexpr std::size_t kMessageSize = 12;

bool Address(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path plus its terminator, which the memcpy copies; hence the >= test.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

void PutLE(unsigned char* p, std::uint32_t v) {
  // The byte order does not depend on the host: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t GetLE(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

std::string ClientWindowSocketPath(std::uint32_t window) {
  // Window 0 stands for no window at all.
  if (window == 0) throw OleException(E_INVALIDARG, "no client window");
  return RunningObjectDirectory() + "/client-" + std::to_string(window) + ".sock";
}

bool PostClientMessage(std::uint32_t window, std::int32_t code, std::int32_t pid) noexcept {
  try {
    if (window == 0) return false;
    sockaddr_un addr{};
    if (!Address(ClientWindowSocketPath(window), addr)) return false;
    // Non-blocking, so a missing or full listener makes the send fail at once rather than stall
    // the sender.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    unsigned char message[kMessageSize];
    PutLE(message, kWmUser);
    PutLE(message + 4, static_cast<std::uint32_t>(code));
    PutLE(message + 8, static_cast<std::uint32_t>(pid));
    const ssize_t sent = sendto(fd, message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    close(fd);
    return sent == static_cast<ssize_t>(sizeof message);
  } catch (...) {
    return false;
  }
}

ClientWindowListener::ClientWindowListener(std::uint32_t window) : path_(ClientWindowSocketPath(window)) {
  sockaddr_un addr{};
  if (!Address(path_, addr)) throw OleException(E_INVALIDARG, "socket path too long: " + path_);
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw OleException(E_FAIL, std::string("socket: ") + std::strerror(errno));
  // A socket file left by a listener that died is replaced; nothing else is.
  struct stat st{};
  // Only a socket file is unlinked; any other file at the path stays and makes bind fail.
  if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path_.c_str());
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    close(fd_);
    throw OleException(E_FAIL, "bind " + path_ + ": " + std::strerror(err));
  }
  // Restricts the socket to its owner.
  chmod(path_.c_str(), 0600);
}

ClientWindowListener::~ClientWindowListener() {
  close(fd_);
  unlink(path_.c_str());
}

std::optional<ClientMessage> ClientWindowListener::Receive(std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so EINTR retries and discarded datagrams do not stretch the total
  // wait; the remaining time is clamped at 0 so poll never receives a negative timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    // Larger than a message, so a longer datagram is received with a length above 12 and rejected
    // instead of being cut to a valid-looking 12 bytes.
    unsigned char buffer[64];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got != static_cast<ssize_t>(kMessageSize) || GetLE(buffer) != kWmUser) continue;
    ClientMessage m;
    m.message = GetLE(buffer);
    m.wParam = static_cast<std::int32_t>(GetLE(buffer + 4));
    m.lParam = static_cast<std::int32_t>(GetLE(buffer + 8));
    return m;
  }
}

}  // namespace automation
