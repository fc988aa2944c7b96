#pragma once
// The AC window's frame and views (template 108): the absorption of a parts
// group towards a cavity, y from 0 to 1, cells "%.2f".
// Table left, graph right, bar 1430, table column 280 wide; what they show
// comes from the document (BandResult).

#include "windows/base/CResultFrame.h"
#include "windows/results/CBandGraphView.h"
#include "windows/results/CBandTableView.h"

class CACDataGraphView : public CBandGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::C); }
};

class CACDataTableView : public CBandTableView {
    Q_OBJECT
};

class CACDataGraphFrame : public CResultFrame {
    Q_OBJECT
public:
    CACDataGraphFrame();
};
