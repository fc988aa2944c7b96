/*
 * Shows the project's input-power configurations in a grid and lets a click choose each one's
 * input kind. SetupGrid sizes the grid from the project's kind list, FillGrid writes one row per
 * configuration whose kind is not 1, and OnGridClick writes the clicked kind to the project at
 * once. Column 0 holds the one-based configuration number, which is how a click finds its
 * configuration again. The grid's read-only lock is lifted only around each write to the cells.
 */
#include "dialogs/CDlgRealIpSetting.h"

#include "dialogs/CAveMethodGridWnd.h"
#include "engine/project/ProjectServices.h"
#include "model/CIPConfigGroup.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"
#include "dialogs/GridStyles.h"


namespace dialogs {

namespace {

// The kind each choice column stands for; configurations of kind 1 are not listed.
constexpr int kKindOfColumn[] = {2, 3, 0};  // columns 2, 3, 4
constexpr int kFixedKind = 1;
constexpr int kWidths[] = {40, 250, 80, 80, 80};

// Kind 2 maps to column 2 and kind 3 to column 3; every other kind, 0 included, maps to column 4.
int ColumnOfKind(int kind) { return kind == 2 ? 2 : kind == 3 ? 3 : 4; }

}  // namespace

CDlgRealIpSetting::CDlgRealIpSetting(QWidget* owner) : framework::Dialog(IDD_REAL_IP_SETTING, owner) {
    m_pProject = model::MainProject();
}

bool CDlgRealIpSetting::OnInitDialog() {
    m_pGrid = CAveMethodGridWnd::Attach(GetDlgItem(52501));
    if (!m_pGrid || !m_pProject) return false;
    SetStretchControl(52501, QSize(20, 20), kLeastGridSize);
    connect(m_pGrid, &CAveMethodGridWnd::GridClicked, this, &CDlgRealIpSetting::OnGridClick);
    SetupGrid();
    FillGrid();
    return true;
}

void CDlgRealIpSetting::SetupGrid() {
    // Row 0 is the header, so the data rows run from 1 to the number of configurations not of kind
    // 1.
    int rows = 0;
    for (int kind : m_pProject->m_InputKinds)
        if (kind != kFixedKind) ++rows;
    m_pGrid->SetRowCount(rows);
    m_pGrid->SetColCount(4);
    for (int c = 0; c <= 4; ++c) m_pGrid->SetColWidth(c, kWidths[c]);
    m_pGrid->SetRowHeight(0, 30);
    for (int r = 1; r <= rows; ++r) m_pGrid->SetRowHeight(r, 20);
    m_pGrid->SetCellText(0, 0, QStringLiteral("No."));
    m_pGrid->SetCellText(0, 1, framework::LoadString(IDS_COLUMN_INPUT_POWER));
    for (int c = 2; c <= 4; ++c) m_pGrid->SetCellText(0, c, framework::LoadString(IDS_COLUMN_INPUT_KIND1 + c - 2));
}

void CDlgRealIpSetting::FillGrid() {
    m_pGrid->SetReadOnlyLocked(false);
    const CIPConfigGroup* configs = m_pProject->GetIPConfigGroup();
    const std::vector<int>& kinds = m_pProject->m_InputKinds;
    int row = 0;
    for (int i = 0; i < static_cast<int>(kinds.size()) && row < m_pGrid->GetRowCount(); ++i) {
        if (kinds[static_cast<size_t>(i)] == kFixedKind) continue;
        ++row;
        // Column 0 keeps i + 1 rather than the row, so skipped kind-1 configurations do not shift
        // the numbers: kinds {1, 2, 0} give row 1 the number 2 with its mark in column 2, and row
        // 2 the number 3 with its mark in column 4.
        m_pGrid->SetRowNumber(row, i + 1);
        // The name is the group's child at the same index, or empty when the group is missing or
        // has fewer children.
        const CMElement* config = configs && i < configs->GetChildCount() ? configs->GetChild(i) : nullptr;
        m_pGrid->SetRowName(row, config ? QString::fromStdString(config->GetName()) : QString());
        ShowKind(row, kinds[static_cast<size_t>(i)]);
    }
    m_pGrid->SetReadOnlyLocked(true);
}

void CDlgRealIpSetting::ShowKind(int row, int kind) {
    for (int c = 2; c <= 4; ++c) m_pGrid->SetCellKind(row, c, c == ColumnOfKind(kind) ? 1 : 0);
}

void CDlgRealIpSetting::OnGridClick(int row, int col) {
    if (row < 1 || row > m_pGrid->GetRowCount() || col < 2 || col > 4) return;
    // With the rows above, a click on row 2, column 3 gives configuration 2 and kind 3.
    const int config = static_cast<int>(m_pGrid->GetNumber(row, 0)) - 1;
    const int kind = kKindOfColumn[col - 2];
    // When the project refuses the kind, neither the grid nor the modified flag changes.
    if (!m_pProject->SetInputKind(config, kind)) return;
    m_pGrid->SetReadOnlyLocked(false);
    ShowKind(row, kind);
    m_pGrid->SetReadOnlyLocked(true);
    project::GetProjectServices().SetDocumentModified();
}

}  // namespace dialogs
