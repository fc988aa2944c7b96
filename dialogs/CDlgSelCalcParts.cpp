/*
 * Lets the user choose which parts groups a calculation works on, and exchanges that choice and
 * the TL limits with a text file and a limits workbook. The group list shows one checkable row per
 * stand-alone group, and a row's check stands for that group and every group sharing its parts.
 * Selecting a row fills the plate, cavity and connected-plate lists and highlights the groups. A
 * text import waits in m_Imported, and HeldLimits writes it into the project only while an export
 * or OK's read-back runs, putting the earlier limit values back afterwards unless OK keeps them.
 */
#include "dialogs/CDlgSelCalcParts.h"

#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/ShellIds.h"
#include "shell/ShellUtil.h"
#include "shell/widgets/CSXButton.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// Returns the list as given, or null for a missing control, so OnInitDialog can test all four
// lists at once.
QTreeWidget* SetUpList(QTreeWidget* list) {
    if (!list) return nullptr;
    list->setColumnCount(1);
    list->setColumnWidth(0, 200);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    return list;
}

// The old rows are removed first, then one row is added per table name, in table order.
void FillNames(QTreeWidget* list, const CVmSubsystemTable& names) {
    list->clear();
    for (int i = 0; i < names.GetCount(); ++i) new QTreeWidgetItem(list, {QString::fromStdString(names.At(i))});
}

// The limits of a text import the dialog holds, put into the project for the
// length of an export (the file or workbook written shows what OK would
// store) or of OK's read-back, and taken out again unless kept: until OK,
// the project keeps the limits it had, and Cancel leaves it as it was.
class HeldLimits {
public:
    // With no project or no held import nothing is recorded, upper_ stays null and the destructor
    // does nothing. Otherwise both limit functions' values are copied before the import is stored,
    // so the destructor can put them back.
    HeldLimits(CTRELVAProject* project, const std::optional<CProjectManager::CalcPartsSelection>& held)
        : project_(project) {
        if (!project_ || !held) return;
        upper_ = project_->GetPartsTlLimits(1);
        lower_ = project_->GetPartsTlLimits(0);
        upperValues_ = Values(upper_);
        lowerValues_ = Values(lower_);
        CProjectManager(project_).StoreCalcPartsList(*held, false);
    }
    HeldLimits(const HeldLimits&) = delete;
    HeldLimits& operator=(const HeldLimits&) = delete;
    ~HeldLimits() {
        // Functions rebuilt meanwhile (another part count) hold no import.
        if (!upper_ || project_->GetPartsTlLimits(1) != upper_ || project_->GetPartsTlLimits(0) != lower_) return;
        Restore(upper_, upperValues_);
        Restore(lower_, lowerValues_);
    }
    // Clearing both pointers makes the destructor skip the restore, so the stored import stays in
    // the project.
    void Keep() { upper_ = lower_ = nullptr; }

private:
    // Flattens band by band, each band's subsystem columns in order: 2 bands of 3 columns give 6
    // values, and value 4 is band 1, column 1. A null function gives an empty vector.
    static std::vector<double> Values(const CVmUnfixVecFunc* f) {
        std::vector<double> values;
        for (int band = 0; f && band < f->GetDataCount(); ++band)
            for (int column = 0; column < f->GetSubsystemCount(); ++column) values.push_back(f->DataValue(band, column));
        return values;
    }
    // Walks in the same order as Values and stops writing when the copied values run out.
    static void Restore(CVmUnfixVecFunc* f, const std::vector<double>& values) {
        std::size_t i = 0;
        for (int band = 0; f && band < f->GetDataCount(); ++band)
            for (int column = 0; column < f->GetSubsystemCount() && i < values.size(); ++column)
                f->DataValue(band, column) = values[i++];
    }

    CTRELVAProject* project_ = nullptr;
    CVmUnfixVecFunc* upper_ = nullptr;
    CVmUnfixVecFunc* lower_ = nullptr;
    std::vector<double> upperValues_, lowerValues_;
};

}  // namespace

// Read here so the radio buttons show the project's setting; it is 0 without a project.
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
    // The handlers below use all four lists and the project without a null test, so a missing one
    // ends set-up here.
    if (!m_pGroupList || !m_pCavityList || !m_pPlateList || !m_pConnectedList || !m_pProject) return false;
    RetranslateTexts();
    connect(m_pGroupList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The row's user data is its group index, set by FillGroupList.
        if (item) ShowGroupMembers(item->data(0, Qt::UserRole).toInt());
    });
    if (auto* all = Item<QAbstractButton>(1102))
        connect(all, &QAbstractButton::clicked, this, [this](bool checked) {
            // Setting the check states does not store them; only StoreChecks writes them into the
            // groups.
            for (int row = 0; row < m_pGroupList->topLevelItemCount(); ++row)
                m_pGroupList->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        });
    if (auto* import = Item<CSXButton>(51206)) import->SetIcon(IDI_OPEN, 16, 16);
    if (auto* exportButton = Item<CSXButton>(51207)) exportButton->SetIcon(IDI_SAVE, 16, 16);
    // A source of 1 checks the second of the two buttons; any other value checks the first.
    if (auto* source = Item<QAbstractButton>(51701 + (m_TlLimitSource == 1 ? 1 : 0))) source->setChecked(true);
    framework::CmdTarget::OnCommand(51201, [this] {
        // The limits question comes only when at least one row is checked.
        if (StoreChecks()) AskEditLimits();
    });
    framework::CmdTarget::OnCommand(51206, [this] {
        // Read, not stored: the checks show the file's parts, and OK stores them with the limits.
        CProjectManager::CalcPartsSelection read;
        int ok = 0;
        {
            project::WaitCursor wait;
            // The wait cursor lasts only for the import, so it is gone before any message box.
            ok = CProjectManager(m_pProject).ImportCalcPartsList(read, CheckedParts());
        }
        if (ok == CProjectManager::kDeclined) return;  // the file dialog cancelled: nothing read
        if (!ok) {
            framework::MessageBoxId(IDS_OPERATION_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
            return;
        }
        std::unordered_map<std::string, int> ids;
        // try_emplace keeps the first group index for an id that occurs twice; entries of the file
        // whose id matches no project group are dropped below.
        for (int g = 0; g < m_pProject->GetPartCount(); ++g) ids.try_emplace(m_pProject->GetPart(g)->id, g);
        std::vector<int> parts;
        for (const CProjectManager::CalcPartsSelection::Part& part : read.parts)
            if (const auto found = ids.find(part.id); found != ids.end()) parts.push_back(found->second);
        // A new import replaces the held one, and its limits go nowhere until OK.
        m_Imported = std::move(read);
        CheckRows(parts);
    });
    framework::CmdTarget::OnCommand(51207, [this] {
        // The file lists the checked parts: none checked is said before the
        // file dialog, and the checks go into the groups once a file is
        // chosen (a cancelled dialog changes nothing).
        if (CheckedParts().empty()) {
            framework::MessageBoxId(IDS_NO_GROUP_CHECKED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
            return;
        }
        int ok = 0;
        {
            // The import's limits are in the project only while the export runs and are taken out
            // again when held goes out of scope.
            const HeldLimits held(m_pProject, m_Imported);
            ok = CProjectManager(m_pProject).ExportCalcPartsList([this] { StoreChecks(); });
        }
        if (ok == 0) framework::MessageBoxId(IDS_OPERATION_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
    });
    FillGroupList();
    if (QWidget* main = framework::MessageParent()) move(main->geometry().center() - rect().center());
    return true;
}

void CDlgSelCalcParts::FillGroupList() {
    // Blocking signals keeps the clear and the refill from firing currentItemChanged, which would
    // show members and highlight groups.
    const QSignalBlocker block(m_pGroupList);
    m_pGroupList->clear();
    for (int g = 0; g < m_pProject->GetPartCount(); ++g) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(g);
        // Groups that share another group's parts get no row; their check follows the row of the
        // group they share.
        if (part->commonIndex != -1) continue;
        auto* item = new QTreeWidgetItem(m_pGroupList, {shell::PartsGroupLabel(*m_pProject, g)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, part->calcFlag ? Qt::Checked : Qt::Unchecked);
        item->setData(0, Qt::UserRole, g);
    }
}

void CDlgSelCalcParts::CheckRows(const std::vector<int>& parts) {
    const QSignalBlocker block(m_pGroupList);
    // One flag per project group; part indices outside the group count are ignored.
    std::vector<char> chosen(static_cast<std::size_t>(m_pProject->GetPartCount()), 0);
    for (int part : parts)
        if (part >= 0 && part < m_pProject->GetPartCount()) chosen[static_cast<std::size_t>(part)] = 1;
    for (int row = 0; row < m_pGroupList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_pGroupList->topLevelItem(row);
        std::vector<int> groups{item->data(0, Qt::UserRole).toInt()};
        // groups starts with the row's group, and GetPartsOfCommon adds the groups sharing its
        // parts.
        m_pProject->GetPartsOfCommon(groups.front(), groups);
        // The row is checked when any of them was listed: with group 3 sharing group 0, the parts
        // {3} check group 0's row.
        const bool listed = std::any_of(groups.begin(), groups.end(), [&](int g) {
            return g >= 0 && g < m_pProject->GetPartCount() && chosen[static_cast<std::size_t>(g)];
        });
        item->setCheckState(0, listed ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<int> CDlgSelCalcParts::CheckedParts() const {
    std::vector<int> parts;
    for (int row = 0; row < m_pGroupList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pGroupList->topLevelItem(row);
        if (item->checkState(0) != Qt::Checked) continue;
        std::vector<int> groups{item->data(0, Qt::UserRole).toInt()};
        m_pProject->GetPartsOfCommon(groups.front(), groups);
        parts.insert(parts.end(), groups.begin(), groups.end());
    }
    // Sorting and then removing adjacent repeats leaves each group once, in ascending order.
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    return parts;
}

void CDlgSelCalcParts::ShowGroupMembers(int group) {
    std::vector<int> groups{group};
    m_pProject->GetPartsOfCommon(group, groups);
    CProjectManager manager(m_pProject);
    CVmSubsystemTable plates, cavities, connected;
    // The three lists cover the group and all its sharers, not only the row's own group.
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
        // The flag goes to the row's group and every sharer, so sharers always end up with their
        // row's check.
        const int flag = item->checkState(0) == Qt::Checked ? 1 : 0;
        any = any || flag;
        std::vector<int> groups{group};
        m_pProject->GetPartsOfCommon(group, groups);
        for (int g : groups)
            if (TAG_PARTSGROUP* part = m_pProject->GetPart(g)) part->calcFlag = flag;
    }
    // The flags are written before this test, so with nothing checked every listed group has
    // already been cleared when false is returned.
    if (!any) framework::MessageBoxId(IDS_NO_GROUP_CHECKED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
    return any;
}

void CDlgSelCalcParts::AskEditLimits() {
    // Any answer other than OK closes the workbook through m_Limits.
    if (framework::MessageBoxId(IDS_ASK_EDIT_LIMITS, framework::MB_OKCANCEL | framework::MB_ICONINFORMATION) != IDOK)
        m_Limits.CloseExcel();
    // A workbook still shown (not read back yet, or refused) is the user's to correct: OK reads
    // that same file again rather than writing a fresh one over what the user typed. The user
    // is told which file waits and how it is read.
    else if (m_Limits.IsShown())
        framework::MessageBox(framework::MessageText(IDS_LIMITS_PENDING) + QStringLiteral("\n\n") +
                                  m_Limits.Excel().LocationText(),
                              framework::MB_OK | framework::MB_ICONINFORMATION);
    else {
        // The workbook is written while the import's limits are in the project, so it shows them;
        // they are taken out again when held ends.
        const HeldLimits held(m_pProject, m_Imported);
        m_Limits.ExportToExcel();
    }
}

void CDlgSelCalcParts::OnOK() {
    // With no row checked the dialog stays open; StoreChecks has already shown the message.
    if (!StoreChecks()) return;
    // A text import is stored first: a workbook exported after it shows its
    // limits, and what the user changed there is read on top of them.
    bool read = false;
    {
        HeldLimits held(m_pProject, m_Imported);
        read = m_Limits.ImportFromExcel();
        // On a successful read, Keep leaves the import's limits and what was read in the project;
        // otherwise held puts the earlier values back.
        if (read) held.Keep();
    }
    if (!read) {
        // Cancel at the unsaved-workbook question is the user's choice, no
        // failure: the question about the workbook comes again all the same.
        if (!m_Limits.Declined())
            framework::MessageBoxId(IDS_LIMITS_READ_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
        // The dialog stays open with the question asked again, and the flags already written by
        // StoreChecks stay in the groups.
        AskEditLimits();
        return;
    }
    // Dropped only after a successful read, when its limits are stored.
    m_Imported.reset();
    // A checked button 51702 means source 1; without the button, the value read at construction
    // stays.
    if (auto* derived = Item<QAbstractButton>(51702)) m_TlLimitSource = derived->isChecked() ? 1 : 0;
    m_pProject->SetTlLimitSource(m_TlLimitSource);
    // Source 1 derives both limits from the IL limits, upper (1) then lower (0); a zero from
    // either shows one message, but OK still goes on.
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

// Clears the group highlight set by ShowGroupMembers.
void CDlgSelCalcParts::OnFinalClose() { CProjectManager(m_pProject).ResetHighlight(); }

bool CDlgSelCalcParts::HasUnappliedChanges() {
    // A text import held for OK is a change, even where its checks are the
    // project's: its limits are stored only by OK.
    if (m_Limits.IsShown() || m_Imported) return true;
    // Both sides are compared as 0 or 1, so any project source other than 1 counts as 0.
    if (const auto* derived = Item<QAbstractButton>(51702);
        derived && (derived->isChecked() ? 1 : 0) != (m_pProject->GetTlLimitSource() == 1 ? 1 : 0))
        return true;
    // Only the listed rows are compared, so sharers are judged through their row's check.
    for (int row = 0; row < m_pGroupList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pGroupList->topLevelItem(row);
        const TAG_PARTSGROUP* part = m_pProject->GetPart(item->data(0, Qt::UserRole).toInt());
        if (part && (item->checkState(0) == Qt::Checked) != (part->calcFlag != 0)) return true;
    }
    return false;
}
