#include "platform/automation/FrameChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace automation {
namespace {

std::uint32_t ReadLength(const std::string& b) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}

}  // namespace

std::string EncodeFrame(const nlohmann::json& message) {
  const std::vector<std::uint8_t> body = nlohmann::json::to_cbor(message);
  std::string out;
  out.reserve(body.size() + 4);
  const auto n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out.append(body.begin(), body.end());
  return out;
}

FrameChannel::FrameChannel(int fd) : fd_(fd) {}

FrameChannel::~FrameChannel() { Close(); }

void FrameChannel::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool FrameChannel::SendRaw(const std::string& bytes) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return fd_ >= 0;
}

FrameChannel::SendStatus FrameChannel::Send(const nlohmann::json& message) {
  const std::string frame = EncodeFrame(message);
  if (frame.size() - 4 > kMaxFrameBytes) return SendStatus::TooLarge;
  return SendRaw(frame) ? SendStatus::Sent : SendStatus::Closed;
}

FrameChannel::Status FrameChannel::ReadAvailable() {
  if (fd_ < 0) return Status::Closed;
  char chunk[65536];
  ssize_t n;
  do {
    n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Status::NoFrame;
  if (n <= 0) return Status::Closed;
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return Status::NoFrame;
}

FrameChannel::Status FrameChannel::Next(nlohmann::json& message) {
  if (buffer_.size() < 4) return Status::NoFrame;
  const std::uint32_t length = ReadLength(buffer_);
  if (length > kMaxFrameBytes || length == 0) return Status::Violation;
  if (buffer_.size() - 4 < length) return Status::NoFrame;
  const std::string body = buffer_.substr(4, length);
  buffer_.erase(0, 4 + static_cast<std::size_t>(length));
  message = nlohmann::json::from_cbor(body, /*strict=*/true, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) return Status::Violation;
  return Status::Frame;
}

FrameChannel::Status FrameChannel::Receive(nlohmann::json& message, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const Status s = Next(message);
    if (s != Status::NoFrame) return s;
    if (fd_ < 0) return Status::Closed;
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Status::NoFrame;
      wait = static_cast<int>(left.count());
    }
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Status::Closed;
    if (r == 0) continue;
    if (ReadAvailable() == Status::Closed) {
      // What arrived before the hang-up still counts.
      const Status last = Next(message);
      return last == Status::NoFrame ? Status::Closed : last;
    }
  }
}

}  // namespace automation
