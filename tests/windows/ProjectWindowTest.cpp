// The project window's SPL change readout (1147) and its total-result button
// (1146) on the calculated sample: after every rebuild of the case tree they
// name the case the tree selects, the current one.

#include "WindowsWorld.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"

#include <QApplication>
#include <QLabel>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QToolTip>

#include <cstdlib>

namespace wintest {
namespace {

class ProjectWindow : public WindowTest {
protected:
    CTRELVAView* View() const { return dynamic_cast<CTRELVAView*>(doc->FirstView()); }
    // The change of the case's level at the target cavity over every band.
    QString Expected(CProcess* process) const
    {
        CTRELVACalc engine(project);
        return QString::fromStdString(calc::CFormat(
            "%.1f", engine.CalcModFromBase(project->GetTargetCavityName(), process, 0, project->GetBandCount() - 1)));
    }
    void ExpectReadoutOf(CProcess* process)
    {
        CTRELVAView* view = View();
        QTreeWidgetItem* selected = view->Tree()->currentItem();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->data(0, Qt::UserRole).toInt(), process->GetNumber());
        EXPECT_EQ(view->GetDlgItemText(1147), Expected(process));
        EXPECT_TRUE(view->GetDlgItem(1146)->isEnabled());
    }
};

TEST_F(ProjectWindow, AfterCalculateFromACalculatedCaseTheReadoutIsTheNewCases)
{
    ASSERT_NE(View(), nullptr);
    CProcess* first = Process(Case::Calculated);
    MakeCurrent(Case::Calculated);
    ExpectReadoutOf(first);

    shelltest::WriteSetting("MAX_ITN", 1u);
    Scripted().messages.answers.push_back(IDYES);
    View()->OnCalculate();
    shelltest::RemoveSettings();
    CProcess* second = project->GetProcess(PROC_CURRENT);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    ASSERT_TRUE(second->IsCalculated());
    ASSERT_NE(Expected(second), Expected(first)) << "the two cases must be told apart";
    ExpectReadoutOf(second);

    // Every case name shows whole, and the readout says what it is.
    QTreeWidget* tree = View()->Tree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // The cell begins after the item's indentation; its text needs its width beyond that.
        const int needed = tree->visualItemRect(*it).left() + tree->fontMetrics().horizontalAdvance((*it)->text(0));
        EXPECT_GE(tree->header()->sectionViewportPosition(0) + tree->columnWidth(0), needed)
            << (*it)->text(0).toStdString() << " is cut";
    }
    const auto* label = View()->findChild<QLabel*>(QStringLiteral("label1147"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->text().isEmpty());
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_LE(label->geometry().right(), View()->GetDlgItem(1147)->geometry().left());
    EXPECT_EQ(label->y(), View()->GetDlgItem(1147)->y());

    // The tree measures the new case from its parent, the readout from Base,
    // and each says so, in both languages (the header and the tooltips).
    QTreeWidgetItem* item = tree->currentItem();
    ASSERT_NE(item, nullptr);
    CTRELVACalc engine(project);
    const int last = project->GetBandCount() - 1;
    EXPECT_EQ(item->text(1), QString::fromStdString(calc::CFormat(
                                 "%.1f", engine.CalcModFromParent(project->GetTargetCavityName(), second, 0, last))));
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    framework::MainFrame* main = App().GetMainWnd();
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        tree = View()->Tree();
        item = tree->currentItem();
        ASSERT_NE(item, nullptr);
        const QString fromParent = framework::LoadString(IDS_TIP_SPL_CHANGE_FROM_PARENT);
        const QString fromBase = framework::LoadString(IDS_TIP_SPL_CHANGE_FROM_BASE);
        ASSERT_FALSE(fromParent.isEmpty());
        ASSERT_FALSE(fromBase.isEmpty());
        EXPECT_EQ(tree->headerItem()->text(1), framework::LoadString(IDS_COLUMN_SPL_CHANGE));
        EXPECT_EQ(tree->headerItem()->toolTip(1), fromParent);
        EXPECT_EQ(item->toolTip(1), fromParent);
        EXPECT_EQ(View()->GetDlgItem(1147)->toolTip(), fromBase);
        EXPECT_EQ(View()->findChild<QLabel*>(QStringLiteral("label1147"))->toolTip(), fromBase);
        // The header is read whole.
        EXPECT_GE(tree->columnWidth(1), tree->header()->fontMetrics().horizontalAdvance(tree->headerItem()->text(1)));
        if (!dir || !*dir) continue;
        const QString tag = language == 9 ? "en" : "ja";
        main->resize(1200, 820);
        main->show();
        QApplication::processEvents();
        ASSERT_TRUE(main->grab().save(QStringLiteral("%1/project-window-%2.png").arg(QString::fromLocal8Bit(dir), tag)));
        // The tooltips as they pop up over the tree's cell and the readout.
        const std::pair<QWidget*, QString> tips[] = {{tree->viewport(), fromParent}, {View()->GetDlgItem(1147), fromBase}};
        for (const auto& [over, text] : tips) {
            QToolTip::showText(over->mapToGlobal(QPoint(10, 10)), text, over);
            QApplication::processEvents();
            QWidget* shown = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits("QTipLabel")) shown = w;
            ASSERT_NE(shown, nullptr);
            ASSERT_TRUE(shown->grab().save(QStringLiteral("%1/project-tip-%2-%3.png")
                                               .arg(QString::fromLocal8Bit(dir), over == tree->viewport() ? "parent" : "base", tag)));
            QToolTip::hideText();
        }
        main->hide();
    }
    ASSERT_TRUE(App().SetLanguage(9));
}

}  // namespace
}  // namespace wintest
