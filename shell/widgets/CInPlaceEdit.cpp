#include "shell/widgets/CInPlaceEdit.h"

#include "shell/widgets/CEditListCtrl.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>

namespace {

// Keys that belong to the in-place editor rather than to the dialog around the list.
bool IsEditorKey(const QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete: return true;
    default: return key->modifiers() & Qt::ControlModifier;
    }
}

}  // namespace

CInPlaceEdit::CInPlaceEdit(CEditListCtrl* list, int row, int column, const QString& initialText)
    : QLineEdit(list->viewport()), list_(list), row_(row), column_(column), initialText_(initialText) {
    setFont(list->font());
    setText(initialText);
    setFrame(true);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QLineEdit::textChanged, this, [this] { GrowToText(); });
}

bool CInPlaceEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && IsEditorKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event) {
    if (list_->HandleEditorKey(event, cancelled_)) return;
    QLineEdit::keyPressEvent(event);
    event->accept();  // keys typed into the box never reach the dialog
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A context menu of the box takes the focus only for a while.
    if (event->reason() != Qt::PopupFocusReason) EndEdit();
}

void CInPlaceEdit::GrowToText() {
    const int wanted = QFontMetrics(list_->font()).horizontalAdvance(text()) + 5;
    if (wanted <= width()) return;
    const int room = list_->viewport()->width() - x();
    resize(std::max(width(), std::min(wanted, room)), height());
}

void CInPlaceEdit::EndEdit() {
    if (ended_) return;
    ended_ = true;
    list_->FinishEditor(this, row_, column_, cancelled_ ? std::nullopt : std::optional<QString>(text()));
}
