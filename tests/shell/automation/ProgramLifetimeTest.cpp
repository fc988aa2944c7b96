// When the program started for "TRELVA.Application" ends, and how it starts
// where its running-object entries cannot be made: the client's side is a
// raw connection, as a client in another language (or a dead one) leaves it.

#include "shell/automation/AutomationTestSupport.h"

#include "platform/automation/CreateObject.h"
#include "platform/automation/FrameChannel.h"
#include "platform/automation/Server.h"
#include "platform/system/ChildProcess.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace automation;
using automation_test::PrivateUserFolders;
using nlohmann::json;
namespace fs = std::filesystem;

std::string ProgramPath() { return FindClassRegistration("TRELVA.Application").executable; }

// The program started for automation on a socket pair (as CreateObject
// starts it), with `env` added; the client's end comes back.
struct StartedProgram {
    int pid = 0;
    std::unique_ptr<FrameChannel> client;
};

StartedProgram StartForClient(std::vector<std::string> env)
{
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    env.push_back("TRELVA_AUTOMATION_FD=" + std::to_string(kInheritedSocketFd));
    StartedProgram p;
    p.pid = sys::Spawn({ProgramPath(), {"/Automation"}, {{sv[1], kInheritedSocketFd}}, env});
    close(sv[1]);
    p.client = std::make_unique<FrameChannel>(sv[0]);
    return p;
}

// A runtime folder whose running-object socket paths are longer than a
// Unix socket address holds.
std::string LongRuntimeFolder()
{
    const fs::path dir = PrivateUserFolders() / ("run-" + std::string(100, 'x'));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
    return dir.string();
}

// One request on the raw connection and its reply.
json Call(FrameChannel& client, json request)
{
    static std::int64_t seq = 0;
    request["op"] = "invoke";
    request["seq"] = ++seq;
    if (!request.contains("args")) request["args"] = json::array();
    EXPECT_EQ(client.Send(request), FrameChannel::SendStatus::Sent);
    json reply;
    EXPECT_EQ(client.Receive(reply, 60000), FrameChannel::Status::Frame) << request.dump();
    EXPECT_EQ(reply.value("hr", -1), 0) << reply.dump();
    return reply;
}

void ExpectEndsCleanly(int pid, const char* what)
{
    const auto ended = sys::WaitFor(pid, std::chrono::seconds(60));
    if (!ended) sys::Terminate(pid);
    ASSERT_TRUE(ended) << what << ": the program did not end";
    EXPECT_TRUE(ended->exited) << what << ": ended by signal " << ended->signal;
}

TEST(ProgramLifetime, AHiddenProgramWhoseClientWasKilledWithADocumentEnds)
{
    StartedProgram program = StartForClient({});
    json hello;
    ASSERT_EQ(program.client->Receive(hello, 60000), FrameChannel::Status::Frame);
    const json created = Call(*program.client, {{"obj", hello["root"]}, {"name", "NewDocument"}, {"flags", 1}});
    const json doc = created["result"]["v"];
    ASSERT_TRUE(doc.is_number_integer()) << created.dump();
    Call(*program.client, {{"obj", doc},
                           {"name", "TargetCavityName"},
                           {"flags", 4},
                           {"args", {{{"t", 8}, {"v", "Front Cabin-C"}}}},
                           {"named", {-3}}});
    // The connection passes to a process of its own, which is killed: the
    // socket closes with every object still held.
    const int holder = sys::Spawn({"/bin/sleep", {"600"}, {{program.client->fd(), kInheritedSocketFd}}, {}});
    program.client.reset();
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    ASSERT_TRUE(sys::WaitFor(holder, std::chrono::seconds(60)));
    ExpectEndsCleanly(program.pid, "client killed");
}

TEST(ProgramLifetime, ARuntimePathTooLongForASocket)
{
    const std::string runtime = "XDG_RUNTIME_DIR=" + LongRuntimeFolder();

    // Started by a client: the client gets no hello, the program exits.
    StartedProgram program = StartForClient({runtime});
    json hello;
    EXPECT_EQ(program.client->Receive(hello, 60000), FrameChannel::Status::Closed);
    ExpectEndsCleanly(program.pid, "automation start");

    // Interactive: the program runs on without its running-object entry (it
    // goes on to write its class registration).
    const fs::path registration = PrivateUserFolders() / "data" / "trelva" / "automation" / "TRELVA.Application.json";
    fs::remove(registration);
    const int pid = sys::Spawn({ProgramPath(), {}, {}, {runtime}});
    std::optional<sys::ExitStatus> ended;
    for (int i = 0; i < 600 && !ended && !fs::exists(registration); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = sys::TryReap(pid);
    }
    EXPECT_FALSE(ended) << "the interactive program ended, signal " << (ended ? ended->signal : 0);
    EXPECT_TRUE(fs::exists(registration));
    sys::Terminate(pid);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    automation_test::PrivateUserFolders();
    automation_test::UseBuiltServers();
    return RUN_ALL_TESTS();
}
