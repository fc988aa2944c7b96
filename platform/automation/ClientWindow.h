#pragma once
// The client window of an automation server: a client that wants to hear of
// the results of long operations gives the server a window number
// (`ClientHWnd`); the server then posts each result code to it with its own
// process id, as a window message WM_USER with wParam the code and lParam the
// process id.
//
// Here a client window is a per-user datagram socket in the running-object
// directory, "<dir>/client-<number>.sock", the number written in decimal as
// an unsigned 32-bit value (0 is no window). Each message is one datagram of
// 12 bytes, three 32-bit little-endian integers:
//
//   message (unsigned, 0x400 = WM_USER) | wParam (signed: the code) | lParam (signed: the pid)
//
// Posting never blocks: a window nobody listens at, or a full queue, makes
// the post fail. Datagrams of another length or message are ignored by the
// listener.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace automation {

inline constexpr std::uint32_t kWmUser = 0x400;

struct ClientMessage {
  std::uint32_t message = kWmUser;
  std::int32_t wParam = 0;
  std::int32_t lParam = 0;
};

// "<running-object directory>/client-<window>.sock"; throws OleException when
// the directory cannot be made or the window is 0.
std::string ClientWindowSocketPath(std::uint32_t window);

// Posts WM_USER (code, pid) to the window; false when the window is 0, no
// one listens there, or the post failed otherwise.
bool PostClientMessage(std::uint32_t window, std::int32_t code, std::int32_t pid) noexcept;

// A client window: binds the socket (replacing a stale socket file of the
// same name) and removes it when destroyed. Throws OleException when the
// socket cannot be made.
class ClientWindowListener {
 public:
  explicit ClientWindowListener(std::uint32_t window);
  ~ClientWindowListener();
  ClientWindowListener(const ClientWindowListener&) = delete;
  ClientWindowListener& operator=(const ClientWindowListener&) = delete;

  // The next WM_USER message, or nothing when none came within `timeout`.
  std::optional<ClientMessage> Receive(std::chrono::milliseconds timeout);
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace automation
