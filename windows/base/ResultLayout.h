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
}  // namespace windows
