#pragma once
// The TL window's table: one row per band, the Base TL, or Base, the current
// case and current minus Base, each "%.1f". Copy puts the document's text on
// the clipboard (the band table of the document's look).

#include "windows/results/CBandTableView.h"

class CTLDataTableView : public CBandTableView {
    Q_OBJECT
};
