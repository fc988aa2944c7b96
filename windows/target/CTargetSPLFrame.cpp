/*
 * Builds the target SPL editor's frame on the SPL selection bar and wires the target cavity
 * button. A choice runs the dialog and has the project manager compute any missing SPL for the
 * chosen cavity names. Only when that succeeds does it store the choice, refill the cavity list,
 * mark the main document modified, refresh the document's SPL and notify every view.
 */
#include "windows/target/CTargetSPLFrame.h"

#include "engine/project/CProjectManager.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ShellIds.h"
#include "windows/results/CSPLDataDoc.h"
#include "windows/target/CDlgSelTargetCavity.h"
#include "windows/target/CTargetSPLViews.h"

namespace {
constexpr int kFormHeight = 140;
}

CTargetSPLFrame::CTargetSPLFrame()
    : CSPLDataFrame({IDD_SPL_SELECTION_BAR, 350, MakeView<CTargetSPLTableView>, MakeView<CTargetSPLGraphView>,
                     MakeView<CTargetSPLFormView>, kFormHeight})
{
    OnCommand(IDC_TARGET_BUTTON, [this] { OnSelectTargetCavity(); });
}

void CTargetSPLFrame::OnSelectTargetCavity()
{
    CSPLDataDoc* doc = GetSplDocument();
    CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    if (!project) return;
    CDlgSelTargetCavity dialog(*project, this);
    if (dialog.DoModal() != 1) return;
    const std::vector<int> chosen = dialog.GetChosen();
    // An empty choice leaves the project's target cavities as they were.
    if (chosen.empty()) return;
    CVmSubsystemTable names;
    // Indices with no cavity record add no name.
    for (int cavity : chosen)
        if (const TAG_SUBSYSTEM* record = project->GetCavity(cavity)) names.Add(record->name);
    CProjectManager manager;
    if (!manager.CalcMissingSPL(names)) return;
    project->SetTargetCavities(chosen);
    // The list is refilled before RefreshSpl, so the refresh uses the cavity the refill selects.
    FillCavityCombo();
    if (CTRELVAApp* app = CTRELVAApp::Get())
        if (CTRELVADoc* main = app->GetMainDocument()) main->SetModifiedFlag(true);
    doc->RefreshSpl();
    doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}
