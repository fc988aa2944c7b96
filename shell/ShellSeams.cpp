/*
 * Keeps the installed dialog services and workflow hooks as unowned pointers; each getter falls
 * back to a static do-nothing default while none is installed, and the default import hook
 * forwards to whichever dialog services are current.
 */
#include "shell/ShellSeams.h"

namespace shell {
namespace {

DialogServices defaultDialogs;
WorkflowHooks defaultWorkflow;
DialogServices* dialogs = nullptr;
WorkflowHooks* workflow = nullptr;

}  // namespace

void SetDialogServices(DialogServices* services) { dialogs = services; }
DialogServices& Dialogs() { return dialogs ? *dialogs : defaultDialogs; }
void SetWorkflowHooks(WorkflowHooks* hooks) { workflow = hooks; }
WorkflowHooks& Workflow() { return workflow ? *workflow : defaultWorkflow; }

int WorkflowHooks::ImportTlAcModifications(CTRELVADoc& doc, CProcess* parent)
{
    return Dialogs().ImportTlAcModifications(doc, parent);
}

}  // namespace shell
