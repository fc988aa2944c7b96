// The look the dialogs' grids share: the grid font (9 points of the bundle's
// grid face, string 2137; Qt matches fonts without the character set of
// string 2136) and the header and text cell styles over it.
#pragma once

#include "platform/grid/CellStyle.h"

#include <QFont>
#include <QSize>

namespace dialogs {

// The least a dialog's grid shrinks to on a small screen (framework::Dialog::
// SetStretchControl): its heading row and a few rows; it scrolls the rest.
inline constexpr QSize kLeastGridSize(240, 120);

QFont GridFont();
// RGB(204,255,204), centred, read-only, never current.
grid::CellStyle HeaderCellStyle(const QFont& font);
// The tooltip background, left-aligned, read-only text.
grid::CellStyle TextCellStyle(const QFont& font);
// A header row of two lines of `font` (a heading wrapped at a space or "\n"),
// never lower than `minimum` pixels: the Japanese face is taller than the
// 30 pixels the English one needs.
int TwoLineHeaderHeight(const QFont& font, int minimum);

}  // namespace dialogs
