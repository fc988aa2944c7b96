#include "shell/Workflow.h"

#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/CTRELVAProject.h"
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
        // Every attempt starts from an empty project, also after a failed initialisation.
        doc.ReplaceProject(std::make_unique<CTRELVAProject>(1));
        CDlgProjectConfig dialog(MainWindow());
        dialog.SetEditable(1);
        if (dialog.DoModal() != IDOK) return 0;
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
        doc.DoFileSave();
        // The windows show the initialised project behind the message.
        doc.UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        framework::MessageBoxId(2152);
        return 1;
    }

    void ReconfigureProject(CTRELVADoc& doc) override
    {
        CDlgProjectConfig dialog(MainWindow());
        if (dialog.DoModal() != IDOK || !dialog.IsChanged()) return;
        int ok = 0;
        {
            // The update pumps messages in its progress window's cancel check:
            // nothing may close or change the project meanwhile.
            LongOperation running;
            project::WaitCursor wait;
            try {
                CProjectManager manager(doc.GetProject());
                ok = manager.UpdateAllProcesses();
            } catch (const model::UserCancelled&) {
                ok = 0;
            }
        }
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
