/*
 * Draws a band window's graph from the document's BandResult. SetGraphData writes one point per
 * band and subset, SetGraphScale sets the logarithmic frequency axis and the look's y axis,
 * SetSubsetStyles sets the legends and the second axis, and SetGraphTitles lays the result's
 * titles over the document's. Each method reads the layout from the data document and the look
 * from the result when it runs, so a change of either shows at the next redraw.
 */
#include "windows/results/CBandGraphView.h"

#include "model/CTRELVAProject.h"
#include "shell/CTRELVADataDoc.h"
#include "windows/base/GraphIds.h"
#include "windows/results/BandResult.h"

#include <cmath>

using windows::ResultLayout;

namespace {

// The control holds single precision; a missing or non-finite value is a gap.
float Point(windows::Value v)
{
    return v && std::isfinite(*v) ? static_cast<float>(*v) : static_cast<float>(windows::gid::kMissingLevel);
}

}  // namespace

windows::BandResult* CBandGraphView::Result() const { return dynamic_cast<windows::BandResult*>(GetDocument()); }

void CBandGraphView::SetGraphData()
{
    CTRELVADataDoc* doc = GetDataDoc();
    windows::BandResult* result = Result();
    const CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    const int bands = project ? project->GetBandCount() : 0;
    // Without a document or result the layout is None: the point count is set, but no points are
    // written.
    const ResultLayout layout = doc && result ? windows::GetResultLayout(*doc) : ResultLayout::None;
    const windows::BandLook look = result ? result->Look() : windows::BandLook{};
    graph->SetInt(graph::prop::PointCount, bands);
    graph->SetInt(graph::prop::SubsetCount, windows::BandColumns(layout, look));
    if (layout == ResultLayout::None) return;
    const auto point = [&](int subset, int band, windows::Value v) {
        graph->SetFloatCell(graph::prop::XData, subset, band, static_cast<float>(project->GetFrequency(band)));
        graph->SetFloatCell(graph::prop::YData, subset, band, Point(v));
    };
    for (int b = 0; b < bands; ++b) {
        // Bands past the document's rows get missing values, which become gaps.
        const bool shown = b < result->BandRows();
        const auto value = [&](int slot) { return shown ? result->BandValue(slot, b) : std::nullopt; };
        const windows::Value base = value(PROC_BASE);
        point(0, b, base);
        if (layout != ResultLayout::OneProcess) continue;
        int subset = 1;
        // The reference is what the case is compared with: Target when the look has it, Base
        // otherwise.
        const windows::Value reference = look.withTarget ? value(PROC_OWN_TARGET) : base;
        if (look.withTarget) point(subset++, b, reference);
        const windows::Value current = value(PROC_CURRENT);
        // The comparison is formed from the values the control holds.
        const auto held = [](windows::Value v) -> windows::Value {
            return v ? windows::Value(static_cast<float>(*v)) : std::nullopt;
        };
        windows::Value compared = windows::Compare(look.comparison, held(current), held(reference));
        // Compare only decides whether the point exists; its value is then replaced by the
        // single-precision ratio or difference, e.g. a case of 12.3 and a reference of 10.1 give
        // about 2.2, matching the plotted points.
        if (compared) {
            const float c = static_cast<float>(*current), a = static_cast<float>(*reference);
            compared = look.comparison == windows::Comparison::Ratio ? c / a : c - a;
        }
        // The case is written before the comparison, which always takes the last subset, the one
        // SetComparisonAxisStyles puts on the second axis.
        point(subset++, b, current);
        point(subset, b, compared);
    }
}

void CBandGraphView::SetGraphTitles()
{
    // The document's titles come first, so a result with no titles of its own keeps them.
    CTRELVAGraphView::SetGraphTitles();
    windows::BandResult* result = Result();
    const std::optional<windows::GraphTitles> titles = result ? result->ViewTitles() : std::nullopt;
    if (!titles) return;
    graph->SetText(graph::prop::MainTitle, titles->title);
    graph->SetText(graph::prop::SubTitle, titles->subTitle);
    // The caption replaces the data document's title.
    if (CTRELVADataDoc* doc = GetDataDoc()) doc->SetTitle(titles->caption);
}

void CBandGraphView::SetGraphScale()
{
    windows::BandResult* result = Result();
    if (!result) return;
    const windows::BandLook look = result->Look();
    SetFrequencyRange();
    // A fixed range overrides the limits SetFrequencyRange left; it must be set before the base
    // call applies them, e.g. AC's 0 to 1.
    if (look.yRange) {
        yMin = look.yRange->first;
        yMax = look.yRange->second;
    }
    graph->SetInt(graph::prop::XScale, graph::ScaleLog);
    graph->SetInt(graph::prop::YScale, look.yScale);
    graph->SetText(graph::prop::XAxisLabel, QStringLiteral("Freq.[Hz]"));
    graph->SetText(graph::prop::YAxisLabel, look.yAxisLabel);
    // Leak graphs set their own axis mode; the styles below repeat it on the second axis.
    if (look.leakAxes) graph->SetInt(windows::gid::kLeakAxisMode, 0);
    CTRELVAGraphView::SetGraphScale();
}

void CBandGraphView::SetSubsetStyles()
{
    CTRELVADataDoc* doc = GetDataDoc();
    windows::BandResult* result = Result();
    if (!doc || !result) return;
    switch (windows::GetResultLayout(*doc)) {
    case ResultLayout::BaseOnly:
        windows::SetBaseOnlyStyles(*graph);
        break;
    case ResultLayout::OneProcess: {
        const windows::BandLook look = result->Look();
        windows::SetComparisonAxisStyles(*graph, *doc, look);
        if (look.leakAxes) {
            // The second axis is selected only for the leak mode, then the main axis is restored.
            graph->SetInt(graph::prop::WorkingAxis, 1);
            graph->SetInt(windows::gid::kLeakAxisMode, 0);
            graph->SetInt(graph::prop::WorkingAxis, 0);
        }
        break;
    }
    case ResultLayout::None:
        break;
    }
}
