/*
 * Keeps each sheet's cells in a map keyed by (row, column) that holds only non-empty cells, so a
 * read of an absent cell gets a shared empty cell. SetText and SetNumber build a Cell and go
 * through SetCell, which drops positions below 1 and erases a cell when it is set empty. MergeAt
 * answers from a tree of bounding boxes that the first call after AddMerge builds. The free
 * functions below cover number text, sheet-name checks and the _xHHHH_ escapes of xlsx text.
 */
#include "platform/workbook/Workbook.h"

#include "platform/system/NumberText.h"
#include "platform/system/TextCut.h"
#include "platform/system/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace workbook {

namespace {

// Get returns a reference to this for an absent cell, so every caller gets a valid cell that lives
// as long as the program.
const Cell kEmpty;

// Number of UTF-8 characters of a text (continuation bytes not counted).
size_t Utf8Length(const std::string& s) {
    // Counts each byte that is not a 10xxxxxx continuation byte, so a two-byte "é" counts as one
    // character.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Lowers ASCII A–Z only, so the case-blind comparison of sheet names ignores case for those
// letters alone.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

using text::AppendUtf8;

// Needs all seven bytes in range and each of the four digits hex; "_x0041_" shifts in 0, 0, 4, 1
// to give 0x41. On false, unit may hold part of a value, which callers ignore.
bool HexUnit(const std::string& s, size_t pos, std::uint32_t& unit) {
    // "_xHHHH_" at pos
    if (pos + 7 > s.size() || s[pos] != '_' || s[pos + 1] != 'x' || s[pos + 6] != '_') return false;
    unit = 0;
    for (size_t i = pos + 2; i < pos + 6; ++i) {
        const char c = s[i];
        unit <<= 4;
        if (c >= '0' && c <= '9') unit |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') unit |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') unit |= static_cast<std::uint32_t>(c - 'A' + 10);
        else return false;
    }
    return true;
}

}  // namespace

std::string Quoted(std::string_view text) { return "\"" + text::CutForMessage(text) + "\""; }

void Sheet::SetText(int row, int col, const std::string& text) {
    Cell cell;
    cell.kind = Cell::Kind::Text;
    cell.text = text;
    SetCell(row, col, cell);
}

void Sheet::SetNumber(int row, int col, double value, const std::string& format) {
    Cell cell;
    cell.kind = Cell::Kind::Number;
    cell.number = value;
    cell.format = format;
    SetCell(row, col, cell);
}

// Erasing an empty cell keeps the rule that cells_ holds only non-empty cells, which MaxRow,
// MaxCol and Cells rely on.
void Sheet::SetCell(int row, int col, const Cell& cell) {
    if (row < 1 || col < 1) return;
    if (cell.IsEmpty()) cells_.erase({row, col});
    else cells_[{row, col}] = cell;
}

void Sheet::Clear(int row, int col) { cells_.erase({row, col}); }

const Cell& Sheet::Get(int row, int col) const {
    const auto it = cells_.find({row, col});
    return it == cells_.end() ? kEmpty : it->second;
}

std::string Sheet::GetText(int row, int col) const {
    const Cell& cell = Get(row, col);
    if (cell.IsText()) return cell.text;
    if (cell.IsNumber()) return FormatNumber(cell.number);
    return {};
}

// A number cell counts only when finite; otherwise only a text cell held as Value whose whole text
// parses, so "12.5" as text counts but a date's text does not.
bool Sheet::GetNumber(int row, int col, double& value) const {
    const Cell& cell = Get(row, col);
    if (cell.IsNumber() && std::isfinite(cell.number)) {
        value = cell.number;
        return true;
    }
    return cell.IsText() && cell.held == Cell::Held::Value && ParseNumber(cell.text, value);
}

// The merges of more than one cell (their places in merges_) ordered as a
// tree: the node of places [lo, hi) holds the box that bounds their ranges
// and, above kLeaf places, splits at the middle into the halves ordered by
// the ranges' centres, by row at even depths and by column at odd ones.
// Ranges that do not overlap (all a spreadsheet program writes) leave a cell
// in the boxes of one path of nodes; overlapping ones cost more, never more
// than the walk over all.
struct Sheet::MergeIndex {
    // A node with at most this many places is scanned directly and not split.
    static constexpr size_t kLeaf = 8;
    std::vector<std::uint32_t> order;
    std::vector<MergedRange> boxes;  // by node: the root is 1, the halves of n are 2n and 2n+1

    // Only ranges of more than one cell enter the index, since MergeAt reports only those.
    explicit MergeIndex(const std::vector<MergedRange>& merges) {
        for (size_t i = 0; i < merges.size(); ++i) {
            const MergedRange& range = merges[i];
            if (range.lastRow > range.firstRow || range.lastCol > range.firstCol)
                order.push_back(static_cast<std::uint32_t>(i));
        }
        if (!order.empty()) Build(merges, 0, order.size(), 1, 0);
    }

    void Build(const std::vector<MergedRange>& merges, size_t lo, size_t hi, size_t node, int depth) {
        if (boxes.size() <= node) boxes.resize(node + 1);
        MergedRange box = merges[order[lo]];
        for (size_t i = lo + 1; i < hi; ++i) {
            const MergedRange& range = merges[order[i]];
            box.firstRow = std::min(box.firstRow, range.firstRow);
            box.firstCol = std::min(box.firstCol, range.firstCol);
            box.lastRow = std::max(box.lastRow, range.lastRow);
            box.lastCol = std::max(box.lastCol, range.lastCol);
        }
        boxes[node] = box;
        // The node's box is set before this return, so a leaf's box still bounds its ranges.
        if (hi - lo <= kLeaf) return;
        const size_t mid = lo + (hi - lo) / 2;
        // firstRow + lastRow is twice the centre, which orders ranges the same and needs no
        // halving; the int64 sum cannot overflow.
        const auto centre = [&](std::uint32_t i) {
            const MergedRange& range = merges[i];
            return depth % 2 == 0 ? std::int64_t{range.firstRow} + range.lastRow
                                  : std::int64_t{range.firstCol} + range.lastCol;
        };
        // Puts the place with the median centre at mid and lower centres before it, so the two
        // halves split the node's places evenly.
        std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(lo), order.begin() + static_cast<std::ptrdiff_t>(mid),
                         order.begin() + static_cast<std::ptrdiff_t>(hi),
                         [&](std::uint32_t a, std::uint32_t b) { return centre(a) < centre(b); });
        Build(merges, lo, mid, 2 * node, depth + 1);
        Build(merges, mid, hi, 2 * node + 1, depth + 1);
    }

    // The first place in merges of a range holding the cell, at most `first`.
    void Find(const std::vector<MergedRange>& merges, size_t lo, size_t hi, size_t node, int row, int col,
              std::uint32_t& first) const {
        // A box that misses the cell prunes the whole subtree.
        if (!boxes[node].Holds(row, col)) return;
        if (hi - lo <= kLeaf) {
            for (size_t i = lo; i < hi; ++i)
                if (order[i] < first && merges[order[i]].Holds(row, col)) first = order[i];
            return;
        }
        const size_t mid = lo + (hi - lo) / 2;
        Find(merges, lo, mid, 2 * node, row, col, first);
        Find(merges, mid, hi, 2 * node + 1, row, col, first);
    }
};

const MergedRange* Sheet::MergeAt(int row, int col) const {
    if (merges_.empty()) return nullptr;
    // AddMerge resets the index, so it is built again on the first call after a change; the
    // shared_ptr lets copies of a sheet share the built index.
    if (!mergeIndex_) mergeIndex_ = std::make_shared<const MergeIndex>(merges_);
    const MergeIndex& index = *mergeIndex_;
    // With only single-cell merges no node is built, and this return keeps Find from reading
    // boxes[1].
    if (index.order.empty()) return nullptr;
    // UINT32_MAX stays the answer unless Find finds a range holding the cell.
    std::uint32_t first = UINT32_MAX;
    index.Find(merges_, 0, index.order.size(), 1, row, col, first);
    return first == UINT32_MAX ? nullptr : &merges_[first];
}

// Walks every cell each call, since the map is ordered by row first and the column maximum can sit
// anywhere.
int Sheet::MaxRow() const {
    int row = 0;
    for (const auto& [at, cell] : cells_) row = std::max(row, at.first);
    return row;
}

int Sheet::MaxCol() const {
    int col = 0;
    for (const auto& [at, cell] : cells_) col = std::max(col, at.second);
    return col;
}

Sheet& Workbook::AddSheet(const std::string& name) { return sheets_.emplace_back(name); }

Sheet& Workbook::AddSheet(Sheet&& sheet) { return sheets_.emplace_back(std::move(sheet)); }

Sheet* Workbook::GetSheet(int index) {
    return index >= 0 && index < SheetCount() ? &sheets_[static_cast<size_t>(index)] : nullptr;
}

const Sheet* Workbook::GetSheet(int index) const {
    return index >= 0 && index < SheetCount() ? &sheets_[static_cast<size_t>(index)] : nullptr;
}

Sheet* Workbook::FindSheet(const std::string& name) {
    for (Sheet& sheet : sheets_)
        if (sheet.Name() == name) return &sheet;
    return nullptr;
}

const Sheet* Workbook::FindSheet(const std::string& name) const {
    // The non-const overload only reads, so sharing it through const_cast changes nothing.
    return const_cast<Workbook*>(this)->FindSheet(name);
}

bool ParseNumber(const std::string& text, double& value) {
    const std::optional<double> number = text::ParseNumber(text);
    if (!number) return false;
    value = *number;
    return true;
}

std::string FormatNumber(double value) {
    char buffer[64];
    // Without a format, to_chars writes the shortest text that reads back to the same double, as
    // in 0.25 to "0.25".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

double XlsxNumber(double value) {
    // The largest number of 16 significant digits below the largest double.
    constexpr double kLargest = 1.797693134862315e308;
    // Only finite values past kLargest are clamped; infinities and NaN pass through unchanged.
    if (std::isfinite(value) && std::fabs(value) > kLargest) return std::copysign(kLargest, value);
    return value;
}

double XlsxWrittenNumber(double value) {
    value = XlsxNumber(value);
    if (!std::isfinite(value)) return value;
    char buffer[64];
    // Scientific with precision 15 gives 16 significant digits; 0.1 + 0.2 (0.30000000000000004)
    // writes "3.000000000000000e-01" and reads back as 0.3.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 15);
    double back = value;
    std::from_chars(buffer, written.ptr, back);
    return back;
}

std::string CheckSheetName(const std::string& name, const std::vector<std::string>& others) {
    // Checked first so that front() and back() below are safe.
    if (name.empty()) return "the name is empty";
    if (Utf8Length(name) > 31) return "the name is longer than 31 characters";
    if (name.find_first_of(":\\/?*[]") != std::string::npos)
        return "the name holds one of the characters : \\ / ? * [ ]";
    if (name.front() == '\'' || name.back() == '\'') return "the name begins or ends with an apostrophe";
    const std::string lower = Lower(name);
    for (const std::string& other : others)
        if (Lower(other) == lower) return "another sheet has the same name";
    return {};
}

bool FindRefusedSheetName(const Workbook& book, std::string& name, std::string& reason) {
    std::vector<std::string> seen;
    for (int i = 0; i < book.SheetCount(); ++i) {
        const std::string& candidate = book.GetSheet(i)->Name();
        // seen holds only earlier names, so of two names that differ only in case, the later one
        // is reported.
        reason = CheckSheetName(candidate, seen);
        if (!reason.empty()) {
            name = candidate;
            return true;
        }
        seen.push_back(candidate);
    }
    return false;
}

std::string DecodeXlsxEscapes(const std::string& text) {
    // A text without "_x" is returned as a copy with no scan.
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        std::uint32_t unit = 0;
        if (HexUnit(text, pos, unit)) {
            std::uint32_t low = 0;
            // A high-surrogate escape followed by a low one joins into one code point:
            // "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and consumes 14
            // bytes.
            if (unit >= 0xD800 && unit < 0xDC00 && HexUnit(text, pos + 7, low) && low >= 0xDC00 &&
                low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                pos += 14;
                continue;
            }
            AppendUtf8(out, unit);
            pos += 7;
            continue;
        }
        // Any byte not starting an escape is copied as it is, so a stray "_x" passes through
        // unchanged.
        out += text[pos++];
    }
    return out;
}

}  // namespace workbook
