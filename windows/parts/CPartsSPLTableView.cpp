/*
 * Shows the SPL document as a grid. Row 0 is the header, row 1 the total, and row r≥2 sorted
 * position r-2. Columns run number, id, name, Base, then current and difference. SetupGrid builds
 * the header from the result layout, and FillGrid then sizes the rows and writes them through
 * FormatTotalRow and FormatPartRows. Grid signals route through Guarded to the highlight and open
 * handlers.
 */
#include "windows/parts/CPartsSPLTableView.h"

#include "engine/project/CProjectManager.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"
#include "windows/parts/CPartsSPLGraphDoc.h"

namespace {

constexpr int kHeaderRowHeight = 30;
constexpr int kRowHeight = 18;
// Widths of the number, id and name columns; every value column uses kValueColWidth.
constexpr int kColWidths[] = {40, 50, 200};
constexpr int kValueColWidth = 70;

}  // namespace

CPartsSPLTableView::CPartsSPLTableView()
{
    connect(&Grid(), &grid::GridView::CurrentCellMoved, this,
            [this](int row, int col) { framework::Guarded([&] { OnCurrentCellMoved(row, col); }); });
    connect(&Grid(), &grid::GridView::CellDoubleClicked, this,
            [this](int row, int col) { framework::Guarded([&] { OnCellDblClick(row, col); }); });
}

CPartsSPLGraphDoc* CPartsSPLTableView::Doc() const { return dynamic_cast<CPartsSPLGraphDoc*>(GetDocument()); }

void CPartsSPLTableView::SetupGrid()
{
    CPartsSPLGraphDoc* doc = Doc();
    const windows::ResultLayout layout = doc ? windows::GetResultLayout(*doc) : windows::ResultLayout::None;
    // Only the one-process layout adds the current and difference columns.
    const bool current = layout == windows::ResultLayout::OneProcess;
    const int cols = current ? 5 : 3;
    grid::GridView& g = Grid();
    g.ClearCoveredCells();
    g.SetRowCount(1);
    g.SetColCount(cols);
    g.SetValue(0, 0, QStringLiteral("No."));
    g.SetValue(0, 1, framework::LoadString(IDS_COLUMN_PARTS_GROUP));
    // The parts-group heading spans the id and name columns.
    g.SetCoveredCells(grid::CellRange::Cells(0, 1, 0, 2));
    g.SetValue(0, 3, windows::BaseLabel());
    if (current) {
        const CProcess* process = doc->GetProcess(PROC_CURRENT);
        g.SetValue(0, 4, windows::ProcessName(process));
        g.SetValue(0, 5, windows::NumberLabel("[%d]-Base", process));
    }
    g.SetFrozenRows(0);
    g.SetFrozenCols(2);
    for (int c = 0; c < 3; ++c) g.SetColWidth(c, kColWidths[c]);
    for (int c = 3; c <= cols; ++c) g.SetColWidth(c, kValueColWidth);
    g.SetRowHeight(0, kHeaderRowHeight);
    g.SetStyleRange(grid::CellRange::Cells(0, 0, 0, cols), headerStyle);
    // The levels here are energy averages over the bands, the project
    // window's changes means of dB changes: the total says which it is.
    g.SetTextToolTip(QStringLiteral("[Total]"), framework::LoadString(IDS_TIP_ENERGY_AVERAGE));
}

void CPartsSPLTableView::FillGrid()
{
    CPartsSPLGraphDoc* doc = Doc();
    // FormatTotalRow and FormatPartRows use the document and project without checks and rely on
    // this return.
    if (!doc || !doc->GetProject()) return;
    // The column count comes from SetupGrid, so FillGrid has to run after it.
    const int cols = Grid().GetColCount();
    // The total plus each counted part; three parts give rows 1..4 under the header row 0.
    const int rows = doc->GetPositiveCount() + 1;
    grid::GridView& g = Grid();
    g.SetRowCount(rows);
    for (int r = 1; r <= rows; ++r) g.SetRowHeight(r, kRowHeight);
    g.SetStyleRange(grid::CellRange::Cells(1, 0, rows, 0), headerStyle);
    g.SetStyleRange(grid::CellRange::Cells(1, 1, rows, 2), textStyle);
    g.SetStyleRange(grid::CellRange::Cells(1, 3, rows, cols), valueStyle);
    FormatTotalRow();
    FormatPartRows();
}

void CPartsSPLTableView::SetLevelCell(int row, int col, std::optional<double> value)
{
    // The missing-level mark is no level: its cell stays empty.
    SetValueCell(row, col, value ? windows::Level(*value) : std::nullopt, "%.1f");
}

void CPartsSPLTableView::FormatTotalRow()
{
    CPartsSPLGraphDoc* doc = Doc();
    grid::GridView& g = Grid();
    g.SetValue(1, 0, QString());
    g.SetValue(1, 1, QString());
    g.SetValue(1, 2, QStringLiteral("[Total]"));
    const double t0 = doc->GetTotal(PROC_BASE);
    SetLevelCell(1, 3, t0);
    // Fewer than five columns means the Base-only layout, which has no current or difference
    // cells.
    if (g.GetColCount() < 5) return;
    const double t1 = doc->GetTotal(PROC_CURRENT);
    SetLevelCell(1, 4, t1);
    SetLevelCell(1, 5, windows::LevelDifference(t1, t0));
}

void CPartsSPLTableView::FormatPartRows()
{
    CPartsSPLGraphDoc* doc = Doc();
    const CTRELVAProject* project = doc->GetProject();
    grid::GridView& g = Grid();
    for (int r = 2; r <= g.GetRowCount(); ++r) {
        // Row 2 is sorted position 0.
        const int part = doc->GetSortedPart(r - 2);
        const TAG_PARTSGROUP* group = project->GetPart(part);
        // The shown number is the rank, so the first part shows 1.
        g.SetNumber(r, 0, r - 1);
        g.SetValue(r, 1, group ? QString::fromStdString(group->id) : QString());
        g.SetValue(r, 2, group ? QString::fromStdString(group->name) : QString());
        const double b = doc->GetContribution(PROC_BASE, part);
        SetLevelCell(r, 3, b);
        if (g.GetColCount() < 5) continue;
        const double c = doc->GetContribution(PROC_CURRENT, part);
        SetLevelCell(r, 4, c);
        SetLevelCell(r, 5, windows::LevelDifference(c, b));
    }
}

void CPartsSPLTableView::OnCurrentCellMoved(int row, int)
{
    CPartsSPLGraphDoc* doc = Doc();
    // The header and total rows highlight nothing.
    if (!doc || row < 2) return;
    const int part = doc->GetSortedPart(row - 2);
    if (part < 0) return;
    CProjectManager manager;
    manager.HighlightPartsGroups({part});
}

void CPartsSPLTableView::OnCellDblClick(int row, int)
{
    CPartsSPLGraphDoc* doc = Doc();
    if (!doc) return;
    // The header and total rows open the total's window (-1).
    doc->OpenPartContribution(row < 2 ? -1 : doc->GetSortedPart(row - 2));
}

void CPartsSPLTableView::WriteText(archive::Archive& ar)
{
    // Copy writes the document's text, not the grid's cells.
    if (CPartsSPLGraphDoc* doc = Doc()) doc->WriteText(ar);
}
