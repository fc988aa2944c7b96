/*
 * Implements the result-document bases. Each data document takes the main project when it is
 * built, fills its five process slots from it, and sends Save, Save As and Close to the main
 * project document. DetachProject and RefreshData clear or reload those slots. The 3D model base
 * hides its frame instead of closing until it is allowed to close.
 */
#include "shell/CTRELVADataDoc.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/framework/Application.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/Document.h"
#include "platform/framework/MainFrame.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ShellUtil.h"

#include <QMdiArea>

CTRELVADataDoc::CTRELVADataDoc()
{
    project = model::MainProject();
    // The project must be set first, because the slots are read from it.
    LoadSlots();
    OnCommand(ID_FILE_SAVE, [this] { RouteToMainDocument(ID_FILE_SAVE); });
    OnCommand(ID_FILE_SAVE_AS, [this] { RouteToMainDocument(ID_FILE_SAVE_AS); });
    OnCommand(ID_FILE_CLOSE, [this] {
        SetModifiedFlag(false);
        // Closing deletes this document: nothing of it is touched afterwards.
        OnCloseDocument();
        RouteToMainDocument(ID_FILE_CLOSE);
    });
}

CTRELVADataDoc::~CTRELVADataDoc() = default;

CProcess* CTRELVADataDoc::GetProcess(int slot) const
{
    // A slot outside 0..4, such as -1 or 5, gives null instead of reading past the array.
    return slot >= 0 && slot < static_cast<int>(processes.size()) ? processes[slot] : nullptr;
}

void CTRELVADataDoc::RefreshData() { LoadSlots(); }

void CTRELVADataDoc::LoadSlots()
{
    // Slot k takes the project's process k. Without a project, every slot becomes null.
    for (int k = 0; k < static_cast<int>(processes.size()); ++k) processes[k] = project ? project->GetProcess(k) : nullptr;
}

int CTRELVADataDoc::GetCurrentProcessType() const
{
    // An empty Current slot reports kind 0.
    return processes[PROC_CURRENT] ? processes[PROC_CURRENT]->GetKind() : 0;
}

void CTRELVADataDoc::DetachProject()
{
    project = nullptr;
    // The slots are cleared too, so GetProcess never hands out pointers into the released project.
    processes.fill(nullptr);
}

void CTRELVADataDoc::RouteToMainDocument(int command)
{
    CTRELVAApp* app = CTRELVAApp::Get();
    if (!app) return;
    // With no application or no main document, the command is dropped silently.
    if (framework::Document* main = app->GetMainDocument()) main->OnCmdMsg(command, nullptr);
}

CTRELVADataGraphDoc::CTRELVADataGraphDoc() = default;

CVmUnfixVecFunc* CTRELVADataGraphDoc::GetCurve(int slot) const
{
    return slot >= 0 && slot < static_cast<int>(curves.size()) ? curves[slot] : nullptr;
}

bool C3DModelDocBase::CanCloseFrame(framework::ChildFrame* frame)
{
    if (canClose_) return framework::Document::CanCloseFrame(frame);
    // A tab hidden while it is the active one leaves the area without a
    // whole tab in front: the next window is brought forward first.
    CTRELVAApp* app = CTRELVAApp::Get();
    framework::MainFrame* main = app ? app->GetMainWnd() : nullptr;
    if (main && main->MDIGetActive() == frame) {
        main->MdiArea()->activateNextSubWindow();
        // When this frame was the only window, it stays active and nothing else is brought
        // forward.
        if (framework::ChildFrame* next = main->MDIGetActive(); next && next != frame) main->ActivateFrame(next);
    }
    frame->hide();
    shell::ShowFrameTab(frame, false);
    // Answering no keeps the document and its frame alive, only hidden.
    return false;
}
