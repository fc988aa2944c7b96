#include "windows/results/CTLDataGraphView.h"

#include "model/CTRELVAProject.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultLayout.h"
#include "windows/results/CTLDataGraphDoc.h"

#include <cmath>

using windows::ResultLayout;

CTLDataGraphDoc* CTLDataGraphView::Doc() const { return dynamic_cast<CTLDataGraphDoc*>(GetDocument()); }

void CTLDataGraphView::SetGraphData()
{
    CTLDataGraphDoc* doc = Doc();
    const CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    const int bands = project ? project->GetBandCount() : 0;
    const ResultLayout layout = doc ? windows::GetResultLayout(*doc) : ResultLayout::None;
    graph->SetInt(graph::prop::PointCount, bands);
    graph->SetInt(graph::prop::SubsetCount, windows::ValueCount(layout));
    if (layout == ResultLayout::None) return;
    // The control holds single precision; the difference is formed from what it holds.
    const float gap = static_cast<float>(windows::gid::kMissingLevel);
    for (int b = 0; b < bands; ++b) {
        const float f = static_cast<float>(project->GetFrequency(b));
        const auto base = doc->GetTl(PROC_BASE, b);
        const float baseValue = base ? static_cast<float>(*base) : gap;
        graph->SetFloatCell(graph::prop::XData, 0, b, f);
        graph->SetFloatCell(graph::prop::YData, 0, b, baseValue);
        if (layout != ResultLayout::OneProcess) continue;
        const auto current = doc->GetTl(PROC_CURRENT, b);
        const float currentValue = current ? static_cast<float>(*current) : gap;
        graph->SetFloatCell(graph::prop::XData, 1, b, f);
        graph->SetFloatCell(graph::prop::YData, 1, b, currentValue);
        graph->SetFloatCell(graph::prop::XData, 2, b, f);
        graph->SetFloatCell(graph::prop::YData, 2, b, base && current ? currentValue - baseValue : gap);
    }
}

void CTLDataGraphView::SetGraphScale()
{
    if (CTLDataGraphDoc* doc = Doc()) {
        yMin = doc->GetYMin();
        yMax = doc->GetYMax();
    }
    SetFrequencyScale(QStringLiteral("dB"));
}

void CTLDataGraphView::SetSubsetStyles()
{
    if (CTLDataGraphDoc* doc = Doc()) windows::SetLayoutStyles(*graph, *doc);
}
