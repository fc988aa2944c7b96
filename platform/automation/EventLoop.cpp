#include "platform/automation/EventLoop.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace automation {

void PollLoop::Watch(int fd, std::function<void()> onReadable) { watched_[fd] = std::move(onReadable); }

void PollLoop::Unwatch(int fd) { watched_.erase(fd); }

bool PollLoop::RunOnce(int timeoutMs) {
  if (watched_.empty()) return false;
  std::vector<pollfd> fds;
  for (const auto& [fd, cb] : watched_) fds.push_back(pollfd{fd, POLLIN, 0});
  const int r = poll(fds.data(), fds.size(), timeoutMs);
  if (r <= 0) return true;
  for (const auto& p : fds) {
    if (p.revents == 0) continue;
    auto it = watched_.find(p.fd);
    if (it == watched_.end()) continue;  // unwatched by an earlier callback
    // A copy: the callback may unwatch itself.
    const std::function<void()> callback = it->second;
    callback();
  }
  return true;
}

void PollLoop::Run() {
  quit_ = false;
  while (!quit_ && RunOnce(-1)) {
  }
}

}  // namespace automation
