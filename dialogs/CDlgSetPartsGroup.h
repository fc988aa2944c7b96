// The parts-group editor (template 5130): a modeless single-instance tool
// dialog on the project's parts-group records. Every edit goes straight into
// the records; OK brings the Base results in line (when something changed),
// raises the stage to 24 and sends hint 9216. Closing the window with changes
// runs the same update and hint without raising the stage, so the Base TL
// rows, the parts SPL and the Base weights (all indexed by group position)
// never stay behind the groups while the editor is closed. An update that
// does not complete (cancelled, failed) changes nothing of the Base: the
// editor says so and stays open, its changes still to be brought in line.
//
// The group list (51601) shows the stand-alone groups; the member list
// (51602) the plates of the selected group and of the groups sharing its
// parts; the sharing list (51603) those groups. Plates are added through the
// subsystem picker, which moves a plate out of the group that held it.
#pragma once

#include "dialogs/CPartsListCtrl.h"
#include "dialogs/ToolDialog.h"

#include <string>

class CTRELVAProject;
class CVmSubsystemTable;
class QListWidget;
struct TAG_PARTSGROUP;

class CDlgSetPartsGroup : public dialogs::ToolDialog, public dialogs::SingleInstance<CDlgSetPartsGroup> {
    Q_OBJECT
public:
    using CPartsListCtrl = ::CPartsListCtrl;

    explicit CDlgSetPartsGroup(QWidget* owner);

    // An open editor only gets the new owner (its mode stays).
    static CDlgSetPartsGroup* OpenDialog(bool readOnly, QWidget* owner);
    // Closes the editor as its close box does: changes are brought in line
    // first, and the editor stays open when that does not complete.
    static void Dismiss();
    // The project goes (closed or replaced): no edits of its groups are
    // remembered as not brought in line any more.
    static void ForgetProject() { s_NotInLine = nullptr; }

    bool IsReadOnly() const { return m_ReadOnly; }
    bool IsChanged() const { return m_Changed; }
    // Groups edited and not brought in line yet (their results are the old ones).
    bool HasUnappliedChanges() override { return !m_ReadOnly && m_Changed; }
    CPartsListCtrl* GroupList() const { return m_pGroupList; }
    QListWidget* MemberList() const { return m_pMemberList; }
    QListWidget* CommonList() const { return m_pCommonList; }

    // The first "#UP%02d" id of n = 1, 2, ... that no group has.
    static std::string MakeGroupId(const CTRELVAProject& project);
    // Where the parts-list workbook goes for a chosen name: its extension replaced by ".xlsx".
    static std::string PartsListWorkbookPath(const std::string& chosen);

    void FillGroupList();
    void FillMemberList(int group);
    void FillCommonGroupList(int group);
    int GetSelectedGroup() const;
    int GetSelectedMember() const;
    // Selects the group's row and shows the group (false: no such row).
    bool SelectGroup(int group);
    void AddGroup();
    void DeleteGroup(int group);
    void OpenSubsystemPicker(int group);
    void MarkUsedInPicker(int group);
    void CollectMemberNames(int group, CVmSubsystemTable& table) const;
    void OnSubsystemSelected(int wParam, int requestId);
    void AddPickedSubsystem();
    int FindGroupOfSubsystem(int plate) const;
    void MoveSubsystem(int plate, int target, int holding);
    void RemoveMember(int group, int plate);
    void EditCommonGroups(int group);
    void ExportToExcel();
    void HighlightGroup(int group);
    void OnRename(const EndLabelEdit& info);

    // A numbered button's command, as a click sends it.
    void RunCommand(int id) { OnCommand(id); }

protected:
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void OnOK() override;
    void OnFinalClose() override;
    void CloseSelf() override { Dismiss(); }
    void CloseUnapplied() override;

private:
    void ShowGroup(int row);
    void EnableCommands(bool grouped);
    // False when the Base could not be brought in line (the update was
    // cancelled or failed and changed nothing of it; the user was told).
    bool BringInLine(bool completeStep);

    static inline bool s_OpenReadOnly = false;
    // The project whose Base was not brought in line with its edited groups
    // when the editor closed without it (No at the closing question, whose
    // closing may then stop): an editor opened on it again knows.
    static inline const CTRELVAProject* s_NotInLine = nullptr;

    QListWidget* m_pMemberList = nullptr;
    QListWidget* m_pCommonList = nullptr;
    CTRELVAProject* m_pProject = nullptr;
    bool m_ReadOnly = false;
    bool m_Changed = false;
    // The last update of the Base did not complete.
    bool m_NotInLine = false;
    CPartsListCtrl* m_pGroupList = nullptr;
};
