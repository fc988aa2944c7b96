/*
 * Wires the dialogs of this folder into the shell. An object implementing shell::DialogServices
 * forwards each shell request to the matching dialog, and two template widget names are registered
 * so that dialog templates can build the custom lists. Modeless tool dialogs go through their
 * OpenDialog, which reuses an open instance, and get their process afterwards. Modal ones are
 * built on the stack, and the call returns whether the user chose OK.
 */
#include "dialogs/InstallDialogs.h"

#include "dialogs/CDlgAveMethod.h"
#include "dialogs/CDlgLeakWeight.h"
#include "dialogs/CDlgPartsWeight.h"
#include "dialogs/CDlgStPartsWeight.h"
#include "dialogs/CDlgTargetCavityWeight.h"
#include "dialogs/CDlgWeightConfig.h"
#include "dialogs/CWeightListCtrl.h"
#include "platform/framework/Dialog.h"
#include "resources/resource.h"
#include "dialogs/CDlgSelCalcParts.h"
#include "dialogs/CDlgSetAdjOption.h"
#include "dialogs/CDlgSetPartsGroup.h"
#include "shell/CTRELVADoc.h"
#include "dialogs/CDlgModPartsList.h"
#include "dialogs/CDlgTotalResult.h"
#include "dialogs/excel/CExcelTlAcMod.h"
#include "shell/ShellSeams.h"

namespace dialogs {

namespace {

// The weight dialogs open without owner; the process (null: the Base
// weights, editable) is set afterwards.
class Services : public shell::DialogServices {
public:
    // OpenDialog returns null when the template cannot be built, and the process is then dropped.
    void OpenLeakWeight(CProcess* process) override {
        if (CDlgLeakWeight* dialog = CDlgLeakWeight::OpenDialog(nullptr)) dialog->SetProcess(process);
    }
    void OpenTargetCavityWeight(CProcess* process) override {
        if (CDlgTargetCavityWeight* dialog = CDlgTargetCavityWeight::OpenDialog(nullptr)) dialog->SetProcess(process);
    }
    void OpenPartsWeight(CProcess* process) override {
        if (CDlgPartsWeight* dialog = CDlgPartsWeight::OpenDialog(nullptr)) dialog->SetProcess(process);
    }
    void OpenStPartsWeight(CProcess* process) override {
        if (CDlgStPartsWeight* dialog = CDlgStPartsWeight::OpenDialog(nullptr)) dialog->SetProcess(process);
    }
    // The document argument is not used; the dialog binds itself to the main document's project.
    bool EditWeightConfig(CTRELVADoc&) override {
        CDlgWeightConfig dialog(nullptr);
        return dialog.DoModal() == IDOK;
    }
    void CloseAllToolDialogs() override {
        dialogs::CloseAllToolDialogs();
        CDlgSetPartsGroup::ForgetProject();
    }
    bool SettleToolDialogs() override { return dialogs::SettleToolDialogs(); }
    void RetranslateToolDialogs() override { dialogs::RetranslateToolDialogs(); }
    // The parts-group editor and the calculation parts open without owner.
    void OpenSetPartsGroup(CTRELVADoc&, bool readOnly) override { CDlgSetPartsGroup::OpenDialog(readOnly, nullptr); }
    void CloseSetPartsGroup() override { CDlgSetPartsGroup::Dismiss(); }
    void OpenSelCalcParts(CTRELVADoc&) override { CDlgSelCalcParts::OpenDialog(nullptr); }
    // Unlike the weight configuration, the adjustment options are handed the document's project
    // directly.
    bool EditAdjOption(CTRELVADoc& doc) override {
        CDlgSetAdjOption dialog(doc.GetProject(), nullptr);
        return dialog.DoModal() == IDOK;
    }
    // The modified-parts list: an open list only gets the new owner, then the process.
    void OpenModPartsList(QWidget* owner, CProcess* process) override {
        if (CDlgModPartsList* list = CDlgModPartsList::OpenDialog(owner)) list->SetProcess(process);
    }
    // Only an already open list is updated; with none open, nothing is created.
    void SetModPartsListProcess(CProcess* process) override {
        if (CDlgModPartsList* list = CDlgModPartsList::Instance()) list->SetProcess(process);
    }
    // An open total result takes the new pair and comes forward; otherwise it opens over the owner.
    void OpenTotalResult(QWidget* owner, CProcess* base, CProcess* process) override {
        if (CDlgTotalResult* open = CDlgTotalResult::Instance()) {
            open->SetData(base, process);
            // BringForward also restores a minimised window before raising it.
            open->BringForward();
        } else {
            CDlgTotalResult::OpenDialog(base, process, owner);
        }
    }
    bool ChooseAveragingMethod(QWidget* owner) override {
        CDlgAveMethod dialog(owner);
        return dialog.DoModal() == IDOK;
    }
    // The import object lives for one import; its end closes the progress window.
    int ImportTlAcModifications(CTRELVADoc&, CProcess* parent) override {
        CExcelTlAcMod import;
        return import.Import(parent);
    }
};

}  // namespace

void InstallDialogs() {
    // It is a function-local static, so the object lives until the program ends and the pointer
    // the shell keeps stays valid.
    static Services services;
    shell::SetDialogServices(&services);
    // Template widgets are looked up by these strings, so each must match the name a dialog
    // template uses. "CPartsListCtrl" builds the parts-group editor's nested list class.
    framework::RegisterTemplateWidget(QStringLiteral("CWeightListCtrl"),
                                      [](QWidget* parent) -> QWidget* { return new CWeightListCtrl(parent); });
    framework::RegisterTemplateWidget(QStringLiteral("CPartsListCtrl"), [](QWidget* parent) -> QWidget* {
        return new CDlgSetPartsGroup::CPartsListCtrl(parent);
    });
}

}  // namespace dialogs
