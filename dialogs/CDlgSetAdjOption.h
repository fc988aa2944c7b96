// The adjustment options (template 27018, modal): the kind of manual
// calculation cases (radio group 51701: 0 manual TL, 1 manual IL), whether
// leaks take part (check box 1152; disabled and off in a project without
// leaks) and what the optimiser may change (radio group 1160: 0 both Ac(TL)
// and St, 1 Ac(TL) only, 2 St only). OK stores the three into the project.
#pragma once

#include "platform/framework/Dialog.h"

class CTRELVAProject;

class CDlgSetAdjOption : public framework::Dialog {
    Q_OBJECT
public:
    CDlgSetAdjOption(CTRELVAProject* project, QWidget* owner);

    int m_ManualAdjustKind = 0;
    int m_IncludeLeaks = 0;
    int m_AdjustMode = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // Data exchange between the fields and the controls.
    void ToControls();
    void FromControls();

    CTRELVAProject* m_pProject;
};
