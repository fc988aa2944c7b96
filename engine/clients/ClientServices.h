#pragma once
// What the automation clients need of the program around them: a message box
// for an error text, and the pause after a failed server start. The shell
// installs its implementation; tests install one that records and does not
// wait. Without one, messages go nowhere and pauses really sleep.

#include <chrono>
#include <string>

class ClientServices {
public:
    virtual ~ClientServices() = default;
    virtual void ShowMessage(const std::string& text) { (void)text; }
    virtual void Sleep(std::chrono::milliseconds duration);
};

// The installed services (the default ones when none is installed).
ClientServices& GetClientServices();
// Installs services (not owned); null restores the default.
void SetClientServices(ClientServices* services);
