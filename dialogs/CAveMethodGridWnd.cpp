/*
 * Fills the averaging grid's cells from six complete styles built once in the constructor. Every
 * setter goes through SetCell, which lays the style, clears the item data and then writes the
 * text, so a cell never keeps the style or data of what it showed before. SetCellKind adds item
 * data 0 or 1 after that clearing step for the unchecked and checked cells. The readers work back
 * from the style: an editable, enabled cell is a value cell and an image cell is a checked one.
 * Clicks reach GridClicked through a queued connection, so the dialog sees them after the grid's
 * own handling.
 */
#include "dialogs/CAveMethodGridWnd.h"

#include "dialogs/GridStyles.h"

#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace dialogs {

namespace {

// Item data of the unchecked and checked cells.
constexpr int kUncheckedData = 0;
constexpr int kCheckedData = 1;

// A complete style: every attribute set, so laying it on a cell replaces the cell's style.
grid::CellStyle MakeStyle(QColor background, const QFont& font, Qt::Alignment alignment, bool readOnly, bool enabled,
                          grid::CellControl control = grid::CellControl::Edit) {
    grid::CellStyle style;
    style.background = background;
    style.textColor = Qt::black;
    style.font = font;
    style.alignment = alignment;
    style.readOnly = readOnly;
    style.enabled = enabled;
    style.valueType = grid::ValueType::Text;
    style.control = control;
    return style;
}

// The check mark the checked cells show, drawn once.
QPixmap CheckMark() {
    // 14 by 14 pixels on a transparent fill, so the white cell background shows around the tick,
    // which runs from the left middle down to the lower point and up to the top right.
    QPixmap mark(14, 14);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(2.5, 7.5);
    tick.lineTo(5.5, 10.5);
    tick.lineTo(11.5, 3.5);
    painter.drawPath(tick);
    return mark;
}

}  // namespace

const QString& CAveMethodGridWnd::CheckValue() {
    // The value carries the name "CHECK", the same name under which the constructor registers the
    // check-mark picture with the model.
    static const QString value = QStringLiteral("#BMP(\"CHECK\")");
    return value;
}

CAveMethodGridWnd::CAveMethodGridWnd(QWidget* parent) : grid::GridView(parent) {
    m_GridFont = GridFont();
    const QColor info(255, 255, 225);  // the tooltip background
    // Text, name and grey cells are read-only and disabled, unchecked and checked cells are
    // read-only but enabled, and only value cells are editable; IsValueCell relies on exactly this
    // split.
    m_TextStyle = MakeStyle(QColor(204, 255, 204), m_GridFont, Qt::AlignCenter, true, false);
    m_NameStyle = MakeStyle(info, m_GridFont, Qt::AlignLeft | Qt::AlignVCenter, true, false);
    m_GreyStyle = MakeStyle(QColor(128, 128, 128), m_GridFont, Qt::AlignCenter, true, false);
    m_UncheckedStyle = MakeStyle(Qt::white, m_GridFont, Qt::AlignCenter, true, true);
    m_CheckedStyle = MakeStyle(Qt::white, m_GridFont, Qt::AlignCenter, true, true, grid::CellControl::Image);
    m_ValueStyle = MakeStyle(Qt::white, m_GridFont, Qt::AlignCenter, false, true);
    Model().SetImage(QStringLiteral("CHECK"), CheckMark());
    // Factors take any text: a text that is no number reads 0.
    SetRefuseNonNumbers(false);
    SetUserColumnResize(false);
    connect(this, &grid::GridView::CellClicked, this, &CAveMethodGridWnd::GridClicked, Qt::QueuedConnection);
}

CAveMethodGridWnd* CAveMethodGridWnd::Attach(QWidget* host) {
    if (!host) return nullptr;
    auto* grid = new CAveMethodGridWnd(host);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    return grid;
}

void CAveMethodGridWnd::SetCell(int row, int col, const QString& text, const grid::CellStyle& style) {
    SetStyleRange(grid::CellRange::Cell(row, col), style);
    // Style first, then the data is cleared, then the text is written: a cell that held a
    // check-mark kind loses its item data when it becomes text or a value.
    SetItemData(row, col, std::nullopt);
    SetValue(row, col, text);
}

void CAveMethodGridWnd::SetCellText(int row, int col, const QString& text) { SetCell(row, col, text, m_TextStyle); }

void CAveMethodGridWnd::SetRowNumber(int row, int number) {
    SetCell(row, 0, QString::asprintf("%d", number), m_TextStyle);
}

void CAveMethodGridWnd::SetRowName(int row, const QString& text) { SetCell(row, 1, text, m_NameStyle); }

void CAveMethodGridWnd::SetCellKind(int row, int col, int kind) {
    if (kind == 0) {
        SetCell(row, col, QString(), m_UncheckedStyle);
        // The item data is set after SetCell, because SetCell has just cleared it.
        SetItemData(row, col, kUncheckedData);
    } else if (kind == 1) {
        SetCell(row, col, CheckValue(), m_CheckedStyle);
        SetItemData(row, col, kCheckedData);
    } else {
        SetCell(row, col, QString(), m_GreyStyle);
    }
}

void CAveMethodGridWnd::SetCellValue(int row, int col, double value) {
    // The shown text can be rounded: 0.5 shows "0.5", but 0.123456789 shows "0.123457" and 1234567
    // shows "1.23457e+06".
    SetCell(row, col, QString::asprintf("%g", value), m_ValueStyle);
}

double CAveMethodGridWnd::GetCellValue(int row, int col) const {
    const double value = GetNumber(row, col);
    // Any non-finite result of GetNumber becomes 0.
    return std::isfinite(value) ? value : 0.0;
}

bool CAveMethodGridWnd::IsValueCell(int row, int col) const {
    const grid::CellStyle style = GetStyle(row, col);
    // Only the value style is both editable and enabled; read-only enabled cells are the check
    // cells, and disabled ones are the text, name and grey cells.
    return !style.IsReadOnly() && style.IsEnabled();
}

// Only the checked style uses the Image control.
bool CAveMethodGridWnd::IsCheckedCell(int row, int col) const { return GetStyle(row, col).IsImage(); }

}  // namespace dialogs
