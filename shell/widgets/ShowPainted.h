// Showing a modeless window right before the user-interface thread waits on other work (the
// modeller opening a file, a long step of a calculation).
#pragma once

class QWidget;

namespace widgets {

// Shows `window` and paints it before returning. The window system maps a new window and asks
// for its picture in its own time, and the thread that would answer is about to be busy: it
// waits (at most a moment) until the window is on the screen and paints it there, so the user
// never sees a frame with nothing in it. Events of the window system are handled meanwhile;
// the user's input and the automation connections wait.
void ShowPainted(QWidget& window);

}  // namespace widgets
