#include "dialogs/CDlgSelCalcParts.h"

#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/ShellIds.h"
#include "shell/ShellUtil.h"
#include "shell/widgets/CSXButton.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTreeWidget>

#include <utility>

namespace {

QTreeWidget* SetUpList(QTreeWidget* list) {
    if (!list) return nullptr;
    list->setColumnCount(1);
    list->setColumnWidth(0, 200);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    return list;
}

void FillNames(QTreeWidget* list, const CVmSubsystemTable& names) {
    list->clear();
    for (int i = 0; i < names.GetCount(); ++i) new QTreeWidgetItem(list, {QString::fromStdString(names.At(i))});
}

}  // namespace

CDlgSelCalcParts::CDlgSelCalcParts(QWidget* owner) : ToolDialog(IDD_SEL_CALC_PARTS, owner) {
    m_pProject = model::MainProject();
    m_TlLimitSource = m_pProject ? m_pProject->GetTlLimitSource() : 0;
}

void CDlgSelCalcParts::RetranslateTexts() {
    const std::pair<QTreeWidget*, int> titles[] = {{m_pGroupList, IDS_COLUMN_PARTS_GROUP},
                                                   {m_pCavityList, IDS_COLUMN_CAVITY},
                                                   {m_pPlateList, IDS_COLUMN_PLATE},
                                                   {m_pConnectedList, IDS_COLUMN_CONNECTED_PLATE}};
    for (const auto& [list, id] : titles)
        if (list) list->setHeaderLabels({framework::LoadString(id)});
}

bool CDlgSelCalcParts::OnInitDialog() {
    m_pGroupList = SetUpList(Item<QTreeWidget>(1117));
    m_pCavityList = SetUpList(Item<QTreeWidget>(1112));
    m_pPlateList = SetUpList(Item<QTreeWidget>(1116));
    m_pConnectedList = SetUpList(Item<QTreeWidget>(1113));
    if (!m_pGroupList || !m_pCavityList || !m_pPlateList || !m_pConnectedList || !m_pProject) return false;
    RetranslateTexts();
    connect(m_pGroupList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) ShowGroupMembers(item->data(0, Qt::UserRole).toInt());
    });
    if (auto* all = Item<QAbstractButton>(1102))
        connect(all, &QAbstractButton::clicked, this, [this](bool checked) {
            for (int row = 0; row < m_pGroupList->topLevelItemCount(); ++row)
                m_pGroupList->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        });
    if (auto* import = Item<CSXButton>(51206)) import->SetIcon(IDI_OPEN, 16, 16);
    if (auto* exportButton = Item<CSXButton>(51207)) exportButton->SetIcon(IDI_SAVE, 16, 16);
    if (auto* source = Item<QAbstractButton>(51701 + (m_TlLimitSource == 1 ? 1 : 0))) source->setChecked(true);
    framework::CmdTarget::OnCommand(51201, [this] {
        if (StoreChecks()) AskEditLimits();
    });
    framework::CmdTarget::OnCommand(51206, [this] {
        int ok = 0;
        {
            project::WaitCursor wait;
            ok = CProjectManager(m_pProject).ImportCalcPartsList();
        }
        if (ok) FillGroupList();
        else framework::MessageBoxId(IDS_OPERATION_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
    });
    framework::CmdTarget::OnCommand(51207, [this] {
        if (!StoreChecks()) return;
        if (!CProjectManager(m_pProject).ExportCalcPartsList())
            framework::MessageBoxId(IDS_OPERATION_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
    });
    FillGroupList();
    if (QWidget* main = framework::MessageParent()) move(main->geometry().center() - rect().center());
    return true;
}

void CDlgSelCalcParts::FillGroupList() {
    const QSignalBlocker block(m_pGroupList);
    m_pGroupList->clear();
    for (int g = 0; g < m_pProject->GetPartCount(); ++g) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(g);
        if (part->commonIndex != -1) continue;
        auto* item = new QTreeWidgetItem(m_pGroupList, {shell::PartsGroupLabel(*m_pProject, g)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, part->calcFlag ? Qt::Checked : Qt::Unchecked);
        item->setData(0, Qt::UserRole, g);
    }
}

void CDlgSelCalcParts::ShowGroupMembers(int group) {
    std::vector<int> groups{group};
    m_pProject->GetPartsOfCommon(group, groups);
    CProjectManager manager(m_pProject);
    CVmSubsystemTable plates, cavities, connected;
    manager.CollectGroupPlateNames(groups, plates);
    manager.CollectGroupCavityNames(groups, cavities);
    manager.CollectConnectedPlateNames(groups, connected);
    FillNames(m_pPlateList, plates);
    FillNames(m_pCavityList, cavities);
    FillNames(m_pConnectedList, connected);
    HighlightGroup(groups);
}

void CDlgSelCalcParts::HighlightGroup(const std::vector<int>& groups) {
    CProjectManager(m_pProject).HighlightPartsGroups(groups);
}

bool CDlgSelCalcParts::StoreChecks() {
    bool any = false;
    for (int row = 0; row < m_pGroupList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pGroupList->topLevelItem(row);
        const int group = item->data(0, Qt::UserRole).toInt();
        const int flag = item->checkState(0) == Qt::Checked ? 1 : 0;
        any = any || flag;
        std::vector<int> groups{group};
        m_pProject->GetPartsOfCommon(group, groups);
        for (int g : groups)
            if (TAG_PARTSGROUP* part = m_pProject->GetPart(g)) part->calcFlag = flag;
    }
    if (!any) framework::MessageBoxId(IDS_NO_GROUP_CHECKED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
    return any;
}

void CDlgSelCalcParts::AskEditLimits() {
    if (framework::MessageBoxId(IDS_ASK_EDIT_LIMITS, framework::MB_OKCANCEL | framework::MB_ICONINFORMATION) != IDOK)
        m_Limits.CloseExcel();
    // A workbook still shown (not read back yet, or refused) is the user's to correct: OK reads
    // that same file again rather than writing a fresh one over what the user typed. The user
    // is told which file waits and how it is read.
    else if (m_Limits.IsShown())
        framework::MessageBox(framework::MessageText(IDS_LIMITS_PENDING) + QStringLiteral("\n\n") +
                                  m_Limits.Excel().LocationText(),
                              framework::MB_OK | framework::MB_ICONINFORMATION);
    else
        m_Limits.ExportToExcel();
}

void CDlgSelCalcParts::OnOK() {
    if (!StoreChecks()) return;
    if (!m_Limits.ImportFromExcel()) {
        framework::MessageBoxId(IDS_LIMITS_READ_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
        AskEditLimits();
        return;
    }
    if (auto* derived = Item<QAbstractButton>(51702)) m_TlLimitSource = derived->isChecked() ? 1 : 0;
    m_pProject->SetTlLimitSource(m_TlLimitSource);
    if (m_TlLimitSource == 1) {
        CTRELVACalc calc(m_pProject);
        const int upper = calc.CalcTlLimitsFromIl(1);
        const int lower = calc.CalcTlLimitsFromIl(0);
        if (!upper || !lower)
            framework::MessageBoxId(IDS_TLLIMIT_FROM_IL_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
    }
    m_pProject->RaiseStage(40);
    NotifyClientWindow(NOTIFY_CALC_PARTS_CONFIRMED);
    project::GetProjectServices().SetDocumentModified();
    project::GetProjectServices().UpdateDocumentViews(static_cast<int>(shell::HINT_PROJECT_CHANGED));
    CloseDialog();
}

void CDlgSelCalcParts::OnFinalClose() { CProjectManager(m_pProject).ResetHighlight(); }

bool CDlgSelCalcParts::HasUnappliedChanges() {
    if (m_Limits.IsShown()) return true;
    if (const auto* derived = Item<QAbstractButton>(51702);
        derived && (derived->isChecked() ? 1 : 0) != (m_pProject->GetTlLimitSource() == 1 ? 1 : 0))
        return true;
    for (int row = 0; row < m_pGroupList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pGroupList->topLevelItem(row);
        const TAG_PARTSGROUP* part = m_pProject->GetPart(item->data(0, Qt::UserRole).toInt());
        if (part && (item->checkState(0) == Qt::Checked) != (part->calcFlag != 0)) return true;
    }
    return false;
}
