#include "shell/widgets/CColorComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

constexpr int kColourRole = Qt::UserRole;

bool IsBlack(const QColor& c) { return (c.rgb() & 0xFFFFFF) == 0; }

class ColourItemDelegate : public QStyledItemDelegate {
public:
    explicit ColourItemDelegate(CColorComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QColor colour = index.data(kColourRole).value<QColor>();
        const bool selected = option.state & QStyle::State_Selected;
        const bool enabled = option.state & QStyle::State_Enabled;
        CColorComboBox::DrawItem(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
                                 colour, selected, enabled, option.palette);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(combo_->ItemHeight());
        return size;
    }

private:
    CColorComboBox* combo_;
};

}  // namespace

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new ColourItemDelegate(this));
}

int CColorComboBox::AddColorString(const QString& text) {
    addItem(text, QColor(Qt::black));
    return count() - 1;
}

void CColorComboBox::SetItemColor(int index, const QColor& colour) {
    if (index < 0 || index >= count()) return;
    setItemData(index, colour, kColourRole);
    update();
    if (view()) view()->viewport()->update();
    repaint();
}

QColor CColorComboBox::ItemColor(int index) const {
    return itemData(index, kColourRole).value<QColor>();
}

int CColorComboBox::ItemHeight() const {
    // The check-mark height; never smaller than a line of the combo's font, so that
    // Japanese glyphs are not cut.
    return std::max(style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this),
                    fontMetrics().height());
}

void CColorComboBox::DrawItem(QPainter& painter, const QRect& rect, const QString& text,
                              const QColor& colour, bool selected, bool enabled,
                              const QPalette& palette) {
    painter.save();
    painter.fillRect(rect, selected ? colour : palette.color(QPalette::Base));
    const QColor complement(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
    QColor ink;
    if (IsBlack(colour))
        ink = selected ? palette.color(QPalette::HighlightedText)
                       : palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    else if (selected)
        ink = complement;
    else
        ink = enabled ? colour : palette.color(QPalette::Disabled, QPalette::Text);
    painter.setPen(ink);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                     text);
    painter.restore();
}

void CColorComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const int index = currentIndex();
    if (index < 0) return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    DrawItem(painter, field, itemText(index), ItemColor(index), hasFocus(), isEnabled(), palette());
}
