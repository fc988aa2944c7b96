#pragma once
// The TL window's document (template 107): the transmission loss of one
// parts group (the key, the row of the processes' "TL" functions) for the
// process slots, the largest TL of the project when the window was made (the
// graph's upper range), the title and the text export.

#include "shell/CTRELVADataDoc.h"
#include "windows/results/BandResult.h"

#include <optional>

class CTLDataGraphDoc : public CTRELVADataGraphDoc, public windows::BandResult {
public:
    CTLDataGraphDoc();

    // The slots, then each filled slot's "TL" function (the y range stays as made).
    void RefreshData() override;
    // "TL[<name of the group's row in Base's TL>]".
    QString GetGraphTitle() override;
    void WriteText(archive::Archive& ar) override;
    virtual double GetYMin() const;
    // 10 * trunc(tlMax / 10 + 1): the next multiple of ten above the largest
    // TL; 0 (no range) when that is not a finite number.
    virtual double GetYMax() const;

    // The TL of a slot in a band at the key's row; nothing when the slot, its
    // function, the band or the row is missing (a group added after the
    // slot's process was calculated has no row there).
    std::optional<double> GetTl(int slot, int band) const;
    double GetTlMax() const { return tlMax; }

    // Every band is a row; the TL of the slot, in dB, from GetYMin to GetYMax.
    int BandRows() const override;
    windows::Value BandValue(int slot, int row) const override { return GetTl(slot, row); }
    windows::BandLook Look() const override;

protected:
    double tlMin = 0.0;
    double tlMax = 0.0;

private:
    void LoadCurves();
};
