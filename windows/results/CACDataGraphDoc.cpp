/*
 * Computes the absorption coefficient window's values: Calculate stores the group and cavity pair,
 * CalcSlot fills each process slot through CalcPartAc, and Look gives two-decimal cells and a
 * fixed 0 to 1 axis.
 */
#include "windows/results/CACDataGraphDoc.h"

#include "engine/calc/CTRELVACalc.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

CACDataGraphDoc::CACDataGraphDoc() : CPartCavityDoc("AC", "AC (Absorption Coefficient)") {}

void CACDataGraphDoc::Calculate(std::int32_t groupIndex, std::int32_t cavityIndex)
{
    // A missing project or an out-of-range group returns before SetPair, leaving the earlier pair
    // and values.
    if (!project || groupIndex < 0 || groupIndex >= project->GetPartCount()) return;
    SetPair(groupIndex, cavityIndex);
}

void CACDataGraphDoc::CalcSlot(CTRELVACalc& calc, CProcess& process, std::vector<double>& out, bool)
{
    calc.CalcPartAc(out, &process, group, cavity);
}

windows::BandLook CACDataGraphDoc::Look() const
{
    windows::BandLook look;
    look.cellFormat = "%.2f";
    look.yAxisLabel = framework::LoadString(IDS_AXIS_ABSORPTION);
    look.secondAxisLabel = QStringLiteral("Diff. [-]");
    look.yRange = std::pair{0.0, 1.0};
    return look;
}
