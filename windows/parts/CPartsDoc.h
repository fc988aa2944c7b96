#pragma once
// What the per-part documents share: the band range their averages run over,
// and how their texts write a value.
//
// The range starts as the project's active band range; a range that is empty
// (no input-power configuration with a positive band weight names band 999)
// or leaves the project's bands becomes every band.

#include "shell/CTRELVADataDoc.h"
#include "windows/base/ResultCurves.h"

#include <string>

class CPartsDoc : public CTRELVADataDoc {
public:
    void GetBandRange(int& lower, int& upper) const;
    // The centre frequencies of the lower and the upper band (0 without bands).
    double GetFromFrequency() const;
    double GetToFrequency() const;

protected:
    CPartsDoc();
    // A value of the copied text: "%g" (a zero never signed), empty when missing.
    static std::string TextField(windows::Value v);
    // The range itself when it lies within the bands, else every band.
    void SetRangeWithinBands(int lower, int upper);

    int lower_ = 0;
    int upper_ = -1;
};
