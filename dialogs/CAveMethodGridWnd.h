// The grid of the averaging-matrix dialogs (CDlgAveMethod, CDlgRealIpSetting):
// six prepared cell styles (text, name, grey, unchecked, checked with the
// check-mark picture, editable value) over the grid font, and setters that
// give a cell its value together with its style. A left click on any cell is
// passed on to the dialog after the grid has handled it (GridClicked).
#pragma once

#include "platform/grid/GridView.h"

#include <QFont>

namespace dialogs {

class CAveMethodGridWnd : public grid::GridView {
    Q_OBJECT
public:
    explicit CAveMethodGridWnd(QWidget* parent = nullptr);
    // A grid filling the template's host control (52501).
    static CAveMethodGridWnd* Attach(QWidget* host);

    void SetCellText(int row, int col, const QString& text);
    // Column 0: "%d" of the number.
    void SetRowNumber(int row, int number);
    // Column 1: the name.
    void SetRowName(int row, const QString& text);
    // 0 unchecked, 1 checked (the check mark), any other value grey.
    void SetCellKind(int row, int col, int kind);
    // "%g" of the value in an editable cell.
    void SetCellValue(int row, int col, double value);
    // The cell's text as a number; text that is no finite number gives 0.
    double GetCellValue(int row, int col) const;
    // Whether the cell shows an editable factor.
    bool IsValueCell(int row, int col) const;
    // Whether the cell shows the check mark.
    bool IsCheckedCell(int row, int col) const;

    const QFont& GridFont() const { return m_GridFont; }

    // The check-mark cell's value.
    static const QString& CheckValue();

signals:
    // A left click on a cell (header row and columns included), delivered
    // from the event loop once the grid has handled the press.
    void GridClicked(int row, int col);

private:
    void SetCell(int row, int col, const QString& text, const grid::CellStyle& style);

    QFont m_GridFont;
    grid::CellStyle m_TextStyle, m_NameStyle, m_GreyStyle, m_UncheckedStyle, m_CheckedStyle, m_ValueStyle;
};

}  // namespace dialogs
