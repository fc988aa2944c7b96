#pragma once
// Where the program's top-level windows stand, and how large they are: one
// rule for every window and dialog, so that on every screen the main window
// fits (1024 x 768, 1600 x 1000 scaled twice, which holds 800 x 500 of the
// program's pixels) each of them stands whole on the screen, its title bar
// and close box included, and a window opened on the spot of another one of
// the program does not hide it.
//
// Rectangles are frames (the window with its title bar and borders) in
// screen coordinates, as QWidget::pos() and move() count a window.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace framework {

// What a window manager's frame (title bar and borders) is taken to need
// around a window while no window of the program has been on the screen yet.
inline constexpr QMargins kFrameAllowance(8, 40, 8, 8);
// How far a window opened on the spot of another one moves down and right:
// about a title bar, so that the title of the one below stays in view.
inline constexpr int kCascadeStep = 24;

// ---- The rule on frames ----------------------------------------------------------

// The frame a window asking for `wanted` gets on a screen whose available
// area is `available`: no larger than the area (never smaller than
// `minimum`), moved the least that puts it inside the area. A window the area
// cannot hold even at its minimum keeps its top-left corner (title bar,
// system menu) on the screen.
QRect FitFrame(const QRect& wanted, const QSize& minimum, const QRect& available);
// Two frames stand on one spot when their top-left corners lie less than a
// cascade step apart each way: the later one hides the title of the other.
bool OnOneSpot(const QPoint& a, const QPoint& b);
// The frame of a window opened while windows stand at `shown` (their frames'
// top-left corners): fitted, and while it stands on the spot of one of them,
// moved a step down and right, giving up size (never below `minimum`) where
// the area ends. Where no free spot is left in the area it stays where
// FitFrame puts it.
QRect CascadeFrame(const QRect& wanted, const QSize& minimum, const std::vector<QPoint>& shown,
                   const QRect& available);
// The frame of a window that must leave `keep` in view: below it when the
// area has room there, else above it, else right of it, else left of it
// (centred on it the other way, within the area); where none has room, where
// FitFrame puts it.
QRect FrameClearOf(const QRect& wanted, const QRect& keep, const QRect& available);

// ---- The rule on the program's windows -------------------------------------------

// The frame margins of a top-level window: its own once a window manager has
// framed it, else the widest of the program's framed windows, else
// kFrameAllowance.
QMargins FrameMargins(const QWidget& window);
// The available area of the screen the window opens on.
QRect AvailableArea(const QWidget& window);
// The top-left corners of the frames of the program's other dialogs on the
// screen (its main window, which dialogs stand over, menus, tool tips and
// the like do not count).
std::vector<QPoint> ShownDialogCorners(const QWidget& except);
// Places a top-level window as it is shown (every framework::Dialog is
// placed so): cascaded off the program's other dialogs and fitted to the
// screen. Its own wish (centred over its owner, at a corner of a button) is
// where it starts.
void PlaceOnScreen(QWidget& window);
// Places a top-level window clear of `keep`, fitted to the screen.
void PlaceClearOf(QWidget& window, const QWidget& keep);

}  // namespace framework
