/*
 * Builds the font and the cell styles the dialogs' grids share. Each call returns a fresh value
 * over the font the caller passes.
 */
#include "dialogs/GridStyles.h"

#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QFontMetrics>

#include <algorithm>

namespace dialogs {

QFont GridFont() { return QFont(framework::LoadString(IDS_GRID_FONT_FACE), 9); }

grid::CellStyle HeaderCellStyle(const QFont& font) {
    grid::CellStyle style;
    style.background = QColor(204, 255, 204);
    style.textColor = Qt::black;
    style.font = font;
    // Header cells are disabled as well as read-only, which keeps them from ever becoming current.
    style.enabled = false;
    style.readOnly = true;
    style.alignment = Qt::AlignCenter;
    return style;
}

grid::CellStyle TextCellStyle(const QFont& font) {
    grid::CellStyle style;
    style.background = QColor(255, 255, 225);  // the tooltip background
    style.textColor = Qt::black;
    style.font = font;
    style.readOnly = true;
    style.enabled = true;
    style.valueType = grid::ValueType::Text;
    style.control = grid::CellControl::Edit;
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return style;
}

int TwoLineHeaderHeight(const QFont& font, int minimum) {
    // A line spacing of 15 gives 2*15+4 = 34 pixels, which beats a minimum of 30.
    return std::max(minimum, 2 * QFontMetrics(font).lineSpacing() + 4);
}

}  // namespace dialogs
