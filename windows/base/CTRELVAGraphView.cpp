/*
 * Owns a graph control covering the view and rebuilds it from the document in a fixed order, then
 * reinitialises and redraws it. InitialUpdate creates the control and must run first: OnUpdate and
 * OnLanguageChanged check that it exists, but RebuildGraph and its Set steps use it without a
 * check. The range fields come from InitialUpdate or a family's SetGraphScale.
 */
#include "windows/base/CTRELVAGraphView.h"

#include "model/CTRELVAProject.h"
#include "platform/framework/Guard.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/ShellIds.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultLayout.h"

#include <QResizeEvent>

#include <cfloat>
#include <cmath>

CTRELVAGraphView::CTRELVAGraphView() = default;

// The control goes first: Qt would delete it with the view's children anyway.
CTRELVAGraphView::~CTRELVAGraphView() { graph.reset(); }

CTRELVADataDoc* CTRELVAGraphView::GetDataDoc() const { return dynamic_cast<CTRELVADataDoc*>(GetDocument()); }

void CTRELVAGraphView::InitialUpdate(InitialForm form, graph::GraphKind kind)
{
    // Created at the view's current rect; resizeEvent keeps it covering the view from then on.
    graph = graph::GraphControl::Create(static_cast<int>(kind), rect(), this);
    // Under form C, y is 0 to 1, which SetGraphScale applies because 0 < 1.
    if (form != InitialForm::A) SetFrequencyRange();
    if (form == InitialForm::C) {
        yMin = 0.0;
        yMax = 1.0;
    }
    framework::View::OnInitialUpdate();
}

void CTRELVAGraphView::SetFrequencyRange()
{
    const CTRELVADataDoc* doc = GetDataDoc();
    const CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    if (!project || project->GetBandCount() <= 0) return;
    // Example: bands from 20 to 12500 give xMin 10 and xMax 100000 (log10 1.30 floors to 1, log10
    // 4.10 ceils to 5). Without bands, the range stays 0 to 0 and x is left as it was.
    xMin = std::pow(10.0, std::floor(std::log10(project->GetFrequency(0))));
    xMax = std::pow(10.0, std::ceil(std::log10(project->GetFrequency(project->GetBandCount() - 1))));
}

void CTRELVAGraphView::OnUpdate(framework::View*, long hint, void*)
{
    // The document refreshes before the rebuild, so the graph reads the new data.
    if (hint != shell::HINT_PROJECT_CHANGED) return;
    framework::Guarded([this] {
        if (CTRELVADataDoc* doc = GetDataDoc()) doc->RefreshData();
        if (graph) RebuildGraph();
    });
}

void CTRELVAGraphView::OnLanguageChanged()
{
    framework::Guarded([this] {
        if (graph && GetDataDoc()) RebuildGraph();
    });
}

void CTRELVAGraphView::RebuildGraph()
{
    // When the control declines, nothing is sent, not even the kRebuildStart setting.
    if (!graph->CanRebuild()) return;
    graph->SetInt(windows::gid::kRebuildStart, 1);
    SetGraphData();
    SetGraphTitles();
    SetGraphScale();
    SetSubsetStyles();
    SetGraphStyle();
    SetGraphDefaults();
    graph->Reinitialize();
    graph->ResetImage();
    graph->repaint();
}

void CTRELVAGraphView::SetGraphTitles()
{
    CTRELVADataDoc* doc = GetDataDoc();
    if (!doc) return;
    graph->SetText(graph::prop::MainTitle, doc->GetGraphTitle());
    graph->SetText(graph::prop::SubTitle, doc->GetGraphSubTitle());
    // The document's title is set again as well, so it follows the document's current title text.
    doc->SetTitle(doc->GetTitleText());
}

void CTRELVAGraphView::SetGraphScale()
{
    // Equal bounds, such as the 0 to 0 left by form A with no family range, leave the range mode
    // untouched.
    if (xMin < xMax) {
        graph->SetInt(graph::prop::XRangeMode, graph::RangeManual);
        graph->SetArray(graph::prop::XMin, std::vector<double>{xMin});
        graph->SetArray(graph::prop::XMax, std::vector<double>{xMax});
    }
    if (yMin < yMax) {
        graph->SetInt(graph::prop::YRangeMode, graph::RangeManual);
        graph->SetArray(graph::prop::YMin, std::vector<double>{yMin});
        graph->SetArray(graph::prop::YMax, std::vector<double>{yMax});
    }
}

void CTRELVAGraphView::SetGraphStyle()
{
    using namespace windows::gid;
    graph->SetInt(kGraphStyleLead.id, kGraphStyleLead.value);
    graph->SetArray(graph::prop::MissingValue, std::vector<double>{kMissingLevel});
    for (const IntSetting& s : kGraphStyle) graph->SetInt(s.id, s.value);
}

void CTRELVAGraphView::SetGraphDefaults()
{
    for (const windows::gid::IntSetting& s : windows::gid::kGraphDefaults) graph->SetInt(s.id, s.value);
}

void CTRELVAGraphView::GetDataRange(double& minimum, double& maximum) const
{
    // Each readable cell narrows the range. With no control, subsets or points, minimum stays
    // above maximum, which marks an empty result.
    minimum = FLT_MAX;
    maximum = -FLT_MAX;
    if (!graph) return;
    const int subsets = graph->GetInt(graph::prop::SubsetCount);
    const int points = graph->GetInt(graph::prop::PointCount);
    for (int s = 0; s < subsets; ++s)
        for (int p = 0; p < points; ++p) {
            float v = 0.0f;
            // Cells the control cannot read are skipped, not counted as zero.
            if (!graph->GetFloatCell(graph::prop::YData, s, p, v)) continue;
            if (v <= minimum) minimum = v;
            if (v >= maximum) maximum = v;
        }
}

void CTRELVAGraphView::resizeEvent(QResizeEvent* event)
{
    framework::View::resizeEvent(event);
    // Sized from the event because the control sits in no layout.
    if (graph) graph->setGeometry(0, 0, event->size().width(), event->size().height());
}
