// The name of a new parts group (template 5131, modal): OK is enabled while
// the name field holds text and accepts only a name no group has yet (exact,
// case-sensitive, shared groups included); a used name shows message 2183 and
// the dialog stays open.
#pragma once

#include "platform/framework/Dialog.h"

#include <string>

class CTRELVAProject;

class CDlgAddPartsGroup : public framework::Dialog {
    Q_OBJECT
public:
    CDlgAddPartsGroup(CTRELVAProject* project, QWidget* owner);

    // Whether any group of the project has that name.
    static bool IsNameUsed(const CTRELVAProject& project, const std::string& name);

    const std::string& GetName() const { return m_Name; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CTRELVAProject* m_pProject;
    std::string m_Name;
};
