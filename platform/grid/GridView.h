// A table addressed in grid coordinates (row 0 the header row, column 0 the header column, data
// from 1) for the result tables and the dialogs' grids: per-cell styles, covered cells, frozen
// header row and leading columns, check-box cells, item data, pixel sizes, copy and paste of
// tab-separated text, and signals for the cell events a table reacts to.
//
// The header row and column are cells of the model. They, and any further frozen rows and
// columns, stay in view by overlay panes laid over the table's viewport: the left pane shows the
// frozen columns and scrolls vertically with the table, the top pane the frozen rows and scrolls
// horizontally, the corner pane both. All panes share the model and the selection.
#pragma once

#include "platform/grid/CellStyle.h"
#include "platform/grid/GridModel.h"

#include <QTableView>

#include <optional>
#include <vector>

namespace grid {

class GridDelegate;
class FrozenPane;

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    GridModel& Model() { return *model_; }
    const GridModel& Model() const { return *model_; }

    // Data rows and columns, besides the header row and column.
    void SetRowCount(int rows);
    void SetColCount(int cols);
    int GetRowCount() const { return model_->GetRowCount(); }
    int GetColCount() const { return model_->GetColCount(); }

    // Values (see GridModel): program writes, refused for read-only cells while locked.
    bool SetValue(int row, int col, const QString& text) { return model_->SetValue(row, col, text); }
    bool SetNumber(int row, int col, double value) { return model_->SetNumber(row, col, value); }
    QString GetValue(int row, int col) const { return model_->GetValue(row, col); }
    double GetNumber(int row, int col) const { return model_->GetNumber(row, col); }
    void SetReadOnlyLocked(bool locked) { model_->SetReadOnlyLocked(locked); }
    bool IsReadOnlyLocked() const { return model_->IsReadOnlyLocked(); }

    void SetStyleRange(const CellRange& range, const CellStyle& style) {
        model_->SetStyleRange(range, style);
    }
    CellStyle GetStyle(int row, int col) const { return model_->GetStyle(row, col); }

    // Check-box cells hold one of these two texts ("X" and " " in the leak grid).
    void SetCheckTexts(const QString& checked, const QString& unchecked) {
        model_->SetCheckTexts(checked, unchecked);
    }
    // A tooltip for every cell showing the text (see GridModel).
    void SetTextToolTip(const QString& text, const QString& toolTip) {
        model_->SetTextToolTip(text, toolTip);
    }
    void SetItemData(int row, int col, std::optional<int> data) {
        model_->SetItemData(row, col, data);
    }
    std::optional<int> GetItemData(int row, int col) const {
        return model_->GetItemData(row, col);
    }

    // Covered cells: the range shows as one cell with the value of its top-left cell.
    void SetCoveredCells(const CellRange& range);
    void ClearCoveredCells();
    // The covering range a cell belongs to; the cell itself when it is not covered.
    CellRange GetCoveredRange(int row, int col) const;

    // Frozen data rows and columns besides the header row and column, which are always frozen.
    void SetFrozenRows(int rows);
    void SetFrozenCols(int cols);
    int GetFrozenRows() const { return frozenRows_; }
    int GetFrozenCols() const { return frozenCols_; }

    // Sizes in pixels; a size not set is the default (64 wide, 20 high).
    void SetColWidth(int col, int pixels);
    void SetRowHeight(int row, int pixels);
    int GetColWidth(int col) const;
    int GetRowHeight(int row) const;
    // Whether the user may drag column borders in the header row (on by default).
    void SetUserColumnResize(bool allowed) { userColumnResize_ = allowed; }
    bool UserColumnResize() const { return userColumnResize_; }
    // Whether a click on the header column selects the whole row (off by default).
    void SetRowSelectionFromHeader(bool allowed) { rowSelectionFromHeader_ = allowed; }
    // Whether number cells refuse text that is no number (on by default).
    void SetRefuseNonNumbers(bool refuse);

    // Current cell and selection.
    bool SetCurrentCell(int row, int col);
    bool GetCurrentCell(int& row, int& col) const;
    void SelectRange(const CellRange& range);
    void ClearCellSelection();
    // The bounding range of the selection; the current cell when nothing is selected; empty
    // when there is neither.
    CellRange GetSelectedRange() const;

    // The selection as tab-separated text, each line ended by a line feed.
    QString SelectionText() const;
    // Puts SelectionText on the clipboard; false when there is nothing to copy.
    bool CopySelection();
    // Writes tab-separated text into the grid from the top-left of the selection (or the current
    // cell). Cells outside the grid, cells the user may not change, cells hidden under a
    // covering and check-box cells given neither of their texts are skipped. Returns the number
    // of cells written.
    int PasteText(const QString& text);
    // PasteText with the clipboard's text; false when it holds none.
    bool Paste();
    // Finishes an edit in progress as leaving the cell would: the editor's text is stored (and
    // reported as CellEdited) and the editor closed. Nothing happens when no cell is edited.
    void CommitEdit();

    // The views that draw cells: the table and its panes (tests and screenshots).
    std::vector<QTableView*> Panes() const;
    // The pixel rectangle of a cell as the user sees it, in this widget's coordinates, taking
    // the frozen panes into account.
    QRect VisualCellRect(int row, int col) const;
    // The view that draws a cell at its visible place (the table or a pane).
    QTableView* ViewShowingCell(int row, int col) const;

signals:
    // The user finished editing a cell and the grid stored the text.
    void CellEdited(int row, int col);
    // The current cell moved (by the user or the program).
    void CurrentCellMoved(int row, int col);
    // The user changed a cell's value: typed a different text or toggled a check box. Comes
    // before CellEdited for a typed value.
    void CellValueChanged(int row, int col);
    // A cell was double-clicked, the header row and column included.
    void CellDoubleClicked(int row, int col);
    // The left mouse button was pressed on a cell, the header row and column included; sent
    // before the grid handles the press (a table that rebuilds itself on it connects queued).
    void CellClicked(int row, int col);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class FrozenPane;
    void ApplyLayout();   // sizes, spans and hidden lines of every view, after a reset
    void UpdatePanes();   // pane geometry
    int FrozenWidth() const;
    int FrozenHeight() const;
    void OnUserChanged(int row, int col, bool changed, bool byEditor);
    bool SelectRowFromHeader(const QModelIndex& index);
    void ReportClick(const QMouseEvent* event, const QModelIndex& index);

    GridModel* model_;
    FrozenPane* left_;
    FrozenPane* top_;
    FrozenPane* corner_;
    int frozenRows_ = 0;
    int frozenCols_ = 0;
    std::vector<int> colWidths_;  // 0: default
    std::vector<int> rowHeights_; // 0: default
    std::vector<CellRange> covered_;
    bool userColumnResize_ = true;
    bool rowSelectionFromHeader_ = false;
};

} // namespace grid
