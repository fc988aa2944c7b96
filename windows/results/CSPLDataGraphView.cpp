/*
 * Sets the SPL graph's points and titles from the SPL graph document. Each point takes its band's
 * frequency as x and the level as y. The main title joins the document's configuration name, seat
 * key and cavity name.
 */
#include "windows/results/CSPLDataGraphView.h"

#include "engine/calc/CFormat.h"
#include "model/CTRELVAProject.h"
#include "windows/base/GraphIds.h"
#include "windows/results/CSPLDataDoc.h"

CSPLDataGraphDoc* CSPLDataGraphView::Doc() const { return dynamic_cast<CSPLDataGraphDoc*>(GetDocument()); }

void CSPLDataGraphView::SetLevelPoint(int subset, int band, std::optional<double> level)
{
    const CTRELVAProject* project = Doc()->GetProject();
    graph->SetFloatCell(graph::prop::XData, subset, band, static_cast<float>(project->GetFrequency(band)));
    // A missing level still plots a point at its band, with the missing-level mark as its y.
    graph->SetFloatCell(graph::prop::YData, subset, band,
                        static_cast<float>(level ? *level : windows::gid::kMissingLevel));
}

void CSPLDataGraphView::SetGraphTitles()
{
    CSPLDataGraphDoc* doc = Doc();
    // If the document is not an SPL graph document, the cast yields null and the titles stay as
    // they were.
    if (!doc) return;
    graph->SetText(graph::prop::MainTitle,
                   QString::fromStdString(calc::CFormat("SPL[dB] %s(%s) - %s", doc->GetConfigName().c_str(),
                                                        doc->GetSeatKey().c_str(), doc->GetCavityName().c_str())));
    graph->SetText(graph::prop::SubTitle, QString());
}
