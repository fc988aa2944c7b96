/*
 * Builds the pieces every band window shares from a BandResult and its BandLook: the column count
 * and headers, a row's values in header order, the tab-separated text table, and the legends and
 * second axis of the one-process graph. BandColumns, BandHeaders, RowValues and
 * SetComparisonAxisStyles must keep one order: Base, then Target when the layout is OneProcess and
 * the look has it, then the current case, then the comparison. The table, the graph and the text
 * all read through these functions, so a column added to one of them must be added to the others.
 */
#include "windows/results/BandResult.h"

#include "engine/calc/CFormat.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectTypes.h"
#include "platform/archive/Archive.h"
#include "platform/graph/GraphControl.h"
#include "shell/CTRELVADataDoc.h"
#include "windows/base/GraphIds.h"
#include "platform/system/NumberText.h"

namespace windows {

namespace {

QString TargetLabel() { return QStringLiteral("Target"); }

}  // namespace

BandLook DecibelLook()
{
    BandLook look;
    look.yAxisLabel = QStringLiteral("dB");
    look.unit = "[dB]";
    look.comparisonUnit = "[dB]";
    return look;
}

int BandColumns(ResultLayout layout, const BandLook& look)
{
    // The Target column adds exactly one column, and only in the one-process layout with a look
    // that has it.
    return ValueCount(layout) + (layout == ResultLayout::OneProcess && look.withTarget ? 1 : 0);
}

QStringList BandHeaders(const CTRELVADataDoc& doc, ResultLayout layout, const BandLook& look)
{
    QStringList headers = ValueHeaders(doc, layout, look.tableHeader);
    // Target goes at index 1, right after Base, which is where RowValues puts the target value.
    if (layout == ResultLayout::OneProcess && look.withTarget) headers.insert(1, TargetLabel());
    return headers;
}

std::vector<Value> RowValues(const BandResult& result, ResultLayout layout, int row)
{
    // A value that is no finite number is missing in the table and the text,
    // as it is a gap in the graph, and so is what it is compared with.
    const Value base = Finite(result.BandValue(PROC_BASE, row));
    switch (layout) {
    case ResultLayout::None: return {};
    case ResultLayout::BaseOnly: return {base};
    case ResultLayout::OneProcess: {
        const BandLook look = result.Look();
        const Value current = Finite(result.BandValue(PROC_CURRENT, row));
        // Without Target the case is compared with Base (index 0); with Target it is compared with
        // Target (index 1).
        if (!look.withTarget) return {base, current, Compare(look.comparison, current, base)};
        const Value target = Finite(result.BandValue(PROC_OWN_TARGET, row));
        return {base, target, current, Compare(look.comparison, current, target)};
    }
    }
    // Reached only for a layout outside the listed cases, which then has no values.
    return {};
}

void WriteBandText(archive::Archive& ar, const CTRELVADataDoc& doc, const BandResult& result)
{
    const ResultLayout layout = GetResultLayout(doc);
    if (layout == ResultLayout::None) return;
    const BandLook look = result.Look();
    const QStringList headers = BandHeaders(doc, layout, look);
    // The comparison is the last column of a layout with a case.
    const int comparison = layout == ResultLayout::OneProcess ? static_cast<int>(headers.size()) - 1 : -1;
    std::string line = "Freq.[Hz]";
    // Each header gets the look's unit and the comparison header gets its own, e.g. DecibelLook
    // writes "Base[dB]".
    for (int c = 0; c < headers.size(); ++c)
        line += "\t" + headers[c].toStdString() + (c == comparison ? look.comparisonUnit : look.unit);
    ar.WriteString(line + "\n");
    const CTRELVAProject* project = doc.GetProject();
    // A missing project gives zero bands, so the loop writes no rows and never reaches project;
    // rows stop at the smaller of the result's rows and the project's bands.
    const int bands = project ? project->GetBandCount() : 0;
    for (int row = 0; row < result.BandRows() && row < bands; ++row) {
        line = calc::CFormat("%g", project->GetFrequency(row));
        // A missing value writes an empty field after its tab, so every line keeps the header's
        // column count.
        for (const Value& v : RowValues(result, layout, row)) line += "\t" + (v ? text::FormatShown("%g", *v) : std::string());
        ar.WriteString(line + "\n");
    }
}

void SetComparisonAxisStyles(graph::GraphControl& graph, const CTRELVADataDoc& doc, const BandLook& look)
{
    using namespace gid;
    const CProcess* current = doc.GetProcess(PROC_CURRENT);
    // The defaults are Base thick solid, the case dashed and the comparison thin solid in the
    // case's colour; Target is inserted at index 1 of all three lists so they stay aligned.
    std::vector<int> lines{graph::ThickSolid, graph::Dash, graph::ThinSolid};
    std::vector<graph::ColorRef> colours{kBaseColour, kCurrentColour, kCurrentColour};
    QStringList legends{BaseLabel(), ProcessName(current), NumberLabel(look.tableHeader, current)};
    if (look.withTarget) {
        lines.insert(lines.begin() + 1, graph::Dash);
        colours.insert(colours.begin() + 1, kTargetColour);
        legends.insert(1, TargetLabel());
    }
    // Only the last subset, the comparison, goes on the second axis; e.g. with Target the axes get
    // 3 and 1 subsets.
    const int mainCurves = static_cast<int>(legends.size()) - 1;
    graph.SetArray(graph::prop::SubsetLineTypes, lines);
    graph.SetInt(kSubsetStyleMode, 0);
    graph.SetColorArray(graph::prop::SubsetColors, colours);
    for (int s = 0; s < legends.size(); ++s) graph.SetTextElement(graph::prop::SubsetLabels, s, legends[s]);
    graph.SetArray(graph::prop::SubsetsPerAxis, std::vector<int>{mainCurves, 1});
    graph.SetArray(graph::prop::AxisHeightShares, std::vector<float>{0.8f, 0.2f});
    graph.SetInt(kSecondAxisModeA, 1);
    graph.SetInt(kSecondAxisModeB, 1);
    // Axis 1 is selected only to set its label; switching back to 0 leaves later axis calls
    // working on the main axis.
    graph.SetInt(graph::prop::WorkingAxis, 1);
    graph.SetText(graph::prop::YAxisLabel, look.secondAxisLabel);
    graph.SetInt(graph::prop::WorkingAxis, 0);
}

}  // namespace windows
