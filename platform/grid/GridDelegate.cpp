#include "platform/grid/GridDelegate.h"

#include "platform/grid/GridModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>

namespace grid {

QValidator::State NumberValidator::validate(QString& input, int&) const {
    if (input.trimmed().isEmpty() || IsCellNumber(input)) return Acceptable;
    // A beginning of a number: sign, digits, point, exponent mark, exponent sign.
    static const QRegularExpression partial(
        QStringLiteral("^\\s*[+-]?(\\d*\\.?\\d*)([eE][+-]?\\d*)?$"));
    return partial.match(input).hasMatch() ? Intermediate : Invalid;
}

GridDelegate::GridDelegate(GridModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A cell that cannot become current is still drawn in its own colours, not greyed.
    option->state |= QStyle::State_Enabled;
    option->palette.setCurrentColorGroup(QPalette::Active);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>())
        option->palette.setBrush(QPalette::Text, foreground.value<QBrush>());
    // The check box is drawn centred by paint().
    option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
}

QRect GridDelegate::CheckRect(const QStyleOptionViewItem& option) const {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    return QRect(option.rect.center().x() - w / 2, option.rect.center().y() - h / 2, w, h);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (model_->GetStyle(index.row(), index.column()).IsImage()) {
        const QPixmap image = model_->ImageOf(index.data(Qt::EditRole).toString());
        if (!image.isNull()) {
            const QSize size = image.deviceIndependentSize().toSize();
            painter->drawPixmap(option.rect.center().x() - size.width() / 2,
                                option.rect.center().y() - size.height() / 2, image);
        }
        return;
    }
    const QVariant check = index.data(Qt::CheckStateRole);
    if (!check.isValid()) return;
    QStyleOptionViewItem box(option);
    initStyleOption(&box, index);
    box.rect = CheckRect(option);
    box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
    box.state |= check.value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!index.data(Qt::CheckStateRole).isValid() ||
        !(model->flags(index) & Qt::ItemIsUserCheckable))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        toggle = mouse->button() == Qt::LeftButton &&
                 CheckRect(option).adjusted(-3, -3, 3, 3).contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        return true; // a fast second click is not a second toggle
    } else if (event->type() == QEvent::KeyPress) {
        toggle = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    }
    if (!toggle) return false;
    const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setAlignment(option.displayAlignment);
    const QVariant font = index.data(Qt::FontRole);
    if (font.isValid()) editor->setFont(font.value<QFont>());
    if (refuseNonNumbers_ && model_->GetStyle(index.row(), index.column()).IsNumber())
        editor->setValidator(new NumberValidator(editor));
    return editor;
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    // Return ends the edit whatever was typed. Qt keeps an editor open on Return while its text
    // is not acceptable ("-", "1e", "1e400": a number too large to hold); here the editor closes
    // as on any other Return, and setModelData refuses the text, so the cell keeps its old value
    // and no edit is reported.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* line = qobject_cast<QLineEdit*>(object);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && line != nullptr && !line->hasAcceptableInput()) {
            QPointer<QLineEdit> editor(line);
            // After the key, as Qt commits an accepted text.
            QMetaObject::invokeMethod(this, [this, editor] {
                if (!editor) return;
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            }, Qt::QueuedConnection);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    auto* line = static_cast<QLineEdit*>(editor);
    // An unfinished number ("-", "1e"), one out of range ("1e400") or a text the editor was
    // opened with and that is no number is not stored: the cell keeps its value and no edit is
    // reported.
    if (line->validator() != nullptr && !line->hasAcceptableInput()) return;
    model->setData(index, line->text(), Qt::EditRole);
}

} // namespace grid
