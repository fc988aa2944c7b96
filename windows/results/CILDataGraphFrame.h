#pragma once
// The IL window's frame and views (template 114): the insertion loss of a
// parts group seen from a cavity, the level axis following the data, cells "%.1f".
// Table left, graph right, bar 1430, table column 280 wide; what they show
// comes from the document (BandResult).

#include "windows/base/CResultFrame.h"
#include "windows/results/CBandGraphView.h"
#include "windows/results/CBandTableView.h"

class CILDataGraphView : public CBandGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::B); }
};

class CILDataTableView : public CBandTableView {
    Q_OBJECT
};

class CILDataGraphFrame : public CResultFrame {
    Q_OBJECT
public:
    CILDataGraphFrame();
};
