#include "shell/QtEventLoop.h"

#include <QSocketNotifier>

namespace shell {

QtEventLoop::QtEventLoop() = default;

QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::Watch(int fd, std::function<void()> onReadable)
{
    Unwatch(fd);
    Watched w;
    w.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    w.onReadable = std::move(onReadable);
    w.notifier->setEnabled(!paused_);
    QObject::connect(w.notifier.get(), &QSocketNotifier::activated, w.notifier.get(), [this, fd] {
        auto it = watched_.find(fd);
        if (it == watched_.end() || paused_) return;
        // The callback may unwatch this descriptor: keep the function alive.
        std::function<void()> call = it->second.onReadable;
        call();
    });
    watched_[fd] = std::move(w);
}

void QtEventLoop::Unwatch(int fd)
{
    auto it = watched_.find(fd);
    if (it == watched_.end()) return;
    // A notifier may be unwatched from its own signal: delete it later.
    QSocketNotifier* n = it->second.notifier.release();
    n->setEnabled(false);
    n->deleteLater();
    watched_.erase(it);
}

void QtEventLoop::SetPaused(bool paused)
{
    paused_ = paused;
    for (auto& [fd, w] : watched_) w.notifier->setEnabled(!paused);
}

}  // namespace shell
