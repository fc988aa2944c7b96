#pragma once
// The automation layer's event loop on the user-interface thread: one socket
// notifier per watched descriptor. While a nested loop runs (a long
// operation pumping messages, a message box, a modal dialog) the notifiers
// are paused, so an incoming call waits until it has ended (and no handler
// runs inside another).

#include "platform/automation/EventLoop.h"

#include <QObject>

#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

namespace shell {

class QtEventLoop : public automation::EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;
    void Watch(int fd, std::function<void()> onReadable) override;
    void Unwatch(int fd) override;
    void WatchWritable(int fd, std::function<void()> onWritable) override;
    void UnwatchWritable(int fd) override;
    void WatchListener(int fd, std::function<void()> onReadable) override;
    std::string BusyText() const override;
    // What makes the program busy with its user while the loop is paused
    // (empty: not busy, new connections wait).
    void SetBusyText(std::function<std::string()> busyText) { busyText_ = std::move(busyText); }
    // Stops (true) or resumes (false) delivering readable descriptors.
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_; }

private:
    struct Watched {
        std::unique_ptr<QSocketNotifier> notifier;
        std::function<void()> onReadable;
    };
    using Table = std::map<int, Watched>;
    void Add(Table& table, int fd, bool write, std::function<void()> call);
    void Remove(Table& table, int fd);
    Table readable_;
    Table writable_;
    Table listeners_;
    bool paused_ = false;
    std::function<std::string()> busyText_;
};

}  // namespace shell
