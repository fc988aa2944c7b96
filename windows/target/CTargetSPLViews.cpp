/*
 * Provides the target SPL editor's table, form and graph over one CTargetSPLDoc. The table shows
 * Base, the current case, Target and an editable Target-minus-current column. Edits and pastes
 * there are parsed, stored through SetTargetDifference and announced with TargetChanged, which
 * leaves the table itself unnotified. The form's OK button is coloured by the project stage and
 * closes the frame after telling the main document; the second button runs ApplyTarget. The graph
 * draws the three curves, with Target dashed.
 */
#include "windows/target/CTargetSPLViews.h"

#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/Guard.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/StepColours.h"
#include "shell/widgets/CColorButton.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"
#include "windows/target/CTargetSPLDoc.h"
#include "platform/system/NumberText.h"

#include <QPointer>

namespace {

constexpr int kValueColWidth = 70;
// The fourth column, after Base, current and Target, is the only one given the edit style.
constexpr int kDiffCol = 4;
// The project stage at which OK is coloured as the current step; any other stage shows it as done.
constexpr unsigned kTargetStage = 40;

}  // namespace

// --- table ------------------------------------------------------------------------------

CTargetSPLTableView::CTargetSPLTableView()
{
    connect(&Grid(), &grid::GridView::CellEdited, this,
            [this](int row, int col) { framework::Guarded([&] { OnCellEdited(row, col); }); });
    OnCommand(ID_EDIT_COPY, [this] { Grid().CopySelection(); });
    OnCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    // This handler always enables paste; ApplyEdits then stores only cells that parse and have
    // changed.
    OnUpdateCommand(ID_EDIT_PASTE, [](framework::CmdUI& ui) { ui.Enable(true); });
}

CTargetSPLDoc* CTargetSPLTableView::Doc() const { return dynamic_cast<CTargetSPLDoc*>(GetDocument()); }

void CTargetSPLTableView::SetupGrid()
{
    CTargetSPLDoc* doc = Doc();
    const CProcess* current = doc ? doc->GetProcess(PROC_CURRENT) : nullptr;
    const QStringList headers{windows::BaseLabel(), windows::ProcessName(current), QStringLiteral("Target"),
                              // The column holds Target minus the case (the SPL window's
                              // "[n]-Target" is the case minus Target).
                              windows::NumberLabel("Target-[%d]", current)};
    SetupFrequencyTable(headers);
    grid::GridView& g = Grid();
    for (int c = 1; c <= headers.size(); ++c) g.SetColWidth(c, kValueColWidth);
    // Only the difference column gets the edit style, from row 1 to the last band row. It is
    // skipped when there are no rows.
    if (g.GetRowCount() > 0) g.SetStyleRange(grid::CellRange::Cells(1, kDiffCol, g.GetRowCount(), kDiffCol), editStyle);
}

QString CTargetSPLTableView::DifferenceText(int band) const
{
    CTargetSPLDoc* doc = Doc();
    // Target minus current; the text is empty when Difference gives no value.
    const auto diff = windows::Difference(doc->GetLevel(PROC_TARGET, band), doc->GetLevel(PROC_CURRENT, band));
    return diff ? QString::fromStdString(text::FormatShown("%.1f", *diff)) : QString();
}

void CTargetSPLTableView::FillGrid()
{
    CTargetSPLDoc* doc = Doc();
    // shown_ keeps, one entry per band, the text each difference cell held after the fill.
    // ApplyEdits uses it to tell edited cells from untouched ones.
    shown_.clear();
    if (!doc || !doc->GetProject()) return;
    for (int b = 0; b < doc->GetProject()->GetBandCount(); ++b) {
        SetValueCell(b + 1, 1, doc->GetLevel(PROC_BASE, b), "%.1f");
        SetValueCell(b + 1, 2, doc->GetLevel(PROC_CURRENT, b), "%.1f");
        SetValueCell(b + 1, 3, doc->GetLevel(PROC_TARGET, b), "%.1f");
        shown_ << DifferenceText(b);
        Grid().SetValue(b + 1, kDiffCol, shown_.back());
    }
}

void CTargetSPLTableView::OnCellEdited(int, int col)
{
    if (col == kDiffCol) ApplyEdits();
}

void CTargetSPLTableView::OnEditPaste()
{
    if (Grid().Paste()) ApplyEdits();
}

void CTargetSPLTableView::ApplyEdits()
{
    CTargetSPLDoc* doc = Doc();
    if (!doc) return;
    grid::GridView& g = Grid();
    // The read-only lock is lifted while cells are rewritten, then restored to its earlier state.
    const bool locked = g.IsReadOnlyLocked();
    g.SetReadOnlyLocked(false);
    bool stored = false;
    for (int b = 0; b < shown_.size() && b + 1 <= g.GetRowCount(); ++b) {
        const QString text = g.GetValue(b + 1, kDiffCol);
        // Unchanged cells are skipped, so a paste over many rows stores only the rows whose text
        // differs.
        if (text == shown_[b]) continue;
        double diff = 0.0;
        // Text that does not parse strictly, or a band the document rejects, is not stored. Such a
        // cell reverts to its last shown text below.
        if (ParseStrictDouble(text.toStdString(), diff) && doc->SetTargetDifference(b, diff)) {
            stored = true;
            SetValueCell(b + 1, 3, doc->GetLevel(PROC_TARGET, b), "%.1f");
            // The stored difference is shown again at one decimal, replacing the typed text.
            shown_[b] = QString::fromStdString(text::FormatShown("%.1f", diff));
        }
        g.SetValue(b + 1, kDiffCol, shown_[b]);
    }
    g.SetReadOnlyLocked(locked);
    // This view is the sender, so its already-updated cells are not refilled by the hint.
    if (stored) doc->TargetChanged(this);
}

// --- form -------------------------------------------------------------------------------

CTargetSPLFormView::CTargetSPLFormView() : framework::FormView(IDD_TARGETSPL_FORM)
{
    // Command 1 is the OK button, the same id whose colour OnUpdateOK sets.
    OnCommand(1, [this] { OnOK(); });
    OnCommand(IDC_TARGET_ALL_CONFIGS, [this] { OnApplyTarget(); });
}

CTargetSPLDoc* CTargetSPLFormView::Doc() const { return dynamic_cast<CTargetSPLDoc*>(GetDocument()); }

void CTargetSPLFormView::OnInitialUpdate()
{
    framework::FormView::OnInitialUpdate();
    OnUpdateOK();
}

void CTargetSPLFormView::OnUpdate(framework::View*, long, void*)
{
    // Each document update recolours OK from the project's current stage.
    framework::Guarded([this] { OnUpdateOK(); });
}

void CTargetSPLFormView::OnUpdateOK()
{
    auto* ok = Item<CColorButton>(1);
    CTargetSPLDoc* doc = Doc();
    if (!ok || !doc || !doc->GetProject()) return;
    ok->SetColor(Qt::black, doc->GetProject()->GetStage() == kTargetStage ? shell::kStepCurrent : shell::kStepDone);
}

void CTargetSPLFormView::OnOK()
{
    CTRELVAApp* app = CTRELVAApp::Get();
    if (CTRELVADoc* main = app ? app->GetMainDocument() : nullptr) main->OnTargetSplSet();
    // The frame goes once this handler has returned.
    if (framework::ChildFrame* frame = GetParentFrame()) QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
}

void CTargetSPLFormView::OnApplyTarget()
{
    if (CTargetSPLDoc* doc = Doc()) doc->ApplyTarget();
}

// --- graph ------------------------------------------------------------------------------

void CTargetSPLGraphView::SetGraphData()
{
    CSPLDataGraphDoc* doc = Doc();
    const CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    const int bands = project ? project->GetBandCount() : 0;
    // Three subsets: 0 is Base, 1 the current case and 2 Target. SetSubsetStyles styles them in
    // the same order.
    graph->SetInt(graph::prop::SubsetCount, 3);
    graph->SetInt(graph::prop::PointCount, bands);
    for (int b = 0; b < bands; ++b) {
        SetLevelPoint(0, b, doc->GetLevel(PROC_BASE, b));
        SetLevelPoint(1, b, doc->GetLevel(PROC_CURRENT, b));
        SetLevelPoint(2, b, doc->GetLevel(PROC_TARGET, b));
    }
}

void CTargetSPLGraphView::SetGraphTitles()
{
    // The generic titles are set first; the SPL view then replaces the main title and clears the
    // subtitle.
    CTRELVAGraphView::SetGraphTitles();
    CSPLDataGraphView::SetGraphTitles();
}

void CTargetSPLGraphView::SetSubsetStyles()
{
    CSPLDataGraphDoc* doc = Doc();
    if (!doc) return;
    using namespace windows::gid;
    // Base and current are thick solid lines; Target is dashed, so the edited curve stands out.
    graph->SetArray(graph::prop::SubsetLineTypes, std::vector<int>{graph::ThickSolid, graph::ThickSolid, graph::Dash});
    graph->SetInt(kSubsetStyleMode, 0);
    graph->SetColorArray(graph::prop::SubsetColors, {kBaseColour, kCurrentColour, kTargetColour});
    graph->SetTextElement(graph::prop::SubsetLabels, 0, windows::BaseLabel());
    graph->SetTextElement(graph::prop::SubsetLabels, 1, windows::ProcessName(doc->GetProcess(PROC_CURRENT)));
    graph->SetTextElement(graph::prop::SubsetLabels, 2, QStringLiteral("Target"));
}
