/*
 * Draws TL from the TL document. The curves come from GetTl for each slot and band, and the y
 * scale is the document's lower to upper range in dB. The subset styles follow the document's
 * result layout.
 */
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
    SetBandCurves([doc = Doc()](int slot, int band) { return doc->GetTl(slot, band); });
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
