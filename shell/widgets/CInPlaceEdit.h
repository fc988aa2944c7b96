// Edit box laid over one cell of a `CEditListCtrl`: Enter ends the edit, Escape cancels it,
// losing the focus hands the result to the list; the box grows to the right as the text does.
#pragma once

#include <QLineEdit>

class CEditListCtrl;

class CInPlaceEdit : public QLineEdit {
    Q_OBJECT
public:
    CInPlaceEdit(CEditListCtrl* list, int row, int column, const QString& initialText);

    int Row() const { return row_; }
    int Column() const { return column_; }
    bool IsCancelled() const { return cancelled_; }
    QString InitialText() const { return initialText_; }

    // Hands the result to the list once and closes the editor.
    void EndEdit();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void GrowToText();

    CEditListCtrl* list_;
    int row_;
    int column_;
    QString initialText_;
    bool cancelled_ = false;
    bool ended_ = false;
};
