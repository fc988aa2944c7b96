#include "platform/automation/EventLoop.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace automation {

namespace {

// Calls the watch of `fd` in `watches`, if it is still there: an earlier
// callback may have removed it. A copy, as the callback may unwatch itself.
void CallWatch(const std::map<int, std::function<void()>>& watches, int fd) {
  auto it = watches.find(fd);
  if (it == watches.end()) return;
  const std::function<void()> callback = it->second;
  callback();
}

}  // namespace

void PollLoop::Watch(int fd, std::function<void()> onReadable) { readable_[fd] = std::move(onReadable); }

void PollLoop::Unwatch(int fd) { readable_.erase(fd); }

void PollLoop::WatchWritable(int fd, std::function<void()> onWritable) { writable_[fd] = std::move(onWritable); }

void PollLoop::UnwatchWritable(int fd) { writable_.erase(fd); }

bool PollLoop::RunOnce(int timeoutMs) {
  if (readable_.empty() && writable_.empty()) return false;
  std::map<int, short> events;
  for (const auto& [fd, cb] : readable_) events[fd] |= POLLIN;
  for (const auto& [fd, cb] : writable_) events[fd] |= POLLOUT;
  std::vector<pollfd> fds;
  for (const auto& [fd, e] : events) fds.push_back(pollfd{fd, e, 0});
  const int r = poll(fds.data(), fds.size(), timeoutMs);
  if (r <= 0) return true;
  for (const auto& p : fds) {
    // A hang-up or an error wakes both watches: each finds out by its call.
    const short gone = POLLHUP | POLLERR | POLLNVAL;
    if (p.revents & (POLLIN | gone)) CallWatch(readable_, p.fd);
    if (p.revents & (POLLOUT | gone)) CallWatch(writable_, p.fd);
  }
  return true;
}

void PollLoop::Run() {
  quit_ = false;
  while (!quit_ && RunOnce(-1)) {
  }
}

LoopTimer::LoopTimer(EventLoop& loop, std::function<void()> onTimeout)
    : loop_(loop), onTimeout_(std::move(onTimeout)),
      fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

LoopTimer::~LoopTimer() {
  Stop();
  if (fd_ >= 0) close(fd_);
}

void LoopTimer::Start(std::chrono::milliseconds interval, bool repeat) {
  if (fd_ < 0) return;
  const auto ms = std::max<std::chrono::milliseconds::rep>(interval.count(), 1);
  const timespec period{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  const itimerspec spec{repeat ? period : timespec{}, period};
  timerfd_settime(fd_, 0, &spec, nullptr);
  repeat_ = repeat;
  if (!active_) loop_.Watch(fd_, [this] { Expired(); });
  active_ = true;
}

void LoopTimer::Stop() {
  if (!active_) return;
  const itimerspec off{};
  timerfd_settime(fd_, 0, &off, nullptr);
  loop_.Unwatch(fd_);
  active_ = false;
}

void LoopTimer::Expired() {
  std::uint64_t expirations = 0;
  if (read(fd_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) return;
  if (!repeat_) Stop();
  // A copy: the callback may stop or restart this timer.
  const std::function<void()> callback = onTimeout_;
  callback();
}

}  // namespace automation
