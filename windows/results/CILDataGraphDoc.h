#pragma once
// The IL window's document (template 114): the insertion loss of a parts
// group seen from a cavity for each process slot, the area-weighted energy
// mean of its plates' rows of the slot's "IL[<cavity>]" (CTRELVACalc::CalcPartIl);
// -307 in every band where it cannot be formed.

#include "windows/results/CPartCavityDoc.h"

class CILDataGraphDoc : public CPartCavityDoc {
public:
    CILDataGraphDoc();

    // Gives the window its pair: a case without the cavity's IL has it
    // computed first (through the modeller for Base, under the progress
    // window), then every slot's curve is formed.
    void SetPartSubsystem(std::int32_t groupIndex, std::int32_t cavityIndex);

    windows::BandLook Look() const override;

protected:
    // On a refresh only an existing IL is read: a case without one is missing.
    void CalcSlot(CTRELVACalc& calc, CProcess& process, std::vector<double>& out, bool opening) override;
};
