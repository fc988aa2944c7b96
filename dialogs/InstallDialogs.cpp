#include "dialogs/InstallDialogs.h"

#include "dialogs/CDlgAveMethod.h"
#include "dialogs/CDlgLeakWeight.h"
#include "dialogs/CDlgModPartsList.h"
#include "dialogs/CDlgTargetCavityWeight.h"
#include "dialogs/CDlgTotalResult.h"
#include "dialogs/excel/CExcelTlAcMod.h"
#include "resources/resource.h"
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
    // The modified-parts list: an open list only gets the new owner, then the process.
    void OpenModPartsList(QWidget* owner, CProcess* process) override {
        if (CDlgModPartsList* list = CDlgModPartsList::OpenDialog(owner)) list->SetProcess(process);
    }
    void SetModPartsListProcess(CProcess* process) override {
        if (CDlgModPartsList* list = CDlgModPartsList::Instance()) list->SetProcess(process);
    }
    // An open total result takes the new pair; otherwise it opens over the owner.
    void OpenTotalResult(QWidget* owner, CProcess* base, CProcess* process) override {
        if (CDlgTotalResult* open = CDlgTotalResult::Instance()) open->SetData(base, process);
        else CDlgTotalResult::OpenDialog(base, process, owner);
    }
    bool ChooseAveragingMethod(QWidget* owner) override {
        CDlgAveMethod dialog(owner);
        return dialog.DoModal() == IDOK;
    }
    // The import object lives for one import; its end closes the progress window.
    bool ImportTlAcModifications(CTRELVADoc&, CProcess* parent) override {
        CExcelTlAcMod import;
        return import.Import(parent);
    }
};

}  // namespace

void InstallDialogs() {
    static Services services;
    shell::SetDialogServices(&services);
}

}  // namespace dialogs
