/*
 * Lets the user pick a plate or cavity name from a colour combo box and reports each choice by
 * signal without closing. SetListType refills the box for a list type, and MarkUsed greys the
 * names already in use. OK remembers the picked name, so a later refill selects it again.
 */
#include "dialogs/CDlgSelectSubsystem.h"

#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "resources/resource.h"
#include "shell/widgets/CColorComboBox.h"

#include <QSignalBlocker>

namespace {
const QColor kUsedText(206, 206, 206);
}

CDlgSelectSubsystem::CDlgSelectSubsystem(QWidget* owner) : ToolDialog(IDD_SELECT_SUBSYSTEM, owner) {
    m_pProject = model::MainProject();
}

CDlgSelectSubsystem* CDlgSelectSubsystem::OpenDialog(QWidget* owner) {
    // A second request returns the open picker and raises it; its owner and request id stay as
    // they were.
    if (CDlgSelectSubsystem* open = Instance()) {
        open->BringForward();
        return open;
    }
    return SingleInstance::OpenDialog(owner);
}

bool CDlgSelectSubsystem::OnInitDialog() {
    m_pCombo = Item<CColorComboBox>(51401);
    if (!m_pCombo) return false;
    connect(m_pCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // OK is enabled only while an entry is selected.
        if (QWidget* ok = GetDlgItem(IDOK)) ok->setEnabled(index >= 0);
    });
    return true;
}

void CDlgSelectSubsystem::SetListType(int type) {
    m_ListType = type;
    if (!m_pCombo) return;
    // Signals are blocked during the refill, so the OK button's state is set directly below.
    const QSignalBlocker block(m_pCombo);
    m_pCombo->clear();
    if (m_pProject)
        for (const auto& record : m_pProject->GetSubsystemList(type)) m_pCombo->AddColorString(QString::fromStdString(record->name));
    // The remembered name is selected again when the new list has it; otherwise nothing is
    // selected and OK is disabled.
    const int again = m_ChosenName.isEmpty() ? -1 : m_pCombo->findText(m_ChosenName);
    m_pCombo->setCurrentIndex(again);
    if (QWidget* ok = GetDlgItem(IDOK)) ok->setEnabled(again >= 0);
}

void CDlgSelectSubsystem::MarkUsed(const CVmSubsystemTable& used) {
    if (!m_pCombo) return;
    for (int i = 0; i < m_pCombo->count(); ++i)
        m_pCombo->SetItemColor(i, used.GetIndex(m_pCombo->itemText(i).toStdString()) >= 0 ? kUsedText : QColor(Qt::black));
    m_pCombo->update();
}

int CDlgSelectSubsystem::GetSelectedIndex() const {
    if (!m_pCombo || !m_pProject || m_pCombo->currentIndex() < 0) return -1;
    // The name is looked up in the project's list of the current type, so the index is the
    // project's, not the combo box's.
    return m_pProject->FindSubsystemIndex(m_pCombo->currentText().toStdString(), m_ListType);
}

void CDlgSelectSubsystem::OnOK() {
    if (m_pCombo) m_ChosenName = m_pCombo->currentText();
    emit SubsystemPicked(dialogs::SUBSYSTEM_PICKED, m_RequestId);
}

void CDlgSelectSubsystem::OnCancel() { emit SubsystemPicked(dialogs::SUBSYSTEM_PICK_CANCELLED, m_RequestId); }
