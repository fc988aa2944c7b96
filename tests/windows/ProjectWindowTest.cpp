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

#include <QTreeWidget>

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
}

}  // namespace
}  // namespace wintest
