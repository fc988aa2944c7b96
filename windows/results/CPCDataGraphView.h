#pragma once
// The power contribution graph: the level at the target cavity over log
// frequency; Base alone, or Base, the current case and their difference on a
// second axis.

#include "windows/base/CTRELVAGraphView.h"

class CPCDataGraphDoc;

class CPCDataGraphView : public CTRELVAGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::B); }
    void SetGraphData() override;
    // The base's titles, then "Total SPL" or "SPL[<part>]" as title and caption.
    void SetGraphTitles() override;
    void SetGraphScale() override;
    void SetSubsetStyles() override;

private:
    CPCDataGraphDoc* Doc() const;
};
