// Report list whose cells are edited in place: a click on a cell of an edit column opens an
// edit box over it, a click on a cell of a list column a drop-down list. A derived list chooses
// the columns (`IsEditColumn`, `IsListColumn`) and the list entries (`GetComboList`). When an
// editor ends it hands its result to the list's `OnEndLabelEdit`, which stores the text unless
// the edit was cancelled; a derived list may do more there.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QTableWidget>

#include <optional>

class CInPlaceEdit;
class CInPlaceList;

// The end-of-label-edit record an in-place editor hands to its list.
struct EndLabelEdit {
    int row = -1;
    int column = -1;
    int controlId = 0;              // the editor's own control id (1000)
    std::optional<QString> text;    // empty when the edit was cancelled
};

class CEditListCtrl : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kEditorControlId = 1000;

    explicit CEditListCtrl(QWidget* parent = nullptr);

    // Report-list operations in the terms of the dialogs that fill it.
    int InsertColumn(int column, const QString& heading, Qt::Alignment format = Qt::AlignLeft,
                     int width = 80);
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const { return rowCount(); }
    int GetColumnCount() const { return columnCount(); }
    bool DeleteItem(int row);
    void DeleteAllItems();
    Qt::Alignment ColumnFormat(int column) const;

    // The row and column under a point of the list's viewport; -1 when no visible cell is hit.
    virtual int HitTestEx(const QPoint& point, int* column) const;
    // Opens an edit box over the cell; null when the row cannot be shown or the column is
    // missing or narrower than 5 pixels.
    virtual CInPlaceEdit* EditSubLabel(int row, int column);
    // Opens a drop-down list over the cell; null when the row cannot be shown or the column is
    // missing or narrower than 10 pixels.
    virtual CInPlaceList* ShowInPlaceList(int row, int column, const QStringList& strings);
    virtual void GetComboList(QStringList& strings, int row, int column);
    virtual bool IsEditColumn(int column) const;
    virtual bool IsListColumn(int column) const;

    // The end of an in-place edit; the base stores the text in the cell unless cancelled.
    virtual void OnEndLabelEdit(const EndLabelEdit& info);

    // Check boxes before the first column's text (set before rows are inserted).
    void SetCheckBoxes(bool on) { checkBoxes_ = on; }
    bool HasCheckBoxes() const { return checkBoxes_; }
    bool GetCheck(int row) const;
    bool SetCheck(int row, bool checked);
    // A number kept with each row (0 until set).
    bool SetItemData(int row, qintptr data);
    qintptr GetItemData(int row) const;
    // Lines between the cells.
    void SetGridLines(bool on) { setShowGrid(on); }

    // The editor now open over a cell, if any.
    QWidget* ActiveEditor() const { return editor_; }
    // Takes the focus back from an open editor, which ends it.
    void EndEditing();

signals:
    // A row's check box was turned on or off, by the user or by the program.
    void ItemCheckChanged(int row, bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class CInPlaceEdit;
    friend class CInPlaceList;

    // Geometry of an editor over (row, column), or nothing (rules above).
    std::optional<QRect> PlaceEditor(int row, int column, int minWidth);
    // An editor ends: it is closed and its result handed to OnEndLabelEdit.
    void FinishEditor(QWidget* editor, int row, int column, std::optional<QString> text);
    // Enter and Escape in an editor end it (Escape as cancelled); true when handled.
    bool HandleEditorKey(QKeyEvent* event, bool& cancelled);

    QPointer<QWidget> editor_;
    bool checkBoxes_ = false;
};
