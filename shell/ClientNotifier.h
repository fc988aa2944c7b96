#pragma once
// Tells an automation client's window of the results of long operations:
// once a client has set its window handle, each code is sent to it with the
// program's process id.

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
