#pragma once
// A long operation (a project initialisation, a calculation, a model export)
// runs on the user-interface thread and pumps messages while it waits, so
// windows and automation calls stay live. While one runs, whatever would
// touch it is held off: commands that replace or close the project, delete
// a case, change the current case or start another operation are refused,
// closing the main window is refused, and incoming automation calls wait
// until the run ends. The progress window's Cancel stays live.

#include <functional>

namespace shell {

class LongOperation {
public:
    LongOperation();
    ~LongOperation();
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

    static bool IsRunning();
    // Called when the first operation starts and when the last one ends
    // (the automation adapter stops and resumes reading its connections).
    static void SetObserver(std::function<void(bool running)> observer);
};

// Whether a command must be refused now (it would touch a running operation).
bool IsRefusedWhileRunning(int commandId);

}  // namespace shell
