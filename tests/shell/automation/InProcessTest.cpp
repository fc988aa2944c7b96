// "TRELVA.Application" served by a program in this process: the cases in
// which the user answers a save prompt (scripted message boxes), and the
// references a client keeps to elements that go away.

#include "shell/automation/AutomationTestSupport.h"
#include "shell/automation/FileChanges.h"

#include "model/CTRELVAProject.h"
#include "model/ProjectFile.h"
#include "platform/automation/CreateObject.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/ScriptedServices.h"
#include "platform/system/ChildProcess.h"
#include "TestEnv.h"
#include "resources/resource.h"
#include "shell/AutomationObjects.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/FileTypeRegistration.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

namespace {

using namespace automation;
using namespace automation_test;

// One program for the whole test run, started as a client would start it.
struct Program {
    framework::ScriptedServices services;
    CTRELVAApp app;
    bool started = false;
};

Program* program = nullptr;

class InProcessServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program && program->started);
        root_ = CreateObject("TRELVA.Application");
        ASSERT_TRUE(root_);
        CloseWithoutChanges();
        program->services.messages.answers.clear();
        program->services.messages.shown.clear();
    }
    // After a SetUp that failed (a program that did not start) there is
    // nothing to close: the test has failed already.
    void TearDown() override
    {
        if (!program || !root_) return;
        program->services.messages.answers.clear();
        CloseWithoutChanges();
    }

    // A hidden program refuses to discard unsaved changes: the test lets them go.
    void CloseWithoutChanges()
    {
        if (CTRELVADoc* doc = program->app.GetMainDocument()) doc->SetModifiedFlag(false);
        Method(root_, "CloseProjectFile");
    }

    // A new main document with unsaved changes, saved once under `name`.
    DispatchRef ModifiedDocument(const char* name)
    {
        DispatchRef doc = Object(Method(root_, "NewDocument"));
        EXPECT_TRUE(doc);
        Put(doc, "TargetCavityName", {Variant::String("Front Cabin-C")});
        EXPECT_EQ(Method(root_, "SaveAs", {Variant::String((PrivateUserFolders() / name).string())}).boolValue(), -1);
        program->app.GetMainDocument()->SetModifiedFlag(true);
        return doc;
    }

    DispatchRef root_;
};

void ExpectError(const Reply& r, std::uint16_t code, const std::string& text, const char* what)
{
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << what;
    EXPECT_EQ(r.excep.wCode, code) << what;
    EXPECT_EQ(r.excep.description, text) << what;
}

TEST_F(InProcessServer, RefusedSavePromptKeepsTheDocumentAndReportsNoNewOne)
{
    // The user in front of the program answers the save prompt.
    Method(root_, "SetVisible", {Variant::Bool(true)});
    struct Case {
        const char* name;
        int answer;
        bool replaced;
    };
    for (const Case& c : {Case{"cancel", IDCANCEL, false}, Case{"do not save", IDNO, true}}) {
        for (const bool open : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (open ? " / OpenProjectFile" : " / NewDocument"));
            const DispatchRef kept = ModifiedDocument("kept.trv");
            const std::string other = (PrivateUserFolders() / "other.trv").string();
            if (open) {
                CTRELVAProject project(1);
                model::SaveProjectFile(other, project);
            }
            const std::uint64_t before = program->app.GetMainDocument()->Serial();
            program->services.messages.answers = {c.answer};
            const Variant result = open ? Method(root_, "OpenProjectFile", {Variant::String(other)}) : Method(root_, "NewDocument");
            EXPECT_EQ(program->services.messages.shown.size(), 1u);
            if (open) EXPECT_EQ(result.boolValue() != 0, c.replaced);
            else EXPECT_EQ(static_cast<bool>(Object(result)), c.replaced);
            if (c.replaced) {
                EXPECT_NE(program->app.GetMainDocument()->Serial(), before);
                // The client's reference to the old document is stale now.
                ExpectError(Call(kept, "TargetCavityName", DISPATCH_PROPERTYGET), 4, MissingResultText(), "old document");
            } else {
                EXPECT_EQ(program->app.GetMainDocument()->Serial(), before);
                EXPECT_EQ(Get(kept, "TargetCavityName").str(), "Front Cabin-C");
                EXPECT_TRUE(program->app.GetMainDocument()->IsModified());
            }
            program->services.messages.shown.clear();
            program->app.GetMainDocument()->SetModifiedFlag(false);
        }
    }
    Method(root_, "SetVisible", {Variant::Bool(false)});
}

// Two programs on one project, the first one hidden (started by a client):
// another program saved its work into the file since this one wrote it, so
// Save and SaveAs onto that file save nothing, and the refusal names the
// file and why (logged; nobody can answer a question). The other program's
// work stays.
TEST_F(InProcessServer, ASaveOverAFileAnotherProgramSavedToFailsNamingItAndWritesNothing)
{
    ModifiedDocument("shared.trv");
    const std::filesystem::path file = PrivateUserFolders() / "shared.trv";
    CTRELVAProject theirs(1);
    model::SaveProjectFile(file.string(), theirs);
    const auto bytes = [&file] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string saved = bytes();
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "SaveAs" : "Save");
        ::testing::internal::CaptureStderr();
        const Variant result = saveAs ? Method(root_, "SaveAs", {Variant::String(file.string())}) : Method(root_, "Save");
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.boolValue(), 0);
        EXPECT_EQ(bytes(), saved);
        EXPECT_NE(log.find(file.string() + "] was changed by another program since it was opened"), std::string::npos) << log;
        EXPECT_NE(log.find("Nothing was written"), std::string::npos) << log;
        EXPECT_TRUE(program->services.messages.shown.empty());
        EXPECT_TRUE(program->app.GetMainDocument()->IsModified());
    }
    // A project of a newer version of the program is refused, the open one kept.
    program->app.GetMainDocument()->SetModifiedFlag(false);
    const std::uint64_t serial = program->app.GetMainDocument()->Serial();
    const std::filesystem::path newer = PrivateUserFolders() / "newer.trv";
    model::SaveProjectFile(newer.string(), theirs, "99.0.0 build(1)");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Method(root_, "OpenProjectFile", {Variant::String(newer.string())}).boolValue(), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("newer version of this program (99.0.0 build(1))"), std::string::npos) << log;
    EXPECT_EQ(program->app.GetMainDocument()->Serial(), serial);
    std::filesystem::remove(newer);
}

// What a client's Save or SaveAs (onto `path`) answered, and what the program logged.
struct SaveSaid {
    bool saved = false;
    std::string log;
};

SaveSaid ClientSaves(const DispatchRef& root, const std::optional<std::filesystem::path>& path = std::nullopt)
{
    program->app.GetMainDocument()->SetModifiedFlag(true);
    ::testing::internal::CaptureStderr();
    const Variant result = path ? Method(root, "SaveAs", {Variant::String(path->string())}) : Method(root, "Save");
    return {result.boolValue() != 0, ::testing::internal::GetCapturedStderr()};
}

bool RefusedAsChanged(const SaveSaid& said, const std::filesystem::path& file)
{
    return !said.saved && said.log.find(file.string() + "] was changed by another program since it was opened") != std::string::npos &&
           said.log.find("wrote or replaced") != std::string::npos;
}

// Refused where no file is any more: the log says so, and that SaveAs there
// loses nothing, never that another program's save is there to see.
bool RefusedAsRemoved(const SaveSaid& said, const std::filesystem::path& file)
{
    const auto says = [&](const std::string& text) { return said.log.find(text) != std::string::npos; };
    return !said.saved && says("there is no longer a file at [" + file.string() + "]") && says("removed or renamed") &&
           says("Save the project with SaveAs, under this name or another") && !says("what the other program saved");
}

// Backups, restores, rights and links leave the bytes the program wrote, and
// its Save goes through without a word; another program's bytes there (a
// save renamed over the file, a write in place with its times put back) make
// it fail, naming the file, and stay.
TEST_F(InProcessServer, OnlyAnotherProgramsBytesInTheFileMakeASaveFail)
{
    ModifiedDocument("changes.trv");
    const std::filesystem::path file = PrivateUserFolders() / "changes.trv";
    for (const FileChange& change : FileChanges()) {
        SCOPED_TRACE(change.name);
        const std::string mine = FileBytes(file);
        change.make(file);
        const std::string there = FileBytes(file);
        const SaveSaid said = ClientSaves(root_);
        if (!change.othersBytes) {
            EXPECT_TRUE(said.saved) << said.log;
            EXPECT_EQ(said.log.find("changed by another program"), std::string::npos) << said.log;
            continue;
        }
        EXPECT_TRUE(RefusedAsChanged(said, file)) << said.log;
        EXPECT_TRUE(FileBytes(file) == there) << "the other program's bytes were replaced";
        // This program's bytes back (a backup restored): saved again.
        PutFileBytes(file, mine);
        EXPECT_TRUE(ClientSaves(root_).saved);
    }
}

// A refusal lasts only while another program's bytes are at the name: after
// a SaveAs elsewhere, SaveAs onto the file goes through (the client named
// it); a Save of a file another program removed fails saying so (and that
// SaveAs there loses nothing), and SaveAs onto the freed name goes through.
TEST_F(InProcessServer, ARefusedSaveLastsOnlyWhileAnotherProgramsBytesAreThere)
{
    ModifiedDocument("held.trv");
    const std::filesystem::path file = PrivateUserFolders() / "held.trv";
    const std::filesystem::path elsewhere = PrivateUserFolders() / "held-elsewhere.trv";
    SaveOfAnotherProgram(file);
    EXPECT_TRUE(RefusedAsChanged(ClientSaves(root_), file));
    EXPECT_TRUE(RefusedAsChanged(ClientSaves(root_, file), file));
    EXPECT_TRUE(ClientSaves(root_, elsewhere).saved);
    const SaveSaid back = ClientSaves(root_, file);
    EXPECT_TRUE(back.saved) << back.log;
    EXPECT_TRUE(FileBytes(file) == FileBytes(elsewhere));

    std::filesystem::remove(file);
    const SaveSaid removed = ClientSaves(root_);
    EXPECT_TRUE(RefusedAsRemoved(removed, file)) << removed.log;
    const SaveSaid freed = ClientSaves(root_, file);
    EXPECT_TRUE(freed.saved) << freed.log;
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(ClientSaves(root_).saved);
}

// The file the path leads to is checked, however it is spelled: SaveAs
// through a link to its folder or to the file, with "./", ".." or "//",
// fails as a Save does once another program saved into it.
TEST_F(InProcessServer, EverySpellingOfAFileAnotherProgramSavedIntoFails)
{
    namespace fs = std::filesystem;
    const fs::path root = PrivateUserFolders() / "spellings";
    const fs::path p = root / "p";
    fs::create_directories(p);
    const fs::path file = p / "Sedan.trv";
    Method(root_, "NewDocument");
    ASSERT_TRUE(ClientSaves(root_, file).saved);
    fs::create_directory_symlink(p, root / "q");
    fs::create_symlink(file, root / "flink.trv");
    fs::create_symlink(root / "flink.trv", root / "flink2.trv");
    const std::string theirs = SaveOfAnotherProgram(file);
    for (const std::string& spelling :
         {(root / "q" / "Sedan.trv").string(), (root / "flink.trv").string(), (root / "flink2.trv").string(),
          (p / "." / "Sedan.trv").string(), (p / ".." / "p" / "Sedan.trv").string(), p.string() + "//Sedan.trv"}) {
        SCOPED_TRACE(spelling);
        const SaveSaid said = ClientSaves(root_, fs::path(spelling));
        EXPECT_FALSE(said.saved) << said.log;
        EXPECT_NE(said.log.find("was changed by another program"), std::string::npos) << said.log;
        EXPECT_TRUE(FileBytes(file) == theirs) << "the other program's bytes were replaced";
    }
    EXPECT_TRUE(fs::is_symlink(root / "flink.trv"));
}

// Another program that saves its work (renames its file over this one's) the
// moment this program's save has renamed its own file into place.
class SaveRightAfterThisOne {
public:
    SaveRightAfterThisOne(std::filesystem::path file, std::filesystem::path theirs)
        : file_(std::move(file)), theirs_(std::move(theirs))
    {
        watch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        EXPECT_GE(watch_, 0);
        EXPECT_GE(::inotify_add_watch(watch_, file_.parent_path().c_str(), IN_MOVED_TO), 0);
        EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
        thread_ = std::thread([this] { Watch(); });
    }
    ~SaveRightAfterThisOne() { Join(); }
    // Whether it saved (it stops watching).
    bool Saved()
    {
        Join();
        return saved_;
    }

private:
    void Join()
    {
        if (!thread_.joinable()) return;
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
        for (int fd : {watch_, stop_[0], stop_[1]}) ::close(fd);
    }
    void Watch()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            pollfd fds[2] = {{watch_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, 60000) <= 0) return;
            // What happened before the stop is seen first.
            const ssize_t n = ::read(watch_, buffer, sizeof buffer);
            if (n <= 0 && (fds[1].revents & POLLIN)) return;
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len && file_.filename() == event->name) {
                    saved_ = ::rename(theirs_.c_str(), file_.c_str()) == 0;
                    return;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::filesystem::path file_, theirs_;
    int watch_ = -1;
    int stop_[2] = {-1, -1};
    bool saved_ = false;
    std::thread thread_;
};

// Another program saves the moment after this program's save renamed its
// file into place (before it synced the folder): the program knows the
// file by what it wrote, so its next Save fails and that work stays.
TEST_F(InProcessServer, ASaveOfAnotherProgramRightAfterThisOnesIsNotTakenForItsOwn)
{
    ModifiedDocument("race.trv");
    const std::filesystem::path file = PrivateUserFolders() / "race.trv";
    const std::filesystem::path prepared = PrivateUserFolders() / "race.theirs";
    std::string theirs = FileBytes(file);
    theirs.back() ^= 1;
    PutFileBytes(prepared, theirs);
    SaveRightAfterThisOne other(file, prepared);
    const SaveSaid own = ClientSaves(root_);
    ASSERT_TRUE(other.Saved());
    EXPECT_TRUE(own.saved) << own.log;
    EXPECT_TRUE(RefusedAsChanged(ClientSaves(root_), file));
    EXPECT_TRUE(FileBytes(file) == theirs) << "the other program's save was replaced";
}

TEST_F(InProcessServer, OpenProjectFileNeedsAnExistingFile)
{
    const DispatchRef doc = ModifiedDocument("open.trv");
    for (const std::string& path : {std::string(), (PrivateUserFolders() / "missing.trv").string()})
        EXPECT_EQ(Method(root_, "OpenProjectFile", {Variant::String(path)}).boolValue(), 0) << path;
    EXPECT_TRUE(program->services.messages.shown.empty());
    EXPECT_EQ(Get(doc, "TargetCavityName").str(), "Front Cabin-C");
}

TEST_F(InProcessServer, ReferencesToVanishedElementsRaiseMissingResult)
{
    const DispatchRef doc = Object(Method(root_, "NewDocument"));
    const DispatchRef group = Object(Get(doc, "HbxProjectGroup"));
    const DispatchRef first = Object(Method(group, "AddHbxProject"));
    const DispatchRef second = Object(Method(group, "AddHbxProject"));
    Put(first, "FilePath", {Variant::String("/models/SedanFront.hbx")});
    Method(group, "DeleteAllHbxProject");
    EXPECT_EQ(Get(group, "HbxProjectCount").i4(), 0);
    // A new project does not take over an old reference.
    const DispatchRef third = Object(Method(group, "AddHbxProject"));
    EXPECT_EQ(Get(third, "FilePath").str(), "");
    for (const DispatchRef& gone : {first, second})
        ExpectError(Call(gone, "FilePath", DISPATCH_PROPERTYGET), 4, MissingResultText(), "deleted HBX project");
    CloseWithoutChanges();
    EXPECT_FALSE(Object(Get(root_, "ProjectFile")));
    struct Case {
        DispatchRef object;
        const char* member;
    };
    for (const Case& c : {Case{doc, "HbxProjectCount"}, Case{group, "HbxProjectCount"}, Case{third, "InputPowerCount"}})
        ExpectError(Call(c.object, c.member, DISPATCH_PROPERTYGET), 4, MissingResultText(), c.member);
}

TEST_F(InProcessServer, InputPowerCountHasACeiling)
{
    const DispatchRef doc = Object(Method(root_, "NewDocument"));
    const DispatchRef project = Object(Method(Object(Get(doc, "HbxProjectGroup")), "AddHbxProject"));
    Method(project, "SetInputPowerCount", {Variant::I4(2)});
    Put(project, "InputPowerFilePath", {Variant::I4(1), Variant::String("/models/Road.txt")});
    for (const std::int32_t n : {-1, 65536, 2147483647})
        ExpectError(Call(project, "SetInputPowerCount", DISPATCH_METHOD, {Variant::I4(n)}), 3, BadArgumentText(1),
                    std::to_string(n).c_str());
    // Nothing changed by the refused calls.
    EXPECT_EQ(Get(project, "InputPowerCount").i4(), 2);
    EXPECT_EQ(Get(project, "InputPowerFilePath", {Variant::I4(1)}).str(), "/models/Road.txt");
    Method(project, "SetInputPowerCount", {Variant::I4(static_cast<std::int32_t>(shell::kMaxInputPowerCount))});
    EXPECT_EQ(Get(doc, "InputPowerCount", {Variant::I4(0)}).i4(), shell::kMaxInputPowerCount);
    Method(project, "SetInputPowerCount", {Variant::I4(0)});
    ExpectError(Call(project, "InputPowerFilePath", DISPATCH_PROPERTYGET, {Variant::I4(0)}), 3, BadArgumentText(1),
                "emptied list");
}

TEST_F(InProcessServer, ExportProcessModelAnswersFalseWhereNothingCanBeExported)
{
    const DispatchRef doc = Object(Method(root_, "NewDocument"));
    const std::filesystem::path folder = PrivateUserFolders() / "export";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(Method(root_, "SaveAs", {Variant::String((folder / "export.trv").string())}).boolValue(), -1);
    const auto expectFalse = [&](const char* what) {
        const Reply r = Call(doc, "ExportProcessModel", DISPATCH_METHOD);
        EXPECT_EQ(r.hr, S_OK) << what << ": " << r.excep.description;
        EXPECT_EQ(r.result, Variant::Bool(false)) << what;
    };
    expectFalse("no HBX project");
    const DispatchRef project = Object(Method(Object(Get(doc, "HbxProjectGroup")), "AddHbxProject"));
    Put(project, "FilePath", {Variant::String((folder / "Car.hbx").string())});
    const std::filesystem::path copy = folder / "[TRELVA]Car.hbx";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    for (const Case& c : {Case{"no working copy", [] {}},
                          Case{"a folder in its place", [&] { std::filesystem::create_directory(copy); }},
                          Case{"a pipe in its place", [&] { ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0); }}}) {
        std::filesystem::remove_all(copy);
        c.make();
        expectFalse(c.what);
    }
    std::filesystem::remove_all(copy);
}

TEST_F(InProcessServer, PuttingTheProjectFilePathMarksTheDocumentModified)
{
    Method(root_, "NewDocument");
    program->app.GetMainDocument()->SetModifiedFlag(false);
    const std::string path = (PrivateUserFolders() / "renamed.trv").string();
    Put(root_, "ProjectFilePath", {Variant::String(path)});
    EXPECT_EQ(Get(root_, "ProjectFilePath").str(), path);
    EXPECT_TRUE(program->app.GetMainDocument()->IsModified());
}

TEST_F(InProcessServer, UserSeatTextLeavesTheSeatNumber)
{
    const DispatchRef doc = Object(Method(root_, "NewDocument"));
    const DispatchRef project = Object(Method(Object(Get(doc, "HbxProjectGroup")), "AddHbxProject"));
    Put(project, "SeatLocationNumber", {Variant::I2(2)});
    Method(project, "SetUserSeatLocationName", {Variant::String("Row 3")});
    EXPECT_EQ(Get(project, "SeatLocationNumber").i2(), 2);
    EXPECT_EQ(Get(project, "SeatLocationName").str(), "Rear Seat");
    Put(project, "SeatLocationNumber", {Variant::I2(-1)});
    EXPECT_EQ(Get(project, "SeatLocationName").str(), "Row 3");
}

// A client that comes while a dialog of the program waits on its user is
// told so at once, in the program's words, instead of waiting for a hello
// that comes only once the user has closed the dialog.
TEST(BusyProgram, AClientWhileADialogWaitsOnItsUserIsToldSo)
{
    ASSERT_TRUE(program && program->started);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    std::optional<sys::ExitStatus> ended;
    int client = 0;
    QDialog dialog;
    // A client that waits for its hello instead fails the test here.
    QTimer::singleShot(60000, &dialog, &QDialog::reject);
    // An assertion here would end only this function, not the test: the
    // client is started and the pipe closed whatever it finds.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        // A hello timeout far longer than the test may take: only the busy
        // reply ends the client in time.
        client = sys::Spawn({(testenv::BinaryDir() / "tools" / "trelva-auto").string(),
                                       {"--hello-timeout", "600000", "TRELVA.Application", "get", "Visible"},
                                       {{out[1], 1}, {out[1], 2}},
                                       {}});
        ::close(out[1]);
        auto* poll = new QTimer(&dialog);
        QObject::connect(poll, &QTimer::timeout, &dialog, [&] {
            if ((ended = sys::TryReap(client))) dialog.reject();
        });
        poll->start(20);
    });
    {
        framework::NestedLoop waiting;  // as every dialog of the program holds it
        dialog.exec();
    }
    if (!ended && client > 0) sys::Terminate(client);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited && ended->code == 1) << said;
    EXPECT_NE(said.find("0x8001010A"), std::string::npos) << said;
    EXPECT_NE(said.find(framework::LoadString(IDS_AUTOMATION_BUSY).toStdString()), std::string::npos) << said;
}

TEST(FileType, ProjectFilesAreRegisteredWithTheDesktopWhenChanged)
{
    namespace fs = std::filesystem;
    const fs::path data = PrivateUserFolders() / "data";
    const fs::path package = data / "mime" / "packages" / "trelva-project.xml";
    const fs::path entry = data / "applications" / "trelva.desktop";
    const auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Written at start.
    EXPECT_NE(read(package).find("<glob pattern=\"*.trv\"/>"), std::string::npos);
    EXPECT_NE(read(entry).find("MimeType=application/x-trelva-project;"), std::string::npos);
    const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(package, old);
    fs::last_write_time(entry, old);
    { std::ofstream(entry) << "[Desktop Entry]\nExec=/somewhere/else %f\n"; }
    fs::last_write_time(entry, old);
    shell::RegisterProjectFileType(*program->app.FindDocTemplate(IDR_TRELVATYPE));
    EXPECT_EQ(fs::last_write_time(package), old);  // unchanged: not written
    EXPECT_NE(fs::last_write_time(entry), old);
    EXPECT_EQ(read(entry), shell::ProjectDesktopEntry("TRELVA", QCoreApplication::applicationFilePath()).toStdString());
}

TEST(FileType, DesktopEntryQuotesTheProgramPath)
{
    const QString entry = shell::ProjectDesktopEntry("TRELVA", "/opt/my apps/$HOME\\\"trelva\"");
    EXPECT_TRUE(entry.contains("Exec=\"/opt/my apps/\\\\$HOME\\\\\\\\\\\\\"trelva\\\\\"\" %f\n")) << entry.toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    automation_test::PrivateUserFolders();
    // Started for automation: hidden, class object only, no start dialog.
    static int qtArgc = 2;
    static char name[] = "shell_automation_test";
    static char automationSwitch[] = "/Automation";
    static char* qtArgv[] = {name, automationSwitch, nullptr};
    QApplication qt(qtArgc, qtArgv);
    int rc = 0;
    {
        Program p;
        program = &p;
        p.started = p.app.InitInstance();
        if (!p.started) std::fprintf(stderr, "the program did not start for automation: every test fails\n");
        rc = RUN_ALL_TESTS();
        p.app.ExitInstance();
        program = nullptr;
    }
    return rc;
}
