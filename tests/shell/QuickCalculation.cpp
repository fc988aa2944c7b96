/*
 * Prepares the sample project for a short calculation by setting each Target SPL to the Base value
 * minus dB, for four input/seat pairs over every target cavity. It also selects only the
 * even-indexed parts whose commonIndex is -1.
 */
#include "QuickCalculation.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"

#include <gtest/gtest.h>

#include <utility>

namespace shelltest {

void PrepareQuickCalculation(CTRELVAProject& project, double dB)
{
    CProcess* base = project.GetProcess(PROC_BASE);
    CProcess* target = project.GetProcess(PROC_TARGET);
    ASSERT_TRUE(base && target);
    CVmSubsystemTable targets;
    project.GetTargetCavityTable(targets);
    for (const auto& [ip, seat] : {std::pair{"Engine", "Front Seat"}, {"Road", "Front Seat"},
                                   {"Engine", "Rear Seat"}, {"Wind", "Rear Seat"}})
        for (int m = 0; m < targets.GetCount(); ++m) {
            CVmFunc* spl = target->FindSPL(ip, seat, targets.At(m));
            const CVmFunc* from = base->FindSPL(ip, seat, targets.At(m));
            // A failed fatal assertion returns from this void function at once, leaving the levels
            // already changed in place.
            ASSERT_TRUE(spl && from) << ip << " " << seat;
            // Bands are indexed by the Target function's count; with dB 3, a Base band of 70
            // becomes 67 in Target.
            for (int b = 0; b < spl->GetDataCount(); ++b) spl->DataValue(b) = from->DataValue(b) - dB;
        }
    for (int g = 0; g < project.GetPartCount(); ++g)
        project.GetPart(g)->calcFlag = project.GetPart(g)->commonIndex == -1 && g % 2 == 0;
}

}  // namespace shelltest
