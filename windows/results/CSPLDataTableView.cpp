/*
 * Widens each value column of the band table to 70, after the band table's own setup has made the
 * columns.
 */
#include "windows/results/CSPLDataTableView.h"

#include "platform/grid/GridView.h"

namespace {
constexpr int kValueColWidth = 70;
}

void CSPLDataTableView::SetupGrid()
{
    CBandTableView::SetupGrid();
    // The base setup must run first, because the loop reads the column count it leaves. Columns
    // are counted from 1.
    for (int c = 1; c <= Grid().GetColCount(); ++c) Grid().SetColWidth(c, kValueColWidth);
}
