#pragma once
// The documents of a (parts group, cavity) pair, shared by the AC and IL
// windows: one composite curve per process slot, computed through the engine
// when the pair is given and again for the reloaded slots on every refresh,
// the titles "<quantity>[group]" over the cavity, and the text export.
//
// The window key stays -1 for the document's life: the opener asks for the
// window with key -1 and gives the pair afterwards, so one window is reused
// and re-targeted.

#include "shell/CTRELVADataDoc.h"
#include "windows/results/BandResult.h"

#include <array>
#include <cstdint>
#include <vector>

class CProcess;
class CTRELVACalc;
struct TAG_PARTSGROUP;
struct TAG_SUBSYSTEM;

class CPartCavityDoc : public CTRELVADataGraphDoc, public windows::BandResult {
public:
    std::int32_t GetGroup() const { return group; }
    std::int32_t GetCavity() const { return cavity; }
    const std::vector<double>& GetValues(int slot) const { return values.at(static_cast<std::size_t>(slot)); }

    // The slots, then, once a pair is given, the curves of the reloaded slots.
    void RefreshData() override;
    // Only when both indices are set: the heading, the pair, the band table.
    void WriteText(archive::Archive& ar) override;

    // Rows follow the Base curve; a shorter curve of the case is not read past its end.
    int BandRows() const override { return static_cast<int>(values[0].size()); }
    windows::Value BandValue(int slot, int row) const override;
    std::optional<windows::GraphTitles> ViewTitles() const override;

protected:
    // quantity: "AC" or "IL"; heading: the first line of the text.
    CPartCavityDoc(const char* quantity, const char* heading);

    // Stores the pair, computes every filled slot's curve and redraws the views.
    void SetPair(std::int32_t groupIndex, std::int32_t cavityIndex);
    // The composite of one process; opening: the pair was just given (a
    // refresh must not start long computations).
    virtual void CalcSlot(CTRELVACalc& calc, CProcess& process, std::vector<double>& out, bool opening) = 0;

    const TAG_PARTSGROUP* Group() const;
    const TAG_SUBSYSTEM* Cavity() const;

    std::int32_t group = -1;
    std::int32_t cavity = -1;
    std::array<std::vector<double>, 5> values;

private:
    void CalcCurves(bool opening);

    const char* quantity_;
    const char* heading_;
};
