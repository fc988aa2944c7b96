// An automatic calculation run by the project document on the sample through
// the real modeller, with its progress window; and what is held off while it
// runs.

#include "ShellWorld.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectFile.h"
#include "platform/framework/Controls.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"
#include "shell/LongOperation.h"
#include "shell/widgets/CDlgProgress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace shelltest {
namespace {

class Calculation : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WriteSetting("MAX_ITN", 4u);
        doc = Open(FreshSedanCopy());
        ASSERT_NE(doc, nullptr);
        project = doc->GetProject();
        base = project->GetProcess(PROC_BASE);
        ASSERT_NO_FATAL_FAILURE(PrepareQuickCalculation(*project));
    }
    void TearDown() override
    {
        RemoveSettings();
        ShellTest::TearDown();
    }

    // The project file's bytes as they are now.
    std::string OnDisk() const
    {
        std::ifstream in(doc->GetPathName().toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<QString> Shown() const
    {
        std::vector<QString> texts;
        for (const auto& s : Scripted().messages.shown) texts.push_back(s.text);
        return texts;
    }

    CTRELVADoc* doc = nullptr;
    CTRELVAProject* project = nullptr;
    CProcess* base = nullptr;
};

TEST_F(Calculation, AnAutomaticCaseIsCalculatedSavedAndMadeCurrentWhileTheProjectIsHeldOff)
{
    // As the user starts it: the project window's Calculate, pressed, holds the focus.
    project->RaiseStage(50);
    framework::MainFrame* main = App().GetMainWnd();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }));
    auto* view = main->findChild<CTRELVAView*>();
    ASSERT_NE(view, nullptr);
    view->UpdateStepButtons();
    auto* calculate = view->Item<QAbstractButton>(1150);
    QWidget* exit = view->GetDlgItem(ID_APP_EXIT);
    ASSERT_TRUE(calculate && exit && calculate->isEnabled());
    calculate->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), calculate);
    QWidget* focusAtTheEnd = nullptr;
    // The main window's focus: the widget that has it whenever the main window is active.
    Scripted().messages.onShow = [&](const QString&) { focusAtTheEnd = main->focusWidget(); };

    bool probed = false, asked = false, closeRefused = true, deleteRefused = true, replaceRefused = true,
         focusOnExit = false;
    WhileRunning(
        [&] {
            calculate->click();
            return 1;
        },
        [&] {
            focusOnExit = focusOnExit || main->focusWidget() == exit;
            if (!shell::LongOperation::IsRunning() || probed) return;
            probed = true;
            CProcess* running = project->GetProcess(PROC_CURRENT);
            // Leaving asks whether to cancel the calculation; No goes on.
            Scripted().messages.answers.push_front(IDNO);
            const std::size_t boxes = Scripted().messages.shown.size();
            closeRefused = !App().GetMainWnd()->close() && App().GetMainDocument() == doc;
            asked = Scripted().messages.shown.size() == boxes + 1 &&
                    Scripted().messages.shown.back().text == framework::MessageText(IDS_CANCEL_AND_EXIT);
            App().RouteCommand(1113);
            deleteRefused = project->GetProcess(PROC_CURRENT) == running;
            replaceRefused = !App().CloseMainDocument() && App().OpenDocumentFile({}) == doc;
        });
    Scripted().messages.onShow = nullptr;
    EXPECT_TRUE(probed);
    EXPECT_TRUE(asked) << "closing did not ask whether to cancel the calculation";
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(deleteRefused);
    EXPECT_TRUE(replaceRefused);
    // Calculate is held off while it runs: the focus it had goes to the
    // process tree, never to Exit below it (a Space would end the program),
    // and stays there through the completion box.
    EXPECT_FALSE(focusOnExit) << "the focus went to Exit while the case was calculated";
    EXPECT_EQ(focusAtTheEnd, static_cast<QWidget*>(view->Tree())) << "under the completion box";
    EXPECT_EQ(main->focusWidget(), static_cast<QWidget*>(view->Tree())) << "after the completion box";
    main->hide();

    CProcess* child = project->GetProcess(PROC_CURRENT);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetName(), "[1]Auto Ac(TL) and St");
    EXPECT_TRUE(child->IsCalculated());
    EXPECT_EQ(child->GetParent(), base);
    EXPECT_FALSE(doc->IsModified());
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back(), framework::MessageText(2152));

    // The file on disk holds the calculated case as the current one.
    const auto saved = model::LoadProjectFile(doc->GetPathName().toStdString());
    CProcess* reread = saved.project->FindProcessById(1);
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(reread->IsCalculated());
    EXPECT_EQ(saved.project->GetCurrentProcessId(), 1u);
}

TEST_F(Calculation, CancelAtTheFirstWorkerPositionLeavesTheCaseUncalculatedAndCurrent)
{
    bool pressed = false;
    int bandPhaseStart = -1;
    const int ok = WhileRunning([&] { return doc->CalculateProcess(base); },
                               [&] {
                                   CDlgProgress* progress = CDlgProgress::GetProgress();
                                   if (pressed || !progress) return;
                                   // The band phase shows its threads; its first worker moves the bar.
                                   if (!progress->Text(1).startsWith(QStringLiteral("Threads:"))) return;
                                   if (bandPhaseStart < 0) bandPhaseStart = progress->Position();
                                   if (progress->Position() == bandPhaseStart) return;
                                   auto* cancel = framework::FindControlAs<QAbstractButton>(progress, IDCANCEL);
                                   if (!cancel) return;
                                   pressed = true;
                                   cancel->click();
                               });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ok, 0);
    const std::vector<QString> shown = Shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], framework::MessageText(2149));
    EXPECT_EQ(shown.back(), framework::MessageText(2151));
    CProcess* child = project->GetProcess(PROC_CURRENT);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child, base);
    EXPECT_FALSE(child->IsCalculated());
    EXPECT_FALSE(shell::LongOperation::IsRunning());
}

// A cancel the user was told of ("The operation was cancelled.") is done,
// however early or late it comes: nothing is calculated or saved, and the new
// case stays in the tree, uncalculated and current, the project marked
// modified so that closing asks to save it. A case calculated from a
// calculated one pushes its parent's changes into the models before the band
// phase, and every case pushes its own at the end: a cancel pressed in the
// middle of those sends was told and then let go.
TEST_F(Calculation, ACancelTheUserWasToldOfIsDoneAtEveryMomentAndTheNewCaseStays)
{
    ASSERT_EQ(doc->CalculateProcess(base), 1);
    CProcess* parent = project->GetProcess(PROC_CURRENT);
    ASSERT_TRUE(parent && parent != base && parent->IsCalculated());
    enum class When { ModelUpdateBeforeTheBands, BandPhase, FinalModelUpdate };
    for (const When when : {When::ModelUpdateBeforeTheBands, When::BandPhase, When::FinalModelUpdate}) {
        SCOPED_TRACE(static_cast<int>(when));
        const std::string before = OnDisk();
        doc->SetModifiedFlag(false);
        Scripted().messages.shown.clear();
        bool bands = false, pressed = false;
        int bandStart = -1;
        QString lastStep;
        const int ok = WhileRunning([&] { return doc->CalculateProcess(parent); }, [&] {
            CDlgProgress* progress = CDlgProgress::GetProgress();
            if (pressed || !progress) return;
            bands = bands || progress->Text(1).startsWith(QStringLiteral("Threads:"));
            // In the middle of a band's sends: the step line of the band was
            // already there when the events last ran.
            const QString step = progress->Text(2);
            const bool midSend = step.startsWith(QStringLiteral("Updating Model at")) && step == lastStep;
            lastStep = step;
            bool now = false;
            switch (when) {
            case When::ModelUpdateBeforeTheBands: now = !bands && midSend; break;
            case When::FinalModelUpdate: now = bands && midSend; break;
            case When::BandPhase:
                if (bands && bandStart < 0) bandStart = progress->Position();
                now = bands && progress->Position() != bandStart && progress->Text(1).startsWith(QStringLiteral("Threads:"));
                break;
            }
            if (!now) return;
            pressed = true;
            framework::FindControlAs<QAbstractButton>(progress, IDCANCEL)->click();
        });
        ASSERT_TRUE(pressed);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(Shown(), (std::vector<QString>{framework::MessageText(2149), framework::MessageText(2151)}));
        CProcess* child = project->GetProcess(PROC_CURRENT);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetParent(), parent);
        EXPECT_FALSE(child->IsCalculated());
        EXPECT_TRUE(doc->IsModified()) << "closing would drop the new case without a word";
        EXPECT_TRUE(OnDisk() == before) << "the cancelled run saved the project";
        EXPECT_FALSE(shell::LongOperation::IsRunning());
    }
}

// The end of a run saves the project; when another program wrote the file
// meanwhile the save asks first, and Cancel there keeps the finished case in
// the open project, calculated and marked modified, the file as the other
// program left it, and says that the project was not saved.
TEST_F(Calculation, CancelAtTheSaveQuestionAtTheEndKeepsTheFinishedCaseOpen)
{
    bool written = false;
    const int ok = WhileRunning([&] { return doc->CalculateProcess(base); }, [&] {
        CDlgProgress* progress = CDlgProgress::GetProgress();
        if (written || !progress || !progress->Text(1).startsWith(QStringLiteral("Threads:"))) return;
        written = true;
        std::ofstream(doc->GetPathName().toStdString(), std::ios::binary | std::ios::app) << "another program";
        Scripted().messages.answers = {IDCANCEL};
    });
    ASSERT_TRUE(written);
    const std::string theirs = OnDisk();
    EXPECT_EQ(ok, 1);
    const std::vector<QString> shown = Shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_TRUE(shown.front().contains(QStringLiteral("was changed by another program"))) << shown.front().toStdString();
    EXPECT_EQ(shown.back(), framework::MessageText(IDS_DONE_NOT_SAVED));
    for (const int id : {2151, 2152}) EXPECT_EQ(std::count(shown.begin(), shown.end(), framework::MessageText(id)), 0) << id;
    CProcess* child = project->GetProcess(PROC_CURRENT);
    ASSERT_TRUE(child && child != base);
    EXPECT_TRUE(child->IsCalculated());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(OnDisk() == theirs);
}

// Leaving while a calculation or an initialisation runs, every way the user
// leaves: asked once; Yes cancels the operation as its progress window's
// Cancel does (2149, then the operation's failure 2151) and the program then
// leaves as Exit does, asking to save the project first.
TEST_F(Calculation, LeavingDuringAnOperationCancelsItOnYesAndThenLeavesAsExitDoes)
{
    struct Case {
        const char* name;
        bool initialisation;
        std::function<void()> leave;
    };
    const auto exitButton = [] {
        auto* view = App().GetMainWnd()->findChild<CTRELVAView*>();
        auto* exit = view ? view->Item<QAbstractButton>(ID_APP_EXIT) : nullptr;
        ASSERT_TRUE(exit && exit->isEnabled()) << "Exit is held off while the operation runs";
        exit->click();
    };
    const Case cases[] = {
        {"close box (Alt+F4)", false, [] { App().GetMainWnd()->close(); }},
        {"File > Exit", false, [] { App().RouteCommand(ID_APP_EXIT); }},
        {"Exit button", false, exitButton},
        {"close box during an initialisation", true, [] { App().GetMainWnd()->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!App().GetMainDocument()) {
            RestartProgram();
            App().GetMainWnd()->show();
            doc = Open(FreshSedanCopy());
            ASSERT_NE(doc, nullptr);
            project = doc->GetProject();
            base = project->GetProcess(PROC_BASE);
            ASSERT_NO_FATAL_FAILURE(PrepareQuickCalculation(*project));
        }
        App().GetMainWnd()->show();
        Scripted().messages.shown.clear();
        // Yes to the question, Yes to the save prompt; every other box OK.
        Scripted().messages.answers = {IDYES, IDYES};
        const QString path = doc->GetPathName();
        // Unsaved work (a comment): leaving asks to save it.
        doc->SetModifiedFlag(true);
        bool left = false;
        WhileRunning([&] { return c.initialisation ? doc->ReloadProject() : doc->CalculateProcess(base); },
                     [&] {
                         if (left || !shell::LongOperation::IsRunning() || !CDlgProgress::GetProgress()) return;
                         left = true;
                         c.leave();
                     });
        ASSERT_TRUE(left);
        // The program leaves once the operation and its boxes are done.
        EXPECT_TRUE(QTest::qWaitFor([] { return !App().GetMainDocument(); }, 10000)) << "the program stayed";
        EXPECT_FALSE(App().GetMainWnd()->isVisible());
        // The question names the operation. The initialisation reports its
        // cancel once; the calculation adds its failure.
        std::vector<QString> expected = {
            framework::MessageText(c.initialisation ? IDS_LEAVE_DURING_INITIALISATION : IDS_CANCEL_AND_EXIT),
            framework::MessageText(2149)};
        if (!c.initialisation) expected.push_back(framework::MessageText(2151));
        std::vector<QString> shown = Shown();
        ASSERT_EQ(shown.size(), expected.size() + 1);
        const QString savePrompt = shown.back();
        shown.pop_back();
        EXPECT_EQ(shown, expected);
        EXPECT_NE(savePrompt.indexOf(QFileInfo(path).fileName()), -1) << "not the save prompt: " << savePrompt.toStdString();
        // Saved on Yes: the case the calculation made stays uncalculated.
        const auto saved = model::LoadProjectFile(path.toStdString());
        ASSERT_NE(saved.project, nullptr);
        if (!c.initialisation) {
            CProcess* child = saved.project->GetProcess(PROC_CURRENT);
            ASSERT_NE(child, nullptr);
            EXPECT_NE(child->GetNumber(), 0);
            EXPECT_FALSE(child->IsCalculated());
        }
        doc = nullptr;
    }
    RestartProgram();
}

}  // namespace
}  // namespace shelltest
