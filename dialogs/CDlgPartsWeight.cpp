/*
 * Edits the TL weight of each parts group and its AC weight per cavity in a grid of one row per
 * (part, cavity) active entry, reading values from the process when one is set and from the
 * project otherwise. FillGrid folds groups whose commonIndex names a leading part into that
 * leader's m_Rows entry and writes each row's m_Rows index plus one in column 0. StoreGrid and
 * OnGridSelect read that number back through EntryNumber to find the row. FillGridFromProcess
 * lists the case's selected parts unfolded and numbered by active-entry index. In mirror mode left
 * rows are hidden and AC edits are copied onto the partner row.
 */
#include "dialogs/CDlgPartsWeight.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QAbstractButton>

#include <algorithm>
#include <tuple>

namespace {

constexpr int kColId = 1, kColName = 2;

// The (part, cavity) of active entry i.
std::pair<int, int> ActiveEntry(const CTRELVAProject& project, size_t i) {
    // Active entry i is an index into m_ActiveEntries, which in turn indexes the parallel
    // m_EntryParts and m_EntryCavities arrays.
    const auto k = static_cast<size_t>(project.m_ActiveEntries[i]);
    return {project.m_EntryParts[k], project.m_EntryCavities[k]};
}

}  // namespace

CDlgPartsWeight::CDlgPartsWeight(QWidget* owner) : WeightEditor(owner, IDS_TITLE_PARTS_WEIGHT) {}

void CDlgPartsWeight::InitControls() {
    // Command 1157 is the mirror check box; it does nothing once the shown process has left the
    // project.
    framework::CmdTarget::OnCommand(1157, [this] { if (CheckProcessAlive()) OnMirrorCheck(); });
}

void CDlgPartsWeight::BuildCommonParts() {
    // Rows are rebuilt from scratch, so an earlier build never leaves stale members behind.
    m_Rows.clear();
    const size_t active = m_pProject->m_ActiveEntries.size();
    // The first pass adds one row per calculated leading entry (commonIndex -1), each listing only
    // its own part as a member.
    for (size_t i = 0; i < active; ++i) {
        const auto [part, cavity] = ActiveEntry(*m_pProject, i);
        const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
        if (group->calcFlag && group->commonIndex == -1) m_Rows.push_back({part, cavity, -1, {part}});
    }
    // This pass runs only after every leader row exists, so each folded member is handed to
    // AddCommonMember while its leader's rows are already in m_Rows.
    for (size_t i = 0; i < active; ++i) {
        const auto [part, cavity] = ActiveEntry(*m_pProject, i);
        const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
        if (group->calcFlag && group->commonIndex != -1)
            dialogs::AddCommonMember(m_Rows, dialogs::RowKey::Cavity, group->commonIndex, part, cavity);
    }
}

bool CDlgPartsWeight::IsMirroredRow(int group, int cavity, int side) const {
    return dialogs::IsMirroredRow(*m_pProject, m_Rows, dialogs::RowKey::Cavity, group, cavity, side);
}

int CDlgPartsWeight::FindNameInList(int group, const std::string& cavityName) const {
    return dialogs::FindNameInList(*m_pProject, m_Rows, dialogs::RowKey::Cavity, group, cavityName);
}

int CDlgPartsWeight::FindMirroredItem(int group, int cavity) const {
    return dialogs::FindMirroredItem(*m_pProject, m_Rows, dialogs::RowKey::Cavity, group, cavity);
}

void CDlgPartsWeight::SetupGrid() {
    // The grid is sized for every active entry, which can be more rows than FillGrid writes when
    // parts are folded or mirrored.
    const int rows = static_cast<int>(m_pProject->m_ActiveEntries.size());
    ApplyCommonLayout(rows, 5);
    m_pGrid->SetFrozenRows(0);
    m_pGrid->SetFrozenCols(2);
    m_pGrid->SetColWidth(kColId, 50);
    m_pGrid->SetColWidth(kColName, 200);
    m_pGrid->SetColWidth(kColTl, 70);
    m_pGrid->SetColWidth(kColCavity, 150);
    m_pGrid->SetColWidth(kColAc, 70);
    // With no active entries the range from row 1 to row 0 would be inverted, so styling is
    // skipped.
    if (rows > 0) {
        m_pGrid->SetStyleRange(grid::CellRange::Cells(1, kColId, rows, kColName), m_TextStyle);
        m_pGrid->SetStyleRange(grid::CellRange::Cells(1, kColTl, rows, kColTl), m_WeightStyle);
        m_pGrid->SetStyleRange(grid::CellRange::Cells(1, kColCavity, rows, kColCavity), m_TextStyle);
        m_pGrid->SetStyleRange(grid::CellRange::Cells(1, kColAc, rows, kColAc), m_WeightStyle);
    }
    // The parts-group heading in row 0 spans the id and name columns.
    m_pGrid->SetCoveredCells(grid::CellRange::Cells(0, kColId, 0, kColName));
}

void CDlgPartsWeight::WriteControlTexts() { SetDlgItemText(1157, framework::LoadString(IDS_MIRROR_LEFT_RIGHT)); }

void CDlgPartsWeight::WriteHeadings() {
    m_pGrid->SetValue(0, kColId, framework::LoadString(IDS_COLUMN_PARTS_GROUP));
    m_pGrid->SetValue(0, kColTl, QStringLiteral("TL Weight"));
    m_pGrid->SetValue(0, kColCavity, QStringLiteral("Cavity"));
    m_pGrid->SetValue(0, kColAc, QStringLiteral("AC Weight"));
}

void CDlgPartsWeight::CoverRun(int first, int last) {
    CoverGroupRows(first, last);
    // The TL weight belongs to the part rather than the cavity, so one cell covers the whole run;
    // a one-row run needs no cover.
    if (last > first) m_pGrid->SetCoveredCells(grid::CellRange::Cells(first, kColTl, last, kColTl));
}

void CDlgPartsWeight::WriteRow(int gridRow, int number, int part, int cavity) {
    const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
    m_pGrid->SetValue(gridRow, 0, QString::number(static_cast<long>(number)));
    m_pGrid->SetValue(gridRow, kColId, Q(group->id));
    m_pGrid->SetValue(gridRow, kColName, Q(group->name));
    m_pGrid->SetValue(gridRow, kColCavity, Q(dialogs::SubsystemName(*m_pProject, dialogs::RowKey::Cavity, cavity)));
    if (m_pProcess) {
        // The flat flags are ints, and comparing with 0 turns them into the bool WriteWeightCell
        // takes.
        WriteWeightCell(gridRow, kColTl, m_pProcess->IsPartsWeightFlat(part) != 0, m_pProcess->GetPartsWeightValue(0, part));
        WriteWeightCell(gridRow, kColAc, m_pProcess->IsPartCavityWeightFlat(part, cavity) != 0,
                        m_pProcess->GetPartCavityWeightValue(0, part, cavity));
    } else {
        WriteWeightCell(gridRow, kColTl, m_pProject->IsPartsWeightFlat(part) != 0, m_pProject->GetPartsWeightValue(0, part));
        WriteWeightCell(gridRow, kColAc, m_pProject->IsPartCavityWeightFlat(part, cavity) != 0,
                        m_pProject->GetPartCavityWeightValue(0, part, cavity));
    }
}

void CDlgPartsWeight::FillGrid() {
    BuildCommonParts();
    int gridRow = 1;
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        const COMMONPART& row = m_Rows[i];
        // Only the left row of a mirrored pair is hidden; its right partner stays and stands for
        // both.
        if (m_Mirror && IsMirroredRow(row.group, row.cavity, CGfxUtil::kSideLeft)) continue;
        NextGroupRow(gridRow, m_pProject->GetPart(row.group)->id);
        // The leading group's TL weight and the first member's (the leader's) cavity weight.
        WriteRow(gridRow++, static_cast<int>(i) + 1, row.group, row.cavity);
    }
    // Closes the last part's run at the last row written; with no rows written this passes 0.
    EndGroupRuns(gridRow - 1);
}

void CDlgPartsWeight::FillGridFromProcess() {
    // Every selected part of the case on its own rows (no folding, no mirror),
    // and these are the rows a workbook of the case exports.
    m_Rows.clear();
    const std::vector<int>& selected = m_pProcess->GetSelectedParts();
    int gridRow = 1;
    for (size_t i = 0; i < m_pProject->m_ActiveEntries.size(); ++i) {
        const auto [part, cavity] = ActiveEntry(*m_pProject, i);
        if (std::find(selected.begin(), selected.end(), part) == selected.end()) continue;
        NextGroupRow(gridRow, m_pProject->GetPart(part)->id);
        // The number written here is the active-entry index plus one, not an m_Rows index.
        WriteRow(gridRow++, static_cast<int>(i) + 1, part, cavity);
        // Each pushed row has only its own part as a member, so a store through it touches that
        // part alone.
        m_Rows.push_back({part, cavity, -1, {part}});
    }
    EndGroupRuns(gridRow - 1);
    LockWeightColumns(kColTl, kColAc);
}

void CDlgPartsWeight::StoreGrid() {
    // Outside edit mode the grid shows process values, which are never written back.
    if (!IsEditMode()) return;
    int lastGroup = -1;
    for (int gridRow = 1; gridRow <= m_pGrid->GetRowCount(); ++gridRow) {
        const int n = EntryNumber(gridRow);
        // Rows whose number does not name an m_Rows entry are skipped, including unused rows
        // beyond the last one written.
        if (n < 1 || n > static_cast<int>(m_Rows.size())) continue;
        const COMMONPART& row = m_Rows[static_cast<size_t>(n - 1)];
        // The TL cell is shared by a group's run, so it is stored once per run. For example, rows
        // of group 3 at cavities 7 and 8 store TL from the first row only.
        if (row.group != lastGroup) {
            if (const auto tl = ReadChangedWeight(gridRow, kColTl)) StorePartWeight(row.group, *tl);
            lastGroup = row.group;
        }
        if (const auto ac = ReadChangedWeight(gridRow, kColAc)) StoreItemWeight(n - 1, *ac);
        // The hidden partner follows the shown row, also when it was not edited.
        if (const auto ac = ReadWeight(gridRow, kColAc)) StoreItemWeightMirrored(row.group, row.cavity, *ac);
    }
}

void CDlgPartsWeight::StorePartWeight(int group, double value) {
    for (size_t i = 0; i < m_pProject->m_ActiveEntries.size(); ++i) {
        const int part = ActiveEntry(*m_pProject, i).first;
        // commonIndex holds the leading part's number, so this sets the leader and every part
        // folded into it. A part with several cavities is simply set once per entry.
        if (part == group || m_pProject->GetPart(part)->commonIndex == group) m_pProject->SetPartsWeight(part, value);
    }
}

void CDlgPartsWeight::StoreItemWeight(int row, double value) {
    // The row is an m_Rows index, and at() throws if it is out of range.
    const COMMONPART& r = m_Rows.at(static_cast<size_t>(row));
    for (int member : r.members) m_pProject->SetPartCavityWeight(member, r.cavity, value);
}

void CDlgPartsWeight::StoreItemWeightMirrored(int group, int cavity, double value) {
    if (!m_Mirror) return;
    // A negative result means the cavity has no mirrored partner, so nothing more is stored.
    const int row = FindMirroredItem(group, cavity);
    if (row >= 0) StoreItemWeight(row, value);
}

void CDlgPartsWeight::OnGridSelect(int gridRow, int col) {
    // Row 0 is the heading, and a row without a number is ignored.
    const int n = gridRow >= 1 ? EntryNumber(gridRow) : 0;
    if (n < 1) return;
    int part = -1, cavity = -1;
    // In edit mode column 0 numbers m_Rows entries; otherwise, as in FillGridFromProcess, it
    // numbers active entries.
    if (IsEditMode()) {
        if (n > static_cast<int>(m_Rows.size())) return;
        part = m_Rows[static_cast<size_t>(n - 1)].group;
        cavity = m_Rows[static_cast<size_t>(n - 1)].cavity;
    } else {
        if (n > static_cast<int>(m_pProject->m_ActiveEntries.size())) return;
        std::tie(part, cavity) = ActiveEntry(*m_pProject, static_cast<size_t>(n - 1));
    }
    // A click in the cavity or AC column highlights cavities; a click in any column before them
    // highlights the part group.
    if (col >= kColCavity) HighlightRow(part, cavity);
    else HighlightPart(part);
}

void CDlgPartsWeight::HighlightRow(int group, int cavity) {
    std::vector<int> cavities{cavity};
    if (m_Mirror && !m_Rows.empty()) {
        const int row = FindMirroredItem(group, cavity);
        // In mirror mode the hidden left partner is highlighted along with the shown cavity.
        if (row >= 0) cavities.push_back(m_Rows[static_cast<size_t>(row)].cavity);
    }
    CProjectManager(m_pProject).HighlightCavities(cavities);
}

void CDlgPartsWeight::HighlightPart(int group) {
    std::vector<int> parts;
    for (size_t i = 0; i < m_pProject->m_ActiveEntries.size(); ++i) {
        const int part = ActiveEntry(*m_pProject, i).first;
        // Highlights the group together with every part folded into it, matching what a TL edit
        // sets.
        if (part == group || m_pProject->GetPart(part)->commonIndex == group) parts.push_back(part);
    }
    CProjectManager(m_pProject).HighlightPartsGroups(parts);
}

void CDlgPartsWeight::OnMirrorCheck() {
    if (!IsEditMode()) return;
    const auto* box = Item<QAbstractButton>(1157);
    // A missing check box counts as unchecked. The rebuild then shows or hides the left rows.
    m_Mirror = box && box->isChecked();
    Rebuild();
}

// The workbook gets the current rows, and mirroring applies to the export only in edit mode.
void CDlgPartsWeight::BeforeExport() { m_Excel.SetRows(&m_Rows, IsEditMode() && m_Mirror); }

int CDlgPartsWeight::ImportText() { return CProjectManager(m_pProject).ImportPartsWeight(); }
int CDlgPartsWeight::ExportText(const std::function<void()>& chosen) {
    return CProjectManager(m_pProject).ExportPartsWeight(chosen);
}
