#pragma once
// The graph of a band window: Base alone, or Base (Target where the look has
// it) and the current case on the main axis and their comparison on a second
// axis below it, over the bands on a logarithmic frequency axis. Missing and
// non-finite values are gaps. The families' graphs differ in their initial
// form (and the SPL graph in its titles) only; the rest comes from the
// document's look and titles.

#include "windows/base/CTRELVAGraphView.h"

namespace windows {
class BandResult;
}

class CBandGraphView : public CTRELVAGraphView {
    Q_OBJECT
public:
    void SetGraphData() override;
    // The document's titles, then the ones the document gives the view.
    void SetGraphTitles() override;
    void SetGraphScale() override;
    void SetSubsetStyles() override;

protected:
    windows::BandResult* Result() const;
};
