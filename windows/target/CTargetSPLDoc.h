#pragma once
// The target SPL editor's document (template 105): the SPL window's document
// used to edit the Target. Typed differences set the Target's SPL function of
// the selection band by band; ApplyTarget carries the selection's
// Target-minus-Base difference over to every SPL function of the Target.
// Every change marks the main document modified.

#include "windows/results/CSPLDataDoc.h"

namespace framework {
class View;
}

class CTargetSPLDoc : public CSPLDataGraphDoc {
public:
    // The caption stays the window title it was opened with.
    QString GetTitleText() override { return GetTitle(); }

    // Every Target SPL function := its Base function + (Target - Base) of the
    // selection; then the views hear of it. Nothing without the selection's
    // Base and Target curves.
    void ApplyTarget();
    // Target(band) := current(band) + difference for the selection; false
    // (nothing stored) without the curves or the band.
    bool SetTargetDifference(int band, double difference);
    // The main document is marked modified and the views but `sender` hear of the change.
    void TargetChanged(framework::View* sender);
};
