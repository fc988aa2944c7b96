#pragma once
// The program's side of "TRELVA.Application": the class object of a program
// started by an automation client, the weak running-object registration of
// an interactive program, the connections served on the user-interface
// thread's event loop, and the program's lifetime while clients hold it.

#include <cstdint>
#include <memory>

class CTRELVAApp;

namespace shell {

inline constexpr const char* kProgId = "TRELVA.Application";

class AutomationHost {
public:
    explicit AutomationHost(CTRELVAApp& app);
    ~AutomationHost();
    AutomationHost(const AutomationHost&) = delete;
    AutomationHost& operator=(const AutomationHost&) = delete;

    // Started by a client: registers the class object (every further client
    // gets an object of this program) and serves the client's connection.
    // When the class object cannot be registered the client gets no hello (its
    // start fails) and false comes back: the program ends.
    bool StartForClient();
    // Interactive start: makes the application object and registers it weakly
    // in the running-object table unless another program holds it; a
    // registration that fails leaves the program running without it.
    void RegisterActiveApplication();
    // Writes the per-user class registration of "TRELVA.Application".
    void WriteServerRegistration();

    bool HasApplicationObject() const;
    // Revokes the registration (when the loop comes back: the call that
    // closes the program may come through it) and releases the application object.
    void RevokeApplication();
    // Tells the client window (code 16); true when a client window was set and told.
    bool NotifyClosing();
    // Whether clients still hold objects of the program.
    bool ClientsHoldObjects() const;
    // Ends every connection and registration (program exit).
    void Shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace shell
