#pragma once
// The per-part SPL bar graph: "[Total]" first, then the parts of at least
// 0 dB Base contribution in sorted order; a bar opens the power contribution
// window of its part (or of the total).

#include "windows/parts/CPartsGraphView.h"

class CPartsSPLGraphDoc;

class CPartsSPLGraphView : public CPartsGraphView {
    Q_OBJECT
public:
    void SetGraphData() override;
    // "SPL(dB) (<from>~<to>Hz)".
    void SetGraphTitles() override;
    void OnBarClicked(int point) override;

private:
    CPartsSPLGraphDoc* Doc() const;
};
