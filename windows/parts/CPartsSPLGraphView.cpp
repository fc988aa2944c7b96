/*
 * Fills the shared bar graph from the SPL document. Point 0 is the total, and points 1..n are the
 * parts whose Base contribution is at least 0 dB, in sorted order. Subset 0 is Base, and subset 1
 * is the current case when it is shown. A click maps a point back through the sorted order to open
 * its part or the total.
 */
#include "windows/parts/CPartsSPLGraphView.h"

#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "windows/parts/CPartsSPLGraphDoc.h"

CPartsSPLGraphDoc* CPartsSPLGraphView::Doc() const { return dynamic_cast<CPartsSPLGraphDoc*>(GetDocument()); }

void CPartsSPLGraphView::SetGraphData()
{
    CPartsSPLGraphDoc* doc = Doc();
    const CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    const bool current = ShowsCurrent();
    // One point for the total plus one per counted part; three parts at 0 dB or more give four
    // points.
    const int points = project ? doc->GetPositiveCount() + 1 : 0;
    graph->SetInt(graph::prop::PointCount, points);
    // Both counts are set before the project check, so without a project the graph is left empty.
    graph->SetInt(graph::prop::SubsetCount, current ? 2 : 1);
    if (!project) return;
    SetBarValue(0, 0, doc->GetTotal(PROC_BASE));
    if (current) SetBarValue(1, 0, doc->GetTotal(PROC_CURRENT));
    // A part's bar without contribution stands at 0.
    auto bar = [](double v) { return v > 0.0 ? v : 0.0; };
    // labels and ids run in parallel; the total's empty id means it never gets an id prefix.
    std::vector<QString> labels{QStringLiteral("[Total]")}, ids{QString()};
    for (int p = 1; p < points; ++p) {
        const int part = doc->GetSortedPart(p - 1);
        const TAG_PARTSGROUP* group = project->GetPart(part);
        labels.push_back(group ? QString::fromStdString(group->name) : QString());
        ids.push_back(group ? QString::fromStdString(group->id) : QString());
        SetBarValue(0, p, bar(doc->GetContribution(PROC_BASE, part)));
        // The current case's bars go through the same clamp, so a part below 0 dB there shows at
        // 0.
        if (current) SetBarValue(1, p, bar(doc->GetContribution(PROC_CURRENT, part)));
    }
    SetPointLabels(labels, ids);
}

void CPartsSPLGraphView::SetGraphTitles()
{
    CPartsSPLGraphDoc* doc = Doc();
    if (!doc) return;
    SetBandRangeTitle("SPL(dB) (%d~%dHz)", doc->GetFromFrequency(), doc->GetToFrequency(), false);
}

void CPartsSPLGraphView::OnBarClicked(int point)
{
    CPartsSPLGraphDoc* doc = Doc();
    if (!doc) return;
    // Point 0 is the total (-1); point p is sorted position p-1.
    doc->OpenPartContribution(point - 1 < 0 ? -1 : doc->GetSortedPart(point - 1));
}
