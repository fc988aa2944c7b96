/*
 * Serves automation requests from clients over framed sockets, one ServerConnection per client. A
 * connection queues a hello carrying its root's handle when built. It then reads JSON frames from
 * its FrameChannel, answers quit, release, ids and invoke requests against its handle table, and
 * queues the replies. ConnectionHost runs many connections on an EventLoop: it keeps each
 * connection's read and write watches in step with what the connection wants, and drops
 * connections whose replies stop leaving. ServeInherited instead blocks in poll on one inherited
 * socket. Process-wide counters under one mutex track the handles and roots that clients hold, and
 * call registered handlers outside the lock.
 */
#include "platform/automation/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/automation/DispParams.h"
#include "platform/automation/FrameChannel.h"
#include "platform/automation/OleException.h"
#include "platform/automation/PeerCredentials.h"
#include "platform/automation/Variant.h"
#include "platform/automation/Wire.h"

namespace automation {

using nlohmann::json;

namespace {

// Set by RequestServerExit and cleared by ServeInherited before it serves; checked between
// requests and between poll rounds.
std::atomic<bool> g_exitRequested{false};
// Kept as a millisecond count so it fits in an atomic; the default is 60000.
std::atomic<long long> g_stalledOutputTimeoutMs{std::chrono::milliseconds(kStalledOutputTimeout).count()};

std::mutex& HeldMutex() {
  static std::mutex m;
  return m;
}
std::function<void()>& ClientsAbandonedHandler() {
  static std::function<void()> h;
  return h;
}
std::function<void()>& NoRootsHeldHandler() {
  static std::function<void()> h;
  return h;
}
// Distinct handles across all connections: each handle counts once however many references its
// client holds. Guarded by HeldMutex, like the root count below.
std::size_t g_heldByClients = 0;
std::size_t g_rootsHeldByClients = 0;

// Counts handles given to clients, or taken back: released by the client, or
// abandoned with its connection.
enum class HeldChange { Given, Released, Abandoned };
// The handler is copied under the lock and called after it, so a handler may call the setters,
// which take the same mutex. A decrease is clamped so the count never wraps. Only an abandonment
// that reaches zero calls the handler. Example: connections holding 3 and 2 handles; the first is
// abandoned (5 to 2, no call), then the second (2 to 0, call).
void CountHeld(std::size_t handles, HeldChange how) {
  if (handles == 0) return;
  std::function<void()> handler;
  {
    std::lock_guard lock(HeldMutex());
    if (how == HeldChange::Given) {
      g_heldByClients += handles;
    } else {
      g_heldByClients -= std::min(handles, g_heldByClients);
      if (g_heldByClients == 0 && how == HeldChange::Abandoned) handler = ClientsAbandonedHandler();
    }
  }
  if (handler) handler();
}

// Counts a root given to a client (+1) or taken back (-1).
void CountRoot(int change) {
  // A decrease at zero is ignored; the handler runs only on the step from one root to none.
  std::function<void()> handler;
  {
    std::lock_guard lock(HeldMutex());
    if (change > 0) {
      ++g_rootsHeldByClients;
    } else if (g_rootsHeldByClients > 0 && --g_rootsHeldByClients == 0) {
      handler = NoRootsHeldHandler();
    }
  }
  if (handler) handler();
}

// How often a host looks for stalled connections while replies wait.
std::chrono::milliseconds StallCheckInterval() {
  // Example: the 60000 ms default gives 15000, clamped to 1000; a 2000 ms timeout gives 500; a 2
  // ms timeout gives 0, clamped to 1.
  return std::clamp(StalledOutputTimeout() / 4, std::chrono::milliseconds(1), std::chrono::milliseconds(1000));
}

// Texts of an exception may come from anywhere (a file name in a message):
// only valid UTF-8 goes on the wire.
json EncodeExcepInfo(const ExcepInfo& e) {
  return json{{"wCode", e.wCode}, {"scode", e.scode}, {"source", ToValidUtf8(e.source)},
              {"description", ToValidUtf8(e.description)}, {"helpFile", ToValidUtf8(e.helpFile)},
              {"helpContext", e.helpContext}};
}

}  // namespace

// Does not wake a poll that is already waiting; it takes effect when the next request or poll
// round checks the flag.
void RequestServerExit() { g_exitRequested = true; }

void SetStalledOutputTimeout(std::chrono::milliseconds timeout) { g_stalledOutputTimeoutMs = timeout.count(); }
std::chrono::milliseconds StalledOutputTimeout() { return std::chrono::milliseconds(g_stalledOutputTimeoutMs.load()); }

void SetClientsAbandonedHandler(std::function<void()> handler) {
  std::lock_guard lock(HeldMutex());
  ClientsAbandonedHandler() = std::move(handler);
}

std::size_t RootsHeldByClients() {
  std::lock_guard lock(HeldMutex());
  return g_rootsHeldByClients;
}

void SetNoRootsHeldHandler(std::function<void()> handler) {
  std::lock_guard lock(HeldMutex());
  NoRootsHeldHandler() = std::move(handler);
}

ServerConnection::ServerConnection(int fd, DispatchRef root)
    : channel_(std::make_unique<FrameChannel>(fd)) {
  // The table is empty and nextHandle_ starts at 1, so the root gets handle 1 with a count of one.
  const std::int64_t rootHandle = HandleFor(root);
  rootHandle_ = rootHandle;
  CountRoot(+1);
  // Only queued: it leaves when the socket is writable, so the owner must watch for writing right
  // after construction.
  Queue(json{{"op", "hello"}, {"v", 1}, {"pid", static_cast<std::int64_t>(getpid())}, {"root", rootHandle}});
}

// After End has run, the tables are empty and rootHandle_ is 0, so nothing is counted twice.
ServerConnection::~ServerConnection() { DropHandles(); }

int ServerConnection::fd() const { return channel_->fd(); }
// A quit request makes the connection count as closed while its socket is still open, which turns
// both WantsRead and WantsWrite false.
bool ServerConnection::Open() const { return channel_->Open() && !quitRequested_; }
std::size_t ServerConnection::QueuedBytes() const { return channel_->QueuedBytes(); }
// Reading stops at 1 MiB queued or more; one reply may still take the queue past that.
bool ServerConnection::WantsRead() const { return Open() && QueuedBytes() < kOutputQueueLimit; }
bool ServerConnection::WantsWrite() const { return Open() && QueuedBytes() > 0; }

bool ServerConnection::Stalled(Clock::time_point now) const {
  return Open() && QueuedBytes() > 0 && now - lastProgress_ >= StalledOutputTimeout();
}

void ServerConnection::NoteProgress() {
  // The stall clock runs only while replies wait and nothing leaves the queue.
  if (channel_->BytesFlushed() != flushedSeen_ || QueuedBytes() == 0) lastProgress_ = Clock::now();
  flushedSeen_ = channel_->BytesFlushed();
}

// The same object always maps to the same handle, with its client count raised by one. Handles are
// never reused, since nextHandle_ only grows.
std::int64_t ServerConnection::HandleFor(const DispatchRef& object) {
  auto it = handleOf_.find(object.get());
  if (it != handleOf_.end()) {
    ++handles_[it->second].count;
    return it->second;
  }
  const std::int64_t h = nextHandle_++;
  handles_[h] = Held{object, 1};
  handleOf_[object.get()] = h;
  CountHeld(1, HeldChange::Given);
  return h;
}

// Clearing handles_ drops this connection's DispatchRef copies, and each handle counts as one
// abandoned. std::exchange makes the root decrease happen at most once across End and the
// destructor.
void ServerConnection::DropHandles() {
  const std::size_t dropped = handles_.size();
  handleOf_.clear();
  handles_.clear();
  CountHeld(dropped, HeldChange::Abandoned);
  if (std::exchange(rootHandle_, 0) != 0) CountRoot(-1);
}

bool ServerConnection::End() {
  channel_->Close();
  DropHandles();  // the client is gone: its objects are released
  return false;
}

// Stops when no whole frame is buffered, the queue is full, or exit was requested. A protocol
// violation, or a request HandleFrame rejects, closes the channel.
bool ServerConnection::HandleBuffered() {
  // Requests wait in the buffer while the output queue is full; they are
  // taken again once it drains.
  while (WantsRead() && !g_exitRequested) {
    json message;
    const auto s = channel_->Next(message);
    if (s == FrameChannel::Status::NoFrame) break;
    if (s == FrameChannel::Status::Violation || !HandleFrame(message)) {
      channel_->Close();
      break;
    }
  }
  // Run after the answers are queued, so that an emptied queue restarts the stall clock.
  NoteProgress();
  return Open() ? true : End();
}

bool ServerConnection::HandleReadable() {
  if (!Open()) return End();
  if (!WantsRead()) return true;  // the owner should not watch for readable now
  if (channel_->ReadAvailable() == FrameChannel::Status::Closed) {
    // Hung up: what came before the hang-up is answered as far as the
    // socket takes it without waiting.
    HandleBuffered();
    return End();
  }
  return HandleBuffered();
}

bool ServerConnection::HandleWritable() {
  // A failed flush ends the connection. A flush that makes room lets requests still in the buffer
  // be answered.
  if (!Open() || !channel_->Flush()) return End();
  return HandleBuffered();
}

bool ServerConnection::Queue(const json& message) {
  // When the queue is empty this restarts the stall clock at now, so waiting is timed from this
  // reply and not from an older moment.
  NoteProgress();
  // Any status other than Sent returns false, which ends the connection through HandleFrame.
  return channel_->Queue(message) == FrameChannel::SendStatus::Sent;
}

bool ServerConnection::HandleFrame(const json& message) {
  // The server-side boundary of a request: a broken request ends the
  // connection, an error of the object goes back to the client.
  try {
    const std::string& op = RequireString(message, "op");
    if (op == "quit") {
      RequireOnlyKeys(message, {"op"});
      quitRequested_ = true;
      return true;
    }
    // Release and quit carry no seq and get no reply.
    if (op == "release") {
      RequireOnlyKeys(message, {"op", "obj", "count"});
      const std::int64_t h = RequireInt(message, "obj");
      // Example: a handle held 3 times and released with count 2 keeps 1. Released with count 5,
      // it is removed. Releasing an unknown handle ends the connection.
      const std::int64_t count = RequireInt(message, "count", 1, INT64_MAX);
      auto it = handles_.find(h);
      if (it == handles_.end()) throw WireError("release of an unknown handle");
      if (static_cast<std::uint64_t>(count) >= it->second.count) {
        handleOf_.erase(it->second.object.get());
        handles_.erase(it);
        // Counted as Released, which never calls the abandoned handler.
        CountHeld(1, HeldChange::Released);
        if (h == rootHandle_) {
          rootHandle_ = 0;
          CountRoot(-1);
        }
      } else {
        it->second.count -= static_cast<std::uint64_t>(count);
      }
      return true;
    }
    const std::int64_t seq = RequireInt(message, "seq");
    // An unknown object handle gets DISP_E_UNKNOWNINTERFACE back rather than ending the
    // connection.
    if (op == "ids") {
      RequireOnlyKeys(message, {"op", "seq", "obj", "name"});
      auto it = handles_.find(RequireInt(message, "obj"));
      const std::string& name = RequireString(message, "name");
      DISPID id = DISPID_UNKNOWN;
      HRESULT hr = DISP_E_UNKNOWNINTERFACE;
      if (it != handles_.end()) hr = it->second.object->GetIDsOfNames(name, id);
      return Queue(json{{"op", "ret"}, {"seq", seq}, {"hr", hr}, {"dispid", id}});
    }
    if (op != "invoke") throw WireError("unknown request " + op);
    return HandleInvoke(message, seq);
  } catch (const WireError&) {
    return false;
  } catch (const json::exception&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

bool ServerConnection::HandleInvoke(const json& message, std::int64_t seq) {
  // All arguments are decoded before the target handle is checked. A malformed list, or an unknown
  // handle inside an argument, throws to HandleFrame and ends the connection, even when the target
  // is unknown.
  RequireOnlyKeys(message, {"op", "seq", "obj", "dispid", "name", "flags", "args", "named", "result"});
  auto it = handles_.find(RequireInt(message, "obj"));
  const auto flags = static_cast<std::uint16_t>(RequireInt(message, "flags", 0, UINT16_MAX));
  const json& args = message.at("args");
  const json& named = message.contains("named") ? message["named"] : json::array();
  if (!args.is_array() || !named.is_array() || named.size() > args.size()) throw WireError("bad argument list");
  if (message.contains("result") && !message["result"].is_boolean()) throw WireError("field 'result' must be a boolean");
  // An absent result field means the caller wants the result.
  const bool wantResult = !message.contains("result") || message["result"].get<bool>();
  // A dispid, when present, is used and the name is not looked up.
  const bool byDispid = message.contains("dispid");
  const DISPID dispid = byDispid ? static_cast<DISPID>(RequireInt(message, "dispid", INT32_MIN, INT32_MAX)) : 0;
  const std::string* name = byDispid ? nullptr : &RequireString(message, "name");
  std::vector<Variant> positional;
  positional.reserve(args.size());
  for (const auto& a : args)
    positional.push_back(DecodeVariant(a, [this](std::int64_t obj) {
      auto found = handles_.find(obj);
      if (found == handles_.end()) throw WireError("unknown object handle");
      return found->second.object;
    }));
  DispParams params = DispParams::FromPositional(std::move(positional));
  for (const auto& n : named) params.namedArgs.push_back(static_cast<DISPID>(IntInRange(n, INT32_MIN, INT32_MAX)));

  json reply{{"op", "ret"}, {"seq", seq}};
  if (it == handles_.end()) {
    reply["hr"] = DISP_E_UNKNOWNINTERFACE;
    return SendReply(reply);
  }
  DispatchRef object = it->second.object;  // kept alive through the call
  DISPID id = dispid;
  HRESULT hr = byDispid ? S_OK : object->GetIDsOfNames(*name, id);
  Variant result;
  ExcepInfo excep;
  // UINT32_MAX marks "not set": argErr is sent only when Invoke changed it.
  std::uint32_t argErr = UINT32_MAX;
  // A caller that wants no result passes a null result pointer to Invoke.
  if (SUCCEEDED(hr)) hr = object->Invoke(id, flags, params, wantResult ? &result : nullptr, &excep, &argErr);
  // Checked before encoding, so an array too large for one frame is never built into JSON.
  if (SUCCEEDED(hr) && wantResult &&
      (EncodedArrayBytes(result) > kMaxFrameBytes || ArrayValueCount(result) > kMaxFrameValues))
    hr = E_OUTOFMEMORY;  // a result that could never be sent
  if (SUCCEEDED(hr) && wantResult) {
    try {
      // Objects inside the result get handles through HandleFor, raising their counts as they are
      // encoded.
      reply["result"] = EncodeVariant(result, [this](const DispatchRef& obj) { return HandleFor(obj); });
    } catch (const WireError&) {
      hr = DISP_E_TYPEMISMATCH;  // a result that cannot travel (a text that is not UTF-8)
    }
  }
  reply["hr"] = hr;
  // Exception details travel only with DISP_E_EXCEPTION.
  if (hr == DISP_E_EXCEPTION) reply["excep"] = EncodeExcepInfo(excep);
  if (argErr != UINT32_MAX) reply["argErr"] = argErr;
  return SendReply(reply);
}

bool ServerConnection::SendReply(json& reply) {
  NoteProgress();
  const auto status = channel_->Queue(reply);
  // The small E_OUTOFMEMORY reply keeps the same seq, so the client's pending call still gets its
  // answer.
  if (status != FrameChannel::SendStatus::TooLarge) return status == FrameChannel::SendStatus::Sent;
  // A result over the frame limit cannot travel: the call fails instead.
  return Queue(json{{"op", "ret"}, {"seq", reply["seq"]}, {"hr", E_OUTOFMEMORY}});
}

void ServerConnection::ServeUntilClosed() {
  const int stallCheckMs = static_cast<int>(StallCheckInterval().count());
  while (Open() && !g_exitRequested) {
    pollfd p{fd(), static_cast<short>((WantsRead() ? POLLIN : 0) | (WantsWrite() ? POLLOUT : 0)), 0};
    // With nothing to write no stall can arise, so poll waits without a timeout. Otherwise it
    // wakes every stall interval to check Stalled.
    const int r = poll(&p, 1, WantsWrite() ? stallCheckMs : -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || Stalled()) break;
    if (r == 0) continue;
    const short gone = POLLHUP | POLLERR | POLLNVAL;
    // Writing comes first, so a drained queue lets buffered requests be read. Hang-up and error
    // flags go to both handlers so that the end of the connection is noticed.
    if ((p.revents & (POLLOUT | gone)) && !HandleWritable()) break;
    if ((p.revents & (POLLIN | gone)) && !HandleReadable()) break;
  }
  // Leaving on request (a "Quit" member): its reply still goes out, as long
  // as the client keeps taking it.
  while (WantsWrite()) {
    pollfd p{fd(), POLLOUT, 0};
    // A single interval with the socket not writable ends the draining, as does a failed flush.
    const int r = poll(&p, 1, stallCheckMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !HandleWritable()) break;
  }
}

ConnectionHost::ConnectionHost(std::function<DispatchRef()> rootFactory, EventLoop& loop)
    : rootFactory_(std::move(rootFactory)), loop_(loop), stallCheck_(loop, [this] {
        // Stalled connections are dropped, then the timer stops once no connection has replies
        // waiting.
        DropStalled();
        UpdateStallCheck();
      }) {}

// Unwatches every descriptor so the loop keeps no callbacks that capture this host; the
// connections close when the map is destroyed.
ConnectionHost::~ConnectionHost() {
  for (auto& [fd, served] : connections_) {
    if (served.reading) loop_.Unwatch(fd);
    if (served.writing) loop_.UnwatchWritable(fd);
  }
}

void ConnectionHost::Adopt(int fd) {
  DropStalled();
  // Sockets from another user are closed unserved.
  if (!PeerIsSameUser(fd)) {
    close(fd);
    return;
  }
  DispatchRef root;
  try {
    root = rootFactory_();
  } catch (...) {
    root.reset();  // a factory that fails serves nobody
  }
  if (!root) {
    close(fd);
    return;
  }
  connections_[fd].connection = std::make_unique<ServerConnection>(fd, root);
  // The hello is already queued, so the first Update sets a write watch.
  Update(fd, connections_[fd].connection->Open());
  UpdateStallCheck();
}

// The connection is looked up by fd each time, since an earlier callback may have dropped it.
bool ConnectionHost::Update(int fd, bool alive) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return false;
  Served& served = it->second;
  if (!alive) {
    Drop(fd);
    return false;
  }
  // A connection whose replies pile up is not read until they drain.
  const bool read = served.connection->WantsRead();
  const bool write = served.connection->WantsWrite();
  if (read && !served.reading) {
    loop_.Watch(fd, OnEvent(fd, &ServerConnection::HandleReadable));
  } else if (!read && served.reading) {
    loop_.Unwatch(fd);
  }
  if (write && !served.writing) {
    loop_.WatchWritable(fd, OnEvent(fd, &ServerConnection::HandleWritable));
  } else if (!write && served.writing) {
    loop_.UnwatchWritable(fd);
  }
  served.reading = read;
  served.writing = write;
  return true;
}

std::function<void()> ConnectionHost::OnEvent(int fd, bool (ServerConnection::*handle)()) {
  return [this, fd, handle] {
    auto found = connections_.find(fd);
    // The handler runs first. A false result drops the connection inside Update, and only a live
    // connection leads to the other connections being checked for stalls.
    if (found != connections_.end() && Update(fd, (found->second.connection.get()->*handle)())) DropStalled();
    UpdateStallCheck();
  };
}

void ConnectionHost::Drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  if (it->second.reading) loop_.Unwatch(fd);
  if (it->second.writing) loop_.UnwatchWritable(fd);
  connections_.erase(it);  // closes the socket: unwatched first
}

void ConnectionHost::DropStalled() {
  // Looked at on every event of the host: a client that stopped taking its
  // replies only matters while others are served.
  const auto now = ServerConnection::Clock::now();
  // Collected before dropping, because Drop erases from the map being walked.
  std::vector<int> stalled;
  for (const auto& [fd, served] : connections_)
    if (served.connection->Stalled(now)) stalled.push_back(fd);
  for (int fd : stalled) Drop(fd);
}

void ConnectionHost::UpdateStallCheck() {
  // A client that takes nothing sends no event either: a timer looks at
  // the connections while any of them has replies waiting.
  const bool waiting = std::any_of(connections_.begin(), connections_.end(),
                                   [](const auto& c) { return c.second.connection->WantsWrite(); });
  if (waiting && !stallCheck_.Active()) stallCheck_.Start(StallCheckInterval(), true);
  else if (!waiting && stallCheck_.Active()) stallCheck_.Stop();
}

int TakeInheritedSocket() {
  int fd = kInheritedSocketFd;
  if (const char* env = std::getenv("TRELVA_AUTOMATION_FD")) fd = std::atoi(env);
  struct stat st{};
  // Anything that is not a socket, including a descriptor that was never passed, yields -1.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // not for our own children
  // Removed so that programs this process starts do not read the variable.
  unsetenv("TRELVA_AUTOMATION_FD");
  return fd;
}

int ServeInherited(const std::function<DispatchRef()>& factory) {
  const int fd = TakeInheritedSocket();
  if (fd < 0) return 2;
  DispatchRef root;
  try {
    root = factory();
  } catch (...) {
    root.reset();
  }
  if (!root) {
    close(fd);
    return 2;
  }
  // Cleared so that an exit requested before this call does not end the new connection at once.
  g_exitRequested = false;
  {
    ServerConnection connection(fd, root);
    // From here the connection's handle table holds the root; when the block ends, destroying the
    // connection counts its remaining handles as abandoned.
    root.reset();
    connection.ServeUntilClosed();
  }
  // Returns 0 however serving ended: quit, hang-up, stall or exit request.
  return 0;
}

}  // namespace automation
