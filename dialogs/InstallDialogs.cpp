#include "dialogs/InstallDialogs.h"

#include "dialogs/CDlgLeakWeight.h"
#include "dialogs/CDlgTargetCavityWeight.h"
#include "shell/ShellSeams.h"

namespace dialogs {

namespace {

// The weight dialogs open without owner; the process (null: the Base
// weights, editable) is set afterwards.
class Services : public shell::DialogServices {
public:
    void OpenLeakWeight(CProcess* process) override {
        if (CDlgLeakWeight* dialog = CDlgLeakWeight::OpenDialog(nullptr)) dialog->SetProcess(process);
    }
    void OpenTargetCavityWeight(CProcess* process) override {
        if (CDlgTargetCavityWeight* dialog = CDlgTargetCavityWeight::OpenDialog(nullptr)) dialog->SetProcess(process);
    }
    void CloseAllToolDialogs() override { dialogs::CloseAllToolDialogs(); }
};

}  // namespace

void InstallDialogs() {
    static Services services;
    shell::SetDialogServices(&services);
}

}  // namespace dialogs
