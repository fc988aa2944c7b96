/*
 * Lists the parts, leaks and plates whose band-averaged results differ between the Base process
 * and a chosen process. SetProcess stores the process and its number, Calculate fills m_Results
 * for both slots over the selected band range, and Rebuild lays out the grid for the current view
 * (cavities, panels or leaks) and keeps only the changed rows. TakeIndexLists copies the index
 * lists from the project and refreshes them before each computation. Each command first calls
 * CheckProcessAlive, which closes the dialog once the process is gone from the project. Clicks
 * highlight the row's group, cavity or plate through the project manager.
 */
#include "dialogs/CDlgModPartsList.h"

#include "dialogs/GridStyles.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/ModelContext.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/ShellUtil.h"
#include "platform/system/NumberText.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dialogs {

namespace {

constexpr int kHeaderHeight = 30;
constexpr int kRowHeight = 18;
constexpr int kNumberWidth = 40;
constexpr int kRadioCavity = 51701;
constexpr int kRadioLeak = 51702;
constexpr int kRadioPanel = 51703;

// A change as every table shows a value: a change that rounds to nothing has no sign.
QString Format(const char* format, double value) { return QString::fromStdString(text::FormatShown(format, value)); }

// A level (TL, absorption, leak TL, ST(In)-panel TL) counts as changed from
// 0.01 on, and only when the list shows it as a change: a TL change of 0.04
// would read "0.0" and is left out. A damping ratio counts outside
// (0.99, 1.01). A ratio over a Base of 0 is not a number (unchanged) or
// infinite (changed).
constexpr const char* kLevelFormat = "%.1f";
constexpr const char* kAcFormat = "%.2f";
bool LevelChanged(double change, const char* format = kLevelFormat)
{
    // For example, 0.04 fails the first test; 0.06 passes it and shows "0.1" rather than "0.0", so
    // it counts; with "%.2f", 0.01 shows "0.01" and counts.
    return std::fabs(change) >= 0.01 && Format(format, change) != Format(format, 0.0);
}
// For example, 0.995 counts as unchanged and 0.98 as changed.
bool RatioChanged(double ratio) { return ratio <= 0.99 || ratio >= 1.01; }

struct Column {
    const char* title;
    int width;
    bool value;  // value style (else text)
};
// Columns 3 on of each view (1 and 2 are the part's id and name).
const std::vector<Column> kCavityColumns = {{"TL", 70, true}, {"Cavity", 150, false}, {"AC", 70, true}};
const std::vector<Column> kPanelColumns = {{"TL", 70, true},
                                           {"Dissipation of Panel", 91, true},
                                           {"Structural Inputs", 150, false},
                                           {"ST(In)-Panel TL", 91, true},
                                           {"All Structural Inputs", 150, false},
                                           {"Dissipation of ST(In)", 91, true}};
const std::vector<Column> kLeakColumns = {{"Leak", 250, false}, {"Leak TL", 70, true}};

}  // namespace

CDlgModPartsList::CDlgModPartsList(QWidget* owner) : ToolDialog(IDD_MOD_PARTS_LIST, owner) {
    m_pProject = model::MainProject();
    m_GridFont = GridFont();
    m_HeaderStyle = HeaderCellStyle(m_GridFont);
    m_TextStyle = TextCellStyle(m_GridFont);
    m_ValueStyle.background = Qt::white;
    m_ValueStyle.textColor = Qt::black;
    m_ValueStyle.font = m_GridFont;
    m_ValueStyle.readOnly = true;
    m_ValueStyle.enabled = true;
    m_ValueStyle.alignment = Qt::AlignCenter;
    TakeIndexLists();
}

bool CDlgModPartsList::OnInitDialog() {
    QWidget* host = GetDlgItem(52501);
    if (!host || !m_pProject) return false;
    m_pGrid = new grid::GridView(host);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGrid);
    SetStretchControl(52501, QSize(20, 50), kLeastGridSize);
    // Moving the current cell highlights the row's target only while the process still exists.
    connect(m_pGrid, &grid::GridView::CurrentCellMoved, this, [this](int row, int col) {
        if (CheckProcessAlive()) OnGridSelect(row, col);
    });
    // The band range starts as the project's active range; combos 1108 and 1109 change it later.
    m_pProject->GetActiveBandRange(m_FirstBand, m_LastBand);
    shell::QtBandRangeCombos combos(this);
    FillBandRangeCombos(combos, m_FirstBand, m_LastBand);
    for (int id : {1108, 1109})
        if (auto* combo = Item<QComboBox>(id))
            connect(combo, &QComboBox::activated, this, [this] { framework::Guarded([this] { OnBandRangeChanged(); }); });
    if (auto* radio = Item<QRadioButton>(kRadioCavity)) radio->setChecked(true);
    framework::CmdTarget::OnCommand(kRadioCavity, [this] { OnKindCavity(); });
    framework::CmdTarget::OnCommand(kRadioPanel, [this] { OnKindPanel(); });
    framework::CmdTarget::OnCommand(kRadioLeak, [this] { OnKindLeak(); });
    framework::CmdTarget::OnCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    return true;
}

void CDlgModPartsList::TakeIndexLists() {
    if (!m_pProject) return;
    CProjectManager manager(m_pProject);
    m_LeakPairLeaks.clear(), m_LeakPairGroups.clear(), m_InputPlates.clear();
    m_PlatePairPlates.clear(), m_PlatePairGroups.clear();
    manager.GetLeakGroupPairs(m_LeakPairLeaks, m_LeakPairGroups);
    manager.GetInputPlates(m_InputPlates);
    manager.GetPlateGroupPairs(m_PlatePairPlates, m_PlatePairGroups, 0);
    // The entry lists are copied from the project, so the rows keep matching the results that
    // Calculate produced from them.
    m_ActiveEntries = m_pProject->m_ActiveEntries;
    m_EntryParts = m_pProject->m_EntryParts;
    m_EntryCavities = m_pProject->m_EntryCavities;
}

void CDlgModPartsList::SetProcess(CProcess* process) {
    if (!process || !m_pProject) return;
    m_pProcess = process;
    // The number is kept so that CheckProcessAlive can look the process up again by id.
    m_ProcessNumber = process->GetNumber();
    Calculate();
    Rebuild();
}

bool CDlgModPartsList::CheckProcessAlive() {
    // Without a process nothing can be stale, so the commands go ahead.
    if (!m_pProcess || !m_pProject) return true;
    // The process counts as alive while the project still finds it by its number or it is the
    // project's PROC_TARGET process; otherwise the pointer is dropped before the dialog closes,
    // and callers must stop.
    if (m_pProject->FindProcessById(static_cast<unsigned>(m_ProcessNumber)) == m_pProcess ||
        m_pProject->GetProcess(PROC_TARGET) == m_pProcess)
        return true;
    m_pProcess = nullptr;
    CloseSelf();
    return false;
}

void CDlgModPartsList::Calculate() {
    // The parts groups may have changed since the last computation.
    TakeIndexLists();
    // Every parts group index from 0 to count - 1, for the panel damping results.
    std::vector<int> groups(static_cast<size_t>(m_pProject->GetPartCount()));
    for (size_t g = 0; g < groups.size(); ++g) groups[g] = static_cast<int>(g);
    CTRELVACalc calc(m_pProject);
    // Slot 0 holds the Base process's results and slot 1 the chosen process's; Change and Ratio
    // compare slot 1 with slot 0.
    CProcess* processes[2] = {m_pProject->GetProcess(PROC_BASE), m_pProcess};
    for (int slot = 0; slot < 2; ++slot) {
        CProcess* p = processes[slot];
        // Both slots are cleared first, so a missing process leaves empty results, for which
        // Change gives 0 and Ratio gives 1.
        for (auto& result : m_Results) result[slot].clear();
        if (!p) continue;
        calc.GetBandAverageTl(m_Results[kTl][slot], p, m_FirstBand, m_LastBand);
        calc.GetBandAverageAc(m_Results[kAc][slot], p, m_FirstBand, m_LastBand);
        calc.CalcLeakTl(m_Results[kLeakTl][slot], m_LeakPairLeaks, p, m_FirstBand, m_LastBand);
        calc.GetBandAverageStTl(m_Results[kStTl][slot], m_PlatePairPlates, m_PlatePairGroups, p, m_FirstBand,
                                m_LastBand);
        calc.GetBandAverageSipDlf(m_Results[kSipDlf][slot], m_InputPlates, p, m_FirstBand, m_LastBand);
        calc.GetBandAveragePanelDlf(m_Results[kPanelDlf][slot], groups, p, m_FirstBand, m_LastBand);
    }
}

double CDlgModPartsList::Change(Result result, std::size_t index) const {
    const auto& base = m_Results[result][0];
    const auto& process = m_Results[result][1];
    // An index outside either result list counts as no change.
    if (index >= base.size() || index >= process.size()) return 0.0;
    return process[index] - base[index];
}

double CDlgModPartsList::Ratio(Result result, std::size_t index) const {
    const auto& base = m_Results[result][0];
    const auto& process = m_Results[result][1];
    if (index >= base.size() || index >= process.size()) return 1.0;
    // For example, a Base of 0.02 and a process value of 0.03 give 1.5, which shows as a change.
    return process[index] / base[index];
}

void CDlgModPartsList::Rebuild() {
    if (!m_pGrid) return;
    // The grid is unlocked while it is rebuilt, so the program can write the read-only cells, and
    // locked again afterwards.
    m_pGrid->SetReadOnlyLocked(false);
    SetupGrid();
    FillGrid();
    m_pGrid->SetReadOnlyLocked(true);
}

void CDlgModPartsList::SetViewKind(int kind) {
    if (!CheckProcessAlive()) return;
    m_ViewKind = kind;
    // The radio button matching the view is checked, so a view set from code also shows in the
    // dialog.
    const int radio = kind == kPanels ? kRadioPanel : kind == kLeaks ? kRadioLeak : kRadioCavity;
    if (auto* button = Item<QRadioButton>(radio)) button->setChecked(true);
    Rebuild();
}

void CDlgModPartsList::OnBandRangeChanged() {
    if (!CheckProcessAlive()) return;
    shell::QtBandRangeCombos combos(this);
    int first = 0, last = 0;
    // Without a valid selection the old range stays.
    if (!GetBandRangeSelection(combos, first, last)) return;
    m_FirstBand = first, m_LastBand = last;
    // Without a process the new range is only kept, and a later SetProcess computes with it.
    if (!m_pProcess) return;
    Calculate();
    Rebuild();
}

// --- grid layout ---------------------------------------------------------------

void CDlgModPartsList::SetupGrid() {
    if (m_pGrid->GetRowCount() > 1) m_pGrid->SetRowCount(0);
    switch (m_ViewKind) {
    case kPanels: SetupPanelGrid(); break;
    case kLeaks: SetupLeakGrid(); break;
    default: SetupCavityGrid(); break;
    }
}

void CDlgModPartsList::WriteTranslatedHeadings() {
    m_pGrid->SetValue(0, 1, framework::LoadString(IDS_COLUMN_PARTS_GROUP));
}

void CDlgModPartsList::RetranslateTexts() {
    if (!m_pGrid) return;
    // The heading only: the view, its rows and the current cell stay.
    const bool locked = m_pGrid->IsReadOnlyLocked();
    m_pGrid->SetReadOnlyLocked(false);
    WriteTranslatedHeadings();
    m_pGrid->SetReadOnlyLocked(locked);
}

void CDlgModPartsList::SetupCommon(int rows, int cols) {
    // Covered runs of the previous view are removed, and rows and columns go to 0 before the new
    // size is set, so the new view starts from an empty grid.
    m_pGrid->ClearCoveredCells();
    m_pGrid->SetRowCount(0);
    m_pGrid->SetColCount(0);
    m_pGrid->SetRowCount(rows);
    m_pGrid->SetColCount(cols);
    // Headings such as "Dissipation of Panel" wrap to two lines.
    m_pGrid->SetRowHeight(0, TwoLineHeaderHeight(m_GridFont, kHeaderHeight));
    for (int r = 1; r <= rows; ++r) m_pGrid->SetRowHeight(r, kRowHeight);
    m_pGrid->SetColWidth(0, kNumberWidth);
    m_pGrid->SetColWidth(1, 50);
    m_pGrid->SetColWidth(2, 200);
    m_pGrid->SetStyleRange(grid::CellRange::Cells(0, 0, rows, 0), m_HeaderStyle);
    // Column 0 and row 0 take the header style; columns 1 and 2 take the text style.
    m_pGrid->SetStyleRange(grid::CellRange::Cells(0, 0, 0, cols), m_HeaderStyle);
    m_pGrid->SetStyleRange(grid::CellRange::Cells(1, 1, rows, 2), m_TextStyle);
    m_pGrid->SetValue(0, 0, QStringLiteral("No."));
    WriteTranslatedHeadings();
    // The parts group heading spans columns 1 and 2.
    m_pGrid->SetCoveredCells(grid::CellRange::Cells(0, 1, 0, 2));
    m_pGrid->SetFrozenCols(2);
    m_pGrid->SetFrozenRows(0);
}

namespace {

void ApplyColumns(grid::GridView& grid, const std::vector<Column>& columns, const grid::CellStyle& text,
                  const grid::CellStyle& value) {
    const int rows = grid.GetRowCount();
    for (size_t k = 0; k < columns.size(); ++k) {
        // Column k + 3: in the cavity view, TL goes to column 3, Cavity to 4 and AC to 5.
        const int col = static_cast<int>(k) + 3;
        grid.SetColWidth(col, columns[k].width);
        grid.SetValue(0, col, QString::fromUtf8(columns[k].title));
        grid.SetStyleRange(grid::CellRange::Cells(1, col, rows, col), columns[k].value ? value : text);
    }
}

}  // namespace

void CDlgModPartsList::SetupCavityGrid() {
    // Laid out for every active entry; FillGrid cuts the grid down to the changed rows afterwards.
    SetupCommon(static_cast<int>(m_ActiveEntries.size()), 5);
    ApplyColumns(*m_pGrid, kCavityColumns, m_TextStyle, m_ValueStyle);
}

void CDlgModPartsList::SetupPanelGrid() {
    // Panel rows hold two separate lists side by side (pairs in columns 1 to 6, input plates in 7
    // and 8), so the larger count decides.
    SetupCommon(static_cast<int>(std::max(m_PlatePairPlates.size(), m_InputPlates.size())), 8);
    ApplyColumns(*m_pGrid, kPanelColumns, m_TextStyle, m_ValueStyle);
}

void CDlgModPartsList::SetupLeakGrid() {
    SetupCommon(static_cast<int>(m_LeakPairLeaks.size()), 4);
    ApplyColumns(*m_pGrid, kLeakColumns, m_TextStyle, m_ValueStyle);
}

// --- filling -------------------------------------------------------------------

void CDlgModPartsList::SetText(int row, int col, const std::string& text) {
    m_pGrid->SetValue(row, col, QString::fromStdString(text));
}

void CDlgModPartsList::SetNumber(int row, int col, int number) {
    m_pGrid->SetValue(row, col, QString::asprintf("%ld", static_cast<long>(number)));
}

void CDlgModPartsList::CoverRun(int coveredCols) {
    // A run of one row needs no covering.
    if (m_RunLast > m_RunFirst)
        for (int col = 1; col <= coveredCols; ++col)
            m_pGrid->SetCoveredCells(grid::CellRange::Cells(m_RunFirst, col, m_RunLast, col));
}

void CDlgModPartsList::WritePart(int row, int group, int coveredCols) {
    const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
    const std::string id = part ? part->id : std::string();
    // A new run starts at row 1 or when the part id differs from the previous row's, and the
    // previous run is covered first; with ids A, A, B, rows 1 and 2 are covered as one run when
    // row 3 starts.
    if (row == 1 || id != m_RunPart) {
        if (row > 1) CoverRun(coveredCols);
        m_RunPart = id;
        m_RunFirst = row;
    }
    m_RunLast = row;
    SetText(row, 1, id);
    SetText(row, 2, part ? part->name : std::string());
}

void CDlgModPartsList::FillGrid() {
    // One target for each laid-out row, reset to its defaults until a fill sets it.
    m_RowTargets.assign(static_cast<size_t>(m_pGrid->GetRowCount()), RowTarget{});
    // The run tracking restarts with each fill.
    m_RunPart.clear();
    m_RunFirst = m_RunLast = 0;
    int written = 0;
    switch (m_ViewKind) {
    case kPanels: written = FillPanelGrid(); break;
    case kLeaks: written = FillLeakGrid(); break;
    default: written = FillCavityGrid(); break;
    }
    // The grid was laid out for every entry; it keeps only the changed ones,
    // so no empty or unnumbered row stands below or among them.
    m_pGrid->SetRowCount(written);
    m_RowTargets.resize(static_cast<size_t>(written));
}

int CDlgModPartsList::FillCavityGrid() {
    int row = 0;
    for (size_t k = 0; k < m_ActiveEntries.size(); ++k) {
        const auto entry = static_cast<size_t>(m_ActiveEntries[k]);
        if (entry >= m_EntryParts.size()) continue;
        const int part = m_EntryParts[entry];
        const TAG_SUBSYSTEM* cavity = m_pProject->GetCavity(m_EntryCavities[entry]);
        const double tl = Change(kTl, static_cast<size_t>(part));
        const double ac = Change(kAc, entry);
        // A row appears when either its part's TL or its entry's absorption changed; the unchanged
        // value is left blank.
        if (!LevelChanged(tl) && !LevelChanged(ac, kAcFormat)) continue;
        ++row;
        // Column 0 keeps the entry's position k + 1 in the active list, which OnGridSelect reads
        // back.
        SetNumber(row, 0, static_cast<int>(k) + 1);
        WritePart(row, part, 3);
        if (LevelChanged(tl)) m_pGrid->SetValue(row, 3, Format(kLevelFormat, tl));
        SetText(row, 4, cavity ? cavity->name : std::string());
        if (LevelChanged(ac, kAcFormat)) m_pGrid->SetValue(row, 5, Format(kAcFormat, ac));
    }
    CoverRun(3);
    return row;
}

int CDlgModPartsList::FillPanelGrid() {
    int row = 0;
    // Pair rows and input-plate rows are counted separately, both from row 1, and share the grid
    // rows side by side.
    for (size_t j = 0; j < m_PlatePairPlates.size() && j < m_PlatePairGroups.size(); ++j) {
        const int group = m_PlatePairGroups[j];
        const double tl = Change(kTl, static_cast<size_t>(group));
        const double stTl = Change(kStTl, j);
        const double panel = Ratio(kPanelDlf, static_cast<size_t>(group));
        if (!LevelChanged(tl) && !LevelChanged(stTl) && !RatioChanged(panel)) continue;
        ++row;
        SetNumber(row, 0, static_cast<int>(j) + 1);
        WritePart(row, group, 4);
        if (LevelChanged(tl)) m_pGrid->SetValue(row, 3, Format(kLevelFormat, tl));
        if (RatioChanged(panel)) m_pGrid->SetValue(row, 4, Format("%.2f", panel));
        const TAG_SUBSYSTEM* plate = m_pProject->GetPlate(m_PlatePairPlates[j]);
        SetText(row, 5, plate ? plate->name : std::string());
        if (LevelChanged(stTl)) m_pGrid->SetValue(row, 6, Format(kLevelFormat, stTl));
        // Row targets let clicks find the group and plate, because in this view the column 0
        // numbers do not index a single list.
        m_RowTargets[static_cast<size_t>(row - 1)].group = group;
        m_RowTargets[static_cast<size_t>(row - 1)].plate = m_PlatePairPlates[j];
    }
    CoverRun(4);
    const int pairRows = row;
    // The input plates start again at row 1, in columns 7 and 8.
    row = 0;
    for (size_t k = 0; k < m_InputPlates.size(); ++k) {
        const double sip = Ratio(kSipDlf, k);
        if (!RatioChanged(sip)) continue;
        ++row;
        SetNumber(row, 0, static_cast<int>(k) + 1);
        const TAG_SUBSYSTEM* plate = m_pProject->GetPlate(m_InputPlates[k]);
        SetText(row, 7, plate ? plate->name : std::string());
        m_pGrid->SetValue(row, 8, Format("%.2f", sip));
        // Only inputPlate is set, so a row the pair pass also filled keeps its group and plate.
        m_RowTargets[static_cast<size_t>(row - 1)].inputPlate = m_InputPlates[k];
    }
    // The grid keeps as many rows as the longer of the two lists.
    return std::max(pairRows, row);
}

int CDlgModPartsList::FillLeakGrid() {
    int row = 0;
    for (size_t j = 0; j < m_LeakPairLeaks.size() && j < m_LeakPairGroups.size(); ++j) {
        const double tl = Change(kLeakTl, j);
        if (!LevelChanged(tl)) continue;
        const TAG_LEAK* leak = m_pProject->GetLeak(m_LeakPairLeaks[j]);
        ++row;
        SetNumber(row, 0, static_cast<int>(j) + 1);
        // In the leak view the run covers only the id and name columns.
        WritePart(row, m_LeakPairGroups[j], 2);
        SetText(row, 3, leak ? GetLeakDisplayName(*leak, m_pProject) : std::string());
        m_pGrid->SetValue(row, 4, Format(kLevelFormat, tl));
        m_RowTargets[static_cast<size_t>(row - 1)].group = m_LeakPairGroups[j];
        // -1 when the leak record is missing, so a click beyond the part columns highlights
        // nothing.
        m_RowTargets[static_cast<size_t>(row - 1)].plate = leak ? leak->plate : -1;
    }
    CoverRun(2);
    return row;
}

// --- commands ------------------------------------------------------------------

void CDlgModPartsList::OnEditCopy() {
    if (!CheckProcessAlive()) return;
    m_pGrid->ClearCellSelection();
    // All rows below the header, from column 1 on, are selected and copied; the message appears
    // only when the copy succeeds, and the selection is cleared again afterwards.
    m_pGrid->SelectRange(grid::CellRange::Cells(1, 1, m_pGrid->GetRowCount(), m_pGrid->GetColCount()));
    if (m_pGrid->CopySelection())
        framework::MessageBoxId(IDS_COPIED_TO_CLIPBOARD, framework::MB_OK | framework::MB_ICONINFORMATION);
    m_pGrid->ClearCellSelection();
}

void CDlgModPartsList::OnGridSelect(int row, int col) {
    if (row < 1 || row > m_pGrid->GetRowCount()) return;
    CProjectManager manager(m_pProject);
    if (m_ViewKind == kCavities) {
        // Column 0 numbers the active entry of the row.
        const long n = m_pGrid->GetValue(row, 0).trimmed().toLong();
        if (n < 1 || n > static_cast<long>(m_ActiveEntries.size())) return;
        const auto entry = static_cast<size_t>(m_ActiveEntries[static_cast<size_t>(n - 1)]);
        if (entry >= m_EntryParts.size()) return;
        // Columns 0 to 3 (number, id, name, TL) highlight the parts group; the Cavity and AC
        // columns highlight the cavity.
        if (col <= 3) manager.HighlightPartsGroups({m_EntryParts[entry]});
        else manager.HighlightCavities({m_EntryCavities[entry]});
        return;
    }
    // The panels and leaks views highlight what the clicked cell names: the
    // part in its columns, otherwise the plate (of the pair, the leak or the
    // input plate).
    const RowTarget& target = m_RowTargets[static_cast<size_t>(row - 1)];
    // In the panels view, columns 1 to 4 name the part and columns 7 on name the input plate.
    const int partCols = m_ViewKind == kPanels ? 4 : 2;
    const int plate = m_ViewKind == kPanels && col >= 7 ? target.inputPlate : target.plate;
    if (col <= partCols && target.group >= 0) manager.HighlightPartsGroups({target.group});
    else if (col > partCols && plate >= 0) manager.HighlightPlates({plate});
}

void CDlgModPartsList::keyPressEvent(QKeyEvent* event) {
    // A list of results only: leaving it loses nothing, and where no window
    // manager gives it a close box Escape is the way out.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        CloseSelf();
        return;
    }
    ToolDialog::keyPressEvent(event);
}

}  // namespace dialogs
