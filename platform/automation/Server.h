#pragma once
// Server side of the out-of-process transport.
//
// A server executable is a few lines:
//
//   int main() {
//     return automation::ServeInherited([] { return automation::MakeDispatch<MyApp>(); });
//   }
//
// ServeInherited takes the socket its client left on descriptor 3 (or the one
// named by TRELVA_AUTOMATION_FD), says hello with the process id and the root
// object's handle, and answers requests until the client quits or hangs up.
//
// A program with its own event loop (the GUI) serves connections with
// ServerConnection on an EventLoop of its own instead: each connection
// exposes its descriptor, what it waits for, and "handle what is readable /
// writable" calls.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/automation/Dispatch.h"
#include "platform/automation/EventLoop.h"

namespace automation {

class FrameChannel;

// How much output a connection may hold before it stops reading requests
// (a reply over it is still queued whole), and how long replies may wait with
// the client taking nothing before the connection is ended (the default of
// StalledOutputTimeout()).
inline constexpr std::size_t kOutputQueueLimit = 1024u * 1024u;
inline constexpr std::chrono::seconds kStalledOutputTimeout{60};

// The stall timeout of every connection of the process (tests shorten it).
void SetStalledOutputTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds StalledOutputTimeout();

// A handler called when a connection that ends while its client still holds
// objects (the client died, or hung up or was dropped without releasing
// them, or sent "quit") leaves no object (one per handle) held by any client
// of this process's connections. A client that releases its objects itself
// does not call it. Called on the thread of the connection, possibly from
// inside a connection's call: a handler that does more than note the fact
// defers it.
void SetClientsAbandonedHandler(std::function<void()> handler);
// The root objects (the object a connection's hello hands its client: a
// program's application object) that clients hold, and a handler called
// whenever they fall to none, released by the clients or abandoned with
// their connections (after the abandoned handler); the same caveats apply.
// Objects reached through a root (documents, their parts) do not count:
// they keep nothing running by themselves.
std::size_t RootsHeldByClients();
void SetNoRootsHeldHandler(std::function<void()> handler);

// One client connection: hello on construction, then requests. Object handles
// given to the client keep their objects alive until the client releases them
// or the connection ends. Requests are answered on the calling thread;
// nothing of this class throws out of its Handle calls.
//
// Replies never block: they go to an output queue that is sent as far as the
// socket takes it; the rest waits for the socket to become writable. The
// owner of the event loop watches fd() for reading while WantsRead() and for
// writing while WantsWrite(), calls HandleReadable / HandleWritable on those
// events, and drops the connection when a call returns false or Stalled()
// says the client stopped taking its replies (docs/automation.md). A
// ConnectionHost does all of this on an EventLoop.
class ServerConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes ownership of `fd` and sends the hello (the root gets handle 1).
  ServerConnection(int fd, DispatchRef root);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  int fd() const;
  // Reads and answers every complete request available now (none while the
  // output queue is full). Returns false once the connection has ended: the
  // client hung up or asked to quit, or broke the protocol (oversized or
  // malformed frame); the connection is closed then.
  bool HandleReadable();
  // Sends more of the output queue; false once the connection has ended.
  bool HandleWritable();
  // False while the output queue is full: stop watching for readable then,
  // or HandleReadable is called in vain.
  bool WantsRead() const;
  // True while replies wait in the output queue.
  bool WantsWrite() const;
  // Replies have waited for StalledOutputTimeout() without the client
  // taking a byte of them.
  bool Stalled(Clock::time_point now = Clock::now()) const;
  // Answers requests until the connection ends (blocking).
  void ServeUntilClosed();
  bool QuitRequested() const { return quitRequested_; }
  bool Open() const;
  std::size_t HandleCount() const { return handles_.size(); }
  std::size_t QueuedBytes() const;

 private:
  struct Held {
    DispatchRef object;
    std::uint64_t count = 0;  // references the client holds
  };
  bool HandleBuffered();
  bool HandleFrame(const nlohmann::json& message);
  bool HandleInvoke(const nlohmann::json& message, std::int64_t seq);
  bool SendReply(nlohmann::json& reply);
  bool Queue(const nlohmann::json& message);
  void NoteProgress();
  bool End();
  std::int64_t HandleFor(const DispatchRef& object);
  void DropHandles();

  std::unique_ptr<FrameChannel> channel_;
  std::map<std::int64_t, Held> handles_;
  std::map<IDispatch*, std::int64_t> handleOf_;
  std::int64_t nextHandle_ = 1;
  std::int64_t rootHandle_ = 0;  // while the client holds its root
  bool quitRequested_ = false;
  std::uint64_t flushedSeen_ = 0;
  Clock::time_point lastProgress_ = Clock::now();
};

// Serves the connections made to a listening socket on the given loop: each
// connection's root object is made by the factory (the running-object table
// hands out one registered object; a class object a new object per client).
class ConnectionHost {
 public:
  ConnectionHost(std::function<DispatchRef()> rootFactory, EventLoop& loop);
  ~ConnectionHost();
  // Takes a connected socket, checks the peer's user id, and serves it.
  void Adopt(int fd);
  std::size_t ConnectionCount() const { return connections_.size(); }

 private:
  struct Served {
    std::unique_ptr<ServerConnection> connection;
    bool reading = false;
    bool writing = false;
  };
  // Brings the loop's watches in line with what the connection waits for,
  // or drops it when it has ended; false when dropped.
  bool Update(int fd, bool alive);
  // The loop's callback for one kind of event of a connection.
  std::function<void()> OnEvent(int fd, bool (ServerConnection::*handle)());
  void DropStalled();
  void Drop(int fd);
  // Runs the stall check while some connection has replies waiting.
  void UpdateStallCheck();

  std::function<DispatchRef()> rootFactory_;
  EventLoop& loop_;
  std::map<int, Served> connections_;
  LoopTimer stallCheck_;
};

// The descriptor a spawned server inherits its connection on.
inline constexpr int kInheritedSocketFd = 3;

// The connection a client left to a program it started for automation
// (descriptor TRELVA_AUTOMATION_FD, else 3), made close-on-exec; -1 when the
// program was not started so. For a program that serves on its own loop:
// ServerConnection(TakeInheritedSocket(), root).
int TakeInheritedSocket();

// Serves `factory()`'s object on the inherited socket until the client quits
// or hangs up, or a handler calls RequestServerExit(). Returns the process
// exit code (0; 2 when there is no inherited socket or the factory fails).
int ServeInherited(const std::function<DispatchRef()>& factory);

// Asks ServeInherited to return once the current request is answered (for a
// server's "Quit" member).
void RequestServerExit();

}  // namespace automation
