#include "shell/QtEventLoop.h"

#include <QSocketNotifier>

namespace shell {

QtEventLoop::QtEventLoop() = default;

QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::Add(Table& table, int fd, bool write, std::function<void()> call)
{
    Remove(table, fd);
    Watched w;
    w.notifier = std::make_unique<QSocketNotifier>(fd, write ? QSocketNotifier::Write : QSocketNotifier::Read);
    w.onReadable = std::move(call);
    const bool listener = &table == &listeners_;
    w.notifier->setEnabled(!paused_ || listener);
    QObject::connect(w.notifier.get(), &QSocketNotifier::activated, w.notifier.get(), [this, &table, fd, listener] {
        auto it = table.find(fd);
        if (it == table.end()) return;
        if (paused_ && (!listener || BusyText().empty())) {
            // Waits until the loop resumes (a listener stays readable).
            if (listener) it->second.notifier->setEnabled(false);
            return;
        }
        // The callback may unwatch this descriptor: keep the function alive.
        std::function<void()> run = it->second.onReadable;
        run();
    });
    table[fd] = std::move(w);
}

void QtEventLoop::Remove(Table& table, int fd)
{
    auto it = table.find(fd);
    if (it == table.end()) return;
    // A notifier may be unwatched from its own signal: delete it later.
    QSocketNotifier* n = it->second.notifier.release();
    n->setEnabled(false);
    n->deleteLater();
    table.erase(it);
}

void QtEventLoop::Watch(int fd, std::function<void()> onReadable) { Add(readable_, fd, false, std::move(onReadable)); }
void QtEventLoop::Unwatch(int fd)
{
    Remove(readable_, fd);
    Remove(listeners_, fd);
}
void QtEventLoop::WatchListener(int fd, std::function<void()> onReadable) { Add(listeners_, fd, false, std::move(onReadable)); }

std::string QtEventLoop::BusyText() const { return paused_ && busyText_ ? busyText_() : std::string(); }
void QtEventLoop::WatchWritable(int fd, std::function<void()> onWritable) { Add(writable_, fd, true, std::move(onWritable)); }
void QtEventLoop::UnwatchWritable(int fd) { Remove(writable_, fd); }

void QtEventLoop::SetPaused(bool paused)
{
    paused_ = paused;
    for (Table* table : {&readable_, &writable_})
        for (auto& [fd, w] : *table) w.notifier->setEnabled(!paused);
    // A listener is tried while paused: the program may be busy with its user.
    for (auto& [fd, w] : listeners_) w.notifier->setEnabled(true);
}

}  // namespace shell
