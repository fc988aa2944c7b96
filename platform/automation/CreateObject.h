#pragma once
// Reaching automation objects by program id (client side).
//
// CreateObject(progId):
//   1. a factory registered in this process (RegisterClassFactory) makes the
//      object directly;
//   2. otherwise a running program that registered a class object for the id
//      (RegisterClassObject: one program serving every client) makes a new
//      object for this client;
//   3. otherwise the per-user class registration "<ProgID>.json" (executable
//      and arguments) is looked up, a private server process is spawned with
//      one end of a socket pair on descriptor 3, and its root object is
//      returned as a proxy once the server has said hello.
// GetActiveObject / RegisterActiveObject / RevokeActiveObject: the per-user
// running-object table under $XDG_RUNTIME_DIR/trelva/.
//
// Every function raises OleException on failure (REGDB_E_CLASSNOTREG,
// CO_E_SERVER_EXEC_FAILURE, MK_E_UNAVAILABLE, ...). Wire format, search path
// and error boundaries: docs/automation.md.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/automation/Dispatch.h"

namespace automation {

class EventLoop;

using ClassFactory = std::function<DispatchRef()>;

// Registers an in-process factory for a program id (replacing one registered
// before). Returns a token for UnregisterClassFactory.
int RegisterClassFactory(const std::string& progId, ClassFactory factory);
void UnregisterClassFactory(int token);

// Keeps an in-process factory registered for the lifetime of the guard.
class ScopedClassFactory {
 public:
  ScopedClassFactory(const std::string& progId, ClassFactory factory)
      : token_(RegisterClassFactory(progId, std::move(factory))) {}
  ~ScopedClassFactory() { UnregisterClassFactory(token_); }
  ScopedClassFactory(const ScopedClassFactory&) = delete;
  ScopedClassFactory& operator=(const ScopedClassFactory&) = delete;

 private:
  int token_;
};

DispatchRef CreateObject(const std::string& progId);

// Program ids name files: 1 to 128 letters, digits, '.', '_' or '-', not
// starting with a dot. Raises OleException(CO_E_CLASSSTRING) otherwise.
void CheckProgId(const std::string& progId);

// A class registration as read from "<ProgID>.json".
struct ClassRegistration {
  std::string progId;
  std::string executable;          // absolute path after resolution
  std::vector<std::string> arguments;
  std::string file;                // the registration file it came from
  // "ownsLifetime": true: the server decides itself when it ends (a program
  // the user may take over); a client only hangs up and never signals it.
  bool ownsLifetime = false;
};
// The directories searched for registrations, in order: the colon-separated
// TRELVA_AUTOMATION_PATH when set (it replaces the defaults), otherwise
// "<directory of this program>/automation" and
// "$XDG_DATA_HOME/trelva/automation" (~/.local/share when unset).
std::vector<std::string> RegistrationSearchPath();
// Finds and reads the registration of a program id; raises OleException
// (REGDB_E_CLASSNOTREG when none, CO_E_CLASSSTRING for a bad id or file).
ClassRegistration FindClassRegistration(const std::string& progId);
// Writes "<dir>/<ProgID>.json" (for installers and tests); "ownsLifetime" is
// written only when set.
void WriteClassRegistration(const std::string& dir, const std::string& progId,
                            const std::string& executable,
                            const std::vector<std::string>& arguments, bool ownsLifetime = false);

// How long CreateObject and GetActiveObject wait for a server's hello.
void SetHelloTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds HelloTimeout();

// ---- The server process behind an object ----

// The process id the server reported for the connection `object` lives on;
// 0 for an object of this process or one whose server is gone.
int ServerProcessId(IDispatch* object) noexcept;
// True when `pid` is the private server process this layer spawned for
// `object`'s connection and that process has not been reaped yet.
bool IsSpawnedServer(IDispatch* object, int pid) noexcept;
// Ends the private server process behind `object` when it is `pid` and was
// spawned by this layer: asks it to quit, then SIGTERM, then SIGKILL, and
// reaps it. The connection is closed first, so later calls on its objects
// fail as disconnected. Returns false, and signals nothing, for any other
// pid (0, -1, our own, one we did not spawn).
bool TerminateServerProcess(IDispatch* object, int pid) noexcept;
// True while the object's connection (if any) is open.
bool IsConnected(IDispatch* object) noexcept;

// ---- Running-object table ----

// The active object registered for `progId` by a program of this user.
DispatchRef GetActiveObject(const std::string& progId);

// Registers `object` as the active object of `progId`; its connections are
// served on `loop`. Returns a cookie (> 0), or 0 when another live program
// holds the registration already (nothing is changed then).
std::uint32_t RegisterActiveObject(const DispatchRef& object, const std::string& progId,
                                   EventLoop& loop);
// Revokes a registration; false for an unknown cookie.
bool RevokeActiveObject(std::uint32_t cookie);
// Gives up the registration's entry at once (socket file and lock: another
// program may register next) while the connections made through it are
// served on until RevokeActiveObject; false for an unknown cookie.
bool WithdrawActiveObject(std::uint32_t cookie);

// ---- Class objects ----

// Registers a class object: every client's CreateObject(progId), in this or
// another program of the user, gets a new object from `factory`, served on
// `loop`. Returns a cookie, or 0 when a live program holds the class object
// already.
std::uint32_t RegisterClassObject(const std::string& progId, ClassFactory factory, EventLoop& loop);
bool RevokeClassObject(std::uint32_t cookie);
// The object of a registered class object; null when none is registered.
DispatchRef CreateFromClassObject(const std::string& progId);

// The running-object directory ($XDG_RUNTIME_DIR/trelva, made 0700 on demand).
std::string RunningObjectDirectory();

}  // namespace automation
