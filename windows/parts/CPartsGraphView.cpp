/*
 * Base bar graph for the per-part views. It applies fixed scale and style settings, names the
 * subsets Base and, only in the one-process layout, the current case. It turns a click on a bar's
 * hot spot into OnBarClicked with the spot's first coordinate. Derived views set the title, point
 * labels and bar values through the helpers below.
 */
#include "windows/parts/CPartsGraphView.h"

#include "engine/calc/CFormat.h"
#include "model/ProjectTypes.h"
#include "platform/framework/Guard.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/ShellUtil.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultLayout.h"

#include <cmath>

namespace {

// The per-part graphs' fixed settings.
constexpr windows::gid::IntSetting kPartsScale[] = {{3305, 1}, {windows::gid::kSubsetStyleMode, 18}};
constexpr windows::gid::IntSetting kPartsStyle[] = {{3325, 20}, {2605, 1}, {2435, 2}};

}  // namespace

void CPartsGraphView::OnInitialUpdate()
{
    InitialUpdate(InitialForm::A, graph::GraphKind::Bar);
    if (graph)
        connect(graph.get(), &graph::GraphControl::Notify, this,
                [this](int code) { framework::Guarded([&] { OnGraphNotify(code); }); });
}

void CPartsGraphView::OnGraphNotify(int code)
{
    // Only hot-spot clicks are handled, and only while the graph exists. Clicks on anything other
    // than a bar are ignored.
    if (code != graph::kNotifyHotSpotClicked || !graph) return;
    const graph::HotSpotRecord spot = graph->GetHotSpot();
    if (spot.kind == graph::kHotSpotBar) OnBarClicked(spot.a);
}

void CPartsGraphView::SetGraphScale()
{
    for (const auto& s : kPartsScale) graph->SetInt(s.id, s.value);
    graph->SetText(graph::prop::XAxisLabel, QString());
    graph->SetText(graph::prop::YAxisLabel, QString());
    CTRELVAGraphView::SetGraphScale();
}

bool CPartsGraphView::ShowsCurrent() const
{
    const CTRELVADataDoc* doc = GetDataDoc();
    return doc && windows::GetResultLayout(*doc) == windows::ResultLayout::OneProcess;
}

void CPartsGraphView::SetSubsetStyles()
{
    using namespace windows::gid;
    // Outside the one-process layout there is a single subset, Base. Otherwise subset 1 carries
    // the current case's name.
    if (!ShowsCurrent()) {
        graph->SetColorArray(graph::prop::SubsetColors, {kBaseColour});
        graph->SetTextElement(graph::prop::SubsetLabels, 0, windows::BaseLabel());
        return;
    }
    graph->SetColorArray(graph::prop::SubsetColors, {kBaseColour, kCurrentColour});
    graph->SetTextElement(graph::prop::SubsetLabels, 0, windows::BaseLabel());
    graph->SetTextElement(graph::prop::SubsetLabels, 1, windows::ProcessName(GetDataDoc()->GetProcess(PROC_CURRENT)));
}

void CPartsGraphView::SetGraphStyle()
{
    CTRELVAGraphView::SetGraphStyle();
    for (const auto& s : kPartsStyle) graph->SetInt(s.id, s.value);
}

void CPartsGraphView::SetBandRangeTitle(const char* format, double fromFrequency, double toFrequency,
                                        bool emptySubtitle)
{
    CTRELVAGraphView::SetGraphTitles();
    // Both frequencies are truncated to whole numbers before formatting, so 1250.7 becomes 1250.
    // The base titles are set first, and only the main title is replaced.
    graph->SetText(graph::prop::MainTitle,
                   QString::fromStdString(calc::CFormat(format, static_cast<int>(std::trunc(fromFrequency)),
                                                        static_cast<int>(std::trunc(toFrequency)))));
    if (emptySubtitle) graph->SetText(graph::prop::SubTitle, QString());
}

void CPartsGraphView::SetPointLabel(int point, const QString& label)
{
    graph->SetTextElement(graph::prop::PointLabels, point, label);
}

void CPartsGraphView::SetPointLabels(const std::vector<QString>& labels, const std::vector<QString>& ids)
{
    // Point p receives the p-th label returned by shell::DistinctLabels for the given labels and
    // ids.
    const std::vector<QString> distinct = shell::DistinctLabels(labels, ids);
    for (std::size_t p = 0; p < distinct.size(); ++p) SetPointLabel(static_cast<int>(p), distinct[p]);
}

void CPartsGraphView::SetBarValue(int subset, int point, double value)
{
    // The value is narrowed to float, the graph's cell type.
    graph->SetFloatCell(graph::prop::YData, subset, point, static_cast<float>(value));
}
