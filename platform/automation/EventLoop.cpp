#include "platform/automation/EventLoop.h"

#include <poll.h>

#include <cerrno>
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

}  // namespace automation
