#include "windows/results/CTLDataTableView.h"

#include "model/CTRELVAProject.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"
#include "windows/results/CTLDataGraphDoc.h"

using windows::ResultLayout;

CTLDataGraphDoc* CTLDataTableView::Doc() const { return dynamic_cast<CTLDataGraphDoc*>(GetDocument()); }

void CTLDataTableView::SetupGrid()
{
    CTLDataGraphDoc* doc = Doc();
    SetupFrequencyTable(doc ? windows::ValueHeaders(*doc, windows::GetResultLayout(*doc), "[%d]-Base") : QStringList());
}

void CTLDataTableView::FillGrid()
{
    CTLDataGraphDoc* doc = Doc();
    if (!doc || !doc->GetProject()) return;
    const ResultLayout layout = windows::GetResultLayout(*doc);
    if (layout == ResultLayout::None) return;
    for (int b = 0; b < doc->GetProject()->GetBandCount(); ++b) {
        const auto base = doc->GetTl(PROC_BASE, b);
        SetValueCell(b + 1, 1, base, "%.1f");
        if (layout != ResultLayout::OneProcess) continue;
        const auto current = doc->GetTl(PROC_CURRENT, b);
        SetValueCell(b + 1, 2, current, "%.1f");
        SetValueCell(b + 1, 3, windows::Difference(current, base), "%.1f");
    }
}
