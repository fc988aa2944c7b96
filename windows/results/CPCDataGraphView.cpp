#include "windows/results/CPCDataGraphView.h"

#include "model/CTRELVAProject.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultLayout.h"
#include "windows/results/CPCDataGraphDoc.h"

using windows::ResultLayout;

CPCDataGraphDoc* CPCDataGraphView::Doc() const { return dynamic_cast<CPCDataGraphDoc*>(GetDocument()); }

void CPCDataGraphView::SetGraphData()
{
    CPCDataGraphDoc* doc = Doc();
    const CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    const int bands = project ? project->GetBandCount() : 0;
    const ResultLayout layout = doc ? windows::GetResultLayout(*doc) : ResultLayout::None;
    graph->SetInt(graph::prop::PointCount, bands);
    graph->SetInt(graph::prop::SubsetCount, windows::ValueCount(layout));
    if (layout == ResultLayout::None) return;
    const float gap = static_cast<float>(windows::gid::kMissingLevel);
    auto point = [&](int subset, int band, float y) {
        graph->SetFloatCell(graph::prop::XData, subset, band, static_cast<float>(project->GetFrequency(band)));
        graph->SetFloatCell(graph::prop::YData, subset, band, y);
    };
    for (int b = 0; b < bands; ++b) {
        const auto base = doc->GetLevel(PROC_BASE, b);
        const float baseValue = base ? static_cast<float>(*base) : gap;
        point(0, b, baseValue);
        if (layout != ResultLayout::OneProcess) continue;
        const auto current = doc->GetLevel(PROC_CURRENT, b);
        const float currentValue = current ? static_cast<float>(*current) : gap;
        point(1, b, currentValue);
        const bool missing = baseValue == gap || currentValue == gap;
        point(2, b, missing ? gap : currentValue - baseValue);
    }
}

void CPCDataGraphView::SetGraphTitles()
{
    CTRELVAGraphView::SetGraphTitles();
    CPCDataGraphDoc* doc = Doc();
    if (!doc) return;
    const QString title = doc->GetGraphTitle();
    graph->SetText(graph::prop::MainTitle, title);
    graph->SetText(graph::prop::SubTitle, QString());
    doc->SetTitle(title);
}

void CPCDataGraphView::SetGraphScale()
{
    SetFrequencyScale(QStringLiteral("dB"));
}

void CPCDataGraphView::SetSubsetStyles()
{
    if (CPCDataGraphDoc* doc = Doc()) windows::SetLayoutStyles(*graph, *doc);
}
