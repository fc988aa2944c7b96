#pragma once
// Tells an automation client's window of the results of long operations:
// once a client has set its window number (`ClientHWnd`), each code is posted
// to it with the program's process id (WM_USER: wParam the code, lParam the
// pid). The window is the client's per-user datagram socket named by the
// number (platform/automation/ClientWindow.h); the number is never a path.

namespace shell {

class ClientNotifier {
public:
    static ClientNotifier& Instance();
    void SetClientWindow(long window) { window_ = window; }
    long ClientWindow() const { return window_; }
    // The code to the client window; 0 when no window was set or it could not be told.
    int Notify(int code);

private:
    long window_ = 0;
};

}  // namespace shell
