#pragma once
// The event loop a server runs its connections on. A server program without a
// loop of its own uses PollLoop; the GUI program adapts its own loop (socket
// notifiers per watched descriptor) by implementing EventLoop, so incoming
// calls are handled on its user-interface thread.

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace automation {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Calls `onReadable` on the loop's thread whenever `fd` is readable (or
  // closed), until Unwatch. A callback may unwatch its own or another
  // descriptor.
  virtual void Watch(int fd, std::function<void()> onReadable) = 0;
  virtual void Unwatch(int fd) = 0;
  // The same for writable (or closed), independent of the readable watch:
  // connections drain their replies through it.
  virtual void WatchWritable(int fd, std::function<void()> onWritable) = 0;
  virtual void UnwatchWritable(int fd) = 0;
  // Watches a listening socket (Unwatch ends it). A loop that holds its
  // descriptors back while its program is busy keeps this one live when it
  // has a BusyText, so that a new client hears at once why it is not served.
  virtual void WatchListener(int fd, std::function<void()> onReadable) { Watch(fd, std::move(onReadable)); }
  // Why the program cannot take a new connection now, in its own words for
  // the client; empty when it can, or when a new connection just waits for
  // its hello.
  virtual std::string BusyText() const { return {}; }
};

// A poll(2) loop on the calling thread.
class PollLoop : public EventLoop {
 public:
  void Watch(int fd, std::function<void()> onReadable) override;
  void Unwatch(int fd) override;
  void WatchWritable(int fd, std::function<void()> onWritable) override;
  void UnwatchWritable(int fd) override;
  // Runs until Quit() or until nothing is watched any more.
  void Run();
  // Handles the descriptors ready within `timeoutMs` once; false when
  // nothing is watched.
  bool RunOnce(int timeoutMs);
  void Quit() { quit_ = true; }

 private:
  std::map<int, std::function<void()>> readable_;
  std::map<int, std::function<void()>> writable_;
  bool quit_ = false;
};

// A timer of an EventLoop: a timer descriptor watched for reading, made when
// the timer is constructed (so it can still be armed when the process has run
// out of descriptors). Calls `onTimeout` on the loop's thread once the
// interval has passed, and again every interval when repeating, until Stop.
class LoopTimer {
 public:
  LoopTimer(EventLoop& loop, std::function<void()> onTimeout);
  ~LoopTimer();
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // False when no timer descriptor could be made: Start does nothing then.
  bool Valid() const { return fd_ >= 0; }
  void Start(std::chrono::milliseconds interval, bool repeat);
  void Stop();
  bool Active() const { return active_; }

 private:
  void Expired();

  EventLoop& loop_;
  std::function<void()> onTimeout_;
  int fd_ = -1;
  bool active_ = false;
  bool repeat_ = false;
};

}  // namespace automation
