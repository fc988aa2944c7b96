// The interactive workflow on the sample through the real modeller and the
// companion servers: a new project made through the dialogs, the step
// buttons and the workflow bar by stage, the step dialogs at their buttons,
// the project window's commands, the 3D window, and the version checks.

#include "ShellWorld.h"

#include "engine/clients/ClientServices.h"
#include "engine/project/ProjectServices.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ProjectFile.h"
#include "platform/automation/ClientWindow.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/framework/CVmRegOptions.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/Controls.h"
#include "platform/framework/MainFrame.h"
#include "platform/model3d/CModelData.h"
#include "resources/resource.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"
#include "shell/AutomationObjects.h"
#include "shell/automation/AutomationTestSupport.h"
#include "shell/LongOperation.h"
#include "shell/Model3DWindow.h"
#include "shell/ProjectDialogs.h"
#include "shell/ShellSeams.h"
#include "shell/VersionCheck.h"
#include "shell/WizardDialogs.h"
#include "shell/widgets/CColorButton.h"
#include "shell/widgets/CDlgProgress.h"
#include "TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace shelltest {
namespace fs = std::filesystem;
namespace {

// Each face test compares a QColor exactly, so a button painted one RGB unit away from these
// values still fails; the last case of the stage table uses two further colours inline.
const QColor kLilac(204, 153, 255), kDone(158, 160, 238), kGrey(200, 200, 200), kOrange(255, 192, 0);

// Presses a numbered button of a dialog; the dialog's result (0 while open).
int Press(QDialog& dialog, int id)
{
    auto* button = framework::FindControlAs<QAbstractButton>(&dialog, id);
    EXPECT_NE(button, nullptr) << id;
    if (button) button->click();
    return dialog.result();
}

// Copies the text of each recorded message in the order shown, duplicates included, so tests can
// compare whole sequences; it never clears the record, so callers clear messages.shown before the
// step they check.
std::vector<QString> Shown()
{
    std::vector<QString> texts;
    for (const auto& s : Scripted().messages.shown) texts.push_back(s.text);
    return texts;
}

// Builds the expected text from the same resource id and format arguments the program uses, so
// expectations follow the current language rather than fixed strings.
QString Msg(int id, std::initializer_list<resources::FormatArg> args = {}) { return framework::MessageText(id, args); }

// Yields null when there is no main document or when its first view is of another type. Tests
// fetch it again after an operation because the view can be replaced.
CTRELVAView* ProjectView()
{
    CTRELVADoc* doc = App().GetMainDocument();
    return doc ? dynamic_cast<CTRELVAView*>(doc->FirstView()) : nullptr;
}

// Dereferences the cast unchecked, so it requires the main window to be a CMainFrame.
CMainFrame& MainFrame() { return *dynamic_cast<CMainFrame*>(App().GetMainWnd()); }

// The face of a button as drawn (its middle, clear of the caption's first line).
QColor DrawnFace(QWidget* button)
{
    const QImage image = button->grab().toImage();
    return image.pixelColor(3, image.height() / 2);
}

// Sets an environment variable for one scope. The constructor keeps the earlier value, and the
// destructor writes it back, or unsets the name when none was kept.
class ScopedEnv {
public:
    // The name is held as a raw pointer, so the string passed must outlive this object; callers
    // pass literals.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_.empty()) ::unsetenv(name_);
        else ::setenv(name_, old_.c_str(), 1);
    }

private:
    // Not copied; points at the caller's string.
    const char* name_;
    // The value before construction, or empty when the name was not set.
    std::string old_;
};

// Installs itself as the process-wide client services for its lifetime and puts the previous
// instance back when destroyed. Only Sleep is overridden, to return at once, so waits between
// attempts in the code under test cost no time while every other service keeps its inherited
// behaviour.
class ClientServicesWithoutPause : public ClientServices {
public:
    ClientServicesWithoutPause() : old_(&GetClientServices()) { SetClientServices(this); }
    ~ClientServicesWithoutPause() override { SetClientServices(old_); }
    void Sleep(std::chrono::milliseconds) override {}

private:
    // Restored in the destructor, so instances must be destroyed in the reverse order of their
    // creation, as stack objects are.
    ClientServices* old_;
};

// Each test's modal script captures the test's locals by reference. TearDown drops the script and
// detaches the client window before the base teardown runs, so nothing done there calls into a
// finished test's lambda or posts to its listener.
class Workflow : public ShellTest {
protected:
    void TearDown() override
    {
        Scripted().modals.script = nullptr;
        MainFrame().SetClientWindow(0);
        ShellTest::TearDown();
    }
};

// ---- (a) a new project through the dialogs -----------------------------------------

TEST_F(Workflow, ANewProjectIsConfiguredThroughTheDialogsInitialisedAndSaved)
{
    // A private working folder receives copies of the sample files, so the project files this test
    // writes leave the sources untouched.
    const fs::path dir = WorkDir() / "new-project";
    fs::create_directories(dir);
    const fs::path sample = testenv::SourceDir() / "samples" / "sedan";
    for (const char* f : {"SedanFront.hbx", "SedanRear.hbx", "Engine.txt", "Road.txt", "Wind.txt"})
        fs::copy_file(sample / f, dir / f, fs::copy_options::overwrite_existing);
    // A second file with the same title as Engine.txt but another extension, used to show that the
    // entry keeps only one of two files with the same title.
    fs::copy_file(sample / "Engine.txt", dir / "Engine.ipw", fs::copy_options::overwrite_existing);
    const auto path = [&](const char* f) { return QString::fromStdString((dir / f).string()); };

    // An empty path opens a new project with nothing configured.
    ASSERT_NE(App().OpenDocumentFile({}), nullptr);
    CTRELVAView* view = ProjectView();
    ASSERT_NE(view, nullptr);
    view->UpdateStepButtons();
    // With nothing configured, only button 310 and Exit may be enabled; every other listed step
    // must be disabled.
    for (int id : {310, 311, 313, 320, 318, 322, 329, 1150, 1142, 1144, ID_APP_EXIT})
        EXPECT_EQ(view->GetDlgItem(id)->isEnabled(), id == 310 || id == ID_APP_EXIT) << id;
    EXPECT_EQ(view->Item<CColorButton>(310)->FaceColor(), kLilac);

    QStringList models;
    QStringList targets;
    int entries = 0;
    // The code under test calls this script for each modal dialog in place of an event loop, and
    // the value returned becomes that dialog's result. Dialogs opened from inside a dialog
    // re-enter this same lambda, which is why it dispatches on the dynamic type.
    Scripted().modals.script = [&](QDialog& d) -> int {
        if (auto* config = dynamic_cast<CDlgProjectConfig*>(&d)) {
            EXPECT_EQ(Press(d, IDOK), 0) << "no HBX project yet";
            // Each press opens an entry dialog, which re-enters the script, so two HBX projects
            // are added; the entries counter lets the entry branch tell the first from the second.
            Press(d, 1100);
            Press(d, 1100);
            // Each seat shows whole on one line, under a whole heading.
            QTableWidget* list = config->ProjectList();
            EXPECT_FALSE(list->wordWrap());
            // The column must be at least as wide as the heading's size hint and as the text of
            // each row, which proves that no seat name or heading is cut off.
            EXPECT_GE(list->columnWidth(1), list->horizontalHeader()->sectionSizeHint(1));
            for (int row = 0; row < list->rowCount(); ++row)
                EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance(list->item(row, 1)->text()));
            auto* combo = config->findChild<QComboBox*>(QStringLiteral("1125"));
            for (int i = 0; combo && i < combo->count(); ++i) targets << combo->itemText(i);
            EXPECT_TRUE(combo && combo->isEnabled());
            // Clearing the choice makes the next OK fail its cavity check before a cavity is
            // chosen by name.
            combo->setCurrentIndex(-1);
            EXPECT_EQ(Press(d, IDOK), 0);  // 2122: no target cavity
            combo->setCurrentText(QStringLiteral("Front Cabin-C"));
            return Press(d, IDOK);
        }
        if (auto* entry = dynamic_cast<CDlgHBXProjectConfig*>(&d)) {
            ++entries;
            auto* file = entry->findChild<QLineEdit*>(QStringLiteral("1106"));
            auto* seat = entry->findChild<QComboBox*>(QStringLiteral("1124"));
            // The first entry provokes each of its refusals in turn and then gives the fields
            // needed to accept it.
            if (entries == 1) {
                EXPECT_EQ(Press(d, IDOK), 0);  // 2119: no file
                // Queues the answer of the file dialog that button 1104 opens, so the file is
                // picked without a real dialog.
                Scripted().files.answers.push_back({path("SedanFront.hbx")});
                Press(d, 1104);
                EXPECT_EQ(Press(d, IDOK), 0);  // 2120: no input power
                entry->AddFiles({path("Engine.txt"), path("Engine.ipw"), path("Road.txt")});
                // Two rows, not three: Engine.ipw is dropped because its title matches Engine.txt.
                EXPECT_EQ(entry->FileList()->rowCount(), 2) << "Engine.ipw shares the title of Engine.txt";
                EXPECT_EQ(entry->FileList()->item(0, 0)->text(), "Engine.txt") << "listed in the order picked";
                EXPECT_EQ(entry->FileList()->item(1, 0)->text(), "Road.txt");
                // More files are looked for beside those listed.
                Press(d, 1101);
                // The request records the directory the file dialog was asked to start in; it must
                // be the folder of the last file listed.
                EXPECT_EQ(Scripted().files.requests.back().directory, QFileInfo(path("Road.txt")).absolutePath());
                EXPECT_EQ(Press(d, IDOK), 0);  // 2121: no seat
                entry->findChild<QCheckBox*>(QStringLiteral("1126"))->setChecked(true);
                EXPECT_EQ(Press(d, IDOK), 0);  // 2123: empty user seat
                entry->findChild<QCheckBox*>(QStringLiteral("1126"))->setChecked(false);
                // Seat index 1 is taken here; the second entry is refused when it picks the same
                // index and accepted only at index 2.
                seat->setCurrentIndex(1);
                // Opens the selector, which re-enters the script through the CDlgSelectModel
                // branch, where the listed models are recorded and row 0 is picked.
                Press(d, 1032);  // the model selector
                return Press(d, IDOK);
            }
            // A path typed by hand is taken when the file is there, refused with a word otherwise.
            EXPECT_FALSE(file->isReadOnly());
            // No file of this name was copied into the folder, so the entry refuses it with the
            // not-found message.
            file->setText(path("SedanRaer.hbx"));
            entry->AddFiles({path("Wind.txt")});
            seat->setCurrentIndex(2);
            EXPECT_EQ(Press(d, IDOK), 0);  // not found
            file->setText(path("SedanFront.hbx"));
            seat->setCurrentIndex(1);
            // The title of SedanFront.hbx is already used by the first entry.
            EXPECT_EQ(Press(d, IDOK), 0);  // 2102: same file title
            file->setText(path("SedanRear.hbx"));
            // The file is now new, but seat index 1 is still the first entry's seat.
            EXPECT_EQ(Press(d, IDOK), 0);  // 2108: same seat
            seat->setCurrentIndex(2);
            return Press(d, IDOK);
        }
        if (dynamic_cast<CDlgSelectModel*>(&d)) {
            auto* list = d.findChild<QListWidget*>(QStringLiteral("51601"));
            for (int i = 0; list && i < list->count(); ++i) models << list->item(i)->text();
            if (list) list->setCurrentRow(0);
            return Press(d, IDOK);
        }
        // Any other dialog, including file dialogs that are not scripted, is cancelled.
        return IDCANCEL;
    };
    Scripted().messages.shown.clear();
    // A client listens at its window for the news of the new project.
    constexpr std::uint32_t kClientWindow = 4715;
    // The listener and the main frame are given the same window id, so the frame's notifications
    // reach the listener.
    automation::ClientWindowListener client(kClientWindow);
    MainFrame().SetClientWindow(kClientWindow);
    const fs::path saved = dir / "New.trv";
    // The Save As of the configured project follows the dialogs.
    auto script = Scripted().modals.script;
    Scripted().modals.script = [&, script](QDialog& d) {
        const int result = script(d);
        // The save path is queued only once the configuration dialog has returned. It therefore
        // follows the answers the entry dialogs used and reaches the Save As that comes next.
        if (dynamic_cast<CDlgProjectConfig*>(&d)) Scripted().files.answers.push_back({QString::fromStdString(saved.string())});
        return result;
    };
    // Behind the success message the project window already shows stage 20.
    bool step2Behind2152 = false;
    // Runs at the moment each message is shown. When the success message appears it checks whether
    // button 311 is already enabled, i.e. whether the window was updated before the message rather
    // than after it.
    Scripted().messages.onShow = [&](const QString& text) {
        if (text != Msg(2152)) return;
        CTRELVAView* now = ProjectView();
        step2Behind2152 = now && now->GetDlgItem(311) && now->GetDlgItem(311)->isEnabled();
    };
    view->OnProjectConfig();
    // Cleared before the captured locals go out of scope.
    Scripted().messages.onShow = nullptr;
    EXPECT_TRUE(step2Behind2152);

    // Four models must have been offered in the selector.
    EXPECT_EQ(models.size(), 4) << models.join(",").toStdString();
    EXPECT_GT(targets.size(), 1);
    EXPECT_TRUE(targets.contains(QStringLiteral("Front Cabin-C")));
    // The two 2119 messages come from the configuration dialog's first OK and then the first
    // entry's first OK; the remaining messages follow in the order the script provoked them.
    const std::vector<QString> expected = {Msg(2119), Msg(2119), Msg(2120), Msg(2121), Msg(2123),
                                           Msg(AFX_IDP_FILE_NOT_FOUND, {path("SedanRaer.hbx").toStdString()}),
                                           Msg(2102, {path("SedanFront.hbx").toStdString()}),
                                           Msg(2108, {GetSeatLocationDisplayName(1)}), Msg(2122), Msg(2152)};
    std::vector<QString> shown = Shown();
    // The modeller's own messages, if any, are not part of the chain.
    std::vector<QString> chain;
    for (const QString& s : shown)
        if (std::find(expected.begin(), expected.end(), s) != expected.end()) chain.push_back(s);
    EXPECT_EQ(chain, expected);
    CTRELVADoc* doc = App().GetMainDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetProject()->GetStage(), 20u);
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_EQ(doc->GetProject()->GetHbxProjectGroup()->GetProjectCount(), 2);
    // Two input powers: Engine.txt and Road.txt, with Engine.ipw left out.
    EXPECT_EQ(doc->GetProject()->GetHbxProjectGroup()->GetProject(0)->GetInputPowerCount(), 2);
    const std::string firstPower = doc->GetProject()->GetHbxProjectGroup()->GetProject(0)->GetInputPowerFilePath(0);
    EXPECT_EQ(QFileInfo(QString::fromStdString(firstPower)).fileName(), "Engine.txt") << "the input powers in the order picked";
    view = ProjectView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Tree()->topLevelItem(0), nullptr);
    EXPECT_EQ(view->Tree()->topLevelItem(0)->text(0), QStringLiteral("[0]Base"));
    // The band range ends at the last band, and combo 1109 shows its last item, which matches it.
    EXPECT_EQ(view->BandLast(), doc->GetProject()->GetBandCount() - 1);
    EXPECT_EQ(view->Item<QComboBox>(1109)->currentIndex(), view->Item<QComboBox>(1109)->count() - 1);

    // The client heard of the two saves and then, once, of the new project,
    // each with this program's process id.
    const auto heard = [&client] {
        std::vector<std::int32_t> codes;
        while (const auto m = client.Receive(std::chrono::milliseconds(300))) {
            EXPECT_EQ(m->message, automation::kWmUser);
            EXPECT_EQ(m->lParam, static_cast<std::int32_t>(::getpid()));
            codes.push_back(m->wParam);
        }
        return codes;
    };
    // Exactly three codes in this order; an extra or missing notification fails.
    EXPECT_EQ(heard(), (std::vector<std::int32_t>{57603, 57603, 9222}));
    // A reconfiguration of the initialised project is no new project: no news.
    Scripted().modals.script = [&](QDialog& d) { return dynamic_cast<CDlgProjectConfig*>(&d) ? Press(d, IDOK) : IDCANCEL; };
    view->OnProjectConfig();
    EXPECT_EQ(doc->GetProject()->GetStage(), 20u);
    // Nothing arrives within the 300 ms wait, so the reconfiguration posted no notification.
    EXPECT_TRUE(heard().empty());
}

TEST_F(Workflow, AModelSelectorThatCannotReadTheModelSaysSoAndLeavesTheChoice)
{
    // The empty subfolder is used as a registration path under which nothing is registered.
    const fs::path dir = WorkDir() / "unreadable-models";
    const fs::path noModeller = dir / "no-modeller";
    fs::create_directories(noModeller);
    const fs::path sample = testenv::SourceDir() / "samples" / "sedan";
    fs::copy_file(sample / "SedanFront.hbx", dir / "SedanFront.hbx", fs::copy_options::overwrite_existing);
    // A file that exists but does not hold a model.
    std::ofstream(dir / "Broken.hbx") << "not a model\n";
    struct Case {
        const char* what;
        fs::path file;
        // Left empty, TRELVA_AUTOMATION_PATH is not set for that case.
        fs::path registrations;  // empty: the program's own
    };
    const std::vector<Case> cases = {
        {"a file that is no model", dir / "Broken.hbx", {}},
        {"a file that is not there", dir / "Missing.hbx", {}},
        {"no modeller to start", dir / "SedanFront.hbx", noModeller},
    };
    // Installed once for all cases, so attempts to reach or start the modeller do not pause
    // between tries.
    ClientServicesWithoutPause noPause;
    for (const Case& c : cases) {
        // Set only for the third case and destroyed at the end of each iteration, so the variable
        // is restored before the next case.
        std::optional<ScopedEnv> registrations;
        if (!c.registrations.empty()) registrations.emplace("TRELVA_AUTOMATION_PATH", c.registrations.string());
        CMElement root;
        CHBXProject earlier(&root);
        earlier.SetFilePath((dir / "SedanFront.hbx").string());
        earlier.SetSeatLocationNumber(1);
        // The earlier choice, model index 2 named "Trim Variant", must survive a selector that
        // cannot read the file.
        earlier.SetModelIndex(2);
        earlier.SetModelName("Trim Variant");
        QStringList paths;
        // Built directly with no parent and an empty path list, then put in edit mode on the
        // earlier project.
        CDlgHBXProjectConfig entry(nullptr, &root, paths);
        entry.SetProject(&earlier);
        entry.SetEditMode(1);
        int listed = -1;
        bool okEnabled = true;
        QString shownModel;
        // When the entry itself is shown, the script types the case's file, opens the selector,
        // reads the model label back, and cancels.
        Scripted().modals.script = [&](QDialog& d) -> int {
            if (&d == &entry) {
                entry.findChild<QLineEdit*>(QStringLiteral("1106"))->setText(QString::fromStdString(c.file.string()));
                Press(d, 1032);
                shownModel = entry.GetDlgItemText(51101);
                return IDCANCEL;
            }
            // Records how many models are listed and whether OK is enabled. Pressing a disabled OK
            // leaves the result at 0, so the branch then returns IDCANCEL.
            if (dynamic_cast<CDlgSelectModel*>(&d)) {
                auto* list = d.findChild<QListWidget*>(QStringLiteral("51601"));
                listed = list ? list->count() : -1;
                okEnabled = framework::FindControl(&d, IDOK)->isEnabled();
                Press(d, IDOK);
                return d.result() ? d.result() : IDCANCEL;
            }
            return IDCANCEL;
        };
        Scripted().messages.shown.clear();
        // Runs through the script rather than a real event loop.
        entry.DoModal();
        // Every case ends with message 2125 alone, whatever stopped the read.
        EXPECT_EQ(Shown(), std::vector<QString>{Msg(2125)}) << c.what;
        EXPECT_EQ(listed, 0) << c.what;
        EXPECT_FALSE(okEnabled) << c.what;
        // Both fields still hold the earlier choice after the selector was left without a model.
        EXPECT_EQ(entry.modelIndex, 2) << c.what;
        EXPECT_EQ(entry.modelName, QStringLiteral("Trim Variant")) << c.what;
        EXPECT_EQ(shownModel, QStringLiteral("Trim Variant")) << c.what;
    }
}

TEST_F(Workflow, TheTargetCavityCanBeTypedAndIsReadAgainAfterAFailedRead)
{
    const fs::path dir = WorkDir() / "cavities-again";
    fs::create_directories(dir);
    const fs::path sample = testenv::SourceDir() / "samples" / "sedan";
    for (const char* f : {"SedanFront.hbx", "Engine.txt"})
        fs::copy_file(sample / f, dir / f, fs::copy_options::overwrite_existing);
    // A file the entry takes (it is there) and the modeller cannot open.
    std::ofstream(dir / "Broken.hbx") << "not a model\n";
    const auto path = [&](const char* f) { return QString::fromStdString((dir / f).string()); };
    // Opening with an empty path starts a new project; if that fails, doc stays null and the
    // assertion stops the test.
    CTRELVADoc* doc = App().OpenDocumentFile({}) ? App().GetMainDocument() : nullptr;
    ASSERT_NE(doc, nullptr);

    // Built directly on the main window and made editable, so its DoModal goes through the script
    // below.
    CDlgProjectConfig config(App().GetMainWnd());
    config.SetEditable(1);
    QStringList afterFailure, afterChoice;
    std::vector<QString> okAfterFailure;
    int entries = 0;
    Scripted().modals.script = [&](QDialog& d) -> int {
        // The cavity combo starts editable but disabled, since no HBX project has been entered
        // yet.
        if (&d == &config) {
            auto* combo = config.findChild<QComboBox*>(QStringLiteral("1125"));
            EXPECT_TRUE(combo->isEditable()) << "editable as its template";
            EXPECT_FALSE(combo->isEnabled());
            // The first entry names a file the modeller cannot open.
            Press(d, 1100);
            // Reading cavities from the broken file must yield no items, yet the combo is enabled
            // so that a name can still be typed.
            for (int i = 0; i < combo->count(); ++i) afterFailure << combo->itemText(i);
            EXPECT_TRUE(combo->isEnabled());
            Scripted().messages.shown.clear();
            // OK with an empty list and no name is refused with 2122, recorded for the check after
            // DoModal.
            EXPECT_EQ(Press(d, IDOK), 0);
            okAfterFailure = Shown();
            // The entry's file chosen again: the list is read from it.
            config.ProjectList()->selectRow(0);
            Press(d, 1106);
            for (int i = 0; i < combo->count(); ++i) afterChoice << combo->itemText(i);
            // A name of the user's own is typed.
            combo->setEditText(QStringLiteral("Typed Cavity-C"));
            return Press(d, IDOK);
        }
        if (auto* entry = dynamic_cast<CDlgHBXProjectConfig*>(&d)) {
            ++entries;
            // The first pass names the broken file and the second the readable one, so the one
            // entry ends up pointing at SedanFront.hbx.
            entry->findChild<QLineEdit*>(QStringLiteral("1106"))->setText(path(entries == 1 ? "Broken.hbx" : "SedanFront.hbx"));
            // Only the first pass adds an input power and picks a seat; the second OK, on the same
            // entry, is accepted without setting them again.
            if (entries == 1) {
                entry->AddFiles({path("Engine.txt")});
                entry->findChild<QComboBox*>(QStringLiteral("1124"))->setCurrentIndex(1);
            }
            return Press(d, IDOK);
        }
        return IDCANCEL;
    };
    EXPECT_EQ(config.DoModal(), IDOK);
    EXPECT_EQ(entries, 2);
    EXPECT_TRUE(afterFailure.isEmpty()) << afterFailure.join(",").toStdString();
    EXPECT_EQ(okAfterFailure, std::vector<QString>{Msg(2122)});
    EXPECT_TRUE(afterChoice.contains(QStringLiteral("Front Cabin-C"))) << afterChoice.join(",").toStdString();
    EXPECT_EQ(doc->GetProject()->GetTargetCavityName(), "Typed Cavity-C");
    ASSERT_EQ(doc->GetProject()->GetHbxProjectGroup()->GetProjectCount(), 1);
    EXPECT_EQ(doc->GetProject()->GetHbxProjectGroup()->GetProject(0)->GetFilePath(), (dir / "SedanFront.hbx").string());
}

// ---- (a2) an initialisation or an update that does not complete ---------------------

// The project window's first step (1. Project), as the user presses it.
int PressFirstStep()
{
    ProjectView()->OnProjectConfig();
    return 0;
}

// What the first step configured, in a project (in memory or read back from its file).
struct Configured {
    unsigned stage;
    int bands;
    std::vector<int> inputPowers;  // per HBX project
    std::string target;
    bool operator==(const Configured&) const = default;
};
// Reads the stage, band count and target name, then one input-power count per HBX project in group
// order; a missing group leaves the list empty.
Configured ConfigurationOf(const CTRELVAProject& project)
{
    Configured c{project.GetStage(), project.GetBandCount(), {}, project.GetTargetCavityName()};
    const CHBXProjectGroup* group = project.GetHbxProjectGroup();
    for (int i = 0; group && i < group->GetProjectCount(); ++i) c.inputPowers.push_back(group->GetProject(i)->GetInputPowerCount());
    return c;
}
// Found by argument-dependent lookup, so googletest prints a Configured value readably when a
// comparison fails.
void PrintTo(const Configured& c, std::ostream* out)
{
    *out << "stage " << c.stage << ", " << c.bands << " bands, target " << c.target << ", input powers";
    for (int n : c.inputPowers) *out << " " << n;
}

// A cancelled initialisation or update loses nothing the user configured: the
// project stays as configured (a new one at stage 10, with nothing half
// imported), marked modified; the first step shows the configuration again
// (and offers to apply an update again), and leaving asks to save it. The
// progress window's Cancel and Exit -> Yes alike.
TEST_F(Workflow, ACancelledInitialisationOrUpdateKeepsTheConfigurationAndLeavingAsksToSaveIt)
{
    // update selects the update path over a new initialisation; leave closes the main window in
    // place of pressing the progress window's Cancel.
    struct Case {
        const char* name;
        bool update;
        bool leave;
    };
    const Case cases[] = {
        {"initialisation, Cancel", false, false},
        {"initialisation, Exit", false, true},
        {"update, Cancel", true, false},
        {"update, Exit", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leave case ends the program. Before the next case the program is restarted when the
        // main window is hidden and no main document is open.
        if (!App().GetMainWnd()->isVisible() && !App().GetMainDocument()) RestartProgram();
        App().GetMainWnd()->show();
        const fs::path file = c.update ? FreshSedanCopy() : ConfiguredSedanCopy();
        CTRELVADoc* doc = Open(file);
        ASSERT_NE(doc, nullptr);
        // Captured before the first step runs, so any half-done import would show up as a
        // difference.
        Configured wanted = ConfigurationOf(*doc->GetProject());
        if (c.update) {
            // Up to date, it has nothing to apply.
            bool offered = true;
            Scripted().modals.script = [&](QDialog& d) {
                // Read as the dialog opens; false means there is nothing for an update to apply.
                if (auto* config = dynamic_cast<CDlgProjectConfig*>(&d)) offered = config->IsChanged();
                return IDCANCEL;
            };
            PressFirstStep();
            EXPECT_FALSE(offered);
        }
        // The user's configuration: a new project's as it stands; for the
        // update a third input power at the front seat (Apply: Yes).
        const QString wind = QString::fromStdString((file.parent_path() / "models" / "Wind.txt").string());
        Scripted().modals.script = [&](QDialog& d) -> int {
            if (auto* config = dynamic_cast<CDlgProjectConfig*>(&d)) {
                if (c.update) {
                    // For the update, reopening the first entry sends the script through the entry
                    // branch, which adds Wind.txt as a third input power; the initialisation just
                    // presses OK.
                    config->ProjectList()->selectRow(0);
                    Press(d, 1106);
                }
                return Press(d, IDOK);
            }
            if (auto* entry = dynamic_cast<CDlgHBXProjectConfig*>(&d)) {
                entry->AddFiles({wind});
                return Press(d, IDOK);
            }
            return IDCANCEL;
        };
        // Only the update changes what is expected: the first project now has three input powers.
        if (c.update) wanted.inputPowers[0] = 3;
        // Cleared so that a modified flag after the cancel can only come from the cancel itself.
        doc->SetModifiedFlag(false);
        Scripted().messages.shown.clear();
        Scripted().messages.answers.clear();  // every question: Yes
        bool stopped = false;
        // The callback can run several times while the operation runs. stopped makes it act only
        // once, on the first call that finds both the progress window and a running long
        // operation.
        WhileRunning(PressFirstStep, [&] {
            CDlgProgress* progress = CDlgProgress::GetProgress();
            if (stopped || !progress || !shell::LongOperation::IsRunning()) return;
            stopped = true;
            // Closing the main window mid-operation raises the leave question, which is answered
            // Yes because the answers queue is empty.
            if (c.leave) App().GetMainWnd()->close();
            else framework::FindControlAs<QAbstractButton>(progress, IDCANCEL)->click();
        });
        Scripted().modals.script = nullptr;
        ASSERT_TRUE(stopped);
        std::vector<QString> expected;
        // The messages expected in order: the update's 2188 first, then, when leaving, the
        // question about the running operation, then 2149 and 2151.
        if (c.update) expected.push_back(Msg(2188));
        // The question names the operation and what its cancel leaves.
        if (c.leave) expected.push_back(Msg(c.update ? IDS_LEAVE_DURING_UPDATE : IDS_LEAVE_DURING_INITIALISATION));
        expected.insert(expected.end(), {Msg(2149), Msg(2151)});
        if (c.leave) {
            // The program leaves once the operation is done, asking to save the configuration.
            EXPECT_TRUE(QTest::qWaitFor([] { return !App().GetMainDocument(); }, 10000)) << "the program stayed";
            std::vector<QString> shown = Shown();
            // One message beyond the expected ones must be the save prompt, shown last and
            // identified by the project's file name in its text.
            ASSERT_EQ(shown.size(), expected.size() + 1) << "no save prompt";
            EXPECT_NE(shown.back().indexOf(QFileInfo(QString::fromStdString(file.string())).fileName()), -1)
                << "not the save prompt: " << shown.back().toStdString();
            shown.pop_back();
            EXPECT_EQ(shown, expected);
            // The next run opens it as saved.
            RestartProgram();
            App().GetMainWnd()->show();
            doc = Open(file);
            ASSERT_NE(doc, nullptr);
        } else {
            EXPECT_EQ(Shown(), expected);
            ASSERT_EQ(App().GetMainDocument(), doc);
            EXPECT_TRUE(doc->IsModified()) << "closing would drop the configuration without a word";
        }
        EXPECT_EQ(ConfigurationOf(*doc->GetProject()), wanted);
        // The first step shows the configuration again; an update not made is
        // offered again, also in the next run.
        int rows = -1;
        bool offered = false;
        Scripted().modals.script = [&](QDialog& d) {
            if (auto* config = dynamic_cast<CDlgProjectConfig*>(&d)) {
                rows = config->ProjectList()->rowCount();
                offered = config->IsChanged();
            }
            return IDCANCEL;
        };
        // Opens the first step directly and cancels it, checking what it shows without changing
        // the project.
        ProjectView()->OnProjectConfig();
        Scripted().modals.script = nullptr;
        // Two rows, as for the sample configuration, in every case.
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(offered, c.update);
        EXPECT_EQ(ConfigurationOf(*doc->GetProject()), wanted) << "after the dialog's Cancel";
    }
}

// The initialisation saves the project at its end; when another program
// wrote the file meanwhile the save asks first, and Cancel there keeps the
// initialised project open, marked modified, and says it was not saved.
TEST_F(Workflow, CancelAtTheSaveQuestionAfterTheInitialisationKeepsTheInitialisedProjectOpen)
{
    const fs::path file = ConfiguredSedanCopy();
    CTRELVADoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    // An unchanged OK starts the initialisation.
    Scripted().modals.script = [](QDialog& d) { return dynamic_cast<CDlgProjectConfig*>(&d) ? Press(d, IDOK) : IDCANCEL; };
    Scripted().messages.shown.clear();
    bool written = false;
    // On the first pass that finds the progress window, appends bytes to the project file so it
    // differs from what was read, then queues Cancel as the answer to the next question.
    WhileRunning(PressFirstStep, [&] {
        if (written || !CDlgProgress::GetProgress()) return;
        written = true;
        std::ofstream(file, std::ios::binary | std::ios::app) << "another program";
        Scripted().messages.answers = {IDCANCEL};
    });
    Scripted().modals.script = nullptr;
    ASSERT_TRUE(written);
    const std::vector<QString> shown = Shown();
    // Exactly two messages: the question about the changed file and the notice that nothing was
    // saved.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("was changed by another program"))) << shown[0].toStdString();
    EXPECT_EQ(shown[1], Msg(IDS_DONE_NOT_SAVED));
    // Still at stage 20, kept in memory with the modified flag set.
    EXPECT_EQ(doc->GetProject()->GetStage(), 20u);
    EXPECT_TRUE(doc->IsModified());
}

// ---- (b) the step buttons by stage -------------------------------------------------

TEST_F(Workflow, StepButtonsFollowTheStage)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    CTRELVAView* view = ProjectView();
    ASSERT_NE(view, nullptr);
    struct Case {
        unsigned stage;
        std::vector<std::pair<int, QColor>> faces;  // enabled buttons and their faces
        std::vector<int> disabled;
    };
    // Each stage lists its enabled buttons with expected faces and some buttons that must be
    // disabled and grey. For example, at stage 24 button 313 shows kDone and 320 kLilac while 322
    // and 318 are grey; from stage 20 to 40 the pattern moves one button along each time.
    const std::vector<Case> cases = {
        {20, {{310, kDone}, {311, kLilac}}, {313, 320, 322, 318, 329, 1150, 1142, 1144}},
        {22, {{311, kDone}, {313, kLilac}}, {320, 322}},
        {24, {{313, kDone}, {320, kLilac}}, {322, 318}},
        {30, {{320, kDone}, {322, kLilac}}, {318, 329}},
        {40, {{322, kDone}, {318, kLilac}}, {329, 1150}},
        {42, {{318, kDone}, {329, kOrange}}, {1150, 1142, 1144}},
        {50, {{329, kOrange}, {1150, kLilac}, {1142, QColor(153, 204, 255)}, {1144, QColor(50, 160, 50)}, {ID_APP_EXIT, kDone}}, {}},
    };
    for (const Case& c : cases) {
        doc->GetProject()->SetStage(c.stage);
        // Setting the stage changes only the model; updating the views redraws the buttons for it.
        doc->UpdateAllViews(nullptr, 0);
        for (auto [id, face] : c.faces) {
            EXPECT_TRUE(view->GetDlgItem(id)->isEnabled()) << c.stage << " " << id;
            EXPECT_EQ(view->Item<CColorButton>(id)->FaceColor(), face) << c.stage << " " << id;
            // The painted pixel is checked too, because a correct property could still be drawn in
            // another colour.
            EXPECT_EQ(DrawnFace(view->GetDlgItem(id)), face) << c.stage << " " << id;
        }
        for (int id : c.disabled) {
            EXPECT_FALSE(view->GetDlgItem(id)->isEnabled()) << c.stage << " " << id;
            EXPECT_EQ(view->Item<CColorButton>(id)->FaceColor(), kGrey) << c.stage << " " << id;
        }
    }
}

// ---- (c) the project window's commands ---------------------------------------------

TEST_F(Workflow, CommentEditMarksTheProjectModifiedAndExportNamesTheSelectedCase)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    CTRELVAView* view = ProjectView();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(doc->IsModified());
    // Column 3 of the Base's row edits its comment. The edit is written into the Base case and
    // marks the document modified.
    view->Tree()->topLevelItem(0)->setText(3, QStringLiteral("first try"));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetProject()->GetProcess(PROC_BASE)->GetComment(), "first try");

    // The Base is never exported, whatever is selected after a rebuild.
    view->FillProcessTree();
    framework::CmdUI ui(1149);
    // Routes the update query for command 1149; Enabled() is empty unless a handler set it, so the
    // expected value also proves that a handler ran.
    view->OnCmdMsg(1149, &ui);
    EXPECT_EQ(ui.Enabled(), std::optional<bool>(false));
    Scripted().messages.shown.clear();
    // Called directly in spite of the disabled state: it must show nothing, not even a refusal.
    view->OnExportModels();
    EXPECT_TRUE(Scripted().messages.shown.empty());
}

// Every file of a project folder but those of its "Work" folder, with its bytes.
std::map<fs::path, std::string> FilesOutsideWork(const fs::path& dir)
{
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const fs::path relative = fs::relative(e.path(), dir);
        if (!e.is_regular_file() || *relative.begin() == "Work") continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The direct entries of Work, sorted so they can be compared with an ordered list; empty when Work
// does not exist.
std::vector<std::string> WorkFiles(const fs::path& dir)
{
    std::vector<std::string> names;
    if (fs::exists(dir / "Work"))
        for (const auto& e : fs::directory_iterator(dir / "Work")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Workflow, TheExportWritesOneCopyPerModelNamedByCaseAndFileAndLeavesTheWorkingCopies)
{
    const fs::path file = FreshSedanCopy();
    const fs::path dir = file.parent_path();
    CTRELVADoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    CTRELVAProject* project = doc->GetProject();
    CProcess* base = project->GetProcess(PROC_BASE);
    // Two new children of the Base; only the second is marked calculated.
    CProcess* uncalculated = base->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    CProcess* calculated = base->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    calculated->SetCalculated(1);
    CTRELVAView* view = ProjectView();
    ASSERT_NE(view, nullptr);

    // Enabled only for a numbered, calculated case.
    for (auto [process, enabled] : {std::pair{base, false}, {uncalculated, false}, {calculated, true}}) {
        project->SetCurrentProcessId(static_cast<unsigned>(process->GetNumber()));
        doc->UpdateAllViews(nullptr, 9216);
        ASSERT_EQ(view->GetSelectedProcess(), process);
        framework::CmdUI ui(1149);
        view->OnCmdMsg(1149, &ui);
        EXPECT_EQ(ui.Enabled(), std::optional<bool>(enabled)) << process->GetName();
    }

    // Snapshot of every file outside Work before the export.
    const auto before = FilesOutsideWork(dir);
    Scripted().messages.shown.clear();
    // Yes for the confirmation the export asks first.
    Scripted().messages.answers = {IDYES};
    view->OnExportModels();
    // "[n]" and the whole name of the model file the modeller works on (the
    // working copy of each HBX project), one file per HBX project, in the
    // "Work" folder; the message of success names the folder and the files.
    // The working copies are left as they were.
    const std::string n = "[" + std::to_string(calculated->GetNumber()) + "]";
    const std::vector<std::string> written = {n + "[TRELVA]SedanFront.hbx", n + "[TRELVA]SedanRear.hbx"};
    const std::vector<QString> asked = {
        Msg(2186, {calculated->GetName()}),
        Msg(IDS_MODELS_EXPORTED, {calculated->GetName(), (dir / "Work").string(), written[0] + "\n" + written[1]})};
    EXPECT_EQ(Shown(), asked);
    EXPECT_EQ(WorkFiles(dir), written);
    for (const std::string& name : WorkFiles(dir)) EXPECT_GT(fs::file_size(dir / "Work" / name), 0u) << name;
    // Exact byte equality: the export must not have written any working copy.
    EXPECT_TRUE(FilesOutsideWork(dir) == before) << "a working copy changed";

    // The engine's own export of a case (the case update's road) writes no
    // named copy: it changes and saves the working copies.
    ASSERT_NE(::project::GetCalcHooks(), nullptr);
    // The engine's export returns 1 and adds no file to Work; the two files are those of the
    // earlier export.
    EXPECT_EQ(::project::GetCalcHooks()->ExportModels(*project, *calculated), 1);
    EXPECT_EQ(WorkFiles(dir).size(), 2u);
    EXPECT_FALSE(FilesOutsideWork(dir) == before) << "the working copies were not saved";

    // So does the automation method, for the current case.
    fs::remove_all(dir / "Work");
    const auto saved = fs::last_write_time(dir / "[TRELVA]SedanFront.hbx");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The document's automation object runs the method on the current case; boolValue must be -1.
    EXPECT_EQ(automation_test::Method(shell::MakeDocumentDispatch(*doc), "ExportProcessModel").boolValue(), -1);
    EXPECT_TRUE(WorkFiles(dir).empty());
    // The working copy was rewritten, while Work stays empty.
    EXPECT_GT(fs::last_write_time(dir / "[TRELVA]SedanFront.hbx"), saved);
}

TEST_F(Workflow, AnInitialisationNotYetSavedAsksOnClose)
{
    // What a client's InitializeProject runs, and what a new project runs
    // before its second save (which may fail).
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(false);
    // ReloadProject must return 1 and leave the document modified even though the flag was cleared
    // just before.
    ASSERT_EQ(doc->ReloadProject(), 1);
    EXPECT_TRUE(doc->IsModified());
    // Cancel at the save question makes SaveModified return false, keeping the document open; the
    // answer queue is emptied afterwards.
    Scripted().messages.answers = {IDCANCEL};
    EXPECT_FALSE(doc->SaveModified());
    Scripted().messages.answers.clear();
}

TEST_F(Workflow, DeletingACaseWithItsWindowsOpenReloadsThemAndMakesTheBaseCurrent)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    CTRELVAProject* project = doc->GetProject();
    CProcess* child = project->GetProcess(PROC_BASE)->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    project->SetCurrentProcessId(static_cast<unsigned>(child->GetNumber()));
    // Makes the child current and updates the views so that the tree selects it.
    doc->UpdateAllViews(nullptr, 9216);
    CTRELVAView* view = ProjectView();
    ASSERT_EQ(view->GetSelectedProcess(), child) << "the current case stays selected after a rebuild";
    // The per-part and dissipation windows, each holding the case.
    const std::vector<CTRELVADataDoc*> windows = {
        dynamic_cast<CTRELVADataDoc*>(App().OpenSingletonWindow(IDR_PARTSTLDAMP)),
        App().OpenStTlDataWindow(0, 0),
        App().OpenDlfDataWindow(IDR_SIPDATA, 0),
        App().OpenDlfDataWindow(IDR_PANELDATA, 0),
    };
    for (CTRELVADataDoc* w : windows) {
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->GetProcess(PROC_CURRENT), child);
    }
    // The dialogs hear of the deletion while the case is still there.
    struct DialogsOfTheCase : shell::DialogServices {
        CTRELVAProject* project = nullptr;
        std::vector<std::string> deleting;
        void OnProcessDeleting(CProcess& p) override
        {
            if (project->FindProcessById(static_cast<unsigned>(p.GetNumber())) == &p) deleting.push_back(p.GetName());
        }
    } dialogs;
    dialogs.project = project;
    // The services already installed are kept and put back right after the delete, so the local
    // object is never used beyond this block.
    shell::DialogServices& installed = shell::Dialogs();
    shell::SetDialogServices(&dialogs);
    const std::string name = child->GetName();
    doc->SetModifiedFlag(false);
    // Yes confirms the deletion.
    Scripted().messages.answers = {IDYES};
    view->OnDeleteProcess();
    shell::SetDialogServices(&installed);
    EXPECT_EQ(dialogs.deleting, std::vector<std::string>{name});
    // The case is still in the file: closing asks (Cancel keeps the document).
    EXPECT_TRUE(doc->IsModified());
    Scripted().messages.answers = {IDCANCEL};
    EXPECT_FALSE(doc->SaveModified());
    // After the delete the current case id is 0, the Base, and the bar and every data window
    // follow it.
    EXPECT_EQ(project->GetCurrentProcessId(), 0u);
    EXPECT_EQ(MainFrame().WizardBar().ProcessName(), QStringLiteral("[0]Base"));
    for (CTRELVADataDoc* w : windows) EXPECT_EQ(w->GetProcess(PROC_CURRENT), project->GetProcess(PROC_BASE));
    App().OnIdle();
}

TEST_F(Workflow, ManualCaseKindIsAskedAndMadeCurrent)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    // The stage is set to 50 before the command.
    doc->GetProject()->SetStage(50);
    QString prompt;
    Scripted().modals.script = [&](QDialog& d) {
        // Any dialog other than the kind choice is cancelled.
        if (!dynamic_cast<CDlgSelManualTlIl*>(&d)) return IDCANCEL;
        // Reads the label through its text property, so the check does not depend on the widget's
        // class.
        prompt = d.findChild<QWidget*>(QStringLiteral("51101"))->property("text").toString();
        // Ticks choice 51702 before OK; the new current case must then be of the manual IL kind.
        d.findChild<QAbstractButton*>(QStringLiteral("51702"))->setChecked(true);
        return Press(d, IDOK);
    };
    ProjectView()->OnManualTlIl();
    EXPECT_EQ(prompt, Msg(2168, {std::string("[0]Base")}));
    CProcess* current = doc->GetProject()->GetProcess(PROC_CURRENT);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetKind(), ET_PROCESS_MANUAL_IL);
}

// ---- (d) the workflow bar, its step dialogs and the 3D window ----------------------

TEST_F(Workflow, TheBarIsGreyWithoutAProjectAndColouredFromStageTwenty)
{
    CTRELVAWizardBar& bar = MainFrame().WizardBar();
    // The bar updates on idle, so each colour check follows an idle pass.
    App().OnIdle();
    // With no project, none of these bar buttons is lilac.
    for (int id : {323, 326, 315, 317, 319}) EXPECT_NE(bar.Button(id)->FaceColor(), kLilac) << id;
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    App().OnIdle();
    for (int id : {323, 326, 315, 317}) EXPECT_EQ(bar.Button(id)->FaceColor(), kLilac) << id;
    EXPECT_EQ(bar.Button(319)->FaceColor(), kOrange);
    EXPECT_EQ(bar.ProcessName(), QStringLiteral("[0]Base"));

    // 326: the choice opens below its button; TL/damping opens window 118.
    QPoint at, below;
    // Records where the choice opened and the global point just below button 326, then picks
    // 51202.
    Scripted().modals.script = [&](QDialog& d) {
        if (!dynamic_cast<CDlgWizSelAcStType*>(&d)) return IDCANCEL;
        at = d.pos();
        QWidget* button = bar.Button(326);
        below = button->mapToGlobal(QPoint(0, button->height()));
        return Press(d, 51202);
    };
    // A null CmdUI runs the command rather than querying its state.
    MainFrame().OnCmdMsg(326, nullptr);
    EXPECT_EQ(at, below);
    EXPECT_NE(App().GetOpenDocument(IDR_PARTSTLDAMP), nullptr);
    // TL/AC opens window 112.
    Scripted().modals.script = [&](QDialog& d) { return Press(d, 51201); };
    MainFrame().OnCmdMsg(326, nullptr);
    ASSERT_NE(App().GetOpenDocument(IDR_PARTSTLAC), nullptr);
    App().GetOpenDocument(IDR_PARTSTLAC)->OnCloseDocument();
    // The close box counts as Cancel: nothing opens.
    Scripted().modals.script = [&](QDialog& d) {
        d.close();
        return d.result();
    };
    // The damping window is closed first, so the two null checks after the command mean that
    // nothing new opened.
    App().GetOpenDocument(IDR_PARTSTLDAMP)->OnCloseDocument();
    MainFrame().OnCmdMsg(326, nullptr);
    EXPECT_EQ(App().GetOpenDocument(IDR_PARTSTLDAMP), nullptr);
    EXPECT_EQ(App().GetOpenDocument(IDR_PARTSTLAC), nullptr);

    // Closing the project leaves no case named in the bar.
    ASSERT_TRUE(App().CloseMainDocument());
    App().OnIdle();
    EXPECT_TRUE(bar.ProcessName().isEmpty());
}

TEST_F(Workflow, The3DWindowDrawsTheModelAndHighlightsByName)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    // Command 330 opens the 3D window on the project's model.
    MainFrame().OnCmdMsg(330, nullptr);
    auto* model = dynamic_cast<CTRELVA3DModelDoc*>(App().GetOpenDocument(IDR_3DMODEL));
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetModelData(), nullptr);
    auto* view = dynamic_cast<CTRELVA3DModelView*>(model->FirstView());
    ASSERT_NE(view, nullptr);
    // A fixed size gives the grab a known area to sample.
    view->resize(400, 400);
    const CModelData& data = *model->GetModelData();
    // A plate drawn nearest the viewer: its polygon's centre shows its colour.
    int plate = -1;
    // Finds the first subsystem of plate kind; the assertion fails if the model has none.
    for (int i = 0; i < static_cast<int>(data.GetSubsystems().size()) && plate < 0; ++i)
        if (data.GetSubsystems()[i].kind == model3d::SubsystemKind::Plate) plate = i;
    ASSERT_GE(plate, 0);
    // Selects the plate by its name alone.
    model->SetSelection(CVmSubsystemTable(std::vector<std::string>{data.GetSubsystems()[plate].name}));
    model->UpdateAllViews(0);
    const QImage image = view->grab().toImage();
    int lit = 0;
    // Every second pixel in each direction, a quarter of the image, is enough to find a filled
    // polygon in the highlight colour.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) lit += image.pixelColor(x, y) == CTRELVA3DModelView::kHighlightColour;
    EXPECT_GT(lit, 0) << "the highlighted plate shows";
    // After default colours no sampled pixel may still show the highlight colour.
    model->SetDefaultColors();
    model->UpdateAllViews(0);
    const QImage plain = view->grab().toImage();
    lit = 0;
    for (int y = 0; y < plain.height(); y += 2)
        for (int x = 0; x < plain.width(); x += 2) lit += plain.pixelColor(x, y) == CTRELVA3DModelView::kHighlightColour;
    EXPECT_EQ(lit, 0);

    // The close box hides it; 330 shows it again.
    framework::ChildFrame* frame = model->FirstFrame();
    frame->close();
    EXPECT_TRUE(frame->isHidden());
    MainFrame().OnCmdMsg(330, nullptr);
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(App().GetOpenDocument(IDR_3DMODEL), model);

    // A replaced model element is never drawn from the old one.
    doc->GetProject()->DeleteChild(doc->GetProject()->FindOneChild(CModelData::kElementType));
    EXPECT_EQ(model->GetModelData(), nullptr);
    view->grab();
}

TEST_F(Workflow, ALanguageSwitchKeepsTheCaseNameInTheBar)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    App().OnIdle();
    // The switch rebuilds the bar and the tree, and both must still name the Base.
    ASSERT_TRUE(App().SetLanguage(17));
    EXPECT_EQ(MainFrame().WizardBar().ProcessName(), QStringLiteral("[0]Base"));
    ASSERT_NE(ProjectView(), nullptr);
    EXPECT_EQ(ProjectView()->Tree()->topLevelItem(0)->text(0), QStringLiteral("[0]Base"));
    // A long name stays whole in the rebuilt bar.
    CProcess* child = doc->GetProject()->GetProcess(PROC_BASE)->CreateChildProcess(ET_PROCESS_AUTO, 0);
    doc->GetProject()->SetCurrentProcessId(static_cast<unsigned>(child->GetNumber()));
    MainFrame().OnCurrentProcessChanged();
    const QString longName = QString::fromStdString(child->GetName());
    ASSERT_TRUE(App().SetLanguage(9));
    const auto* label = framework::FindControlAs<QLabel>(&MainFrame().WizardBar(), 1135);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), longName);
    // A width at least the size hint means the rebuilt label shows the name uncut.
    EXPECT_GE(label->width(), label->sizeHint().width());
}

// ---- (e) version checks ------------------------------------------------------------

std::vector<QString> Warnings2105()
{
    // Keeps only messages that contain one of the two required build strings of the expected
    // warnings, so other messages shown at the check are ignored.
    std::vector<QString> texts;
    for (const QString& s : Shown())
        if (s.contains(QStringLiteral("2.6.1 build(")) || s.contains(QStringLiteral("4.3.22 build("))) texts.push_back(s);
    return texts;
}

TEST_F(Workflow, OldOrMissingProductsAreReportedAndAFaultyVersionReadDoesNotStopTheStart)
{
    ClientServicesWithoutPause noPause;
    // Companions at an older build and no modeller registered.
    const fs::path reg = WorkDir() / "old-companions";
    fs::create_directories(reg);
    const fs::path binary = testenv::BinaryDir();
    const std::string companion = (binary / "servers" / "companions" / "trelva-companion").string();
    // Runs the companion binary to register its servers under reg with older build strings; a
    // nonzero exit fails at once.
    ASSERT_EQ(std::system((companion + " --register " + reg.string() +
                           " --hbxpp-version '2.6.0 build(2549)' --orv-version '2.6.0 build(2549)'").c_str()),
              0);
    {
        // The registration path applies only inside this block.
        ScopedEnv path("TRELVA_AUTOMATION_PATH", reg.string());
        Scripted().messages.shown.clear();
        shell::CheckProductVersions();
        // Three warnings in order: two for the older companions and one for the modeller, which,
        // not being registered, is reported as "N/A".
        const std::vector<QString> expected = {
            Msg(2105, {"ORV II", "2.6.0 build(2549)", "2.6.1 build(2550)"}),
            Msg(2105, {"HBXPP II", "2.6.0 build(2549)", "2.6.1 build(2680)"}),
            Msg(2105, {"HBX IV", "N/A", "4.3.22 build(11080)"}),
        };
        EXPECT_EQ(Warnings2105(), expected);
    }
    {
        // Makes the modeller's version read fail and logs the calls it receives to a file.
        ScopedEnv fault("TRELVA_HBX_FAULT", "Version=error");
        const fs::path calls = WorkDir() / "version-calls.log";
        ScopedEnv log("TRELVA_HBX_CALL_LOG", calls.string());
        Scripted().messages.shown.clear();
        shell::CheckProductVersions();
        const std::vector<QString> expected = {Msg(2105, {"HBX IV", "N/A", "4.3.22 build(11080)"})};
        EXPECT_EQ(Warnings2105(), expected);
        // The modeller that failed the read was still ended.
        std::ifstream in(calls);
        const std::string logged((std::istreambuf_iterator<char>(in)), {});
        // The close call must appear in the log after the version read, which shows the modeller
        // was ended after the failure.
        const auto read = logged.find("Application.Version");
        ASSERT_NE(read, std::string::npos) << logged;
        EXPECT_NE(logged.find("Application.CloseWindows", read), std::string::npos) << logged;
    }
}

// A loopback web server answering every request with one reply.
class LoopbackServer {
public:
    // Listens on the loopback address at a free port. Each connection's bytes are gathered into
    // request, and the reply is written once a full header has arrived, after which the connection
    // is closed.
    explicit LoopbackServer(QByteArray reply) : reply_(std::move(reply))
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // Counts every connection accepted, so a test can prove that no request was made.
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    request += s->readAll();
                    // An empty reply: the server keeps the connection and never answers.
                    if (!request.contains("\r\n\r\n") || reply_.isEmpty()) return;
                    s->write(reply_);
                    s->disconnectFromHost();
                });
            }
        });
    }
    // Host and port only, with no scheme, as the check functions take them.
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    int connections = 0;
    // All bytes received, across connections.
    QByteArray request;

private:
    QTcpServer server_;
    QByteArray reply_;
};

QByteArray Ok(const QByteArray& body)
{
    // A complete response with a matching Content-Length, asking the client to close; for a 4-byte
    // body the length header is 4.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(Workflow, TheLatestVersionIsAskedOfTheConfiguredServer)
{
    CVerRes own;
    // The program's own version resource supplies the build the checks compare against.
    ASSERT_TRUE(own.Load());
    const QString ownBuild = QString::fromStdString(own.GetBuildString());
    const long long number = shell::ParseLatestBuild(ownBuild);
    // A reply carrying a build one above the program's own. If ParseLatestBuild gave 2550 for the
    // own build, the reply would carry 2551.
    const QByteArray newer = QByteArray("261B") + QByteArray::number(number + 1) + "\r\n";
    const QString page = QStringLiteral("https://example.com/trelva/");
    const QString path = QString::fromLatin1(shell::kLatestVersionPath);
    struct Case {
        QByteArray reply;
        bool fromMenu;
        int message;
    };
    // Each case is a server reply, whether the menu or the automatic check asks, and the single
    // message expected. Here only 2174 opens the page; an empty reply makes the server hold the
    // connection without answering.
    const std::vector<Case> cases = {
        {Ok(newer), false, 2174},
        {Ok(ownBuild.toLatin1() + "\n"), true, 2175},
        {Ok(newer), true, 2174},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", true, 2176},
        {Ok("261B99999999999999999999\n"), true, 2176},
        {Ok(QByteArray(4096, '7')), true, 2176},
        {{}, true, 2176},
        // The page opened is ours, never one named in the reply.
        {Ok(newer + "http://elsewhere.example/\r\n"), true, 2174},
    };
    for (const Case& c : cases) {
        LoopbackServer server(c.reply);
        Scripted().messages.shown.clear();
        Scripted().messages.answers = {IDYES};
        Scripted().shell.opened.clear();
        if (c.fromMenu) shell::CheckLatestVersionFromMenu(server.Address(), path, page);
        else shell::AutoCheckLatestVersion(server.Address(), path, page);
        // Every case shows exactly one message.
        ASSERT_EQ(Shown().size(), 1u) << c.reply.left(40).toStdString();
        EXPECT_EQ(Shown()[0], Msg(c.message)) << c.reply.left(40).toStdString();
        // The page passed in is opened only with message 2174, and only that page, even when the
        // reply names another address.
        EXPECT_EQ(Scripted().shell.opened, c.message == 2174 ? std::vector<QUrl>{QUrl(page)} : std::vector<QUrl>{});
        // The request must use the configured path with a query string.
        EXPECT_TRUE(server.request.startsWith("GET /software/trelva2.txt?")) << server.request.toStdString();
    }
    // The automatic check is off: no connection at all.
    WriteAutoCheckLastVer(0);
    LoopbackServer server(Ok(newer));
    Scripted().messages.shown.clear();
    shell::AutoCheckLatestVersion(server.Address(), path, page);
    // Lets any pending connection arrive before connections is counted.
    QApplication::processEvents();
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(Shown().empty());
    WriteAutoCheckLastVer(1);
}

}  // namespace
}  // namespace shelltest
