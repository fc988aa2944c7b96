/*
 * Reads single values and row names out of result functions and forms comparisons of them. Every
 * out-of-range index, absent function, zero divisor, non-finite number or missing-level mark
 * becomes an empty optional, not an error. Callers chain these helpers: CurveValue or Level
 * fetches a value, Compare or LevelDifference combines two, and Finite screens the outcome. The
 * file also picks the note shown when the averaging matrix gives no weight, widens a band range to
 * the project's bands, and finds a leak's column in a width function.
 */
#include "windows/base/ResultCurves.h"

#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "shell/CTRELVADataDoc.h"
#include "windows/base/GraphIds.h"

#include <cmath>

namespace windows {

Value CurveValue(const CVmVecFunc* curve, int band, int row)
{
    // A row is read only when it is below both the subsystem count and the value count. For
    // example, a function with 4 subsystems but 3 value rows gives nothing for row 3.
    if (!curve || band < 0 || band >= curve->GetDataCount() || row < 0 || row >= curve->GetSubsystemCount() ||
        row >= curve->GetValueCount())
        return std::nullopt;
    return curve->DataValue(band, row);
}

QString RowName(const CVmVecFunc* curve, int row)
{
    if (!curve || row < 0 || row >= curve->GetSubsystemCount()) return {};
    return QString::fromStdString(curve->GetSubsystem(row));
}

Value Difference(Value a, Value b)
{
    if (!a || !b) return std::nullopt;
    return *a - *b;
}

Value Ratio(Value a, Value b)
{
    if (!a || !b || *b == 0.0) return std::nullopt;
    return *a / *b;
}

Value Compare(Comparison comparison, Value current, Value base)
{
    const auto isMark = [](Value v) { return v && *v == gid::kMissingLevel; };
    // The mark test runs before any arithmetic. With current 60 and base -307, Difference alone
    // would give 367; here the result is empty. A Ratio whose base is 0 is also empty.
    if (isMark(current) || isMark(base)) return std::nullopt;
    return comparison == Comparison::Ratio ? Ratio(current, base) : Difference(current, base);
}

Value Finite(Value value) { return value && std::isfinite(*value) ? value : std::nullopt; }

}  // namespace windows

#include "model/CTRELVAProject.h"
#include "platform/elements/CVmFunc.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"
#include "windows/base/GraphIds.h"

#include <algorithm>

namespace windows {

Value CurveValue(const CVmFunc* curve, int band)
{
    // The function must have at least one value column. With none, or with a band past its points,
    // the band counts as missing.
    if (!curve || band < 0 || band >= curve->GetDataCount() || curve->GetValueCount() < 1) return std::nullopt;
    return curve->DataValue(band);
}

Value Level(double level)
{
    if (level == gid::kMissingLevel) return std::nullopt;
    return level;
}

Value LevelDifference(Value a, Value b)
{
    // Takes optionals, so a missing operand and a marked one both give nothing. For example, 70
    // and 65 give 5, while 70 and -307 give nothing.
    if (!a || !b || *a == gid::kMissingLevel || *b == gid::kMissingLevel) return std::nullopt;
    return *a - *b;
}

QString NoAveragingWeightNote(const CTRELVAProject* project)
{
    // Any positive averaging total means the matrix gives weight, so no note is needed. A missing
    // project also gives no note.
    if (!project || project->GetAveragingTotal() > 0.0) return {};
    // No kind shown: no factor helps until one is checked.
    const auto& shown = project->m_InputKindFlags;
    // An empty flag list does not count as "none shown" and falls through to the general note. The
    // kind-specific note is chosen only when flags exist and every one of them is 0.
    if (!shown.empty() && std::all_of(shown.begin(), shown.end(), [](int flag) { return flag == 0; }))
        return framework::LoadString(IDS_NO_INPUT_KIND_SHOWN);
    return framework::LoadString(IDS_NO_AVERAGING_WEIGHT);
}

}  // namespace windows

namespace windows {

void BandRangeWithin(const CTRELVAProject* project, int& lower, int& upper)
{
    // Without a project there are 0 bands, so any range fails the test and becomes 0..-1, an empty
    // range. With 20 bands, 999..0 fails on lower > upper and becomes 0..19, while 3..7 stays as
    // it is.
    const int bands = project ? project->GetBandCount() : 0;
    if (lower < 0 || upper >= bands || lower > upper) {
        lower = 0;
        upper = bands - 1;
    }
}

int LeakWidthColumn(const CVmVecFunc* widths, const CTRELVAProject* project, int leak)
{
    // The leak index must name a leak of the project. An index outside the project's leaks, or no
    // widths function, gives -1.
    const TAG_LEAK* record = project && leak >= 0 && leak < project->GetLeakCount() ? project->GetLeak(leak) : nullptr;
    if (!widths || !record) return -1;
    const std::string name = GetLeakDisplayName(*record, project);
    // The column at the leak's own index is used only when its name matches the display name.
    // Otherwise GetIndex looks the name up, and its answer is returned as it stands.
    if (leak < widths->GetSubsystemCount() && widths->GetSubsystem(leak) == name) return leak;
    return widths->GetIndex(name);
}

}  // namespace windows
