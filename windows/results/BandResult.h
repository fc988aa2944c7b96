#pragma once
// What the one-row-per-band comparison windows share (absorption, insertion
// loss, dissipation, leak): the document answers what a row holds and how the
// window looks, and the table, the graph and the text export are the same
// for all of them (CBandTableView, CBandGraphView, WriteBandText).

#include "platform/graph/GraphProperty.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class CTRELVADataDoc;

namespace archive {
class Archive;
}

namespace windows {

// What differs between the comparison windows.
struct BandLook {
    Comparison comparison = Comparison::Difference;
    const char* cellFormat = "%.1f";        // table cells
    // The comparison column of the table and the text, and the legend of the
    // comparison subset of the graph: one label for what they all hold.
    const char* tableHeader = "[%d]-Base";
    const char* secondAxisLabel = "Diff.";  // the axis of the comparison
    const char* unit = "";                  // after the Base and case headers of the text
    int yScale = graph::ScaleLinear;
    std::optional<std::pair<double, double>> yRange;  // none: the axis follows the data
    bool leakAxes = false;                            // the leak graph's own axis setting on both axes
};

// The main title, subtitle and window caption a graph view sets itself.
struct GraphTitles {
    QString title;
    QString subTitle;
    QString caption;
};

class BandResult {
public:
    virtual ~BandResult() = default;
    // Rows with values (the table's other band rows stay empty).
    virtual int BandRows() const = 0;
    // The value of a process slot in a row; nothing when it is missing.
    virtual Value BandValue(int slot, int row) const = 0;
    virtual BandLook Look() const = 0;
    // Titles the graph view sets over the document's own; none: those stay.
    virtual std::optional<GraphTitles> ViewTitles() const { return std::nullopt; }
    // The text Copy puts on the clipboard.
    virtual void WriteText(archive::Archive& ar) = 0;
};

// Base alone, or Base, the current case and their comparison, of a row.
std::vector<Value> RowValues(const BandResult& result, ResultLayout layout, int row);
// The band table of the text: "Freq.[Hz]", the headers (the Base and case
// headers with the look's unit), then per row the frequency and the values
// ("%g", an empty field for a missing value).
void WriteBandText(archive::Archive& ar, const CTRELVADataDoc& doc, const BandResult& result);

}  // namespace windows
