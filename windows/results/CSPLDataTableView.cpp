#include "windows/results/CSPLDataTableView.h"

#include "model/CTRELVAProject.h"
#include "platform/grid/GridView.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"
#include "windows/results/CSPLDataDoc.h"

using windows::ResultLayout;

namespace {
constexpr int kValueColWidth = 70;
}

CSPLDataGraphDoc* CSPLDataTableView::Doc() const { return dynamic_cast<CSPLDataGraphDoc*>(GetDocument()); }

void CSPLDataTableView::SetupGrid()
{
    CSPLDataGraphDoc* doc = Doc();
    const ResultLayout layout = doc ? windows::GetResultLayout(*doc) : ResultLayout::None;
    QStringList headers;
    if (layout != ResultLayout::None) headers << windows::BaseLabel();
    if (layout == ResultLayout::OneProcess) {
        const CProcess* current = doc->GetProcess(PROC_CURRENT);
        headers << QStringLiteral("Target") << windows::ProcessName(current)
                << windows::NumberLabel("[%d]-Target", current);
    }
    SetupFrequencyTable(headers);
    for (int c = 1; c <= headers.size(); ++c) Grid().SetColWidth(c, kValueColWidth);
}

void CSPLDataTableView::FillGrid()
{
    CSPLDataGraphDoc* doc = Doc();
    if (!doc || !doc->GetProject()) return;
    const ResultLayout layout = windows::GetResultLayout(*doc);
    if (layout == ResultLayout::None) return;
    for (int b = 0; b < doc->GetProject()->GetBandCount(); ++b) {
        SetValueCell(b + 1, 1, doc->GetLevel(PROC_BASE, b), "%.1f");
        if (layout != ResultLayout::OneProcess) continue;
        const auto target = doc->GetTargetLevel(b);
        const auto current = doc->GetLevel(PROC_CURRENT, b);
        SetValueCell(b + 1, 2, target, "%.1f");
        SetValueCell(b + 1, 3, current, "%.1f");
        SetValueCell(b + 1, 4, windows::LevelDifference(current, target), "%.1f");
    }
}

void CSPLDataTableView::WriteText(archive::Archive& ar)
{
    if (CSPLDataGraphDoc* doc = Doc()) doc->WriteText(ar);
}
