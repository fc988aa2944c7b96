#pragma once
// The bar-graph form every per-part graph shares: one bar group per row of
// the quantity, one bar per shown process (Base, and the current case unless
// Base is current), the band range in the title, the level axis scaling
// itself unless a member sets a y range. A click on a bar calls OnBarClicked
// with the bar's point (its row).
//
// A member supplies SetGraphData (SetPointLabel, SetBarValue), its title
// (SetBandRangeTitle in SetGraphTitles), optionally a y range (yMin, yMax set
// before this SetGraphScale) and OnBarClicked.

#include "windows/base/CTRELVAGraphView.h"

#include <QString>

#include <vector>

class CPartsGraphView : public CTRELVAGraphView {
    Q_OBJECT
public:
    // A bar-graph control over the whole view; the opener's hint fills it.
    void OnInitialUpdate() override;
    // The member's y range if any, no axis labels, then the base's ranges.
    void SetGraphScale() override;
    // "Base" in RGB(0,128,255), and the current case in RGB(0,128,0).
    void SetSubsetStyles() override;
    // The base's look, then the per-part bar settings.
    void SetGraphStyle() override;

    // A click on bar `point` (its row); nothing by default.
    virtual void OnBarClicked(int point) { (void)point; }

protected:
    // The base's titles, then the main title `format` with the two band
    // frequencies cut to whole hertz, and an empty subtitle.
    void SetBandRangeTitle(const char* format, double fromFrequency, double toFrequency, bool emptySubtitle = true);
    void SetPointLabel(int point, const QString& label);
    // Every point's label; where two points or more would carry the same
    // label (two parts of one name), each of them starts with its part's id.
    void SetPointLabels(const std::vector<QString>& labels, const std::vector<QString>& ids);
    void SetBarValue(int subset, int point, double value);
    // Whether the current case has a bar of its own (every layout but Base alone).
    bool ShowsCurrent() const;

private:
    void OnGraphNotify(int code);
};
