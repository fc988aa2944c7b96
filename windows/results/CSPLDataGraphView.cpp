#include "windows/results/CSPLDataGraphView.h"

#include "engine/calc/CFormat.h"
#include "model/CTRELVAProject.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultLayout.h"
#include "windows/results/CSPLDataDoc.h"

using windows::ResultLayout;

CSPLDataGraphDoc* CSPLDataGraphView::Doc() const { return dynamic_cast<CSPLDataGraphDoc*>(GetDocument()); }

void CSPLDataGraphView::SetLevelPoint(int subset, int band, std::optional<double> level)
{
    const CTRELVAProject* project = Doc()->GetProject();
    graph->SetFloatCell(graph::prop::XData, subset, band, static_cast<float>(project->GetFrequency(band)));
    graph->SetFloatCell(graph::prop::YData, subset, band,
                        static_cast<float>(level ? *level : windows::gid::kMissingLevel));
}

void CSPLDataGraphView::SetGraphData()
{
    CSPLDataGraphDoc* doc = Doc();
    const CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    const int bands = project ? project->GetBandCount() : 0;
    const ResultLayout layout = doc ? windows::GetResultLayout(*doc) : ResultLayout::None;
    graph->SetInt(graph::prop::PointCount, bands);
    graph->SetInt(graph::prop::SubsetCount, layout == ResultLayout::OneProcess ? 4 : windows::ValueCount(layout));
    if (layout == ResultLayout::None) return;
    for (int b = 0; b < bands; ++b) {
        const auto base = doc->GetLevel(PROC_BASE, b);
        SetLevelPoint(0, b, base);
        if (layout != ResultLayout::OneProcess) continue;
        const auto target = doc->GetTargetLevel(b);
        const auto current = doc->GetLevel(PROC_CURRENT, b);
        SetLevelPoint(1, b, target);
        SetLevelPoint(2, b, current);
        // The difference of the values as the control holds them.
        std::optional<double> diff;
        if (target && current) diff = double(static_cast<float>(*current) - static_cast<float>(*target));
        SetLevelPoint(3, b, diff);
    }
}

void CSPLDataGraphView::SetGraphTitles()
{
    CSPLDataGraphDoc* doc = Doc();
    if (!doc) return;
    graph->SetText(graph::prop::MainTitle,
                   QString::fromStdString(calc::CFormat("SPL[dB] %s(%s) - %s", doc->GetConfigName().c_str(),
                                                        doc->GetSeatKey().c_str(), doc->GetCavityName().c_str())));
    graph->SetText(graph::prop::SubTitle, QString());
}

void CSPLDataGraphView::SetGraphScale()
{
    SetFrequencyScale(QStringLiteral("dB(ref=2E-5Pa)"));
}

void CSPLDataGraphView::SetSubsetStyles()
{
    CSPLDataGraphDoc* doc = Doc();
    if (!doc) return;
    const ResultLayout layout = windows::GetResultLayout(*doc);
    if (layout == ResultLayout::BaseOnly) {
        windows::SetBaseOnlyStyles(*graph);
        return;
    }
    if (layout != ResultLayout::OneProcess) return;
    using namespace windows::gid;
    const CProcess* current = doc->GetProcess(PROC_CURRENT);
    graph->SetArray(graph::prop::SubsetLineTypes,
                    std::vector<int>{graph::ThickSolid, graph::Dash, graph::Dash, graph::ThinSolid});
    graph->SetInt(kSubsetStyleMode, 0);
    graph->SetColorArray(graph::prop::SubsetColors, {kBaseColour, kTargetColour, kCurrentColour, kCurrentColour});
    const QString labels[] = {windows::BaseLabel(), QStringLiteral("Target"), windows::ProcessName(current),
                              windows::NumberLabel("[%d]-Target", current)};
    for (int s = 0; s < 4; ++s) graph->SetTextElement(graph::prop::SubsetLabels, s, labels[s]);
    graph->SetArray(graph::prop::SubsetsPerAxis, std::vector<int>{3, 1});
    graph->SetArray(graph::prop::AxisHeightShares, std::vector<float>{0.8f, 0.2f});
    graph->SetInt(kSecondAxisModeA, 1);
    graph->SetInt(kSecondAxisModeB, 1);
    graph->SetInt(graph::prop::WorkingAxis, 1);
    graph->SetText(graph::prop::YAxisLabel, QStringLiteral("Diff."));
    graph->SetInt(graph::prop::WorkingAxis, 0);
}
