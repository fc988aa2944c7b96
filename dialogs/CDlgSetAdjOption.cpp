/*
 * Edits three adjustment settings of the project. OnInitDialog loads the fields from the project,
 * ToControls copies them to the buttons, and OK reads them back with FromControls before storing
 * them.
 */
#include "dialogs/CDlgSetAdjOption.h"

#include "model/CTRELVAProject.h"
#include "resources/resource.h"

#include <QAbstractButton>

namespace {
// Each radio group uses consecutive ids from its first, and button i stands for value i: adjust
// mode 2 is button 1162.
constexpr int kManualKindFirst = 51701, kManualKindCount = 2;
constexpr int kAdjustModeFirst = 1160, kAdjustModeCount = 3;
constexpr int kIncludeLeaks = 1152;
}  // namespace

CDlgSetAdjOption::CDlgSetAdjOption(CTRELVAProject* project, QWidget* owner)
    : framework::Dialog(IDD_SET_ADJ_OPTION, owner), m_pProject(project) {}

bool CDlgSetAdjOption::OnInitDialog() {
    if (!m_pProject) return false;
    m_ManualAdjustKind = m_pProject->GetManualAdjustKind();
    const bool leaks = m_pProject->GetLeakCount() > 0;
    // Without leaks the option reads as 0 and its box is disabled, so OK stores 0.
    m_IncludeLeaks = leaks ? m_pProject->IsIncludeLeaks() : 0;
    if (QWidget* box = GetDlgItem(kIncludeLeaks)) box->setEnabled(leaks);
    m_AdjustMode = m_pProject->GetAdjustMode();
    ToControls();
    return true;
}

void CDlgSetAdjOption::ToControls() {
    const auto check = [this](int first, int count, int value) {
        for (int i = 0; i < count; ++i)
            if (auto* button = Item<QAbstractButton>(first + i)) button->setChecked(i == value);
    };
    check(kManualKindFirst, kManualKindCount, m_ManualAdjustKind);
    check(kAdjustModeFirst, kAdjustModeCount, m_AdjustMode);
    if (auto* box = Item<QAbstractButton>(kIncludeLeaks)) box->setChecked(m_IncludeLeaks != 0);
}

void CDlgSetAdjOption::FromControls() {
    const auto checked = [this](int first, int count, int keep) {
        for (int i = 0; i < count; ++i)
            if (auto* button = Item<QAbstractButton>(first + i); button && button->isChecked()) return i;
        // When no button is checked, the field keeps its value.
        return keep;
    };
    m_ManualAdjustKind = checked(kManualKindFirst, kManualKindCount, m_ManualAdjustKind);
    m_AdjustMode = checked(kAdjustModeFirst, kAdjustModeCount, m_AdjustMode);
    if (auto* box = Item<QAbstractButton>(kIncludeLeaks)) m_IncludeLeaks = box->isChecked() ? 1 : 0;
}

void CDlgSetAdjOption::OnOK() {
    FromControls();
    m_pProject->SetManualAdjustKind(m_ManualAdjustKind);
    m_pProject->SetIncludeLeaks(m_IncludeLeaks);
    m_pProject->SetAdjustMode(m_AdjustMode);
    EndDialog(IDOK);
}
