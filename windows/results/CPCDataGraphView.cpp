/*
 * Draws the power contribution levels. The curves come from the document's GetLevel per slot and
 * band, the titles from its graph title, the vertical scale in dB over frequency, and the curve
 * styles from the result layout.
 */
#include "windows/results/CPCDataGraphView.h"

#include "model/CTRELVAProject.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultLayout.h"
#include "windows/results/CPCDataGraphDoc.h"

using windows::ResultLayout;

CPCDataGraphDoc* CPCDataGraphView::Doc() const { return dynamic_cast<CPCDataGraphDoc*>(GetDocument()); }

void CPCDataGraphView::SetGraphData()
{
    SetBandCurves([doc = Doc()](int slot, int band) { return doc->GetLevel(slot, band); });
}

void CPCDataGraphView::SetGraphTitles()
{
    CTRELVAGraphView::SetGraphTitles();
    CPCDataGraphDoc* doc = Doc();
    if (!doc) return;
    const QString title = doc->GetGraphTitle();
    graph->SetText(graph::prop::MainTitle, title);
    graph->SetText(graph::prop::SubTitle, QString());
    // The window caption follows the graph title as well, so the two stay the same.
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
