/*
 * Implements the graph and table views that each show one quantity of CPartsTlAcGraphDoc's rows. A
 * per-quantity look table sets the title, label columns, number format, comparison kind, text
 * export and axis, and both views take their rows, labels and values from the document by
 * quantity. The graph draws Base and, when the current case is shown, a second subset. The table
 * lays out No., optional group id and name, an optional subsystem column, then Base and, in the
 * one-process layout, the current case and its comparison. A bar click or a row double click opens
 * that row's window through the document, and moving the current cell highlights the row's group,
 * cavity or plate in the 3D model.
 */
#include "windows/parts/CPartsTlAcViews.h"

#include "engine/calc/CFormat.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectTypes.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultLayout.h"
#include "windows/parts/CPartsTlAcGraphFrame.h"

#include <cmath>

using windows::PartsQuantity;

namespace windows {

// TlRange runs from 0 to the next ten above the largest bar, and UnitRange runs from 0 to 1.
// OwnLinear also sets the leak axis mode to 0, and Own leaves the scale to the base view.
enum class PartsAxis { Own, OwnLinear, TlRange, UnitRange };

struct PartsLook {
    PartsQuantity quantity;
    const char* title;            // the graph's main title with the two band frequencies
    const char* subsystemHeader;  // the label column right of the group's (none: id and name only)
    // Used only when subsystemHeader is set.
    int subsystemWidth;
    bool groupColumns;            // id and name of the row's parts group
    const char* format;
    Comparison comparison;
    bool tlTextOnly;              // Copy writes the band range and TL only
    PartsAxis axis;
};

namespace {

// GetPartsLook indexes this array by the enum's value, so the entries must stay in PartsQuantity
// order; a new quantity needs its entry at the same position.
constexpr PartsLook kLooks[] = {
    {PartsQuantity::Tl, "TL(dB) (%d~%dHz)", nullptr, 0, true, "%.1f", Comparison::Difference, false, PartsAxis::TlRange},
    {PartsQuantity::Ac, "AC (%d~%dHz)", "Cavity", 150, true, "%.2f", Comparison::Difference, false, PartsAxis::UnitRange},
    {PartsQuantity::Il, "IL (%d~%dHz)", "Cavity", 150, true, "%.1f", Comparison::Difference, false, PartsAxis::Own},
    {PartsQuantity::Leak, "Leak TL(dB) (%d~%dHz)", "Panel<Leak>", 250, true, "%.1f", Comparison::Difference, false,
     PartsAxis::OwnLinear},
    {PartsQuantity::StTl, "ST(In)-Panel TL(dB) (%d~%dHz)", "Structural Inputs", 150, true, "%.1f",
     Comparison::Difference, true, PartsAxis::Own},
    {PartsQuantity::Sip, "Dissipation of ST(In) (%d~%dHz)", "Structural Inputs", 150, false, "%.2e", Comparison::Ratio,
     false, PartsAxis::OwnLinear},
    {PartsQuantity::Panel, "Dissipation of Panel (%d~%dHz)", nullptr, 0, true, "%.2e", Comparison::Ratio, true,
     PartsAxis::Own},
};

}  // namespace

const PartsLook& GetPartsLook(PartsQuantity q) { return kLooks[static_cast<std::size_t>(q)]; }

}  // namespace windows

namespace {

using windows::GetPartsLook;

constexpr int kNumberColWidth = 40;
constexpr int kIdColWidth = 50;
constexpr int kNameColWidth = 200;
constexpr int kValueColWidth = 70;
constexpr int kHeaderRowHeight = 30;
constexpr int kRowHeight = 18;

QString Str(const std::string& s) { return QString::fromStdString(s); }

// In this layout the tables add the current case and comparison columns.
bool OneProcess(const CTRELVADataDoc& doc)
{
    return windows::GetResultLayout(doc) == windows::ResultLayout::OneProcess;
}

}  // namespace

// ---- graph -----------------------------------------------------------------------------

CPartsTlAcGraphDoc* CPartsRowGraphView::Doc() const { return dynamic_cast<CPartsTlAcGraphDoc*>(GetDocument()); }

// Point p is row p of the quantity. Labels are the group name for TL and Panel and the subsystem
// name for Leak and Sip. AC, IL and ST(In)-panel TL use "group[subsystem]", for example a group
// named A with cavity B gives "A[B]". Subset 0 holds Base and subset 1 the current case.
void CPartsRowGraphView::SetGraphData()
{
    CPartsTlAcGraphDoc* doc = Doc();
    const int points = doc ? doc->RowCount(quantity_) : 0;
    const bool current = doc && ShowsCurrent();
    graph->SetInt(graph::prop::PointCount, points);
    graph->SetInt(graph::prop::SubsetCount, current ? 2 : 1);
    std::vector<QString> labels, ids;
    for (int p = 0; p < points; ++p) {
        const int part = doc->RowPart(quantity_, p);
        const std::string group = doc->PartName(part);
        const std::string subsystem = doc->RowSubsystemName(quantity_, p);
        switch (quantity_) {
        case PartsQuantity::Tl:
        case PartsQuantity::Panel: labels.push_back(Str(group)); break;
        case PartsQuantity::Leak:
        case PartsQuantity::Sip: labels.push_back(Str(subsystem)); break;
        default: labels.push_back(Str(calc::CFormat("%s[%s]", group.c_str(), subsystem.c_str()))); break;
        }
        ids.push_back(Str(doc->PartId(part)));
        // A value that cannot be had is a gap (the missing-level mark).
        for (int s = 0; s < (current ? 2 : 1); ++s)
            SetBarValue(s, p, doc->GetValue(quantity_, s == 0 ? PROC_BASE : PROC_CURRENT, p)
                                  .value_or(windows::gid::kMissingLevel));
    }
    SetPointLabels(labels, ids);
}

void CPartsRowGraphView::SetGraphTitles()
{
    CPartsTlAcGraphDoc* doc = Doc();
    if (!doc) return;
    SetBandRangeTitle(GetPartsLook(quantity_).title, doc->GetFromFrequency(), doc->GetToFrequency());
}

// TlRange example: a largest bar of 43.2 gives trunc(4.32+1)×10 = 50, and exactly 40 also gives
// 50, so the top is always strictly above a positive maximum. The base scaling runs after yMin and
// yMax are set, for every axis kind.
void CPartsRowGraphView::SetGraphScale()
{
    switch (GetPartsLook(quantity_).axis) {
    case windows::PartsAxis::TlRange: {
        // From 0 to the next whole ten above the largest bar; the axis scales
        // itself when that is not above 0 (no bar, or every TL below 0).
        double low = 0.0, high = 0.0;
        GetDataRange(low, high);
        yMin = 0.0;
        yMax = 10.0 * std::trunc(0.1 * high + 1.0);
        break;
    }
    case windows::PartsAxis::UnitRange:
        yMin = 0.0;
        yMax = 1.0;
        break;
    case windows::PartsAxis::OwnLinear: graph->SetInt(windows::gid::kLeakAxisMode, 0); break;
    case windows::PartsAxis::Own: break;
    }
    CPartsGraphView::SetGraphScale();
}

// Points follow row order, so the point index is the document's row index.
void CPartsRowGraphView::OnBarClicked(int point)
{
    if (CPartsTlAcGraphDoc* doc = Doc()) doc->OpenRow(quantity_, point);
}

// ---- table -----------------------------------------------------------------------------

CPartsRowTableView::CPartsRowTableView(PartsQuantity quantity) : quantity_(quantity)
{
    connect(&Grid(), &grid::GridView::CurrentCellMoved, this,
            [this](int row, int col) { framework::Guarded([&] { OnCurrentCellMoved(row, col); }); });
    connect(&Grid(), &grid::GridView::CellDoubleClicked, this,
            [this](int row, int col) { framework::Guarded([&] { OnCellDblClick(row, col); }); });
}

CPartsTlAcGraphDoc* CPartsRowTableView::Doc() const { return dynamic_cast<CPartsTlAcGraphDoc*>(GetDocument()); }

void CPartsRowTableView::OnInitialUpdate()
{
    CTRELVATableView::OnInitialUpdate();
    Grid().SetRowSelectionFromHeader(true);
}

// After the base rebuild the table may have other columns, so the frame refits the table column
// width.
void CPartsRowTableView::OnUpdate(framework::View* sender, long hint, void* hintObject)
{
    CTRELVATableView::OnUpdate(sender, hint, hintObject);
    if (auto* frame = dynamic_cast<CPartsRowsFrame*>(GetParentFrame())) frame->FitTableColumn();
}

// Row 0 and column 0 are headers, and value columns run from labels+1 to cols inclusive. For AC in
// the one-process layout, labels is 3 and cols is 6: No., id, name, Cavity, Base, the case, and
// the difference. For Sip, labels is 1: Structural Inputs, then Base.
void CPartsRowTableView::SetupGrid()
{
    CPartsTlAcGraphDoc* doc = Doc();
    if (!doc) return;
    const windows::PartsLook& look = GetPartsLook(quantity_);
    const int rows = doc->RowCount(quantity_);
    grid::GridView& g = Grid();
    g.ClearCoveredCells();
    // Without a single pair the table stays as it was first made.
    if (quantity_ == PartsQuantity::StTl && rows == 0) {
        g.SetRowCount(0);
        g.SetColCount(0);
        return;
    }
    const int labels = (look.groupColumns ? 2 : 0) + (look.subsystemHeader ? 1 : 0);
    // Decided here from the result layout; FillGrid checks the column count instead, so filling
    // matches the columns actually made.
    const bool current = OneProcess(*doc);
    const int cols = labels + (current ? 3 : 1);
    g.SetRowCount(rows);
    g.SetColCount(cols);

    g.SetValue(0, 0, QStringLiteral("No."));
    int col = 1;
    if (look.groupColumns) {
        g.SetValue(0, 1, framework::LoadString(IDS_COLUMN_PARTS_GROUP));
        g.SetCoveredCells(grid::CellRange::Cells(0, 1, 0, 2));
        col = 3;
    }
    if (look.subsystemHeader) g.SetValue(0, col, QString::fromLatin1(look.subsystemHeader));
    g.SetValue(0, labels + 1, windows::BaseLabel());
    if (current) {
        const CProcess* process = doc->GetProcess(PROC_CURRENT);
        g.SetValue(0, labels + 2, windows::ProcessName(process));
        g.SetValue(0, labels + 3,
                   windows::NumberLabel(look.comparison == windows::Comparison::Ratio ? "[%d]/Base" : "[%d]-Base", process));
    }

    g.SetFrozenRows(0);
    g.SetFrozenCols(look.groupColumns ? 2 : 1);
    g.SetColWidth(0, kNumberColWidth);
    if (look.groupColumns) {
        g.SetColWidth(1, kIdColWidth);
        g.SetColWidth(2, kNameColWidth);
    }
    // The subsystem column sits at index labels: 3 after the group's columns, 1 without them.
    if (look.subsystemHeader) g.SetColWidth(labels, look.subsystemWidth);
    for (int c = labels + 1; c <= cols; ++c) g.SetColWidth(c, kValueColWidth);
    g.SetRowHeight(0, kHeaderRowHeight);
    for (int r = 1; r <= rows; ++r) g.SetRowHeight(r, kRowHeight);

    g.SetStyleRange(grid::CellRange::Cells(0, 0, rows, 0), headerStyle);
    g.SetStyleRange(grid::CellRange::Cells(0, 0, 0, cols), headerStyle);
    // Skipped for an empty table so that no range starts at row 1 past the last row.
    if (rows > 0) {
        g.SetStyleRange(grid::CellRange::Cells(1, 1, rows, labels), textStyle);
        g.SetStyleRange(grid::CellRange::Cells(1, labels + 1, rows, cols), valueStyle);
    }
    FillRowLabels(rows);
}

// Runs are merged only when both group and subsystem columns are present, where several rows can
// share a group. For example, when rows 1–3 have id A and row 4 has id B, reaching row 4 covers
// rows 1–3 in columns 1 and 2; the final closeRun(4) starts at 4 and covers nothing.
void CPartsRowTableView::FillRowLabels(int rows)
{
    CPartsTlAcGraphDoc* doc = Doc();
    const windows::PartsLook& look = GetPartsLook(quantity_);
    grid::GridView& g = Grid();
    // Consecutive rows of one parts group show its id and name once.
    const bool runs = look.groupColumns && look.subsystemHeader;
    std::string runId;
    int runStart = 1;
    auto closeRun = [&](int last) {
        if (last > runStart) {
            g.SetCoveredCells(grid::CellRange::Cells(runStart, 1, last, 1));
            g.SetCoveredCells(grid::CellRange::Cells(runStart, 2, last, 2));
        }
    };
    for (int r = 1; r <= rows; ++r) {
        g.SetValue(r, 0, Str(calc::CFormat("%ld", static_cast<long>(r))));
        const int part = doc->RowPart(quantity_, r - 1);
        int col = 1;
        if (look.groupColumns) {
            const std::string id = doc->PartId(part);
            g.SetValue(r, 1, Str(id));
            g.SetValue(r, 2, Str(doc->PartName(part)));
            col = 3;
            if (runs && (r == 1 || id != runId)) {
                closeRun(r - 1);
                runId = id;
                runStart = r;
            }
        }
        if (look.subsystemHeader) g.SetValue(r, col, Str(doc->RowSubsystemName(quantity_, r - 1)));
    }
    if (runs) closeRun(rows);
}

void CPartsRowTableView::FillGrid()
{
    CPartsTlAcGraphDoc* doc = Doc();
    if (!doc) return;
    const windows::PartsLook& look = GetPartsLook(quantity_);
    grid::GridView& g = Grid();
    const int rows = doc->RowCount(quantity_);
    if (quantity_ == PartsQuantity::StTl && rows == 0) return;
    const int labels = (look.groupColumns ? 2 : 0) + (look.subsystemHeader ? 1 : 0);
    // The current-case and comparison columns exist only when the table was set up with at least
    // labels+3 columns.
    const bool current = g.GetColCount() >= labels + 3;
    for (int r = 1; r <= rows; ++r) {
        const windows::Value base = doc->GetValue(quantity_, PROC_BASE, r - 1);
        SetValueCell(r, labels + 1, base, look.format);
        if (!current) continue;
        const windows::Value mine = doc->GetValue(quantity_, PROC_CURRENT, r - 1);
        SetValueCell(r, labels + 2, mine, look.format);
        // A ratio over a Base of 0 is left empty.
        windows::Value third = windows::Compare(look.comparison, mine, base);
        if (third && !std::isfinite(*third)) third.reset();
        SetValueCell(r, labels + 3, third, look.format);
    }
}

void CPartsRowTableView::WriteText(archive::Archive& ar)
{
    CPartsTlAcGraphDoc* doc = Doc();
    if (!doc) return;
    // The ST(In)-panel TL and panel-dissipation looks export only the band range and TL; every
    // other look exports the full TL/AC/IL/leak text.
    if (GetPartsLook(quantity_).tlTextOnly)
        doc->WriteTlText(ar);
    else
        doc->WriteTlAcText(ar);
}

void CPartsRowTableView::OnCellDblClick(int row, int)
{
    CPartsTlAcGraphDoc* doc = Doc();
    // Row 0 is the header, so grid row r is document row r-1.
    if (doc && row >= 1) doc->OpenRow(quantity_, row - 1);
}

void CPartsRowTableView::OnCurrentCellMoved(int row, int col)
{
    CPartsTlAcGraphDoc* doc = Doc();
    if (!doc || row < 1 || row > doc->RowCount(quantity_)) return;
    const int item = row - 1;
    const windows::PartsLook& look = GetPartsLook(quantity_);
    CProjectManager manager(doc->GetProject());
    // Right of the group's columns the row's own subsystem is meant.
    if (look.subsystemHeader && (!look.groupColumns || col > 2)) {
        const int subsystem = doc->RowSubsystem(quantity_, item);
        if (subsystem < 0) return;
        if (quantity_ == PartsQuantity::Ac || quantity_ == PartsQuantity::Il)
            manager.HighlightCavities({subsystem});
        else
            manager.HighlightPlates({subsystem});
        return;
    }
    const int part = doc->RowPart(quantity_, item);
    // Rows without a parts group, such as input plates with -1, highlight nothing.
    if (part >= 0) manager.HighlightPartsGroups({part});
}
