/*
 * Builds the dissipation frame from the result bar, table and graph.
 */
#include "windows/results/CDlfDataGraphFrame.h"

#include "resources/resource.h"

CDlfDataGraphFrame::CDlfDataGraphFrame() : CResultFrame({IDD_RESULT_BAR, 280, MakeView<CDlfDataTableView>, MakeView<CDlfDataGraphView>}) {}
