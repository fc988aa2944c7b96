/*
 * Builds the manual TL/AC editor window and connects its bar to the document. Creation lays out
 * one table and graph pair per row, fills the bar's lists and shows row 0. A choice in a list
 * becomes a document selection, followed by one HINT_PROJECT_CHANGED broadcast that redraws the
 * views. The cavity and leak lists depend on the chosen parts group and are refilled whenever it
 * changes. When the bar is reloaded, every list is refilled without changing the document's
 * choices. Calculate and Apply go to the document, and the bar's buttons take their state and
 * colours from it.
 */
#include "windows/manual/CManualTlAcFrame.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ProjectRecords.h"
#include "platform/framework/Controls.h"
#include "resources/resource.h"
#include "shell/ShellIds.h"
#include "shell/ShellSeams.h"
#include "shell/ShellUtil.h"
#include "shell/StepColours.h"
#include "shell/widgets/CColorButton.h"
#include "windows/manual/CManualGraphView.h"
#include "windows/manual/CManualTableView.h"
#include "windows/manual/CManualTlAcDoc.h"

#include <QAbstractButton>
#include <QComboBox>

namespace {

constexpr int kTableWidth = 480;
// The bar's row buttons, by row.
constexpr int kRowButtons[] = {IDC_ROW_TL, IDC_ROW_AC, IDC_ROW_STTL, IDC_ROW_MANUAL_PANEL_DLF, IDC_ROW_MANUAL_SIP_DLF,
                               IDC_ROW_LEAK};

template <class T, class G>
CRowFrame::Row MakeRow()
{
    return {CRowFrame::MakeView<T>, CRowFrame::MakeView<G>};
}

QString Str(const std::string& s) { return QString::fromStdString(s); }

// Selects the item whose data is `data` (none when no item has it).
void SelectData(QComboBox* combo, int data) { combo->setCurrentIndex(combo->findData(data)); }

}  // namespace

CManualTlAcFrame::CManualTlAcFrame()
{
    // Button i shows row i, and only the shown row's button is checked. When there is no leak row
    // there are 5 rows, so the leak button's index 5 is ignored by ShowRow.
    for (int row = 0; row < static_cast<int>(std::size(kRowButtons)); ++row) {
        OnCommand(kRowButtons[row], [this, row] { ShowRow(row); });
        OnUpdateCommand(kRowButtons[row], [this, row](framework::CmdUI& ui) { ui.SetCheck(shownRow_ == row ? 1 : 0); });
    }
    OnCommand(IDC_MANUAL_CALCULATE, [this] { OnCalculate(); });
    OnCommand(IDC_MANUAL_APPLY, [this] { OnApply(); });
    OnUpdateCommand(IDC_MANUAL_APPLY, [this](framework::CmdUI& ui) { OnUpdateApply(ui); });
    OnUpdateCommand(IDC_MANUAL_CALCULATE, [this](framework::CmdUI& ui) { ui.Enable(doc_ && doc_->IsEditable()); });
    OnCommand(ID_MODIFY_PARTS_LIST, [this] { OnModPartsList(); });
    OnComboSelected(IDC_MANUAL_PARTS_GROUP, [this] { OnSelPartsGroup(); });
    for (int id : {IDC_MANUAL_CAVITY, IDC_MANUAL_STIN_PLATE, IDC_MANUAL_LEAK})
        OnComboSelected(id, [this, id] { OnSelCombo(id); });
}

// Prefers the manual case the document is bound to. Falls back to the project's current case when
// the document has none, and returns null without a document or project.
CProcess* CManualTlAcFrame::EditedProcess() const
{
    if (!doc_) return nullptr;
    if (CProcess* manual = doc_->GetManualProcess()) return manual;
    return doc_->GetProject() ? doc_->GetProject()->GetProcess(PROC_CURRENT) : nullptr;
}

// A leak row needs a case, at least one leak in the project and a case that does not exclude
// leaks.
bool CManualTlAcFrame::HasLeakRow() const
{
    const CProcess* process = EditedProcess();
    return process && doc_->GetProject()->GetLeakCount() > 0 && process->GetExcludeLeaks() == 0;
}

// doc_ must be set first because EditedProcess reads it. leakRow_ must be known before the layout
// is built and before InitBar hides the leak controls. The lists are filled with select=true, so
// the document receives the first group, cavity, leak and plate.
bool CManualTlAcFrame::OnCreateClient(framework::Document* document, framework::DocTemplate*)
{
    doc_ = dynamic_cast<CManualTlAcDoc*>(document);
    if (!doc_ || !doc_->GetProject()) return false;
    const CProcess* process = EditedProcess();
    const bool il = process && process->GetKind() == ET_PROCESS_MANUAL_IL;
    // Set only here, so leaks added or excluded later do not add or remove the row while this
    // window is open.
    leakRow_ = HasLeakRow();
    Layout layout{IDD_MANUAL_BAR, kTableWidth, {}};
    layout.rows.push_back(il ? MakeRow<CManualILTableView, CManualILGraphView>()
                             : MakeRow<CManualTLTableView, CManualTLGraphView>());
    layout.rows.push_back(MakeRow<CManualACTableView, CManualACGraphView>());
    layout.rows.push_back(MakeRow<CManualStTlTableView, CManualStTlGraphView>());
    layout.rows.push_back(MakeRow<CManualPanelTableView, CManualPanelGraphView>());
    layout.rows.push_back(MakeRow<CManualSipTableView, CManualSipGraphView>());
    if (leakRow_) layout.rows.push_back(MakeRow<CManualLeakTableView, CManualLeakGraphView>());
    if (!CreateRows(document, std::move(layout))) return false;
    InitBar();
    FillPartsGroupCombo(true);
    FillPanelCombo(true);
    ShowRow(0);
    return true;
}

// Runs at creation and again on each bar reload, because a reloaded bar has fresh controls with
// their default text and visibility.
void CManualTlAcFrame::InitBar()
{
    const CProcess* process = EditedProcess();
    if (QWidget* tl = BarControl(IDC_ROW_TL))
        framework::SetControlText(tl, process && process->GetKind() == ET_PROCESS_MANUAL_IL ? QStringLiteral("IL")
                                                                                            : QStringLiteral("TL"));
    for (int id : {IDC_ROW_LEAK, IDC_MANUAL_LEAK_LABEL, IDC_MANUAL_LEAK})
        if (QWidget* w = BarControl(id)) w->setVisible(leakRow_);
    UpdateBar();
}

// Uses select=false so the reloaded lists show the document's current choices instead of resetting
// them.
void CManualTlAcFrame::OnBarLoaded()
{
    InitBar();
    FillPartsGroupCombo(false);
    FillPanelCombo(false);
}

void CManualTlAcFrame::ShowRow(int row)
{
    // Indexes outside the rows built at creation are ignored.
    if (row < 0 || row >= GetRowCount()) return;
    shownRow_ = row;
    ShowRows({row});
    UpdateBar();
}

// ---- the lists ------------------------------------------------------------------

void CManualTlAcFrame::FillPartsGroupCombo(bool select)
{
    // Each item's data is the group index g. With an empty project the list stays empty and the
    // document's selection is left as it was.
    QComboBox* combo = BarCombo(IDC_MANUAL_PARTS_GROUP);
    if (!combo) return;
    const CTRELVAProject* project = doc_->GetProject();
    combo->clear();
    // Same-named groups (a door's glass front and rear) carry their id.
    for (int g = 0; g < project->GetPartCount(); ++g) combo->addItem(shell::PartsGroupLabel(*project, g), g);
    if (!select) {
        // A choice the list no longer holds gives index -1, meaning no item is shown.
        SelectData(combo, doc_->GetPartsGroup());
        FillCavityCombo(doc_->GetPartsGroup(), false);
        FillLeakCombo(doc_->GetPartsGroup(), false);
        return;
    }
    if (combo->count() == 0) return;
    combo->setCurrentIndex(0);
    const int group = combo->itemData(0).toInt();
    doc_->SelectPartsGroup(group);
    // The cavity and leak lists are refilled for the new group and push their first items into the
    // document.
    FillCavityCombo(group, true);
    FillLeakCombo(group, true);
}

void CManualTlAcFrame::FillCavityCombo(int group, bool select)
{
    QComboBox* combo = BarCombo(IDC_MANUAL_CAVITY);
    if (!combo) return;
    const CTRELVAProject* project = doc_->GetProject();
    combo->clear();
    // The group's cavities in the order of the absorbing entries.
    for (int entry : project->m_ActiveEntries) {
        const auto e = static_cast<std::size_t>(entry);
        // Entries outside either parallel vector, or belonging to another group, are skipped. An
        // entry whose cavity has no record adds no item.
        if (e >= project->m_EntryParts.size() || e >= project->m_EntryCavities.size() || project->m_EntryParts[e] != group)
            continue;
        const int cavity = project->m_EntryCavities[e];
        if (const TAG_SUBSYSTEM* record = project->GetCavity(cavity)) combo->addItem(Str(record->name), cavity);
    }
    if (!select) {
        SelectData(combo, doc_->GetCavity());
        return;
    }
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    // A group without an absorbing entry has no cavity: the previous one must not stay.
    doc_->SelectCavity(combo->count() > 0 ? combo->itemData(0).toInt() : -1);
}

void CManualTlAcFrame::FillLeakCombo(int group, bool select)
{
    QComboBox* combo = BarCombo(IDC_MANUAL_LEAK);
    if (!combo) return;
    const CTRELVAProject* project = doc_->GetProject();
    std::vector<int> leaks;
    // No leaks are collected for a group that has no part record, so the list ends up empty and
    // disabled. CProjectManager takes a non-const project, hence the cast.
    if (project->GetPart(group)) CProjectManager(const_cast<CTRELVAProject*>(project)).GetLeaksOfPartsGroup(group, leaks);
    combo->clear();
    combo->setEnabled(!leaks.empty());
    for (int leak : leaks)
        if (const TAG_LEAK* record = project->GetLeak(leak))
            combo->addItem(Str(GetLeakDisplayName(*record, project)), leak);
    if (!select) {
        SelectData(combo, doc_->GetLeak());
        return;
    }
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    doc_->SelectLeak(combo->count() > 0 ? combo->itemData(0).toInt() : -1);
}

void CManualTlAcFrame::FillPanelCombo(bool select)
{
    // The plates come from the whole project, not from the group. This list is therefore filled
    // only at creation and on bar reload.
    QComboBox* combo = BarCombo(IDC_MANUAL_STIN_PLATE);
    if (!combo) return;
    CTRELVAProject* project = doc_->GetProject();
    std::vector<int> plates;
    CProjectManager(project).GetInputPlates(plates);
    combo->clear();
    combo->setEnabled(!plates.empty());
    for (int plate : plates)
        if (const TAG_SUBSYSTEM* record = project->GetPlate(plate)) combo->addItem(Str(record->name), plate);
    if (!select) {
        SelectData(combo, doc_->GetPanel());
        return;
    }
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    doc_->SelectPanel(combo->count() > 0 ? combo->itemData(0).toInt() : -1);
}

void CManualTlAcFrame::OnSelPartsGroup()
{
    QComboBox* combo = BarCombo(IDC_MANUAL_PARTS_GROUP);
    if (!combo || combo->currentIndex() < 0) return;
    const int group = combo->currentData().toInt();
    // The cavity and leak lists are refilled first, each selecting its first item in the document.
    // The group itself follows, and one broadcast then redraws every view with all four selections
    // consistent.
    FillCavityCombo(group, true);
    FillLeakCombo(group, true);
    doc_->SelectPartsGroup(group);
    doc_->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CManualTlAcFrame::OnSelCombo(int id)
{
    QComboBox* combo = BarCombo(id);
    // A list emptied by clear() reports index -1, and that is ignored.
    if (!combo || combo->currentIndex() < 0) return;
    const int data = combo->currentData().toInt();
    // The three lists share this handler, and the control id picks which selection changes.
    if (id == IDC_MANUAL_CAVITY) doc_->SelectCavity(data);
    if (id == IDC_MANUAL_STIN_PLATE) doc_->SelectPanel(data);
    if (id == IDC_MANUAL_LEAK) doc_->SelectLeak(data);
    doc_->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

// ---- Calculate and Apply ----------------------------------------------------------

void CManualTlAcFrame::OnCalculate()
{
    // The result is not used here. The bar is refreshed so the buttons' colours follow the new
    // computed state.
    doc_->Calculate();
    UpdateBar();
}

void CManualTlAcFrame::OnApply()
{
    // A failed save keeps the window.
    if (doc_->Apply()) close();
}

void CManualTlAcFrame::OnUpdateApply(framework::CmdUI& ui)
{
    // Example: an editable case that is not yet computed shows Calculate in the current-step
    // colour and Apply as unavailable and disabled. After a successful Calculate, Calculate shows
    // as done and Apply becomes current and enabled. Once the case is no longer editable,
    // Calculate is disabled and computed is false.
    auto* calculate = qobject_cast<CColorButton*>(BarControl(IDC_MANUAL_CALCULATE));
    auto* apply = qobject_cast<CColorButton*>(BarControl(IDC_MANUAL_APPLY));
    const bool editable = doc_ && doc_->IsEditable();
    const bool computed = editable && doc_->IsComputed();
    if (calculate) {
        calculate->setEnabled(editable);
        calculate->SetColor(Qt::black, computed ? shell::kStepDone : shell::kStepCurrent);
    }
    if (apply) apply->SetColor(Qt::black, computed ? shell::kStepCurrent : shell::kStepUnavailable);
    ui.Enable(computed);
}

void CManualTlAcFrame::OnModPartsList()
{
    // The dialog is opened for the edited case, then told which case it edits. EditedProcess is
    // evaluated separately for each call.
    shell::Dialogs().OpenModPartsList(this, EditedProcess());
    shell::Dialogs().SetModPartsListProcess(EditedProcess());
}
