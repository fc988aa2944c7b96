// "TRELVA.Application" started by a client: the road of a new project on the
// sample vehicle through the program and the real SEA modeller, the client
// window, the server's errors and the end of the program.

#include "shell/automation/AutomationTestSupport.h"

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectFile.h"
#include "platform/automation/ClientWindow.h"
#include "platform/automation/CreateObject.h"
#include "platform/elements/CVmFunc.h"
#include "platform/system/ChildProcess.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace automation;
using namespace automation_test;
namespace fs = std::filesystem;

constexpr std::uint32_t kClientWindow = 4711;
constexpr const char* kTarget = "Front Cabin-C";

Variant Text(const fs::path& p) { return Variant::String(p.string()); }

// The next notification within a generous bound; nothing when none came.
std::optional<ClientMessage> Next(ClientWindowListener& window)
{
    return window.Receive(std::chrono::seconds(60));
}

void ExpectError(const Reply& r, std::uint16_t code, const std::string& text, const std::string& what)
{
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << what;
    EXPECT_EQ(r.excep.wCode, code) << what;
    EXPECT_EQ(r.excep.description, text) << what;
}

// One HBX project through the group object: file, seat and input powers.
DispatchRef AddHbxProject(const DispatchRef& group, const fs::path& dir, const char* file, short seat,
                          std::vector<const char*> powers)
{
    DispatchRef project = Object(Method(group, "AddHbxProject"));
    Put(project, "FilePath", {Text(dir / file)});
    Put(project, "SeatLocationNumber", {Variant::I2(seat)});
    Method(project, "SetInputPowerCount", {Variant::I4(static_cast<std::int32_t>(powers.size()))});
    for (std::size_t i = 0; i < powers.size(); ++i)
        Put(project, "InputPowerFilePath", {Variant::I4(static_cast<std::int32_t>(i)), Text(dir / powers[i])});
    return project;
}

// A copy of the sample vehicle in a folder of its own.
fs::path SampleCopy(const char* name)
{
    const fs::path dir = PrivateUserFolders() / name;
    fs::create_directories(dir);
    const fs::path sample = testenv::SourceDir() / "samples" / "sedan";
    for (const auto& entry : fs::directory_iterator(sample)) fs::copy_file(entry.path(), dir / entry.path().filename());
    return dir;
}

TEST(ServerProcess, ClientDrivesTheRoadOfANewProject)
{
    const fs::path dir = SampleCopy("sedan");
    const fs::path file = dir / "Sedan.trv";

    ClientWindowListener window(kClientWindow);
    DispatchRef app = CreateObject("TRELVA.Application");
    const int pid = ServerProcessId(app.get());
    ASSERT_TRUE(IsSpawnedServer(app.get(), pid));
    // Started hidden, with no start dialog in the way of the calls below.
    EXPECT_EQ(Get(app, "IsVisible").boolValue(), 0);
    EXPECT_FALSE(Object(Get(app, "ProjectFile")));
    EXPECT_EQ(Method(app, "GetProcessID").i4(), pid);
    Put(app, "ClientHWnd", {Variant::I4(kClientWindow)});
    EXPECT_EQ(Get(app, "ClientHWnd").i4(), static_cast<std::int32_t>(kClientWindow));

    DispatchRef doc = Object(Method(app, "NewDocument"));
    ASSERT_TRUE(doc);
    const DispatchRef group = Object(Get(doc, "HbxProjectGroup"));
    const DispatchRef front = AddHbxProject(group, dir, "SedanFront.hbx", 1, {"Engine.txt", "Road.txt"});
    const DispatchRef rear = AddHbxProject(group, dir, "SedanRear.hbx", 2, {"Engine.txt", "Wind.txt"});
    Put(doc, "TargetCavityName", {Variant::String(kTarget)});
    EXPECT_EQ(Get(doc, "HbxProjectCount").i4(), 2);
    EXPECT_EQ(Get(doc, "SeatLocationName", {Variant::I4(1)}).str(), "Rear Seat");
    EXPECT_EQ(Object(Method(group, "FindHbxProject", {Variant::String("Rear Seat")})) ? 1 : 0, 1);

    ASSERT_EQ(Method(app, "SaveAs", {Text(file)}).boolValue(), -1);
    auto saved = Next(window);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->wParam, 57603);
    EXPECT_EQ(saved->lParam, pid);
    EXPECT_EQ(Get(doc, "HbxProjectFilePath", {Variant::I4(0)}).str(), (dir / "[TRELVA]SedanFront.hbx").string());

    ASSERT_EQ(Method(doc, "InitializeProject").boolValue(), -1);
    ASSERT_EQ(Method(app, "Save").boolValue(), -1);
    saved = Next(window);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->wParam, 57603);

    // The Base SPL the client reads is the one the file holds.
    const model::ProjectFileContents contents = model::LoadProjectFile(file.string());
    const CProcess* base = contents.project->GetProcess(PROC_BASE);
    ASSERT_TRUE(base);
    struct Spl {
        std::int32_t project, input;
        const char *power, *seat;
    };
    for (const Spl& s : {Spl{0, 0, "Engine", "Front Seat"}, Spl{1, 1, "Wind", "Rear Seat"}}) {
        const CVmFunc* expected = base->FindSPL(s.power, s.seat, kTarget);
        ASSERT_TRUE(expected) << s.power;
        const Variant got = Method(doc, "GetSplArray", {Variant::I4(s.project), Variant::I4(s.input), Variant::I4(0)});
        ASSERT_EQ(got.vt(), VT_ARRAY_R8);
        ASSERT_EQ(got.array().values.size(), static_cast<std::size_t>(expected->GetDataCount()));
        for (int i = 0; i < expected->GetDataCount(); ++i)
            EXPECT_EQ(got.array().values[static_cast<std::size_t>(i)], expected->DataValue(i)) << s.power << " band " << i;
    }

    // Errors: the call changes nothing.
    struct Error {
        const char* what;
        DispatchRef object;
        const char* member;
        std::uint16_t flags;
        std::vector<Variant> args;
        std::uint16_t code;
        int argument;
    };
    const std::vector<Error> errors = {
        {"seat 5 of a project", front, "SeatLocationNumber", DISPATCH_PROPERTYPUT, {Variant::I2(5)}, 3, 1},
        {"seat 5 through the document", doc, "SeatLocationNumber", DISPATCH_PROPERTYPUT,
         {Variant::I4(0), Variant::I2(5)}, 3, 2},
        {"project 2 of 2", doc, "HbxModelName", DISPATCH_PROPERTYGET, {Variant::I4(2)}, 3, 1},
        {"input power 2 of 2", doc, "GetSplArray", DISPATCH_METHOD, {Variant::I4(0), Variant::I4(2), Variant::I4(0)}, 3, 2},
        {"slot 5", doc, "GetSplArray", DISPATCH_METHOD, {Variant::I4(0), Variant::I4(0), Variant::I4(5)}, 3, 3},
        {"a count over the ceiling", rear, "SetInputPowerCount", DISPATCH_METHOD, {Variant::I4(65536)}, 3, 1},
    };
    for (const Error& e : errors)
        ExpectError(Call(e.object, e.member, e.flags, e.args), e.code, BadArgumentText(e.argument), e.what);
    EXPECT_EQ(Get(front, "SeatLocationNumber").i2(), 1);
    EXPECT_EQ(Get(rear, "InputPowerCount").i4(), 2);
    // An SPL that was never computed: the trunk is no target cavity.
    Put(doc, "TargetCavityName", {Variant::String("Trunk-C")});
    ExpectError(Call(doc, "GetSplArray", DISPATCH_METHOD, {Variant::I4(0), Variant::I4(0), Variant::I4(0)}), 4,
                MissingResultText(), "missing SPL");
    Put(doc, "TargetCavityName", {Variant::String(kTarget)});

    // A reference kept after its element was deleted.
    Method(group, "DeleteAllHbxProject");
    EXPECT_EQ(Get(doc, "HbxProjectCount").i4(), 0);
    ExpectError(Call(front, "FilePath", DISPATCH_PROPERTYGET), 4, MissingResultText(), "deleted project");
    ExpectError(Call(rear, "InputPowerCount", DISPATCH_PROPERTYGET), 4, MissingResultText(), "deleted project");

    // CloseWindows ends the program without a prompt, once the client lets go.
    Method(app, "CloseWindows");
    const auto closing = Next(window);
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->wParam, 16);
    EXPECT_EQ(closing->lParam, pid);
    doc.reset();
    app.reset();
    const auto ended = sys::WaitFor(pid, std::chrono::seconds(60));
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->code, 0);
}

// The sockets a process holds open, by inode.
std::set<std::string> Sockets(int pid)
{
    std::set<std::string> sockets;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        if (!ec && target.string().starts_with("socket:")) sockets.insert(target.string());
    }
    return sockets;
}

// Waits (within a generous bound) until the process has closed one of the sockets.
bool ClosesOneOf(int pid, const std::set<std::string>& sockets)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        const std::set<std::string> now = Sockets(pid);
        for (const std::string& s : sockets)
            if (!now.contains(s)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A client that lets go of every object leaves the hidden program running
// with its document: the next client (the next run of a script) reaches the
// same program and goes on with that document.
TEST(ServerProcess, AClientThatLetsGoLeavesItsDocumentToTheNextClient)
{
    DispatchRef app = CreateObject("TRELVA.Application");
    const int pid = ServerProcessId(app.get());
    ASSERT_TRUE(IsSpawnedServer(app.get(), pid));
    DispatchRef doc = Object(Method(app, "NewDocument"));
    ASSERT_TRUE(doc);
    Put(doc, "TargetCavityName", {Variant::String(kTarget)});
    const std::set<std::string> open = Sockets(pid);
    doc.reset();
    app.reset();
    // The program has taken the release in when it has closed its end of the
    // connection: it decided then whether to keep its document (and itself),
    // before it accepts the next client.
    ASSERT_TRUE(ClosesOneOf(pid, open)) << "the program kept the first client's connection";

    DispatchRef next = CreateObject("TRELVA.Application");
    ASSERT_TRUE(next);
    EXPECT_EQ(Method(next, "GetProcessID").i4(), pid);
    DispatchRef kept = Object(Get(next, "ProjectFile"));
    ASSERT_TRUE(kept) << "the document went with the first client";
    EXPECT_EQ(Get(kept, "TargetCavityName").str(), kTarget);

    Method(next, "CloseWindows");
    kept.reset();
    next.reset();
    const auto ended = sys::WaitFor(pid, std::chrono::seconds(60));
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_TRUE(ended->exited);
}

std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines the program logged for messages nobody could see.
int NotShownLines(const fs::path& log)
{
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.starts_with("TRELVA: not shown") ? 1 : 0;
    return n;
}

// Ends the program when the test has waited far longer than its calls take:
// a call that waits on a user nobody is fails the test instead of hanging it.
class Watchdog {
public:
    Watchdog(int pid, std::chrono::seconds limit)
        : thread_([this, pid, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return stop_; })) ::kill(pid, SIGKILL);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool stop_ = false;
    std::thread thread_;
};

// The program's standard error (which it takes from its client) goes into a
// file while the client starts it.
DispatchRef StartLoggingTo(const fs::path& log)
{
    const int saved = ::dup(2);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    DispatchRef app = CreateObject("TRELVA.Application");
    ::dup2(saved, 2);
    ::close(saved);
    return app;
}

long StatusKilobytes(int pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// A program nobody attends (started by a client, hidden): every path that is
// no project, model or input-power file it may read or write makes the call
// fail as documented, with the message logged and no box; nothing saved is
// changed; another client cannot discard unsaved work; clients cannot grow it
// without bound.
TEST(ServerProcess, HiddenProgramRefusesBadPathsWithoutABoxAndKeepsEveryFile)
{
    const fs::path dir = SampleCopy("unattended");
    const fs::path file = dir / "Sedan.trv";
    const fs::path folder = dir / "folder";
    const fs::path pipe = dir / "pipe.trv";
    const fs::path missingFolder = dir / "missing" / "Sedan.trv";
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path log = dir / "trelva.log";

    DispatchRef app = StartLoggingTo(log);
    const int pid = ServerProcessId(app.get());
    ASSERT_TRUE(IsSpawnedServer(app.get(), pid));
    Watchdog watchdog(pid, std::chrono::seconds(240));

    DispatchRef doc = Object(Method(app, "NewDocument"));
    ASSERT_TRUE(doc);
    DispatchRef group = Object(Get(doc, "HbxProjectGroup"));
    const DispatchRef front = AddHbxProject(group, dir, "SedanFront.hbx", 1, {"Engine.txt", "Road.txt"});
    Put(doc, "TargetCavityName", {Variant::String(kTarget)});
    ASSERT_EQ(Method(app, "SaveAs", {Text(file)}).boolValue(), -1);
    const std::string saved = Bytes(file);
    const std::string model = Bytes(dir / "SedanFront.hbx");
    { std::ofstream(dir / "truncated.trv", std::ios::binary) << saved.substr(0, saved.size() / 2); }

    // Points HBX project 0 at a model or its first input power at a file.
    const auto modelAt = [&](const fs::path& p) { return [&, p] { Put(front, "FilePath", {Text(p)}); }; };
    const auto powerAt = [&](const fs::path& p) {
        return [&, p] {
            Put(front, "FilePath", {Text(dir / "SedanFront.hbx")});
            Put(front, "InputPowerFilePath", {Variant::I4(0), Text(p)});
        };
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        DispatchRef object;
        const char* member;
        std::vector<Variant> args;
    };
    // Each fails with FALSE. A file that is no project is found out only once
    // the (saved) open project was closed: those come last.
    std::vector<Case> cases = {
        {"open a folder", {}, app, "OpenProjectFile", {Text(folder)}},
        {"open a device", {}, app, "OpenProjectFile", {Text("/dev/null")}},
        {"open a pipe", {}, app, "OpenProjectFile", {Text(pipe)}},
        {"save as a folder", {}, app, "SaveAs", {Text(folder)}},
        {"save as a pipe", {}, app, "SaveAs", {Text(pipe)}},
        {"save into a missing folder", {}, app, "SaveAs", {Text(missingFolder)}},
        {"save over the project's model", {}, app, "SaveAs", {Text(dir / "SedanFront.hbx")}},
        {"save over the project's input power", {}, app, "SaveAs", {Text(dir / "Engine.txt")}},
        {"initialise from a model that is a folder", modelAt(folder), doc, "InitializeProject", {}},
        {"initialise from a model that is a pipe", modelAt(pipe), doc, "InitializeProject", {}},
        {"initialise from a model that is a device", modelAt("/dev/zero"), doc, "InitializeProject", {}},
        {"initialise from a model that is missing", modelAt(missingFolder), doc, "InitializeProject", {}},
        {"initialise from a model that is no model", modelAt(dir / "Road.txt"), doc, "InitializeProject", {}},
        {"initialise with an input power that is a pipe", powerAt(pipe), doc, "InitializeProject", {}},
        {"initialise with an input power that is a device", powerAt("/dev/zero"), doc, "InitializeProject", {}},
        {"initialise with an input power that is a folder", powerAt(folder), doc, "InitializeProject", {}},
        {"initialise without HBX projects", [&] { Method(group, "DeleteAllHbxProject"); }, doc, "InitializeProject", {}},
        {"open a text that is no project", [&] { Method(app, "SaveAs", {Text(dir / "other.trv")}); }, app,
         "OpenProjectFile", {Text(dir / "Road.txt")}},
        {"open a truncated project", {}, app, "OpenProjectFile", {Text(dir / "truncated.trv")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.arrange) c.arrange();
        const int logged = NotShownLines(log);
        const Reply r = Call(c.object, c.member, DISPATCH_METHOD, c.args);
        EXPECT_EQ(r.hr, S_OK) << r.excep.description;
        EXPECT_EQ(r.result.vt(), VT_BOOL);
        EXPECT_EQ(r.result.boolValue(), 0);
        EXPECT_GT(NotShownLines(log), logged) << "the message was not logged";
        EXPECT_TRUE(Bytes(file) == saved) << "the saved project changed";
        EXPECT_TRUE(Bytes(dir / "SedanFront.hbx") == model) << "the model changed";
        EXPECT_TRUE(fs::is_fifo(pipe));
        EXPECT_TRUE(fs::is_directory(folder));
    }

    // A save through a link writes the file it leads to; the link stays.
    doc = Object(Method(app, "NewDocument"));
    group = Object(Get(doc, "HbxProjectGroup"));
    const fs::path link = dir / "link.trv";
    fs::create_symlink("linked.trv", link);
    EXPECT_EQ(Method(app, "SaveAs", {Text(link)}).boolValue(), -1);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "linked.trv")));

    // Growth: HBX projects up to the reader's ceiling, input powers up to theirs.
    int added = 0;
    int powers = 0;
    Reply refused;
    for (int i = 0; i < 1001; ++i) {
        Reply r = Call(group, "AddHbxProject", DISPATCH_METHOD);
        if (r.hr != S_OK) {
            refused = r;
            break;
        }
        ++added;
        if (i < 200)
            powers += Call(Object(r.result), "SetInputPowerCount", DISPATCH_METHOD, {Variant::I4(65535)}).hr == S_OK;
    }
    EXPECT_EQ(added, 1000);
    ExpectError(refused, 5, "The project cannot hold more than 1000 HBX projects.", "HBX project 1001");
    EXPECT_EQ(powers, 1);
    const long peak = StatusKilobytes(pid, "VmHWM");
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 200L * 1024) << "kB at the peak";

    // A second client cannot discard the first one's unsaved changes.
    {
        DispatchRef other = CreateObject("TRELVA.Application");
        const std::string unsaved =
            "The project link.trv has unsaved changes, and no user can be asked whether to keep them. Save it first.";
        EXPECT_EQ(Method(other, "OpenProjectFile", {Text(file)}).boolValue(), 0);
        ExpectError(Call(other, "NewDocument", DISPATCH_METHOD), 5, unsaved, "NewDocument");
        ExpectError(Call(other, "CloseProjectFile", DISPATCH_METHOD), 5, unsaved, "CloseProjectFile");
    }
    EXPECT_EQ(Get(doc, "HbxProjectCount").i4(), 1000);
    EXPECT_TRUE(Bytes(file) == saved) << "the saved project changed";

    Method(app, "CloseWindows");
    cases.clear();
    doc.reset();
    group.reset();
    app.reset();
    if (!sys::WaitFor(pid, std::chrono::seconds(60))) {
        ADD_FAILURE() << "the program did not end";
        ::kill(pid, SIGKILL);
    }
}

// While the shared program is inside a long operation (an initialisation),
// its loop takes no new connection: a client's hello comes late. Stopping the
// program inside the initialisation for as long as that client waits makes it
// late for sure. The late client gets the documented start failure, never a
// program of its own without the document it believes it shares; a client
// after the initialisation gets the shared program and its document.
TEST(ServerProcess, AClientWhoseHelloIsLateDuringAnInitialisationFailsAndGetsNoProgramOfItsOwn)
{
    const fs::path dir = SampleCopy("busy");
    const fs::path file = dir / "Busy.trv";
    DispatchRef app = CreateObject("TRELVA.Application");
    const int pid = ServerProcessId(app.get());
    ASSERT_TRUE(IsSpawnedServer(app.get(), pid));
    DispatchRef doc = Object(Method(app, "NewDocument"));
    const DispatchRef group = Object(Get(doc, "HbxProjectGroup"));
    AddHbxProject(group, dir, "SedanFront.hbx", 1, {"Engine.txt", "Road.txt"});
    Put(doc, "TargetCavityName", {Variant::String(kTarget)});
    ASSERT_EQ(Method(app, "SaveAs", {Text(file)}).boolValue(), -1);

    std::atomic<int> initialised{0};
    std::thread initialisation([&] { initialised = Method(doc, "InitializeProject").boolValue() ? 1 : -1; });
    // The initialisation's first step writes the working copy.
    const fs::path copy = dir / "[TRELVA]SedanFront.hbx";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(copy) && initialised == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (initialised != 0 || !fs::exists(copy)) {
        initialisation.join();
        FAIL() << "the initialisation was not seen running";
    }

    EXPECT_EQ(::kill(pid, SIGSTOP), 0);
    HRESULT late = S_OK;
    int latePid = 0;
    const auto helloTimeout = HelloTimeout();
    SetHelloTimeout(std::chrono::seconds(3));
    try {
        const DispatchRef other = CreateObject("TRELVA.Application");
        latePid = ServerProcessId(other.get());
    } catch (const OleException& e) {
        late = e.hr();
    }
    SetHelloTimeout(helloTimeout);
    ::kill(pid, SIGCONT);
    initialisation.join();
    EXPECT_EQ(late, CO_E_SERVER_EXEC_FAILURE) << "served by the program " << latePid;
    EXPECT_EQ(initialised, 1);

    DispatchRef next = CreateObject("TRELVA.Application");
    EXPECT_EQ(Method(next, "GetProcessID").i4(), pid);
    EXPECT_EQ(Get(next, "ProjectFilePath").str(), file.string());

    doc.reset();
    next.reset();
    Method(app, "CloseWindows");
    app.reset();
    if (!sys::WaitFor(pid, std::chrono::seconds(60))) {
        ADD_FAILURE() << "the program did not end";
        ::kill(pid, SIGKILL);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    automation_test::PrivateUserFolders();
    automation_test::UseBuiltServers();
    return RUN_ALL_TESTS();
}
