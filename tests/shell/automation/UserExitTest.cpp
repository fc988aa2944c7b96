// The program as a user starts and leaves it: its own code in a process of
// its own (this test program started again with --as-user), the start dialog
// closed and File > Exit chosen as a user would (scripted answers stand in
// for the user); the process must end with code 0.

#include "shell/automation/AutomationTestSupport.h"

#include "dialogs/InstallDialogs.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectFile.h"
#include "platform/framework/ScriptedServices.h"
#include "platform/system/ChildProcess.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "windows/RegisterWindowClasses.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kAsUser = "--as-user";

// As the program's main runs it, with the user's hand scripted: the start
// dialog is cancelled (closed) and, once the main loop runs, File > Exit.
int RunAsUser(int argc, char** argv)
{
    std::vector<char*> args{argv[0]};
    if (argc > 2) args.push_back(argv[2]);  // a project named on the command line
    int qtArgc = static_cast<int>(args.size());
    args.push_back(nullptr);
    QApplication qt(qtArgc, args.data());
    std::setlocale(LC_NUMERIC, "C");
    dialogs::InstallDialogs();
    windows::RegisterWindowClasses();
    framework::ScriptedServices user;
    CTRELVAApp app;
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    QTimer::singleShot(0, [&app] { app.RouteCommand(ID_APP_EXIT); });
    const int rc = qt.exec();
    app.ExitInstance();
    return rc;
}

TEST(UserExit, FileExitEndsTheProgramWithCodeZero)
{
    const fs::path project = automation_test::PrivateUserFolders() / "exit.trv";
    {
        CTRELVAProject empty(1);
        model::SaveProjectFile(project.string(), empty);
    }
    for (const bool withProject : {false, true}) {
        SCOPED_TRACE(withProject ? "with a project" : "without a project");
        std::vector<std::string> args{kAsUser};
        if (withProject) args.push_back(project.string());
        const int pid = sys::Spawn({fs::read_symlink("/proc/self/exe").string(), args, {}, {}});
        const auto ended = sys::WaitFor(pid, std::chrono::seconds(60));
        if (!ended) sys::Terminate(pid);
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_TRUE(ended->exited && ended->code == 0) << "code " << ended->code << ", signal " << ended->signal;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kAsUser) == 0) return RunAsUser(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    automation_test::PrivateUserFolders();
    automation_test::UseBuiltServers();
    return RUN_ALL_TESTS();
}
