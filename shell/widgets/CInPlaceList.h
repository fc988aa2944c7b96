// Drop-down list laid over one cell of a `CEditListCtrl`: Enter or a choice from the drop-down
// ends the edit, Escape cancels it, losing the focus hands the chosen text to the list.
#pragma once

#include <QComboBox>
#include <QStringList>

class CEditListCtrl;

class CInPlaceList : public QComboBox {
    Q_OBJECT
public:
    CInPlaceList(CEditListCtrl* list, int row, int column, const QStringList& strings,
                 const QString& initialText);

    int Row() const { return row_; }
    int Column() const { return column_; }
    bool IsCancelled() const { return cancelled_; }
    QStringList Strings() const { return strings_; }

    // Hands the result to the list once and closes the editor.
    void EndEdit();

    void hidePopup() override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CEditListCtrl* list_;
    int row_;
    int column_;
    QStringList strings_;
    QString initialText_;
    bool cancelled_ = false;
    bool ended_ = false;
};
