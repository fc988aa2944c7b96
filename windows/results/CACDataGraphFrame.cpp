/*
 * Builds the AC frame from the result bar, table and graph.
 */
#include "windows/results/CACDataGraphFrame.h"

#include "resources/resource.h"

CACDataGraphFrame::CACDataGraphFrame() : CResultFrame({IDD_RESULT_BAR, 280, MakeView<CACDataTableView>, MakeView<CACDataGraphView>}) {}
