#pragma once
// What a result window shows, chosen afresh from the kind of the current
// process every time a table is laid out, a graph rebuilt or a text exported,
// so that all views and the export of a window agree:
//
//   layout        values (columns / subsets)                 headers
//   None          nothing (no project or no Base process)    -
//   BaseOnly      Base                                       "Base"
//   OneProcess    Base, current, current-Base (or /Base)     "Base", name, "[n]-Base"
//
// An empty Current slot (a current-case number that names no case) shows
// Base alone.

#include "platform/graph/GraphProperty.h"

#include <QString>

class CProcess;
class CTRELVADataDoc;

namespace graph {
class GraphControl;
}

namespace windows {

enum class ResultLayout {
    None,
    BaseOnly,
    OneProcess,
};

ResultLayout GetResultLayout(const CTRELVADataDoc& doc);
// The number of value columns (and graph subsets) of a layout.
int ValueCount(ResultLayout layout);

// "Base", the column and legend text of the Base process.
QString BaseLabel();
// The name of a process (empty for none).
QString ProcessName(const CProcess* process);
// A comparison label with the current process's number: format "[%d]-Base",
// "[%d]/Base", "[%d]-Target" ...
QString NumberLabel(const char* format, const CProcess* process);

// The headers of a one-row-per-band table (and of its text export) in a
// layout: "Base"; or "Base", the current process's name, the comparison label.
QStringList ValueHeaders(const CTRELVADataDoc& doc, ResultLayout layout, const char* comparisonFormat);

// Subset styles of the Base-only graph: one thick Base curve.
void SetBaseOnlyStyles(graph::GraphControl& graph);
// Subset styles of the one-process graph: Base and current on the main axis,
// the difference on a second axis below it taking a fifth of the height.
// The styles of the document's layout: Base alone, or the difference axis
// with the current case and the legend "[n]-Base" (current minus Base, as
// the tables and texts head it).
void SetLayoutStyles(graph::GraphControl& graph, const CTRELVADataDoc& doc);
void SetDifferenceAxisStyles(graph::GraphControl& graph, const QString& currentName, const QString& differenceLegend,
                             const QString& differenceAxisLabel = QStringLiteral("Diff."));

}  // namespace windows
