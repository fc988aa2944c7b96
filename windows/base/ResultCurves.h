#pragma once
// Reading the result functions the windows show and forming the values
// their tables, graphs and texts compare. A point or row outside a function counts as a
// missing value (an empty cell, a gap in the graph, an empty export field):
// a parts group added after a case was calculated has no row in that case's
// functions.

#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CTRELVADataDoc;
class CTRELVAProject;
class CVmVecFunc;

namespace archive {
class Archive;
}

namespace windows {

using Value = std::optional<double>;

// The value of a function at (band, row), or nothing.
Value CurveValue(const CVmVecFunc* curve, int band, int row);
// The name of a row of a function; empty for none.
QString RowName(const CVmVecFunc* curve, int row);
// a - b, or nothing when either is missing.
Value Difference(Value a, Value b);
// a / b, or nothing when either is missing or b is 0.
Value Ratio(Value a, Value b);

// How a window compares the current case with Base: by a difference (levels)
// or by a ratio (widths, loss factors).
enum class Comparison { Difference, Ratio };
// The current case compared with Base; nothing when either is missing or is
// the missing-level mark -307 (a difference from the mark would be a level of
// about -300 dB, not a change).
Value Compare(Comparison comparison, Value current, Value base);

// The value, or nothing when it is no finite number: such a value is shown
// and compared as a missing one.
Value Finite(Value value);

}  // namespace windows

class CVmFunc;

namespace windows {

// The value of a one-row function (an SPL curve) in a band, or nothing when
// there is no function or the band lies beyond its points.
Value CurveValue(const CVmFunc* curve, int band);
// A level of the missing-level mark (-307) counts as missing.
Value Level(double level);
// a - b of two levels; nothing when either is missing or is the missing-level mark.
Value LevelDifference(Value a, Value b);
// Why the levels averaged with the averaging matrix (per-part SPL, power
// contribution) are all missing when the matrix gives no weight (its factors
// of the shown input kinds add up to 0); empty while it gives one.
QString NoAveragingWeightNote(const CTRELVAProject* project);

}  // namespace windows

namespace windows {

// A band range a window averages over: the range itself when it lies within
// the project's bands, otherwise (no active band: 999..0, or a range past the
// bands) every band.
void BandRangeWithin(const CTRELVAProject* project, int& lower, int& upper);

// The column of a leak in a "Leak Width" function: the leak's own index when
// that column carries the leak's display name (the modeller and the optimiser
// address the widths by leak index, so two leaks of the same name on one
// plate keep their own columns), otherwise the column of that name; -1 for
// none.
int LeakWidthColumn(const CVmVecFunc* widths, const CTRELVAProject* project, int leak);

}  // namespace windows
