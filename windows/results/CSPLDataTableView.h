#pragma once
// The SPL window's table: one row per band, Base alone, or Base, Target, the
// current case and current minus Target, each "%.1f" (the band table of the
// document's look); every value column 70 wide. Copy puts the document's text
// on the clipboard.

#include "windows/results/CBandTableView.h"

class CSPLDataTableView : public CBandTableView {
    Q_OBJECT
public:
    void SetupGrid() override;
};
