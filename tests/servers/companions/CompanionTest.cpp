// The companion servers, started through their class registration and
// driven by the system's own wrappers.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "engine/clients/CHBXPPWrapper.h"
#include "engine/clients/CORVWrapper.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/fixtures/TempDir.h"
#include "platform/system/ChildProcess.h"
#include "servers/companions/CompanionApplication.h"

using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

bool ProcessGone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class Companions : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_DFL);
        companions::WriteCompanionRegistrations(dir_.path(), TRELVA_COMPANION, "2.6.1 build(2700)", "2.6.0 build(2549)");
    }
    void TearDown() override { EXPECT_TRUE(sys::LiveChildren().empty()) << "a companion server was left behind"; }

    TempDir dir_;
    ScopedEnv path_{"TRELVA_AUTOMATION_PATH", dir_.path()};
};

TEST_F(Companions, HbxppVersionIsReadAndTheServerEnded) {
    CHBXPPWrapper hbxpp;
    ASSERT_TRUE(hbxpp.Connect());
    EXPECT_EQ(hbxpp.GetVersion(), "2.6.1 build(2700)");
    const long pid = hbxpp.GetProcessID();
    EXPECT_EQ(pid, automation::ServerProcessId(hbxpp.GetApplication().GetIDispatch()));
    EXPECT_NE(pid, getpid());
    hbxpp.Terminate();
    EXPECT_FALSE(hbxpp.HasApplication());
    EXPECT_TRUE(ProcessGone(static_cast<int>(pid)));
}

TEST_F(Companions, OrvAnswersItsOwnMembersAndQuits) {
    CORVWrapper orv;
    ASSERT_TRUE(orv.Connect());
    EXPECT_EQ(orv.GetVersion(), "2.6.0 build(2549)");
    EXPECT_FALSE(orv.IsVisible());
    orv.SetVisible(true);
    EXPECT_TRUE(orv.IsVisible());
    const long pid = orv.GetProcessId();
    orv.Terminate();
    EXPECT_TRUE(ProcessGone(static_cast<int>(pid)));
}

TEST_F(Companions, ProjectFileIsOpenedByPathAndClosed) {
    const std::string file = dir_.path() + "/model.hbxpp";
    std::ofstream(file) << "x";
    CHBXPPWrapper hbxpp;
    ASSERT_TRUE(hbxpp.Connect());
    EXPECT_FALSE(hbxpp.HasProject()) << "a fresh server has nothing open";
    EXPECT_FALSE(hbxpp.OpenProjectFile(dir_.path() + "/missing.hbxpp"));
    ASSERT_TRUE(hbxpp.OpenProjectFile(file));
    EXPECT_EQ(hbxpp.GetFilePathName(), file);
    EXPECT_TRUE(hbxpp.Save());
    hbxpp.CloseProjectFile();
    EXPECT_FALSE(hbxpp.HasProject());
    CDispatch project(hbxpp.GetProjectFileDispatch(), true);
    EXPECT_TRUE(project.IsNull()) << "the server closed it too";
    hbxpp.Terminate();
}

TEST_F(Companions, TerminateWithAnOpenProjectEndsTheServerQuietly) {
    const std::string file = dir_.path() + "/open.hbxpp";
    std::ofstream(file) << "x";
    CHBXPPWrapper hbxpp;
    ASSERT_TRUE(hbxpp.Connect());
    ASSERT_TRUE(hbxpp.OpenProjectFile(file));
    const long pid = hbxpp.GetProcessID();
    // The close that follows the end of the process finds no server and is
    // not sent; nothing is raised.
    EXPECT_NO_THROW(hbxpp.Terminate());
    EXPECT_FALSE(hbxpp.HasProject());
    EXPECT_FALSE(hbxpp.HasApplication());
    EXPECT_TRUE(ProcessGone(static_cast<int>(pid)));
}

TEST_F(Companions, ReleasingWithoutTerminateStillEndsThePrivateServer) {
    long pid = 0;
    {
        CORVWrapper orv;
        ASSERT_TRUE(orv.Connect());
        pid = orv.GetProcessId();
    }
    EXPECT_TRUE(ProcessGone(static_cast<int>(pid)));
}

TEST_F(Companions, RegisterWritesBothRegistrations) {
    TempDir target;
    const int pid = sys::Spawn({TRELVA_COMPANION, {"--register", target.path(), "--orv-version", "9.9.9 build(1)"}, {}, {}});
    const auto status = sys::WaitFor(pid, std::chrono::seconds(30));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    ScopedEnv path("TRELVA_AUTOMATION_PATH", target.path());
    const auto hbxpp = automation::FindClassRegistration(companions::kHbxppProgId);
    EXPECT_EQ(hbxpp.executable, TRELVA_COMPANION);
    CORVWrapper orv;
    ASSERT_TRUE(orv.Connect());
    EXPECT_EQ(orv.GetVersion(), "9.9.9 build(1)");
    orv.Terminate();
}

}  // namespace
