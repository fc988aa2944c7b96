#include "platform/automation/FrameChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/automation/Wire.h"

namespace automation {

using nlohmann::json;

namespace {

std::uint32_t ReadLength(const std::string& b) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}

// Builds the document of one frame body through the library's DOM builder,
// checking every event against the frame limits first. Refusing an event
// stops the CBOR reader at once, so its recursion never goes deeper than
// kMaxFrameDepth and nothing is allocated beyond the counts.
class BoundedBuilder {
 public:
  explicit BoundedBuilder(json& out) : dom_(out, /*allow_exceptions=*/false) {}

  bool null() { return Value() && dom_.null(); }
  bool boolean(bool v) { return Value() && dom_.boolean(v); }
  // The reader reports CBOR's unsigned integers through number_unsigned and
  // only its negative ones (-1 - n) here, computed in 64 bits: an n above
  // 2^63-1 (values below -2^63) comes out non-negative. Such a value fits no
  // field, and must end the connection rather than wrap to 0 .. 2^63-1.
  bool number_integer(json::number_integer_t v) { return v < 0 && Value() && dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return Value() && dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) { return Value() && dom_.number_float(v, s); }
  bool string(json::string_t& v) { return Value() && Object() && IsValidUtf8(v) && dom_.string(v); }
  bool binary(json::binary_t&) { return false; }  // no byte strings in this protocol

  bool start_object(std::size_t n) { return Open(true, n) && dom_.start_object(n); }
  bool end_object() {
    levels_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return Open(false, n) && dom_.start_array(n); }
  bool end_array() {
    levels_.pop_back();
    return dom_.end_array();
  }

  bool key(json::string_t& k) {
    Level& map = levels_.back();
    if (++map.entries > map.limit || !IsValidUtf8(k)) return false;
    if (std::find(map.keys.begin(), map.keys.end(), k) != map.keys.end()) return false;  // duplicate
    map.keys.push_back(k);
    return dom_.key(k);
  }

  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

 private:
  struct Level {
    bool map = false;
    std::size_t entries = 0;
    std::size_t limit = 0;
    std::vector<std::string> keys;  // of a map, in order
  };

  // One more value in the enclosing array (map entries count at their key).
  bool Value() {
    if (levels_.empty()) return false;  // the body must be a map
    if (++values_ > kMaxFrameValues) return false;
    Level& parent = levels_.back();
    return parent.map || ++parent.entries <= parent.limit;
  }
  bool Object() { return ++objects_ <= kMaxFrameObjects; }

  bool Open(bool map, std::size_t declared) {
    if (levels_.empty()) {
      if (!map) return false;
    } else if (!Value()) {
      return false;
    }
    if (!Object() || levels_.size() + 1 > kMaxFrameDepth) return false;
    Level level;
    level.map = map;
    level.limit = map ? kMaxMapEntries : ArrayLimit();
    // A definite length beyond the limit is refused before a single entry.
    if (declared != static_cast<std::size_t>(-1) && declared > level.limit) return false;
    levels_.push_back(std::move(level));
    return true;
  }

  // The argument lists of a request hold at most kMaxArguments.
  std::size_t ArrayLimit() const {
    if (levels_.size() == 1 && !levels_.back().keys.empty()) {
      const std::string& field = levels_.back().keys.back();
      if (field == "args" || field == "named") return kMaxArguments;
    }
    return kMaxFrameValues;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<Level> levels_;
  std::size_t values_ = 0;
  std::size_t objects_ = 0;
};

}  // namespace

bool DecodeFrameBody(const char* first, const char* last, json& message) {
  message = json();
  BoundedBuilder builder(message);
  const bool ok = json::sax_parse(first, last, &builder, json::input_format_t::cbor, /*strict=*/true);
  if (!ok || !message.is_object()) {
    message = json();
    return false;
  }
  return true;
}

std::string EncodeFrame(const json& message) {
  const std::vector<std::uint8_t> body = json::to_cbor(message);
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
  queue_.clear();
  sentOfFirst_ = 0;
  queuedBytes_ = 0;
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

FrameChannel::SendStatus FrameChannel::Send(const json& message) {
  const std::string frame = EncodeFrame(message);
  if (frame.size() - 4 > kMaxFrameBytes) return SendStatus::TooLarge;
  return SendRaw(frame) ? SendStatus::Sent : SendStatus::Closed;
}

FrameChannel::SendStatus FrameChannel::Queue(const json& message) {
  std::string frame = EncodeFrame(message);
  if (frame.size() - 4 > kMaxFrameBytes) return SendStatus::TooLarge;
  if (fd_ < 0) return SendStatus::Closed;
  queuedBytes_ += frame.size();
  queue_.push_back(std::move(frame));
  return Flush() ? SendStatus::Sent : SendStatus::Closed;
}

bool FrameChannel::Flush() {
  while (fd_ >= 0 && !queue_.empty()) {
    const std::string& frame = queue_.front();
    const ssize_t n =
        send(fd_, frame.data() + sentOfFirst_, frame.size() - sentOfFirst_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;  // the socket is full
    if (n <= 0) {
      Close();
      return false;
    }
    const auto taken = static_cast<std::size_t>(n);
    sentOfFirst_ += taken;
    queuedBytes_ -= taken;
    bytesFlushed_ += taken;
    if (sentOfFirst_ == frame.size()) {
      queue_.pop_front();
      sentOfFirst_ = 0;
    }
  }
  return fd_ >= 0;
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

FrameChannel::Status FrameChannel::Next(json& message) {
  if (buffer_.size() < 4) return Status::NoFrame;
  const std::uint32_t length = ReadLength(buffer_);
  if (length > kMaxFrameBytes || length == 0) return Status::Violation;
  if (buffer_.size() - 4 < length) return Status::NoFrame;
  const char* body = buffer_.data() + 4;
  const bool ok = DecodeFrameBody(body, body + length, message);
  buffer_.erase(0, 4 + static_cast<std::size_t>(length));
  return ok ? Status::Frame : Status::Violation;
}

FrameChannel::Status FrameChannel::Receive(json& message, int timeoutMs) {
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
