/*
 * Builds the TL window's frame from the result bar, a 280-wide left column holding the TL table,
 * and the TL graph.
 */
#include "windows/results/CTLDataGraphFrame.h"

#include "resources/resource.h"
#include "windows/results/CTLDataGraphView.h"
#include "windows/results/CTLDataTableView.h"

CTLDataGraphFrame::CTLDataGraphFrame()
    : CResultFrame({IDD_RESULT_BAR, 280, MakeView<CTLDataTableView>, MakeView<CTLDataGraphView>})
{
}
