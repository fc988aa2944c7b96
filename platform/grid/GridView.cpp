/*
 * Shows a GridModel in the table and in three overlay panes (left, top, corner) that share its
 * model and selection model, each with its own GridDelegate. GridView holds the layout state:
 * column widths, row heights, covered ranges and frozen counts. ApplyLayout pushes that state into
 * every view after any change or model reset, and UpdatePanes then places the panes over the
 * viewport. Scroll bars are linked both ways, so the table and its panes move together. Panes pass
 * their clicks back to the owner, and copy and paste run through SelectionText and PasteText in
 * grid coordinates.
 */
#include "platform/grid/GridView.h"

#include "platform/grid/GridDelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace grid {

namespace {

// These are also what GetColWidth and GetRowHeight return for a stored size of 0, so the views'
// default section size and the reported size agree.
constexpr int kDefaultColWidth = 64;
constexpr int kDefaultRowHeight = 20;
// How near (pixels) to a column border in the header row a drag resizes the column.
constexpr int kResizeGrip = 3;

// Applied to the table and to every pane so all four views look and behave alike. Qt's headers are
// hidden because the header row and column are model cells. The minimum section size of 1 lets
// SetColWidth and SetRowHeight go down to 1 pixel, and the Fixed resize mode leaves sizing to this
// code.
void SetUpView(QTableView* view) {
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setDefaultSectionSize(kDefaultColWidth);
    view->verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With per-pixel scrolling a scroll value means pixels in every view, so a value copied
    // between the table and a pane moves both by the same distance.
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->setWordWrap(true);
}

} // namespace

// One overlay pane: the same model, selection and delegate as the table, showing only its
// frozen rows or columns. The header row lives in the top and corner panes, so column borders
// are dragged here.
class FrozenPane : public QTableView {
public:
    // The left pane is (true, false), the top pane (false, true) and the corner pane (true, true).
    // Each flag hides the lines past the owner's frozen count on that axis.
    FrozenPane(GridView* owner, bool frozenCols, bool frozenRows)
        : QTableView(owner), owner_(owner), frozenCols_(frozenCols), frozenRows_(frozenRows) {
        SetUpView(this);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setMouseTracking(true);
    }
    bool ShowsAllRows() const { return !frozenRows_; }
    bool ShowsAllCols() const { return !frozenCols_; }

protected:
    // A left press within kResizeGrip of a header-row border starts a column drag and is
    // swallowed, so it neither selects nor reports a click. Any other press is reported, may
    // select a whole row from the header column, and only then reaches the default handler.
    void mousePressEvent(QMouseEvent* event) override {
        const int col = GripColumn(event->position().toPoint());
        if (event->button() == Qt::LeftButton && col >= 0) {
            dragCol_ = col;
            dragStartX_ = event->position().toPoint().x();
            dragStartWidth_ = owner_->GetColWidth(col);
            return;
        }
        owner_->ReportClick(event, indexAt(event->position().toPoint()));
        if (owner_->SelectRowFromHeader(indexAt(event->position().toPoint()))) return;
        QTableView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The new width is the start width plus the horizontal movement, never below 4. For
        // example, a start width of 64 with the mouse moved from x=200 to x=170 gives 34; a move
        // to x=130 gives -6, which becomes 4.
        if (dragCol_ >= 0) {
            owner_->SetColWidth(dragCol_, std::max(4, dragStartWidth_ +
                                                          event->position().toPoint().x() -
                                                          dragStartX_));
            return;
        }
        // Hover feedback works without a button pressed only because the constructor turns on
        // mouse tracking.
        if (GripColumn(event->position().toPoint()) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
        QTableView::mouseMoveEvent(event);
    }
    // The release that ends a drag is swallowed, like the press that started it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (dragCol_ >= 0) {
            dragCol_ = -1;
            return;
        }
        QTableView::mouseReleaseEvent(event);
    }
    // Does for cells shown in a pane what GridView::mouseDoubleClickEvent does for the table.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) emit owner_->CellDoubleClicked(index.row(), index.column());
        QTableView::mouseDoubleClickEvent(event);
    }

private:
    // The column whose right border is under pos in the header row; -1 elsewhere.
    int GripColumn(const QPoint& pos) const {
        // Near the right edge, the column to resize is the right column of the cell's covering, so
        // a header cell spanning columns 2 to 4 resizes column 4. Near the left edge it is the
        // column before the covering's left column; column 0 has none, which gives -1.
        if (!owner_->UserColumnResize()) return -1;
        const QModelIndex index = indexAt(pos);
        if (!index.isValid() || index.row() != 0) return -1;
        const QRect cell = visualRect(index);
        if (pos.x() >= cell.right() - kResizeGrip) return owner_->GetCoveredRange(0, index.column()).right;
        if (pos.x() <= cell.left() + kResizeGrip) {
            const int left = owner_->GetCoveredRange(0, index.column()).left;
            return left > 0 ? left - 1 : -1;
        }
        return -1;
    }

    GridView* owner_;
    bool frozenCols_;
    bool frozenRows_;
    // -1 while no drag is in progress.
    int dragCol_ = -1;
    int dragStartX_ = 0;
    int dragStartWidth_ = 0;
};

// setModel must come first: it creates the selection model that the panes then share, so a
// selection made in any view shows in all four.
GridView::GridView(QWidget* parent) : QTableView(parent) {
    model_ = new GridModel(this);
    SetUpView(this);
    setModel(model_);
    setItemDelegate(new GridDelegate(model_, this));

    left_ = new FrozenPane(this, true, false);
    top_ = new FrozenPane(this, false, true);
    corner_ = new FrozenPane(this, true, true);
    for (FrozenPane* pane : {left_, top_, corner_}) {
        pane->setModel(model_);
        pane->setSelectionModel(selectionModel());
        // Each view has its own delegate: a delegate's editors report to every view it serves.
        pane->setItemDelegate(new GridDelegate(model_, pane));
        pane->show();
    }
    // The corner pane lies over the area where the left and top panes overlap, so it is raised
    // above both.
    corner_->raise();

    // Panes follow the table's scrolling on their free axis, and the table follows a pane that
    // the user scrolls with the wheel.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(left_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
            &QScrollBar::setValue);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, top_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(top_->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(),
            &QScrollBar::setValue);

    // The views' spans, sizes and hidden lines are re-applied to every view after the model
    // resets.
    connect(model_, &QAbstractItemModel::modelReset, this, &GridView::ApplyLayout);
    connect(model_, &GridModel::UserChanged, this, &GridView::OnUserChanged);
    // The selection model is shared, so a current-cell move made in any pane is reported here too.
    // An invalid current index (nothing current) is not reported.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) emit CurrentCellMoved(current.row(), current.column());
            });
    ApplyLayout();
}

GridView::~GridView() = default;

// The table comes first, then the panes. The const_cast is needed only because the list holds
// non-const pointers.
std::vector<QTableView*> GridView::Panes() const {
    return {const_cast<GridView*>(this), left_, top_, corner_};
}

// The model is resized first and the vector is sized from the model's resulting count plus one for
// the header row. New entries are 0, meaning the default height.
void GridView::SetRowCount(int rows) {
    model_->SetRowCount(rows);
    rowHeights_.resize(static_cast<size_t>(model_->GetRowCount() + 1), 0);
    ApplyLayout();
}

void GridView::SetColCount(int cols) {
    model_->SetColCount(cols);
    colWidths_.resize(static_cast<size_t>(model_->GetColCount() + 1), 0);
    ApplyLayout();
}

// Every view gets the stored or default sizes. Spans are cleared and set again, so removed
// coverings disappear. Each pane then hides the lines past the frozen count on its frozen axes;
// for example, with frozenCols_ = 2 the left and corner panes show columns 0 to 2 only.
void GridView::ApplyLayout() {
    const int rows = model_->GetRowCount();
    const int cols = model_->GetColCount();
    rowHeights_.resize(static_cast<size_t>(rows + 1), 0);
    colWidths_.resize(static_cast<size_t>(cols + 1), 0);
    // Covered ranges that reach past the grid are dropped with the cells they covered.
    std::erase_if(covered_, [&](const CellRange& r) { return r.bottom > rows || r.right > cols; });
    for (QTableView* view : Panes()) {
        view->clearSpans();
        for (int c = 0; c <= cols; ++c)
            view->setColumnWidth(c, GetColWidth(c));
        for (int r = 0; r <= rows; ++r)
            view->setRowHeight(r, GetRowHeight(r));
        for (const CellRange& range : covered_)
            view->setSpan(range.top, range.left, range.bottom - range.top + 1,
                          range.right - range.left + 1);
    }
    for (FrozenPane* pane : {left_, top_, corner_}) {
        for (int c = 0; c <= cols; ++c)
            pane->setColumnHidden(c, !pane->ShowsAllCols() && c > frozenCols_);
        for (int r = 0; r <= rows; ++r)
            pane->setRowHidden(r, !pane->ShowsAllRows() && r > frozenRows_);
    }
    UpdatePanes();
}

// Sums columns 0 through frozenCols_, capped at the column count. With default widths and
// frozenCols_ = 1 this gives 64 + 64 = 128; with frozenCols_ = 5 but only 2 data columns, it sums
// columns 0 to 2.
int GridView::FrozenWidth() const {
    int width = 0;
    for (int c = 0; c <= std::min(frozenCols_, model_->GetColCount()); ++c) width += GetColWidth(c);
    return width;
}

int GridView::FrozenHeight() const {
    int height = 0;
    for (int r = 0; r <= std::min(frozenRows_, model_->GetRowCount()); ++r)
        height += GetRowHeight(r);
    return height;
}

// The viewport's geometry is in GridView's coordinates, which are also the panes' parent
// coordinates. The panes are clipped to the viewport, so a frozen area larger than the view cannot
// spill outside it. Their scroll positions are then copied again from the table.
void GridView::UpdatePanes() {
    const QRect area = viewport()->geometry();
    const int width = std::min(FrozenWidth(), area.width());
    const int height = std::min(FrozenHeight(), area.height());
    left_->setGeometry(area.x(), area.y(), width, area.height());
    top_->setGeometry(area.x(), area.y(), area.width(), height);
    corner_->setGeometry(area.x(), area.y(), width, height);
    left_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    top_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
}

void GridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    UpdatePanes();
}

// The base class only makes the cell visible in the viewport, but the panes cover its top-left
// part. A cell outside the frozen lines whose edge lies under a pane is scrolled back by the
// overlap: with FrozenWidth 128 and cell.left 40, the horizontal value drops by 88.
void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    if (!index.isValid()) return;
    // A cell that is not frozen must not end up hidden under a pane.
    const QRect cell = visualRect(index);
    if (index.column() > frozenCols_ && cell.left() < FrozenWidth())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (FrozenWidth() - cell.left()));
    if (index.row() > frozenRows_ && cell.top() < FrozenHeight())
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (FrozenHeight() - cell.top()));
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) emit CellDoubleClicked(index.row(), index.column());
    QTableView::mouseDoubleClickEvent(event);
}

// CellClicked is sent before any selection change. When SelectRowFromHeader has selected a whole
// row, the base handler is skipped so it cannot replace that selection.
void GridView::mousePressEvent(QMouseEvent* event) {
    ReportClick(event, indexAt(event->position().toPoint()));
    if (SelectRowFromHeader(indexAt(event->position().toPoint()))) return;
    QTableView::mousePressEvent(event);
}

void GridView::ReportClick(const QMouseEvent* event, const QModelIndex& index) {
    if (event->button() == Qt::LeftButton && index.isValid()) emit CellClicked(index.row(), index.column());
}

// Applies only when the option is on and the press is on a data row of column 0. The current index
// moves without touching the selection, and then the whole row, header cell included, is selected.
bool GridView::SelectRowFromHeader(const QModelIndex& index) {
    if (!rowSelectionFromHeader_ || !index.isValid() || index.column() != 0 || index.row() < 1)
        return false;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    SelectRange(CellRange::Cells(index.row(), 0, index.row(), model_->GetColCount()));
    return true;
}

// Both corners must lie inside the grid. Two ranges are disjoint only when one lies wholly above,
// below, left or right of the other. For example, rows 1 to 2 by columns 1 to 3 and rows 2 to 4 by
// columns 3 to 5 share cell (2,3), so the older range is removed.
void GridView::SetCoveredCells(const CellRange& range) {
    if (range.IsEmpty() || !model_->IsValidCell(range.top, range.left) ||
        !model_->IsValidCell(range.bottom, range.right))
        return;
    // A new covering replaces any it overlaps.
    std::erase_if(covered_, [&](const CellRange& r) {
        return !(r.bottom < range.top || r.top > range.bottom || r.right < range.left ||
                 r.left > range.right);
    });
    covered_.push_back(range);
    ApplyLayout();
}

void GridView::ClearCoveredCells() {
    covered_.clear();
    ApplyLayout();
}

// Returns the first covering that contains the cell. Coverings never overlap, because
// SetCoveredCells removes any range a new one overlaps.
CellRange GridView::GetCoveredRange(int row, int col) const {
    for (const CellRange& r : covered_)
        if (r.Contains(row, col)) return r;
    return CellRange::Cell(row, col);
}

// A negative count becomes 0. Row 0 stays frozen anyway, since panes show every row up to and
// including frozenRows_.
void GridView::SetFrozenRows(int rows) {
    frozenRows_ = std::max(rows, 0);
    ApplyLayout();
}

void GridView::SetFrozenCols(int cols) {
    frozenCols_ = std::max(cols, 0);
    ApplyLayout();
}

// Sizes outside the grid are ignored. UpdatePanes follows because the frozen width, and with it
// the pane geometry, may have changed.
void GridView::SetColWidth(int col, int pixels) {
    if (col < 0 || col > model_->GetColCount()) return;
    colWidths_[static_cast<size_t>(col)] = std::max(pixels, 1);
    for (QTableView* view : Panes()) view->setColumnWidth(col, pixels);
    UpdatePanes();
}

void GridView::SetRowHeight(int row, int pixels) {
    if (row < 0 || row > model_->GetRowCount()) return;
    rowHeights_[static_cast<size_t>(row)] = std::max(pixels, 1);
    for (QTableView* view : Panes()) view->setRowHeight(row, pixels);
    UpdatePanes();
}

// Returns 0 outside the grid, and kDefaultColWidth where no width has been set.
int GridView::GetColWidth(int col) const {
    if (col < 0 || col >= static_cast<int>(colWidths_.size())) return 0;
    const int w = colWidths_[static_cast<size_t>(col)];
    return w > 0 ? w : kDefaultColWidth;
}

int GridView::GetRowHeight(int row) const {
    if (row < 0 || row >= static_cast<int>(rowHeights_.size())) return 0;
    const int h = rowHeights_[static_cast<size_t>(row)];
    return h > 0 ? h : kDefaultRowHeight;
}

// The static_cast holds because the constructor gives every view its own GridDelegate. The setting
// reaches the delegate of whichever view has an editor open.
void GridView::SetRefuseNonNumbers(bool refuse) {
    for (QTableView* view : Panes())
        static_cast<GridDelegate*>(view->itemDelegate())->SetRefuseNonNumbers(refuse);
}

// NoUpdate moves the current cell without changing the selection. The move still emits
// currentChanged, and so CurrentCellMoved.
bool GridView::SetCurrentCell(int row, int col) {
    if (!model_->IsValidCell(row, col)) return false;
    selectionModel()->setCurrentIndex(model_->index(row, col), QItemSelectionModel::NoUpdate);
    return true;
}

bool GridView::GetCurrentCell(int& row, int& col) const {
    const QModelIndex current = selectionModel()->currentIndex();
    if (!current.isValid()) return false;
    row = current.row();
    col = current.column();
    return true;
}

// The range is clamped to the grid: rows -3 to 50 on a grid with 10 data rows become rows 0 to 10.
// ClearAndSelect replaces any earlier selection.
void GridView::SelectRange(const CellRange& range) {
    if (range.IsEmpty()) return;
    const int top = std::max(range.top, 0), left = std::max(range.left, 0);
    const int bottom = std::min(range.bottom, model_->GetRowCount());
    const int right = std::min(range.right, model_->GetColCount());
    if (bottom < top || right < left) return;
    selectionModel()->select(QItemSelection(model_->index(top, left), model_->index(bottom, right)),
                             QItemSelectionModel::ClearAndSelect);
}

void GridView::ClearCellSelection() { selectionModel()->clearSelection(); }

// Returns the bounding box, so a selection of only (1,1) and (3,4) gives rows 1 to 3 by columns 1
// to 4, including cells that were not selected.
CellRange GridView::GetSelectedRange() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        int row = 0, col = 0;
        return GetCurrentCell(row, col) ? CellRange::Cell(row, col) : CellRange{};
    }
    CellRange range{selected.front().row(), selected.front().column(), selected.front().row(),
                    selected.front().column()};
    for (const QModelIndex& i : selected) {
        range.top = std::min(range.top, i.row());
        range.left = std::min(range.left, i.column());
        range.bottom = std::max(range.bottom, i.row());
        range.right = std::max(range.right, i.column());
    }
    return range;
}

// For a 2x2 range holding a, b, c and d this gives "a\tb\nc\td\n". Each cell's own stored text is
// used, including cells hidden under a covering.
QString GridView::SelectionText() const {
    const CellRange range = GetSelectedRange();
    QString text;
    if (range.IsEmpty()) return text;
    for (int r = range.top; r <= range.bottom; ++r) {
        for (int c = range.left; c <= range.right; ++c) {
            if (c > range.left) text += QLatin1Char('\t');
            text += model_->GetValue(r, c);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// A non-empty range yields at least a line feed, so the text is empty only when nothing is
// selected or current.
bool GridView::CopySelection() {
    QClipboard* clipboard = QApplication::clipboard();
    const QString text = SelectionText();
    if (clipboard == nullptr || text.isEmpty()) return false;
    clipboard->setText(text);
    return true;
}

// Field j of line i goes to (top + i, left + j). Writes go through SetValue, so the read-only lock
// applies and UserChanged is not emitted. CRLF is turned into LF first; then "a\tb\n" splits into
// "a\tb" and an empty last line, which is dropped.
int GridView::PasteText(const QString& text) {
    CellRange target = GetSelectedRange();
    if (target.IsEmpty()) return 0;
    QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                            .split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast(); // the last line's end
    int written = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        for (int j = 0; j < fields.size(); ++j) {
            const int row = target.top + i, col = target.left + j;
            if (!model_->IsValidCell(row, col) || !model_->IsUserEditable(row, col)) continue;
            // Only the top-left cell of a covered range holds a value.
            const CellRange covering = GetCoveredRange(row, col);
            if (covering.top != row || covering.left != col) continue;
            // A check box holds one of its two texts and nothing else.
            if (model_->GetStyle(row, col).IsCheckBox() && fields[j] != model_->CheckedText() &&
                fields[j] != model_->UncheckedText())
                continue;
            if (model_->SetValue(row, col, fields[j])) ++written;
        }
    }
    return written;
}

// Returns true once the clipboard has text, even when PasteText writes no cell.
bool GridView::Paste() {
    const QClipboard* clipboard = QApplication::clipboard();
    if (clipboard == nullptr) return false;
    const QString text = clipboard->text();
    if (text.isEmpty()) return false;
    PasteText(text);
    return true;
}

// Each view is checked, because the editor may be open in a pane rather than in the table.
void GridView::CommitEdit() {
    for (QTableView* view : Panes()) {
        // The open editor of a view is its index widget at the cell it edits (the grid sets
        // no other index widgets).
        QWidget* editor = view->indexWidget(view->currentIndex());
        QAbstractItemDelegate* delegate = view->itemDelegateForIndex(view->currentIndex());
        if (editor == nullptr || delegate == nullptr) continue;
        // The view answers its delegate's signals as it does when the user leaves the cell.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// CellValueChanged is emitted before CellEdited, in the order the header documents.
void GridView::OnUserChanged(int row, int col, bool changed, bool byEditor) {
    if (changed) emit CellValueChanged(row, col);
    if (byEditor) emit CellEdited(row, col);
}

// Rows up to frozenRows_ and columns up to frozenCols_ are drawn by panes, and the corner pane
// draws cells that are frozen on both axes.
QTableView* GridView::ViewShowingCell(int row, int col) const {
    const bool inFrozenRows = row <= frozenRows_;
    const bool inFrozenCols = col <= frozenCols_;
    if (inFrozenRows && inFrozenCols) return corner_;
    if (inFrozenRows) return top_;
    if (inFrozenCols) return left_;
    return const_cast<GridView*>(this);
}

// visualRect is in the showing view's viewport coordinates. Mapping its top-left into GridView
// gives the place where the user sees the cell.
QRect GridView::VisualCellRect(int row, int col) const {
    QTableView* view = ViewShowingCell(row, col);
    const QRect r = view->visualRect(model_->index(row, col));
    return QRect(view->viewport()->mapTo(const_cast<GridView*>(this), r.topLeft()), r.size());
}

} // namespace grid
