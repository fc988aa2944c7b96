#pragma once
// The dissipation documents' common part (templates 120 and 121): the
// selection the window operation keys the window by (CDlfDataGraphDoc), one
// damping-loss-factor curve per process slot computed from the slot's
// "Plate IDLF", compared with Base by a ratio, and the band table of the text.
// CPanelDataGraphDoc and CSipDataGraphDoc say how a curve is formed.

#include "shell/CTRELVADataDoc.h"
#include "windows/results/BandResult.h"

#include <array>
#include <vector>

class CTRELVACalc;
class CVmUnfixVecFunc;

class CDlfCurvesDoc : public CDlfDataGraphDoc, public windows::BandResult {
public:
    // Stores the selection, computes the curves and redraws the views.
    void SetSelection(std::int32_t index) override;
    // The slots, then, once selected, the curves of the reloaded slots.
    void RefreshData() override;
    // The title lines of the family, then the band table. The slots are
    // reloaded first: a case deleted since the last refresh is not read.
    void WriteText(archive::Archive& ar) override;

    int BandRows() const override { return static_cast<int>(values[0].size()); }
    windows::Value BandValue(int slot, int row) const override;
    windows::BandLook Look() const override;
    const std::vector<double>& GetValues(int slot) const { return values.at(static_cast<std::size_t>(slot)); }

protected:
    // The curve of one process from its "Plate IDLF".
    virtual void CalcSlot(CTRELVACalc& calc, const CVmUnfixVecFunc& idlf, std::vector<double>& out) = 0;
    // The family's title lines of the text.
    virtual void WriteTitle(archive::Archive& ar) = 0;

    std::array<std::vector<double>, 5> values;

private:
    void CalcCurves();
};

// The dissipation of a panel (template 121): the area-weighted mean of
// "Plate IDLF" over the parts group's member plates.
class CPanelDataGraphDoc : public CDlfCurvesDoc {
public:
    // "Dissipation of Panel [<group>]"; empty before a selection.
    QString GetGraphTitle() override;

protected:
    void CalcSlot(CTRELVACalc& calc, const CVmUnfixVecFunc& idlf, std::vector<double>& out) override;
    void WriteTitle(archive::Archive& ar) override;
};

// The dissipation of one structure-borne input plate (template 120): the
// plate's "Plate IDLF" values as they stand.
class CSipDataGraphDoc : public CDlfCurvesDoc {
public:
    // "Dissipation of ST(In) [<plate>]"; empty before a selection.
    QString GetGraphTitle() override;

protected:
    void CalcSlot(CTRELVACalc& calc, const CVmUnfixVecFunc& idlf, std::vector<double>& out) override;
    void WriteTitle(archive::Archive& ar) override;
};
