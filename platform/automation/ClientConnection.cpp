/*
 * Runs the client end of a framed JSON protocol to one server process. Open waits for a hello or a
 * busy reply, checks it and records the server's pid and root handle, and TakeRoot then hands out
 * the proxy for that root. Each proxy's GetIDsOfNames and Invoke call into the connection, which
 * holds its recursive mutex, sends one request with the next sequence number and accepts only a
 * "ret" reply carrying that number. Proxies are cached per handle in proxies_ and leave through
 * Forget, which sends a release. A failed exchange closes the channel and reaps a spawned child;
 * self-owned servers still running are parked in a process-wide list that later Open calls and
 * destructors reap.
 */
#include "platform/automation/ClientConnection.h"

#include "platform/automation/DispParams.h"
#include "platform/automation/OleException.h"
#include "platform/automation/Variant.h"
#include "platform/automation/Wire.h"
#include "platform/system/ChildProcess.h"

#include <mutex>
#include <vector>

namespace automation {

using nlohmann::json;

namespace {

// The hello must carry exactly this "v"; any other number fails Open with
// CO_E_SERVER_EXEC_FAILURE.
constexpr std::int64_t kProtocolVersion = 1;
// kExitGrace is the destructor's wait for a private server; kTerminateGrace is passed to every
// sys::Terminate; kDeadServerGrace is the shorter wait after the channel has failed; kQuitGrace
// follows an explicit quit request.
constexpr auto kExitGrace = std::chrono::milliseconds(3000);
constexpr auto kTerminateGrace = std::chrono::milliseconds(2000);
constexpr auto kDeadServerGrace = std::chrono::milliseconds(500);
constexpr auto kQuitGrace = std::chrono::milliseconds(1000);

// Servers that own their lifetime and still ran when their client hung up:
// reaped when a later connection opens or ends.
std::mutex& LeftMutex() {
  // Function-local statics, so the list and its mutex exist on first use whatever the order of
  // static initialisation.
  static std::mutex m;
  return m;
}
std::vector<int>& LeftServers() {
  static std::vector<int> pids;
  return pids;
}

void LeaveServer(int pid) {
  std::lock_guard lock(LeftMutex());
  LeftServers().push_back(pid);
}

void ReapLeftServers() {
  std::lock_guard lock(LeftMutex());
  auto& pids = LeftServers();
  // A pid leaves the list when it is no longer our child or when sys::TryReap yields a result; a
  // server still running stays listed for the next call.
  std::erase_if(pids, [](int pid) { return !sys::IsOwnChild(pid) || sys::TryReap(pid).has_value(); });
}

// pid is bounded to the int range so the cast in Open keeps its value, and root must be at least 1
// because TakeRoot reads 0 or less as already taken.
void CheckHello(const json& hello) {
  RequireOnlyKeys(hello, {"op", "v", "pid", "root"});
  if (RequireString(hello, "op") != "hello") throw WireError("hello expected");
  if (RequireInt(hello, "v") != kProtocolVersion) throw WireError("unsupported protocol version");
  RequireInt(hello, "pid", 1, INT32_MAX);
  RequireInt(hello, "root", 1, INT64_MAX);
}

ExcepInfo DecodeExcepInfo(const json& e) {
  if (!e.is_object()) throw WireError("exception record expected");
  RequireOnlyKeys(e, {"wCode", "scode", "source", "description", "helpFile", "helpContext"});
  ExcepInfo info;
  // Each range matches the field's type, so a wCode of 70000 is rejected rather than wrapped by
  // the cast.
  info.wCode = static_cast<std::uint16_t>(RequireInt(e, "wCode", 0, UINT16_MAX));
  info.scode = static_cast<HRESULT>(RequireInt(e, "scode", INT32_MIN, INT32_MAX));
  info.source = RequireString(e, "source");
  info.description = RequireString(e, "description");
  info.helpFile = RequireString(e, "helpFile");
  info.helpContext = static_cast<std::uint32_t>(RequireInt(e, "helpContext", 0, UINT32_MAX));
  return info;
}

// A program busy with its user answers "busy" in place of the hello.
bool IsBusyReply(const json& frame) {
  // Each check guards the next, so a frame that is not an object, or whose op is not a string, is
  // simply not busy instead of throwing.
  return frame.is_object() && frame.contains("op") && frame["op"].is_string() && frame["op"] == "busy";
}

std::string BusyText(const json& busy) {
  // The server's text is passed on only when non-empty, at most 1000 bytes and valid UTF-8;
  // otherwise the fixed message is used.
  const std::size_t kMaxText = 1000;
  if (busy.contains("text") && busy["text"].is_string()) {
    const std::string text = busy["text"].get<std::string>();
    if (!text.empty() && text.size() <= kMaxText && IsValidUtf8(text)) return text;
  }
  return "the program is busy";
}

}  // namespace

ClientConnection::ClientConnection(int fd, int childPid, bool serverOwnsLifetime)
    : channel_(fd), childPid_(childPid), serverOwnsLifetime_(serverOwnsLifetime) {}

std::shared_ptr<ClientConnection> ClientConnection::Open(int fd, int childPid,
                                                         std::chrono::milliseconds helloTimeout,
                                                         bool serverOwnsLifetime) {
  ReapLeftServers();
  // Built with new because the constructor is private; it must be owned by a shared_ptr because
  // ProxyFor calls shared_from_this.
  std::shared_ptr<ClientConnection> c(new ClientConnection(fd, childPid, serverOwnsLifetime));
  json hello;
  const auto status = c->channel_.Receive(hello, static_cast<int>(helloTimeout.count()));
  // A busy reply becomes RPC_E_SERVERCALL_RETRYLATER, whereas no frame, a timeout or a malformed
  // hello becomes CO_E_SERVER_EXEC_FAILURE; both paths close the channel and end a spawned child
  // first.
  if (status == FrameChannel::Status::Frame && IsBusyReply(hello)) {
    c->channel_.Close();
    if (childPid > 0) sys::Terminate(childPid, kTerminateGrace);
    throw OleException(RPC_E_SERVERCALL_RETRYLATER, BusyText(hello));
  }
  try {
    if (status != FrameChannel::Status::Frame) throw WireError("no hello from the server");
    CheckHello(hello);
  } catch (const WireError& e) {
    c->channel_.Close();
    // A server that did not greet us in time is not waited for further.
    if (childPid > 0) sys::Terminate(childPid, kTerminateGrace);
    throw OleException(CO_E_SERVER_EXEC_FAILURE, e.what());
  }
  // CheckHello has already bounded both values, so neither conversion changes them.
  c->reportedPid_ = static_cast<int>(hello["pid"].get<std::int64_t>());
  c->rootHandle_ = hello["root"].get<std::int64_t>();
  return c;
}

ClientConnection::~ClientConnection() {
  // Closing first lets a private server see the hang-up before ReapChild waits up to kExitGrace
  // for it to end.
  channel_.Close();
  ReapChild(kExitGrace);
  ReapLeftServers();
}

void ClientConnection::ReapChild(std::chrono::milliseconds grace) {
  // An attached process (pid 0) or a pid that is no longer our child is left alone.
  if (childPid_ <= 0 || !sys::IsOwnChild(childPid_)) return;
  if (serverOwnsLifetime_) {
    // Such a server goes when it decides to; it is reaped once it has.
    if (!sys::TryReap(childPid_)) LeaveServer(childPid_);
    return;
  }
  // A private server ends when its client hangs up; give it the time to.
  if (!sys::WaitFor(childPid_, grace)) sys::Terminate(childPid_, kTerminateGrace);
}

DispatchRef ClientConnection::TakeRoot() {
  std::lock_guard lock(mutex_);
  if (rootHandle_ <= 0) throw OleException(E_UNEXPECTED, "root object taken already");
  DispatchRef root = ProxyFor(rootHandle_);
  // Zeroing the handle makes a second call throw E_UNEXPECTED.
  rootHandle_ = 0;
  return root;
}

bool ClientConnection::Connected() {
  std::lock_guard lock(mutex_);
  return channel_.Open();
}

void ClientConnection::DisconnectLocked() {
  // Only the call that finds the channel open reaps, so a repeated disconnect does not wait again.
  const bool wasOpen = channel_.Open();
  channel_.Close();
  // A private server whose connection is gone serves nobody: reap it now
  // (it has usually died already), ending it if it lingers.
  if (wasOpen) ReapChild(kDeadServerGrace);
}

HRESULT ClientConnection::Exchange(const json& request, json& reply) {
  switch (channel_.Send(request)) {
    case FrameChannel::SendStatus::TooLarge: return E_INVALIDARG;  // arguments over the frame limit
    case FrameChannel::SendStatus::Closed:
      // The send found the server gone (the channel closed itself): reap it
      // now, as a failed receive does, so no zombie is left behind.
      ReapChild(kDeadServerGrace);
      return RPC_E_DISCONNECTED;
    case FrameChannel::SendStatus::Sent: break;
  }
  const FrameChannel::Status received = channel_.Receive(reply);
  if (received != FrameChannel::Status::Frame) {
    DisconnectLocked();
    // A frame that breaks the format is a bad reply; no frame at all, a gone server.
    return received == FrameChannel::Status::Violation ? RPC_E_INVALID_DATAPACKET : RPC_E_DISCONNECTED;
  }
  try {
    // Calls run one at a time under the lock, so a reply with any other seq means the stream is
    // out of step and the connection is dropped.
    if (RequireString(reply, "op") != "ret" || RequireInt(reply, "seq") != request["seq"].get<std::int64_t>())
      throw WireError("reply out of order");
    return S_OK;
  } catch (const WireError&) {
    DisconnectLocked();
    return RPC_E_INVALID_DATAPACKET;
  }
}

DispatchRef ClientConnection::ProxyFor(std::int64_t handle) {
  auto it = proxies_.find(handle);
  // A cached proxy whose count already reached zero is being deleted; it is not revived but
  // replaced in the map, and its Forget then leaves the new entry alone because it compares
  // pointers. Reusing a live proxy counts one more server-side reference for the handle.
  if (it != proxies_.end() && it->second->TryAddRef()) {
    it->second->AddRemoteReference();
    return DispatchRef::Adopt(it->second);
  }
  auto* proxy = new RemoteObject(shared_from_this(), handle);
  proxies_[handle] = proxy;
  return DispatchRef::Adopt(proxy);
}

HRESULT ClientConnection::Lookup(std::int64_t handle, const std::string& name, DISPID& id) {
  std::lock_guard lock(mutex_);
  // Reset first so every failure path leaves DISPID_UNKNOWN.
  id = DISPID_UNKNOWN;
  if (!channel_.Open()) return RPC_E_DISCONNECTED;
  if (!IsValidUtf8(name)) return DISP_E_UNKNOWNNAME;  // no member has such a name; it cannot travel
  const std::int64_t seq = nextSeq_++;
  json reply;
  if (const HRESULT hr = Exchange(json{{"op", "ids"}, {"seq", seq}, {"obj", handle}, {"name", name}}, reply);
      FAILED(hr))
    return hr;
  try {
    RequireOnlyKeys(reply, {"op", "seq", "hr", "dispid"});
    const auto hr = static_cast<HRESULT>(RequireInt(reply, "hr", INT32_MIN, INT32_MAX));
    // A dispid sent with a failing hr is still range-checked, so a malformed one disconnects, but
    // a failure always reports DISPID_UNKNOWN.
    if (SUCCEEDED(hr) || reply.contains("dispid"))
      id = static_cast<DISPID>(RequireInt(reply, "dispid", INT32_MIN, INT32_MAX));
    if (FAILED(hr)) id = DISPID_UNKNOWN;
    return hr;
  } catch (const WireError&) {
    DisconnectLocked();
    return RPC_E_INVALID_DATAPACKET;
  }
}

HRESULT ClientConnection::Invoke(std::int64_t handle, DISPID id, std::uint16_t flags,
                                 DispParams& params, Variant* result, ExcepInfo* excep,
                                 std::uint32_t* argErr) {
  // The mutex is recursive because work done under it can re-enter: decoding a result calls
  // ProxyFor, and overwriting *result may release a proxy of this connection, whose Forget locks
  // again.
  std::lock_guard lock(mutex_);
  if (!channel_.Open()) return RPC_E_DISCONNECTED;
  json args = json::array();
  const auto positional = params.Positional();
  std::size_t arrayBytes = 0, arrayValues = 0;
  for (const auto& a : positional) {
    arrayBytes += EncodedArrayBytes(a);
    arrayValues += ArrayValueCount(a);
  }
  // Could never be sent.
  if (arrayBytes > kMaxFrameBytes || arrayValues > kMaxFrameValues || positional.size() > kMaxArguments)
    return E_INVALIDARG;
  for (std::size_t i = 0; i < positional.size(); ++i) {
    try {
      // Only proxies belonging to this very connection are sent by their handle; any other object
      // is given 0.
      args.push_back(EncodeVariant(positional[i], [this](const DispatchRef& obj) -> std::int64_t {
        auto* remote = dynamic_cast<RemoteObject*>(obj.get());
        return remote && &remote->Connection() == this ? remote->Handle() : 0;
      }));
    } catch (const WireError&) {
      // The index counts from the last argument: with three arguments, a failure at i = 0 reports
      // 2.
      if (argErr) *argErr = static_cast<std::uint32_t>(positional.size() - 1 - i);
      return DISP_E_TYPEMISMATCH;
    }
  }
  const std::int64_t seq = nextSeq_++;
  json request{{"op", "invoke"}, {"seq", seq}, {"obj", handle}, {"dispid", id},
               {"flags", flags}, {"args", args}, {"named", params.namedArgs},
               {"result", result != nullptr}};
  json reply;
  if (const HRESULT hr = Exchange(request, reply); FAILED(hr)) return hr;
  try {
    RequireOnlyKeys(reply, {"op", "seq", "hr", "result", "excep", "argErr"});
    const auto hr = static_cast<HRESULT>(RequireInt(reply, "hr", INT32_MIN, INT32_MAX));
    // argErr and excep are validated even when the caller passed null, so a malformed one still
    // disconnects.
    if (reply.contains("argErr")) {
      const auto index = static_cast<std::uint32_t>(RequireInt(reply, "argErr", 0, UINT32_MAX));
      if (argErr) *argErr = index;
    }
    if (reply.contains("excep")) {
      const ExcepInfo info = DecodeExcepInfo(reply["excep"]);
      if (excep) *excep = info;
    }
    // Handles inside the result become proxies through ProxyFor, reusing cached ones.
    if (SUCCEEDED(hr) && result && reply.contains("result"))
      *result = DecodeVariant(reply["result"], [this](std::int64_t h) { return ProxyFor(h); });
    return hr;
  } catch (const WireError&) {
    DisconnectLocked();
    return RPC_E_INVALID_DATAPACKET;
  }
}

void ClientConnection::Forget(RemoteObject* proxy, std::int64_t handle, std::uint64_t remoteCount) {
  std::lock_guard lock(mutex_);
  auto it = proxies_.find(handle);
  // Erased only if the entry is still this proxy, since ProxyFor may already have replaced it.
  if (it != proxies_.end() && it->second == proxy) proxies_.erase(it);
  if (channel_.Open())
    channel_.Send(json{{"op", "release"}, {"obj", handle}, {"count", remoteCount}});
}

bool ClientConnection::TerminateServer(int pid) {
  std::lock_guard lock(mutex_);
  // Only the process this connection spawned and still owns can be ended this way.
  if (pid <= 0 || pid != childPid_ || !sys::IsOwnChild(pid)) return false;
  if (channel_.Open()) channel_.Send(json{{"op", "quit"}});
  channel_.Close();
  // Asked for explicitly: this ends also a server that owns its lifetime.
  if (!sys::WaitFor(pid, kQuitGrace)) sys::Terminate(pid, kTerminateGrace);
  return true;
}

std::uint32_t RemoteObject::Release() noexcept {
  // The thread that brings the count to zero deletes the proxy. Because connection_ is a
  // shared_ptr, this may be the last owner of the connection, whose destructor then reaps the
  // server.
  const std::uint32_t left = --refs_;
  if (left == 0) {
    try {
      connection_->Forget(this, handle_, remoteCount_);
    } catch (...) {
      // A release that cannot reach the server is dropped with the connection.
    }
    delete this;
  }
  return left;
}

bool RemoteObject::TryAddRef() noexcept {
  std::uint32_t n = refs_.load();
  while (n != 0) {
    // compare_exchange_weak reloads n on failure, including spurious ones, and the loop never
    // raises a count of zero, so a proxy already being deleted is not handed out again.
    if (refs_.compare_exchange_weak(n, n + 1)) return true;
  }
  return false;
}

HRESULT RemoteObject::GetIDsOfNames(const std::string& name, DISPID& id) noexcept {
  try {
    return connection_->Lookup(handle_, name, id);
  } catch (...) {
    id = DISPID_UNKNOWN;
    return E_UNEXPECTED;
  }
}

HRESULT RemoteObject::Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                             ExcepInfo* excep, std::uint32_t* argErr) noexcept {
  // The client-side boundary of a remote call: nothing thrown below leaves.
  try {
    return connection_->Invoke(handle_, id, flags, params, result, excep, argErr);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace automation
