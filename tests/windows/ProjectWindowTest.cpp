// The project window's SPL change readout (1147) and its total-result button
// (1146) on the calculated sample: after every rebuild of the case tree they
// name the case the tree selects, the current one.

#include "WindowsWorld.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"

#include <QLabel>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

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
}

}  // namespace
}  // namespace wintest
