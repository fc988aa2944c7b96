#include "shell/widgets/CEditListCtrl.h"

#include "shell/widgets/CInPlaceEdit.h"
#include "shell/widgets/CInPlaceList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

constexpr int kMinEditWidth = 5;
constexpr int kMinListWidth = 10;
constexpr int kListDropRows = 6;
// Roles of the first column's item: the row's data and its last check state.
constexpr int kItemDataRole = Qt::UserRole + 1;
constexpr int kCheckSeenRole = Qt::UserRole + 2;

}  // namespace

CEditListCtrl::CEditListCtrl(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) {
        if (!checkBoxes_ || !cell || cell->column() != 0 || !(cell->flags() & Qt::ItemIsUserCheckable)) return;
        const bool checked = cell->checkState() == Qt::Checked;
        if (cell->data(kCheckSeenRole).toBool() == checked) return;
        cell->setData(kCheckSeenRole, checked);
        emit ItemCheckChanged(cell->row(), checked);
    });
}

int CEditListCtrl::InsertColumn(int column, const QString& heading, Qt::Alignment format, int width) {
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(heading);
    header->setData(Qt::UserRole, static_cast<int>(format & Qt::AlignHorizontal_Mask));
    header->setTextAlignment(format | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, width);
    return column;
}

int CEditListCtrl::InsertItem(int row, const QString& text) {
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    SetItemText(row, 0, text);
    if (checkBoxes_) {
        QTableWidgetItem* cell = item(row, 0);
        cell->setData(kCheckSeenRole, false);
        cell->setFlags(cell->flags() | Qt::ItemIsUserCheckable);
        cell->setCheckState(Qt::Unchecked);
    }
    return row;
}

bool CEditListCtrl::GetCheck(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell && (cell->flags() & Qt::ItemIsUserCheckable) && cell->checkState() == Qt::Checked;
}

bool CEditListCtrl::SetCheck(int row, bool checked) {
    QTableWidgetItem* cell = item(row, 0);
    if (!cell || !(cell->flags() & Qt::ItemIsUserCheckable)) return false;
    cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

bool CEditListCtrl::SetItemData(int row, qintptr data) {
    QTableWidgetItem* cell = item(row, 0);
    if (!cell) return false;
    cell->setData(kItemDataRole, QVariant::fromValue<qlonglong>(data));
    return true;
}

qintptr CEditListCtrl::GetItemData(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? static_cast<qintptr>(cell->data(kItemDataRole).toLongLong()) : 0;
}

bool CEditListCtrl::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        cell->setTextAlignment(ColumnFormat(column) | Qt::AlignVCenter);
        setItem(row, column, cell);
    }
    cell->setText(text);
    return true;
}

QString CEditListCtrl::GetItemText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

bool CEditListCtrl::DeleteItem(int row) {
    if (row < 0 || row >= rowCount()) return false;
    removeRow(row);
    return true;
}

void CEditListCtrl::DeleteAllItems() { setRowCount(0); }

Qt::Alignment CEditListCtrl::ColumnFormat(int column) const {
    const QTableWidgetItem* header = horizontalHeaderItem(column);
    if (!header) return Qt::AlignLeft;
    return Qt::Alignment(header->data(Qt::UserRole).toInt()) & Qt::AlignHorizontal_Mask;
}

int CEditListCtrl::HitTestEx(const QPoint& point, int* column) const {
    if (column) *column = -1;
    const int top = rowAt(0);
    if (top < 0) return -1;
    const int perPage = std::max(1, viewport()->height() / std::max(1, rowHeight(top)));
    const int last = std::min(rowCount(), top + perPage + 1);
    const int rowLeft = -horizontalOffset();
    for (int row = top; row < last; ++row) {
        const int y = rowViewportPosition(row);
        if (y > viewport()->height()) break;
        if (point.y() < y || point.y() >= y + rowHeight(row)) continue;
        int left = rowLeft;
        for (int c = 0; c < columnCount(); ++c) {
            const int width = columnWidth(c);
            if (point.x() >= left && point.x() <= left + width) {
                if (column) *column = c;
                return row;
            }
            left += width;
        }
    }
    return -1;
}

std::optional<QRect> CEditListCtrl::PlaceEditor(int row, int column, int minWidth) {
    if (row < 0 || row >= rowCount()) return std::nullopt;
    updateGeometries();  // scroll ranges after a change of column widths
    if (columnCount() > 0) scrollTo(model()->index(row, 0), QAbstractItemView::EnsureVisible);
    const int rowTop = rowViewportPosition(row);
    if (rowTop < 0 || rowTop + rowHeight(row) > viewport()->height()) return std::nullopt;
    if (column < 0 || column >= columnCount() || columnWidth(column) < minWidth) return std::nullopt;

    int offset = 0;
    for (int c = 0; c < column; ++c) offset += columnWidth(c);
    const int clientWidth = viewport()->width();
    const int cellLeft = -horizontalOffset() + offset;
    if (cellLeft < 0 || cellLeft > clientWidth) {
        // Bring the cell's left edge to the list's left edge (as far as the list scrolls).
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cellLeft);
    }
    const int left = -horizontalOffset() + offset + 4;
    const int right = std::min(left + columnWidth(column) - 3, clientWidth);
    return QRect(QPoint(left, rowTop), QPoint(right - 1, rowTop + rowHeight(row) - 1));
}

CInPlaceEdit* CEditListCtrl::EditSubLabel(int row, int column) {
    EndEditing();
    const std::optional<QRect> place = PlaceEditor(row, column, kMinEditWidth);
    if (!place) return nullptr;
    auto* editor = new CInPlaceEdit(this, row, column, GetItemText(row, column));
    editor->setAlignment(ColumnFormat(column) | Qt::AlignVCenter);
    editor->setGeometry(*place);
    editor_ = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
    return editor;
}

CInPlaceList* CEditListCtrl::ShowInPlaceList(int row, int column, const QStringList& strings) {
    EndEditing();
    const std::optional<QRect> place = PlaceEditor(row, column, kMinListWidth);
    if (!place) return nullptr;
    auto* editor = new CInPlaceList(this, row, column, strings, GetItemText(row, column));
    editor->setGeometry(*place);
    editor->setMaxVisibleItems(kListDropRows - 1);
    editor->view()->setMinimumWidth(columnWidth(column));
    editor_ = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    return editor;
}

void CEditListCtrl::GetComboList(QStringList&, int, int) {}

bool CEditListCtrl::IsEditColumn(int) const { return false; }

bool CEditListCtrl::IsListColumn(int) const { return false; }

void CEditListCtrl::OnEndLabelEdit(const EndLabelEdit& info) {
    if (info.text) SetItemText(info.row, info.column, *info.text);
}

void CEditListCtrl::EndEditing() {
    if (!editor_) return;
    setFocus(Qt::OtherFocusReason);
    // Without an active window no focus change arrives: end the editor directly.
    if (auto* edit = qobject_cast<CInPlaceEdit*>(editor_.data()))
        edit->EndEdit();
    else if (auto* list = qobject_cast<CInPlaceList*>(editor_.data()))
        list->EndEdit();
}

void CEditListCtrl::FinishEditor(QWidget* editor, int row, int column, std::optional<QString> text) {
    if (editor_ == editor) editor_ = nullptr;
    editor->hide();
    EndLabelEdit info;
    info.row = row;
    info.column = column;
    info.controlId = kEditorControlId;
    info.text = std::move(text);
    OnEndLabelEdit(info);
    editor->deleteLater();
}

bool CEditListCtrl::HandleEditorKey(QKeyEvent* event, bool& cancelled) {
    switch (event->key()) {
    case Qt::Key_Escape: cancelled = true; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: break;
    default: return false;
    }
    event->accept();
    EndEditing();
    return true;
}

void CEditListCtrl::mousePressEvent(QMouseEvent* event) {
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    int column = -1;
    const int row = HitTestEx(event->position().toPoint(), &column);
    if (row < 0) return;
    if (IsEditColumn(column)) {
        EditSubLabel(row, column);
    } else if (IsListColumn(column)) {
        QStringList strings;
        GetComboList(strings, row, column);
        ShowInPlaceList(row, column, strings);
    } else {
        setCurrentCell(row, column);
        selectRow(row);
    }
}

void CEditListCtrl::scrollContentsBy(int dx, int dy) {
    EndEditing();
    QTableWidget::scrollContentsBy(dx, dy);
}
