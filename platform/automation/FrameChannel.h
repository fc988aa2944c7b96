#pragma once
// One end of an automation connection: frames of a 4-byte little-endian
// length followed by that many bytes of CBOR (one map per frame). Writes
// never raise SIGPIPE.
//
// Decoding is bounded: a frame over kMaxFrameBytes, nested deeper than
// kMaxFrameDepth, or holding more than the counts below allow is a
// violation, found while the body is decoded (no frame can make the
// decoder recurse or allocate without bound). Texts and keys must be valid
// UTF-8, keys unique, and CBOR tags and byte strings are refused.

#include <cstdint>
#include <deque>
#include <string>

#include <nlohmann/json.hpp>

namespace automation {

inline constexpr std::uint32_t kMaxFrameBytes = 16u * 1024u * 1024u;
// Maps and arrays inside each other; the message map is level 1.
inline constexpr std::size_t kMaxFrameDepth = 64;
// Entries of one map (a request has at most 9 fields).
inline constexpr std::size_t kMaxMapEntries = 16;
// Values in "args" (and dispids in "named") of one request.
inline constexpr std::size_t kMaxArguments = 1024;
// Maps, arrays and texts in one frame: 1024 arguments of 8-dimensional
// arrays take 11 each.
inline constexpr std::size_t kMaxFrameObjects = 16384;
// Values of every kind in one frame (array elements included).
inline constexpr std::size_t kMaxFrameValues = 4u * 1024u * 1024u;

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
  // Sends one message, blocking until the socket took it. TooLarge (nothing
  // sent, channel open) for a message over the frame limit; Closed (and the
  // channel closed) when the peer is gone.
  SendStatus Send(const nlohmann::json& message);
  // Sends raw bytes as they are (tests of the peer's checks).
  bool SendRaw(const std::string& bytes);

  // Non-blocking sending: Queue appends the message to the output queue
  // (TooLarge as for Send) and sends what the socket takes now; Flush sends
  // more of the queue. Both close the channel (Closed / false) when the peer
  // is gone.
  SendStatus Queue(const nlohmann::json& message);
  bool Flush();
  // Not to be mixed with Send on one channel.
  std::size_t QueuedBytes() const { return queuedBytes_; }
  // Bytes of queued frames the socket has taken so far.
  std::uint64_t BytesFlushed() const { return bytesFlushed_; }

  // Waits up to timeoutMs (-1: no limit) for one whole message.
  Status Receive(nlohmann::json& message, int timeoutMs = -1);
  // Reads what the socket holds now (one read; call when readable).
  Status ReadAvailable();
  // Takes the next whole message already read.
  Status Next(nlohmann::json& message);

 private:
  int fd_;
  std::string buffer_;
  std::deque<std::string> queue_;  // whole frames; the first one partly sent
  std::size_t sentOfFirst_ = 0;
  std::size_t queuedBytes_ = 0;
  std::uint64_t bytesFlushed_ = 0;
};

// The bytes of one frame (length prefix and CBOR).
std::string EncodeFrame(const nlohmann::json& message);

// Decodes one frame body under the limits above; false (message undefined)
// for a body that breaks them or is not one well-formed CBOR map.
bool DecodeFrameBody(const char* first, const char* last, nlohmann::json& message);

}  // namespace automation
