#pragma once
// The power contribution graph: the level at the target cavity over log
// frequency; Base alone, or Base, the current case and their difference on a
// second axis (the band graph of the document's look), under the title
// "Total SPL" or "SPL[<part>]", which is also the caption.

#include "windows/results/CBandGraphView.h"

class CPCDataGraphView : public CBandGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::B); }
};
