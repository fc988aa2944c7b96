/*
 * Shows one kind of manually edited curve (absorption, transmission or insertion loss, leak width,
 * or loss factor) and lets the user drag a point of the edited case to a new value. Three curves
 * are drawn: Base, the parent and the edited case. A strip of two buttons above the graph runs the
 * document's moving average and undo for the view's kind. The Set... overrides supply data,
 * titles, scale and styles from the document. Dragging runs through graph notifications: a click
 * picks a band, moves redraw the point and a tip, and the release writes the value and updates the
 * other views. Subclasses supply only their title.
 */
#include "windows/manual/CManualGraphView.h"

#include "engine/calc/CFormat.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ProjectRecords.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"
#include "shell/ShellIds.h"
#include "shell/widgets/CSXButton.h"
#include "shell/widgets/CVmDataTipCtrl.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"

#include <QPushButton>
#include <QResizeEvent>

#include <cmath>

namespace {

// Height of the button strip. The graph is placed this far down, and the tip is shifted down by
// the same amount because it is positioned from the graph's mouse coordinates.
constexpr int kStripHeight = 20;
// Command ids of the two buttons. They also serve as the buttons' object names, the clicks pass
// them to OnCmdMsg, and the constructor registers the handlers under the same ids.
constexpr int kMovingAverageId = 1134;
constexpr int kUndoId = 51201;
// The edited curve's subset, the only one that moves.
constexpr int kEditedSubset = 2;
// What a graph shows where its selection is missing: a zero line, on the
// logarithmic axes a floor line.
constexpr double kLogFloorLine = 1e-20;
// The subsets in order and the slots they show: Base, parent, edited case.
constexpr int kSubsetSlots[] = {PROC_BASE, PROC_PARENT, PROC_CURRENT};
// Set to 0 when the value axis becomes logarithmic.
constexpr int kValueLabelSetting = 3057;
constexpr int kManualStyleA = 3210;
constexpr int kManualStyleB = 3205;

constexpr graph::ColorRef kParentColour = graph::Rgb(0, 128, 0);
constexpr graph::ColorRef kEditedColour = graph::Rgb(123, 54, 120);
// Grey of the single placeholder line drawn while the view's kind is not shown.
constexpr graph::ColorRef kFallbackColour = graph::Rgb(128, 128, 128);

QString Str(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CManualGraphView::CManualGraphView(int kind) : kind_(kind)
{
    // Each handler looks the document up at the time of the call, so a view without a
    // CManualTlAcDoc ignores the command. Both commands act on this view's kind only.
    OnCommand(kMovingAverageId, [this] {
        if (CManualTlAcDoc* doc = Doc()) doc->ApplyMovingAverage(kind_);
    });
    OnCommand(kUndoId, [this] {
        if (CManualTlAcDoc* doc = Doc()) doc->Undo(kind_);
    });
}

// The tip and the buttons go before the graph control (the base's).
CManualGraphView::~CManualGraphView() { tip_.reset(); }

// Yields null when the view's document is of another class, so callers here test the result before
// use.
CManualTlAcDoc* CManualGraphView::Doc() const { return dynamic_cast<CManualTlAcDoc*>(GetDocument()); }

bool CManualGraphView::IsLogValues() const
{
    // These kinds are drawn on a logarithmic value axis, get exponent formatting in the tip, and
    // use a floor line instead of zero.
    return kind_ == MANUAL_LEAK || kind_ == MANUAL_PANEL || kind_ == MANUAL_SIP;
}

void CManualGraphView::OnInitialUpdate()
{
    // InitialUpdate provides the graph control, which is then moved below the strip. Its
    // notifications reach OnGraphNotify inside a guard.
    InitialUpdate(InitialForm::A);
    if (graph) {
        graph->setGeometry(0, kStripHeight, width(), std::max(0, height() - kStripHeight));
        connect(graph.get(), &graph::GraphControl::Notify, this,
                [this](int code) { framework::Guarded([&] { OnGraphNotify(code); }); });
    }
    pointFont_ = QFont(framework::LoadString(IDS_GRID_FONT_FACE));
    pointFont_.setPointSizeF(9.0);
    movingAverage_ = new QPushButton(framework::LoadString(IDS_MANUAL_MOVING_AVE), this);
    movingAverage_->setObjectName(QString::number(kMovingAverageId));
    // The moving-average button takes the first 100 pixels of the strip and the undo button a 20 x
    // 20 square next to it. raise() keeps both above the graph.
    movingAverage_->setGeometry(0, 0, 100, kStripHeight);
    movingAverage_->setFont(pointFont_);
    movingAverage_->raise();
    undo_ = new CSXButton(this);
    undo_->setObjectName(QString::number(kUndoId));
    undo_->setGeometry(100, 0, kStripHeight, kStripHeight);
    undo_->setFont(pointFont_);
    undo_->SetIcon(IDI_UNDO, 16, 16);
    undo_->raise();
    for (QPushButton* button : {movingAverage_, static_cast<QPushButton*>(undo_)}) {
        const int id = button == movingAverage_ ? kMovingAverageId : kUndoId;
        // Both clicks are routed through OnCmdMsg with the button's id, inside a guard.
        connect(button, &QPushButton::clicked, this, [this, id] { framework::Guarded([&] { OnCmdMsg(id, nullptr); }); });
    }
    // The tip does not take the mouse and is created hidden; it is shown only while a point is
    // dragged.
    tip_ = std::make_unique<CVmDataTipCtrl>();
    tip_->Create(this);
    tip_->SetCaptureMouse(false);
    tip_->SetOffset(10, -10);
    tip_->Show(false);
}

void CManualGraphView::OnLanguageChanged()
{
    if (movingAverage_) movingAverage_->setText(framework::LoadString(IDS_MANUAL_MOVING_AVE));
    // The graph is rebuilt only when the document is a manual one.
    if (Doc()) RebuildGraph();
}

QString CManualGraphView::ValueAxisLabel() const
{
    // The quantity and unit of the kind, as the result windows name them.
    switch (kind_) {
    case MANUAL_AC: return framework::LoadString(IDS_AXIS_ABSORPTION);
    case MANUAL_IL: return framework::LoadString(IDS_AXIS_INSERTION_LOSS);
    case MANUAL_LEAK: return framework::LoadString(IDS_AXIS_LEAK_WIDTH);
    case MANUAL_PANEL:
    case MANUAL_SIP: return framework::LoadString(IDS_AXIS_LOSS_FACTOR);
    default: return QStringLiteral("dB");  // TL and ST(In)-panel TL
    }
}

void CManualGraphView::resizeEvent(QResizeEvent* event)
{
    CTRELVAGraphView::resizeEvent(event);
    // Keeps the graph under the strip on every resize. A view shorter than 20 pixels gives the
    // graph a height of 0.
    if (graph) graph->setGeometry(0, kStripHeight, event->size().width(), std::max(0, event->size().height() - kStripHeight));
}

void CManualGraphView::RebuildGraph()
{
    CTRELVAGraphView::RebuildGraph();
    // A case that may not be changed offers neither smoothing nor undo.
    const bool editable = Doc() && Doc()->IsEditable();
    if (movingAverage_) movingAverage_->setEnabled(editable);
    if (undo_) undo_->setEnabled(editable);
}

// ---- the rebuild ------------------------------------------------------------

void CManualGraphView::SetGraphData()
{
    CManualTlAcDoc* doc = Doc();
    const CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    const int bands = project ? project->GetBandCount() : 0;
    graph->SetInt(graph::prop::PointCount, bands);
    // Without a manual document there are 0 bands, so the loop below never touches the null
    // project. A hidden kind draws one flat line at 0, or at 1e-20 on logarithmic axes.
    if (!doc || !doc->IsKindShown(kind_)) {
        graph->SetInt(graph::prop::SubsetCount, 1);
        const float floor = IsLogValues() ? static_cast<float>(kLogFloorLine) : 0.0f;
        for (int b = 0; b < bands; ++b) {
            graph->SetFloatCell(graph::prop::XData, 0, b, static_cast<float>(project->GetFrequency(b)));
            graph->SetFloatCell(graph::prop::YData, 0, b, floor);
        }
        return;
    }
    graph->SetInt(graph::prop::SubsetCount, 3);
    // A value the document lacks is written as the missing-level mark -307, the value every graph
    // is told means missing, which leaves a gap.
    const float gap = static_cast<float>(windows::gid::kMissingLevel);
    for (int b = 0; b < bands; ++b) {
        const float f = static_cast<float>(project->GetFrequency(b));
        for (int s = 0; s < 3; ++s) {
            const auto v = doc->GetValue(kind_, kSubsetSlots[s], b);
            graph->SetFloatCell(graph::prop::XData, s, b, f);
            graph->SetFloatCell(graph::prop::YData, s, b, v ? static_cast<float>(*v) : gap);
        }
    }
}

void CManualGraphView::SetGraphTitles()
{
    CTRELVAGraphView::SetGraphTitles();
    const QString title = Title();
    // An empty title leaves the base's titles untouched. A non-empty one replaces the main title
    // and clears the subtitle.
    if (title.isEmpty()) return;
    graph->SetText(graph::prop::MainTitle, title);
    graph->SetText(graph::prop::SubTitle, QString());
}

void CManualGraphView::SetGraphScale()
{
    // Whole decades around the bands; the absorption between 0 and 1, every
    // other kind on the control's own range.
    SetFrequencyRange();
    yMin = 0.0;
    // Only absorption gets an upper limit of 1.
    yMax = kind_ == MANUAL_AC ? 1.0 : 0.0;
    graph->SetInt(graph::prop::XScale, graph::ScaleLog);
    graph->SetInt(graph::prop::YScale, graph::ScaleLinear);
    graph->SetText(graph::prop::XAxisLabel, QStringLiteral("Freq.[Hz]"));
    graph->SetText(graph::prop::YAxisLabel, ValueAxisLabel());
    CTRELVAGraphView::SetGraphScale();
    // Applied after the base scale so that the logarithmic value axis overrides the linear one set
    // above.
    if (IsLogValues()) {
        graph->SetInt(graph::prop::YScale, graph::ScaleLog);
        graph->SetInt(kValueLabelSetting, 0);
    }
}

void CManualGraphView::SetSubsetStyles()
{
    CManualTlAcDoc* doc = Doc();
    const CProcess* parent = doc ? doc->GetProcess(PROC_PARENT) : nullptr;
    const CProcess* current = doc ? doc->GetProcess(PROC_CURRENT) : nullptr;
    // Unless both a parent and a current process exist, no subset style is written.
    if (!parent || !current) return;
    if (!doc->IsKindShown(kind_)) {
        // The fallback line stands for no process: it carries no legend and
        // none of the processes' colours.
        graph->SetArray(graph::prop::SubsetLineTypes, std::vector<int>{graph::ThinSolid});
        graph->SetInt(windows::gid::kSubsetStyleMode, 0);
        graph->SetColorArray(graph::prop::SubsetColors, {kFallbackColour});
        graph->SetTextElement(graph::prop::SubsetLabels, 0, QString());
        return;
    }
    // The order matches kSubsetSlots: Base is thick and solid, while the parent and the edited
    // case are dashed.
    graph->SetArray(graph::prop::SubsetLineTypes, std::vector<int>{graph::ThickSolid, graph::Dash, graph::Dash});
    graph->SetInt(windows::gid::kSubsetStyleMode, 0);
    graph->SetColorArray(graph::prop::SubsetColors, {windows::gid::kBaseColour, kParentColour, kEditedColour});
    graph->SetTextElement(graph::prop::SubsetLabels, 0, windows::BaseLabel());
    graph->SetTextElement(graph::prop::SubsetLabels, 1, windows::ProcessName(parent));
    graph->SetTextElement(graph::prop::SubsetLabels, 2, windows::ProcessName(current));
}

void CManualGraphView::SetGraphStyle()
{
    CTRELVAGraphView::SetGraphStyle();
    graph->SetInt(kManualStyleA, 1);
    graph->SetInt(kManualStyleB, 1);
}

bool CManualGraphView::SetPointValue(int slot, int band, double value)
{
    CManualTlAcDoc* doc = Doc();
    // Only the Current slot is ever written. A refusal by the document's SetValue is returned as
    // false.
    return doc && slot == PROC_CURRENT && doc->SetValue(kind_, band, value);
}

// ---- dragging a point ---------------------------------------------------------

void CManualGraphView::OnGraphNotify(int code)
{
    switch (code) {
    case graph::kNotifyHotSpotClicked: OnPointClicked(); break;
    case graph::kNotifyMouseMoved: OnPointDragged(); break;
    case graph::kNotifyButtonReleased: OnPointReleased(); break;
    default: break;
    }
}

void CManualGraphView::OnPointClicked()
{
    CManualTlAcDoc* doc = Doc();
    // A click is ignored while a point is already held, on a case that may not be changed, on a
    // hidden kind, or on anything but a data point.
    if (selected_ >= 0 || !doc || !doc->IsEditable() || !doc->IsKindShown(kind_)) return;
    const graph::HotSpotRecord hot = graph->GetHotSpot();
    if (hot.kind != graph::kHotSpotDataPoint) return;
    // Whichever curve was grabbed, the edited curve's point of that band moves.
    selected_ = hot.b;
    moved_ = false;
    const graph::MouseRecord mouse = graph->GetLastMouse();
    // The press position lets OnPointDragged ignore moves that have not yet left it.
    pressedAt_ = QPoint(mouse.x, mouse.y);
}

bool CManualGraphView::MouseValue(double& value) const
{
    const graph::MouseRecord mouse = graph->GetLastMouse();
    double x = 0.0;
    // Fails when the pixel cannot be converted or the value is not finite. The converted x is
    // discarded.
    return graph->PixelToData(mouse.x, mouse.y, x, value) && std::isfinite(value);
}

void CManualGraphView::OnPointDragged()
{
    if (selected_ < 0) return;
    const graph::MouseRecord mouse = graph->GetLastMouse();
    // Nothing moves until the mouse first leaves the press point, so a plain click changes no
    // value. Once moved_ is set, a return to that point still drags.
    if (!moved_ && QPoint(mouse.x, mouse.y) == pressedAt_) return;
    double y = 0.0;
    if (!MouseValue(y)) return;
    moved_ = true;
    const double frequency = GetDataDoc()->GetProject()->GetFrequency(selected_);
    // Only the drawn edited curve changes here; the document is written on release.
    graph->SetFloatCell(graph::prop::XData, kEditedSubset, selected_, static_cast<float>(frequency));
    graph->SetFloatCell(graph::prop::YData, kEditedSubset, selected_, static_cast<float>(y));
    graph->PointMoved();
    // Widths and loss factors are far below 0.01: they are shown with an exponent.
    const char* format = IsLogValues() ? "%dHz - %.2e" : "%dHz - %.2f";
    tip_->SetTip(mouse.x, mouse.y + kStripHeight,
                 QString::fromStdString(calc::CFormat(format, static_cast<int>(frequency), y)));
    tip_->Show(true);
    tip_->update();
}

void CManualGraphView::OnPointReleased()
{
    if (selected_ < 0) return;
    const int band = selected_;
    // The selection is cleared first, so every path below ends the drag even when no value is
    // written.
    selected_ = -1;
    tip_->Show(false);
    double y = 0.0;
    CManualTlAcDoc* doc = Doc();
    // Nothing is written for a click without a move, a missing document, or a mouse position that
    // does not convert to a value.
    if (!moved_ || !doc || !MouseValue(y)) return;
    // The snapshot is taken before the write, so Undo restores the curve as it stood before the
    // drag.
    doc->PushUndo(kind_);
    if (SetPointValue(PROC_CURRENT, band, y)) {
        // Every other view reloads; this graph keeps the point as drawn.
        doc->UpdateAllViews(this, shell::HINT_PROJECT_CHANGED);
        return;
    }
    // Refused: no snapshot of an unchanged curve, and this graph too shows
    // the value that stands.
    doc->DropUndo(kind_);
    doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

// ---- titles of the members ------------------------------------------------------

QString CManualGraphView::GroupName() const
{
    const CManualTlAcDoc* doc = Doc();
    // The parts group the document selects gives the name. Without a project or such a part, the
    // name is empty.
    const TAG_PARTSGROUP* g = doc && doc->GetProject() ? doc->GetProject()->GetPart(doc->GetPartsGroup()) : nullptr;
    return g ? Str(g->name) : QString();
}

QString CManualGraphView::CavityName() const
{
    const CManualTlAcDoc* doc = Doc();
    const TAG_SUBSYSTEM* c = doc && doc->GetProject() ? doc->GetProject()->GetCavity(doc->GetCavity()) : nullptr;
    return c ? Str(c->name) : QString();
}

QString CManualGraphView::PlateName() const
{
    const CManualTlAcDoc* doc = Doc();
    const TAG_SUBSYSTEM* p = doc && doc->GetProject() ? doc->GetProject()->GetPlate(doc->GetPanel()) : nullptr;
    return p ? Str(p->name) : QString();
}

QString CManualACGraphView::Title() const
{
    if (GroupName().isEmpty() || CavityName().isEmpty()) return {};
    // Empty when either name is missing, so the base's titles stay in place.
    return QStringLiteral("AC[%1] (%2)").arg(GroupName(), CavityName());
}

QString CManualTLGraphView::Title() const
{
    const CManualTlAcDoc* doc = Doc();
    if (!doc || doc->GetPartsGroup() < 0) return {};
    // The name comes from the Base TL function's row at the group's index. A group with no row
    // there gives "TL[]".
    return QStringLiteral("TL[%1]").arg(windows::RowName(doc->GetTlFunction(PROC_BASE), doc->GetPartsGroup()));
}

QString CManualILGraphView::Title() const
{
    if (GroupName().isEmpty() || CavityName().isEmpty()) return {};
    return QStringLiteral("IL[%1] (%2)").arg(GroupName(), CavityName());
}

QString CManualLeakGraphView::Title() const
{
    const CManualTlAcDoc* doc = Doc();
    const TAG_LEAK* leak = doc && doc->GetProject() ? doc->GetProject()->GetLeak(doc->GetLeak()) : nullptr;
    if (!leak) return {};
    // The leak is named by its display name, the same one LeakWidthColumn matches against.
    return QStringLiteral("Leak Width[%1] (%2)").arg(GroupName(), Str(GetLeakDisplayName(*leak, doc->GetProject())));
}

QString CManualStTlGraphView::Title() const
{
    if (GroupName().isEmpty() || PlateName().isEmpty()) return {};
    return QStringLiteral("%1[%2] (%3)").arg(QStringLiteral("ST(In)-Panel TL"), GroupName(), PlateName());
}

QString CManualPanelGraphView::Title() const
{
    if (GroupName().isEmpty()) return {};
    // This title needs only the group name, while the ST(In) titles need the plate name.
    return QStringLiteral("%1 [%2]").arg(QStringLiteral("Dissipation of Panel"), GroupName());
}

QString CManualSipGraphView::Title() const
{
    if (PlateName().isEmpty()) return {};
    return QStringLiteral("%1 (%2)").arg(QStringLiteral("Dissipation of ST(In)"), PlateName());
}
