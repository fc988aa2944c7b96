/*
 * Decides the layout of a result window from the document's Base and Current processes. From that
 * layout it derives the number of value columns, the column headers and the graph styles used when
 * only Base is shown. Callers ask GetResultLayout first and pass its answer to ValueCount and
 * ValueHeaders, so the column count and the headers agree on 0, 1 or 3.
 */
#include "windows/base/ResultLayout.h"

#include "engine/calc/CFormat.h"
#include "model/CProcess.h"
#include "model/ProjectTypes.h"
#include "platform/graph/GraphControl.h"
#include "shell/CTRELVADataDoc.h"
#include "windows/base/GraphIds.h"

namespace windows {

ResultLayout GetResultLayout(const CTRELVADataDoc& doc)
{
    if (!doc.GetProject() || !doc.GetProcess(PROC_BASE)) return ResultLayout::None;
    const CProcess* current = doc.GetProcess(PROC_CURRENT);
    if (!current) return ResultLayout::BaseOnly;
    // Only the four process kinds listed get the three-column layout. A current process of any
    // other kind shows Base alone, as a missing one does.
    switch (current->GetKind()) {
    case ET_PROCESS_TARGET:
    case ET_PROCESS_AUTO:
    case ET_PROCESS_MANUAL_TL:
    case ET_PROCESS_MANUAL_IL:
        return ResultLayout::OneProcess;
    default:
        return ResultLayout::BaseOnly;
    }
}

int ValueCount(ResultLayout layout)
{
    switch (layout) {
    case ResultLayout::None: return 0;
    case ResultLayout::BaseOnly: return 1;
    case ResultLayout::OneProcess: return 3;
    }
    // Reached only for a value outside the enum, which counts as no columns.
    return 0;
}

QString BaseLabel() { return QStringLiteral("Base"); }

QString ProcessName(const CProcess* process)
{
    return process ? QString::fromStdString(process->GetName()) : QString();
}

QString NumberLabel(const char* format, const CProcess* process)
{
    // Without a process the number 0 is formatted, so "[%d]-Base" gives "[0]-Base".
    return QString::fromStdString(calc::CFormat(format, process ? process->GetNumber() : 0));
}

QStringList ValueHeaders(const CTRELVADataDoc& doc, ResultLayout layout, const char* comparisonFormat)
{
    switch (layout) {
    case ResultLayout::None: return {};
    case ResultLayout::BaseOnly: return {BaseLabel()};
    case ResultLayout::OneProcess: {
        // The current process is read again here rather than passed in. It is asked for only when
        // the caller's layout is OneProcess.
        const CProcess* current = doc.GetProcess(PROC_CURRENT);
        return {BaseLabel(), ProcessName(current), NumberLabel(comparisonFormat, current)};
    }
    }
    return {};
}

void SetBaseOnlyStyles(graph::GraphControl& graph)
{
    // The style mode is written before the subset colours, the order both result layouts keep.
    graph.SetInt(gid::kSubsetStyleMode, 0);
    graph.SetColorArray(graph::prop::SubsetColors, {gid::kBaseColour});
    graph.SetArray(graph::prop::SubsetLineTypes, std::vector<int>{graph::ThickSolid});
    graph.SetTextElement(graph::prop::SubsetLabels, 0, BaseLabel());
}

}  // namespace windows
