/*
 * Forms the insertion-loss curve of each process slot for the chosen parts group and cavity. The
 * pair is handed to the shared pair document, which calls CalcSlot once per filled slot. If a
 * slot's process lacks the cavity's IL, the IL is computed first when the pair has just been
 * given; on a refresh, the slot is filled with the missing level instead. Then the engine forms
 * the composite.
 */
#include "windows/results/CILDataGraphDoc.h"

#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"
#include "windows/base/GraphIds.h"

CILDataGraphDoc::CILDataGraphDoc() : CPartCavityDoc("IL", "IL (Insertion Loss)") {}

void CILDataGraphDoc::SetPartSubsystem(std::int32_t groupIndex, std::int32_t cavityIndex)
{
    SetPair(groupIndex, cavityIndex);
}

void CILDataGraphDoc::CalcSlot(CTRELVACalc& calc, CProcess& process, std::vector<double>& out, bool opening)
{
    // Without a valid cavity the IL check is skipped, and the engine gets the group and cavity
    // indices as they are.
    const TAG_SUBSYSTEM* room = Cavity();
    if (room && !process.FindIL(room->name)) {
        if (!opening) {
            // One missing value per band, so the table and graph still get a full-length row for
            // this slot.
            out.assign(static_cast<std::size_t>(project->GetBandCount()), windows::gid::kMissingLevel);
            return;
        }
        // Only when the pair has just been given may the cavity's IL be computed here; a refresh
        // never starts this computation.
        CProjectManager(project).GetOrCalcIL(process, room->name);
    }
    calc.CalcPartIl(out, &process, group, cavity);
}

windows::BandLook CILDataGraphDoc::Look() const
{
    windows::BandLook look;
    look.yAxisLabel = framework::LoadString(IDS_AXIS_INSERTION_LOSS);
    return look;
}
