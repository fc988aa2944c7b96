#pragma once
// The SPL window's table: one row per band, Base alone, or Base, Target, the
// current case and current minus Target, each "%.1f"; every value column 70
// wide. Copy puts the document's text on the clipboard.

#include "windows/base/CTRELVATableView.h"

class CSPLDataGraphDoc;

class CSPLDataTableView : public CTRELVATableView {
    Q_OBJECT
public:
    void SetupGrid() override;
    void FillGrid() override;
    void WriteText(archive::Archive& ar) override;

private:
    CSPLDataGraphDoc* Doc() const;
};
