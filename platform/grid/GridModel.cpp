#include "platform/grid/GridModel.h"

#include "platform/system/NumberText.h"

#include <QBrush>

#include <charconv>
#include <string>

namespace grid {

QString FormatCellNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

double ParseCellNumber(const QString& text) { return text::ParseNumber(text.toStdString()).value_or(0.0); }

bool IsCellNumber(const QString& text) { return text::ParseNumber(text.toStdString()).has_value(); }

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) { Resize(0, 0); }

void GridModel::Resize(int rows, int cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    std::vector<Cell> cells(static_cast<size_t>(rows + 1) * static_cast<size_t>(cols + 1));
    for (int r = 0; r <= std::min(rows, rows_); ++r)
        for (int c = 0; c <= std::min(cols, cols_); ++c)
            if (const Cell* old = At(r, c))
                cells[static_cast<size_t>(r) * static_cast<size_t>(cols + 1) +
                      static_cast<size_t>(c)] = *old;
    beginResetModel();
    cells_ = std::move(cells);
    rows_ = rows;
    cols_ = cols;
    endResetModel();
}

void GridModel::SetRowCount(int rows) {
    if (rows != rows_ || cells_.empty()) Resize(rows, cols_);
}

void GridModel::SetColCount(int cols) {
    if (cols != cols_ || cells_.empty()) Resize(rows_, cols);
}

GridModel::Cell* GridModel::At(int row, int col) {
    if (!IsValidCell(row, col) || cells_.empty()) return nullptr;
    return &cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_ + 1) +
                   static_cast<size_t>(col)];
}

const GridModel::Cell* GridModel::At(int row, int col) const {
    return const_cast<GridModel*>(this)->At(row, col);
}

bool GridModel::SetValue(int row, int col, const QString& text) {
    Cell* cell = At(row, col);
    if (cell == nullptr) return false;
    if (readOnlyLocked_ && cell->style.IsReadOnly()) return false;
    if (cell->text != text) {
        cell->text = text;
        const QModelIndex i = index(row, col);
        emit dataChanged(i, i);
    }
    return true;
}

bool GridModel::SetNumber(int row, int col, double value) {
    return SetValue(row, col, FormatCellNumber(value));
}

QString GridModel::GetValue(int row, int col) const {
    const Cell* cell = At(row, col);
    return cell ? cell->text : QString();
}

double GridModel::GetNumber(int row, int col) const { return ParseCellNumber(GetValue(row, col)); }

void GridModel::SetStyleRange(const CellRange& range, const CellStyle& style) {
    if (range.IsEmpty()) return;
    const int top = std::max(range.top, 0), left = std::max(range.left, 0);
    const int bottom = std::min(range.bottom, rows_), right = std::min(range.right, cols_);
    if (bottom < top || right < left) return;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) At(r, c)->style.Merge(style);
    emit dataChanged(index(top, left), index(bottom, right));
}

CellStyle GridModel::GetStyle(int row, int col) const {
    const Cell* cell = At(row, col);
    return cell ? cell->style : CellStyle{};
}

void GridModel::SetItemData(int row, int col, std::optional<int> data) {
    if (Cell* cell = At(row, col)) cell->itemData = data;
}

std::optional<int> GridModel::GetItemData(int row, int col) const {
    const Cell* cell = At(row, col);
    return cell ? cell->itemData : std::nullopt;
}

void GridModel::SetCheckTexts(const QString& checked, const QString& unchecked) {
    checkedText_ = checked;
    uncheckedText_ = unchecked;
    if (!cells_.empty()) emit dataChanged(index(0, 0), index(rows_, cols_));
}

bool GridModel::IsUserEditable(int row, int col) const {
    const Cell* cell = At(row, col);
    return cell && cell->style.IsEnabled() && !cell->style.IsReadOnly();
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_ + 1;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_ + 1;
}

void GridModel::SetImage(const QString& name, const QPixmap& pixmap) {
    images_[name] = pixmap;
    if (rows_ >= 0 && cols_ >= 0) emit dataChanged(index(0, 0), index(rows_, cols_));
}

QPixmap GridModel::ImageOf(const QString& value) const {
    QString name = value.trimmed();
    const QString open = QStringLiteral("#BMP(\""), close = QStringLiteral("\")");
    if (name.startsWith(open) && name.endsWith(close) && name.size() >= open.size() + close.size())
        name = name.mid(open.size(), name.size() - open.size() - close.size());
    const auto found = images_.find(name);
    return found == images_.end() ? QPixmap() : found->second;
}

void GridModel::SetTextToolTip(const QString& text, const QString& toolTip) {
    if (toolTip.isEmpty()) textToolTips_.erase(text);
    else textToolTips_[text] = toolTip;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    const Cell* cell = At(index.row(), index.column());
    if (cell == nullptr) return {};
    const CellStyle& style = cell->style;
    switch (role) {
    case Qt::DisplayRole:
        return style.IsCheckBox() || style.IsImage() ? QVariant() : QVariant(cell->text);
    case Qt::EditRole:
        return cell->text;
    case Qt::CheckStateRole:
        if (!style.IsCheckBox()) return {};
        return cell->text == checkedText_ ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
        return style.background ? QVariant(QBrush(*style.background)) : QVariant();
    case Qt::ForegroundRole:
        return style.textColor ? QVariant(QBrush(*style.textColor)) : QVariant();
    case Qt::FontRole:
        return style.font ? QVariant(*style.font) : QVariant();
    case Qt::TextAlignmentRole:
        return static_cast<int>(style.alignment.value_or(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::ToolTipRole: {
        if (style.IsCheckBox() || style.IsImage() || cell->text.isEmpty()) return {};
        if (const auto tip = textToolTips_.find(cell->text); tip != textToolTips_.end()) return tip->second;
        // A heading (a case's name, a part's) may be longer than its column: its tooltip
        // shows it whole.
        if (index.row() == 0 || index.column() == 0) return cell->text;
        return {};
    }
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int row = index.row(), col = index.column();
    Cell* cell = At(row, col);
    if (cell == nullptr || !IsUserEditable(row, col)) return false;
    QString text;
    bool byEditor = true;
    if (role == Qt::CheckStateRole && cell->style.IsCheckBox()) {
        text = value.value<Qt::CheckState>() == Qt::Checked ? checkedText_ : uncheckedText_;
        byEditor = false;
    } else if (role == Qt::EditRole && !cell->style.IsCheckBox()) {
        text = value.toString();
    } else {
        return false;
    }
    const bool changed = cell->text != text;
    cell->text = text;
    if (changed) emit dataChanged(index, index);
    emit UserChanged(row, col, changed, byEditor);
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    const Cell* cell = At(index.row(), index.column());
    if (cell == nullptr || !cell->style.IsEnabled()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!cell->style.IsReadOnly())
        f |= cell->style.IsCheckBox() ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

} // namespace grid
