#pragma once
// The SPL window's graph: the level over log frequency; Base alone, or Base,
// Target, the current case and current minus Target on a second axis. The
// scale also serves the target SPL editor's graph.

#include "windows/base/CTRELVAGraphView.h"

#include <optional>

class CSPLDataGraphDoc;

class CSPLDataGraphView : public CTRELVAGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::A); }
    void SetGraphData() override;
    // "SPL[dB] <configuration>(<seat key>) - <cavity>"; the caption stays.
    void SetGraphTitles() override;
    // Whole decades around the bands, log frequency, linear level.
    void SetGraphScale() override;
    void SetSubsetStyles() override;

    // Point b of subset s: the band frequency and the level (the missing-level mark when missing).
    void SetLevelPoint(int subset, int band, std::optional<double> level);

protected:
    CSPLDataGraphDoc* Doc() const;
};
