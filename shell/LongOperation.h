#pragma once
// A long operation (a project initialisation or update, a calculation, a
// model export, anything that shows the progress window) runs on the
// user-interface thread and pumps messages while it waits, so windows stay
// live. While one runs, whatever would touch it is held off: commands that
// replace or close the project, delete a case, change the current case or
// start another operation are refused (their buttons and menu items show
// disabled), and incoming automation calls wait until the run ends (a long
// operation is a nested loop of the framework). The progress window's Cancel
// stays live, and so does leaving the program while that window is open: the
// main frame asks whether to cancel the operation and leaves once it has
// wound down. While no progress window is open (an operation that shows none,
// such as the models' export, or the moments before an operation opens its
// window and after it closed it) nothing can be cancelled, and leaving is
// refused without a question, as while a box waits.
//
// The project is held as well while a nested loop of the framework (a
// message box, a modal dialog) waits on the stack: the commands above are
// refused then too, should one reach the program.

#include "platform/framework/Services.h"

#include <functional>

namespace shell {

class LongOperation {
public:
    // What runs, as the question on leaving names it and says what its
    // cancel leaves (CMainFrame). An operation that names none (the Base
    // results a dialog or a window has computed: the SPL at a new target
    // cavity, an insertion loss) is asked about as such.
    enum class What { Unnamed, Initialisation, Update, Calculation, TlAcImport, PartsGroupUpdate };

    explicit LongOperation(What what = What::Unnamed);
    ~LongOperation();
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

    static bool IsRunning();
    // The outermost operation that named itself, whose cancel decides what
    // is left; Unnamed when none did.
    static What Running();
    // Called when the first operation starts and when the last one ends
    // (the project window shows its buttons enabled or disabled).
    static void SetObserver(std::function<void(bool running)> observer);

private:
    framework::NestedLoop pumping_;
    bool named_ = false;
};

// Whether code below on the stack holds the project: a long operation runs
// or a nested loop (message box, modal dialog) waits.
bool IsProjectHeld();

// Whether a command must be refused now (it would touch the project while it
// is held).
bool IsRefusedWhileRunning(int commandId);
// Whether its button or menu item shows disabled now (while a long operation runs).
bool IsShownRefused(int commandId);

}  // namespace shell
