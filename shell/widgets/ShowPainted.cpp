#include "shell/widgets/ShowPainted.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace widgets {
namespace {

// A window manager maps a window within milliseconds; one that has not done so by then
// leaves the window to be painted by the next pump, as before.
constexpr qint64 kMaxWaitMs = 500;

constexpr QEventLoop::ProcessEventsFlags kWindowSystemOnly =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;

}  // namespace

void ShowPainted(QWidget& window)
{
    window.show();
    QWindow* handle = window.windowHandle();
    if (!handle) return;
    QElapsedTimer waited;
    waited.start();
    while (!handle->isExposed() && waited.elapsed() < kMaxWaitMs) {
        QCoreApplication::processEvents(kWindowSystemOnly);
        if (!handle->isExposed()) QThread::msleep(2);
    }
    if (!handle->isExposed()) return;
    window.repaint();
    // The picture goes to the window system now, not at the next pump.
    QGuiApplication::sync();
}

}  // namespace widgets
