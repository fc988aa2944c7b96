/*
 * Looks up each process slot's SPL function for the selected configuration, seat key and cavity,
 * and reads band levels from those functions. The frame sets the parts of the selection, then
 * RefreshSpl finds the functions; RefreshData does the same after reloading the slots. The
 * document only points to the functions, so they are looked up again whenever the slots change.
 */
#include "windows/results/CSPLDataDoc.h"

#include "engine/calc/CFormat.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ProjectTypes.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmFunc.h"
#include "windows/base/ResultCurves.h"

CSPLDataDoc::CSPLDataDoc()
{
    // The cavity starts as the project's target cavity; the frame may set another one later.
    if (project) cavityName = project->GetTargetCavityName();
}

void CSPLDataDoc::RefreshData()
{
    CTRELVADataDoc::RefreshData();
    RefreshSpl();
}

void CSPLDataDoc::SetHbxProject(const std::string& seatLocationName)
{
    const CHBXProjectGroup* group = project ? project->GetHbxProjectGroup() : nullptr;
    const CHBXProject* hbx = group ? group->FindBySeatLocationName(seatLocationName) : nullptr;
    // An unknown seat-location name empties the seat key, so RefreshSpl then finds no curves.
    seatKey = hbx ? GetSeatLocationKeyName(*hbx) : std::string();
}

void CSPLDataGraphDoc::RefreshSpl()
{
    // The slots are cleared first, so an incomplete selection leaves no curves from an earlier
    // one.
    spl.fill(nullptr);
    if (configName.empty() || seatKey.empty()) return;
    for (int k = 0; k < static_cast<int>(spl.size()); ++k)
        spl[k] = processes[k] ? processes[k]->FindSPL(configName, seatKey, cavityName) : nullptr;
    // An OwnTarget slot without a function of its own points to the Target slot's function, so the
    // comparison still has a reference curve.
    if (!spl[PROC_OWN_TARGET]) spl[PROC_OWN_TARGET] = spl[PROC_TARGET];
}

CVmFunc* CSPLDataGraphDoc::GetSpl(int slot) const
{
    // A slot out of range gives null and therefore no level.
    return slot >= 0 && slot < static_cast<int>(spl.size()) ? spl[slot] : nullptr;
}

std::optional<double> CSPLDataGraphDoc::GetLevel(int slot, int band) const
{
    return windows::CurveValue(GetSpl(slot), band);
}

std::optional<double> CSPLDataGraphDoc::GetTargetLevel(int band) const { return GetLevel(PROC_OWN_TARGET, band); }

int CSPLDataGraphDoc::BandRows() const { return project ? project->GetBandCount() : 0; }

windows::BandLook CSPLDataGraphDoc::Look() const
{
    windows::BandLook look = windows::DecibelLook();
    // Differences in the table are taken against Target, not against Base.
    look.tableHeader = "[%d]-Target";
    look.withTarget = true;
    look.yAxisLabel = QStringLiteral("dB(ref=2E-5Pa)");
    return look;
}

void CSPLDataGraphDoc::WriteText(archive::Archive& ar)
{
    // An incomplete selection exports nothing at all.
    if (configName.empty() || seatKey.empty()) return;
    ar.WriteString(calc::CFormat("SPL\t%s\n", cavityName.c_str()));
    ar.WriteString(calc::CFormat("%s - %s\n", configName.c_str(), seatKey.c_str()));
    windows::WriteBandText(ar, *this, *this);
}
