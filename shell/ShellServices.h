#pragma once
// The shell's side of every seam the core declares, installed for the life
// of the application object: the project model's application services, the
// automation clients' services, the band library's warning box, the project
// manager's services, the calculation engine's services and hooks, and the
// progress windows, and the attendance gate: a program started by a client
// whose main window is hidden shows no box and opens no dialog (each is
// logged, and told to the client whose call raised it). Uninstalled again
// when the object goes.

#include <memory>

namespace project {
class CalcHooks;
}

namespace shell {

// Whether nobody sees the main window: there is none, it is hidden, or it
// is shown where no user can see it (no screen, framework::UserCanSeeWindows).
bool NobodySeesMainWindow();
// Whether nobody attends the program: it was started by a client and nobody
// sees its main window.
bool NobodyAttends();

class ShellServices {
public:
    ShellServices();
    ~ShellServices();
    ShellServices(const ShellServices&) = delete;
    ShellServices& operator=(const ShellServices&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace shell
