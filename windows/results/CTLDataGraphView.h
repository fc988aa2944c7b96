#pragma once
// The TL window's graph: TL over log frequency from the document's lower to
// its upper range; Base alone, or Base, the current case and their difference
// on a second axis (the band graph of the document's look).

#include "windows/results/CBandGraphView.h"

class CTLDataGraphView : public CBandGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::A); }
};
