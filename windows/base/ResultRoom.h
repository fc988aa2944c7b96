#pragma once
// How a result window shares its room between tables and graphs on a small
// screen (1024 x 768, or 1600 x 1000 scaled twice, where the main window
// holds some 780 x 450 of the program's pixels): a graph keeps at least the
// size it can be read at, its axis titles, ticks and legend taking much of
// it; the table column gives up width first (its table scrolls sideways),
// and rows that cannot all have the height stand in a column that scrolls.

#include <QSize>

#include <algorithm>

namespace windows {

inline constexpr QSize kLeastGraphSize(320, 260);
// A table column keeps at least this much (or its own width when smaller)
// however narrow the window.
inline constexpr int kLeastTableWidth = 200;

// The table column's width in a row `total` pixels wide whose table asks for `wanted`.
inline int TableColumnWidth(int wanted, int total)
{
    const int least = std::min(wanted, kLeastTableWidth);
    return std::max(0, std::min(total, std::max(least, std::min(wanted, total - kLeastGraphSize.width()))));
}

}  // namespace windows
