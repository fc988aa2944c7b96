/*
 * Edits the project's averaging matrix in a grid. OnInitDialog attaches the grid, registers the
 * command handlers, lays out one column per HBX project, copies the project's shown-kind flags
 * into the check boxes and fills the rows. Any check-box change, or a return from the input-kind
 * dialog, refills the grid from the project, which replaces any edits not yet stored. Values the
 * program writes are remembered in m_Written by cell until the user edits that cell, so OK stores
 * them unrounded. OnOK checks the edited cells, confirms negative factors, then StoreGrid writes
 * the flags and factors back and the document is marked modified.
 */
#include "dialogs/CDlgAveMethod.h"

#include "dialogs/CAveMethodGridWnd.h"
#include "dialogs/CDlgRealIpSetting.h"
#include "engine/project/ProjectServices.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfigGroup.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/system/NumberText.h"
#include "resources/resource.h"
#include "dialogs/GridStyles.h"

#include <QAbstractButton>

#include <algorithm>

namespace dialogs {

namespace {

// The shown-kind check boxes and the input kind each stands for.
struct KindBox {
    int id;
    int kind;
};
// The check-box order differs from the kind order: 51303 stands for kind 1 and 51304 for kind 0,
// while m_ShownKinds is indexed by kind.
constexpr KindBox kKindBoxes[] = {{51301, 2}, {51302, 3}, {51303, 1}, {51304, 0}};
constexpr int kRealIpSetting = 51201;
constexpr int kSetAllOne = 1102;

constexpr int kHeaderHeight = 30;
constexpr int kRowHeight = 20;
constexpr int kNumberWidth = 40;
constexpr int kNameWidth = 250;
constexpr int kValueWidth = 80;

}  // namespace

CDlgAveMethod::CDlgAveMethod(QWidget* owner) : framework::Dialog(IDD_AVE_METHOD, owner), m_pProject(model::MainProject()) {}

bool CDlgAveMethod::OnInitDialog() {
    setWindowTitle(framework::LoadString(IDS_TITLE_AVE_METHOD));
    m_pGrid = CAveMethodGridWnd::Attach(GetDlgItem(52501));
    // Without the grid or a main project nothing below can run, so initialization stops with
    // false.
    if (!m_pGrid || !m_pProject) return false;
    SetStretchControl(52501, QSize(25, 75), kLeastGridSize);
    for (const KindBox& box : kKindBoxes) framework::CmdTarget::OnCommand(box.id, [this] { OnShowKind(); });
    framework::CmdTarget::OnCommand(kRealIpSetting, [this] { OnRealIpSetting(); });
    framework::CmdTarget::OnCommand(kSetAllOne, [this] { OnSetAllOne(); });
    // Editing a cell drops its remembered factor, so CellFactor reads the typed text from then on.
    connect(m_pGrid, &grid::GridView::CellEdited, this, [this](int row, int col) { m_Written.erase({row, col}); });
    SetupGrid();
    // Flags missing from the project's list count as shown (1).
    for (int kind = 0; kind < 4; ++kind)
        m_ShownKinds[kind] = kind < static_cast<int>(m_pProject->m_InputKindFlags.size())
                                 ? m_pProject->m_InputKindFlags[static_cast<size_t>(kind)]
                                 : 1;
    ShowKindFlags();
    FillGrid();
    return true;
}

void CDlgAveMethod::SetupGrid() {
    const CHBXProjectGroup* projects = m_pProject->GetHbxProjectGroup();
    const int count = projects ? projects->GetChildCount() : 0;
    m_pGrid->SetRowCount(0);
    m_pGrid->SetColCount(count + 1);
    m_pGrid->SetColWidth(0, kNumberWidth);
    m_pGrid->SetColWidth(1, kNameWidth);
    for (int j = 0; j < count; ++j) m_pGrid->SetColWidth(j + 2, kValueWidth);
    m_pGrid->SetRowHeight(0, kHeaderHeight);
    m_pGrid->SetCellText(0, 0, QStringLiteral("No."));
    m_pGrid->SetCellText(0, 1, framework::LoadString(IDS_COLUMN_INPUT_POWER));
    // The header row takes each HBX project's seat location name as its column heading, from
    // column 2 on.
    for (int j = 0; j < count; ++j)
        m_pGrid->SetCellText(0, j + 2, QString::fromStdString(projects->GetProject(j)->GetSeatLocationName()));
}

bool CDlgAveMethod::IsKindShown(int kind) const { return kind >= 0 && kind < 4 && m_ShownKinds[kind] != 0; }

void CDlgAveMethod::ReadShownKinds() {
    for (const KindBox& box : kKindBoxes)
        if (auto* check = Item<QAbstractButton>(box.id)) m_ShownKinds[box.kind] = check->isChecked() ? 1 : 0;
}

void CDlgAveMethod::ShowKindFlags() {
    for (const KindBox& box : kKindBoxes)
        if (auto* check = Item<QAbstractButton>(box.id)) check->setChecked(m_ShownKinds[box.kind] != 0);
}

void CDlgAveMethod::FillGrid() {
    // The read-only lock is off while the grid is rebuilt, so the program can write the read-only
    // cells, and it goes on again at the end.
    m_pGrid->SetReadOnlyLocked(false);
    m_pGrid->SetRowCount(0);
    // Every factor is rewritten below, so the old remembered ones are dropped.
    m_Written.clear();
    const std::vector<int>& kinds = m_pProject->m_InputKinds;
    const CIPConfigGroup* configs = m_pProject->GetIPConfigGroup();
    // Only configurations present in both the kind list and the matrix are listed.
    const int count = std::min(static_cast<int>(kinds.size()), static_cast<int>(m_pProject->m_AveMatrix.size()));
    int rows = 0;
    // The rows are counted first so the row count is set once before filling; rows start at 1,
    // below the header.
    for (int i = 0; i < count; ++i)
        if (IsKindShown(kinds[static_cast<size_t>(i)])) ++rows;
    m_pGrid->SetRowCount(rows);
    int row = 0;
    for (int i = 0; i < count; ++i) {
        if (!IsKindShown(kinds[static_cast<size_t>(i)])) continue;
        ++row;
        m_pGrid->SetRowHeight(row, kRowHeight);
        // Column 0 keeps the configuration's 1-based index i + 1, which StoreGrid reads back: with
        // kinds {0, 2, 0} and kind 2 hidden, the two rows show 1 and 3.
        m_pGrid->SetRowNumber(row, i + 1);
        const CMElement* config = configs ? configs->GetChild(i) : nullptr;
        m_pGrid->SetRowName(row, config ? QString::fromStdString(config->GetName()) : QString());
        FillRowValues(row, i);
    }
    m_pGrid->SetReadOnlyLocked(true);
}

void CDlgAveMethod::FillRowValues(int row, int config) {
    const std::vector<double>& values = m_pProject->m_AveMatrix[static_cast<size_t>(config)];
    // The columns are limited to both the matrix width and the grid's HBX columns.
    const int columns = std::min(m_pProject->GetAveMatrixColCount(), m_pGrid->GetColCount() - 1);
    for (int j = 0; j < columns && j < static_cast<int>(values.size()); ++j) {
        const double value = values[static_cast<size_t>(j)];
        // A negative stored factor shows as a grey cell (kind -1); a grey cell is not a value
        // cell, so CheckGrid and ConfirmNegativeFactors pass over it.
        if (value >= 0.0) WriteFactor(row, j + 2, value);
        else m_pGrid->SetCellKind(row, j + 2, -1);
    }
}

void CDlgAveMethod::OnShowKind() {
    ReadShownKinds();
    FillGrid();
}

void CDlgAveMethod::OnRealIpSetting() {
    CDlgRealIpSetting dialog(this);
    dialog.DoModal();
    FillGrid();
}

void CDlgAveMethod::OnSetAllOne() {
    // Only value cells change and grey cells stay as they are; each new 1 is remembered as a
    // written factor.
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
        for (int c = 2; c <= m_pGrid->GetColCount(); ++c)
            if (m_pGrid->IsValueCell(r, c)) WriteFactor(r, c, 1.0);
}

void CDlgAveMethod::WriteFactor(int row, int col, double value) {
    m_pGrid->SetCellValue(row, col, value);
    m_Written[{row, col}] = value;
}

bool CDlgAveMethod::CellFactor(int row, int col, double& value) const {
    // The written value wins, keeping the full precision that the "%g" text lost (0.123456789 is
    // shown as 0.123457).
    if (const auto written = m_Written.find({row, col}); written != m_Written.end()) {
        value = written->second;
        return true;
    }
    // A negative factor is the user's way to take the HBX project out of the
    // configuration: it is stored as typed and the cell shows grey from then on.
    const std::optional<double> typed = text::ParseNumber(m_pGrid->GetValue(row, col).toStdString());
    // Text that ParseNumber rejects gives false; CheckGrid reports such a cell.
    if (!typed) return false;
    value = *typed;
    return true;
}

bool CDlgAveMethod::ConfirmNegativeFactors() {
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
        for (int c = 2; c <= m_pGrid->GetColCount(); ++c) {
            double value = 0.0;
            // Only value cells whose factor is below 0 are asked about; zero and positive factors
            // pass without a question.
            if (!m_pGrid->IsValueCell(r, c) || !CellFactor(r, c, value) || !(value < 0.0)) continue;
            // A sign slip would take the HBX project out of the configuration
            // for good: its cell turns grey, and nothing here brings it back.
            if (framework::MessageBoxId(IDS_NEGATIVE_FACTOR, framework::MB_YESNO | framework::MB_ICONEXCLAMATION | framework::MB_DEFBUTTON2,
                                        {m_pGrid->GetValue(r, c).toStdString(), m_pGrid->GetValue(0, c).toStdString(),
                                         m_pGrid->GetValue(r, 1).toStdString()}) == IDYES)
                continue;
            // No moves the cursor to the cell and keeps the dialog open; nothing has been stored
            // yet.
            m_pGrid->SetCurrentCell(r, c);
            return false;
        }
    return true;
}

bool CDlgAveMethod::CheckGrid() {
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
        for (int c = 2; c <= m_pGrid->GetColCount(); ++c) {
            double value = 0.0;
            // Cells whose factor resolves pass; the first that doesn't stops the check with a
            // message.
            if (!m_pGrid->IsValueCell(r, c) || CellFactor(r, c, value)) continue;
            framework::MessageBoxId(IDS_FACTOR_NOT_A_NUMBER, framework::MB_OK | framework::MB_ICONEXCLAMATION,
                                    {m_pGrid->GetValue(r, 1).toStdString(), m_pGrid->GetValue(0, c).toStdString(),
                                     m_pGrid->GetValue(r, c).toStdString()});
            m_pGrid->SetCurrentCell(r, c);
            return false;
        }
    return true;
}

void CDlgAveMethod::StoreGrid() {
    ReadShownKinds();
    // The flags are read from the boxes again, so the stored ones match what is ticked at OK.
    m_pProject->SetInputKindFlags({m_ShownKinds, m_ShownKinds + 4});
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r) {
        // The configuration index comes back from column 0's number minus one, since rows skip
        // hidden kinds.
        const int config = static_cast<int>(m_pGrid->GetNumber(r, 0)) - 1;
        // Grid column j + 2 stands for matrix column j.
        for (int j = 0; j + 2 <= m_pGrid->GetColCount(); ++j) {
            double value = 0.0;
            // A cell that yields no factor leaves the project's value for that entry as it is.
            if (CellFactor(r, j + 2, value)) m_pProject->SetAveragingFactor(config, j, value);
        }
    }
}

void CDlgAveMethod::OnOK() {
    // Both checks run before anything is stored, so a refusal leaves the project untouched.
    if (!CheckGrid() || !ConfirmNegativeFactors()) return;
    StoreGrid();
    project::GetProjectServices().SetDocumentModified();
    EndDialog(IDOK);
}

}  // namespace dialogs
