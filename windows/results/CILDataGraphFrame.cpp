/*
 * Builds the IL window: its result bar, and a table 280 wide beside the graph.
 */
#include "windows/results/CILDataGraphFrame.h"

#include "resources/resource.h"

CILDataGraphFrame::CILDataGraphFrame() : CResultFrame({IDD_RESULT_BAR, 280, MakeView<CILDataTableView>, MakeView<CILDataGraphView>}) {}
