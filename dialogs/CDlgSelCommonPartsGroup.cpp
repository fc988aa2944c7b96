/*
 * Edits which parts groups share one group's parts. Candidates decides which groups are offered,
 * OnInitDialog lists them, checked where they already share the group, and OK writes commonIndex
 * for each listed group.
 */
#include "dialogs/CDlgSelCommonPartsGroup.h"

#include "model/CTRELVAProject.h"
#include "resources/resource.h"
#include "shell/ShellUtil.h"

#include <QListWidget>

CDlgSelCommonPartsGroup::CDlgSelCommonPartsGroup(CTRELVAProject* project, int group, QWidget* owner)
    : framework::Dialog(IDD_SEL_COMMON_PARTS_GROUP, owner), m_pProject(project), m_Group(group) {}

std::vector<int> CDlgSelCommonPartsGroup::Candidates(const CTRELVAProject& project, int group) {
    std::vector<int> list, sharers;
    for (int g = 0; g < project.GetPartCount(); ++g) {
        if (g == group) continue;
        const int common = project.GetPart(g)->commonIndex;
        // A stand-alone group qualifies only when GetPartsOfCommon counts no groups sharing it.
        // sharers is cleared each time, so the next group starts with an empty list.
        if (common == group || (common == -1 && project.GetPartsOfCommon(g, sharers) == 0)) list.push_back(g);
        sharers.clear();
    }
    return list;
}

bool CDlgSelCommonPartsGroup::OnInitDialog() {
    m_pList = Item<QListWidget>(51601);
    if (!m_pList || !m_pProject) return false;
    for (int g : Candidates(*m_pProject, m_Group)) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(g);
        auto* item = new QListWidgetItem(shell::PartsGroupLabel(*m_pProject, g), m_pList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(part->commonIndex == m_Group ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, g);
    }
    return true;
}

void CDlgSelCommonPartsGroup::OnOK() {
    for (int row = 0; row < m_pList->count(); ++row) {
        const QListWidgetItem* item = m_pList->item(row);
        TAG_PARTSGROUP* part = m_pProject->GetPart(item->data(Qt::UserRole).toInt());
        if (!part) continue;
        // An unchecked group is set back to -1 only when it shared the edited group; other
        // unchecked groups keep their value.
        if (item->checkState() == Qt::Checked) part->commonIndex = m_Group;
        else if (part->commonIndex == m_Group) part->commonIndex = -1;
    }
    EndDialog(IDOK);
}
