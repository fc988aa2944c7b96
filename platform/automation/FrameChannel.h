#pragma once
// One end of an automation connection: frames of a 4-byte little-endian
// length followed by that many bytes of CBOR (one map per frame). Frames
// larger than kMaxFrameBytes are refused; writes never raise SIGPIPE.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace automation {

inline constexpr std::uint32_t kMaxFrameBytes = 16u * 1024u * 1024u;

class FrameChannel {
 public:
  enum class Status { Frame, NoFrame, Closed, Violation };

  explicit FrameChannel(int fd);  // takes ownership
  ~FrameChannel();
  FrameChannel(const FrameChannel&) = delete;
  FrameChannel& operator=(const FrameChannel&) = delete;

  int fd() const { return fd_; }
  bool Open() const { return fd_ >= 0; }
  void Close();

  enum class SendStatus { Sent, TooLarge, Closed };
  // Sends one message. TooLarge (nothing sent, channel open) for a message
  // over the frame limit; Closed (and the channel closed) when the peer is gone.
  SendStatus Send(const nlohmann::json& message);
  // Sends raw bytes as they are (tests of the peer's checks).
  bool SendRaw(const std::string& bytes);

  // Waits up to timeoutMs (-1: no limit) for one whole message.
  Status Receive(nlohmann::json& message, int timeoutMs = -1);
  // Reads what the socket holds now (one read; call when readable).
  Status ReadAvailable();
  // Takes the next whole message already read.
  Status Next(nlohmann::json& message);

 private:
  int fd_;
  std::string buffer_;
};

// The bytes of one frame (length prefix and CBOR).
std::string EncodeFrame(const nlohmann::json& message);

}  // namespace automation
