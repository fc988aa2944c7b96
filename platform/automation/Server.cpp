#include "platform/automation/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/automation/DispParams.h"
#include "platform/automation/FrameChannel.h"
#include "platform/automation/OleException.h"
#include "platform/automation/PeerCredentials.h"
#include "platform/automation/Variant.h"
#include "platform/automation/Wire.h"

namespace automation {

using nlohmann::json;

namespace {

std::atomic<bool> g_exitRequested{false};

json EncodeExcepInfo(const ExcepInfo& e) {
  return json{{"wCode", e.wCode}, {"scode", e.scode}, {"source", e.source},
              {"description", e.description}, {"helpFile", e.helpFile},
              {"helpContext", e.helpContext}};
}

}  // namespace

void RequestServerExit() { g_exitRequested = true; }

ServerConnection::ServerConnection(int fd, DispatchRef root)
    : channel_(std::make_unique<FrameChannel>(fd)) {
  const std::int64_t rootHandle = HandleFor(root);
  channel_->Send(json{{"op", "hello"}, {"v", 1}, {"pid", static_cast<std::int64_t>(getpid())},
                      {"root", rootHandle}});
}

ServerConnection::~ServerConnection() = default;

int ServerConnection::fd() const { return channel_->fd(); }
bool ServerConnection::Open() const { return channel_->Open() && !quitRequested_; }

std::int64_t ServerConnection::HandleFor(const DispatchRef& object) {
  auto it = handleOf_.find(object.get());
  if (it != handleOf_.end()) {
    ++handles_[it->second].count;
    return it->second;
  }
  const std::int64_t h = nextHandle_++;
  handles_[h] = Held{object, 1};
  handleOf_[object.get()] = h;
  return h;
}

bool ServerConnection::HandleReadable() {
  if (!Open()) return false;
  const auto read = channel_->ReadAvailable();
  for (;;) {
    json message;
    const auto s = channel_->Next(message);
    if (s == FrameChannel::Status::NoFrame) break;
    if (s == FrameChannel::Status::Violation || !HandleFrame(message)) {
      channel_->Close();
      break;
    }
    if (quitRequested_ || g_exitRequested) break;
  }
  if (read == FrameChannel::Status::Closed) channel_->Close();
  if (!Open()) {
    channel_->Close();
    handleOf_.clear();
    handles_.clear();  // the client is gone: its objects are released
    return false;
  }
  return true;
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
    if (op == "release") {
      RequireOnlyKeys(message, {"op", "obj", "count"});
      const std::int64_t h = RequireInt(message, "obj");
      const std::int64_t count = RequireInt(message, "count");
      auto it = handles_.find(h);
      if (it == handles_.end() || count <= 0) throw WireError("release of an unknown handle");
      if (static_cast<std::uint64_t>(count) >= it->second.count) {
        handleOf_.erase(it->second.object.get());
        handles_.erase(it);
      } else {
        it->second.count -= static_cast<std::uint64_t>(count);
      }
      return true;
    }
    const std::int64_t seq = RequireInt(message, "seq");
    const std::int64_t h = RequireInt(message, "obj");
    auto it = handles_.find(h);
    if (op == "ids") {
      RequireOnlyKeys(message, {"op", "seq", "obj", "name"});
      DISPID id = DISPID_UNKNOWN;
      HRESULT hr = DISP_E_UNKNOWNINTERFACE;
      if (it != handles_.end()) hr = it->second.object->GetIDsOfNames(RequireString(message, "name"), id);
      return channel_->Send(json{{"op", "ret"}, {"seq", seq}, {"hr", hr}, {"dispid", id}}) ==
             FrameChannel::SendStatus::Sent;
    }
    if (op != "invoke") throw WireError("unknown request " + op);
    RequireOnlyKeys(message, {"op", "seq", "obj", "dispid", "name", "flags", "args", "named", "result"});
    const auto flags = static_cast<std::uint16_t>(RequireInt(message, "flags"));
    const json& args = message.at("args");
    const json& named = message.contains("named") ? message["named"] : json::array();
    if (!args.is_array() || !named.is_array() || named.size() > args.size()) throw WireError("bad argument list");
    const bool wantResult = !message.contains("result") || message["result"].get<bool>();
    std::vector<Variant> positional;
    for (const auto& a : args)
      positional.push_back(DecodeVariant(a, [this](std::int64_t obj) {
        auto found = handles_.find(obj);
        if (found == handles_.end()) throw WireError("unknown object handle");
        return found->second.object;
      }));
    DispParams params = DispParams::FromPositional(std::move(positional));
    for (const auto& n : named) {
      if (!n.is_number_integer()) throw WireError("named argument id expected");
      params.namedArgs.push_back(n.get<DISPID>());
    }
    json reply{{"op", "ret"}, {"seq", seq}};
    if (it == handles_.end()) {
      reply["hr"] = DISP_E_UNKNOWNINTERFACE;
      return SendReply(reply);
    }
    DispatchRef object = it->second.object;  // kept alive through the call
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = S_OK;
    if (message.contains("dispid")) {
      id = static_cast<DISPID>(RequireInt(message, "dispid"));
    } else {
      hr = object->GetIDsOfNames(RequireString(message, "name"), id);
    }
    Variant result;
    ExcepInfo excep;
    std::uint32_t argErr = UINT32_MAX;
    if (SUCCEEDED(hr))
      hr = object->Invoke(id, flags, params, wantResult ? &result : nullptr, &excep, &argErr);
    reply["hr"] = hr;
    if (hr == DISP_E_EXCEPTION) reply["excep"] = EncodeExcepInfo(excep);
    if (argErr != UINT32_MAX) reply["argErr"] = argErr;
    if (SUCCEEDED(hr) && wantResult && EncodedArrayBytes(result) > kMaxFrameBytes) {
      hr = E_OUTOFMEMORY;  // a result that could never be sent
      reply["hr"] = hr;
    }
    if (SUCCEEDED(hr) && wantResult) {
      reply["result"] = EncodeVariant(result, [this](const DispatchRef& obj) { return HandleFor(obj); });
    }
    return SendReply(reply);
  } catch (const WireError&) {
    return false;
  } catch (const json::exception&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

bool ServerConnection::SendReply(json& reply) {
  const auto status = channel_->Send(reply);
  if (status != FrameChannel::SendStatus::TooLarge) return status == FrameChannel::SendStatus::Sent;
  // A result over the frame limit cannot travel: the call fails instead.
  json failed{{"op", "ret"}, {"seq", reply["seq"]}, {"hr", E_OUTOFMEMORY}};
  return channel_->Send(failed) == FrameChannel::SendStatus::Sent;
}

void ServerConnection::ServeUntilClosed() {
  while (Open() && !g_exitRequested) {
    pollfd p{fd(), POLLIN, 0};
    const int r = poll(&p, 1, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || !HandleReadable()) break;
  }
}

ConnectionHost::ConnectionHost(std::function<DispatchRef()> rootFactory, EventLoop& loop)
    : rootFactory_(std::move(rootFactory)), loop_(loop) {}

ConnectionHost::~ConnectionHost() {
  for (auto& [fd, c] : connections_) loop_.Unwatch(fd);
}

void ConnectionHost::Adopt(int fd) {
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
  auto connection = std::make_unique<ServerConnection>(fd, root);
  connections_[fd] = std::move(connection);
  loop_.Watch(fd, [this, fd] {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    if (!it->second->HandleReadable()) {
      loop_.Unwatch(fd);
      connections_.erase(it);
    }
  });
}

int TakeInheritedSocket() {
  int fd = kInheritedSocketFd;
  if (const char* env = std::getenv("TRELVA_AUTOMATION_FD")) fd = std::atoi(env);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // not for our own children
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
  g_exitRequested = false;
  {
    ServerConnection connection(fd, root);
    root.reset();
    connection.ServeUntilClosed();
  }
  return 0;
}

}  // namespace automation
