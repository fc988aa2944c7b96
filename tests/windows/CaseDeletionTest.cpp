// Deleting a case in the project window while windows and tool dialogs show
// it, on the calculated sample: the manual editor of the deleted case (or of
// a case below it) and the tool dialogs close before the case goes, an
// editor of another case stays with its case, and afterwards Modified Parts
// and a language switch read no freed case (run under ASan to see it).

#include "WindowsWorld.h"

#include "dialogs/CDlgModPartsList.h"
#include "dialogs/CDlgTotalResult.h"
#include "dialogs/InstallDialogs.h"
#include "dialogs/ToolDialog.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/MainFrame.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"
#include "shell/ShellIds.h"
#include "shell/ShellSeams.h"
#include "windows/manual/CManualTlAcDoc.h"

#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace wintest {
namespace {

using dialogs::CDlgModPartsList;
using dialogs::CDlgTotalResult;

// The dialogs are the program's before the application starts.
const bool kInstalled = (dialogs::InstallDialogs(), true);

constexpr int kModifiedParts = 323;
constexpr int kJapanese = 17, kEnglish = 9;

class CaseWindows : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        App().GetMainWnd()->resize(1280, 800);
        App().GetMainWnd()->show();
    }
    void TearDown() override
    {
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowTest::TearDown();
    }

    CTRELVAView* ProjectView() const { return dynamic_cast<CTRELVAView*>(doc->FirstView()); }
    static CManualTlAcDoc* Editor() { return dynamic_cast<CManualTlAcDoc*>(App().GetOpenDocument(IDR_MANUALTLAC)); }

    // A new manual TL case under a parent, made the way the project window
    // does, with its editor.
    CProcess* NewManualCase(CProcess* parent)
    {
        auto* editor = dynamic_cast<CManualTlAcDoc*>(doc->AddManualProcess(parent, 0));
        QApplication::processEvents();
        return editor ? editor->GetManualProcess() : nullptr;
    }
    // Modified Parts from the workflow bar while the editor is the active window.
    static void ModifiedPartsFromTheEditor()
    {
        if (CManualTlAcDoc* editor = Editor()) App().ActivateDocumentFrame(editor);
        App().GetMainWnd()->OnCmdMsg(kModifiedParts, nullptr);
        QApplication::processEvents();
    }
    static bool ToolDialogsOpen() { return CDlgModPartsList::Instance() || CDlgTotalResult::Instance(); }

    // The user selects the case in the tree, presses Delete and answers Yes.
    void Delete(CProcess* process)
    {
        CTRELVAView* view = ProjectView();
        ASSERT_NE(view, nullptr);
        const int number = process->GetNumber();
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItemIterator it(view->Tree()); *it && !item; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == number) item = *it;
        ASSERT_NE(item, nullptr) << number;
        view->Tree()->setCurrentItem(item);
        Scripted().messages.answers = {IDYES};
        view->OnDeleteProcess();
        ASSERT_EQ(project->FindProcessById(static_cast<unsigned>(number)), nullptr) << "the case was not deleted";
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(CaseWindows, WindowsAndToolDialogsOfADeletedCaseCloseAndNothingReadsItAfterwards)
{
    CProcess* base = Process(Case::Base);
    CProcess* manual = NewManualCase(base);
    ASSERT_NE(manual, nullptr);
    ModifiedPartsFromTheEditor();
    ASSERT_NE(CDlgModPartsList::Instance(), nullptr);
    shell::Dialogs().OpenTotalResult(App().GetMainWnd(), base, Process(Case::Calculated));
    ASSERT_NE(CDlgTotalResult::Instance(), nullptr);

    // Another case goes: the editor keeps its own case; the tool dialogs close.
    Delete(Process(Case::Calculated));
    ASSERT_NE(Editor(), nullptr) << "the editor of another case stays";
    EXPECT_EQ(Editor()->GetManualProcess(), manual);
    EXPECT_FALSE(ToolDialogsOpen());

    // The edited case goes: its editor and the list close with it.
    ModifiedPartsFromTheEditor();
    ASSERT_NE(CDlgModPartsList::Instance(), nullptr);
    Delete(manual);
    EXPECT_EQ(Editor(), nullptr) << "the editor of the deleted case stays open";
    EXPECT_FALSE(ToolDialogsOpen());
    // Modified Parts and a language switch afterwards: only live cases are read.
    ModifiedPartsFromTheEditor();
    EXPECT_NE(CDlgModPartsList::Instance(), nullptr);
    ASSERT_TRUE(App().SetLanguage(kJapanese));
    ASSERT_TRUE(App().SetLanguage(kEnglish));
    dialogs::CloseAllToolDialogs();

    // A case above the edited one goes: the editor closes too.
    CProcess* parent = base->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    CProcess* below = NewManualCase(parent);
    ASSERT_NE(below, nullptr);
    ASSERT_EQ(below->GetParent(), parent);
    Delete(parent);
    EXPECT_EQ(Editor(), nullptr) << "the editor of a case below the deleted one stays open";
    ModifiedPartsFromTheEditor();
    ASSERT_TRUE(App().SetLanguage(kJapanese));
    ASSERT_TRUE(App().SetLanguage(kEnglish));
}

// A tool dialog goes with the window that owns it (the modified-parts list
// opened from an editor that closes); the next Modified Parts makes a new one.
TEST_F(CaseWindows, AToolDialogOwnedByAClosedWindowOpensAgain)
{
    ASSERT_NE(NewManualCase(Process(Case::Base)), nullptr);
    ModifiedPartsFromTheEditor();
    ASSERT_NE(CDlgModPartsList::Instance(), nullptr);
    Editor()->FirstFrame()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Editor(), nullptr);
    EXPECT_EQ(CDlgModPartsList::Instance(), nullptr);
    ModifiedPartsFromTheEditor();
    EXPECT_NE(CDlgModPartsList::Instance(), nullptr);
    dialogs::CloseAllToolDialogs();
}

}  // namespace
}  // namespace wintest
