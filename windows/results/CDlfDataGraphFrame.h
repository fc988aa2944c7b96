#pragma once
// The dissipation windows' frame and views (templates 120 and 121): loss
// factors on a logarithmic axis, the ratio to Base on the "Mag." axis, cells "%.2e".
// Table left, graph right, bar 1430, table column 280 wide; what they show
// comes from the document (BandResult).

#include "windows/base/CResultFrame.h"
#include "windows/results/CBandGraphView.h"
#include "windows/results/CBandTableView.h"

class CDlfDataGraphView : public CBandGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::A); }
};

class CDlfDataTableView : public CBandTableView {
    Q_OBJECT
};

class CDlfDataGraphFrame : public CResultFrame {
    Q_OBJECT
public:
    CDlfDataGraphFrame();
};
