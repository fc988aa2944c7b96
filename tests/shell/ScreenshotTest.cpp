// Pictures of the program's windows on the sample, in English and Japanese,
// for a person to look at: written only when TRELVA_SCREENSHOT_DIR names a
// folder (nothing is checked here).

#include "ShellWorld.h"
#include "shell/automation/AutomationTestSupport.h"
#include "TestEnv.h"

#include "model/CProcess.h"
#include "model/FileRefusal.h"
#include "platform/registry/Store.h"
#include "platform/system/FileWriter.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/widgets/CDlgProgress.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/model3d/CModelData.h"
#include "shell/CTRELVAView.h"
#include "shell/Model3DWindow.h"
#include "shell/ProjectDialogs.h"
#include "shell/VersionCheck.h"
#include "shell/WizardDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <utility>

namespace shelltest {
namespace {

// Fixture for pictures only: each test writes PNG files into the folder and checks only that each
// step and each save succeeded, never what the pictures show.
class Screenshots : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // An unset or empty variable skips the test after the base SetUp has already cleared the
        // scripted answers and records, so `folder` is used only by tests that go on to run.
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
        folder = QString::fromLocal8Bit(dir);
    }
    // Pending events are processed first so that a preceding language switch, resize or view
    // update is laid out and painted before the grab; a failed save fails the test, but the ASSERT
    // returns only from this helper, so the calling test goes on.
    void Save(QWidget* w, const QString& name)
    {
        QApplication::processEvents();
        ASSERT_TRUE(w->grab().save(folder + "/" + name + ".png"));
    }
    // Read from the environment in the local 8-bit encoding; each picture is this folder plus "/",
    // the name and ".png".
    QString folder;
};

// Shows the main window on the initialised sample in both languages, a singleton window opened
// over it, the progress dialog caught during a calculation, and the main window after that
// calculation.
TEST_F(Screenshots, MainWindowPlaceholderAndProgress)
{
    // Written before the document opens; RemoveSettings at the end clears every value under the
    // settings key, so later tests start without it.
    WriteSetting("MAX_ITN", 2u);
    // The first call initialises the sample through the program; each call gives a new folder with
    // the project file and its models.
    const std::filesystem::path file = FreshSedanCopy();
    // The initialised sample beside the pictures, to open in the real program.
    std::filesystem::copy(file.parent_path(), std::filesystem::path(folder.toStdString()) / "sample",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    CTRELVADoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    framework::MainFrame* frame = App().GetMainWnd();
    // A fixed size gives pictures of the same dimensions on every run.
    frame->resize(1280, 860);
    frame->show();
    // Language 9 gives the "en" tag and 17 the "ja" tag; both picture names use the tag.
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        // All views are redrawn and idle processing runs before the grab, so the picture shows the
        // text of the language just set.
        doc->UpdateAllViews(nullptr, 9216);
        App().OnIdle();
        Save(frame, "main-" + tag);
        // The singleton window opens inside the frame; its document is closed after the grab, so
        // the next language opens it again rather than finding it already open.
        App().OpenSingletonWindow(IDR_SPLDATA);
        Save(frame, "placeholder-" + tag);
        App().GetOpenDocument(IDR_SPLDATA)->OnCloseDocument();
    }
    // Back to English, because the progress pictures below are saved only under "-en" names.
    ASSERT_TRUE(App().SetLanguage(9));
    // Sets calcFlag on every third part (indexes 0, 3, 6, …) and clears it on the rest; with 7
    // parts, parts 0, 3 and 6 are set.
    for (int g = 0; g < doc->GetProject()->GetPartCount(); ++g) doc->GetProject()->GetPart(g)->calcFlag = g % 3 == 0;
    // `taken` makes the capture happen once, although the timer keeps firing for the whole
    // calculation.
    bool taken = false;
    QTimer timer;
    timer.setInterval(20);
    // CalculateProcess blocks this thread, so the callback runs only from the event processing
    // inside it; it waits until the progress dialog exists and its text at index 1 starts with
    // "Threads:".
    QObject::connect(&timer, &QTimer::timeout, [&] {
        CDlgProgress* progress = CDlgProgress::GetProgress();
        if (taken || !progress || !progress->Text(1).startsWith(QStringLiteral("Threads:"))) return;
        taken = true;
        Save(progress, "progress-en");
        Save(frame, "progress-main-en");
    });
    timer.start();
    // Returns when the calculation has ended; the progress pictures were taken during it, if the
    // progress text matched in time.
    doc->CalculateProcess(doc->GetProject()->GetProcess(PROC_BASE));
    // Stopped so that the Save calls below, which process events, cannot start another tick.
    timer.stop();
    doc->UpdateAllViews(nullptr, 9216);
    App().OnIdle();
    Save(frame, "main-calculated-en");
    RemoveSettings();
}

// Shows, in both languages, the bar with no project, the start and about dialogs, the project
// window at three stages, dialogs built on the sample's first entry, a file dialog and the 3D
// model window with some plates selected.
TEST_F(Screenshots, WorkflowDialogsProjectWindowBarAnd3DModel)
{
    framework::MainFrame* frame = App().GetMainWnd();
    frame->resize(1280, 860);
    frame->show();
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        App().OnIdle();
        // No project is open here: ShellTest's TearDown closed any project an earlier test left,
        // and each pass of this loop closes its own.
        Save(frame, "bar-grey-" + tag);
        {
            CDlgProjectFile start(frame);
            ASSERT_TRUE(start.Create());
            Save(&start, "start-" + tag);
            CAboutDlg about(frame);
            ASSERT_TRUE(about.Create());
            Save(&about, "about-" + tag);
        }
        // An empty path makes a new document, the same way ConfigureSedan starts one.
        ASSERT_NE(App().OpenDocumentFile({}), nullptr);
        App().OnIdle();
        Save(frame, "project-stage10-" + tag);
        // Clearing the flag lets the new document be replaced by the sample without a question
        // about unsaved changes.
        App().GetMainDocument()->SetModifiedFlag(false);
        CTRELVADoc* doc = Open(FreshSedanCopy());
        ASSERT_NE(doc, nullptr);
        App().OnIdle();
        Save(frame, "project-stage20-" + tag);
        {
            CDlgProjectConfig config(frame);
            ASSERT_TRUE(config.Create());
            Save(&config, "config-" + tag);
            QStringList paths;
            // The first entry of the group; it is the front seat model, which ConfigureSedan adds
            // first.
            CHBXProject* first = doc->GetProject()->GetHbxProjectGroup()->GetProject(0);
            for (int i = 0; i < first->GetInputPowerCount(); ++i) paths << QString::fromStdString(first->GetInputPowerFilePath(i));
            // The entry dialog takes the working root from the configuration dialog and the
            // input-power paths collected just above; its project and edit mode are set before
            // Create.
            CDlgHBXProjectConfig entry(frame, &config.WorkingRoot(), paths);
            entry.SetProject(first);
            entry.SetEditMode(1);
            ASSERT_TRUE(entry.Create());
            Save(&entry, "entry-" + tag);
            // The input-power file dialog as the entry's Add files gives it, on the sample's folder.
            QFileDialog powers(&entry, framework::LoadString(2158),
                               QString::fromStdString((testenv::SourceDir() / "samples" / "sedan").string()));
            // A Qt-drawn dialog can be grabbed and looks the same on any desktop, which a native
            // dialog does not.
            powers.setOption(QFileDialog::DontUseNativeDialog);
            powers.setFileMode(QFileDialog::ExistingFiles);
            powers.setNameFilters(framework::FilterToNameFilters(framework::LoadString(2128)));
            powers.resize(760, 460);
            powers.show();
            // The wait gives the dialog time to list the folder, which it loads in the background
            // after it is shown.
            QTest::qWait(300);
            Save(&powers, "input-power-files-" + tag);
            CDlgSelectModel select(frame);
            select.SetProjectFilePath(QString::fromStdString(first->GetFilePath()));
            ASSERT_TRUE(select.Create());
            Save(&select, "select-model-" + tag);
            CDlgWizSelAcStType acst(frame);
            ASSERT_TRUE(acst.Create());
            Save(&acst, "wiz-acst-" + tag);
            CDlgWizPartsWeight weights(frame);
            ASSERT_TRUE(weights.Create());
            Save(&weights, "wiz-weights-" + tag);
            CDlgSelManualTlIl manual(frame);
            // The prompt is message 2168 with one argument, filled in before Create.
            manual.prompt = framework::MessageText(2168, {std::string("[0]Base")});
            ASSERT_TRUE(manual.Create());
            Save(&manual, "manual-kind-" + tag);
        }
        // The stage is set directly, without going through the workflow, and then the views are
        // refreshed for the picture.
        doc->GetProject()->SetStage(50);
        doc->UpdateAllViews(nullptr, 9216);
        App().OnIdle();
        Save(frame, "project-stage50-" + tag);
        App().Show3DModelWindow();
        auto* model = dynamic_cast<CTRELVA3DModelDoc*>(App().GetOpenDocument(IDR_3DMODEL));
        ASSERT_NE(model, nullptr);
        CModelData* data = model->GetModelData();
        ASSERT_NE(data, nullptr);
        std::vector<std::string> names;
        // Takes the first four plate subsystems, in the model's order, or fewer if the model has
        // fewer.
        for (const auto& sub : data->GetSubsystems())
            if (sub.kind == model3d::SubsystemKind::Plate && names.size() < 4) names.push_back(sub.name);
        model->SetSelection(CVmSubsystemTable(names));
        model->UpdateAllViews(0);
        Save(frame, "model3d-" + tag);
        // One picture of the whole frame and one of the model document's own window.
        Save(model->FirstFrame(), "model3d-window-" + tag);
        // Cleared so that closing the document asks nothing; the next language then starts again
        // with no project.
        doc->SetModifiedFlag(false);
        App().CloseMainDocument();
    }
    // Later tests expect English.
    ASSERT_TRUE(App().SetLanguage(9));
}

// Three files with the .trv extension that cannot be opened as projects: a FIFO, a folder, and 64
// zero bytes. Each attempt, in each language, must show exactly one message, which is drawn again
// as a picture.
TEST_F(Screenshots, ProjectFilesThatCannotBeOpened)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    const std::filesystem::path pipe = WorkDir() / "Pipe.trv";
    const std::filesystem::path damaged = WorkDir() / "Damaged.trv";
    const std::filesystem::path directory = WorkDir() / "Folder.trv";
    // The FIFO is readable and writable only by its owner.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(damaged, std::ios::binary) << std::string(64, '\0');
    std::filesystem::create_directory(directory);
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        for (const auto& [file, name] :
             {std::pair{pipe, "pipe"}, std::pair{directory, "folder"}, std::pair{damaged, "damaged"}}) {
            // Cleared before each attempt so that the count below covers only this open.
            Scripted().messages.shown.clear();
            App().OpenDocumentFile(QString::fromStdString(file.string()));
            ASSERT_EQ(Scripted().messages.shown.size(), 1u);
            ASSERT_TRUE(SaveMessagePicture(Scripted().messages.shown[0],
                                           folder + "/open-" + QString::fromLatin1(name) + "-" + tag + ".png"));
        }
    }
    ASSERT_TRUE(App().SetLanguage(9));
    // The folder is empty, so `remove` deletes it along with the two files.
    std::filesystem::remove(pipe);
    std::filesystem::remove(damaged);
    std::filesystem::remove(directory);
}

// The message of a start over a settings file that cannot be read: as the
// start shows it (in English, the language setting being unread), and the
// same text in Japanese.
TEST_F(Screenshots, StartOverASettingsFileThatCannotBeRead)
{
    // A folder of its own, so the unreadable file touches no other test's settings.
    const std::filesystem::path file = WorkDir() / "unread-settings-shot" / "registry.reg";
    automation_test::MakeUnreadableSettings(file, true);
    // The path that the environment set up, restored at the end.
    const std::string usual = std::getenv("TRELVA_REGISTRY");
    ::setenv("TRELVA_REGISTRY", file.c_str(), 1);
    Scripted().messages.shown.clear();
    // The settings are read at the start, so the restart is what shows the message.
    RestartProgram();
    const QString name = QString::fromStdString(file.string());
    // Every recorded message that names the file is saved to the same path, so the last match is
    // the one that stays.
    for (const auto& shown : Scripted().messages.shown) {
        if (shown.text.contains(name)) {
            ASSERT_TRUE(SaveMessagePicture(shown, folder + "/settings-not-read-en.png"));
        }
    }
    // The Japanese text cannot come from the start, because the language setting was not read; it
    // is built again from the store's recorded refusal.
    ASSERT_TRUE(App().SetLanguage(17));
    const std::optional<sys::UserFileError> refusal = App().Registry().Unreadable();
    ASSERT_TRUE(refusal.has_value());
    const std::optional<QString> japanese = CTRELVAApp::SettingsNotKeptText(App().Registry());
    ASSERT_TRUE(japanese.has_value());
    ASSERT_TRUE(SaveMessagePicture({*japanese, framework::MB_OK | framework::MB_ICONEXCLAMATION},
                                   folder + "/settings-not-read-ja.png"));
    ::setenv("TRELVA_REGISTRY", usual.c_str(), 1);
    RestartProgram();
}

// A save's refusals (a read-only file, a folder that may not be written, a
// full disk), the project Save's word before Save As, and the start's
// messages over a settings file that cannot be made, that was read and
// cannot be written, or that cannot be parsed: in English and Japanese.
TEST_F(Screenshots, SaveRefusalsAndUnwritableSettings)
{
    // The paths appear only in the message texts and are never touched on disk, so the pictures
    // are the same on every machine.
    const std::string project = "/home/engineer/projects/Sedan body.trv";
    const std::string settings = "/home/engineer/.config/Velmora/registry.reg";
    using Stage = sys::FileWriteError::Stage;
    // Each refusal holds a stage, the path, an errno value and, in one case, the folder that could
    // not be written.
    const std::vector<std::pair<const char*, sys::FileWriteError>> refusals = {
        {"read-only", sys::FileWriteError(Stage::ReadOnly, project, EACCES)},
        {"folder", sys::FileWriteError(Stage::Create, project, EACCES, "/home/engineer/projects")},
        {"disk-full", sys::FileWriteError(Stage::Write, project, ENOSPC)},
    };
    // Every picture here is a warning box with OK and an exclamation icon.
    const auto shot = [&](const QString& text, const QString& name) {
        ASSERT_TRUE(SaveMessagePicture({text, framework::MB_OK | framework::MB_ICONEXCLAMATION},
                                       folder + "/" + name + ".png"));
    };
    for (const auto& [language, tag] : {std::pair{9, "en"}, std::pair{17, "ja"}}) {
        ASSERT_TRUE(App().SetLanguage(language));
        for (const auto& [name, refusal] : refusals)
            shot(QString::fromStdString(model::FileWriteRefusalText(refusal)),
                 QString("save-refused-%1-%2").arg(name, tag));
        // Three arguments: the path, the reason for read-only, and the advice to use Save As.
        shot(framework::MessageText(IDS_SAVE_REFUSED, {project,
                                                       framework::LoadString(IDS_SAVE_WHY_READ_ONLY).toStdString(),
                                                       framework::LoadString(IDS_SAVE_DO_SAVE_AS).toStdString()}),
             QString("save-read-only-before-save-as-%1").arg(tag));
        const sys::FileWriteError folderRefused(Stage::Create, settings, EACCES, "/home/engineer/.config");
        shot(framework::MessageText(IDS_SETTINGS_NOT_WRITTEN,
                                    {settings, model::FileWriteWhyText(folderRefused),
                                     framework::LoadString(IDS_SETTINGS_DO_FOLDER).toStdString()}),
             QString("settings-not-written-%1").arg(tag));
        const sys::FileWriteError readOnly(Stage::ReadOnly, settings, EACCES);
        shot(framework::MessageText(IDS_SETTINGS_READ_NOT_WRITTEN,
                                    {settings, model::FileWriteWhyText(readOnly),
                                     framework::LoadString(IDS_SETTINGS_DO_FILE).toStdString()}),
             QString("settings-read-not-written-%1").arg(tag));
        // The unparsed text, with the path and 37 filled in, becomes the only argument of
        // IDS_SETTINGS_NOT_READ, and the advice follows on a new line.
        shot(framework::MessageText(IDS_SETTINGS_NOT_READ,
                                    {framework::MessageText(IDS_SETTINGS_UNPARSED, {settings, 37}).toStdString()}) +
                 '\n' + framework::LoadString(IDS_SETTINGS_DO_MOVE_AWAY),
             QString("settings-unparsed-%1").arg(tag));
    }
    ASSERT_TRUE(App().SetLanguage(9));
}

// The question on leaving during each operation that can ask it, the
// refusal of a hidden Save where no file is any more, and the start's
// messages over settings that are not kept, each with the advice its cause
// gets: in English and Japanese.
TEST_F(Screenshots, LeaveQuestionsAndWhatIsNotKept)
{
    const std::string settings = "/home/engineer/.config/Velmora/registry.reg";
    const std::filesystem::path scratch = WorkDir() / "settings-shots";
    using Stage = sys::FileWriteError::Stage;
    using Lock = registry::ChangeRefusal::Lock;
    // Six refusals; the first three also carry a Lock kind, and the folder case also carries a
    // UserFileError kind.
    const std::vector<std::pair<const char*, registry::ChangeRefusal>> refusals = {
        {"lock-folder", registry::ChangeRefusal(sys::FileWriteError(Stage::Create, settings, EISDIR), Lock::NotRegular,
                                                sys::UserFileError::Kind::Folder)},
        {"lock-link", registry::ChangeRefusal(sys::FileWriteError(Stage::Create, settings, ELOOP), Lock::Link)},
        {"lock-read-only", registry::ChangeRefusal(sys::FileWriteError(Stage::Create, settings, EACCES), Lock::NotWritable)},
        {"folder", registry::ChangeRefusal(sys::FileWriteError(Stage::Create, settings, EACCES, "/home/engineer/.config"))},
        {"disk-full", registry::ChangeRefusal(sys::FileWriteError(Stage::Write, settings, ENOSPC))},
        {"write-failed", registry::ChangeRefusal(sys::FileWriteError(Stage::Write, settings, EIO))},
    };
    // Unlike the previous test, this helper takes the box type from the caller.
    const auto shot = [&](const QString& text, unsigned type, const QString& name) {
        ASSERT_TRUE(SaveMessagePicture({text, type}, folder + "/" + name + ".png"));
    };
    const auto warning = framework::MB_OK | framework::MB_ICONEXCLAMATION;
    for (const auto& [language, tag] : {std::pair{9, "en"}, std::pair{17, "ja"}}) {
        ASSERT_TRUE(App().SetLanguage(language));
        // Six leave questions, each shown with Yes and No buttons and a question icon.
        for (const auto& [id, name] : {std::pair{IDS_CANCEL_AND_EXIT, "calculation"},
                                       std::pair{IDS_LEAVE_DURING_INITIALISATION, "initialisation"},
                                       std::pair{IDS_LEAVE_DURING_UPDATE, "update"},
                                       std::pair{IDS_LEAVE_DURING_TLAC_IMPORT, "tlac-import"},
                                       std::pair{IDS_LEAVE_DURING_PARTS_GROUP_UPDATE, "parts-group-update"},
                                       std::pair{IDS_LEAVE_DURING_BASE_RESULTS, "base-results"}})
            shot(framework::MessageText(id), framework::MB_YESNO | framework::MB_ICONQUESTION,
                 QString("leave-during-%1-%2").arg(name, tag));
        shot(framework::MessageText(IDS_PARTS_GROUPS_NOT_IN_LINE), warning, QString("parts-groups-not-in-line-%1").arg(tag));
        shot(framework::MessageText(IDS_SAVE_FILE_REMOVED_REFUSED,
                                    {std::string("/home/engineer/projects/Sedan.trv"),
                                     framework::LoadString(IDS_FILE_CHANGED_REMOVED).toStdString()}),
             warning, QString("save-removed-refused-%1").arg(tag));
        // Each text is built from a store over the fixed path together with one refusal.
        for (const auto& [name, refusal] : refusals)
            shot(CTRELVAApp::SettingsNotWrittenText(registry::Store(settings), refusal), warning,
                 QString("settings-not-written-%1-%2").arg(name, tag));
        std::filesystem::create_directories(scratch);
        const std::string oneLine = (scratch / "registry.reg").string();
        // Opening the stream truncates the file, so each language starts with the same single
        // line.
        std::ofstream(oneLine) << "\x01\x02 not a settings line";
        // If there is no text, the picture is of an empty box.
        shot(CTRELVAApp::SettingsNotKeptText(registry::Store(oneLine)).value_or(QString()), warning,
             QString("settings-unparsed-one-line-%1").arg(tag));
    }
    ASSERT_TRUE(App().SetLanguage(9));
}

}  // namespace
}  // namespace shelltest
