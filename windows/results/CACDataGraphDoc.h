#pragma once
// The AC window's document (template 108): the absorption coefficient of a
// parts group towards a cavity for each process slot (CTRELVACalc::CalcPartAc).

#include "windows/results/CPartCavityDoc.h"

class CACDataGraphDoc : public CPartCavityDoc {
public:
    CACDataGraphDoc();

    // Gives the window its pair and computes; a group without a record leaves
    // the window as it was.
    void Calculate(std::int32_t groupIndex, std::int32_t cavityIndex);

    windows::BandLook Look() const override;

protected:
    void CalcSlot(CTRELVACalc& calc, CProcess& process, std::vector<double>& out, bool opening) override;
};
