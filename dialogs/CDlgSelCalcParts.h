// The calculation parts (template 1438): a modeless single-instance tool
// dialog that chooses the parts groups an automatic calculation works on
// (one checked row per stand-alone group; its sharers follow it), shows the
// plates, cavities and connected plates of a group, exchanges the upper and
// lower limits with the limits workbook and the choice with
// "CalcPartsList.txt", and sets where the parts' TL limits come from. OK
// stores, reads an open limits workbook back, derives the TL limits from the
// IL limits when asked, raises the stage to 40, tells an automation client
// (9223) and sends hint 9216. A text import is held by the dialog (its
// selection in the checks, its limits beside them) and stored by OK, as the
// workbook read-back is; Cancel drops it.
#pragma once

#include "dialogs/ToolDialog.h"
#include "dialogs/excel/CExcelTlLimit.h"
#include "engine/project/CProjectManager.h"

#include <optional>
#include <vector>

class CTRELVAProject;
class QTreeWidget;

class CDlgSelCalcParts : public dialogs::ToolDialog, public dialogs::SingleInstance<CDlgSelCalcParts> {
    Q_OBJECT
public:
    explicit CDlgSelCalcParts(QWidget* owner);

    QTreeWidget* GroupList() const { return m_pGroupList; }
    QTreeWidget* PlateList() const { return m_pPlateList; }
    QTreeWidget* CavityList() const { return m_pCavityList; }
    QTreeWidget* ConnectedList() const { return m_pConnectedList; }
    CExcelTlLimit& Limits() { return m_Limits; }
    int GetTlLimitSource() const { return m_TlLimitSource; }

    void FillGroupList();
    // Checks the rows of the given parts (a row is checked when its group
    // or a group sharing its parts is among them), unchecks the others.
    void CheckRows(const std::vector<int>& parts);
    // The parts of the checked rows and the groups sharing their parts.
    std::vector<int> CheckedParts() const;
    void ShowGroupMembers(int group);
    // The checks into the groups' flags; false (after message 2169) when none is checked.
    bool StoreChecks();
    void AskEditLimits();

    // A numbered button's command, as a click sends it.
    void RunCommand(int id) { OnCommand(id); }

    // Checks or the TL-limit source that differ from the project, a text
    // import held, or a limits workbook waiting to be read back: what only
    // OK stores.
    bool HasUnappliedChanges() override;

protected:
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void OnOK() override;
    void OnCancel() override { CloseDialog(); }
    void OnFinalClose() override;
    void CloseSelf() override { CloseDialog(); }

private:
    void HighlightGroup(const std::vector<int>& groups);

    QTreeWidget* m_pGroupList = nullptr;
    QTreeWidget* m_pPlateList = nullptr;
    QTreeWidget* m_pCavityList = nullptr;
    QTreeWidget* m_pConnectedList = nullptr;
    int m_TlLimitSource = 0;
    CTRELVAProject* m_pProject = nullptr;
    CExcelTlLimit m_Limits;
    // The limits of the last text import, until OK stores them.
    std::optional<CProjectManager::CalcPartsSelection> m_Imported;
};
