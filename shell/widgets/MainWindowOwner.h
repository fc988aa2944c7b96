// The owner of a modeless window opened without one.
#pragma once

class QWidget;

namespace widgets {

// Makes the main window the owner of `window`, a top-level window opened without a parent (the
// progress window of an operation that names no owner, the line shown while the modeller opens
// a file), as a window system gives a modeless window created without an owner to the
// application's main window: the window manager keeps it in front of the main window when the
// user clicks there, and minimises it with it. It stays a window of its own, placed by its own
// rule, not a child the main window clips. Call before the window is shown. Nothing for a
// window with a parent, or while the main window is not shown (a program started by an
// automation client, hidden).
void OwnByMainWindow(QWidget& window);

}  // namespace widgets
