/*
 * Shows one kind of the manual editor as a band table and writes the typed comparison back through
 * the document. SetupGrid builds the frequency table and sizes written_ to its row count. FillGrid
 * then writes each band through WriteRow, or blanks it when the document hides the kind.
 * StoreColumn reads the last column back. written_ holds the editable column's text as last
 * written, so only rows whose text the user changed are stored, and each one is then rewritten
 * from the document. FillGrid takes its row count from written_, so it writes nothing until
 * SetupGrid has sized it.
 */
#include "windows/manual/CManualTableView.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/framework/Guard.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "shell/ShellIds.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"

namespace {

// Columns 1 to 5 hold Base, the parent, the edited case and the two comparisons. The editable
// column is the edited case's comparison with Base, so a typed value is a difference or a ratio,
// not the case's own value.
constexpr int kValueColumns = 5;
constexpr int kEditColumn = 5;
constexpr int kValueColumnWidth = 70;

}  // namespace

CManualTableView::CManualTableView(int kind) : kind_(kind)
{
    // These tables copy and paste the selected cells, not a document text.
    OnCommand(ID_EDIT_COPY, [this] { Grid().CopySelection(); });
    // A paste may change many rows of the editable column at once. StoreColumn checks every row
    // against written_ and sends one hint at the end.
    OnCommand(ID_EDIT_PASTE, [this] {
        Grid().Paste();
        StoreColumn();
    });
    // Paste stays enabled whatever is selected. Pasted text that is not a number is refused row by
    // row in StoreColumn, and the row shows the stored value again.
    OnUpdateCommand(ID_EDIT_PASTE, [](framework::CmdUI& ui) { ui.Enable(true); });
    connect(&Grid(), &grid::GridView::CellEdited, this, [this](int, int col) {
        if (col == kEditColumn) framework::Guarded([this] { StoreColumn(); });
    });
}

CManualTlAcDoc* CManualTableView::Doc() const { return dynamic_cast<CManualTlAcDoc*>(GetDocument()); }

bool CManualTableView::IsRatio() const
{
    // Decides both the headings ("/Base" or "-Base") and how a typed value is turned back: Base
    // times it, or Base plus it.
    return kind_ == MANUAL_LEAK || kind_ == MANUAL_PANEL || kind_ == MANUAL_SIP;
}

// For example, an absorption of 0.345 shows as "0.35", and a TL of 30.04 as "30.0". The padded
// leak format is trimmed in WriteRow.
const char* CManualTableView::Format() const
{
    switch (kind_) {
    case MANUAL_AC: return "%.2f";
    case MANUAL_LEAK: return "%10.2e";
    case MANUAL_PANEL:
    case MANUAL_SIP: return "%.2e";
    default: return "%.1f";
    }
}

void CManualTableView::SetupGrid()
{
    CManualTlAcDoc* doc = Doc();
    // Without both a parent and an edited case, the table is emptied and written_ stays empty, so
    // FillGrid and StoreColumn do nothing.
    const CProcess* parent = doc ? doc->GetProcess(PROC_PARENT) : nullptr;
    const CProcess* current = doc ? doc->GetProcess(PROC_CURRENT) : nullptr;
    written_.clear();
    if (!parent || !current) {
        Grid().SetRowCount(0);
        Grid().SetColCount(0);
        return;
    }
    const char* comparison = IsRatio() ? "[%d]/Base" : "[%d]-Base";
    SetupFrequencyTable({windows::BaseLabel(), windows::ProcessName(parent), windows::ProcessName(current),
                         windows::NumberLabel(comparison, parent), windows::NumberLabel(comparison, current)});
    for (int c = 1; c <= kValueColumns; ++c) Grid().SetColWidth(c, kValueColumnWidth);
    const int rows = Grid().GetRowCount();
    // A case the editor may not change shows its column read-only.
    if (rows > 0 && doc->IsEditable())
        Grid().SetStyleRange(grid::CellRange::Cells(1, kEditColumn, rows, kEditColumn), editStyle);
    // One empty entry per row. Each entry stays empty until WriteRow fills it.
    written_.assign(static_cast<std::size_t>(rows), QString());
}

void CManualTableView::FillGrid()
{
    CManualTlAcDoc* doc = Doc();
    const int rows = static_cast<int>(written_.size());
    if (!doc || rows == 0) return;
    for (int b = 0; b < rows; ++b) {
        if (doc->IsKindShown(kind_)) {
            WriteRow(b);
            continue;
        }
        // A hidden kind blanks all five columns. StoreColumn returns at once for such a kind, so
        // the blanks are never stored.
        for (int c = 1; c <= kValueColumns; ++c) Grid().SetValue(b + 1, c, QString());
        written_[static_cast<std::size_t>(b)].clear();
    }
}

void CManualTableView::WriteRow(int band)
{
    CManualTlAcDoc* doc = Doc();
    const windows::Value base = doc->GetValue(kind_, PROC_BASE, band);
    const windows::Value parent = doc->GetValue(kind_, PROC_PARENT, band);
    const windows::Value current = doc->GetValue(kind_, PROC_CURRENT, band);
    // For example, a leak width of 2e-3 against a Base of 1e-3 compares as 2. A TL of 32 against a
    // Base of 30 compares as 2.
    const auto compare = [this](windows::Value a, windows::Value b) {
        return IsRatio() ? windows::Ratio(a, b) : windows::Difference(a, b);
    };
    const int row = band + 1;
    const windows::Value values[] = {base, parent, current, compare(parent, base), compare(current, base)};
    for (int c = 1; c <= kValueColumns; ++c) {
        // The widths' padded format would only push the digits out of the
        // right-aligned cell.
        SetValueCell(row, c, values[c - 1], Format());
        Grid().SetValue(row, c, Grid().GetValue(row, c).trimmed());
    }
    // Holds the trimmed text exactly as the cell shows it, so an untouched cell compares equal in
    // StoreColumn.
    written_[static_cast<std::size_t>(band)] = Grid().GetValue(row, kEditColumn);
}

void CManualTableView::StoreColumn()
{
    CManualTlAcDoc* doc = Doc();
    if (!doc || !doc->IsEditable() || !doc->IsKindShown(kind_)) return;
    // The lock is lifted while WriteRow rewrites cells below and is set again after the loop.
    Grid().SetReadOnlyLocked(false);
    bool stored = false;
    for (int b = 0; b < static_cast<int>(written_.size()); ++b) {
        const QString text = Grid().GetValue(b + 1, kEditColumn).trimmed();
        // Skipping unchanged text keeps an untouched band's exact value. For example, a Base of
        // 30.04 and a case of 32.06 show "2.0"; storing that back would set 32.04.
        if (text == written_[static_cast<std::size_t>(b)].trimmed()) continue;
        double typed = 0.0;
        const windows::Value base = doc->GetValue(kind_, PROC_BASE, b);
        // A ratio to a Base of 0 names no value (it would store 0 over the case's own).
        const auto ratioOk = [&] { return !IsRatio() || (typed > 0.0 && *base > 0.0); };
        // For example, a typed 2.5 over a TL Base of 30 stores 32.5. A typed 2 over a width Base
        // of 1e-3 stores 2e-3.
        if (base && ParseStrictDouble(text.toStdString(), typed) && ratioOk())
            stored = doc->SetValue(kind_, b, IsRatio() ? *base * typed : *base + typed) || stored;
        // Stored or refused, the row shows what the case now holds.
        WriteRow(b);
    }
    Grid().SetReadOnlyLocked(true);
    // Views are updated once for the whole column, and only when at least one row was stored.
    if (stored) doc->UpdateAllViews(this, shell::HINT_PROJECT_CHANGED);
}
