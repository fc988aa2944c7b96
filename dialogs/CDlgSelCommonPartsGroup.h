// The groups that share the parts of one parts group (template 27017, modal):
// a check list of the groups that may share it, checked where they do. OK
// makes each checked group share the edited group and releases each unchecked
// one that did; Cancel changes nothing.
//
// Only groups that can share without hiding a chain are offered: groups that
// already share the edited group, and stand-alone groups that nobody shares.
// A group that shares another group's parts, or whose parts others share,
// would otherwise vanish from every list with its own sharers.
#pragma once

#include "platform/framework/Dialog.h"

#include <vector>

class CTRELVAProject;
class QListWidget;

class CDlgSelCommonPartsGroup : public framework::Dialog {
    Q_OBJECT
public:
    CDlgSelCommonPartsGroup(CTRELVAProject* project, int group, QWidget* owner);

    // The groups offered for the group, in list order.
    static std::vector<int> Candidates(const CTRELVAProject& project, int group);

    QListWidget* List() const { return m_pList; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CTRELVAProject* m_pProject;
    int m_Group;
    QListWidget* m_pList = nullptr;
};
