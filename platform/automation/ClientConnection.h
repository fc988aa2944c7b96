#pragma once
// Client end of one connection to a server process, and the proxy objects
// that stand for the server's objects in this process.
//
// Calls are synchronous: one request, then its reply. A connection whose
// server has gone (hang-up, protocol violation, terminated) stays
// disconnected: name lookups then fail with DISPID_UNKNOWN and invokes with
// RPC_E_DISCONNECTED. A connection made by spawning a server reaps that
// process when the last proxy goes.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/automation/Dispatch.h"
#include "platform/automation/FrameChannel.h"

namespace automation {

class RemoteObject;

class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
 public:
  // Takes ownership of `fd`, waits up to `helloTimeout` for the hello and
  // returns the connection. `childPid` is the server process spawned for it
  // (0 when attached to a process of another program). Throws OleException
  // (CO_E_SERVER_EXEC_FAILURE) when no valid hello comes. A server that owns
  // its lifetime is never signalled when the connection ends: the client only
  // hangs up and reaps the process once it has ended by itself.
  static std::shared_ptr<ClientConnection> Open(int fd, int childPid,
                                                std::chrono::milliseconds helloTimeout,
                                                bool serverOwnsLifetime = false);
  ~ClientConnection();

  // The proxy of the root object the hello named (once per connection).
  DispatchRef TakeRoot();
  int ReportedPid() const { return reportedPid_; }
  int ChildPid() const { return childPid_; }
  bool Connected();

  HRESULT Lookup(std::int64_t handle, const std::string& name, DISPID& id);
  HRESULT Invoke(std::int64_t handle, DISPID id, std::uint16_t flags, DispParams& params,
                 Variant* result, ExcepInfo* excep, std::uint32_t* argErr);
  void Forget(RemoteObject* proxy, std::int64_t handle, std::uint64_t remoteCount);

  // Asks the spawned server to quit, closes the connection, then SIGTERM,
  // SIGKILL and reap. False (nothing done) unless `pid` is our child.
  bool TerminateServer(int pid);

 private:
  ClientConnection(int fd, int childPid, bool serverOwnsLifetime);
  // Sends a request and takes its reply; a failure other than an oversized
  // request leaves the connection dead. Lock held.
  HRESULT Exchange(const nlohmann::json& request, nlohmann::json& reply);
  DispatchRef ProxyFor(std::int64_t handle);  // lock held
  void DisconnectLocked();
  void ReapChild(std::chrono::milliseconds grace);

  std::recursive_mutex mutex_;
  FrameChannel channel_;
  std::map<std::int64_t, RemoteObject*> proxies_;
  std::int64_t rootHandle_ = 0;
  std::int64_t nextSeq_ = 1;
  int reportedPid_ = 0;
  int childPid_ = 0;
  bool serverOwnsLifetime_ = false;
};

class RemoteObject : public IDispatch {
 public:
  RemoteObject(std::shared_ptr<ClientConnection> connection, std::int64_t handle)
      : connection_(std::move(connection)), handle_(handle) {}

  std::uint32_t AddRef() noexcept override { return ++refs_; }
  std::uint32_t Release() noexcept override;
  // AddRef unless the object is already on its way out.
  bool TryAddRef() noexcept;

  HRESULT GetIDsOfNames(const std::string& name, DISPID& id) noexcept override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                 ExcepInfo* excep, std::uint32_t* argErr) noexcept override;

  ClientConnection& Connection() const { return *connection_; }
  std::int64_t Handle() const { return handle_; }
  // One more reference the server counted for this handle.
  void AddRemoteReference() { ++remoteCount_; }

 private:
  std::shared_ptr<ClientConnection> connection_;
  std::int64_t handle_;
  std::atomic<std::uint32_t> refs_{1};
  std::uint64_t remoteCount_ = 1;
};

}  // namespace automation
