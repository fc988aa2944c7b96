#include "dialogs/WeightEditor.h"

#include "dialogs/GridStyles.h"
#include "dialogs/excel/CExcelWeightBook.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/system/NumberText.h"
#include "resources/resource.h"
#include "shell/widgets/CSXButton.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>

namespace dialogs {

namespace {

constexpr int kHeaderHeight = 30;
constexpr int kRowHeight = 18;
constexpr int kNumberWidth = 40;

}  // namespace

double WeightOfText(const QString& text) {
    const double value = text::ParseNumber(text.toStdString()).value_or(0.0);
    return value < 0.0 ? 0.0 : value;
}

QString FormatWeight(double value) { return QString::asprintf("%.2f", value); }

WeightEditor::WeightEditor(QWidget* owner, int titleId) : ToolDialog(IDD_WEIGHT_EDITOR, owner), m_TitleId(titleId) {
    m_pProject = model::MainProject();
    m_GridFont = GridFont();
    m_HeaderStyle = HeaderCellStyle(m_GridFont);
    m_TextStyle = TextCellStyle(m_GridFont);
    m_WeightStyle.background = Qt::white;
    m_WeightStyle.textColor = Qt::black;
    m_WeightStyle.font = m_GridFont;
    m_WeightStyle.readOnly = false;
    m_WeightStyle.enabled = true;
    m_WeightStyle.valueType = grid::ValueType::Number;
    m_WeightStyle.control = grid::CellControl::Edit;
    m_WeightStyle.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_CheckStyle.background = Qt::white;
    m_CheckStyle.readOnly = false;
    m_CheckStyle.enabled = true;
    m_CheckStyle.valueType = grid::ValueType::Text;
    m_CheckStyle.control = grid::CellControl::CheckBox;
    m_CheckStyle.alignment = Qt::AlignCenter;
}

WeightEditor::~WeightEditor() = default;

bool WeightEditor::OnInitDialog() {
    setWindowTitle(framework::LoadString(m_TitleId));
    QWidget* host = GetDlgItem(52501);
    if (!host) return false;
    m_pGrid = new grid::GridView(host);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGrid);
    // Weight cells take any text; the editor reads non-numbers as 0 itself.
    m_pGrid->SetRefuseNonNumbers(false);
    SetStretchControl(52501, QSize(20, 50), kLeastGridSize);
    connect(m_pGrid, &grid::GridView::CellEdited, this, [this](int row, int col) { OnGridEndEdit(row, col); });
    connect(m_pGrid, &grid::GridView::CellValueChanged, this, [this] { m_GridChanged = true; });
    connect(m_pGrid, &grid::GridView::CurrentCellMoved, this, [this](int row, int col) {
        if (CheckProcessAlive()) OnGridSelect(row, col);
    });
    if (auto* import = Item<CSXButton>(51206)) import->SetIcon(IDI_OPEN, 16, 16);
    if (auto* exportButton = Item<CSXButton>(51207)) exportButton->SetIcon(IDI_SAVE, 16, 16);
    framework::CmdTarget::OnCommand(ID_EDIT_COPY, [this] { if (CheckProcessAlive()) OnEditCopy(); });
    framework::CmdTarget::OnCommand(ID_EDIT_PASTE, [this] { if (CheckProcessAlive()) OnEditPaste(); });
    framework::CmdTarget::OnCommand(ID_EDIT_EXCEL, [this] { if (CheckProcessAlive()) OnExcel(); });
    framework::CmdTarget::OnCommand(51206, [this] { if (CheckProcessAlive()) OnImportText(); });
    framework::CmdTarget::OnCommand(51207, [this] { if (CheckProcessAlive()) OnExportText(); });
    InitControls();
    WriteControlTexts();
    return true;
}

void WeightEditor::SetProcess(CProcess* process) {
    m_pProcess = process;
    m_ProcessNumber = process ? process->GetNumber() : 0;
    Rebuild();
    UpdateModeControls();
}

void WeightEditor::RetranslateTexts() {
    setWindowTitle(framework::LoadString(m_TitleId));
    WriteControlTexts();
    if (!m_pGrid) return;
    // The heading row only: the weights, typed or not, stay as they are.
    const bool locked = m_pGrid->IsReadOnlyLocked();
    m_pGrid->SetReadOnlyLocked(false);
    WriteHeadings();
    m_pGrid->SetReadOnlyLocked(locked);
}

void WeightEditor::UpdateModeControls() {
    const bool edit = IsEditMode();
    for (int id : {ID_EDIT_PASTE, 51206, 51207})
        if (QWidget* w = GetDlgItem(id)) w->setVisible(edit);
    if (QWidget* w = GetDlgItem(1157)) w->setVisible(edit && ShowsMarkControl());
}

void WeightEditor::Rebuild() {
    if (!m_pGrid || !m_pProject) return;
    m_pGrid->SetReadOnlyLocked(false);
    m_Filled.clear();
    m_GridChanged = false;
    m_RunStart = 1;
    m_RunId.clear();
    SetupGrid();
    WriteHeadings();
    if (m_pProcess) FillGridFromProcess();
    else FillGrid();
    DropEmptyTrailingRows();
    m_pGrid->SetReadOnlyLocked(true);
}

// The grid is laid out for every entry, but shows only the parts selected for
// calculation (or a case's own parts), folded and mirrored: the rows left
// empty below them are dropped.
void WeightEditor::DropEmptyTrailingRows() {
    int last = m_pGrid->GetRowCount();
    const auto empty = [this](int row) {
        for (int c = 0; c <= m_pGrid->GetColCount(); ++c)
            if (!m_pGrid->GetValue(row, c).isEmpty()) return false;
        return true;
    };
    while (last > 0 && empty(last)) --last;
    if (last < m_pGrid->GetRowCount()) m_pGrid->SetRowCount(last);
}

void WeightEditor::ApplyCommonLayout(int rows, int cols) {
    m_pGrid->ClearCoveredCells();
    m_pGrid->SetRowCount(0);
    m_pGrid->SetColCount(0);
    m_pGrid->SetRowCount(rows);
    m_pGrid->SetColCount(cols);
    // Two header lines ("Common\nL<->R").
    m_pGrid->SetRowHeight(0, TwoLineHeaderHeight(m_GridFont, kHeaderHeight));
    for (int r = 1; r <= rows; ++r) m_pGrid->SetRowHeight(r, kRowHeight);
    m_pGrid->SetColWidth(0, kNumberWidth);
    m_pGrid->SetStyleRange(grid::CellRange::Cells(0, 0, rows, 0), m_HeaderStyle);
    m_pGrid->SetStyleRange(grid::CellRange::Cells(0, 0, 0, cols), m_HeaderStyle);
    m_pGrid->SetValue(0, 0, QStringLiteral("No."));
    // "f" is a mark, not a number: the tooltip says what it stands for (in the
    // language of the layout).
    m_pGrid->SetTextToolTip(QStringLiteral("f"), framework::LoadString(IDS_TIP_WEIGHT_BY_BAND));
}

void WeightEditor::WriteWeightCell(int row, int col, bool flat, double value) {
    const QString text = flat ? FormatWeight(value) : QStringLiteral("f");
    m_pGrid->SetValue(row, col, text);
    m_Filled[{row, col}] = {text, value};
}

std::optional<double> WeightEditor::ReadChangedWeight(int row, int col) const {
    const QString text = m_pGrid->GetValue(row, col);
    if (text == QLatin1String("f")) return std::nullopt;
    const auto filled = m_Filled.find({row, col});
    if (filled != m_Filled.end() && filled->second.text == text) return std::nullopt;
    return WeightOfText(text);
}

std::optional<double> WeightEditor::ReadWeight(int row, int col) const {
    if (m_pGrid->GetValue(row, col) == QLatin1String("f")) return std::nullopt;
    if (const auto changed = ReadChangedWeight(row, col)) return changed;
    const auto filled = m_Filled.find({row, col});
    if (filled == m_Filled.end() || filled->second.text != m_pGrid->GetValue(row, col)) return std::nullopt;
    return filled->second.value;
}

int WeightEditor::EntryNumber(int row) const {
    return static_cast<int>(m_pGrid->GetValue(row, 0).trimmed().toLong());
}

void WeightEditor::CoverGroupRows(int first, int last) {
    if (last > first) {
        m_pGrid->SetCoveredCells(grid::CellRange::Cells(first, 1, last, 1));
        m_pGrid->SetCoveredCells(grid::CellRange::Cells(first, 2, last, 2));
    }
}

void WeightEditor::NextGroupRow(int gridRow, const std::string& groupId) {
    if (gridRow > 1 && groupId == m_RunId) return;
    CoverRun(m_RunStart, gridRow - 1);
    m_RunStart = gridRow;
    m_RunId = groupId;
}

void WeightEditor::LockWeightColumns(int first, int last) {
    if (m_pGrid->GetRowCount() < 1) return;
    grid::CellStyle readOnly;
    readOnly.readOnly = true;
    m_pGrid->SetStyleRange(grid::CellRange::Cells(1, first, m_pGrid->GetRowCount(), last), readOnly);
}

void WeightEditor::EndGroupRuns(int lastRow) { CoverRun(m_RunStart, lastRow); }

void WeightEditor::OnGridEndEdit(int row, int col) {
    if (!IsEditMode() || !IsWeightColumn(col) || row < 1) return;
    const QString text = m_pGrid->GetValue(row, col);
    if (text == QLatin1String("f")) return;
    // A finished edit is the user's value, even one shown like the old one
    // (0 typed over 0.004, both "0.00").
    m_Filled.erase({row, col});
    m_pGrid->SetValue(row, col, FormatWeight(WeightOfText(text)));
}

void WeightEditor::OnEditCopy() {
    m_pGrid->ClearCellSelection();
    m_pGrid->SelectRange(grid::CellRange::Cells(1, 1, m_pGrid->GetRowCount(), m_pGrid->GetColCount()));
    if (m_pGrid->CopySelection()) framework::MessageBoxId(IDS_COPIED_TO_CLIPBOARD, framework::MB_OK | framework::MB_ICONINFORMATION);
    m_pGrid->ClearCellSelection();
}

void WeightEditor::OnEditPaste() {
    if (m_pGrid->Paste()) m_GridChanged = true;
}

bool WeightEditor::HasUnappliedChanges() {
    if (!IsEditMode() || !m_pGrid) return false;
    m_pGrid->CommitEdit();
    return m_GridChanged;
}

void WeightEditor::StoreUserChanges() {
    m_pGrid->CommitEdit();
    if (!m_GridChanged) return;
    StoreGrid();
    project::GetProjectServices().SetDocumentModified();
    Rebuild();  // the stored texts are the fill's now
}

void WeightEditor::OnExcel() {
    // The workbook holds what the grid shows: an edit still open is finished
    // and what the user changed is stored first, as the text export does.
    if (IsEditMode()) StoreUserChanges();
    BeforeExport();
    CExcelWeightBook& book = Workbook();
    if (!book.ExportToExcel(m_pProcess)) return;
    if (!IsEditMode()) return;
    const QString ask =
        framework::MessageText(IDS_EXCEL_EDIT_FINISHED) + QStringLiteral("\n\n") + book.Excel().LocationText();
    // A refused or unreadable workbook stays the user's to correct or save
    // anew: the question comes again, and OK reads the same file, so no edit
    // has to be made twice.
    while (framework::MessageBox(ask, framework::MB_OKCANCEL | framework::MB_ICONINFORMATION) == IDOK) {
        if (book.CloseExcel()) {
            Rebuild();
            return;
        }
        if (!book.WasRefused()) return;
    }
}

// A cancelled file dialog is the user's choice: nothing changed, nothing failed.
void WeightEditor::OnImportText() {
    int ok = 0;
    {
        project::WaitCursor wait;
        ok = ImportText();
    }
    if (ok == CProjectManager::kDeclined) return;
    if (!ok) {
        framework::MessageBoxId(IDS_OPERATION_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
        return;
    }
    project::GetProjectServices().SetDocumentModified();
    Rebuild();
}

// The file holds what the grid shows: the grid is stored once the user chose
// the file. A cancelled dialog stores nothing and says nothing.
void WeightEditor::OnExportText() {
    const int ok = ExportText([this] {
        StoreGrid();
        project::GetProjectServices().SetDocumentModified();
    });
    if (ok == CProjectManager::kDeclined) return;
    if (!ok) framework::MessageBoxId(IDS_OPERATION_FAILED, framework::MB_OK | framework::MB_ICONEXCLAMATION);
    else Rebuild();  // the stored texts are the fill's now
}

void WeightEditor::OnOK() {
    if (!CheckProcessAlive()) return;
    if (IsEditMode() && m_pProject) {
        StoreGrid();
        m_pProject->RaiseStage(50);
        project::GetProjectServices().SetDocumentModified();
        project::GetProjectServices().UpdateDocumentViews(0);
    }
    CloseSelf();
}

void WeightEditor::OnFinalClose() { CProjectManager(m_pProject).ResetHighlight(); }

bool WeightEditor::CheckProcessAlive() {
    if (!m_pProcess) return true;
    if (m_pProject && m_pProject->FindProcessById(m_ProcessNumber) == m_pProcess) return true;
    m_pProcess = nullptr;
    CloseSelf();
    return false;
}

bool WeightEditor::event(QEvent* e) {
    // A case deleted while the editor showed it: the editor closes when it
    // next becomes active.
    if (e->type() == QEvent::WindowActivate && m_pProcess && !CheckProcessAlive()) return true;
    return ToolDialog::event(e);
}

void WeightEditor::OnContentResized(const QSize& content) {
    if (QWidget* ok = GetDlgItem(IDOK)) ok->move(content.width() - 10 - ok->width(), ok->y());
}

}  // namespace dialogs
