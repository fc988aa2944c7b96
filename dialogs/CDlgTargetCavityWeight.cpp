/*
 * Edits one weight per target cavity of the project. SetupGrid fetches the target cavity list and
 * lays out a grid with a heading row, a number column, a name column and one weight column. Fill
 * writes the names and the weights, taken either from the project or from the process; process
 * values are locked. StoreGrid writes back only the changed weights, and selecting a row
 * highlights that cavity. m_TargetList, filled in SetupGrid, maps entry number n to the cavity at
 * index n-1, so SetupGrid must run before Fill, StoreGrid or OnGridSelect.
 */
#include "dialogs/CDlgTargetCavityWeight.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "resources/resource.h"

CDlgTargetCavityWeight::CDlgTargetCavityWeight(QWidget* owner) : WeightEditor(owner, IDS_TITLE_TARGET_CAVITY_WEIGHT) {}

void CDlgTargetCavityWeight::InitControls() {
    if (QWidget* w = GetDlgItem(1157)) w->hide();
}

void CDlgTargetCavityWeight::SetupGrid() {
    m_pProject->GetTargetCavities(m_TargetList);
    const int rows = static_cast<int>(m_TargetList.size());
    ApplyCommonLayout(rows, 2);
    m_pGrid->SetFrozenRows(0);
    m_pGrid->SetFrozenCols(0);
    m_pGrid->SetColWidth(1, 150);
    m_pGrid->SetColWidth(kColWeight, 70);
    // With no target cavities a style range from row 1 to row 0 would be inverted, so the styles
    // are set only when at least one row exists.
    if (rows > 0) {
        m_pGrid->SetStyleRange(grid::CellRange::Cells(1, 1, rows, 1), m_TextStyle);
        m_pGrid->SetStyleRange(grid::CellRange::Cells(1, kColWeight, rows, kColWeight), m_WeightStyle);
    }
    m_pGrid->SetValue(0, 1, QStringLiteral("Target Cavity"));
    m_pGrid->SetValue(0, kColWeight, QStringLiteral("Weight"));
}

void CDlgTargetCavityWeight::FillGrid() { Fill(false); }
void CDlgTargetCavityWeight::FillGridFromProcess() { Fill(true); }

void CDlgTargetCavityWeight::Fill(bool fromProcess) {
    for (size_t i = 0; i < m_TargetList.size(); ++i) {
        // Grid rows start at 1 because row 0 holds the headings, and column 0 shows the same
        // 1-based entry number.
        const int row = static_cast<int>(i) + 1, cavity = m_TargetList[i];
        m_pGrid->SetValue(row, 0, QString::number(row));
        m_pGrid->SetValue(row, 1, QString::fromStdString(m_pProject->GetCavity(cavity)->name));
        // Processes keep no flatness test for this weight: the Base decides "f".
        const bool flat = m_pProject->IsTargetCavityWeightFlat(cavity) != 0;
        const double value = fromProcess ? m_pProcess->GetTargetCavityWeightValue(0, cavity)
                                         : m_pProject->GetTargetCavityWeightValue(0, cavity);
        WriteWeightCell(row, kColWeight, flat, value);
    }
    // Values taken from a process are shown read-only.
    if (fromProcess) LockWeightColumns(kColWeight, kColWeight);
}

void CDlgTargetCavityWeight::OnGridSelect(int row, int) {
    // The heading row yields 0 and is rejected. With three cavities, entry 2 highlights
    // m_TargetList[1].
    const int n = row >= 1 ? EntryNumber(row) : 0;
    if (n < 1 || n > static_cast<int>(m_TargetList.size())) return;
    CProjectManager(m_pProject).HighlightCavities({m_TargetList[static_cast<size_t>(n - 1)]});
}

void CDlgTargetCavityWeight::StoreGrid() {
    // Outside edit mode the grid is never written back.
    if (!IsEditMode()) return;
    for (int row = 1; row <= m_pGrid->GetRowCount(); ++row) {
        const int n = EntryNumber(row);
        if (n < 1 || n > static_cast<int>(m_TargetList.size())) continue;
        // Only a cell whose weight reads back as changed yields a value, so untouched cavities
        // keep their stored weight.
        if (const auto value = ReadChangedWeight(row, kColWeight))
            m_pProject->SetTargetCavityWeight(m_TargetList[static_cast<size_t>(n - 1)], *value);
    }
}

// Import and export go through the project manager, and its result is returned unchanged.
int CDlgTargetCavityWeight::ImportText() { return CProjectManager(m_pProject).ImportTargetCavityWeight(); }
int CDlgTargetCavityWeight::ExportText(const std::function<void()>& chosen) {
    return CProjectManager(m_pProject).ExportTargetCavityWeight(chosen);
}
