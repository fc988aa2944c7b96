/*
 * Builds the power contribution window, with a table 350 wide beside the graph, and routes the
 * averaging-method command to RunAveMethod with this frame.
 */
#include "windows/results/CPCDataGraphFrame.h"

#include "resources/resource.h"
#include "windows/results/CPCDataGraphView.h"
#include "windows/results/CPCDataTableView.h"

CPCDataGraphFrame::CPCDataGraphFrame()
    : CResultFrame({IDD_PC_BAR, 350, MakeView<CPCDataTableView>, MakeView<CPCDataGraphView>})
{
    OnCommand(IDC_AVE_METHOD, [this] { OnAveMethod(); });
}

void CPCDataGraphFrame::OnAveMethod() { windows::RunAveMethod(this); }
