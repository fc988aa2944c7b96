/*
 * Asks for the name of a new parts group. OnInitDialog ties the OK button's enabled state to the
 * name field, and OnOK checks the name against every group of the project before keeping it in
 * m_Name for GetName.
 */
#include "dialogs/CDlgAddPartsGroup.h"

#include "model/CTRELVAProject.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"

#include <QLineEdit>

CDlgAddPartsGroup::CDlgAddPartsGroup(CTRELVAProject* project, QWidget* owner)
    : framework::Dialog(IDD_ADD_PARTS_GROUP, owner), m_pProject(project) {}

bool CDlgAddPartsGroup::IsNameUsed(const CTRELVAProject& project, const std::string& name) {
    // The comparison is exact on std::string, so "Door" and "door" are different names.
    for (int g = 0; g < project.GetPartCount(); ++g)
        if (project.GetPart(g)->name == name) return true;
    return false;
}

bool CDlgAddPartsGroup::OnInitDialog() {
    auto* edit = Item<QLineEdit>(1044);
    QWidget* ok = GetDlgItem(IDOK);
    if (!edit || !ok) return false;
    ok->setEnabled(false);
    connect(edit, &QLineEdit::textChanged, this, [ok](const QString& text) { ok->setEnabled(!text.isEmpty()); });
    edit->setFocus();
    return true;
}

void CDlgAddPartsGroup::OnOK() {
    const std::string name = GetDlgItemText(1044).toStdString();
    if (name.empty()) return;
    if (m_pProject && IsNameUsed(*m_pProject, name)) {
        framework::MessageBoxId(IDS_GROUP_NAME_USED, framework::MB_OK | framework::MB_ICONEXCLAMATION, {name});
        return;
    }
    m_Name = name;
    EndDialog(IDOK);
}
