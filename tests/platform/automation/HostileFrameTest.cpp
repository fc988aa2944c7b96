// Frames a same-user process may send on purpose or by mistake: each ends
// the connection (or fails the call) without a crash, a stall or unbounded
// memory, at a live shared server and at the client.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/automation/ClientConnection.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/DispParams.h"
#include "platform/automation/FrameChannel.h"
#include "platform/automation/OleException.h"
#include "platform/automation/Server.h"
#include "platform/automation/Wire.h"
#include "platform/automation/fixtures/ScriptedServer.h"
#include "platform/automation/fixtures/TempDir.h"
#include "platform/system/ChildProcess.h"

using namespace automation;
using nlohmann::json;
using testing_support::ScopedEnv;
using testing_support::ScriptedObject;
using testing_support::TempDir;

namespace {

constexpr std::uint64_t kU64Max = UINT64_MAX;

// A four-byte little-endian length prefix: Header(300) is 2C 01 00 00.
std::string Header(std::size_t n) {
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                     static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
}

std::string Frame(const std::string& body) { return Header(body.size()) + body; }

std::string Cbor(const json& j) {
  // nlohmann's CBOR encoder. The frame tests compare or splice its exact bytes.
  const auto bytes = json::to_cbor(j);
  return std::string(bytes.begin(), bytes.end());
}

// A map nested `depth` levels deep in all (the outer map is level 1): arrays
// of one element, or maps of one entry, with an empty one innermost.
std::string NestedBody(std::size_t depth, bool maps) {
  std::string body = "\xA1\x61x";
  // Wrappers are added for levels 2 to depth-1. Together with the outer map and the empty
  // innermost value that makes depth levels; depth 63 adds 61 wrappers.
  for (std::size_t level = 2; level < depth; ++level) body += maps ? "\xA1\x61x" : "\x81";
  return body + (maps ? "\xA0" : "\x80");
}

// An invoke request whose "args" is an indefinite-length array of `count`
// copies of `item` (CBOR bytes): lengths are only known by counting.
std::string InvokeWithArgs(std::size_t count, const std::string& item) {
  // The request is encoded with an empty args array, which is then found as bytes and swapped for
  // the indefinite-length array. The rest of the map keeps its encoding.
  std::string body = Cbor({{"op", "invoke"}, {"seq", 1}, {"obj", 1}, {"dispid", 1}, {"flags", 1},
                           {"args", json::array()}});
  const std::string emptyArgs = "\x64" "args\x80";
  const auto at = body.find(emptyArgs);
  std::string args = "\x64" "args\x9F";
  // Reserved up front, since a million items are appended one by one.
  args.reserve(args.size() + count * item.size() + 1);
  for (std::size_t i = 0; i < count; ++i) args += item;
  args += "\xFF";
  return body.replace(at, emptyArgs.size(), args);
}

json Invoke(const json& args, const json& named = json::array()) {
  return {{"op", "invoke"}, {"seq", 1}, {"obj", 1}, {"dispid", 1}, {"flags", 1}, {"args", args}, {"named", named}};
}

// A variant on the wire: type tag t with value v.
json Tagged(int t, const json& v) { return {{"t", t}, {"v", v}}; }

// CBOR negative integers (major type 1, -1 - n with n in 8 bytes) below
// -2^63, which no 64-bit field holds.
const std::string kMinus2Pow64("\x3B\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9);
const std::string kMinus2Pow63Minus1("\x3B\x80\x00\x00\x00\x00\x00\x00\x00", 9);
const std::string kMinus2Pow63("\x3B\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9);

// An "ids" request whose "seq" is the given CBOR integer.
std::string IdsWithSeq(const std::string& seq) {
  // nlohmann json cannot hold integers below -2^63, so the request is encoded with seq 7. The
  // encoded 7 after the four-byte key is then replaced by the raw integer bytes.
  const std::string placeholder = Cbor(json(7));
  std::string body = Cbor({{"op", "ids"}, {"seq", 7}, {"obj", 1}, {"name", "Pid"}});
  const auto at = body.find("\x63seq" + placeholder);
  return body.replace(at + 4, placeholder.size(), seq);
}

// {"t": 0}, a tagged VT_EMPTY.
const std::string kEmptyTagged("\xA1\x61t\x00", 4);
const std::string kBadUtf8 = "Na\xC3\x28me";  // a lead byte without its continuation

int PidOf(const DispatchRef& object) {
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(object->GetIDsOfNames("Pid", id), S_OK);
  DispParams none;
  Variant pid;
  EXPECT_EQ(object->Invoke(id, DISPATCH_PROPERTYGET, none, &pid, nullptr, nullptr), S_OK);
  // Any non-I4 answer gives 0, which never equals a real process id.
  return pid.vt() == VT_I4 ? pid.i4() : 0;
}

struct SocketPair {
  // A connected stream pair. In these tests fd[0] is the server side and fd[1] the client side.
  SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
  int fd[2];
};

struct HostileCase {
  const char* what;
  std::string frame;
};

std::vector<HostileCase> HostileRequests() {
  // A body exactly kMaxFrameBytes long: 4 leading bytes, kMaxFrameBytes-5 empty maps and a closing
  // byte. A decoder that built one value per map would hold one per byte of the frame.
  const std::string sixteenMiBOfMaps = [] {
    std::string body = "\xA1\x61x\x9F";
    body.append(kMaxFrameBytes - body.size() - 1, '\xA0');
    return body + "\xFF";
  }();
  // The test expects no reply to any frame below. Nesting straddles the decoder's limit of 64 and
  // then goes far past it, and each integer case sits just outside its field's range from
  // IntegerRangesOfTheFieldsCoverNegativeValues.
  return {
      {"arrays nested 63 levels", Frame(NestedBody(63, false))},
      {"arrays nested 64 levels", Frame(NestedBody(64, false))},
      {"arrays nested 65 levels", Frame(NestedBody(65, false))},
      {"arrays nested 200000 levels", Frame(NestedBody(200000, false))},
      {"maps nested 63 levels", Frame(NestedBody(63, true))},
      {"maps nested 64 levels", Frame(NestedBody(64, true))},
      {"maps nested 65 levels", Frame(NestedBody(65, true))},
      {"maps nested 200000 levels", Frame(NestedBody(200000, true))},
      {"16 MiB of empty maps", Frame(sixteenMiBOfMaps)},
      {"a million arguments", Frame(InvokeWithArgs(1000000, kEmptyTagged))},
      {"a million integer arguments", Frame(InvokeWithArgs(1000000, std::string(1, '\0')))},
      {"seq 2^64-1", Frame(Cbor({{"op", "ids"}, {"seq", kU64Max}, {"obj", 1}, {"name", "Pid"}}))},
      {"seq -2^64", Frame(IdsWithSeq(kMinus2Pow64))},
      {"seq -2^63-1", Frame(IdsWithSeq(kMinus2Pow63Minus1))},
      {"ids obj 2^64-1", Frame(Cbor({{"op", "ids"}, {"seq", 1}, {"obj", kU64Max}, {"name", "Pid"}}))},
      {"invoke obj 2^64-1", Frame(Cbor([] { json j = Invoke(json::array()); j["obj"] = kU64Max; return j; }()))},
      {"dispid 2^32+1", Frame(Cbor([] { json j = Invoke(json::array()); j["dispid"] = 4294967297ull; return j; }()))},
      {"flags 2^16", Frame(Cbor([] { json j = Invoke(json::array()); j["flags"] = 65536; return j; }()))},
      {"named 2^32-3", Frame(Cbor(Invoke({Tagged(3, 1)}, {4294967293ull})))},
      {"release obj 2^64-1", Frame(Cbor({{"op", "release"}, {"obj", kU64Max}, {"count", 1}}))},
      {"release count 2^64-1", Frame(Cbor({{"op", "release"}, {"obj", 1}, {"count", kU64Max}}))},
      {"release count 0", Frame(Cbor({{"op", "release"}, {"obj", 1}, {"count", 0}}))},
      {"release count -1", Frame(Cbor({{"op", "release"}, {"obj", 1}, {"count", -1}}))},
      {"type tag 2^64-1", Frame(Cbor(Invoke({json{{"t", kU64Max}, {"v", 1}}})))},
      {"I2 40000", Frame(Cbor(Invoke({Tagged(2, 40000)})))},
      {"I4 2^64-1", Frame(Cbor(Invoke({Tagged(3, kU64Max)})))},
      {"I4 2^31", Frame(Cbor(Invoke({Tagged(3, 2147483648ll)})))},
      {"ERROR 2^32", Frame(Cbor(Invoke({Tagged(10, 4294967296ll)})))},
      {"DISPATCH 2^64-1", Frame(Cbor(Invoke({Tagged(9, kU64Max)})))},
      {"array lower bound 2^31", Frame(Cbor(Invoke({{{"t", 8197}, {"v", {1.0}}, {"b", {{2147483648ll, 1}}}}})))},
      {"array count 2^32+1", Frame(Cbor(Invoke({{{"t", 8197}, {"v", {1.0}}, {"b", {{0, 4294967297ull}}}}})))},
      {"invalid UTF-8 in an ids name", Frame(Cbor({{"op", "ids"}, {"seq", 1}, {"obj", 1}, {"name", kBadUtf8}}))},
      {"invalid UTF-8 in an invoke name",
       Frame(Cbor({{"op", "invoke"}, {"seq", 1}, {"obj", 1}, {"name", kBadUtf8}, {"flags", 1}, {"args", json::array()}}))},
      {"invalid UTF-8 in an argument", Frame(Cbor(Invoke({Tagged(8, kBadUtf8)})))},
      {"UTF-8 surrogate in an argument", Frame(Cbor(Invoke({Tagged(8, "\xED\xA0\x80")})))},
      {"duplicate key", Frame("\xA2\x62op\x64quit\x62op\x64quit")},
      {"byte string", Frame("\xA1\x62op\x44quit")},
      {"CBOR tag", Frame("\xA1\x62op\xC0\x64quit")},
  };
}

// A live shared server: the scripted object as a class object of a program
// of its own, one object per connection.
class SharedServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With SIGPIPE ignored, writing to a socket the server already closed returns an error instead
    // of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    runtime_ = new TempDir;
    // Set before the spawn, so the server inherits the temporary runtime folder.
    env_ = new ScopedEnv("XDG_RUNTIME_DIR", runtime_->path());
    pid_ = sys::Spawn({TRELVA_SCRIPTED_SERVER, {"--class", kProgId}, {}, {}});
  }
  static void TearDownTestSuite() {
    // The process is stopped before the environment and the folder are undone, in reverse order of
    // setup.
    sys::Terminate(pid_);
    delete env_;
    delete runtime_;
  }

  // A raw connection to the server, its hello read.
  static int Connect() {
    const std::string path = RunningObjectDirectory() + "/" + kProgId + ".class.sock";
    // The server may not be listening yet: up to 1000 tries 10 ms apart, about 10 s in all.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // addr is zeroed and at most size-1 bytes are copied, so sun_path stays terminated.
      std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        // The hello is read through a channel on a duplicate descriptor. The fd returned stays a
        // separate descriptor for raw writes.
        FrameChannel reader(dup(fd));
        json hello;
        EXPECT_EQ(reader.Receive(hello, 30000), FrameChannel::Status::Frame);
        return fd;
      }
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the server never listened";
    return -1;
  }

  // Peak resident memory of the server (VmHWM), in KiB.
  static long PeakKiB() {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }

  static constexpr const char* kProgId = "Trelva.Hostile";
  static inline TempDir* runtime_ = nullptr;
  static inline ScopedEnv* env_ = nullptr;
  static inline int pid_ = 0;
};

// Reads until the server hangs up; false when a reply came instead.
bool EndsWithoutReply(int fd) {
  char chunk[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // A 60 s silence counts as a stall and fails the case.
    if (poll(&p, 1, 60000) <= 0) return false;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n == 0) return true;
    // A connection reset counts as a hang-up too.
    if (n < 0) return errno == ECONNRESET;
    return false;  // any byte is a reply the frame should not have had
  }
}

TEST_F(SharedServer, HostileFramesEndTheConnectionWithBoundedMemory) {
  for (const HostileCase& c : HostileRequests()) {
    const int fd = Connect();
    ASSERT_GE(fd, 0);
    // Sent from another thread because a 16 MiB frame blocks until the server reads, and the
    // server may hang up mid-frame.
    std::thread writer([&] { send(fd, c.frame.data(), c.frame.size(), MSG_NOSIGNAL); });
    EXPECT_TRUE(EndsWithoutReply(fd)) << c.what;
    // shutdown makes a send still blocked return, so the join cannot hang.
    shutdown(fd, SHUT_RDWR);
    writer.join();
    close(fd);
    // TryReap returning false means the server process is still alive after this case.
    ASSERT_FALSE(sys::TryReap(pid_)) << c.what << ": the server died";
  }
  // The frames are at most 16 MiB each; what the decoder may build from one
  // is bounded well below that multiple (the unbounded decoder took 3 GB).
#if defined(__SANITIZE_ADDRESS__)
  const long limitKiB = 1024 * 1024;  // quarantine and shadow memory
#else
  // The bound covers the peak over all the cases in one process, not each frame alone.
  const long limitKiB = 256 * 1024;
#endif
  EXPECT_LT(PeakKiB(), limitKiB);
  RecordProperty("ServerPeakKiB", static_cast<int>(PeakKiB()));
  // After all the frames, a normal client is still served by the same process.
  EXPECT_EQ(PidOf(CreateObject(kProgId)), pid_) << "still serving";
}

TEST_F(SharedServer, AClientThatNeverReadsDoesNotStallTheOthers) {
  const int greedy = Connect();
  ASSERT_GE(greedy, 0);
  // Requests until the server stops taking them: its replies to this client
  // pile up unread.
  const std::string request = Frame(Cbor({{"op", "invoke"}, {"seq", 1}, {"obj", 1}, {"name", "Tenths"}, {"flags", 1},
                                          {"args", {{{"t", 3}, {"v", 100000}}}}}));
  std::string pending;
  for (;;) {
    if (pending.empty()) pending = request;
    // A partial send keeps the unsent rest for the next try, so the frames stay whole on the
    // stream.
    const ssize_t n = send(greedy, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      pending.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    pollfd p{greedy, POLLOUT, 0};
    // POLLOUT stays off for 500 ms: the socket is full because the server has stopped reading from
    // this client.
    if (poll(&p, 1, 500) == 0) break;  // the server no longer reads this client
  }
  // The second client must get an answer from the same process while the greedy one stays
  // connected.
  const DispatchRef other = CreateObject(kProgId);
  EXPECT_EQ(PidOf(other), pid_);
  close(greedy);
}

TEST(FrameDecoder, LimitsAndCborForms) {
  struct Case {
    const char* what;
    std::string body;
    bool decodes;
  };
  // Nesting of up to 64 levels, up to kMaxArguments arguments, maps of up to 16 entries, long
  // number arrays, indefinite lengths and half floats all decode. Bad or overlong UTF-8, duplicate
  // keys, byte strings, tags, a top level that is not a map, trailing bytes and a truncated body
  // all fail.
  const std::vector<Case> cases{
      {"arrays nested 63 levels", NestedBody(63, false), true},
      {"arrays nested 64 levels", NestedBody(64, false), true},
      {"arrays nested 65 levels", NestedBody(65, false), false},
      {"arrays nested 200000 levels", NestedBody(200000, false), false},
      {"maps nested 64 levels", NestedBody(64, true), true},
      {"maps nested 65 levels", NestedBody(65, true), false},
      {"maps nested 200000 levels", NestedBody(200000, true), false},
      {"1024 arguments", InvokeWithArgs(kMaxArguments, kEmptyTagged), true},
      {"1025 arguments", InvokeWithArgs(kMaxArguments + 1, kEmptyTagged), false},
      {"a million arguments", InvokeWithArgs(1000000, kEmptyTagged), false},
      {"an array of 2^32 values, declared", std::string("\xA1\x61v\x9B\x00\x00\x00\x01\x00\x00\x00\x00", 12), false},
      {"a map of 17 entries", [] {
         json j;
         for (int i = 0; i < 17; ++i) j[std::string(1, static_cast<char>('a' + i))] = i;
         return Cbor(j);
       }(), false},
      {"100000 numbers", Cbor({{"v", std::vector<double>(100000, 0.5)}}), true},
      {"invalid UTF-8 in a text", Cbor({{"name", kBadUtf8}}), false},
      {"invalid UTF-8 in a key", Cbor({{kBadUtf8, 1}}), false},
      {"overlong UTF-8", Cbor({{"name", "\xC0\xAF"}}), false},
      {"UTF-8 above U+10FFFF", Cbor({{"name", "\xF4\x90\x80\x80"}}), false},
      {"four-byte UTF-8", Cbor({{"name", "\xF0\x9F\x8E\xB5"}}), true},
      {"duplicate key", "\xA2\x62op\x64quit\x62op\x64quit", false},
      {"byte string", "\xA1\x62op\x44quit", false},
      {"CBOR tag", "\xA1\x62op\xC0\x64quit", false},
      {"indefinite lengths", "\xBF\x62op\x9F\x01\x02\xFF\xFF", true},
      {"half float", std::string("\xA1\x61x\xF9\x3C\x00", 6), true},
      {"not a map", "\x80", false},
      {"trailing bytes", std::string("\xA0\x00", 2), false},
      {"truncated", "\xA1\x62op", false},
  };
  for (const Case& c : cases) {
    json message;
    EXPECT_EQ(DecodeFrameBody(c.body.data(), c.body.data() + c.body.size(), message), c.decodes) << c.what;
  }
}

// Every integer field is read with its range: a value outside it is refused
// at both ends, and a CBOR integer no 64-bit field holds is refused by the
// decoder itself, never wrapped into range.
TEST(FrameDecoder, IntegerRangesOfTheFieldsCoverNegativeValues) {
  struct Range {
    const char* field;
    std::int64_t lo, hi;
  };
  // Each Range is the lo..hi that RequireInt is given for the fields named. -2^63 reads as
  // INT64_MIN for seq, but count, whose lo is 1, refuses it.
  const Range seq{"seq, obj", INT64_MIN, INT64_MAX};
  const Range pid{"pid", 1, INT32_MAX};
  const Range count{"count, root", 1, INT64_MAX};
  const Range dispid{"dispid", INT32_MIN, INT32_MAX};
  const Range flags{"flags, t, wCode", 0, UINT16_MAX};
  const Range unsigned32{"helpContext, argErr", 0, UINT32_MAX};
  struct Case {
    Range range;
    const char* what;
    std::string cbor;
    std::optional<std::int64_t> read;  // none: refused
  };
  const auto c = [](const json& v) { return Cbor(v); };
  const std::vector<Case> cases{
      {seq, "-2^64", kMinus2Pow64, {}},
      {seq, "-2^63-1", kMinus2Pow63Minus1, {}},
      {seq, "-2^63", kMinus2Pow63, INT64_MIN},
      {seq, "-1", c(-1), -1},
      {seq, "2^63-1", c(INT64_MAX), INT64_MAX},
      {seq, "2^63", c(std::uint64_t{1} << 63), {}},
      {seq, "2^64-1", c(kU64Max), {}},
      {pid, "0", c(0), {}},
      {pid, "-1", c(-1), {}},
      {pid, "-2^64", kMinus2Pow64, {}},
      {pid, "2^31-1", c(INT32_MAX), INT32_MAX},
      {pid, "2^31", c(std::int64_t{1} << 31), {}},
      {count, "-2^63-1", kMinus2Pow63Minus1, {}},
      {count, "-2^63", kMinus2Pow63, {}},
      {count, "1", c(1), 1},
      {dispid, "-2^31", c(INT32_MIN), INT32_MIN},
      {dispid, "-2^31-1", c(std::int64_t{INT32_MIN} - 1), {}},
      {dispid, "-3", c(-3), -3},
      {flags, "-2^64", kMinus2Pow64, {}},
      {flags, "-1", c(-1), {}},
      {flags, "65535", c(65535), 65535},
      {flags, "65536", c(65536), {}},
      {unsigned32, "-1", c(-1), {}},
      {unsigned32, "2^32-1", c(UINT32_MAX), UINT32_MAX},
      {unsigned32, "2^32", c(std::int64_t{1} << 32), {}},
  };
  for (const Case& k : cases) {
    // The value is wrapped as {"x": value} because the decoder accepts only a map at the top.
    const std::string body = "\xA1\x61x" + k.cbor;
    json message;
    std::optional<std::int64_t> read;
    // A decode failure leaves read empty, the same outcome as a range refusal.
    if (DecodeFrameBody(body.data(), body.data() + body.size(), message)) {
      try {
        read = RequireInt(message, "x", k.range.lo, k.range.hi);
      } catch (const WireError&) {
      }
    }
    EXPECT_EQ(read, k.read) << k.range.field << " " << k.what;
  }
}

// A server of the test's own that greets and then answers the first call
// with `reply`; the client's view of that call.
struct CallOutcome {
  HRESULT hr = S_OK;
  bool connected = false;
};

CallOutcome CallAnswered(const std::string& reply) {
  SocketPair sp;
  // The fake server sends the hello and the raw reply before any request arrives, so the client
  // takes the reply as the answer to its first call, seq 1. It then reads until Receive returns
  // anything but a frame, so the join can finish.
  std::thread server([fd = sp.fd[0], reply] {
    FrameChannel channel(fd);
    channel.Send({{"op", "hello"}, {"v", 1}, {"pid", 4711}, {"root", 1}});
    channel.SendRaw(reply);
    json request;
    while (channel.Receive(request, 30000) == FrameChannel::Status::Frame) {
    }
  });
  CallOutcome outcome;
  {
    auto connection = ClientConnection::Open(sp.fd[1], 0, std::chrono::seconds(30));
    const DispatchRef root = connection->TakeRoot();
    DispParams none;
    Variant result;
    ExcepInfo excep;
    std::uint32_t argErr = 0;
    outcome.hr = root->Invoke(1, DISPATCH_METHOD, none, &result, &excep, &argErr);
    // Checked inside the scope, while the connection object still exists.
    outcome.connected = connection->Connected();
  }
  server.join();
  return outcome;
}

TEST(ClientDecoder, HostileRepliesFailTheCallAndEndTheConnection) {
  struct Case {
    const char* what;
    std::string frame;
    HRESULT hr;
  };
  const json excep{{"wCode", 1}, {"scode", 0}, {"source", "s"}, {"description", "d"}, {"helpFile", ""},
                   {"helpContext", 0}};
  auto ret = [](json fields) {
    // Fields given to ret override these defaults through update.
    json r{{"op", "ret"}, {"seq", 1}, {"hr", 0}};
    r.update(fields);
    return Frame(Cbor(r));
  };
  auto withExcep = [&](const char* key, const json& value) {
    json e = excep;
    e[key] = value;
    return ret({{"hr", DISP_E_EXCEPTION}, {"excep", e}});
  };
  // Only the sound reply keeps the connection. Every other reply fails the call with
  // RPC_E_INVALID_DATAPACKET and drops it. "hr unsigned 0x80020009" is refused because the value
  // is above INT32_MAX, although its bits match a failure code.
  const std::vector<Case> cases{
      {"a sound reply", ret({{"result", Tagged(3, 5)}}), S_OK},
      {"hr 2^32", ret({{"hr", 4294967296ll}}), RPC_E_INVALID_DATAPACKET},
      {"hr 2^64-1", ret({{"hr", kU64Max}}), RPC_E_INVALID_DATAPACKET},
      {"hr unsigned 0x80020009", ret({{"hr", 0x80020009u}}), RPC_E_INVALID_DATAPACKET},
      {"seq 2^64-1", ret({{"seq", kU64Max}}), RPC_E_INVALID_DATAPACKET},
      {"argErr 2^32", ret({{"hr", DISP_E_TYPEMISMATCH}, {"argErr", 4294967296ll}}), RPC_E_INVALID_DATAPACKET},
      {"argErr -1", ret({{"hr", DISP_E_TYPEMISMATCH}, {"argErr", -1}}), RPC_E_INVALID_DATAPACKET},
      {"excep wCode 2^16", withExcep("wCode", 65536), RPC_E_INVALID_DATAPACKET},
      {"excep scode 2^32", withExcep("scode", 4294967296ll), RPC_E_INVALID_DATAPACKET},
      {"excep helpContext 2^32", withExcep("helpContext", 4294967296ll), RPC_E_INVALID_DATAPACKET},
      {"result I4 2^64-1", ret({{"result", Tagged(3, kU64Max)}}), RPC_E_INVALID_DATAPACKET},
      {"result type tag 2^64-1", ret({{"result", json{{"t", kU64Max}, {"v", 1}}}}),
       RPC_E_INVALID_DATAPACKET},
      {"invalid UTF-8 in a result", ret({{"result", Tagged(8, kBadUtf8)}}), RPC_E_INVALID_DATAPACKET},
      {"invalid UTF-8 in a description", withExcep("description", kBadUtf8), RPC_E_INVALID_DATAPACKET},
      {"a result nested 200000 levels", Frame(NestedBody(200000, false)), RPC_E_INVALID_DATAPACKET},
      {"a result of 16 MiB of empty maps", Frame("\xA1\x61x\x9F" + std::string(kMaxFrameBytes - 5, '\xA0') + "\xFF"),
       RPC_E_INVALID_DATAPACKET},
  };
  for (const Case& c : cases) {
    const CallOutcome outcome = CallAnswered(c.frame);
    EXPECT_EQ(outcome.hr, c.hr) << c.what;
    EXPECT_EQ(outcome.connected, c.hr == S_OK) << c.what;
  }
}

TEST(ClientDecoder, HelloFieldsOutOfRange) {
  for (const json& hello : {json{{"op", "hello"}, {"v", 1}, {"pid", 4294967297ull}, {"root", 1}},
                            json{{"op", "hello"}, {"v", 1}, {"pid", 1}, {"root", kU64Max}},
                            json{{"op", "hello"}, {"v", kU64Max}, {"pid", 1}, {"root", 1}}}) {
    SocketPair sp;
    FrameChannel server(sp.fd[0]);
    // pid 2^32+1, root 2^64-1 and version 2^64-1 each make Open throw CO_E_SERVER_EXEC_FAILURE
    // rather than return a connection.
    server.Send(hello);
    try {
      ClientConnection::Open(sp.fd[1], 0, std::chrono::seconds(10));
      ADD_FAILURE() << hello.dump();
    } catch (const OleException& e) {
      EXPECT_EQ(e.hr(), CO_E_SERVER_EXEC_FAILURE) << hello.dump();
    }
  }
}

// The output queue of one connection, driven as an event loop would.
TEST(OutputQueue, AFullQueueHoldsRequestsBackThenAnswersThemInOrder) {
  SocketPair sp;
  // Driven by hand: the test calls HandleReadable and HandleWritable itself, in place of an event
  // loop. The hello is already queued when the connection is constructed.
  ServerConnection server(sp.fd[0], MakeDispatch<ScriptedObject>());
  FrameChannel client(sp.fd[1]);
  json hello;
  ASSERT_EQ(client.Receive(hello, 1000), FrameChannel::Status::Frame);

  // The client asks for big results and does not read them; the requests it
  // sends after those wait.
  std::int64_t sent = 0;
  // WantsRead turns false once the queued output reaches kOutputQueueLimit, which ends this loop.
  while (server.WantsRead()) {
    ASSERT_EQ(client.Send({{"op", "invoke"}, {"seq", ++sent}, {"obj", 1}, {"name", "Tenths"}, {"flags", 1},
                           {"args", {{{"t", 3}, {"v", 150000}}}}}),
              FrameChannel::SendStatus::Sent);
    ASSERT_TRUE(server.HandleReadable());
  }
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(client.Send({{"op", "ids"}, {"seq", ++sent}, {"obj", 1}, {"name", "Pid"}}), FrameChannel::SendStatus::Sent);
  EXPECT_GE(server.QueuedBytes(), kOutputQueueLimit);
  EXPECT_TRUE(server.WantsWrite());
  // With the queue full the connection stays open. The three ids requests wait in the socket.
  EXPECT_TRUE(server.HandleReadable()) << "held back, not ended";
  const auto now = ServerConnection::Clock::now();
  EXPECT_FALSE(server.Stalled(now));
  // Stalled is false now and true for a time more than StalledOutputTimeout later while the output
  // stays queued.
  EXPECT_TRUE(server.Stalled(now + StalledOutputTimeout() + std::chrono::seconds(1)));

  // The client reads again: every request is answered, in order.
  std::int64_t expected = 1;
  // Each turn takes what arrived and checks that seq numbers come back in order. It then lets the
  // server flush, and read again once it wants input.
  while (expected <= sent) {
    ASSERT_NE(client.ReadAvailable(), FrameChannel::Status::Closed);
    json reply;
    while (client.Next(reply) == FrameChannel::Status::Frame) {
      ASSERT_EQ(reply["seq"], expected);
      ++expected;
    }
    if (server.WantsWrite()) {
      ASSERT_TRUE(server.HandleWritable());
    }
    if (server.WantsRead()) {
      ASSERT_TRUE(server.HandleReadable());
    }
  }
  EXPECT_FALSE(server.WantsWrite());
  EXPECT_TRUE(server.WantsRead());
  // With the queue empty, the same later time no longer counts as stalled.
  EXPECT_FALSE(server.Stalled(now + StalledOutputTimeout() + std::chrono::seconds(1)));
}

// A shorter stall timeout for one test.
struct ScopedStallTimeout {
  explicit ScopedStallTimeout(std::chrono::milliseconds t) { SetStalledOutputTimeout(t); }
  // Restores the default when the test ends, even if an assertion returns early.
  ~ScopedStallTimeout() { SetStalledOutputTimeout(kStalledOutputTimeout); }
};

// A client asks for one reply larger than the socket takes. One that reads
// it keeps its connection; one that takes nothing, and so sends no further
// event to the loop, is dropped once the (shortened) stall timeout passed.
TEST(ConnectionHost, AClientThatTakesNoRepliesIsDropped) {
  ScopedStallTimeout shortTimeout(std::chrono::milliseconds(200));
  for (const bool reads : {true, false}) {
    PollLoop loop;
    ConnectionHost host([] { return MakeDispatch<ScriptedObject>(); }, loop);
    SocketPair sp;
    host.Adopt(sp.fd[0]);
    FrameChannel client(sp.fd[1]);
    ASSERT_EQ(client.Send({{"op", "invoke"}, {"seq", 1}, {"obj", 1}, {"name", "Tenths"}, {"flags", 1},
                           {"args", {{{"t", 3}, {"v", 150000}}}}}),
              FrameChannel::SendStatus::Sent);
    bool answered = false;
    // Up to 200 turns of 100 ms, ending early once the host has dropped the connection or the
    // reply has arrived.
    for (int i = 0; i < 200 && host.ConnectionCount() > 0 && !answered; ++i) {
      loop.RunOnce(100);
      // The non-reading client never touches its socket, so only the stall timeout can end its
      // connection.
      if (!reads) continue;
      ASSERT_NE(client.ReadAvailable(), FrameChannel::Status::Closed);
      json frame;
      while (client.Next(frame) == FrameChannel::Status::Frame) answered = frame["op"] == "ret";
    }
    if (reads) {
      EXPECT_TRUE(answered);
      // A few more turns, showing that a client that read its reply is not dropped afterwards.
      for (int i = 0; i < 3; ++i) loop.RunOnce(100);
      EXPECT_EQ(host.ConnectionCount(), 1u) << "a client that reads is served on";
    } else {
      EXPECT_EQ(host.ConnectionCount(), 0u) << "a client that takes nothing is dropped";
    }
  }
}

// A poll loop that counts the watch callbacks it makes.
class CountingLoop : public PollLoop {
 public:
  void Watch(int fd, std::function<void()> onReadable) override {
    // Wraps each readable callback, so calls counts how often a watched descriptor such as the
    // listener was handled.
    PollLoop::Watch(fd, [this, onReadable = std::move(onReadable)] {
      ++calls;
      onReadable();
    });
  }
  int calls = 0;
};

// The process runs out of descriptors while a client waits to be accepted:
// the listener does not spin on the failing accept, and takes the client as
// soon as a descriptor is free again.
TEST(RunningObjects, OutOfDescriptorsTheListenerPausesThenAccepts) {
  TempDir runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  CountingLoop loop;
  const std::string progId = "Trelva.Descriptors";
  // A non-zero cookie means the class object listens. It is revoked at the end.
  const std::uint32_t cookie = RegisterClassObject(progId, [] { return MakeDispatch<ScriptedObject>(); }, loop);
  ASSERT_NE(cookie, 0u);
  const std::string path = RunningObjectDirectory() + "/" + progId + ".class.sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);

  // Every descriptor below a lowered limit in use.
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  rlimit lowered = original;
  // The limit is the highest open descriptor plus 16, or the original limit if that is lower, so
  // only a few dups are needed to use them all.
  lowered.rlim_cur = std::min<rlim_t>(original.rlim_cur, static_cast<rlim_t>(highest) + 16);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  // Duplicates until dup fails; errno then holds the reason, which must be EMFILE.
  for (int fd; (fd = dup(client)) >= 0;) fillers.push_back(fd);
  const int fillError = errno;

  // connect completes while the connection waits in the listener's backlog, even though the server
  // has no descriptor left to accept it.
  const bool connected = connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  const int before = loop.calls;
  // 1000 turns with no wait. A listener that retried accept each time the pending client made it
  // readable would run its callback on nearly every turn.
  for (int i = 0; i < 1000; ++i) loop.RunOnce(0);
  const int attempts = loop.calls - before;

  // Descriptors free (a few: the sanitizers' own checks take some too): the
  // waiting client is served.
  for (int i = 0; i < 4; ++i) {
    close(fillers.back());
    fillers.pop_back();
  }
  bool greeted = false;
  for (int i = 0; i < 100 && connected && !greeted; ++i) {
    loop.RunOnce(100);
    pollfd p{client, POLLIN, 0};
    greeted = poll(&p, 1, 0) == 1;
  }
  // The fillers are closed and the limit restored before the assertions, so a failing ASSERT does
  // not leave the process short of descriptors.
  for (int fd : fillers) close(fd);
  setrlimit(RLIMIT_NOFILE, &original);

  EXPECT_EQ(fillError, EMFILE);
  ASSERT_TRUE(connected);
  EXPECT_LT(attempts, 20) << "the listener tried to accept on every turn of the loop";
  ASSERT_TRUE(greeted);
  FrameChannel reader(client);
  json hello;
  ASSERT_EQ(reader.Receive(hello, 1000), FrameChannel::Status::Frame);
  EXPECT_EQ(hello["op"], "hello");
  EXPECT_TRUE(RevokeClassObject(cookie));
}

}  // namespace
