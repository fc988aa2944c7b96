#pragma once
// The power contribution table: one row per band, Base alone, or Base, the
// current case and current minus Base, each "%.1f" (-307.0 where there is no
// energy). Copy puts the document's text on the clipboard (the band table of
// the document's look).

#include "windows/results/CBandTableView.h"

class CPCDataTableView : public CBandTableView {
    Q_OBJECT
};
