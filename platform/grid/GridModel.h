// The cells of a grid in grid coordinates: row 0 is the header row, column 0 the header column,
// data from 1. Both header lines are ordinary cells of the model, so a table writes its own
// titles and row numbers there and styles them like any other cell.
//
// Values are texts; a number is kept as its C-locale text. The program writes through SetValue,
// which the read-only lock can refuse; the user writes through the views (setData), which the
// model reports with UserChanged once the text is stored.
#pragma once

#include "platform/grid/CellStyle.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace grid {

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);

    // Data rows and columns, not counting the header row and column. Cells that stay keep their
    // values and styles; new cells are empty with no style.
    void SetRowCount(int rows);
    void SetColCount(int cols);
    int GetRowCount() const { return rows_; }
    int GetColCount() const { return cols_; }
    bool IsValidCell(int row, int col) const {
        return row >= 0 && col >= 0 && row <= rows_ && col <= cols_;
    }

    // Program writes. Refused (false) outside the grid, and for a read-only cell while the
    // read-only lock is on.
    bool SetValue(int row, int col, const QString& text);
    bool SetNumber(int row, int col, double value);
    QString GetValue(int row, int col) const;
    // The value read as a number (ParseCellNumber): the whole text, blanks around it
    // allowed, in the C locale; 0 when it is no finite number.
    double GetNumber(int row, int col) const;

    void SetStyleRange(const CellRange& range, const CellStyle& style);
    CellStyle GetStyle(int row, int col) const;

    // The index a table keeps with a cell (a row of its own lists); none by default.
    void SetItemData(int row, int col, std::optional<int> data);
    std::optional<int> GetItemData(int row, int col) const;

    void SetReadOnlyLocked(bool locked) { readOnlyLocked_ = locked; }
    bool IsReadOnlyLocked() const { return readOnlyLocked_; }

    // The values of a check-box cell when checked and unchecked.
    void SetCheckTexts(const QString& checked, const QString& unchecked);
    QString CheckedText() const { return checkedText_; }
    QString UncheckedText() const { return uncheckedText_; }
    bool IsChecked(int row, int col) const { return GetValue(row, col) == checkedText_; }

    // A tooltip for every cell showing the text (a mark such as "f" that needs words);
    // an empty tooltip removes it. It follows the text, so a cell the user types over loses it.
    void SetTextToolTip(const QString& text, const QString& toolTip);

    // Pictures of image cells by name; an image cell whose name is not registered shows nothing.
    void SetImage(const QString& name, const QPixmap& pixmap);
    // The picture an image cell's value names: "#BMP(\"NAME\")" or the bare name.
    QPixmap ImageOf(const QString& value) const;

    // Whether the user may type into or toggle the cell.
    bool IsUserEditable(int row, int col) const;

    // QAbstractTableModel.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The user stored a value: typed (byEditor) or toggled a check box. `changed` tells whether
    // the text differs from the one before.
    void UserChanged(int row, int col, bool changed, bool byEditor);

private:
    struct Cell {
        QString text;
        CellStyle style;
        std::optional<int> itemData;
    };
    Cell* At(int row, int col);
    const Cell* At(int row, int col) const;
    void Resize(int rows, int cols);

    int rows_ = 0;
    int cols_ = 0;
    std::vector<Cell> cells_; // (rows_ + 1) x (cols_ + 1), row-major
    bool readOnlyLocked_ = false;
    std::map<QString, QPixmap> images_;
    std::map<QString, QString> textToolTips_;
    QString checkedText_ = QStringLiteral("1");
    QString uncheckedText_ = QStringLiteral("0");
};

// Shortest C-locale text of a number ("100", "0.25", "1e-20").
QString FormatCellNumber(double value);
// The number of a whole text (blanks around allowed) in the C locale; 0 when it is no
// finite number ("3e2x", "1,5", "inf", "1e999" read 0: no part of a text is taken).
double ParseCellNumber(const QString& text);
// Whether the whole text (blanks around allowed) is one finite number in the C locale.
bool IsCellNumber(const QString& text);

} // namespace grid
