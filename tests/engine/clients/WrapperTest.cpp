#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "FakeServers.h"
#include "engine/clients/CHBXModelProject.h"
#include "engine/clients/CHBXPPWrapper.h"
#include "engine/clients/CHBXWrapper.h"
#include "engine/clients/CORVWrapper.h"
#include "engine/clients/ClientServices.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"
#include "platform/automation/fixtures/TempDir.h"
#include "platform/system/ChildProcess.h"

using namespace automation;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

class RecordingServices : public ClientServices {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void Sleep(std::chrono::milliseconds d) override { sleeps.push_back(d.count()); }
    std::vector<std::string> messages;
    std::vector<long long> sleeps;
};

bool Sent(const fakes::CallLog& log, const std::string& member) {
    return std::find(log->begin(), log->end(), member) != log->end();
}

// A fake server registered in this process under a program id; the
// class registration path points at an empty directory, so nothing else
// can be started.
class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override { SetClientServices(&services_); }
    void TearDown() override { SetClientServices(nullptr); }

    fakes::Application& Serve(const char* progId) {
        auto app = MakeDispatch<fakes::Application>(log_);
        app_ = static_cast<fakes::Application*>(app.get());
        factory_ = std::make_unique<ScopedClassFactory>(progId, [app] { return app; });
        return *app_;
    }
    void OpenProject(CVmCOMWrapper& w) {
        ASSERT_TRUE(w.OpenProjectFile("/p/car.hbx"));
        app_->TheProject().models = {MakeDispatch<fakes::Model>(log_, "Base"),
                                     MakeDispatch<fakes::Model>(log_, "Case 1")};
    }

    TempDir empty_;
    ScopedEnv path_{"TRELVA_AUTOMATION_PATH", empty_.path()};
    RecordingServices services_;
    fakes::CallLog log_ = std::make_shared<std::vector<std::string>>();
    fakes::Application* app_ = nullptr;
    std::unique_ptr<ScopedClassFactory> factory_;
    std::vector<std::unique_ptr<ScopedClassFactory>> factories_;
};

TEST_F(WrapperTest, ConnectFailureOfHbxPausesOnceOthersDoNot) {
    CHBXWrapper hbx;
    EXPECT_FALSE(hbx.Connect());
    EXPECT_EQ(services_.sleeps, std::vector<long long>{5000});
    CHBXPPWrapper hbxpp;
    CORVWrapper orv;
    EXPECT_FALSE(hbxpp.Connect());
    EXPECT_FALSE(orv.Connect());
    EXPECT_EQ(services_.sleeps.size(), 1u);
}

TEST_F(WrapperTest, ConnectMakesOneAttemptPerCall) {
    struct Case {
        const char* progId;
        std::function<std::unique_ptr<CVmCOMWrapper>()> make;
        std::vector<long long> sleeps;
    };
    const Case cases[] = {
        {CHBXWrapper::kProgId, [] { return std::make_unique<CHBXWrapper>(); }, {5000}},
        {CHBXPPWrapper::kProgId, [] { return std::make_unique<CHBXPPWrapper>(); }, {}},
        {CORVWrapper::kProgId, [] { return std::make_unique<CORVWrapper>(); }, {}},
    };
    for (const Case& c : cases) {
        int attempts = 0;
        // A server that cannot be created: the factory gives no object.
        ScopedClassFactory failing(c.progId, [&attempts] {
            ++attempts;
            return DispatchRef();
        });
        services_.sleeps.clear();
        auto w = c.make();
        EXPECT_FALSE(w->Connect()) << c.progId;
        EXPECT_EQ(attempts, 1) << c.progId;
        EXPECT_EQ(services_.sleeps, c.sleeps) << c.progId;
        EXPECT_FALSE(w->HasApplication()) << c.progId;
    }
}

TEST_F(WrapperTest, ConnectTakesTheOpenProjectAndIsIdempotent) {
    fakes::Application& app = Serve(CHBXWrapper::kProgId);
    app.project = MakeDispatch<fakes::Project>(log_);
    CHBXWrapper hbx;
    ASSERT_TRUE(hbx.Connect());
    EXPECT_TRUE(hbx.HasProject());
    factory_.reset();
    EXPECT_TRUE(hbx.Connect()) << "already connected: no new attempt";
    EXPECT_TRUE(services_.sleeps.empty());
}

TEST_F(WrapperTest, VisibilityMemberSpellingPerServer) {
    struct Case {
        const char* progId;
        std::function<std::unique_ptr<CVmCOMWrapper>()> make;
        const char* sent;
        const char* notSent;
    };
    const Case cases[] = {
        {CHBXWrapper::kProgId, [] { return std::make_unique<CHBXWrapper>(); }, "IsVisisble", "IsVisible"},
        {CHBXPPWrapper::kProgId, [] { return std::make_unique<CHBXPPWrapper>(); }, "IsVisible", "IsVisisble"},
        {CORVWrapper::kProgId, [] { return std::make_unique<CORVWrapper>(); }, "IsVisisble", "IsVisible"},
    };
    for (const Case& c : cases) {
        log_->clear();
        Serve(c.progId);
        auto w = c.make();
        ASSERT_TRUE(w->Connect()) << c.progId;
        w->SetVisible(true);
        EXPECT_TRUE(w->IsVisible()) << c.progId;
        EXPECT_TRUE(Sent(log_, c.sent)) << c.progId;
        EXPECT_FALSE(Sent(log_, c.notSent)) << c.progId;
    }
}

TEST_F(WrapperTest, MissingObjectsRaiseTheirErrorsOrStayQuiet) {
    CHBXWrapper hbx;
    try {
        hbx.SetVisible(true);
        ADD_FAILURE();
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.wCode, 1);
        EXPECT_EQ(e.description, "VM_COM:Application not available");
    }
    EXPECT_FALSE(hbx.Save());
    EXPECT_FALSE(hbx.SaveAs("/x"));
    EXPECT_EQ(hbx.GetProjectFileDispatch(), nullptr);
    hbx.CloseProjectFile();  // not connected: nothing sent, nothing raised
    Serve(CHBXWrapper::kProgId);
    ASSERT_TRUE(hbx.Connect());
    try {
        (void)hbx.GetFilePathName();
        ADD_FAILURE();
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.wCode, 2);
        EXPECT_EQ(e.description, "VM_COM:Project not available");
    }
    EXPECT_FALSE(Sent(log_, "Save"));
}

// Every member that needs an object the wrapper does not hold raises that
// object's error; the quiet ones answer without a call.
TEST_F(WrapperTest, EachMemberChecksTheObjectItNeeds) {
    struct Case {
        const char* name;
        std::function<void(CHBXWrapper&, CHBXPPWrapper&, CORVWrapper&)> call;
    };
    const Case needApplication[] = {
        {"SetVisible", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { w.SetVisible(false); }},
        {"IsVisible", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.IsVisible(); }},
        {"OpenProjectFile", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.OpenProjectFile("/p"); }},
        {"CloseWindows", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { w.CloseWindows(); }},
        {"GetVersion", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.GetVersion(); }},
        {"HBXPP GetVersion", [](CHBXWrapper&, CHBXPPWrapper& w, CORVWrapper&) { (void)w.GetVersion(); }},
        {"HBXPP GetProcessID", [](CHBXWrapper&, CHBXPPWrapper& w, CORVWrapper&) { (void)w.GetProcessID(); }},
        {"HBXPP CloseWindows", [](CHBXWrapper&, CHBXPPWrapper& w, CORVWrapper&) { w.CloseWindows(); }},
        {"ORV IsVisible", [](CHBXWrapper&, CHBXPPWrapper&, CORVWrapper& w) { (void)w.IsVisible(); }},
        {"ORV GetVersion", [](CHBXWrapper&, CHBXPPWrapper&, CORVWrapper& w) { (void)w.GetVersion(); }},
        {"ORV GetProcessId", [](CHBXWrapper&, CHBXPPWrapper&, CORVWrapper& w) { (void)w.GetProcessId(); }},
    };
    const Case needProject[] = {
        {"GetFilePathName", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.GetFilePathName(); }},
        {"GetModelProjectCount", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.GetModelProjectCount(); }},
        {"GetModelProject", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.GetModelProject(0); }},
        {"GetModelProjectName", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.GetModelProjectName(0); }},
        {"RemoveModelProject", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.RemoveModelProject(1); }},
        {"CopyModelProject",
         [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.CopyModelProject(0, "x", false, false); }},
        {"ImportInputPowerFile",
         [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.ImportInputPowerFile("/p.txt", 0, 1); }},
        {"GetDefaultTargetSubsystem",
         [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.GetDefaultTargetSubsystem(0); }},
        {"ExportASEAModel", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.ExportASEAModel(0, "/a"); }},
        {"ExportHSEAModel", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.ExportHSEAModel(0, "/h"); }},
        {"IsInputSubsystem", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.IsInputSubsystem("s"); }},
        {"GetModelFileType", [](CHBXWrapper& w, CHBXPPWrapper&, CORVWrapper&) { (void)w.GetModelFileType(0); }},
        {"HBXPP GetFilePathName", [](CHBXWrapper&, CHBXPPWrapper& w, CORVWrapper&) { (void)w.GetFilePathName(); }},
        {"ORV GetFilePathName", [](CHBXWrapper&, CHBXPPWrapper&, CORVWrapper& w) { (void)w.GetFilePathName(); }},
    };
    const auto expectRaise = [](const Case& c, CHBXWrapper& hbx, CHBXPPWrapper& hbxpp, CORVWrapper& orv,
                                int code, const char* text) {
        try {
            c.call(hbx, hbxpp, orv);
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const DispatchException& e) {
            EXPECT_EQ(e.wCode, code) << c.name;
            EXPECT_EQ(e.description, text) << c.name;
        }
    };
    {
        CHBXWrapper hbx;
        CHBXPPWrapper hbxpp;
        CORVWrapper orv;
        for (const Case& c : needApplication) expectRaise(c, hbx, hbxpp, orv, 1, "VM_COM:Application not available");
        // Quiet without an application: nothing to ask, nothing raised.
        EXPECT_EQ(hbx.GetProjectFileDispatch(), nullptr);
        EXPECT_NO_THROW(hbx.CloseProjectFile());
        EXPECT_NO_THROW(hbx.TerminateServer(0));
        EXPECT_NO_THROW(hbxpp.Terminate());
        EXPECT_NO_THROW(orv.Terminate());
    }
    CHBXWrapper hbx;
    CHBXPPWrapper hbxpp;
    CORVWrapper orv;
    for (const char* progId : {CHBXWrapper::kProgId, CHBXPPWrapper::kProgId, CORVWrapper::kProgId}) {
        Serve(progId);
        factories_.push_back(std::move(factory_));
    }
    ASSERT_TRUE(hbx.Connect() && hbxpp.Connect() && orv.Connect());
    log_->clear();
    for (const Case& c : needProject) expectRaise(c, hbx, hbxpp, orv, 2, "VM_COM:Project not available");
    // Quiet without a project.
    EXPECT_FALSE(hbx.Save());
    EXPECT_FALSE(hbxpp.Save());
    EXPECT_FALSE(orv.Save());
    EXPECT_FALSE(hbx.SaveAs("/x"));
    CHBXModelProject holder;
    EXPECT_FALSE(hbx.GetModelProjectObject(0, &holder));
    EXPECT_EQ(services_.messages, std::vector<std::string>{"VM_COM:Project not available"});
    EXPECT_TRUE(log_->empty()) << "nothing reached a server";
}

TEST_F(WrapperTest, OpenProjectFileHoldsTheServersProject) {
    Serve(CHBXWrapper::kProgId);
    CHBXWrapper hbx;
    ASSERT_TRUE(hbx.Connect());
    EXPECT_FALSE(hbx.OpenProjectFile("missing"));
    EXPECT_FALSE(hbx.HasProject());
    EXPECT_TRUE(hbx.OpenProjectFile("/p/car.hbx"));
    EXPECT_EQ(hbx.GetFilePathName(), "/p/car.hbx");
    EXPECT_TRUE(hbx.Save());
    hbx.CloseProjectFile();
    EXPECT_TRUE(Sent(log_, "CloseProjectFile"));
    EXPECT_FALSE(hbx.HasProject());
}

TEST_F(WrapperTest, ModelIndexGuardsSendNothingOutOfRange) {
    Serve(CHBXWrapper::kProgId);
    CHBXWrapper hbx;
    ASSERT_TRUE(hbx.Connect());
    OpenProject(hbx);
    for (long index : {0L, 2L, -1L}) {
        EXPECT_FALSE(hbx.RemoveModelProject(index)) << index;
    }
    for (long index : {-1L, 2L}) {
        EXPECT_EQ(hbx.GetModelFileType(index), -1) << index;
    }
    EXPECT_FALSE(Sent(log_, "RemoveModelProject"));
    EXPECT_FALSE(Sent(log_, "ModelFileType"));
    EXPECT_EQ(hbx.GetModelFileType(1), 11);
    EXPECT_TRUE(hbx.RemoveModelProject(1));
    EXPECT_EQ(hbx.GetModelProjectCount(), 1);
}

TEST_F(WrapperTest, MissingModelRaisesAndGetModelProjectObjectReportsIt) {
    Serve(CHBXWrapper::kProgId);
    CHBXWrapper hbx;
    ASSERT_TRUE(hbx.Connect());
    OpenProject(hbx);
    EXPECT_EQ(hbx.GetModelProjectName(1), "Case 1");
    try {
        (void)hbx.GetModelProject(7);
        ADD_FAILURE();
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.wCode, 2);
        EXPECT_EQ(e.description, "HBX_COM:GetModelProject");
    }
    CHBXModelProject holder;
    EXPECT_FALSE(hbx.GetModelProjectObject(7, &holder));
    EXPECT_EQ(services_.messages, std::vector<std::string>{"HBX_COM:GetModelProject"});
    EXPECT_TRUE(hbx.GetModelProjectObject(0, &holder));
    EXPECT_EQ(holder.GetName(), "Base");
}

TEST_F(WrapperTest, CopyModelProjectCopiesUserDefinedElementsIntoTheLastModel) {
    Serve(CHBXWrapper::kProgId);
    CHBXWrapper hbx;
    ASSERT_TRUE(hbx.Connect());
    OpenProject(hbx);
    fakes::Model& base = app_->TheProject().ModelAt(0);
    base.children = {MakeDispatch<fakes::Element>(log_, 1, "plain"), MakeDispatch<fakes::Element>(log_, 58, "udA"),
                     MakeDispatch<fakes::Element>(log_, 59, "udB")};
    EXPECT_FALSE(hbx.CopyModelProject(2, "x", true, true)) << "source out of range";
    EXPECT_FALSE(Sent(log_, "CopyModelProject"));

    ASSERT_TRUE(hbx.CopyModelProject(0, "Process 3", true, true));
    ASSERT_EQ(app_->TheProject().models.size(), 3u);
    fakes::Model& copy = app_->TheProject().ModelAt(2);
    EXPECT_EQ(copy.name_, "Process 3");
    ASSERT_EQ(copy.children.size(), 2u);
    EXPECT_EQ(static_cast<fakes::Element*>(copy.children[0].get())->id_, 58);
    EXPECT_EQ(static_cast<fakes::Element*>(copy.children[1].get())->id_, 59);
    EXPECT_EQ(copy.applied, (std::vector<std::string>{"udA'/0", "udB'/0"}));
    EXPECT_TRUE(app_->TheProject().ModelAt(1).children.empty()) << "the model before the copy is untouched";
}

TEST_F(WrapperTest, TerminateNeverSignalsAProcessItDidNotStart) {
    Serve(CHBXWrapper::kProgId);  // this process is the "server"
    CHBXWrapper hbx;
    ASSERT_TRUE(hbx.Connect());
    ASSERT_TRUE(hbx.OpenProjectFile("/p/car.hbx"));
    hbx.TerminateServer(0);
    EXPECT_TRUE(Sent(log_, "GetProcessID"));
    EXPECT_FALSE(Sent(log_, "CloseWindows")) << "not a process of ours: not opened, nothing sent";
    EXPECT_TRUE(Sent(log_, "CloseProjectFile")) << "the server still runs, so the close is sent";
    EXPECT_FALSE(hbx.HasApplication());
    for (long pid : {1L, static_cast<long>(getpid()), -1L}) {
        Serve(CHBXWrapper::kProgId);
        ASSERT_TRUE(hbx.Connect());
        hbx.TerminateServer(pid);
        EXPECT_FALSE(hbx.HasApplication());
    }
}

// Ending a server process that still runs, with a project open: the member
// that asks it to close goes first, the process is ended, and the close of the
// project that follows finds no server, so it is not sent.
TEST(WrapperServerEnd, EndsTheRunningServerAfterItsAskAndSendsNoLaterClose) {
    signal(SIGPIPE, SIG_DFL);
    struct Case {
        const char* name;
        const char* progId;
        std::function<std::unique_ptr<CVmCOMWrapper>()> make;
        std::function<void(CVmCOMWrapper&, long pid)> end;
        std::vector<std::string> sent;
        std::vector<std::string> notSent;
    };
    const auto hbx = [] { return std::make_unique<CHBXWrapper>(); };
    const Case cases[] = {
        {"HBX, its own id asked", CHBXWrapper::kProgId, hbx,
         [](CVmCOMWrapper& w, long) { static_cast<CHBXWrapper&>(w).TerminateServer(0); },
         {"GetProcessID", "CloseWindows"}, {"Quit", "CloseProjectFile"}},
        {"HBX, id given", CHBXWrapper::kProgId, hbx,
         [](CVmCOMWrapper& w, long pid) { static_cast<CHBXWrapper&>(w).TerminateServer(pid); },
         {"CloseWindows"}, {"GetProcessID", "Quit", "CloseProjectFile"}},
        {"HBXPP", CHBXPPWrapper::kProgId, [] { return std::make_unique<CHBXPPWrapper>(); },
         [](CVmCOMWrapper& w, long) { w.Terminate(); }, {"GetProcessID", "CloseWindows"},
         {"Quit", "CloseProjectFile"}},
        {"ORV", CORVWrapper::kProgId, [] { return std::make_unique<CORVWrapper>(); },
         [](CVmCOMWrapper& w, long) { w.Terminate(); }, {"GetProcessID", "Quit"},
         {"CloseWindows", "CloseProjectFile"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ScopedEnv path("TRELVA_AUTOMATION_PATH", dir.path());
        const std::string logFile = dir.path() + "/calls.txt";
        WriteClassRegistration(dir.path(), c.progId, TRELVA_FAKE_SERVER, {logFile});
        auto w = c.make();
        ASSERT_TRUE(w->Connect()) << c.name;
        ASSERT_TRUE(w->OpenProjectFile("/p/car.hbx")) << c.name;
        const long pid = ServerProcessId(w->GetApplication().GetIDispatch());
        ASSERT_GT(pid, 0) << c.name;
        std::remove(logFile.c_str());  // only what the end sends
        c.end(*w, pid);
        EXPECT_FALSE(w->HasApplication()) << c.name;
        EXPECT_FALSE(w->HasProject()) << c.name;
        EXPECT_TRUE(kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) << c.name << ": server still there";
        std::vector<std::string> calls;
        std::ifstream in(logFile);
        for (std::string line; std::getline(in, line);) calls.push_back(line);
        for (const std::string& m : c.sent)
            EXPECT_NE(std::find(calls.begin(), calls.end(), m), calls.end()) << c.name << ": " << m << " not sent";
        for (const std::string& m : c.notSent)
            EXPECT_EQ(std::find(calls.begin(), calls.end(), m), calls.end()) << c.name << ": " << m << " sent";
        EXPECT_TRUE(sys::LiveChildren().empty()) << c.name;
    }
}

}  // namespace
