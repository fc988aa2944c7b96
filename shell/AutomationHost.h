#pragma once
// The program's side of "TRELVA.Application": the class object of a program
// started by an automation client, the weak running-object registration of
// an interactive program, the connections served on the user-interface
// thread's event loop, and the program's lifetime while clients hold it.
//
// Two things are told apart by name here, and only here:
// - objects clients hold: the application object each client was greeted
//   with over its connection (its root) and has not released. They keep a
//   program that nobody attends (its user left it, or a client started it
//   hidden) running until the last of them is released.
//   Documents and HBX projects reached through it keep nothing running by
//   themselves, as they take no application lock for the client.
// - locks the program holds for itself: the application locks
//   (VfxOleLockApp) its own application object and each open document take
//   while they live. They never keep the program running: leaving the
//   program ends it, whatever of its own it still holds.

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
    // When the class object cannot be registered (another running program
    // holds it, or the runtime folder cannot take it) the client gets no
    // hello (its start fails) and false comes back: the program ends without
    // serving anyone.
    bool StartForClient();
    // Interactive start (once): makes the application object and registers it
    // weakly in the running-object table; while another program holds the
    // entry it tries again every half second and takes it once it is free.
    // A registration that fails leaves the program running without it.
    void RegisterActiveApplication();
    // Writes the per-user class registration of "TRELVA.Application".
    void WriteServerRegistration();

    bool HasApplicationObject() const;
    // Gives up the application object: its running-object entry at once
    // (another program may take it), its registration with the connections
    // made through it once no client holds an object any more, and when the
    // loop comes back (the call that closes the program may come through
    // one of them).
    void RevokeApplication();
    // Tells the client window (code 16); true when a client window was set and told.
    bool NotifyClosing();
    // The user left the program (its main window closed, the documents
    // closed). False: the program ends now. True: clients still hold
    // objects; the program stays hidden and ends when the last is released.
    bool KeepsRunningForClients();
    // Ends every connection and registration (program exit).
    void Shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace shell
