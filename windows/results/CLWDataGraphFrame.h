#pragma once
// The leak window's frame and views (template 116): table left, graph right,
// bar 1449 with the radio buttons 51701 (leak width) and 51702 (leak TL),
// table column 280 wide. Widths are drawn on a logarithmic axis, cells
// "%10.2e"; the TL on a linear one, cells "%.1f".

#include "windows/base/CResultFrame.h"
#include "windows/results/CBandGraphView.h"
#include "windows/results/CBandTableView.h"

class CLWDataGraphDoc;

class CLWDataGraphView : public CBandGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::B); }
};

class CLWDataTableView : public CBandTableView {
    Q_OBJECT
};

class CLWDataGraphFrame : public CResultFrame {
    Q_OBJECT
public:
    CLWDataGraphFrame();

    // The client, then the radio buttons set from the document's mode.
    bool OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate) override;
    // The bar is built anew: its buttons are wired and set again.
    void OnLanguageChanged() override;

    // 51701 and 51702: the mode, then both views redrawn in it.
    void OnLeakWidth();
    void OnLeakTL();

private:
    void BindModeButtons();
    void ShowMode();
    void SetMode(int mode);

    CLWDataGraphDoc* doc_ = nullptr;
};
