/*
 * These tests exercise the automation transport end to end: creating objects in spawned server
 * processes from class registrations, calling them through dispatch references, and checking how
 * calls fail when a server is killed, quits, stays silent, is oversized or is badly registered.
 * Further groups drive the framed wire protocol directly, with a ServerConnection and a raw
 * FrameChannel over a socket pair, so that each request is handled by exactly one HandleReadable
 * call. They also check peer-user checks, client window datagrams, the running-object table, and
 * class objects served by another program. The helpers Call and Get wrap name lookup plus Invoke.
 * The SpawnedServer fixture points registration lookup and the runtime folder at temporary
 * directories and requires that no child process outlives a test.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "platform/automation/ClientConnection.h"
#include "platform/automation/ClientWindow.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/DispParams.h"
#include "platform/automation/EventLoop.h"
#include "platform/automation/FrameChannel.h"
#include "platform/automation/OleException.h"
#include "platform/automation/PeerCredentials.h"
#include "platform/automation/Server.h"
#include "platform/automation/fixtures/ScriptedServer.h"
#include "platform/automation/fixtures/TempDir.h"
#include "platform/system/ChildProcess.h"

using namespace automation;
using testing_support::ScopedEnv;
using testing_support::ScriptedObject;
using testing_support::TempDir;

namespace {

// Invokes a member by name; the HRESULT of the lookup or the call.
HRESULT Call(const DispatchRef& obj, const std::string& name, std::uint16_t flags, std::vector<Variant> args,
             Variant* result = nullptr, ExcepInfo* excep = nullptr) {
  // A failed lookup returns its HRESULT before Invoke runs, so the result tells whether the name
  // or the call failed.
  DISPID id = DISPID_UNKNOWN;
  if (const HRESULT hr = obj->GetIDsOfNames(name, id); FAILED(hr)) return hr;
  DispParams params = DispParams::FromPositional(std::move(args));
  // A property put must name its value DISPID_PROPERTYPUT; on the wire this shows up as "named":
  // [-3], with the value as the last argument.
  if (flags & DISPATCH_PROPERTYPUT) params.namedArgs = {DISPID_PROPERTYPUT};
  return obj->Invoke(id, flags, params, result, excep, nullptr);
}

// A failed get is recorded as a test failure tagged with the member name, but the test goes on
// with the default Variant still in r.
Variant Get(const DispatchRef& obj, const std::string& name) {
  Variant r;
  EXPECT_EQ(Call(obj, name, DISPATCH_PROPERTYGET, {}, &r), S_OK) << name;
  return r;
}

class SpawnedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the default disposition, a SIGPIPE would end the whole test binary, so the
    // killed-server tests only pass if the transport's writes never raise it.
    signal(SIGPIPE, SIG_DFL);  // a write to a dead server must not raise it
    // The registration lands in the folder that path_ exports as TRELVA_AUTOMATION_PATH, so
    // CreateObject finds the scripted server here and nowhere else.
    WriteClassRegistration(dir_.path(), testing_support::kScriptedProgId, TRELVA_SCRIPTED_SERVER, {});
  }
  // TearDown runs after the test body has released every reference, so any live child left here is
  // a server that was neither ended nor reaped.
  void TearDown() override { EXPECT_TRUE(sys::LiveChildren().empty()) << "a server process was left behind"; }

  TempDir dir_;
  // Members are built in declaration order, so dir_ exists before its path is read here, and this
  // variable is restored before dir_ is removed.
  ScopedEnv path_{"TRELVA_AUTOMATION_PATH", dir_.path()};
  // A client looks for running programs first: in a folder of the test's own,
  // not the user's (nor /tmp/trelva-<uid> where the session has none).
  TempDir runtime_;
  // Depends on runtime_ being declared just above, for the same construction-order reason as
  // path_.
  ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path()};
};

// The inner block drops every reference before the body ends, so the reap this test expects
// happens before TearDown counts children.
TEST_F(SpawnedServer, CreatesCallsAndReapsTheServer) {
  {
    const DispatchRef app = CreateObject(testing_support::kScriptedProgId);
    // Pid is reported by the server itself; differing from getpid and matching ServerProcessId
    // shows the object lives in a child process.
    const int pid = Get(app, "Pid").i4();
    EXPECT_NE(pid, getpid());
    EXPECT_EQ(ServerProcessId(app.get()), pid);
    EXPECT_TRUE(IsSpawnedServer(app.get(), pid));

    Variant child;
    ASSERT_EQ(Call(app, "Child", DISPATCH_METHOD, {Variant::String("kid")}, &child), S_OK);
    ASSERT_EQ(child.vt(), VT_DISPATCH);
    EXPECT_EQ(Get(child.dispatch(), "Name").str(), "kid");
    ASSERT_EQ(Call(child.dispatch(), "Name", DISPATCH_PROPERTYPUT, {Variant::String("renamed")}), S_OK);
    EXPECT_EQ(Get(child.dispatch(), "Name").str(), "renamed");

    // An object handed back to its server arrives as that object.
    Variant echoed;
    ASSERT_EQ(Call(app, "Echo", DISPATCH_METHOD, {child}, &echoed), S_OK);
    // Equal dispatch pointers mean the round trip gave back the proxy the client already holds,
    // not a fresh one.
    EXPECT_EQ(echoed.dispatch(), child.dispatch());

    EXPECT_EQ(Get(app, "NoObject"), Variant::Dispatch({}));
    // The expected array is written as its two dimension pairs followed by its four values in
    // order.
    EXPECT_EQ(Get(app, "Array2").array(), (DoubleArray{{{0, 2}, {1, 2}}, {1, 2, 3, 4}}));
    Variant nullString;
    // A null string must come back as null, kept apart from an empty string.
    ASSERT_EQ(Call(app, "Echo", DISPATCH_METHOD, {Variant::NullString()}, &nullString), S_OK);
    EXPECT_TRUE(nullString.IsNullString());
  }
  // The last reference went: the server saw the hang-up and was reaped.
}

TEST_F(SpawnedServer, KilledServerFailsCleanly) {
  const DispatchRef app = CreateObject(testing_support::kScriptedProgId);
  const int pid = ServerProcessId(app.get());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // No wait for the death: a request racing it sees the hang-up when it comes.
  DISPID id = 5;
  EXPECT_TRUE(FAILED(app->GetIDsOfNames("Name", id)));
  EXPECT_EQ(id, DISPID_UNKNOWN);
  DispParams none;
  Variant r;
  // By now the hang-up has been seen, so even a plain invoke with empty parameters reports
  // RPC_E_DISCONNECTED instead of a server error.
  EXPECT_EQ(app->Invoke(10, DISPATCH_PROPERTYGET, none, &r, nullptr, nullptr), RPC_E_DISCONNECTED);
  EXPECT_FALSE(IsConnected(app.get()));
  EXPECT_FALSE(sys::IsOwnChild(pid)) << "reaped as soon as the hang-up was seen, not left a zombie";
}

TEST_F(SpawnedServer, TerminatesOnlyItsOwnServer) {
  const DispatchRef app = CreateObject(testing_support::kScriptedProgId);
  const DispatchRef local = MakeDispatch<ScriptedObject>();
  const int pid = ServerProcessId(app.get());
  // Each value must be refused: 0 and -1, which kill would take as a process group and as every
  // process; this test's own pid; and a pid that is not this connection's server.
  for (int bad : {0, -1, static_cast<int>(getpid()), pid + 100000}) {
    EXPECT_FALSE(TerminateServerProcess(app.get(), bad)) << bad;
  }
  // An in-process object has no server process, so even a pid that exists is refused.
  EXPECT_FALSE(TerminateServerProcess(local.get(), static_cast<int>(getpid())));
  // Signal 0 only checks that the process still exists.
  EXPECT_EQ(kill(pid, 0), 0) << "still running after the refusals";
  // Only the connection's own server pid is accepted, and the child is already reaped when the
  // call returns.
  EXPECT_TRUE(TerminateServerProcess(app.get(), pid));
  EXPECT_FALSE(sys::IsOwnChild(pid));
  DISPID id = 0;
  EXPECT_TRUE(FAILED(app->GetIDsOfNames("Name", id)));
}

TEST_F(SpawnedServer, CallsOverTheFrameLimitFailAndTheConnectionLives) {
  const DispatchRef app = CreateObject(testing_support::kScriptedProgId);
  // Each double takes at least 9 encoded bytes, so L/8 of them need about 9L/8 bytes; for a limit
  // of 800 that is 100 values and 900 bytes.
  const std::size_t tooMany = kMaxFrameBytes / 8;  // 0.1 takes 9 bytes in CBOR
  Variant r;
  EXPECT_EQ(Call(app, "Echo", DISPATCH_METHOD, {Variant::Array(std::vector<double>(tooMany, 0.1))}, &r), E_INVALIDARG);
  // A string of exactly the limit still fails, because the frame adds its own encoding and the
  // other request fields.
  EXPECT_EQ(Call(app, "Echo", DISPATCH_METHOD, {Variant::String(std::string(kMaxFrameBytes, 'x'))}, &r), E_INVALIDARG);
  // Here the request is small but the reply would exceed the limit; that is reported as
  // E_OUTOFMEMORY and the connection stays usable.
  EXPECT_EQ(Call(app, "Tenths", DISPATCH_METHOD, {Variant::I4(static_cast<int>(tooMany))}, &r), E_OUTOFMEMORY);
  // A later reasonable request still succeeds, proving the refusals above left the connection
  // open.
  EXPECT_EQ(Call(app, "Tenths", DISPATCH_METHOD, {Variant::I4(1000)}, &r), S_OK);
  EXPECT_EQ(r.array().values.size(), 1000u);
}

TEST_F(SpawnedServer, QuitMemberEndsTheServer) {
  const DispatchRef app = CreateObject(testing_support::kScriptedProgId);
  EXPECT_EQ(Call(app, "Quit", DISPATCH_METHOD, {}), S_OK);
  Variant r;
  // After Quit the server has closed its end, so the next call sees the hang-up.
  EXPECT_EQ(Call(app, "Name", DISPATCH_PROPERTYGET, {}, &r), RPC_E_DISCONNECTED);
}

TEST_F(SpawnedServer, ServerWithoutHelloFailsWithinTheBound) {
  // This process never sends a hello, so creation can only end through the hello timeout.
  WriteClassRegistration(dir_.path(), "Trelva.Silent", "/bin/sleep", {"30"});
  const auto saved = HelloTimeout();
  // The timeout is global state, shortened to keep the test quick and restored afterwards; the
  // silent child must still be ended, or TearDown fails.
  SetHelloTimeout(std::chrono::milliseconds(200));
  try {
    (void)CreateObject("Trelva.Silent");
    ADD_FAILURE() << "created an object without a hello";
  } catch (const OleException& e) {
    EXPECT_EQ(e.hr(), CO_E_SERVER_EXEC_FAILURE);
  }
  SetHelloTimeout(saved);
}

TEST_F(SpawnedServer, RegistrationLookupErrors) {
  struct Case {
    const char* progId;
    HRESULT hr;
  };
  // The registration parses but its executable does not exist, so the failure comes at launch time
  // rather than at lookup.
  WriteClassRegistration(dir_.path(), "Trelva.Missing", dir_.path() + "/no-such-server", {});
  WriteClassRegistration(dir_.path(), "Trelva.Shared", TRELVA_SCRIPTED_SERVER, {});
  // A registration file anyone could write is ignored as if absent, giving REGDB_E_CLASSNOTREG
  // although the file names a working server.
  chmod((dir_.path() + "/Trelva.Shared.json").c_str(), 0666);  // anyone could have written it
  // Names shaped like paths and the empty name are rejected as malformed with CO_E_CLASSSTRING,
  // while a well-formed unknown name is simply not registered.
  for (const Case& c : {Case{"Trelva.Unknown", REGDB_E_CLASSNOTREG}, Case{"../etc/passwd", CO_E_CLASSSTRING},
                        Case{"", CO_E_CLASSSTRING}, Case{"Trelva.Missing", CO_E_SERVER_EXEC_FAILURE},
                        Case{"Trelva.Shared", REGDB_E_CLASSNOTREG}}) {
    try {
      (void)CreateObject(c.progId);
      ADD_FAILURE() << c.progId;
    } catch (const OleException& e) {
      EXPECT_EQ(e.hr(), c.hr) << c.progId;
    }
  }
}

TEST_F(SpawnedServer, ServerThatOwnsItsLifetimeIsOnlyHungUpOn) {
  // The server goes with its client's hang-up; the shell around it stays a
  // while longer and then ends by itself with code 7.
  WriteClassRegistration(dir_.path(), "Trelva.Owner", "/bin/sh", {"-c", "\"$0\"; sleep 4; exit 7", TRELVA_SCRIPTED_SERVER},
                         /*ownsLifetime=*/true);
  int pid = 0;
  {
    const DispatchRef app = CreateObject("Trelva.Owner");
    // Exactly one child exists: the shell that was spawned, not the server it runs.
    ASSERT_EQ(sys::LiveChildren().size(), 1u);
    pid = sys::LiveChildren().front();
    EXPECT_TRUE(IsSpawnedServer(app.get(), pid));
    EXPECT_EQ(Get(app, "Name").str(), "root");
  }
  // Released without waiting for it or signalling it.
  EXPECT_TRUE(sys::IsOwnChild(pid));
  // The child exited normally with code 7 and no signal, so its end came from the script and not
  // from the client.
  const auto ended = sys::WaitFor(pid, std::chrono::seconds(60));
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->exited);
  EXPECT_EQ(ended->signal, 0);
  EXPECT_EQ(ended->code, 7);
}

TEST(ClientWindow, PostsReachTheListenerOfTheirWindowOnly) {
  TempDir runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  // No listener exists yet for window 42, and window 0 is refused as well.
  EXPECT_FALSE(PostClientMessage(42, 57603, 4711));  // nobody listens
  EXPECT_FALSE(PostClientMessage(0, 57603, 4711));
  ClientWindowListener window(42);
  // A datagram of another form is skipped.
  const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr was value-initialised and strncpy copies at most one byte less than the buffer, so the
  // path always stays terminated.
  std::strncpy(addr.sun_path, window.Path().c_str(), sizeof addr.sun_path - 1);
  // This datagram is not in the message format; the listener must skip it.
  ASSERT_EQ(sendto(fd, "hello", 5, 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 5);
  close(fd);
  // Window 43 has no listener, so the post fails although 42 has one.
  EXPECT_FALSE(PostClientMessage(43, 16, 4711));
  // A negative lParam checks that the value keeps its sign.
  ASSERT_TRUE(PostClientMessage(42, 16, -5));
  const auto m = window.Receive(std::chrono::seconds(10));
  ASSERT_TRUE(m);
  // The message number is always kWmUser; the second post argument arrives as wParam.
  EXPECT_EQ(m->message, kWmUser);
  EXPECT_EQ(m->wParam, 16);
  EXPECT_EQ(m->lParam, -5);
  // A zero timeout finds nothing, so the stray "hello" datagram was dropped rather than queued.
  EXPECT_FALSE(window.Receive(std::chrono::milliseconds(0)));
}

TEST_F(SpawnedServer, InProcessFactoryComesFirst) {
  // The in-process factory wins over the registration: the object reports this process's pid, and
  // ServerProcessId gives 0 because there is no server process.
  ScopedClassFactory factory(testing_support::kScriptedProgId, [] { return MakeDispatch<ScriptedObject>(); });
  const DispatchRef app = CreateObject(testing_support::kScriptedProgId);
  EXPECT_EQ(Get(app, "Pid").i4(), getpid());
  EXPECT_EQ(ServerProcessId(app.get()), 0);
}

// ---- frames and peers ----

struct SocketPair {
  // SOCK_CLOEXEC keeps these descriptors out of any child the tests spawn.
  SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
  int fd[2];
};

TEST(Frames, ServerDropsBrokenOrOversizedRequests) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The header is a 4-byte little-endian length; for example, 3 becomes the bytes 03 00 00 00.
  auto header = [](std::uint32_t n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
  };
  // Each case is one request that must make the server drop the connection.
  const std::vector<Case> cases{
      {"length over the limit", header(kMaxFrameBytes + 1)},
      {"zero length", header(0)},
      {"not CBOR", header(3) + "\xff\xff\xff"},
      {"not a map", EncodeFrame(nlohmann::json::array({1, 2}))},
      {"unknown request", EncodeFrame({{"op", "format-disk"}, {"seq", 1}, {"obj", 1}})},
      {"extra field", EncodeFrame({{"op", "ids"}, {"seq", 1}, {"obj", 1}, {"name", "Pid"}, {"x", 1}})},
      {"bad tag", EncodeFrame({{"op", "invoke"}, {"seq", 1}, {"obj", 1}, {"dispid", 1}, {"flags", 1},
                               {"args", {{{"t", 3}, {"v", "text"}}}}, {"named", nlohmann::json::array()}})},
      {"release of a foreign handle", EncodeFrame({{"op", "release"}, {"obj", 99}, {"count", 1}})},
  };
  for (const Case& c : cases) {
    SocketPair sp;
    ServerConnection server(sp.fd[0], MakeDispatch<ScriptedObject>());
    FrameChannel client(sp.fd[1]);
    nlohmann::json hello;
    // The server sends its hello on construction, so it is read first; the bad bytes are then the
    // first request the server sees.
    ASSERT_EQ(client.Receive(hello, 1000), FrameChannel::Status::Frame);
    ASSERT_TRUE(client.SendRaw(c.bytes));
    // A false result means the connection closed; the zero handle count shows that the root object
    // went with it.
    EXPECT_FALSE(server.HandleReadable()) << c.what;
    EXPECT_FALSE(server.Open()) << c.what;
    EXPECT_EQ(server.HandleCount(), 0u) << c.what << ": objects released with the connection";
  }
}

// A client written from the documented wire format alone.
TEST(Frames, DocumentedProtocolFromAForeignClient) {
  using nlohmann::json;
  SocketPair sp;
  ServerConnection server(sp.fd[0], MakeDispatch<ScriptedObject>());
  FrameChannel client(sp.fd[1]);
  // Sends one request, lets the server handle exactly one readable event, and reads the single
  // reply.
  auto exchange = [&](const json& request) {
    EXPECT_EQ(client.Send(request), FrameChannel::SendStatus::Sent);
    EXPECT_TRUE(server.HandleReadable());
    json reply;
    EXPECT_EQ(client.Receive(reply, 1000), FrameChannel::Status::Frame);
    return reply;
  };
  json hello;
  ASSERT_EQ(client.Receive(hello, 1000), FrameChannel::Status::Frame);
  EXPECT_EQ(hello["op"], "hello");
  EXPECT_EQ(hello["v"], 1);
  EXPECT_EQ(hello["pid"], getpid());
  const auto root = hello["root"].get<std::int64_t>();

  json r = exchange({{"op", "ids"}, {"seq", 1}, {"obj", root}, {"name", "concat3"}});
  // The lookup matched "concat3" although the member is invoked below as "Concat3".
  EXPECT_EQ(r, (json{{"op", "ret"}, {"seq", 1}, {"hr", 0}, {"dispid", 2}}));

  // By name, arguments in parameter order, a number coerced to text.
  r = exchange({{"op", "invoke"}, {"seq", 2}, {"obj", root}, {"name", "Concat3"}, {"flags", 1},
                {"args", {{{"t", 8}, {"v", "a"}}, {{"t", 3}, {"v", 7}}, {{"t", 5}, {"v", 0.5}}}}});
  EXPECT_EQ(r["hr"], 0);
  EXPECT_EQ(r["result"], (json{{"t", 8}, {"v", "a70.5"}}));

  // A put names its value -3; the value is the last argument.
  r = exchange({{"op", "invoke"}, {"seq", 3}, {"obj", root}, {"dispid", 10}, {"flags", 4},
                {"args", {{{"t", 8}, {"v", "new"}}}}, {"named", {-3}}, {"result", false}});
  EXPECT_EQ(r, (json{{"op", "ret"}, {"seq", 3}, {"hr", 0}}));

  // An object comes as a handle; released, it is gone.
  r = exchange({{"op", "invoke"}, {"seq", 4}, {"obj", root}, {"name", "Child"}, {"flags", 1},
                {"args", {{{"t", 8}, {"v", "kid"}}}}});
  ASSERT_EQ(r["result"]["t"], 9);
  const auto child = r["result"]["v"].get<std::int64_t>();
  // Two handles exist now: the root and the child.
  EXPECT_EQ(server.HandleCount(), 2u);
  ASSERT_EQ(client.Send({{"op", "release"}, {"obj", child}, {"count", 1}}), FrameChannel::SendStatus::Sent);
  EXPECT_TRUE(server.HandleReadable());
  EXPECT_EQ(server.HandleCount(), 1u);
  r = exchange({{"op", "ids"}, {"seq", 5}, {"obj", child}, {"name", "Name"}});
  // Once released, the child's handle is unknown to the server.
  EXPECT_EQ(r["hr"], DISP_E_UNKNOWNINTERFACE);

  // A server error carries its record; a type error the argument's index.
  r = exchange({{"op", "invoke"}, {"seq", 6}, {"obj", root}, {"name", "Fail"}, {"flags", 1}, {"args", json::array()}});
  EXPECT_EQ(r["hr"], DISP_E_EXCEPTION);
  EXPECT_EQ(r["excep"]["description"], "abc");
  EXPECT_EQ(r["excep"]["wCode"], 7);
  r = exchange({{"op", "invoke"}, {"seq", 7}, {"obj", root}, {"name", "Sum"}, {"flags", 1},
                {"args", {{{"t", 8}, {"v", "x"}}, {{"t", 3}, {"v", 1}}}}});
  EXPECT_EQ(r["hr"], DISP_E_TYPEMISMATCH);
  EXPECT_EQ(r["argErr"], 1);

  // HRESULTs travel signed, with the numbers of the document's table; a
  // wrong argument count names no argument.
  struct Coded {
    json request;
    std::int64_t hr;
    bool argErr;
  };
  // Codes are signed 32-bit values; for example, DISP_E_EXCEPTION, 0x80020009, travels as
  // -2147352567, which is the code that "Fail" gave above.
  const std::vector<Coded> coded{
      {{{"op", "ids"}, {"seq", 8}, {"obj", root}, {"name", "NoSuchMember"}}, -2147352570, false},
      {{{"op", "invoke"}, {"seq", 9}, {"obj", root}, {"name", "Fail"}, {"flags", 1}, {"args", json::array()}},
       -2147352567, false},
      {{{"op", "invoke"}, {"seq", 10}, {"obj", root}, {"name", "Sum"}, {"flags", 1},
        {"args", {{{"t", 3}, {"v", 1}}, {{"t", 3}, {"v", 2}}, {{"t", 3}, {"v", 3}}}}},
       -2147352562, false},
      {{{"op", "invoke"}, {"seq", 11}, {"obj", root}, {"name", "Sum"}, {"flags", 1}, {"args", {{{"t", 8}, {"v", "x"}}}}},
       -2147352571, true},
      {{{"op", "invoke"}, {"seq", 12}, {"obj", root}, {"name", "Sum"}, {"flags", 1},
        {"args", {{{"t", 5}, {"v", 1e10}}}}},
       -2147352566, true},
      {{{"op", "invoke"}, {"seq", 13}, {"obj", root}, {"dispid", 99}, {"flags", 1}, {"args", json::array()}},
       -2147352573, false},
      {{{"op", "ids"}, {"seq", 14}, {"obj", 12345}, {"name", "Name"}}, -2147352575, false},
  };
  for (const Coded& c : coded) {
    r = exchange(c.request);
    EXPECT_EQ(r["op"], "ret");
    EXPECT_EQ(r["seq"], c.request["seq"]);
    EXPECT_EQ(r["hr"].get<std::int64_t>(), c.hr) << c.request.dump();
    EXPECT_EQ(r.contains("argErr"), c.argErr) << c.request.dump();
  }
  // A failed lookup still reports dispid -1 next to its error.
  EXPECT_EQ(exchange(coded[0].request)["dispid"], -1);

  // An over-release drops the handle and nothing else.
  r = exchange({{"op", "invoke"}, {"seq", 15}, {"obj", root}, {"name", "Child"}, {"flags", 1},
                {"args", {{{"t", 8}, {"v", "kid"}}}}});
  // The handle was given out once; releasing it 5 times drops only this handle, and the root
  // remains.
  ASSERT_EQ(client.Send({{"op", "release"}, {"obj", r["result"]["v"]}, {"count", 5}}), FrameChannel::SendStatus::Sent);
  EXPECT_TRUE(server.HandleReadable());
  EXPECT_EQ(server.HandleCount(), 1u);

  // quit closes the connection, and every handle goes with it.
  ASSERT_EQ(client.Send({{"op", "quit"}}), FrameChannel::SendStatus::Sent);
  EXPECT_FALSE(server.HandleReadable());
  EXPECT_EQ(server.HandleCount(), 0u);
}

TEST(Frames, ClientRefusesAnOversizedReply) {
  SocketPair sp;
  FrameChannel server(sp.fd[0]);
  FrameChannel client(sp.fd[1]);
  const std::uint32_t n = kMaxFrameBytes + 1;
  // Only the 4-byte header is sent, so Violation within the timeout shows the length alone is
  // refused, without waiting for a body.
  server.SendRaw(std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                             static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)});
  nlohmann::json message;
  EXPECT_EQ(client.Receive(message, 1000), FrameChannel::Status::Violation);
}

TEST(Frames, HelloIsBoundedAndChecked) {
  SocketPair sp;
  FrameChannel server(sp.fd[0]);
  // The hello claims version 2, so Open must reject it.
  server.Send({{"op", "hello"}, {"v", 2}, {"pid", 1}, {"root", 1}});
  try {
    ClientConnection::Open(sp.fd[1], 0, std::chrono::milliseconds(1000));
    ADD_FAILURE();
  } catch (const OleException& e) {
    EXPECT_EQ(e.hr(), CO_E_SERVER_EXEC_FAILURE);
  }
}

TEST(PeerCheck, OnlyTheSameUserIsAccepted) {
  const uid_t self = geteuid();
  // Credentials carrying the caller's uid pass, a different uid fails, and missing credentials
  // fail.
  EXPECT_TRUE(IsSameUser(PeerCredentials{1, self, 0}, self));
  EXPECT_FALSE(IsSameUser(PeerCredentials{1, self + 1, 0}, self));
  EXPECT_FALSE(IsSameUser(std::nullopt, self));
  SocketPair sp;
  // A socket pair's peer is this very process, so it is the same user; an invalid descriptor is
  // refused.
  EXPECT_TRUE(PeerIsSameUser(sp.fd[0]));
  close(sp.fd[0]);
  close(sp.fd[1]);
  EXPECT_FALSE(PeerIsSameUser(-1));
}

// ---- running-object table ----

TEST(RunningObjects, ActiveObjectOfAnotherProgramAndItsCrash) {
  TempDir runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  const std::string progId = "Trelva.RotTest";
  sys::SpawnRequest request;
  request.executable = TRELVA_SCRIPTED_SERVER;
  request.args = {"--rot", progId};
  const int pid = sys::Spawn(request);

  DispatchRef active;
  // Polls for up to about 5 seconds while the other program registers; only MK_E_UNAVAILABLE is
  // tolerated in the meantime.
  for (int attempt = 0; attempt < 500 && !active; ++attempt) {
    try {
      active = GetActiveObject(progId);
    } catch (const OleException& e) {
      ASSERT_EQ(e.hr(), MK_E_UNAVAILABLE);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(active);
  EXPECT_EQ(Get(active, "Pid").i4(), pid);
  // The object was attached to, not spawned, so the connection may not end its process.
  EXPECT_FALSE(IsSpawnedServer(active.get(), pid)) << "attached, not spawned by the connection";
  EXPECT_FALSE(TerminateServerProcess(active.get(), pid));

  struct stat st{};
  ASSERT_EQ(stat(RunningObjectDirectory().c_str(), &st), 0);
  // The running-object directory must be private to its owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  PollLoop loop;
  const DispatchRef mine = MakeDispatch<ScriptedObject>();
  // While the other program's registration is alive, a second one for the same ProgID gets cookie
  // 0.
  EXPECT_EQ(RegisterActiveObject(mine, progId, loop), 0u) << "the live registration stays";

  active.reset();
  ASSERT_EQ(kill(pid, SIGKILL), 0);  // a crash: no revoke
  // Waiting also reaps the killed child, so nothing lingers.
  ASSERT_TRUE(sys::WaitFor(pid, std::chrono::seconds(10)));
  try {
    (void)GetActiveObject(progId);
    ADD_FAILURE() << "the crashed program's entry was used";
  } catch (const OleException& e) {
    EXPECT_EQ(e.hr(), MK_E_UNAVAILABLE);
  }
  // With the stale entry out of the way, registration now succeeds with a nonzero cookie.
  const std::uint32_t cookie = RegisterActiveObject(mine, progId, loop);
  EXPECT_GT(cookie, 0u);
  // Lookup hands back this process's own object, not a proxy.
  EXPECT_EQ(GetActiveObject(progId), mine);
  EXPECT_TRUE(RevokeActiveObject(cookie));
  // A cookie revokes only once.
  EXPECT_FALSE(RevokeActiveObject(cookie));
}

}  // namespace

namespace {

// Retries up to 500 times, 10 ms apart, treating both exceptions and empty results as "not yet";
// returns an empty reference after about 5 seconds.
DispatchRef WaitForObject(const std::function<DispatchRef()>& reach) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    try {
      if (DispatchRef object = reach()) return object;
    } catch (const OleException&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(ClassObjects, OneRunningProgramServesEveryClientWithItsOwnObject) {
  TempDir runtime, noRegistrations;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  // With an empty registration folder, CreateObject can succeed only through the other program's
  // class object, never by spawning.
  ScopedEnv path("TRELVA_AUTOMATION_PATH", noRegistrations.path());
  const std::string progId = "Trelva.ClassTest";
  const int pid = sys::Spawn({TRELVA_SCRIPTED_SERVER, {"--class", progId}, {}, {}});

  const DispatchRef first = WaitForObject([&] { return CreateObject(progId); });
  ASSERT_TRUE(first);
  const DispatchRef second = CreateObject(progId);
  EXPECT_EQ(Get(first, "Pid").i4(), pid);
  EXPECT_EQ(Get(second, "Pid").i4(), pid);
  ASSERT_EQ(Call(first, "Name", DISPATCH_PROPERTYPUT, {Variant::String("first")}), S_OK);
  // A put through the first reference leaves the second untouched, so each client got a separate
  // object.
  EXPECT_EQ(Get(second, "Name").str(), "root") << "each client has an object of its own";
  EXPECT_FALSE(IsSpawnedServer(first.get(), pid)) << "not this connection's child: never ended through it";

  PollLoop loop;
  // The other program's live class object blocks a local registration, which gets cookie 0.
  EXPECT_EQ(RegisterClassObject(progId, [] { return MakeDispatch<ScriptedObject>(); }, loop), 0u);
  ASSERT_TRUE(sys::Terminate(pid));  // the test's own helper
  try {
    (void)CreateObject(progId);
    ADD_FAILURE() << "a crashed class object was used";
  } catch (const OleException& e) {
    // The crashed program's class object is ignored, and with no registration file the name is
    // simply unregistered.
    EXPECT_EQ(e.hr(), REGDB_E_CLASSNOTREG);
  }
  const std::uint32_t cookie = RegisterClassObject(progId, [] { return MakeDispatch<ScriptedObject>(); }, loop);
  ASSERT_GT(cookie, 0u);
  // The local class object is now used, so the object lives in this process.
  EXPECT_EQ(Get(CreateObject(progId), "Pid").i4(), getpid()) << "this program's own class object";
  EXPECT_FALSE(RevokeActiveObject(cookie)) << "a class object's cookie revokes no active object";
  // The class cookie revokes once, and a second revoke fails.
  EXPECT_TRUE(RevokeClassObject(cookie));
  EXPECT_FALSE(RevokeClassObject(cookie));
}

}  // namespace
