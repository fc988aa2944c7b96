#include "shell/widgets/CInPlaceList.h"

#include "shell/widgets/CEditListCtrl.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

CInPlaceList::CInPlaceList(CEditListCtrl* list, int row, int column, const QStringList& strings,
                           const QString& initialText)
    : QComboBox(list->viewport()),
      list_(list),
      row_(row),
      column_(column),
      strings_(strings),
      initialText_(initialText) {
    setFont(list->font());
    setEditable(false);
    addItems(strings);
    setCurrentIndex(findText(initialText, Qt::MatchExactly));
}

bool CInPlaceList::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QComboBox::event(event);
}

void CInPlaceList::keyPressEvent(QKeyEvent* event) {
    if (list_->HandleEditorKey(event, cancelled_)) return;
    QComboBox::keyPressEvent(event);
}

void CInPlaceList::hidePopup() {
    QComboBox::hidePopup();
    // The drop-down closes before the combo box takes the entry chosen in it: end the edit
    // once that has happened.
    QMetaObject::invokeMethod(
        this, [this] { if (!ended_) list_->EndEditing(); }, Qt::QueuedConnection);
}

void CInPlaceList::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // The drop-down part takes the focus while it is open.
    const bool dropDownOpen = view() && view()->isVisible();
    if (event->reason() != Qt::PopupFocusReason && !dropDownOpen) EndEdit();
}

void CInPlaceList::EndEdit() {
    if (ended_) return;
    ended_ = true;
    list_->FinishEditor(this, row_, column_, cancelled_ ? std::nullopt : std::optional<QString>(currentText()));
}
