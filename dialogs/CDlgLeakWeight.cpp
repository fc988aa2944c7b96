/*
 * Specialises the common weight editor for leak weights. SetupGrid takes the (leak, group) pairs
 * from the project manager into two parallel lists and lays out number, id, name, leak and weight
 * columns, plus a mark column in edit mode. Fill writes one row for each pair whose group is
 * calculated, or selected in the process, and hands the weight to the base class for display. In
 * edit mode the mark is kept the same on a leak and its mirrored partner on cell change and paste,
 * and Check All sets every mark cell at once. StoreGrid writes changed weights and the marks back
 * to the project, using column 0's entry number to find the pair.
 */
#include "dialogs/CDlgLeakWeight.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QAbstractButton>

#include <algorithm>

namespace {
constexpr int kColId = 1, kColName = 2, kColLeak = 3;
}  // namespace

CDlgLeakWeight::CDlgLeakWeight(QWidget* owner) : WeightEditor(owner, IDS_TITLE_LEAK_WEIGHT) {}

void CDlgLeakWeight::InitControls() {
    // Check All acts only while the process still exists.
    framework::CmdTarget::OnCommand(1157, [this] { if (CheckProcessAlive()) OnCheckAll(); });
    connect(m_pGrid, &grid::GridView::CellValueChanged, this, [this](int row, int col) { OnGridCellChanged(row, col); });
}

void CDlgLeakWeight::SetupGrid() {
    CProjectManager(m_pProject).GetLeakGroupPairs(m_LeakList, m_GroupList);
    const int rows = static_cast<int>(m_LeakList.size());
    // Edit mode adds the mark column 5.
    const int cols = IsEditMode() ? 5 : 4;
    ApplyCommonLayout(rows, cols);
    m_pGrid->SetFrozenRows(0);
    m_pGrid->SetFrozenCols(3);
    m_pGrid->SetColWidth(kColId, 50);
    m_pGrid->SetColWidth(kColName, 200);
    m_pGrid->SetColWidth(kColLeak, 250);
    m_pGrid->SetColWidth(kColWeight, 70);
    if (rows > 0) {
        m_pGrid->SetStyleRange(grid::CellRange::Cells(1, kColId, rows, kColLeak), m_TextStyle);
        // The styles are laid only when there are rows, so no range runs from row 1 to row 0.
        m_pGrid->SetStyleRange(grid::CellRange::Cells(1, kColWeight, rows, kColWeight), m_WeightStyle);
    }
    m_pGrid->SetStyleRange(grid::CellRange::Cells(0, 0, 0, 4), m_HeaderStyle);
    // The parts group heading spans the id and name columns, so WriteHeadings writes it in kColId
    // only.
    m_pGrid->SetCoveredCells(grid::CellRange::Cells(0, kColId, 0, kColName));
    if (IsEditMode()) {
        m_pGrid->SetColWidth(kColMark, 70);
        m_pGrid->SetStyleRange(grid::CellRange::Cell(0, kColMark), m_HeaderStyle);
        if (rows > 0) m_pGrid->SetStyleRange(grid::CellRange::Cells(1, kColMark, rows, kColMark), m_WeightStyle);
        // Check cells show "X" when set and a space when clear; StoreGrid, OnCheckAll and the
        // partner logic use these same texts.
        m_pGrid->SetCheckTexts(QStringLiteral("X"), QStringLiteral(" "));
    }
}

void CDlgLeakWeight::WriteControlTexts() { SetDlgItemText(1157, QStringLiteral("Check All")); }

void CDlgLeakWeight::WriteHeadings() {
    m_pGrid->SetValue(0, kColId, framework::LoadString(IDS_COLUMN_PARTS_GROUP));
    m_pGrid->SetValue(0, kColLeak, QStringLiteral("Leak"));
    m_pGrid->SetValue(0, kColWeight, QStringLiteral("Weight"));
    if (IsEditMode()) m_pGrid->SetValue(0, kColMark, QStringLiteral("Common\nL<->R"));
}

void CDlgLeakWeight::FillGrid() { Fill(false); }
void CDlgLeakWeight::FillGridFromProcess() { Fill(true); }

void CDlgLeakWeight::Fill(bool fromProcess) {
    // Which rows appear: from a process, the groups it has selected; otherwise the groups whose
    // calcFlag is set.
    const std::vector<int>* selected = fromProcess ? &m_pProcess->GetSelectedParts() : nullptr;
    int row = 1;
    for (size_t i = 0; i < m_LeakList.size(); ++i) {
        const int leak = m_LeakList[i], group = m_GroupList[i];
        const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
        const bool shown = selected ? std::find(selected->begin(), selected->end(), group) != selected->end()
                                    : part->calcFlag != 0;
        if (!shown) continue;
        // NextGroupRow is given each written row's part id, and EndGroupRuns gets the last written
        // row after the loop.
        NextGroupRow(row, part->id);
        // Column 0 holds the pair's 1-based position in the list, not the row, and EntryNumber
        // reads it back; hidden pairs leave gaps, so the rows may read 1, 3, 4.
        m_pGrid->SetValue(row, 0, QString::number(static_cast<long>(i + 1)));
        m_pGrid->SetValue(row, kColId, Q(part->id));
        m_pGrid->SetValue(row, kColName, Q(part->name));
        m_pGrid->SetValue(row, kColLeak, Q(GetLeakDisplayName(*m_pProject->GetLeak(leak), m_pProject)));
        SetCommonMark(row, leak);
        // Processes keep no flatness test for leak weights: the Base decides "f".
        const bool flat = m_pProject->IsPartLeakWeightFlat(group, leak) != 0;
        const double value = fromProcess ? m_pProcess->GetPartLeakWeightValue(0, group, leak)
                                         : m_pProject->GetPartLeakWeightValue(0, group, leak);
        WriteWeightCell(row, kColWeight, flat, value);
        ++row;
    }
    EndGroupRuns(row - 1);
    // Weights shown from a process are locked against editing.
    if (fromProcess) LockWeightColumns(kColWeight, kColWeight);
}

void CDlgLeakWeight::SetCommonMark(int row, int leak) {
    if (!IsEditMode()) return;
    // Only leaks with a listed mirror get a check cell, with the leak index as item data; the
    // others get a blank text cell with no data, which GetRowLeakData reads as -1.
    if (HasSymmetricLeak(leak)) {
        m_pGrid->SetStyleRange(grid::CellRange::Cell(row, kColMark), m_CheckStyle);
        m_pGrid->SetValue(row, kColMark, m_pProject->GetLeak(leak)->commonFlag ? QStringLiteral("X") : QStringLiteral(" "));
        m_pGrid->SetItemData(row, kColMark, leak);
    } else {
        m_pGrid->SetStyleRange(grid::CellRange::Cell(row, kColMark), m_TextStyle);
        m_pGrid->SetValue(row, kColMark, QString());
        m_pGrid->SetItemData(row, kColMark, std::nullopt);
    }
}

bool CDlgLeakWeight::HasSymmetricLeak(int leak) const {
    const TAG_LEAK* record = m_pProject->GetLeak(leak);
    // The mirror plate's index; -1 means the plate has none, so the leak has no partner.
    const int plate = FindSymmetricIndex(record->plate, SUBSYSTEM_PLATE, m_pProject);
    if (plate == -1) return false;
    std::string name = record->name;
    // The name is turned into its mirrored form in place, then matched against the other listed
    // leaks on the mirror plate.
    CGfxUtil::GetSymmetricSubsystem(name);
    return std::any_of(m_LeakList.begin(), m_LeakList.end(), [&](int other) {
        const TAG_LEAK* o = m_pProject->GetLeak(other);
        return other != leak && o->plate == plate && o->name == name;
    });
}

int CDlgLeakWeight::GetRowLeakData(int row) const {
    const auto data = m_pGrid->GetItemData(row, kColMark);
    return data ? *data : -1;
}

int CDlgLeakWeight::FindPartnerRow(int leak) const {
    const int partner = FindSymmetricLeak(*m_pProject->GetLeak(leak), m_pProject);
    // 0 means no partner row, since grid rows start at 1.
    if (partner == -1) return 0;
    const TAG_LEAK* record = m_pProject->GetLeak(partner);
    // The partner row is found by comparing each row's leak-column text with the partner's name
    // tagged with its plate's name.
    const QString tagged = Q(MakeTaggedName(record->name, m_pProject->GetPlate(record->plate)->name));
    for (int row = 1; row <= m_pGrid->GetRowCount(); ++row)
        if (m_pGrid->GetValue(row, kColLeak) == tagged) return row;
    return 0;
}

void CDlgLeakWeight::UpdatePartnerMark(int row) {
    const int leak = GetRowLeakData(row);
    if (leak < 0) return;
    const int partnerRow = FindPartnerRow(leak);
    const int partner = partnerRow > 0 ? GetRowLeakData(partnerRow) : -1;
    // When the partner row has a mark cell, it takes this row's mark; otherwise this row's mark is
    // cleared to a space, so an unpaired leak cannot stay marked.
    if (partner >= 0) {
        const QString mark = m_pGrid->GetValue(row, kColMark);
        m_pGrid->SetValue(partnerRow, kColMark, mark);
    } else {
        m_pGrid->SetValue(row, kColMark, QStringLiteral(" "));
    }
}

void CDlgLeakWeight::OnGridCellChanged(int row, int col) {
    // Only changes in the mark column, and only in edit mode, are mirrored.
    if (IsEditMode() && col == kColMark) UpdatePartnerMark(row);
}

void CDlgLeakWeight::OnEditPaste() {
    std::vector<QString> before;
    // The marks before the paste, by row, so that only the rows the paste changed are mirrored.
    for (int row = 1; row <= m_pGrid->GetRowCount(); ++row) before.push_back(m_pGrid->GetValue(row, kColMark));
    WeightEditor::OnEditPaste();
    if (!IsEditMode()) return;
    // The pasted marks, in row order: a pair pasted with two marks keeps the first row's.
    for (int row = 1; row <= m_pGrid->GetRowCount(); ++row)
        if (m_pGrid->GetValue(row, kColMark) != before[static_cast<size_t>(row - 1)]) UpdatePartnerMark(row);
}

void CDlgLeakWeight::OnCheckAll() {
    const auto* box = Item<QAbstractButton>(1157);
    // The check box decides "X" or a space for every mark cell; the blank text cells of unpaired
    // leaks fail the style test and stay blank.
    const QString mark = box && box->isChecked() ? QStringLiteral("X") : QStringLiteral(" ");
    for (int row = 1; row <= m_pGrid->GetRowCount(); ++row)
        if (m_pGrid->GetStyle(row, kColMark).IsCheckBox()) m_pGrid->SetValue(row, kColMark, mark);
}

void CDlgLeakWeight::OnGridSelect(int row, int col) {
    if (row < 1) return;
    const int n = EntryNumber(row);
    // The row's entry number must name a pair; header rows and unnumbered rows do nothing.
    if (n < 1 || n > static_cast<int>(m_LeakList.size())) return;
    CProjectManager manager(m_pProject);
    // Clicks in the leak column or to its right highlight the leak's plate; the number, id and
    // name columns highlight the parts group.
    if (col >= kColLeak) manager.HighlightPlates({m_pProject->GetLeak(m_LeakList[static_cast<size_t>(n - 1)])->plate});
    else manager.HighlightPartsGroups({m_GroupList[static_cast<size_t>(n - 1)]});
}

void CDlgLeakWeight::StoreGrid() {
    // Outside edit mode nothing is stored.
    if (!IsEditMode()) return;
    for (int row = 1; row <= m_pGrid->GetRowCount(); ++row) {
        const int n = EntryNumber(row);
        if (n < 1 || n > static_cast<int>(m_LeakList.size())) continue;
        const int leak = m_LeakList[static_cast<size_t>(n - 1)], group = m_GroupList[static_cast<size_t>(n - 1)];
        // Only the weights the base class reports as changed are written.
        if (const auto value = ReadChangedWeight(row, kColWeight)) m_pProject->SetPartLeakWeight(group, leak, *value);
        // Every listed leak's common flag is rewritten from the mark text; only "X" sets it, so an
        // empty text cell clears it.
        m_pProject->GetLeak(leak)->commonFlag = m_pGrid->GetValue(row, kColMark) == QLatin1String("X") ? 1 : 0;
    }
}

int CDlgLeakWeight::ImportText() { return CProjectManager(m_pProject).ImportLeakWeight(); }
int CDlgLeakWeight::ExportText(const std::function<void()>& chosen) {
    return CProjectManager(m_pProject).ExportLeakWeight(chosen);
}
