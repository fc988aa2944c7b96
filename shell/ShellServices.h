#pragma once
// The shell's side of every seam the core declares, installed for the life
// of the application object: the project model's application services, the
// automation clients' services, the band library's warning box, the project
// manager's services, the calculation engine's services and hooks, and the
// progress windows. Uninstalled again when the object goes.

#include <memory>

namespace project {
class CalcHooks;
}

namespace shell {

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
