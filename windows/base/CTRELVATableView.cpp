/*
 * Hosts a grid for result tables built on the project's frequency bands. The constructor takes the
 * grid font from the language resources and sets four cell styles. The project-changed hint or a
 * language switch calls Refill, which unlocks the grid, runs SetupGrid and FillGrid, widens any
 * column whose numbers would be cut, and locks the grid again. Copy puts WriteText's output on the
 * clipboard as UTF-8. SetupFrequencyTable lays out a band column of truncated frequencies under an
 * "Hz" corner, with one value column per header.
 */
#include "windows/base/CTRELVATableView.h"

#include "model/CTRELVAProject.h"
#include "platform/archive/Archive.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/grid/GridView.h"
#include "platform/system/NumberText.h"
#include "resources/resource.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/ShellIds.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Set through SetClipboardFailsForTesting; while it is true, copy behaves as if there were no
// system clipboard.
bool clipboardFails = false;

constexpr int kHeaderColWidth = 50;
constexpr int kFirstValueColWidth = 70;
constexpr int kHeaderRowHeight = 30;
constexpr int kRowHeight = 18;
constexpr int kDefaultColWidth = 64;
constexpr int kWidestFittedCol = 76;  // so that three value columns stay within a 280 table pane
constexpr int kCellPadding = 8;

// The narrowest width from the grid's default up to kWidestFittedCol that
// shows a header whole on the lines the header row has room for (a long case
// name is otherwise cut off; beyond that width it is elided).
int HeaderFitWidth(const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    // Lines that fit in the header row, at least 1; e.g. a line spacing of 15 gives (30 - 2) / 15
    // = 1.
    const int lines = std::max(1, (kHeaderRowHeight - 2) / fm.lineSpacing());
    // Tries 64, 68 and 72, each less the padding as the text width, and takes the first width that
    // holds the wrapped header; if none does, 76.
    for (int w = kDefaultColWidth; w < kWidestFittedCol; w += 4) {
        const QRect r = fm.boundingRect(QRect(0, 0, w - kCellPadding, 1000), Qt::TextWordWrap, text);
        if (r.width() <= w - kCellPadding && r.height() <= lines * fm.lineSpacing()) return w;
    }
    return kWidestFittedCol;
}

// The width a column needs so that none of its numbers is cut off: the
// widest number text of the column and the cell padding (text cells, such as
// names, are left to the header's width).
int NumberFitWidth(const grid::GridView& g, const QFont& font, int col)
{
    const QFontMetrics fm(font);
    int widest = 0;
    // Row 0 is the header and is skipped; only cells that parse as numbers count, so text cells
    // add nothing.
    for (int r = 1; r <= g.GetRowCount(); ++r) {
        // A padded format ("%10.2e") draws its blanks too.
        const QString cell = g.GetValue(r, col);
        constexpr text::NumberForm kShownNumber{.nonFinite = true};  // "inf" is a value shown too
        if (text::ParseNumber(cell.toStdString(), kShownNumber))
            widest = std::max(widest, fm.horizontalAdvance(cell));
    }
    // A column with no number gives 0, which never wins over a column's width; e.g. a widest
    // number of 60 pixels needs 68.
    return widest > 0 ? widest + kCellPadding : 0;
}

TableLogFont LanguageTableFont()
{
    TableLogFont f;
    f.faceName = framework::LoadString(IDS_GRID_FONT_FACE);
    // The character set resource is read as an integer, and text that is not a number gives 0.
    f.charSet = framework::LoadString(IDS_GRID_CHARSET).trimmed().toInt();
    return f;
}

grid::CellStyle MakeStyle(const QColor& background, const QFont& font, Qt::Alignment alignment, bool readOnly)
{
    grid::CellStyle s;
    s.background = background;
    s.textColor = QColor(Qt::black);
    s.font = font;
    // Vertical centring is added to whatever horizontal alignment is given.
    s.alignment = alignment | Qt::AlignVCenter;
    s.readOnly = readOnly;
    return s;
}

}  // namespace

CTRELVATableView::CTRELVATableView() : grid_(new grid::GridView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);

    logFont = LanguageTableFont();
    gridFont = QFont(logFont.faceName);
    // The size is kept in tenths of a point, e.g. 90 gives 9.0 points.
    gridFont.setPointSizeF(logFont.pointSizeTenths / 10.0);
    // Read-only text and value cells take the palette's tooltip background; editable cells are
    // white and take numbers.
    const QColor infoBackground = QApplication::palette().color(QPalette::ToolTipBase);
    headerStyle = MakeStyle(QColor(204, 255, 204), gridFont, Qt::AlignHCenter, true);
    textStyle = MakeStyle(infoBackground, gridFont, Qt::AlignLeft, true);
    valueStyle = MakeStyle(infoBackground, gridFont, Qt::AlignRight, true);
    editStyle = MakeStyle(QColor(255, 255, 255), gridFont, Qt::AlignRight, false);
    editStyle.valueType = grid::ValueType::Number;

    OnCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    // The handlers registered here offer copy and refuse paste.
    OnUpdateCommand(ID_EDIT_COPY, [](framework::CmdUI& ui) { ui.Enable(true); });
    OnUpdateCommand(ID_EDIT_PASTE, [](framework::CmdUI& ui) { ui.Enable(false); });
}

CTRELVATableView::~CTRELVATableView() = default;

CTRELVADataDoc* CTRELVATableView::GetDataDoc() const { return dynamic_cast<CTRELVADataDoc*>(GetDocument()); }

void CTRELVATableView::SetClipboardFailsForTesting(bool fails) { clipboardFails = fails; }

void CTRELVATableView::OnInitialUpdate()
{
    grid_->SetUserColumnResize(true);
    grid_->SetRowSelectionFromHeader(false);
    grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    framework::View::OnInitialUpdate();
}

void CTRELVATableView::OnUpdate(framework::View* sender, long hint, void*)
{
    // An update this view sent itself is skipped; any other sender, or none, refills with a
    // document refresh.
    if (hint != shell::HINT_PROJECT_CHANGED || sender == this) return;
    Refill(true);
}

void CTRELVATableView::OnLanguageChanged()
{
    // A table not filled yet waits for its first update.
    if (grid_->GetRowCount() > 0) Refill(false);
}

void CTRELVATableView::Refill(bool refreshDocument)
{
    framework::Guarded([this, refreshDocument] {
        // Only the hint path refreshes the document; a language switch refills from the current
        // data.
        if (CTRELVADataDoc* doc = GetDataDoc(); doc && refreshDocument) doc->RefreshData();
        // Unlocked only while SetupGrid, FillGrid and the column fit write the grid.
        grid_->SetReadOnlyLocked(false);
        SetupGrid();
        FillGrid();
        FitColumnsToNumbers();
        grid_->SetReadOnlyLocked(true);
    });
    // A refill that failed half-way still leaves the table locked.
    grid_->SetReadOnlyLocked(true);
}

void CTRELVATableView::WriteText(archive::Archive&) {}

void CTRELVATableView::WriteDocumentText(archive::Archive& ar)
{
    // Only a data-graph document writes text; with any other document the archive stays empty.
    if (auto* doc = dynamic_cast<CTRELVADataGraphDoc*>(GetDocument())) doc->WriteText(ar);
}

void CTRELVATableView::OnEditCopy()
{
    // With no clipboard the user is told, and nothing is written.
    QClipboard* clipboard = clipboardFails ? nullptr : QApplication::clipboard();
    if (!clipboard) {
        framework::MessageBoxId(IDS_CLIPBOARD_UNAVAILABLE);
        return;
    }
    archive::Archive ar;
    // The WriteText defined here writes nothing; the copied text is whatever the archive holds
    // after this call, and success is reported even when it is empty.
    WriteText(ar);
    const std::vector<std::uint8_t>& bytes = ar.Buffer();
    clipboard->setText(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    framework::MessageBoxId(IDS_COPIED_TO_CLIPBOARD);
}

void CTRELVATableView::SetupFrequencyTable(const QStringList& headers)
{
    const CTRELVADataDoc* doc = GetDataDoc();
    const CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    // Without a project there are no band rows, only the header row.
    const int rows = project ? project->GetBandCount() : 0;
    const int cols = static_cast<int>(headers.size());
    grid::GridView& g = *grid_;
    g.SetRowCount(rows);
    g.SetColCount(cols);
    // Headers start at column 1; column 0 is the band column.
    for (int c = 0; c < cols; ++c) g.SetValue(0, c + 1, headers[c]);
    g.SetFrozenRows(0);
    g.SetFrozenCols(0);
    g.SetColWidth(0, kHeaderColWidth);
    g.SetColWidth(1, kFirstValueColWidth);
    // Column 1 keeps its fixed width, and each later column fits its header.
    for (int c = 2; c <= cols; ++c) g.SetColWidth(c, HeaderFitWidth(gridFont, headers[c - 1]));
    g.SetRowHeight(0, kHeaderRowHeight);
    for (int r = 1; r <= rows; ++r) g.SetRowHeight(r, kRowHeight);
    g.SetStyleRange(grid::CellRange::Cells(0, 0, 0, cols), headerStyle);
    g.SetValue(0, 0, QStringLiteral("Hz"));
    // Value styling is applied only with at least one band and one column, so no empty range is
    // passed.
    if (rows > 0 && cols > 0) g.SetStyleRange(grid::CellRange::Cells(1, 1, rows, cols), valueStyle);
    g.SetStyleRange(grid::CellRange::Cells(0, 0, rows, 0), headerStyle);
    grid::CellStyle right;
    right.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // The band column takes the header style, then a style that sets right alignment.
    g.SetStyleRange(grid::CellRange::Cells(0, 0, rows, 0), right);
    // Frequencies are truncated to whole numbers, e.g. 31.5 shows as 31; the loop runs only when a
    // project gave rows.
    for (int b = 0; b < rows; ++b) g.SetNumber(b + 1, 0, std::trunc(project->GetFrequency(b)));
}

void CTRELVATableView::FitColumnsToNumbers()
{
    grid::GridView& g = *grid_;
    for (int c = 1; c <= g.GetColCount(); ++c)
        if (const int needed = NumberFitWidth(g, gridFont, c); needed > g.GetColWidth(c)) g.SetColWidth(c, needed);
}

void CTRELVATableView::SetValueCell(int row, int col, std::optional<double> value, const char* format)
{
    // An empty optional leaves the cell empty; otherwise the value goes through text::FormatShown
    // with the given format.
    grid_->SetValue(row, col, value ? QString::fromStdString(text::FormatShown(format, *value)) : QString());
}
