// When the program started for "TRELVA.Application" ends, and how it starts
// where its running-object entries cannot be made: the client's side is a
// raw connection, as a client in another language (or a dead one) leaves it.

#include "shell/automation/AutomationTestSupport.h"

#include "model/CTRELVAProject.h"
#include "model/ProjectFile.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/FrameChannel.h"
#include "platform/automation/Server.h"
#include "platform/system/ChildProcess.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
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

// `log`: a descriptor the program's standard error goes to (-1: this one's).
StartedProgram StartForClient(std::vector<std::string> env, int log = -1)
{
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    env.push_back("TRELVA_AUTOMATION_FD=" + std::to_string(kInheritedSocketFd));
    StartedProgram p;
    std::vector<std::pair<int, int>> fds{{sv[1], kInheritedSocketFd}};
    if (log >= 0) fds.emplace_back(log, 2);
    p.pid = sys::Spawn({ProgramPath(), {"/Automation"}, fds, env});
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

// A program of the test that must not outlive it, whatever the test found.
struct EndsWithTheTest {
    int pid;
    ~EndsWithTheTest() { sys::Terminate(pid); }  // nothing for a program reaped already
};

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

TEST(ProgramLifetime, ASecondProgramStartedForAClientNeverServes)
{
    StartedProgram shared = StartForClient({});
    json hello;
    ASSERT_EQ(shared.client->Receive(hello, 60000), FrameChannel::Status::Frame);
    // Another program for the same user and runtime folder, started by a
    // client whose hello from the shared program came late (or by hand):
    // it cannot hold the class object, so its client gets no hello.
    StartedProgram second = StartForClient({});
    const EndsWithTheTest secondEnds{second.pid};
    json none;
    EXPECT_EQ(second.client->Receive(none, 60000), FrameChannel::Status::Closed);
    const auto ended = sys::WaitFor(second.pid, std::chrono::seconds(60));
    if (!ended) sys::Terminate(second.pid);
    ASSERT_TRUE(ended) << "the second program serves";
    EXPECT_TRUE(ended->exited && ended->code == 1) << "code " << ended->code << ", signal " << ended->signal;
    // The shared program serves on.
    const json pid = Call(*shared.client, {{"obj", hello["root"]}, {"name", "GetProcessID"}, {"flags", 1}});
    EXPECT_EQ(pid["result"]["v"], shared.pid);
    shared.client.reset();
    ExpectEndsCleanly(shared.pid, "shared program");
}

// A connection to the running-object entry "TRELVA.Application" and its
// hello, as `--attach` makes it; null when none greets within `tries` tenths
// of a second.
std::unique_ptr<FrameChannel> Attach(json& hello, int tries = 600)
{
    const fs::path entry = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "trelva" / "TRELVA.Application.sock";
    for (int i = 0; i < tries; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, entry.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<FrameChannel>(fd);
        if (client->Receive(hello, 60000) == FrameChannel::Status::Frame) return client;
    }
    return {};
}

// A program started as a user starts it, with a project named on the command line.
int StartAsUser(const std::string& name)
{
    const fs::path file = PrivateUserFolders() / name;
    {
        CTRELVAProject project(1);
        model::SaveProjectFile(file.string(), project);
    }
    return sys::Spawn({ProgramPath(), {file.string()}, {}, {}});
}

// A client attaches to the running-object entry of the program the user
// started first; a second program the user started meanwhile waits for the
// entry. The user leaves the first (File > Exit, here CloseWindows): it hides
// and serves the client on, gives up the entry at once, and the second takes
// it, so that the next `--attach` reaches the program the user works in.
TEST(ProgramLifetime, LeftByItsUserTheProgramGivesUpItsEntryAndEndsOnceTheClientsRelease)
{
    const int pid = StartAsUser("left.trv");
    const EndsWithTheTest program{pid};
    json hello;
    std::unique_ptr<FrameChannel> client = Attach(hello);
    ASSERT_TRUE(client) << "no running-object entry";
    ASSERT_EQ(hello["pid"], pid);
    const json root = hello["root"];
    ASSERT_EQ(Call(*client, {{"obj", root}, {"name", "ProjectFilePath"}, {"flags", 2}})["result"]["v"],
              (PrivateUserFolders() / "left.trv").string());
    // The next program has tried the entry once it writes its class registration.
    const fs::path registration = PrivateUserFolders() / "data" / "trelva" / "automation" / "TRELVA.Application.json";
    fs::remove(registration);
    const int next = StartAsUser("next.trv");
    const EndsWithTheTest nextProgram{next};
    for (int i = 0; i < 600 && !fs::exists(registration); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_FALSE(sys::TryReap(next)) << "the next program ended at start";
    }
    ASSERT_TRUE(fs::exists(registration));
    json early;
    ASSERT_TRUE(Attach(early, 1));
    EXPECT_EQ(early["pid"], pid);
    // The main window closes as on the user's Exit (without a prompt): the
    // client holds the application object, so the program only hides and
    // goes on serving it.
    Call(*client, {{"obj", root}, {"name", "CloseWindows"}, {"flags", 1}});
    EXPECT_EQ(Call(*client, {{"obj", root}, {"name", "IsVisible"}, {"flags", 2}})["result"]["v"], false);
    // The entry is the next program's now.
    json taken;
    std::unique_ptr<FrameChannel> nextClient;
    for (int i = 0; i < 100 && (!nextClient || taken["pid"] != next); ++i) nextClient = Attach(taken, 1);
    ASSERT_TRUE(nextClient) << "nobody took the entry";
    EXPECT_EQ(taken["pid"], next);
    EXPECT_EQ(Call(*client, {{"obj", root}, {"name", "GetProcessID"}, {"flags", 1}})["result"]["v"], pid);
    ASSERT_FALSE(sys::TryReap(pid)) << "ended while the client held an object";
    // The release, not the hang-up, ends it, with code 0.
    ASSERT_EQ(client->Send({{"op", "release"}, {"obj", root}, {"count", 1}}), FrameChannel::SendStatus::Sent);
    const auto ended = sys::WaitFor(pid, std::chrono::seconds(60));
    if (!ended) sys::Terminate(pid);
    ASSERT_TRUE(ended) << "the program did not end after the release";
    EXPECT_TRUE(ended->exited && ended->code == 0) << "code " << ended->code << ", signal " << ended->signal;
}

// The offscreen platform shows the main window to nobody: a program a
// client made visible there still shows no box, so no call waits on one.
TEST(ProgramLifetime, MadeVisibleWhereNoScreenIsTheProgramShowsNoBox)
{
    StartedProgram program = StartForClient({});
    const EndsWithTheTest ends{program.pid};
    json hello;
    ASSERT_EQ(program.client->Receive(hello, 60000), FrameChannel::Status::Frame);
    const json root = hello["root"];
    Call(*program.client, {{"obj", root}, {"name", "SetVisible"}, {"flags", 1}, {"args", {{{"t", 11}, {"v", true}}}}});
    // A folder is no project file: the box that says so is not shown.
    const json opened = Call(*program.client, {{"obj", root},
                                               {"name", "OpenProjectFile"},
                                               {"flags", 1},
                                               {"args", {{{"t", 8}, {"v", PrivateUserFolders().string()}}}}});
    EXPECT_EQ(opened["result"]["v"], false);
    Call(*program.client, {{"obj", root}, {"name", "CloseWindows"}, {"flags", 1}});
    program.client.reset();
    ExpectEndsCleanly(program.pid, "closed and hung up");
}

// A settings file that cannot be read (past the bound the store reads, a
// named pipe) neither stops nor shows anything in a start by a client: the
// client gets its hello and is served, and the file is left as it was.
TEST(ProgramLifetime, AStartForAClientOverASettingsFileThatCannotBeReadOrMadeServesIt)
{
    const fs::path folder = PrivateUserFolders() / "unread-settings";
    const fs::path file = folder / "registry.reg";
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "past the bound");
        automation_test::MakeUnreadableSettings(file, pipe);
        StartedProgram program = StartForClient({"TRELVA_REGISTRY=" + file.string()});
        const EndsWithTheTest ends{program.pid};
        json hello;
        ASSERT_EQ(program.client->Receive(hello, 60000), FrameChannel::Status::Frame) << "no hello from the server";
        const json root = hello["root"];
        EXPECT_EQ(Call(*program.client, {{"obj", root}, {"name", "GetProcessID"}, {"flags", 1}})["result"]["v"],
                  program.pid);
        EXPECT_EQ(Call(*program.client, {{"obj", root}, {"name", "IsVisible"}, {"flags", 2}})["result"]["v"], false);
        program.client.reset();
        ExpectEndsCleanly(program.pid, "client hung up");
        EXPECT_TRUE(automation_test::UnreadableSettingsKept(file, pipe)) << "the settings file was replaced";
    }
    // Nor one that is not there and cannot be made, or one that was read and
    // cannot be written (its lock file is a folder here; a read-only file, a
    // folder that may not be written): the start says which file, why and
    // what it runs with once, to the log, not to a box nobody answers, also
    // when nothing is changed; the file read stays as it was.
    const std::string settings = "[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Language\"=dword:00000009\n"
                                 "[HKEY_CURRENT_USER\\Software\\Velmora\\TRELVA2\\Settings]\n";
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "read" : "not there");
        fs::remove_all(folder);
        fs::create_directories(fs::path(file.string() + ".lock"));
        if (read) std::ofstream(file) << settings;
        const fs::path logFile = PrivateUserFolders() / "settings-start.log";
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(log, 0);
        StartedProgram program = StartForClient({"TRELVA_REGISTRY=" + file.string()}, log);
        ::close(log);
        const EndsWithTheTest ends{program.pid};
        json hello;
        ASSERT_EQ(program.client->Receive(hello, 60000), FrameChannel::Status::Frame) << "no hello from the server";
        program.client.reset();
        ExpectEndsCleanly(program.pid, "client hung up");
        std::ifstream in(logFile);
        const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto count = [&](const std::string& text) {
            std::size_t n = 0;
            for (std::size_t at = logged.find(text); at != std::string::npos; at = logged.find(text, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("The program's settings cannot be saved"), 1u) << logged;
        // The file, once (its lock file, the cause here, is named beside it).
        EXPECT_EQ(count("[" + file.string() + "]"), 1u) << logged;
        EXPECT_EQ(count("[" + file.string() + ".lock]"), 1u) << logged;
        EXPECT_EQ(count(read ? "runs with the settings it read from this file" : "runs with its default settings"), 1u)
            << logged;
        EXPECT_EQ(count("registry key"), 0u) << logged;
        if (read) {
            std::ifstream kept(file);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), settings) << "the file was written";
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
    }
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
