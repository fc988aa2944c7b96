#include "windows/results/CPCDataTableView.h"

#include "model/CTRELVAProject.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"
#include "windows/results/CPCDataGraphDoc.h"

using windows::ResultLayout;

CPCDataGraphDoc* CPCDataTableView::Doc() const { return dynamic_cast<CPCDataGraphDoc*>(GetDocument()); }

void CPCDataTableView::SetupGrid()
{
    CPCDataGraphDoc* doc = Doc();
    SetupFrequencyTable(doc ? windows::ValueHeaders(*doc, windows::GetResultLayout(*doc), "[%d]-Base") : QStringList());
}

void CPCDataTableView::FillGrid()
{
    CPCDataGraphDoc* doc = Doc();
    if (!doc || !doc->GetProject()) return;
    const ResultLayout layout = windows::GetResultLayout(*doc);
    if (layout == ResultLayout::None) return;
    for (int b = 0; b < doc->GetProject()->GetBandCount(); ++b) {
        const auto base = doc->GetLevel(PROC_BASE, b);
        SetValueCell(b + 1, 1, base, "%.1f");
        if (layout != ResultLayout::OneProcess) continue;
        const auto current = doc->GetLevel(PROC_CURRENT, b);
        SetValueCell(b + 1, 2, current, "%.1f");
        SetValueCell(b + 1, 3, windows::LevelDifference(current, base), "%.1f");
    }
}
