#pragma once
// The per-part SPL table: the total, then the parts of at least 0 dB Base
// contribution in sorted order (number, id, name, Base; with a current case
// also its value and the difference). A double click opens the power
// contribution window of the row's part (the header and total rows: the
// total); moving the current cell highlights the row's part in the 3D model
// window. Copy puts the contribution text on the clipboard.

#include "windows/base/CTRELVATableView.h"

class CPartsSPLGraphDoc;

class CPartsSPLTableView : public CTRELVATableView {
    Q_OBJECT
public:
    CPartsSPLTableView();

    void SetupGrid() override;
    void FillGrid() override;
    void WriteText(archive::Archive& ar) override;

    void OnCurrentCellMoved(int row, int col);
    void OnCellDblClick(int row, int col);

private:
    void FormatTotalRow();
    void FormatPartRows();
    void SetLevelCell(int row, int col, std::optional<double> value);
    CPartsSPLGraphDoc* Doc() const;
};
