/*
 * Edits the Target process's SPL results through the SPL document's selected curves. ApplyTarget
 * takes the band-wise Target-minus-Base difference of the selection and adds it to each Base SPL
 * function, writing the Target function of the same name. SetTargetDifference writes one band of
 * the selected Target curve. TargetChanged marks the main document modified and sends the
 * project-changed hint.
 */
#include "windows/target/CTargetSPLDoc.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectTypes.h"
#include "platform/elements/CVmFunc.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ShellIds.h"

#include <algorithm>
#include <vector>

void CTargetSPLDoc::ApplyTarget()
{
    const CVmFunc* selBase = GetSpl(PROC_BASE);
    const CVmFunc* selTarget = GetSpl(PROC_TARGET);
    CProcess* base = project ? project->GetProcess(PROC_BASE) : nullptr;
    CProcess* target = project ? project->GetProcess(PROC_TARGET) : nullptr;
    if (!selBase || !selTarget || !base || !target) return;
    // Only bands held by both selected curves are differenced; for example, 21 and 24 points give
    // 21.
    const int points = std::min(selBase->GetDataCount(), selTarget->GetDataCount());
    std::vector<double> diff(static_cast<std::size_t>(points));
    for (int b = 0; b < points; ++b) diff[static_cast<std::size_t>(b)] = selTarget->DataValue(b) - selBase->DataValue(b);
    CMElementList spls;
    base->FindResultsOfType(RT_SPL, spls);
    for (const CMElement* element : spls) {
        const auto* from = dynamic_cast<const CVmFunc*>(element);
        // The Target function is found by the Base function's name. A Base function with no Target
        // function of that name is skipped.
        auto* to = dynamic_cast<CVmFunc*>(target->FindResult(element->GetName()));
        if (!from || !to) continue;
        // Each pair is written only up to the shortest of the difference and the two functions.
        const int n = std::min({points, from->GetDataCount(), to->GetDataCount()});
        for (int b = 0; b < n; ++b) to->DataValue(b) = from->DataValue(b) + diff[static_cast<std::size_t>(b)];
    }
    TargetChanged(nullptr);
}

bool CTargetSPLDoc::SetTargetDifference(int band, double difference)
{
    const CVmFunc* current = GetSpl(PROC_CURRENT);
    CVmFunc* target = GetSpl(PROC_TARGET);
    if (!current || !target || band < 0 || band >= current->GetDataCount() || band >= target->GetDataCount())
        return false;
    // Example: a current level of 62.0 and a difference of -3.5 store 58.5.
    target->DataValue(band) = current->DataValue(band) + difference;
    return true;
}

void CTargetSPLDoc::TargetChanged(framework::View* sender)
{
    if (CTRELVAApp* app = CTRELVAApp::Get())
        if (CTRELVADoc* main = app->GetMainDocument()) main->SetModifiedFlag(true);
    // The sender is passed on, so that view is not told of a change it made itself.
    UpdateAllViews(sender, shell::HINT_PROJECT_CHANGED);
}
