/*
 * Lists the project's non-input cavities as check items. Each item carries its cavity index as
 * item data and starts ticked when the project already names it a target cavity. SetTicked and
 * GetChosen find entries by that stored index, not by list position. OK ends the dialog with 1,
 * which the caller tests.
 */
#include "windows/target/CDlgSelTargetCavity.h"

#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "resources/resource.h"

#include <QListWidget>

#include <algorithm>

CDlgSelTargetCavity::CDlgSelTargetCavity(CTRELVAProject& project, QWidget* parent)
    : framework::Dialog(IDD_SEL_TARGET_CAVITY, parent), project_(project)
{
}

QListWidget* CDlgSelTargetCavity::List() const { return Item<QListWidget>(IDC_TARGET_CAVITIES); }

bool CDlgSelTargetCavity::OnInitDialog()
{
    QListWidget* list = List();
    if (!list) return false;
    std::vector<int> current;
    project_.GetTargetCavities(current);
    list->clear();
    for (int c = 0; c < project_.GetCavityCount(); ++c) {
        const TAG_SUBSYSTEM* cavity = project_.GetCavity(c);
        // Input subsystems are skipped, so list rows and cavity indices can differ. For example,
        // if cavity 0 is an input, cavity 1 sits in row 0.
        if (!cavity || cavity->inputFlag) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(cavity->name), list);
        // This index, not the row, is what SetTicked matches and GetChosen returns.
        item->setData(Qt::UserRole, c);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool ticked = std::find(current.begin(), current.end(), c) != current.end();
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    return true;
}

bool CDlgSelTargetCavity::SetTicked(int cavity, bool ticked)
{
    QListWidget* list = List();
    for (int i = 0; list && i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == cavity) {
            list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    // Returns false when no entry carries that index, for example an input cavity or one out of
    // range.
    return false;
}

std::vector<int> CDlgSelTargetCavity::GetChosen() const
{
    std::vector<int> chosen;
    QListWidget* list = List();
    for (int i = 0; list && i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) chosen.push_back(list->item(i)->data(Qt::UserRole).toInt());
    return chosen;
}

void CDlgSelTargetCavity::OnOK() { EndDialog(1); }
