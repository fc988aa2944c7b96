/*
 * Builds the frames of the two per-part windows. CPartsRowsFrame keeps one check state per row
 * kind, wires each kind's check box and both band lists to its handlers, and makes a table and
 * graph view pair for each row it creates. OnCreateClient binds the document, makes the rows, then
 * fills the bar from the document's band range, and OnBarLoaded refills it and selects the range
 * now in effect. A box toggle records its state and lays out the checked rows again; a band choice
 * is passed to the document's SetBandRange. The two concrete frames differ only in bar template,
 * row kinds and, for the TL/AC frame, whether the leak row is made.
 */
#include "windows/parts/CPartsTlAcGraphFrame.h"

#include "engine/project/CProjectManager.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/framework/Guard.h"
#include "resources/resource.h"
#include "platform/grid/GridView.h"
#include "shell/ShellUtil.h"
#include "windows/base/CTRELVATableView.h"
#include "windows/parts/CPartsTlAcGraphDoc.h"
#include "windows/parts/CPartsTlAcViews.h"

#include <QAbstractButton>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kTableWidth = 580;
// The rows checked when a window opens.
constexpr int kInitiallyChecked = 2;

// T is the table view and G the graph view of one row, both made through CRowFrame::MakeView.
template <class T, class G>
CRowFrame::Row MakeRow()
{
    return {CRowFrame::MakeView<T>, CRowFrame::MakeView<G>};
}

}  // namespace

// checked_ gets one entry per kind, not per made row, so indices stay aligned with kinds_ even
// when the leak row is never made; the first two kinds start checked.
CPartsRowsFrame::CPartsRowsFrame(int barTemplate, std::vector<RowKind> rows)
    : barTemplate_(barTemplate), kinds_(std::move(rows))
{
    for (int row = 0; row < static_cast<int>(kinds_.size()); ++row) {
        checked_.push_back(row < kInitiallyChecked);
        OnCommand(kinds_[static_cast<std::size_t>(row)].box, [this, row] { OnShowRow(row); });
        OnUpdateCommand(kinds_[static_cast<std::size_t>(row)].box,
                        [this, row](framework::CmdUI& ui) { ui.SetCheck(IsRowChecked(row) ? 1 : 0); });
    }
    for (int id : {IDC_BAND_FROM, IDC_BAND_TO}) OnComboSelected(id, [this] { OnSelectBand(); });
}

CPartsRowsFrame::~CPartsRowsFrame()
{
    // The tables highlighted subsystems in the 3D model window.
    framework::Guarded([] {
        CProjectManager manager;
        manager.ResetHighlight();
    });
}

// A row outside the kinds gets 0, meaning no box.
int CPartsRowsFrame::RowBox(int row) const
{
    return row >= 0 && row < static_cast<int>(kinds_.size()) ? kinds_[static_cast<std::size_t>(row)].box : 0;
}

// Bounded by the made rows, so a kind that was never made counts as unchecked even though checked_
// holds an entry for it.
bool CPartsRowsFrame::IsRowChecked(int row) const
{
    return row >= 0 && row < GetRowCount() && checked_[static_cast<std::size_t>(row)];
}

// Fails when the document is not a CPartsTlAcGraphDoc or has no project. The rows must exist
// before InitBar, which hides the boxes of kinds that were not made.
bool CPartsRowsFrame::OnCreateClient(framework::Document* document, framework::DocTemplate*)
{
    doc_ = dynamic_cast<CPartsTlAcGraphDoc*>(document);
    if (!doc_ || !doc_->GetProject()) return false;
    Layout layout{barTemplate_, kTableWidth, {}};
    for (int row = 0; row < RowsToMake(); ++row) layout.rows.push_back(kinds_[static_cast<std::size_t>(row)].views);
    if (!CreateRows(document, std::move(layout))) {
        // Cleared so that Doc() is null and OnSelectBand does nothing for a frame whose rows
        // failed.
        doc_ = nullptr;
        return false;
    }
    doc_->GetBandRange(firstBand_, lastBand_);
    InitBar();
    RelayoutRows();
    return true;
}

void CPartsRowsFrame::InitBar()
{
    for (int row = 0; row < static_cast<int>(kinds_.size()); ++row)
        if (QWidget* box = BarControl(RowBox(row))) box->setVisible(row < GetRowCount());
    UpdateBar();
    shell::QtBandRangeCombos combos(GetBar());
    FillBandRangeCombos(combos, firstBand_, lastBand_);
}

// Reads the document's current range rather than firstBand_/lastBand_, so a bar reloaded after a
// band change selects the range in effect.
void CPartsRowsFrame::OnBarLoaded()
{
    InitBar();
    int lower = 0, upper = 0;
    doc_->GetBandRange(lower, upper);
    shell::QtBandRangeCombos combos(GetBar());
    SelectBandRange(combos, lower, upper);
}

void CPartsRowsFrame::OnShowRow(int row)
{
    if (row < 0 || row >= GetRowCount()) return;
    // The state is taken from the button itself, so it follows the box rather than flipping a
    // stored flag.
    if (auto* box = qobject_cast<QAbstractButton*>(BarControl(RowBox(row))))
        checked_[static_cast<std::size_t>(row)] = box->isChecked();
    RelayoutRows();
}

void CPartsRowsFrame::RelayoutRows()
{
    if (!GetBar()) return;
    std::vector<int> rows;
    for (int row = 0; row < GetRowCount(); ++row)
        if (IsRowChecked(row)) rows.push_back(row);
    // With every box cleared the last layout stays, so the frame is never left with no rows shown.
    if (rows.empty()) return;
    ShowRows(rows);
}

// Sums the widths of columns 0 through GetColCount, the header column included. For example, an AC
// table in the one-process layout has 40+50+200+150+3×70 = 650, plus frame, scroll bar and
// margins, which exceeds 580; a Base-only TL table gives 360 and keeps the base width.
int CPartsRowsFrame::TableColumnWidth() const
{
    int width = CRowFrame::TableColumnWidth();
    for (int row = 0; row < GetRowCount(); ++row) {
        const auto* table = dynamic_cast<const CTRELVATableView*>(GetTable(row));
        if (!table || !IsRowShown(row)) continue;
        const grid::GridView& g = table->Grid();
        int columns = 0;
        for (int c = 0; c <= g.GetColCount(); ++c) columns += g.GetColWidth(c);
        const QMargins margins = table->layout() ? table->layout()->contentsMargins() : QMargins();
        width = std::max(width, columns + 2 * g.frameWidth() + g.verticalScrollBar()->sizeHint().width() +
                                    margins.left() + margins.right());
    }
    return width;
}

void CPartsRowsFrame::OnSelectBand()
{
    if (!doc_) return;
    int lower = 0, upper = 0;
    shell::QtBandRangeCombos combos(GetBar());
    // A selection the combos reject leaves the document untouched.
    if (!GetBandRangeSelection(combos, lower, upper)) return;
    doc_->SetBandRange(lower, upper);
}

// ---- the two windows -------------------------------------------------------------------

CPartsTlAcGraphFrame::CPartsTlAcGraphFrame()
    : CPartsRowsFrame(IDD_PARTSTLAC_BAR, {{IDC_ROW_TL, MakeRow<CPartsTLTableView, CPartsTLGraphView>()},
                                          {IDC_ROW_AC, MakeRow<CPartsACTableView, CPartsACGraphView>()},
                                          {IDC_ROW_IL, MakeRow<CPartsILTableView, CPartsILGraphView>()},
                                          {IDC_ROW_LEAK, MakeRow<CPartsLeakTableView, CPartsLeakGraphView>()}})
{
}

bool CPartsTlAcGraphFrame::HasLeakRow() const
{
    // Once rows exist the answer comes from their count, so a later case change cannot alter it;
    // before that, both project leaks and the case's leak setting are needed.
    if (GetRowCount() > 0) return GetRowCount() == 4;
    const CPartsTlAcGraphDoc* doc = Doc();
    return doc && doc->GetProject() && doc->GetProject()->GetLeakCount() > 0 && doc->IncludesLeaks();
}

int CPartsTlAcGraphFrame::RowsToMake() const { return HasLeakRow() ? 4 : 3; }

CPartsTlDampGraphFrame::CPartsTlDampGraphFrame()
    : CPartsRowsFrame(IDD_PARTSTLDAMP_BAR, {{IDC_ROW_TL, MakeRow<CPartsTLTableView, CPartsTLGraphView>()},
                                            {IDC_ROW_STTL, MakeRow<CPartsStTlTableView, CPartsStTlGraphView>()},
                                            {IDC_ROW_SIP_DLF, MakeRow<CPartsSipTableView, CPartsSipGraphView>()},
                                            {IDC_ROW_PANEL_DLF, MakeRow<CPartsPanelTableView, CPartsPanelGraphView>()}})
{
}
