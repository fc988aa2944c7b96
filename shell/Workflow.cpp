#include "shell/Workflow.h"

#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "model/Progress.h"
#include "platform/framework/CVmRegOptions.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/LongOperation.h"
#include "shell/Model3DWindow.h"
#include "shell/ProjectDialogs.h"
#include "shell/ShellIds.h"
#include "shell/ShellSeams.h"
#include "shell/VersionCheck.h"
#include "shell/WizardDialogs.h"

#include <memory>

namespace shell {
namespace {

QWidget* MainWindow()
{
    CTRELVAApp* app = CTRELVAApp::Get();
    return app ? app->GetMainWnd() : nullptr;
}

// Whether a case lacks the levels of an input power and seat of the
// configuration at the configured target cavity (which the initialisation and
// every update solve for every case while it is a target cavity): an update
// after a reconfiguration (a new input power or seat) did not complete, in
// this run or before the project was saved. (Target cavities chosen later in
// the target SPL editor are solved for the Base alone, so they say nothing of
// it.)
bool LacksLevels(const CTRELVAProject& project)
{
    CProcess* base = project.GetProcess(PROC_BASE);
    const CHBXProjectGroup* group = project.GetHbxProjectGroup();
    const std::string target = project.GetTargetCavityName();
    CVmSubsystemTable targets;
    project.GetTargetCavityTable(targets);
    if (!base || !group || target.empty() || targets.GetIndex(target) < 0) return false;
    CMElementList cases;
    base->Find(CProcess::kClassName, cases);
    for (int h = 0; h < group->GetProjectCount(); ++h) {
        const CHBXProject* hbx = group->GetProject(h);
        if (!hbx) continue;
        const std::string seat = GetSeatLocationKeyName(*hbx);
        for (int i = 0; i < hbx->GetInputPowerCount(); ++i)
            for (CMElement* element : cases)
                if (!static_cast<CProcess*>(element)->FindSPL(hbx->GetInputPowerFileName(i), seat, target)) return true;
    }
    return false;
}

class InteractiveWorkflow : public WorkflowHooks {
public:
    void CheckProductVersions() override { shell::CheckProductVersions(); }

    void AutoCheckLatestVersion() override
    {
        shell::AutoCheckLatestVersion(VersionServer(), QString::fromLatin1(kLatestVersionPath), ProductPage());
    }

    void ShowStartDialog(QWidget* parent) override
    {
        CDlgProjectFile dialog(parent);
        dialog.DoModal();
    }

    int NewProject(CTRELVADoc& doc) override
    {
        // A project not yet initialised keeps what the user configured: the
        // dialog shows it again (after a cancelled or failed initialisation,
        // or in a configured project opened from its file), and Cancel there
        // leaves it as it is.
        CDlgProjectConfig dialog(MainWindow());
        dialog.SetEditable(1);
        if (dialog.DoModal() != IDOK) return 0;
        // The configuration is the project's from here on, saved or not.
        doc.SetModifiedFlag(true);
        if (!doc.DoFileSave()) return 0;
        int ok = 0;
        try {
            ok = doc.ReloadProject();
        } catch (const model::UserCancelled&) {
            // No modeller or no working copy: the manager has said so.
            return 0;
        }
        if (!ok) {
            framework::MessageBoxId(2151);
            return 0;
        }
        const bool saved = doc.DoFileSave();
        // The windows show the initialised project behind the message.
        doc.UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        framework::MessageBoxId(saved ? 2152 : IDS_DONE_NOT_SAVED);
        return 1;
    }

    void ReconfigureProject(CTRELVADoc& doc) override
    {
        CDlgProjectConfig dialog(MainWindow());
        // An update that did not complete is still to be made: the dialog
        // offers to apply the configuration again.
        const bool pending = pendingUpdate_ == doc.Serial() || LacksLevels(*doc.GetProject());
        if (pending) dialog.SetChanged();
        if (dialog.DoModal() != IDOK || !dialog.IsChanged()) return;
        // The new configuration is the project's whatever the update gives.
        doc.SetModifiedFlag(true);
        int ok = 0;
        {
            // The update pumps messages in its progress window's cancel check:
            // nothing may close or change the project meanwhile.
            LongOperation running(LongOperation::What::Update);
            project::WaitCursor wait;
            try {
                CProjectManager manager(doc.GetProject());
                ok = manager.UpdateAllProcesses();
            } catch (const model::UserCancelled&) {
                ok = 0;
            }
        }
        // The cases keep what the update reached; the tree shows it.
        if (!ok) doc.UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        pendingUpdate_ = ok ? 0 : doc.Serial();
        framework::MessageBoxId(ok ? 2152 : 2151);
    }

    int ChooseAcStType(QWidget* anchor) override
    {
        CDlgWizSelAcStType dialog(MainWindow());
        dialog.SetAnchor(anchor, 2);
        // The close box counts as Cancel. (The TL/AC choice is 2, the value
        // of IDCANCEL: no choice is 0.)
        if (dialog.DoModal() != IDOK) return 0;
        return dialog.GetResult();
    }

    void ShowPartsWeightWizard(QWidget* anchor, CProcess* process) override
    {
        CDlgWizPartsWeight dialog(MainWindow());
        dialog.SetAnchor(anchor, 2);
        dialog.SetWeightProcess(process);
        dialog.DoModal();
    }

private:
    // The document (its serial) whose last update after a reconfiguration did
    // not complete, or 0.
    std::uint64_t pendingUpdate_ = 0;
};

}  // namespace

void InstallWorkflow(CTRELVAApp& app)
{
    static InteractiveWorkflow workflow;
    SetWorkflowHooks(&workflow);
    Register3DModelWindow();
    app.OnCommand(ID_APP_ABOUT, [] {
        CAboutDlg dialog(MainWindow());
        dialog.DoModal();
    });
    app.OnCommand(ID_CHECK_LATEST_VERSION, [] {
        CheckLatestVersionFromMenu(VersionServer(), QString::fromLatin1(kLatestVersionPath), ProductPage());
    });
    app.OnCommand(ID_AUTO_CHECK_LATEST_VERSION, [] { WriteAutoCheckLastVer(ReadAutoCheckLastVer() != 0 ? 0 : 1); });
    app.OnUpdateCommand(ID_AUTO_CHECK_LATEST_VERSION,
                        [](framework::CmdUI& ui) { ui.SetCheck(ReadAutoCheckLastVer() != 0 ? 1 : 0); });
    app.OnCommand(ID_OPEN_HISTORY_PAGE, [] { OpenVersionHistoryPage(ProductPage()); });
}

}  // namespace shell
