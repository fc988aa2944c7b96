#pragma once
// What every one-row-per-band result window shares (TL, ST(In)-panel TL,
// power contribution, SPL, absorption, insertion loss, dissipation, leak):
// the document answers what a row holds and how the window looks, and the
// table, the graph and the text export are the same for all of them
// (CBandTableView, CBandGraphView, WriteBandText).
//
// The columns, in the layout of the moment (ResultLayout):
//
//   BaseOnly     Base
//   OneProcess   Base, the current case, the case compared with Base
//   with Target  Base, Target, the current case, the case compared with Target

#include "platform/graph/GraphProperty.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class CTRELVADataDoc;

namespace archive {
class Archive;
}
namespace graph {
class GraphControl;
}

namespace windows {

// What differs between the band windows.
struct BandLook {
    Comparison comparison = Comparison::Difference;
    const char* cellFormat = "%.1f";  // table cells
    // The comparison column of the table and the text, and the legend of the
    // comparison subset of the graph: one label for what they all hold.
    const char* tableHeader = "[%d]-Base";
    // The one-process columns add Target (the OwnTarget slot) after Base, and
    // the case is compared with Target instead of Base.
    bool withTarget = false;
    // The titles of the main axis (what it shows and its unit) and of the
    // comparison's axis ("Diff." and the unit of a difference, "Mag." for a ratio).
    QString yAxisLabel;
    QString secondAxisLabel = "Diff. [dB]";
    const char* unit = "";                  // after the headers of the values in the text
    const char* comparisonUnit = "";        // after the comparison header of the text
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

// The look of a level in dB: the main axis "dB", "[dB]" after every header of the text.
BandLook DecibelLook();
// The number of value columns (and graph subsets) of a layout in a look.
int BandColumns(ResultLayout layout, const BandLook& look);
// The headers of the value columns: "Base"; with a case also "Target" (when
// the look has it), the case's name and the comparison label.
QStringList BandHeaders(const CTRELVADataDoc& doc, ResultLayout layout, const BandLook& look);
// The values of a row in the order of the headers.
std::vector<Value> RowValues(const BandResult& result, ResultLayout layout, int row);
// The band table of the text: "Freq.[Hz]", the headers (the comparison's
// with the look's comparison unit, the others with its unit), then per row
// the frequency and the values ("%g", an empty field for a missing value).
void WriteBandText(archive::Archive& ar, const CTRELVADataDoc& doc, const BandResult& result);
// The legends, colours and axes of the one-process graph: Base, Target when
// the look has it, and the current case on the main axis, the comparison on
// a second axis below it taking a fifth of the height.
void SetComparisonAxisStyles(graph::GraphControl& graph, const CTRELVADataDoc& doc, const BandLook& look);

}  // namespace windows
