// Every window and dialog the project window, the workflow bar and the menus
// open, on the screen the test runs on (CTest runs this suite again on
// 1600 x 1000 scaled twice, 800 x 500 of the program's pixels, the smallest
// screen the main window is made for): each dialog stands whole on the
// screen, title bar included; every numbered control of every template can
// be brought into view; a result window's graphs keep the size they can be
// read at; weight editors opened one after the other do not hide each other.
#include "WindowsWorld.h"

#include "dialogs/CDlgModPartsList.h"
#include "dialogs/CDlgPartsWeight.h"
#include "dialogs/CDlgSelCalcParts.h"
#include "dialogs/CDlgSelectSubsystem.h"
#include "dialogs/CDlgSetPartsGroup.h"
#include "dialogs/CDlgStPartsWeight.h"
#include "dialogs/CDlgTargetCavityWeight.h"
#include "dialogs/CDlgTotalResult.h"
#include "dialogs/ToolDialog.h"
#include "dialogs/WeightEditor.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/WindowPlacement.h"
#include "resources/resource.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"
#include "shell/ProjectDialogs.h"
#include "shell/ShellSeams.h"
#include "shell/WizardDialogs.h"
#include "shell/widgets/CDlgMsgImport.h"
#include "shell/widgets/CDlgProgress.h"
#include "windows/base/CRowFrame.h"
#include "windows/base/CTRELVAGraphView.h"
#include "windows/base/ResultRoom.h"
#include "windows/parts/CPartsTlAcGraphFrame.h"
#include "windows/results/CACDataGraphDoc.h"
#include "windows/results/CILDataGraphDoc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace wintest {
namespace {

class ScreenFit : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        main = App().GetMainWnd();
        area = main->screen()->availableGeometry();
        // As the program opens it on this screen.
        main->resize(QSize(1200, 820).boundedTo(area.size().shrunkBy(framework::kFrameAllowance)));
        main->move(area.topLeft());
        main->show();
        // Every step done: each of them can be taken again.
        project->RaiseStage(50);
        MakeCurrent(Case::Calculated);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        Scripted().modals.script = nullptr;
        CDlgMsgImport::CloseMessage();
        CDlgProgress::CloseProgress();
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main->hide();
        WindowTest::TearDown();
    }

    CTRELVAView* View() const { return dynamic_cast<CTRELVAView*>(doc->FirstView()); }

    static void Press(QWidget* root, int id)
    {
        auto* button = root ? framework::FindControlAs<QAbstractButton>(root, id) : nullptr;
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
        QApplication::processEvents();
    }

    // The user can bring the control into view: the scroll areas it lies in
    // scroll to it, and then it shows whole (or, larger than the area it
    // scrolls in, as much of it as that area shows), on the screen.
    bool InReach(QWidget& control)
    {
        QSize room = control.window()->size();
        bool inner = true;
        for (QWidget* w = control.parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                scroll->ensureWidgetVisible(&control, 0, 0);
                if (inner) room = scroll->viewport()->size();
                inner = false;
            }
        QApplication::processEvents();
        // What of it shows: its rectangle cut by every widget it lies in.
        QWidget* window = control.window();
        QRect shown(control.mapTo(window, QPoint(0, 0)), control.size());
        for (QWidget* w = control.parentWidget(); w && w != window; w = w->parentWidget())
            shown &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
        shown &= window->rect();
        const QRect onScreen(window->mapToGlobal(shown.topLeft()), shown.size());
        return shown.width() >= std::min(control.width(), room.width()) &&
               shown.height() >= std::min(control.height(), room.height()) && area.contains(onScreen);
    }

    // Every numbered control of the templates under `root` that shows there; how many.
    int ExpectControlsInReach(QWidget& root, const QString& what)
    {
        std::vector<QWidget*> contents;
        if (QWidget* content = framework::TemplateContent(root)) contents.push_back(content);
        for (QWidget* w : root.findChildren<QWidget*>())
            if (QWidget* content = framework::TemplateContent(*w)) contents.push_back(content);
        int checked = 0;
        for (QWidget* content : contents)
            for (QWidget* control : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (framework::ControlId(control) < 0 || !control->isVisibleTo(&root)) continue;
                ++checked;
                EXPECT_TRUE(InReach(*control)) << what.toStdString() << ": control " << control->objectName().toStdString();
            }
        return checked;
    }

    void ExpectOnScreen(const QWidget& window, const QString& what)
    {
        const QRect frame(window.pos(), window.size().grownBy(framework::FrameMargins(window)));
        EXPECT_TRUE(area.contains(frame)) << what.toStdString() << ": frame at " << frame.x() << "," << frame.y() << ", "
                                          << frame.width() << " x " << frame.height() << " on " << area.width() << " x "
                                          << area.height();
    }

    // A dialog as the user sees it.
    void Check(QWidget& dialog)
    {
        QApplication::processEvents();
        const QString what = dialog.windowTitle();
        ExpectOnScreen(dialog, what);
        EXPECT_GT(ExpectControlsInReach(dialog, what), 0) << what.toStdString();
        if (auto* d = dynamic_cast<framework::Dialog*>(&dialog)) seen.insert(d->TemplateId());
    }

    framework::MainFrame* main = nullptr;
    QRect area;
    std::set<int> seen;  // the templates of the dialogs checked
};

// The dialogs of the project window's steps and buttons, of the workflow bar
// and of the menus, and the dialogs they open in turn.
TEST_F(ScreenFit, EveryDialogStandsOnTheScreenWithEveryControlInReach)
{
    CTRELVAView* view = View();
    ASSERT_NE(view, nullptr);
    ExpectControlsInReach(*view, "project window");
    ExpectControlsInReach(static_cast<CMainFrame*>(main)->WizardBar(), "workflow bar");

    int weightStep = -1;  // the step the weights wizard takes, none when negative
    Scripted().modals.script = [&](QDialog& d) {
        d.show();
        Check(d);
        if (dynamic_cast<CDlgProjectConfig*>(&d)) {
            auto* list = framework::FindControlAs<QTableWidget>(&d, 1105);
            if (list && list->rowCount() > 0) list->setCurrentCell(0, 0);
            Press(&d, 1106);  // an entry's configuration
        } else if (framework::FindControl(&d, 51201) && framework::FindControl(&d, 51301)) {
            Press(&d, 51201);  // the averaging method's input kinds
        } else if (dynamic_cast<CDlgWizPartsWeight*>(&d) && weightStep >= 0) {
            // A step the project has no use for (no leaks) is off.
            auto* step = framework::FindControlAs<QAbstractButton>(&d, 51201 + weightStep);
            if (step && step->isEnabled()) {
                Press(&d, 51201 + weightStep);
                return static_cast<int>(IDOK);
            }
        }
        d.hide();
        return static_cast<int>(IDCANCEL);
    };

    // The project window's steps (the manual case's choice cancelled).
    for (int id : {310, 311, 320, 1142}) Press(view, id);
    Press(view, 313);
    ASSERT_NE(CDlgSetPartsGroup::Instance(), nullptr);
    Check(*CDlgSetPartsGroup::Instance());
    dialogs::CloseAllToolDialogs();
    // With a case calculated the step shows the groups read-only; before, it edits them.
    shell::Dialogs().OpenSetPartsGroup(*doc, false);
    CDlgSetPartsGroup* groups = CDlgSetPartsGroup::Instance();
    ASSERT_NE(groups, nullptr);
    // Add a group, the groups sharing the parts of the first, plates for it.
    for (int id : {51201, 51205, 51203}) {
        framework::FindControlAs<QTableWidget>(groups, 51601)->setCurrentCell(0, 0);
        Press(groups, id);
    }
    ASSERT_NE(CDlgSelectSubsystem::Instance(), nullptr);
    Check(*CDlgSelectSubsystem::Instance());
    dialogs::CloseAllToolDialogs();
    Press(view, 322);
    ASSERT_NE(CDlgSelCalcParts::Instance(), nullptr);
    Check(*CDlgSelCalcParts::Instance());
    dialogs::CloseAllToolDialogs();

    // The weight editors, opened one after the other from the weights step as
    // the user does: each shows its title bar, none on the spot of another.
    std::vector<QWidget*> editors;
    for (weightStep = 0; weightStep < 4; ++weightStep) {
        Press(view, 329);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<dialogs::WeightEditor*>(w) && w->isVisible() &&
                std::find(editors.begin(), editors.end(), w) == editors.end())
                editors.push_back(w);
    }
    weightStep = -1;
    EXPECT_GE(editors.size(), 3u);
    for (std::size_t i = 0; i < editors.size(); ++i) {
        Check(*editors[i]);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(framework::OnOneSpot(editors[i]->pos(), editors[j]->pos()))
                << editors[i]->windowTitle().toStdString() << " hides the title of " << editors[j]->windowTitle().toStdString();
    }
    dialogs::CloseAllToolDialogs();

    // The calculated case's total result.
    QTreeWidgetItem* item = view->FindItem(Process(Case::Calculated)->GetNumber());
    ASSERT_NE(item, nullptr);
    view->Tree()->setCurrentItem(item);
    view->OnTreeSelChanged();
    Press(view, 1146);
    ASSERT_NE(dialogs::CDlgTotalResult::Instance(), nullptr);
    Check(*dialogs::CDlgTotalResult::Instance());

    // The workflow bar's and the menus' (the wizards cancelled), the start and model dialogs.
    for (int id : {323, 326, 319}) App().RouteCommand(id);
    ASSERT_NE(dialogs::CDlgModPartsList::Instance(), nullptr);
    Check(*dialogs::CDlgModPartsList::Instance());
    App().RouteCommand(ID_APP_ABOUT);
    shell::Workflow().ShowStartDialog(main);
    CDlgSelectModel model(main);
    model.SetProjectFilePath(QString::fromStdString((std::filesystem::path(doc->GetPathName().toStdString()).parent_path() /
                                                     "SedanFront.hbx").string()));
    model.DoModal();
    shell::Dialogs().ChooseAveragingMethod(main);

    // The progress window of a long operation and the line shown while the
    // modeller opens a file.
    Check(*CDlgProgress::OpenProgress(main));
    Check(*CDlgMsgImport::OpenMessage());

    for (int id : {1425, 1431, 1433, 1434, 1435, 1436, 1438, 1439, 1444, 1445, 1446, 24137, 24159, 27015, 27017, 27018,
                   27019, 5071, 5130, 5131, 5347, 5348})
        EXPECT_TRUE(seen.count(id)) << "template " << id << " was not checked";
}

// The result windows: the bar scrolls to each of its controls, and every
// graph keeps the size it can be read at, with every row of a per-part
// window shown.
TEST_F(ScreenFit, EveryWindowKeepsItsControlsInReachAndItsGraphsReadable)
{
    std::vector<int> groups, plates;
    CProjectManager(project).GetPlateGroupPairs(groups, plates, 1);
    ASSERT_FALSE(groups.empty());
    Scripted().modals.script = [&](QDialog& d) {
        d.show();
        Check(d);
        d.hide();
        return static_cast<int>(IDCANCEL);
    };
    const std::vector<std::pair<const char*, std::function<framework::Document*()>>> windows = {
        {"SPL", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_SPLDATA); }},
        {"target SPL", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_TARGETSPL); }},
        {"per-part SPL", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_PARTSSPL); }},
        {"TL", []() -> framework::Document* { return App().OpenDataWindow(IDR_TLDATA, 0); }},
        {"AC", []() -> framework::Document* { return OpenAc(0, 0); }},
        {"IL", []() -> framework::Document* { return OpenIl(0, 0); }},
        {"power contribution", []() -> framework::Document* { return App().OpenDataWindow(IDR_PCDATA, -1); }},
        {"leak", []() -> framework::Document* { return App().OpenDataWindow(IDR_LWDATA, 0); }},
        {"3D model", []() -> framework::Document* { return App().Show3DModelWindow(); }},
        {"per-part TL/AC", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_PARTSTLAC); }},
        {"per-part TL/damping", []() -> framework::Document* { return App().OpenSingletonWindow(IDR_PARTSTLDAMP); }},
        {"ST(In)-panel TL", [&]() -> framework::Document* { return App().OpenStTlDataWindow(groups.front(), plates.front()); }},
        {"ST(In) dissipation", [&]() -> framework::Document* { return App().OpenDlfDataWindow(IDR_SIPDATA, plates.front()); }},
        {"panel dissipation", []() -> framework::Document* { return App().OpenDlfDataWindow(IDR_PANELDATA, 0); }},
        {"manual TL/AC", [&]() -> framework::Document* { return doc->AddManualProcess(Process(Case::Calculated), 0); }},
    };
    for (const auto& [name, open] : windows) {
        SCOPED_TRACE(name);
        framework::Document* window = open();
        ASSERT_NE(window, nullptr);
        QWidget* frame = window->FirstFrame();
        ASSERT_NE(frame, nullptr);
        auto* rows = dynamic_cast<CRowFrame*>(frame);
        // Every row of a per-part window at once: the most the frame has to hold.
        if (rows && dynamic_cast<CPartsRowsFrame*>(rows))
            for (QCheckBox* box : rows->GetBar()->findChildren<QCheckBox*>())
                if (box->isVisibleTo(rows->GetBar()) && !box->isChecked()) box->click();
        QApplication::processEvents();
        ExpectOnScreen(*main, name);
        ExpectControlsInReach(*frame, name);
        // The target editor's own bar button: its dialog.
        if (framework::FindControl(frame, 1155)) Press(frame, 1155);
        for (auto* graph : frame->findChildren<CTRELVAGraphView*>()) {
            if (!graph->isVisibleTo(frame)) continue;
            EXPECT_GE(graph->width(), windows::kLeastGraphSize.width()) << "a graph too narrow to read";
            if (rows) {
                EXPECT_GE(graph->height(), windows::kLeastGraphSize.height()) << "a row too low to read";
            }
        }
        window->OnCloseDocument();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(seen.count(27020)) << "the target cavities' dialog was not checked";
}

}  // namespace
}  // namespace wintest
