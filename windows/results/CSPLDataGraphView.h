#pragma once
// The SPL window's graph: the level over log frequency; Base alone, or Base,
// Target, the current case and current minus Target on a second axis (the
// band graph of the document's look). The scale also serves the target SPL
// editor's graph.

#include "windows/results/CBandGraphView.h"

#include <optional>

class CSPLDataGraphDoc;

class CSPLDataGraphView : public CBandGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::A); }
    // "SPL[dB] <configuration>(<seat key>) - <cavity>"; the caption stays.
    void SetGraphTitles() override;

    // Point b of subset s: the band frequency and the level (the missing-level mark when missing).
    void SetLevelPoint(int subset, int band, std::optional<double> level);

protected:
    CSPLDataGraphDoc* Doc() const;
};
