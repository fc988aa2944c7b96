#include "windows/results/CBandGraphView.h"

#include "model/CProcess.h"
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
    const ResultLayout layout = doc && result ? windows::GetResultLayout(*doc) : ResultLayout::None;
    graph->SetInt(graph::prop::PointCount, bands);
    graph->SetInt(graph::prop::SubsetCount, windows::ValueCount(layout));
    if (layout == ResultLayout::None) return;
    const windows::Comparison comparison = result->Look().comparison;
    for (int b = 0; b < bands; ++b) {
        const float f = static_cast<float>(project->GetFrequency(b));
        const bool shown = b < result->BandRows();
        const windows::Value base = shown ? result->BandValue(PROC_BASE, b) : std::nullopt;
        graph->SetFloatCell(graph::prop::XData, 0, b, f);
        graph->SetFloatCell(graph::prop::YData, 0, b, Point(base));
        if (layout != ResultLayout::OneProcess) continue;
        const windows::Value current = shown ? result->BandValue(PROC_CURRENT, b) : std::nullopt;
        // The comparison is formed from the values the control holds.
        const auto held = [](windows::Value v) -> windows::Value {
            return v ? windows::Value(static_cast<float>(*v)) : std::nullopt;
        };
        windows::Value compared = windows::Compare(comparison, held(current), held(base));
        if (compared) {
            const float c = static_cast<float>(*current), a = static_cast<float>(*base);
            compared = comparison == windows::Comparison::Ratio ? c / a : c - a;
        }
        graph->SetFloatCell(graph::prop::XData, 1, b, f);
        graph->SetFloatCell(graph::prop::YData, 1, b, Point(current));
        graph->SetFloatCell(graph::prop::XData, 2, b, f);
        graph->SetFloatCell(graph::prop::YData, 2, b, Point(compared));
    }
}

void CBandGraphView::SetGraphTitles()
{
    CTRELVAGraphView::SetGraphTitles();
    windows::BandResult* result = Result();
    const std::optional<windows::GraphTitles> titles = result ? result->ViewTitles() : std::nullopt;
    if (!titles) return;
    graph->SetText(graph::prop::MainTitle, titles->title);
    graph->SetText(graph::prop::SubTitle, titles->subTitle);
    if (CTRELVADataDoc* doc = GetDataDoc()) doc->SetTitle(titles->caption);
}

void CBandGraphView::SetGraphScale()
{
    windows::BandResult* result = Result();
    if (!result) return;
    const windows::BandLook look = result->Look();
    SetFrequencyRange();
    if (look.yRange) {
        yMin = look.yRange->first;
        yMax = look.yRange->second;
    }
    graph->SetInt(graph::prop::XScale, graph::ScaleLog);
    graph->SetInt(graph::prop::YScale, look.yScale);
    graph->SetText(graph::prop::XAxisLabel, QStringLiteral("Freq.[Hz]"));
    graph->SetText(graph::prop::YAxisLabel, QString());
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
        const CProcess* current = doc->GetProcess(PROC_CURRENT);
        windows::SetDifferenceAxisStyles(*graph, windows::ProcessName(current), windows::NumberLabel(look.tableHeader, current),
                                         QString::fromLatin1(look.secondAxisLabel));
        if (look.leakAxes) {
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
