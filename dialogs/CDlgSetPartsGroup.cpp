/*
 * Edits the project's parts-group records in a single-instance tool dialog. It shows a table of
 * stand-alone groups, a list of the selected group's plates together with the plates of the groups
 * sharing its parts, and a list of those sharing groups. Adding, deleting and importing groups and
 * moving or removing plates write straight into the project and set m_Changed. Leaving through OK
 * or the close box then runs BringInLine, which calls the project manager's parts-group update. A
 * failed or cancelled update keeps the dialog open and stores the project in s_NotInLine, so a
 * later editor on that project starts out changed.
 */
#include "dialogs/CDlgSetPartsGroup.h"

#include "dialogs/CDlgAddPartsGroup.h"
#include "dialogs/CDlgSelCommonPartsGroup.h"
#include "dialogs/CDlgSelectSubsystem.h"
#include "dialogs/excel/CExcelWrapper.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "model/Progress.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"
#include "shell/widgets/CSXButton.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>

#include <algorithm>
#include <filesystem>

namespace {

// Linear search of a group's plate indices; FindGroupOfSubsystem uses it to find the group holding
// a plate.
bool Holds(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// The mode comes from s_OpenReadOnly, which OpenDialog sets just before SingleInstance constructs
// the dialog. The project is the main one at construction time, and OnInitDialog refuses to start
// when it is null.
CDlgSetPartsGroup::CDlgSetPartsGroup(QWidget* owner) : ToolDialog(IDD_SET_PARTS_GROUP, owner), m_ReadOnly(s_OpenReadOnly) {
    m_pProject = model::MainProject();
}

// The flag is set before delegating because SingleInstance::OpenDialog passes only the owner on to
// the constructor.
CDlgSetPartsGroup* CDlgSetPartsGroup::OpenDialog(bool readOnly, QWidget* owner) {
    s_OpenReadOnly = readOnly;
    return SingleInstance::OpenDialog(owner);
}

// Static: with no open instance nothing happens. A read-only or unchanged editor closes at once.
// BringInLine(false) runs the update without raising the stage.
void CDlgSetPartsGroup::Dismiss() {
    if (CDlgSetPartsGroup* open = Instance()) {
        // Changes the Base could not be brought in line with keep the editor open.
        if (!open->m_ReadOnly && open->m_Changed && !open->BringInLine(false)) return;
        CloseDialog();
    }
}

void CDlgSetPartsGroup::CloseUnapplied() {
    // Once bringing the Base in line did not complete, the user was told what
    // stays; No at the closing question then closes without computing again.
    if (m_NotInLine) CloseDialog();
    else Dismiss();
}

// The column counter advances even when a header item is missing, so each text still lands on its
// own column: column 0 gets the name heading, column 1 the id heading.
void CDlgSetPartsGroup::RetranslateTexts() {
    int column = 0;
    for (int id : {IDS_COLUMN_GROUP_NAME, IDS_COLUMN_GROUP_ID})
        if (QTableWidgetItem* heading = m_pGroupList->horizontalHeaderItem(column++))
            heading->setText(framework::LoadString(id));
}

// Returns false before any signal is wired when a control or the project is missing. The columns
// are created before RetranslateTexts because it only writes to existing header items.
bool CDlgSetPartsGroup::OnInitDialog() {
    m_pGroupList = Item<CPartsListCtrl>(51601);
    m_pMemberList = Item<QListWidget>(51602);
    m_pCommonList = Item<QListWidget>(51603);
    if (!m_pGroupList || !m_pMemberList || !m_pCommonList || !m_pProject) return false;
    m_pGroupList->setShowGrid(true);
    m_pGroupList->InsertColumn(0, QString(), Qt::AlignLeft, 200);
    m_pGroupList->InsertColumn(1, QString(), Qt::AlignLeft, 50);
    RetranslateTexts();
    m_pGroupList->editable = !m_ReadOnly;
    // Groups edited before and not brought in line are still to be.
    m_Changed = m_NotInLine = !m_ReadOnly && s_NotInLine == m_pProject;
    m_pGroupList->onRename = [this](const EndLabelEdit& info) { OnRename(info); };
    // currentCellChanged also fires on a column move within one row; the row check keeps ShowGroup
    // and its highlighting from running again then, and a cleared selection (-1) shows nothing.
    connect(m_pGroupList, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row >= 0 && row != previous) ShowGroup(row);
    });
    // Remove is enabled only once a member row is current; EnableCommands switches it off again
    // each time the member list is refilled.
    connect(m_pMemberList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_ReadOnly && row >= 0)
            if (QWidget* remove = GetDlgItem(51204)) remove->setEnabled(true);
    });
    if (auto* import = Item<CSXButton>(51206)) import->SetIcon(IDI_OPEN, 16, 16);
    if (auto* exportButton = Item<CSXButton>(51207)) exportButton->SetIcon(IDI_SAVE, 16, 16);
    // Each handler acts on GetSelectedGroup, which is the group's project index rather than its
    // table row, and drops the command when no group row is current.
    framework::CmdTarget::OnCommand(51201, [this] { AddGroup(); });
    framework::CmdTarget::OnCommand(51202, [this] { if (GetSelectedGroup() >= 0) DeleteGroup(GetSelectedGroup()); });
    framework::CmdTarget::OnCommand(51203, [this] { if (GetSelectedGroup() >= 0) OpenSubsystemPicker(GetSelectedGroup()); });
    framework::CmdTarget::OnCommand(51204, [this] {
        if (GetSelectedGroup() >= 0 && GetSelectedMember() >= 0) RemoveMember(GetSelectedGroup(), GetSelectedMember());
    });
    framework::CmdTarget::OnCommand(51205, [this] { if (GetSelectedGroup() >= 0) EditCommonGroups(GetSelectedGroup()); });
    framework::CmdTarget::OnCommand(51206, [this] {
        // The import result is kDeclined, 0 for a failure, or any other value for success. The
        // wait cursor's scope ends before any message box appears.
        int ok = 0;
        {
            project::WaitCursor wait;
            ok = CProjectManager(m_pProject).ImportPartsList();
        }
        // A cancelled file dialog or No at the question before the read is the
        // user's choice: nothing changed, nothing failed.
        if (ok == CProjectManager::kDeclined) return;
        if (!ok) {
            framework::MessageBoxId(IDS_OPERATION_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
            return;
        }
        // The groups may have changed, so the table is rebuilt and leaving will run the Base
        // update.
        FillGroupList();
        m_Changed = true;
    });
    framework::CmdTarget::OnCommand(51207, [this] {
        // Exporting leaves the groups as they are, so m_Changed stays untouched; only a result of
        // 0 is reported.
        if (CProjectManager(m_pProject).ExportPartsList() == 0)
            framework::MessageBoxId(IDS_OPERATION_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
    });
    framework::CmdTarget::OnCommand(1153, [this] { ExportToExcel(); });
    FillGroupList();
    // The note says why nothing can be changed; it shows only when that is so.
    if (auto* note = findChild<QLabel*>(QStringLiteral("label4"))) note->setVisible(m_ReadOnly);
    // In read-only mode commands 51201 through 51206 are disabled, while both exports (51207,
    // 1153) stay usable. OK is enabled, and OnOK then closes without any update.
    if (m_ReadOnly) {
        for (int id = 51201; id <= 51206; ++id)
            if (QWidget* w = GetDlgItem(id)) w->setEnabled(false);
        if (QWidget* ok = GetDlgItem(IDOK)) ok->setEnabled(true);
    }
    return true;
}

// grouped tells whether a group is shown. Add is always on, delete and pick need a group, and
// remove stays off until a member row becomes current. Editing shared groups needs the selected
// group to be stand-alone (commonIndex -1). Read-only editors return first so everything stays
// disabled.
void CDlgSetPartsGroup::EnableCommands(bool grouped) {
    if (m_ReadOnly) return;
    const int group = GetSelectedGroup();
    const bool standsAlone = grouped && group >= 0 && m_pProject->GetPart(group)->commonIndex == -1;
    const std::pair<int, bool> states[] = {
        {51201, true}, {51202, grouped}, {51203, grouped}, {51204, false}, {51205, standsAlone}};
    for (const auto& [id, on] : states)
        if (QWidget* w = GetDlgItem(id)) w->setEnabled(on);
}

// Signals are blocked so that clearing and inserting rows never reaches ShowGroup. Only groups
// with commonIndex -1 are listed, and each row's UserRole keeps the project index. For example,
// with group 1 sharing group 0's parts, rows 0 and 1 hold indices 0 and 2.
void CDlgSetPartsGroup::FillGroupList() {
    const QSignalBlocker block(m_pGroupList);
    m_pGroupList->DeleteAllItems();
    m_pMemberList->clear();
    m_pCommonList->clear();
    int row = 0;
    for (int g = 0; g < m_pProject->GetPartCount(); ++g) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(g);
        if (part->commonIndex != -1) continue;
        m_pGroupList->InsertItem(row, Q(part->name));
        m_pGroupList->SetItemText(row, 1, Q(part->id));
        m_pGroupList->item(row, 0)->setData(Qt::UserRole, g);
        ++row;
    }
    // No row stays current, so every command that needs a group is disabled until the user picks
    // one.
    m_pGroupList->setCurrentCell(-1, -1);
    EnableCommands(false);
}

// Returns -1 when no row is current or the table is not built yet; otherwise it returns the
// project index stored on the name cell.
int CDlgSetPartsGroup::GetSelectedGroup() const {
    const int row = m_pGroupList ? m_pGroupList->currentRow() : -1;
    const QTableWidgetItem* item = row >= 0 ? m_pGroupList->item(row, 0) : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// A member row's UserRole is the plate index, not its position in the list.
int CDlgSetPartsGroup::GetSelectedMember() const {
    const QListWidgetItem* item = m_pMemberList ? m_pMemberList->currentItem() : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Setting the current cell to the row that is already current emits no change signal, so ShowGroup
// is called directly in that case.
bool CDlgSetPartsGroup::SelectGroup(int group) {
    for (int row = 0; row < m_pGroupList->rowCount(); ++row)
        if (m_pGroupList->item(row, 0)->data(Qt::UserRole).toInt() == group) {
            if (m_pGroupList->currentRow() == row) ShowGroup(row);
            else m_pGroupList->setCurrentCell(row, 0);
            return true;
        }
    return false;
}

void CDlgSetPartsGroup::ShowGroup(int row) {
    const QTableWidgetItem* item = m_pGroupList->item(row, 0);
    if (!item) return;
    const int group = item->data(Qt::UserRole).toInt();
    FillMemberList(group);
    FillCommonGroupList(group);
    HighlightGroup(group);
}

// The list starts with the group itself, and GetPartsOfCommon adds the groups sharing its parts.
// Plates that GetPlate does not find are left out. EnableCommands(true) at the end switches Remove
// off until a member is picked.
void CDlgSetPartsGroup::FillMemberList(int group) {
    m_pMemberList->clear();
    std::vector<int> groups{group};
    m_pProject->GetPartsOfCommon(group, groups);
    for (int g : groups)
        for (int plate : m_pProject->GetPart(g)->plates) {
            const TAG_SUBSYSTEM* record = m_pProject->GetPlate(plate);
            if (!record) continue;
            auto* entry = new QListWidgetItem(Q(record->name), m_pMemberList);
            entry->setData(Qt::UserRole, plate);
        }
    EnableCommands(true);
}

// For a sharing group the list shows the group it shares with; for a stand-alone group it shows
// the groups sharing its parts. The shared-group command stays enabled only in the second case.
void CDlgSetPartsGroup::FillCommonGroupList(int group) {
    m_pCommonList->clear();
    const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
    std::vector<int> groups;
    if (part->commonIndex != -1) groups.push_back(part->commonIndex);
    else m_pProject->GetPartsOfCommon(group, groups);
    for (int g : groups) {
        const TAG_PARTSGROUP* other = m_pProject->GetPart(g);
        if (!other) continue;
        auto* entry = new QListWidgetItem(Q(other->name), m_pCommonList);
        entry->setData(Qt::UserRole, g);
    }
    if (!m_ReadOnly)
        if (QWidget* w = GetDlgItem(51205)) w->setEnabled(part->commonIndex == -1);
}

// Highlights the group together with the groups sharing its parts, the same set the member list is
// built from.
void CDlgSetPartsGroup::HighlightGroup(int group) {
    std::vector<int> groups{group};
    m_pProject->GetPartsOfCommon(group, groups);
    CProjectManager(m_pProject).HighlightPartsGroups(groups);
}

// The loop ends only on an unused id. For example, with #UP01 and #UP02 taken it returns #UP03.
// %02d sets only a minimum width, so n = 100 gives #UP100.
std::string CDlgSetPartsGroup::MakeGroupId(const CTRELVAProject& project) {
    for (int n = 1;; ++n) {
        char id[32];
        std::snprintf(id, sizeof id, "#UP%02d", n);
        if (!project.FindPart(id)) return id;
    }
}

void CDlgSetPartsGroup::AddGroup() {
    CDlgAddPartsGroup dialog(m_pProject, this);
    // A cancelled naming dialog adds nothing and leaves m_Changed as it was.
    if (dialog.DoModal() != IDOK) return;
    TAG_PARTSGROUP record;
    record.id = MakeGroupId(*m_pProject);
    record.name = dialog.GetName();
    m_pProject->AddPart(std::move(record));
    FillGroupList();
    m_Changed = true;
    // The new group is the one the user works on next: select it and bring it into view.
    if (SelectGroup(m_pProject->GetPartCount() - 1))
        m_pGroupList->scrollToItem(m_pGroupList->currentItem());
}

void CDlgSetPartsGroup::DeleteGroup(int group) {
    const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
    if (!part) return;
    if (framework::MessageBoxId(IDS_CONFIRM_DELETE_GROUP, framework::MB_YESNO | framework::MB_ICONQUESTION, {part->name}) !=
        IDYES)
        return;
    // FillGroupList clears the selection afterwards, so no index from before the removal remains
    // selected.
    m_pProject->RemovePart(group);
    FillGroupList();
    m_Changed = true;
}

void CDlgSetPartsGroup::OpenSubsystemPicker(int group) {
    CDlgSelectSubsystem* picker = CDlgSelectSubsystem::OpenDialog(this);
    if (!picker) return;
    // UniqueConnection keeps a repeated opening from connecting the slot twice, which would add
    // each pick twice.
    connect(picker, &CDlgSelectSubsystem::SubsystemPicked, this, &CDlgSetPartsGroup::OnSubsystemSelected,
            Qt::UniqueConnection);
    // The request id lets OnSubsystemSelected ignore picks that were not made for this command.
    picker->SetRequestId(51203);
    picker->SetListType(SUBSYSTEM_PLATE);
    MarkUsedInPicker(group);
}

// Does nothing when no picker is open. Only the group's own plates are marked, not the plates of
// the groups sharing its parts.
void CDlgSetPartsGroup::MarkUsedInPicker(int group) {
    CDlgSelectSubsystem* picker = CDlgSelectSubsystem::Instance();
    if (!picker) return;
    CVmSubsystemTable names;
    CollectMemberNames(group, names);
    picker->MarkUsed(names);
}

void CDlgSetPartsGroup::CollectMemberNames(int group, CVmSubsystemTable& table) const {
    // The table is reset first, so the caller gets only this group's names even when passing a
    // filled table.
    table = CVmSubsystemTable();
    if (const TAG_PARTSGROUP* part = m_pProject->GetPart(group))
        for (int plate : part->plates)
            if (const TAG_SUBSYSTEM* record = m_pProject->GetPlate(plate)) table.Add(record->name);
}

void CDlgSetPartsGroup::OnSubsystemSelected(int wParam, int requestId) {
    // Cancelling closes the picker; a pick counts only with request id 51203.
    if (wParam == dialogs::SUBSYSTEM_PICK_CANCELLED) {
        CDlgSelectSubsystem::CloseDialog();
        return;
    }
    if (wParam == dialogs::SUBSYSTEM_PICKED && requestId == 51203) AddPickedSubsystem();
}

// The picker's selected index is taken as a plate index. A plate already in this group changes
// nothing. Otherwise it is moved here, and the picker is marked again so the new plate shows as
// used.
void CDlgSetPartsGroup::AddPickedSubsystem() {
    const int group = GetSelectedGroup();
    CDlgSelectSubsystem* picker = CDlgSelectSubsystem::Instance();
    if (group < 0 || !picker) return;
    const int plate = picker->GetSelectedIndex();
    if (plate < 0) return;
    const int holding = FindGroupOfSubsystem(plate);
    if (holding == group) return;
    MoveSubsystem(plate, group, holding);
    FillMemberList(group);
    if (QWidget* ok = GetDlgItem(IDOK)) ok->setEnabled(true);
    MarkUsedInPicker(group);
    m_Changed = true;
}

// Returns the first group whose plates contain the plate, or -1 when none holds it.
int CDlgSetPartsGroup::FindGroupOfSubsystem(int plate) const {
    for (int g = 0; g < m_pProject->GetPartCount(); ++g)
        if (Holds(m_pProject->GetPart(g)->plates, plate)) return g;
    return -1;
}

// The message appears only when removal from the old group succeeded. The plate is added to the
// target even when no group held it or the removal was refused.
void CDlgSetPartsGroup::MoveSubsystem(int plate, int target, int holding) {
    const TAG_PARTSGROUP* to = m_pProject->GetPart(target);
    if (!to) return;
    if (holding >= 0 && m_pProject->RemovePartPlate(holding, plate))
        framework::MessageBoxId(IDS_PLATE_MOVED, framework::MB_OK | framework::MB_ICONINFORMATION,
                                {m_pProject->GetPlate(plate)->name, m_pProject->GetPart(holding)->name, to->name});
    m_pProject->AddPartPlate(target, plate);
}

void CDlgSetPartsGroup::RemoveMember(int group, int plate) {
    const TAG_SUBSYSTEM* record = m_pProject->GetPlate(plate);
    if (!m_pProject->GetPart(group) || !record) return;
    if (framework::MessageBoxId(IDS_CONFIRM_REMOVE_MEMBER, framework::MB_YESNO | framework::MB_ICONQUESTION,
                                {record->name}) != IDYES)
        return;
    if (!m_pProject->RemovePartPlate(group, plate)) return;  // a sharing group's plate
    FillMemberList(group);
    if (QWidget* ok = GetDlgItem(IDOK)) ok->setEnabled(true);
    MarkUsedInPicker(group);
    m_Changed = true;
}

// A confirmed edit marks the document modified without setting m_Changed, so that edit alone does
// not make leaving run the Base update. The table is rebuilt even after Cancel, and the selection
// is cleared either way.
void CDlgSetPartsGroup::EditCommonGroups(int group) {
    CDlgSelCommonPartsGroup dialog(m_pProject, group, this);
    if (dialog.DoModal() == IDOK) {
        FillCommonGroupList(group);
        if (QWidget* ok = GetDlgItem(IDOK)) ok->setEnabled(true);
        project::GetProjectServices().SetDocumentModified();
    }
    FillGroupList();
}

void CDlgSetPartsGroup::OnRename(const EndLabelEdit& info) {
    // Empty text or an edit outside any row is ignored. Duplicates are checked against the other
    // rows' shown names, that is, against stand-alone groups only.
    if (!info.text || info.text->isEmpty() || info.row < 0) return;
    for (int row = 0; row < m_pGroupList->rowCount(); ++row)
        if (row != info.row && m_pGroupList->GetItemText(row, 0) == *info.text) {
            framework::MessageBoxId(IDS_GROUP_NAME_DUPLICATE, framework::MB_OK | framework::MB_ICONEXCLAMATION);
            return;
        }
    const QTableWidgetItem* item = m_pGroupList->item(info.row, 0);
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    // The table text changes only after the project accepted the index. The rename marks the
    // document modified but does not set m_Changed.
    if (!m_pProject->GetPart(index)) return;
    // The group's limits and results are keyed by "<id> <name>": they follow the name.
    m_pProject->RenamePart(index, info.text->toStdString());
    m_pGroupList->SetItemText(info.row, 0, *info.text);
    project::GetProjectServices().SetDocumentModified();
}

// For example, "PartsList.xls" becomes "PartsList.xlsx", and a name without an extension gets
// ".xlsx" appended.
std::string CDlgSetPartsGroup::PartsListWorkbookPath(const std::string& chosen) {
    std::filesystem::path path(chosen);
    path.replace_extension(".xlsx");
    return path.string();
}

// The filter accepts any .xls* name, but the workbook is always written as .xlsx.
void CDlgSetPartsGroup::ExportToExcel() {
    framework::FileDialogRequest request;
    request.open = false;
    request.fileName = Q(GetProjectDirectory() + "/PartsList");
    request.filter = QStringLiteral("Excel File (*.xls*)|*.xls*||");
    request.defaultSuffix = QStringLiteral("xlsx");
    request.overwritePrompt = true;
    const QStringList chosen = framework::FileDialogs().Run(request, this);
    if (chosen.isEmpty()) return;
    // The dialog asked about the name typed; the workbook goes under another
    // name when the typed extension was not ".xlsx".
    const std::string target = PartsListWorkbookPath(chosen.front().toStdString());
    // The dialog's overwrite prompt covered only the typed name. The extra question is asked only
    // when the real target differs and already exists.
    if (target != chosen.front().toStdString() && std::filesystem::exists(target) &&
        framework::MessageBoxId(IDS_ASK_REPLACE_FILE, framework::MB_YESNO | framework::MB_ICONEXCLAMATION, {target}) !=
            IDYES)
        return;
    CExcelWrapper excel;
    excel.CreateApplication(false);
    excel.OpenWorkbook(nullptr);
    excel.AddSheet("Sheet1", 0);
    excel.SetCellText(2, 2, "Part No");
    excel.SetCellText(2, 3, "Part Name");
    // Every group is written, sharing ones included, in project order: group g goes to row 3 + g,
    // so group 0 lands on row 3 under the headings on row 2.
    for (int g = 0; g < m_pProject->GetPartCount(); ++g) {
        excel.SetCellText(3 + g, 2, m_pProject->GetPart(g)->id);
        excel.SetCellText(3 + g, 3, m_pProject->GetPart(g)->name);
    }
    excel.SetColumnWidth(3, 30);
    const bool saved = excel.SaveWorkbook(target.c_str(), 51);
    if (!saved) framework::MessageBox(excel.FailureText(), framework::MB_OK | framework::MB_ICONEXCLAMATION);
    // The workbook is closed unsaved and the application ended whether or not the save worked, so
    // a failed save leaves no instance behind.
    excel.CloseWorkbook(false, nullptr);
    excel.Terminate();
}

// completeStep is true only from OnOK. changed is captured first because success clears m_Changed
// and the hint still depends on it. A cancel ends up like a failure: UserCancelled is caught,
// updated stays 0, and the function returns false. With no changes, OnOK still raises the stage
// and sends the hint, while the close box simply returns true.
bool CDlgSetPartsGroup::BringInLine(bool completeStep) {
    const bool changed = m_Changed;
    if (changed) {
        int updated = 0;
        try {
            // Leaving meanwhile asks about this computation, saying what its cancel leaves.
            shell::LongOperation running(shell::LongOperation::What::PartsGroupUpdate);
            updated = CProjectManager(m_pProject).UpdatePartsGroups();
        } catch (const model::UserCancelled&) {
            // No modeller or no working copy: the manager has said so.
        }
        // The edited groups are the project's either way.
        project::GetProjectServices().SetDocumentModified();
        if (!updated) {
            // The update changed nothing of the Base: the changes stay to be
            // brought in line, and the user learns what stays.
            m_NotInLine = true;
            // Success later clears this again, so only a project whose last update failed is
            // remembered.
            s_NotInLine = m_pProject;
            framework::MessageBoxId(IDS_PARTS_GROUPS_NOT_IN_LINE, framework::MB_OK | framework::MB_ICONEXCLAMATION);
            return false;
        }
        m_Changed = false;
        m_NotInLine = false;
        s_NotInLine = nullptr;
    }
    if (completeStep) m_pProject->RaiseStage(24);
    if (completeStep || changed) project::GetProjectServices().UpdateDocumentViews(static_cast<int>(shell::HINT_PROJECT_CHANGED));
    return true;
}

// A read-only editor closes straight away, with no update and no stage raise.
void CDlgSetPartsGroup::OnOK() {
    if (!m_ReadOnly && !BringInLine(true)) return;
    CloseDialog();
}

// The picker serves only this editor's selected group, so it is closed together with it, and the
// highlight is reset.
void CDlgSetPartsGroup::OnFinalClose() {
    CProjectManager(m_pProject).ResetHighlight();
    CDlgSelectSubsystem::CloseDialog();
}
