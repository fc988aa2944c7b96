// The subsystem picker (template 5071): a modeless single-instance window with
// a combo box of the names of the project's plates (list type 1) or cavities
// (2). OK tells the owner a name was picked and stays open for further picks;
// Cancel tells the owner, which closes it. The answer goes out as the signal
// SubsystemPicked(WM_SUBSYSTEM_PICKED's wParam, request id).
#pragma once

#include "dialogs/ToolDialog.h"

class CColorComboBox;
class CTRELVAProject;
class CVmSubsystemTable;

namespace dialogs {
// The owner's message: wParam 1 a subsystem was picked, 2 the picker was cancelled.
inline constexpr int WM_SUBSYSTEM_PICKED = 0x0400 + 4047;
inline constexpr int SUBSYSTEM_PICKED = 1;
inline constexpr int SUBSYSTEM_PICK_CANCELLED = 2;
}  // namespace dialogs

class CDlgSelectSubsystem : public dialogs::ToolDialog, public dialogs::SingleInstance<CDlgSelectSubsystem> {
    Q_OBJECT
public:
    explicit CDlgSelectSubsystem(QWidget* owner);

    // An open picker is returned unchanged (its owner stays).
    static CDlgSelectSubsystem* OpenDialog(QWidget* owner);

    void SetRequestId(int id) { m_RequestId = id; }
    int GetRequestId() const { return m_RequestId; }
    // 1 the plates, 2 the cavities; refills the combo box.
    void SetListType(int type);
    // Greys the entries whose names are in the table.
    void MarkUsed(const CVmSubsystemTable& used);
    // Index in the project's list of the selected name, -1 when none.
    int GetSelectedIndex() const;
    CColorComboBox* Combo() const { return m_pCombo; }

    // The buttons, as a click runs them.
    void OnOK() override;
    void OnCancel() override;

signals:
    void SubsystemPicked(int wParam, int requestId);

protected:
    bool OnInitDialog() override;
    void CloseSelf() override { CloseDialog(); }

private:
    CColorComboBox* m_pCombo = nullptr;
    QString m_ChosenName;
    int m_ListType = 1;
    int m_RequestId = 0;
    CTRELVAProject* m_pProject = nullptr;
};
