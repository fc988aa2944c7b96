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

#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(ServerProcess, ClientDrivesTheRoadOfANewProject)
{
    const fs::path dir = PrivateUserFolders() / "sedan";
    fs::create_directories(dir);
    const fs::path sample = fs::path(std::getenv("TRELVA_SOURCE_DIR")) / "samples" / "sedan";
    for (const auto& entry : fs::directory_iterator(sample)) fs::copy_file(entry.path(), dir / entry.path().filename());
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

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    automation_test::PrivateUserFolders();
    return RUN_ALL_TESTS();
}
