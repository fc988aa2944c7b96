#include "platform/framework/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace framework {

namespace {

// Keeps [start, start + length) inside [low, high), the start first.
int Within(int start, int length, int low, int high) { return std::max(low, std::min(start, high - length)); }

// Whether a window counts as one the user sees and works in.
bool IsShownWindow(const QWidget& w) {
    if (!w.isWindow() || !w.isVisible() || w.isMinimized()) return false;
    const Qt::WindowType type = w.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
}

bool Framed(const QWidget& w) { return w.frameGeometry() != w.geometry(); }

QMargins MarginsOf(const QWidget& w) {
    const QRect frame = w.frameGeometry(), client = w.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// Qt counts a window's position with its frame only once it knows the frame:
// a window created but not framed yet (as it is shown) stands at its client
// area's corner, and the window manager puts the frame around it.
bool CountsClient(const QWidget& window) { return window.testAttribute(Qt::WA_WState_Created) && !Framed(window); }

QRect FrameOf(const QWidget& window, const QMargins& margins) {
    const QPoint corner = CountsClient(window) ? window.geometry().topLeft() - QPoint(margins.left(), margins.top())
                                               : window.pos();
    return QRect(corner, window.size().grownBy(margins));
}

// Puts a window's frame where `frame` says.
void Apply(QWidget& window, const QRect& frame, const QMargins& margins) {
    const QSize client = frame.size().shrunkBy(margins);
    if (client != window.size()) window.resize(client);
    // Moved in either case while the frame is not known: Qt may otherwise still take the
    // position it holds as the frame's and the window manager put the frame there.
    const bool countsClient = CountsClient(window);
    const QPoint at = countsClient ? frame.topLeft() + QPoint(margins.left(), margins.top()) : frame.topLeft();
    if (countsClient || at != window.pos()) window.move(at);
}

}  // namespace

QRect FitFrame(const QRect& wanted, const QSize& minimum, const QRect& available) {
    if (available.isEmpty()) return wanted;
    const QSize size = wanted.size().boundedTo(available.size()).expandedTo(minimum);
    const int x = Within(wanted.x(), size.width(), available.left(), available.right() + 1);
    const int y = Within(wanted.y(), size.height(), available.top(), available.bottom() + 1);
    return {QPoint(x, y), size};
}

bool OnOneSpot(const QPoint& a, const QPoint& b) {
    return std::abs(a.x() - b.x()) < kCascadeStep && std::abs(a.y() - b.y()) < kCascadeStep;
}

QRect CascadeFrame(const QRect& wanted, const QSize& minimum, const std::vector<QPoint>& shown,
                   const QRect& available) {
    const QRect fitted = FitFrame(wanted, minimum, available);
    const auto taken = [&](const QPoint& at) {
        return std::any_of(shown.begin(), shown.end(), [&](const QPoint& p) { return OnOneSpot(p, at); });
    };
    QRect frame = fitted;
    // A window blocks two steps at most (the steps lie a step apart), so
    // twice as many steps as windows reach a free spot where there is one.
    for (std::size_t step = 0; step <= 2 * shown.size(); ++step) {
        if (!taken(frame.topLeft())) return frame;
        const QPoint at = frame.topLeft() + QPoint(kCascadeStep, kCascadeStep);
        QSize size = frame.size();
        if (!available.isEmpty()) size = size.boundedTo(QSize(available.right() + 1 - at.x(), available.bottom() + 1 - at.y()));
        if (size.width() < minimum.width() || size.height() < minimum.height()) break;
        frame = QRect(at, size);
    }
    return fitted;
}

QRect FrameClearOf(const QRect& wanted, const QRect& keep, const QRect& available) {
    const QSize size = wanted.size();
    const int centredX = keep.left() + (keep.width() - size.width()) / 2;
    const int centredY = keep.top() + (keep.height() - size.height()) / 2;
    const QRect candidates[] = {
        {QPoint(centredX, keep.bottom() + 1), size},
        {QPoint(centredX, keep.top() - size.height()), size},
        {QPoint(keep.right() + 1, centredY), size},
        {QPoint(keep.left() - size.width(), centredY), size},
    };
    for (const QRect& candidate : candidates) {
        // Slid along the side of `keep` it stands by, it must not meet it.
        const QRect fitted = FitFrame(candidate, size, available);
        if (fitted.size() == size && !fitted.intersects(keep)) return fitted;
    }
    return FitFrame(wanted, size, available);
}

QMargins FrameMargins(const QWidget& window) {
    if (Framed(window)) return MarginsOf(window);
    QMargins widest;
    bool any = false;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && IsShownWindow(*w) && Framed(*w)) {
            const QMargins m = MarginsOf(*w);
            widest = QMargins(std::max(widest.left(), m.left()), std::max(widest.top(), m.top()),
                              std::max(widest.right(), m.right()), std::max(widest.bottom(), m.bottom()));
            any = true;
        }
    return any ? widest : kFrameAllowance;
}

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen && window.parentWidget()) screen = window.parentWidget()->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

std::vector<QPoint> ShownDialogCorners(const QWidget& except) {
    std::vector<QPoint> corners;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != &except && IsShownWindow(*w) && w->windowType() != Qt::Window) corners.push_back(w->pos());
    return corners;
}

void PlaceOnScreen(QWidget& window) {
    if (!window.isWindow()) return;
    const QMargins margins = FrameMargins(window);
    const QSize minimum = window.minimumSize().grownBy(margins);
    Apply(window, CascadeFrame(FrameOf(window, margins), minimum, ShownDialogCorners(window), AvailableArea(window)),
          margins);
}

void PlaceClearOf(QWidget& window, const QWidget& keep) {
    if (!window.isWindow()) return;
    const QMargins margins = FrameMargins(window);
    const QRect available = AvailableArea(window);
    const QRect wanted = FitFrame(FrameOf(window, margins), window.minimumSize().grownBy(margins), available);
    Apply(window, FrameClearOf(wanted, keep.frameGeometry(), available), margins);
}

}  // namespace framework
