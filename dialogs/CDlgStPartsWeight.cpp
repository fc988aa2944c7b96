/*
 * Edits the weights of parts groups and of structural input plates in a grid set up by
 * WeightEditor. The constructor loads the project's input plates and its plate/group pairs, kept
 * as parallel vectors. In edit mode FillGrid builds m_Rows from the pairs and writes those rows on
 * the left and the input plates on the right; for a process case FillGridFromProcess shows only
 * the case's selected pairs and locks the weight columns. StoreGrid writes the changed cells back
 * into the project. The mirror check hides rows reported as mirrored on the left side, and their
 * partners take over the shown row's values.
 */
#include "dialogs/CDlgStPartsWeight.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QAbstractButton>

#include <algorithm>

namespace {

// Column numbers of the group id and name; kColTl and the other columns are not defined in this
// file.
constexpr int kColId = 1, kColName = 2;

// Flat means every data value of the column equals the first one. For example, 2,2,2 is flat but
// 2,2,3 is not; a single value, a null table or an out-of-range column also counts as flat.
bool IsColumnFlat(const CVmVecFunc* weights, int column) {
    if (!weights || column < 0 || column >= weights->GetSubsystemCount()) return true;
    for (int b = 1; b < weights->GetDataCount(); ++b)
        if (weights->DataValue(b, column) != weights->DataValue(0, column)) return false;
    return true;
}

}  // namespace

using dialogs::RowKey;

CDlgStPartsWeight::CDlgStPartsWeight(QWidget* owner) : WeightEditor(owner, IDS_TITLE_ST_PARTS_WEIGHT) {
    // Without a project both lists stay empty, so the grid gets no rows.
    if (!m_pProject) return;
    CProjectManager manager(m_pProject);
    manager.GetInputPlates(m_InputPlates);
    manager.GetPlateGroupPairs(m_PairPlates, m_PairGroups, 1);
}

void CDlgStPartsWeight::InitControls() {
    // The mirror box acts only while CheckProcessAlive allows it.
    framework::CmdTarget::OnCommand(1157, [this] { if (CheckProcessAlive()) OnMirrorCheck(); });
}

// These four columns get the weight style; every other column gets the text style.
bool CDlgStPartsWeight::IsWeightColumn(int col) const {
    return col == kColTl || col == kColPanel || col == kColPartPlate || col == kColInputWeight;
}

// Two passes: first, each stand-alone pair with calcFlag becomes its own row whose members are
// just that group. Then sharing pairs with calcFlag are added under their leading group through
// AddCommonMember, so the leading rows exist before any member attaches. Pairs without calcFlag
// never appear.
void CDlgStPartsWeight::BuildCommonParts() {
    m_Rows.clear();
    for (size_t i = 0; i < m_PairPlates.size(); ++i) {
        const TAG_PARTSGROUP* group = m_pProject->GetPart(m_PairGroups[i]);
        if (group->calcFlag && group->commonIndex == -1)
            m_Rows.push_back({m_PairGroups[i], -1, m_PairPlates[i], {m_PairGroups[i]}});
    }
    for (size_t i = 0; i < m_PairPlates.size(); ++i) {
        const TAG_PARTSGROUP* group = m_pProject->GetPart(m_PairGroups[i]);
        if (group->calcFlag && group->commonIndex != -1)
            dialogs::AddCommonMember(m_Rows, RowKey::Plate, group->commonIndex, m_PairGroups[i], m_PairPlates[i]);
    }
}

bool CDlgStPartsWeight::IsMirroredPlateRow(int group, int plate, int side) const {
    return dialogs::IsMirroredRow(*m_pProject, m_Rows, RowKey::Plate, group, plate, side);
}

bool CDlgStPartsWeight::IsMirroredPanelRow(int plate, int side) const {
    std::string name = dialogs::SubsystemName(*m_pProject, RowKey::Plate, plate);
    if (CGfxUtil::GetLeftRight(name) != side || !CGfxUtil::GetSymmetricSubsystem(name)) return false;
    return FindPlateByName(name) >= 0;
}

int CDlgStPartsWeight::FindMirroredItem(int group, int plate) const {
    return dialogs::FindMirroredItem(*m_pProject, m_Rows, RowKey::Plate, group, plate);
}

// Linear scan; returns the first input plate whose name matches exactly, or -1.
int CDlgStPartsWeight::FindPlateByName(const std::string& name) const {
    for (int plate : m_InputPlates)
        if (dialogs::SubsystemName(*m_pProject, RowKey::Plate, plate) == name) return plate;
    return -1;
}

// Plates with no side, or that GetSymmetricSubsystem rejects, have no partner (-1).
int CDlgStPartsWeight::MirroredInputPlate(int plate) const {
    std::string name = dialogs::SubsystemName(*m_pProject, RowKey::Plate, plate);
    if (CGfxUtil::GetLeftRight(name) == CGfxUtil::kSideNone || !CGfxUtil::GetSymmetricSubsystem(name)) return -1;
    return FindPlateByName(name);
}

void CDlgStPartsWeight::SetupGrid() {
    // The left rows and the right-hand input list share grid rows, so the grid needs the longer of
    // the two. For example, 5 input plates and 8 pairs give 8 rows.
    const int rows = static_cast<int>(std::max(m_InputPlates.size(), m_PairPlates.size()));
    ApplyCommonLayout(rows, kColInputWeight);
    m_pGrid->SetFrozenRows(0);
    m_pGrid->SetFrozenCols(2);
    // Indexed by column number; the loop starts at column 1, so entry 0 is not used.
    const int widths[] = {40, 50, 200, 70, 91, 150, 91, 150, 91};
    for (int col = 1; col <= kColInputWeight; ++col) m_pGrid->SetColWidth(col, widths[col]);
    if (rows > 0) {
        for (int col = 1; col <= kColInputWeight; ++col)
            m_pGrid->SetStyleRange(grid::CellRange::Cells(1, col, rows, col), IsWeightColumn(col) ? m_WeightStyle : m_TextStyle);
    }
    // The heading written at the id column spans the name column too.
    m_pGrid->SetCoveredCells(grid::CellRange::Cells(0, kColId, 0, kColName));
}

void CDlgStPartsWeight::WriteControlTexts() { SetDlgItemText(1157, framework::LoadString(IDS_MIRROR_LEFT_RIGHT)); }

void CDlgStPartsWeight::WriteHeadings() {
    m_pGrid->SetValue(0, kColId, framework::LoadString(IDS_COLUMN_PARTS_GROUP));
    m_pGrid->SetValue(0, kColTl, QStringLiteral("TL"));
    m_pGrid->SetValue(0, kColPanel, QStringLiteral("Dissipation of Panel"));
    m_pGrid->SetValue(0, kColPlate, QStringLiteral("Structural Inputs"));
    m_pGrid->SetValue(0, kColPartPlate, QStringLiteral("ST(In)-Panel TL"));
    m_pGrid->SetValue(0, kColInput, QStringLiteral("All Structural Inputs"));
    m_pGrid->SetValue(0, kColInputWeight, QStringLiteral("Dissipation of ST(In)"));
}

// TL and panel weights belong to the whole group, so their cells are merged over the group's run
// of rows; a run of one row needs no merge.
void CDlgStPartsWeight::CoverRun(int first, int last) {
    CoverGroupRows(first, last);
    if (last <= first) return;
    for (int col : {kColTl, kColPanel}) m_pGrid->SetCoveredCells(grid::CellRange::Cells(first, col, last, col));
}

// The number written in column 0 is read back later through EntryNumber to find the row's entry.
// Values come from the process when a case is shown, otherwise from the project, and only the
// first data value is written, next to its flat flag.
void CDlgStPartsWeight::WriteLeftRow(int gridRow, int number, int group, int plate) {
    const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
    m_pGrid->SetValue(gridRow, 0, QString::number(static_cast<long>(number)));
    m_pGrid->SetValue(gridRow, kColId, Q(part->id));
    m_pGrid->SetValue(gridRow, kColName, Q(part->name));
    m_pGrid->SetValue(gridRow, kColPlate, Q(dialogs::SubsystemName(*m_pProject, RowKey::Plate, plate)));
    if (m_pProcess) {
        WriteWeightCell(gridRow, kColTl, m_pProcess->IsPartsWeightFlat(group) != 0, m_pProcess->GetPartsWeightValue(0, group));
        WriteWeightCell(gridRow, kColPanel, m_pProcess->IsPanelWeightFlat(group) != 0, m_pProcess->GetPanelWeightValue(0, group));
        WriteWeightCell(gridRow, kColPartPlate, m_pProcess->IsPartPlateWeightFlat(group, plate) != 0,
                        m_pProcess->GetPartPlateWeightValue(0, group, plate));
    } else {
        WriteWeightCell(gridRow, kColTl, m_pProject->IsPartsWeightFlat(group) != 0, m_pProject->GetPartsWeightValue(0, group));
        WriteWeightCell(gridRow, kColPanel, m_pProject->IsPanelWeightFlat(group) != 0, m_pProject->GetPanelWeightValue(0, group));
        WriteWeightCell(gridRow, kColPartPlate, m_pProject->IsPartPlateWeightFlat(group, plate) != 0,
                        m_pProject->GetPartPlateWeightValue(0, group, plate));
    }
}

// The entry number k + 1 keeps the m_Rows position even when mirrored rows are skipped, so
// StoreGrid and OnGridSelect can map a grid row back through EntryNumber - 1.
void CDlgStPartsWeight::FillGrid() {
    BuildCommonParts();
    int gridRow = 1;
    for (size_t k = 0; k < m_Rows.size(); ++k) {
        const COMMONPART& row = m_Rows[k];
        if (m_Mirror && IsMirroredPlateRow(row.group, row.plate, CGfxUtil::kSideLeft)) continue;
        NextGroupRow(gridRow, m_pProject->GetPart(row.group)->id);
        // The part-plate weight shown is the first member's (the leading group's).
        WriteLeftRow(gridRow++, static_cast<int>(k) + 1, row.group, row.plate);
    }
    EndGroupRuns(gridRow - 1);
    FillInputPlates();
}

// The number written is the pair index + 1, which OnGridSelect uses against the pair vectors
// outside edit mode. m_Rows is rebuilt here so that an export has rows to work with.
void CDlgStPartsWeight::FillGridFromProcess() {
    // The case's selected pairs on their own rows, which are also the rows a
    // workbook of the case exports.
    m_Rows.clear();
    const std::vector<int>& selected = m_pProcess->GetSelectedParts();
    int gridRow = 1;
    for (size_t i = 0; i < m_PairPlates.size(); ++i) {
        const int group = m_PairGroups[i], plate = m_PairPlates[i];
        if (std::find(selected.begin(), selected.end(), group) == selected.end()) continue;
        NextGroupRow(gridRow, m_pProject->GetPart(group)->id);
        WriteLeftRow(gridRow++, static_cast<int>(i) + 1, group, plate);
        m_Rows.push_back({group, -1, plate, {group}});
    }
    EndGroupRuns(gridRow - 1);
    FillInputPlates();
    LockWeightColumns(kColTl, kColInputWeight);
}

// Mirroring applies only in edit mode. Each plate's grid row is its position in
// m_ShownInputPlates, so the right-hand list starts at row 1 whatever the left side holds.
void CDlgStPartsWeight::FillInputPlates() {
    m_ShownInputPlates.clear();
    const bool mirror = IsEditMode() && m_Mirror;
    const CVmVecFunc* weights = m_pProcess ? m_pProcess->GetPlateWeight() : m_pProject->GetPlateWeight();
    for (int plate : m_InputPlates) {
        if (mirror && IsMirroredPanelRow(plate, CGfxUtil::kSideLeft)) continue;
        m_ShownInputPlates.push_back(plate);
        const int gridRow = static_cast<int>(m_ShownInputPlates.size());
        m_pGrid->SetValue(gridRow, kColInput, Q(dialogs::SubsystemName(*m_pProject, RowKey::Plate, plate)));
        // A plate beyond the weight table's size shows 0 and, through IsColumnFlat, is marked
        // flat.
        const double value = weights && plate < weights->GetSubsystemCount() ? weights->DataValue(0, plate) : 0.0;
        WriteWeightCell(gridRow, kColInputWeight, IsColumnFlat(weights, plate), value);
    }
}

// Only edit mode writes anything. TL and panel are read once per run of rows with the same group
// and written to that group and to every pair group sharing its parts, each only once. The
// part-plate weight goes to every member of the row.
void CDlgStPartsWeight::StoreGrid() {
    if (!IsEditMode()) return;
    int lastGroup = -1;
    for (int gridRow = 1; gridRow <= m_pGrid->GetRowCount(); ++gridRow) {
        const int k = EntryNumber(gridRow);
        if (k < 1 || k > static_cast<int>(m_Rows.size())) continue;
        const COMMONPART& row = m_Rows[static_cast<size_t>(k - 1)];
        if (row.group != lastGroup) {
            const auto tl = ReadChangedWeight(gridRow, kColTl), panel = ReadChangedWeight(gridRow, kColPanel);
            std::vector<int> stored;
            for (int group : m_PairGroups) {
                if (group != row.group && m_pProject->GetPart(group)->commonIndex != row.group) continue;
                if (std::find(stored.begin(), stored.end(), group) != stored.end()) continue;
                stored.push_back(group);
                if (tl) m_pProject->SetPartsWeight(group, *tl);
                if (panel) m_pProject->SetPanelWeight(group, *panel);
            }
            lastGroup = row.group;
        }
        if (const auto value = ReadChangedWeight(gridRow, kColPartPlate))
            for (int member : row.members) m_pProject->SetPartPlateWeight(member, row.plate, *value);
        // The hidden partner follows the shown row, also when it was not edited.
        const int partner = m_Mirror ? FindMirroredItem(row.group, row.plate) : -1;
        if (partner < 0) continue;
        if (const auto value = ReadWeight(gridRow, kColPartPlate)) {
            const COMMONPART& other = m_Rows[static_cast<size_t>(partner)];
            for (int member : other.members) m_pProject->SetPartPlateWeight(member, other.plate, *value);
        }
    }
    // The input plates follow the same rule: changed cells are stored, and a mirrored partner
    // takes the shown value.
    for (size_t i = 0; i < m_ShownInputPlates.size(); ++i) {
        const int gridRow = static_cast<int>(i) + 1, plate = m_ShownInputPlates[i];
        if (const auto value = ReadChangedWeight(gridRow, kColInputWeight)) m_pProject->SetPlateWeight(plate, *value);
        const int partner = m_Mirror ? MirroredInputPlate(plate) : -1;
        if (partner < 0) continue;
        if (const auto value = ReadWeight(gridRow, kColInputWeight)) m_pProject->SetPlateWeight(partner, *value);
    }
}

// Columns from kColInput onwards belong to the input-plate list and are indexed by grid row. The
// left columns go by entry number, into m_Rows in edit mode and into the pairs otherwise. Columns
// up to TL highlight the group; the others highlight the row's plate.
void CDlgStPartsWeight::OnGridSelect(int gridRow, int col) {
    if (gridRow < 1) return;
    if (col >= kColInput) {
        // The input plate shown in that row of the right-hand list.
        if (gridRow <= static_cast<int>(m_ShownInputPlates.size()))
            CProjectManager(m_pProject).HighlightPlates({m_ShownInputPlates[static_cast<size_t>(gridRow - 1)]});
        return;
    }
    const int k = EntryNumber(gridRow);
    if (k < 1) return;
    int group = -1, plate = -1;
    if (IsEditMode()) {
        if (k > static_cast<int>(m_Rows.size())) return;
        group = m_Rows[static_cast<size_t>(k - 1)].group;
        plate = m_Rows[static_cast<size_t>(k - 1)].plate;
    } else {
        if (k > static_cast<int>(m_PairPlates.size())) return;
        group = m_PairGroups[static_cast<size_t>(k - 1)];
        plate = m_PairPlates[static_cast<size_t>(k - 1)];
    }
    if (col <= kColTl) HighlightPart(group);
    else HighlightRow(group, plate);
}

void CDlgStPartsWeight::HighlightRow(int group, int plate) {
    std::vector<int> plates{plate};
    // With mirroring on, the hidden partner's plate is highlighted together with the shown one.
    if (m_Mirror && !m_Rows.empty()) {
        const int row = FindMirroredItem(group, plate);
        if (row >= 0) plates.push_back(m_Rows[static_cast<size_t>(row)].plate);
    }
    CProjectManager(m_pProject).HighlightPlates(plates);
}

// Collects, from the project's active entries, the parts that are the group itself or share its
// parts.
void CDlgStPartsWeight::HighlightPart(int group) {
    std::vector<int> parts;
    for (int entry : m_pProject->m_ActiveEntries) {
        const int part = m_pProject->m_EntryParts[static_cast<size_t>(entry)];
        if (part == group || m_pProject->GetPart(part)->commonIndex == group) parts.push_back(part);
    }
    CProjectManager(m_pProject).HighlightPartsGroups(parts);
}

void CDlgStPartsWeight::OnMirrorCheck() {
    // Ignored outside edit mode; Rebuild refills the grid so rows hide or reappear at once.
    if (!IsEditMode()) return;
    const auto* box = Item<QAbstractButton>(1157);
    m_Mirror = box && box->isChecked();
    Rebuild();
}

// The export receives the rows and whether mirrored rows are hidden, which holds only in edit
// mode.
void CDlgStPartsWeight::BeforeExport() { m_Excel.SetRows(&m_Rows, IsEditMode() && m_Mirror); }

int CDlgStPartsWeight::ImportText() { return CProjectManager(m_pProject).ImportPartsWeight(); }
int CDlgStPartsWeight::ExportText(const std::function<void()>& chosen) {
    return CProjectManager(m_pProject).ExportPartsWeight(chosen);
}
