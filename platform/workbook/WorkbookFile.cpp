#include "platform/workbook/WorkbookFile.h"

#include <xlsxwriter.h>

#include <orcus/format_detection.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <unordered_map>

namespace workbook {

namespace ss = orcus::spreadsheet;

// --- writer -------------------------------------------------------------------

namespace {

// A text that itself reads like an escape ("_x000D_") gets its underscore
// escaped ("_x005F_x000D_"), so the reader's decoding gives it back unchanged.
// libxlsxwriter escapes the control characters but not these.
std::string EscapeLiteralEscapes(const std::string& text) {
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] == '_' && DecodeXlsxEscapes(text.substr(pos, 7)).size() != std::min<size_t>(7, text.size() - pos))
            out += "_x005F";
        out += text[pos];
    }
    return out;
}

}  // namespace

void WriteXlsx(const Workbook& book, const std::string& path) {
    std::string refused, reason;
    if (FindRefusedSheetName(book, refused, reason))
        throw Error("sheet name \"" + refused + "\" refused: " + reason);

    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    if (!wb) throw Error("cannot create " + path);
    std::unordered_map<std::string, lxw_format*> formats;
    const auto formatOf = [&](const std::string& code) -> lxw_format* {
        if (code.empty()) return nullptr;
        lxw_format*& format = formats[code];
        if (!format) {
            format = workbook_add_format(wb);
            format_set_num_format(format, code.c_str());
        }
        return format;
    };
    std::string failure;
    const int count = std::max(book.SheetCount(), 1);
    for (int i = 0; i < count && failure.empty(); ++i) {
        const Sheet* sheet = book.GetSheet(i);
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet ? sheet->Name().c_str() : "Sheet1");
        if (!ws) {
            failure = "cannot add sheet " + (sheet ? sheet->Name() : std::string("Sheet1"));
            break;
        }
        if (!sheet) break;
        for (const auto& [col, width] : sheet->ColumnWidths())
            worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1),
                                 width, nullptr);
        for (const auto& [at, cell] : sheet->Cells()) {
            const auto row = static_cast<lxw_row_t>(at.first - 1);
            const auto col = static_cast<lxw_col_t>(at.second - 1);
            lxw_error error = LXW_NO_ERROR;
            if (cell.IsNumber()) error = worksheet_write_number(ws, row, col, cell.number, formatOf(cell.format));
            else if (cell.IsText()) error = worksheet_write_string(ws, row, col, EscapeLiteralEscapes(cell.text).c_str(), nullptr);
            if (error != LXW_NO_ERROR) {
                failure = std::string("cannot write a cell of ") + sheet->Name() + ": " + lxw_strerror(error);
                break;
            }
        }
    }
    const lxw_error closed = workbook_close(wb);
    if (failure.empty() && closed != LXW_NO_ERROR) failure = std::string("cannot write ") + path + ": " + lxw_strerror(closed);
    if (!failure.empty()) {
        std::remove(path.c_str());
        throw Error(failure);
    }
}

// --- reader -------------------------------------------------------------------

namespace {

constexpr ss::row_t kMaxRows = 1048576;
constexpr ss::col_t kMaxCols = 16384;
// The most rows an ods table may run to (the spreadsheet program's largest
// sheet); the reader counts rows in a signed 32-bit integer.
constexpr std::int64_t kMaxOdsRows = std::int64_t{1} << 24;

std::string CellName(std::int64_t row, std::int64_t col) {  // 0-based
    std::string letters;
    for (std::int64_t c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

// What one read may still take. The first excess is kept as the refusal and
// everything after it is dropped, so the parse runs to its end without
// growing and the file is refused when it returns.
class Budget {
public:
    bool Refused() const { return !refusal_.empty(); }
    const std::string& Refusal() const { return refusal_; }
    void Refuse(const std::string& why) {
        if (refusal_.empty()) refusal_ = why;
    }
    // A cell holding a text of `bytes` (0 for a number).
    bool TakeCell(size_t bytes) {
        if (Refused()) return false;
        if (++cells_ > kMaxReadCells) Refuse("it holds more than " + std::to_string(kMaxReadCells) + " cells");
        else TakeText(bytes);
        return !Refused();
    }
    bool TakeString(size_t bytes) {
        if (Refused()) return false;
        if (++strings_ > kMaxReadStrings)
            Refuse("it holds more than " + std::to_string(kMaxReadStrings) + " shared strings");
        else TakeText(bytes);
        return !Refused();
    }
    bool TakeFormat() {
        if (Refused()) return false;
        if (++formats_ > kMaxReadCells)
            Refuse("it formats more than " + std::to_string(kMaxReadCells) + " cells");
        return !Refused();
    }

private:
    void TakeText(size_t bytes) {
        textBytes_ += static_cast<std::int64_t>(bytes);
        if (textBytes_ > kMaxReadTextBytes)
            Refuse("its texts take more than " + std::to_string(kMaxReadTextBytes >> 20) + " MB");
    }

    std::string refusal_;
    std::int64_t cells_ = 0, strings_ = 0, formats_ = 0, textBytes_ = 0;
};

// Texts of the shared-string table; rich-text runs are joined.
class SharedStrings : public ss::iface::import_shared_strings {
public:
    SharedStrings(bool xlsx, Budget& budget) : xlsx_(xlsx), budget_(budget) {}
    std::vector<std::string> strings;

    size_t append(std::string_view s) override {
        if (!budget_.TakeString(s.size())) return strings.size();
        strings.push_back(xlsx_ ? DecodeXlsxEscapes(std::string(s)) : std::string(s));
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override {
        if (budget_.Refused()) return strings.size();
        const std::string text = xlsx_ ? DecodeXlsxEscapes(std::string(s)) : std::string(s);
        const auto it = index_.find(text);
        if (it != index_.end()) return it->second;
        if (!budget_.TakeString(text.size())) return strings.size();
        strings.push_back(text);
        return index_[text] = strings.size() - 1;
    }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void append_segment(std::string_view s) override {
        if (!budget_.Refused()) segments_ += s;
    }
    size_t commit_segments() override {
        const size_t index = append(segments_);
        segments_.clear();
        return index;
    }

private:
    bool xlsx_;
    Budget& budget_;
    std::string segments_;
    std::unordered_map<std::string, size_t> index_;
};

// Only the number formats of the cell formats are kept; the rest is read and
// dropped (the ods reader needs a styles interface to be there at all).
class Styles : public ss::iface::import_styles {
public:
    // Code of a cell format's number format, "" when unknown or general.
    std::string FormatOfXf(size_t xf) const {
        if (xf >= xfNumberFormats_.size()) return {};
        const size_t number = xfNumberFormats_[xf];
        const auto byId = codesById_.find(number);
        if (byId != codesById_.end()) return byId->second;
        switch (number) {  // the built-in formats a file need not list
        case 1: return "0";
        case 2: return "0.00";
        case 11: return "0.00E+00";
        default: return {};
        }
    }

    void set_font_count(size_t) override {}
    void set_font_bold(bool) override {}
    void set_font_italic(bool) override {}
    void set_font_name(std::string_view) override {}
    void set_font_size(double) override {}
    void set_font_underline(ss::underline_t) override {}
    void set_font_underline_width(ss::underline_width_t) override {}
    void set_font_underline_mode(ss::underline_mode_t) override {}
    void set_font_underline_type(ss::underline_type_t) override {}
    void set_font_underline_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_strikethrough_style(ss::strikethrough_style_t) override {}
    void set_strikethrough_type(ss::strikethrough_type_t) override {}
    void set_strikethrough_width(ss::strikethrough_width_t) override {}
    void set_strikethrough_text(ss::strikethrough_text_t) override {}
    size_t commit_font() override { return fonts_++; }
    void set_fill_count(size_t) override {}
    void set_fill_pattern_type(ss::fill_pattern_t) override {}
    void set_fill_fg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_fill_bg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    size_t commit_fill() override { return fills_++; }
    void set_border_count(size_t) override {}
    void set_border_style(ss::border_direction_t, ss::border_style_t) override {}
    void set_border_color(ss::border_direction_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                          ss::color_elem_t) override {}
    void set_border_width(ss::border_direction_t, double, orcus::length_unit_t) override {}
    size_t commit_border() override { return borders_++; }
    void set_cell_hidden(bool) override {}
    void set_cell_locked(bool) override {}
    void set_cell_print_content(bool) override {}
    void set_cell_formula_hidden(bool) override {}
    size_t commit_cell_protection() override { return protections_++; }
    void set_number_format_count(size_t) override {}
    void set_number_format_identifier(size_t id) override { pendingId_ = id; }
    void set_number_format_code(std::string_view s) override { pendingCode_ = s; }
    size_t commit_number_format() override {
        // An xlsx format names its identifier; an ods one is known by its commit index.
        const size_t index = committed_++;
        codesById_[pendingId_ ? *pendingId_ : index] = pendingCode_;
        pendingId_.reset();
        pendingCode_.clear();
        return index;
    }
    void set_cell_xf_count(size_t) override {}
    void set_cell_style_xf_count(size_t) override {}
    void set_dxf_count(size_t) override {}
    void set_xf_font(size_t) override {}
    void set_xf_fill(size_t) override {}
    void set_xf_border(size_t) override {}
    void set_xf_protection(size_t) override {}
    void set_xf_number_format(size_t index) override { xfNumberFormat_ = index; }
    void set_xf_style_xf(size_t) override {}
    void set_xf_apply_alignment(bool) override {}
    void set_xf_horizontal_alignment(ss::hor_alignment_t) override {}
    void set_xf_vertical_alignment(ss::ver_alignment_t) override {}
    size_t commit_cell_xf() override {
        xfNumberFormats_.push_back(xfNumberFormat_);
        xfNumberFormat_ = 0;
        return xfNumberFormats_.size() - 1;
    }
    size_t commit_cell_style_xf() override { xfNumberFormat_ = 0; return styleXfs_++; }
    size_t commit_dxf() override { xfNumberFormat_ = 0; return dxfs_++; }
    void set_cell_style_count(size_t) override {}
    void set_cell_style_name(std::string_view) override {}
    void set_cell_style_xf(size_t) override {}
    void set_cell_style_builtin(size_t) override {}
    void set_cell_style_parent_name(std::string_view) override {}
    size_t commit_cell_style() override { return cellStyles_++; }

private:
    size_t fonts_ = 0, fills_ = 0, borders_ = 0, protections_ = 0, styleXfs_ = 0, dxfs_ = 0, cellStyles_ = 0;
    size_t committed_ = 0;
    std::optional<size_t> pendingId_;
    std::string pendingCode_;
    std::unordered_map<size_t, std::string> codesById_;
    size_t xfNumberFormat_ = 0;
    std::vector<size_t> xfNumberFormats_;
};

// "A1", "$B$12", "Sheet!C3" to a 0-based address (sheet 0); a text that is
// no address gives row and column -1.
ss::src_address_t ParseA1(std::string_view text) {
    const size_t bang = text.rfind('!');
    if (bang != std::string_view::npos) text.remove_prefix(bang + 1);
    ss::src_address_t address{0, -1, -1};
    size_t pos = 0;
    if (pos < text.size() && text[pos] == '$') ++pos;
    int col = 0;
    const size_t colStart = pos;
    while (pos < text.size() && ((text[pos] >= 'A' && text[pos] <= 'Z') || (text[pos] >= 'a' && text[pos] <= 'z'))) {
        col = col * 26 + ((text[pos] | 0x20) - 'a' + 1);
        if (col > kMaxCols) return address;
        ++pos;
    }
    if (pos == colStart) return address;
    if (pos < text.size() && text[pos] == '$') ++pos;
    int row = 0;
    const size_t rowStart = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        row = row * 10 + (text[pos] - '0');
        if (row > kMaxRows) return address;
        ++pos;
    }
    if (pos == rowStart || pos != text.size() || row < 1) return address;
    address.row = row - 1;
    address.column = col - 1;
    return address;
}

class Resolver : public ss::iface::import_reference_resolver {
public:
    ss::src_address_t resolve_address(std::string_view address) override { return ParseA1(address); }
    ss::src_range_t resolve_range(std::string_view range) override {
        const size_t colon = range.find(':');
        ss::src_range_t result;
        result.first = ParseA1(range.substr(0, colon));
        result.last = colon == std::string_view::npos ? result.first : ParseA1(range.substr(colon + 1));
        return result;
    }
};

// Where the cells of one sheet go: every cell passes the read's budget and
// must lie inside the sheet.
class CellSink {
public:
    CellSink(Sheet& sheet, Budget& budget) : sheet_(sheet), budget_(budget) {}

    void Put(ss::row_t row, ss::col_t col, const Cell& cell) {
        if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols) {
            budget_.Refuse("sheet \"" + sheet_.Name() + "\" has a cell outside the sheet (row " +
                           std::to_string(static_cast<long long>(row) + 1) + ", column " +
                           std::to_string(static_cast<long long>(col) + 1) + ")");
            return;
        }
        if (budget_.TakeCell(cell.text.size())) sheet_.SetCell(row + 1, col + 1, cell);
    }
    void PutNumber(ss::row_t row, ss::col_t col, double value) {
        Cell cell;
        cell.kind = Cell::Kind::Number;
        cell.number = value;
        Put(row, col, cell);
    }
    void PutText(ss::row_t row, ss::col_t col, std::string text) {
        Cell cell;
        cell.kind = Cell::Kind::Text;
        cell.text = std::move(text);
        Put(row, col, cell);
    }
    Sheet& sheet() { return sheet_; }
    Budget& budget() { return budget_; }

private:
    Sheet& sheet_;
    Budget& budget_;
};

// A formula cell: only its cached result is kept. A formula without one (an
// error such as #DIV/0!, whose cached value the reader does not pass on) is
// the text "=<formula>", so that it never passes for an empty cell.
class FormulaReader : public ss::iface::import_formula {
public:
    explicit FormulaReader(CellSink& sink) : sink_(sink) {}
    void set_position(ss::row_t row, ss::col_t col) override {
        row_ = row;
        col_ = col;
        result_ = Cell{};
        formula_.clear();
        isFormula_ = false;
        hasResult_ = false;
    }
    void set_formula(ss::formula_grammar_t, std::string_view formula) override {
        formula_ = formula;
        isFormula_ = true;
    }
    void set_shared_formula_index(size_t) override { isFormula_ = true; }
    void set_result_string(std::string_view value) override {
        result_.kind = Cell::Kind::Text;
        result_.text = value;
        hasResult_ = true;
    }
    void set_result_value(double value) override {
        result_.kind = Cell::Kind::Number;
        result_.number = value;
        hasResult_ = true;
    }
    void set_result_bool(bool value) override { set_result_value(value ? 1.0 : 0.0); }
    void set_result_empty() override {
        result_ = Cell{};
        hasResult_ = true;
    }
    void commit() override {
        if (isFormula_ && !hasResult_) {
            result_.kind = Cell::Kind::Text;
            result_.text = "=" + (formula_.empty() ? std::string("(formula)") : formula_);
        }
        // A result kept from an earlier format of the cell keeps that format.
        if (row_ >= 0 && row_ < kMaxRows && col_ >= 0 && col_ < kMaxCols)
            result_.format = sink_.sheet().Get(row_ + 1, col_ + 1).format;
        sink_.Put(row_, col_, result_);
        result_ = Cell{};
    }

private:
    CellSink& sink_;
    ss::row_t row_ = 0;
    ss::col_t col_ = 0;
    Cell result_;
    std::string formula_;
    bool isFormula_ = false;
    bool hasResult_ = false;
};

class SheetReader : public ss::iface::import_sheet {
public:
    SheetReader(Sheet& sheet, const SharedStrings& strings, Budget& budget)
        : sink_(sheet, budget), strings_(strings), formula_(sink_) {}
    std::vector<std::pair<std::pair<int, int>, size_t>> formats;  // cell -> xf

    ss::iface::import_formula* get_formula() override { return &formula_; }
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override {
        double value = 0.0;
        if (ParseNumber(std::string(s), value)) sink_.PutNumber(row, col, value);
        else sink_.PutText(row, col, std::string(s));
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t index) override {
        if (index < strings_.strings.size()) {
            sink_.PutText(row, col, strings_.strings[index]);
        } else if (!sink_.budget().Refused()) {
            // Past the budget the table stops growing, so only an index read
            // within it is a damaged file.
            sink_.budget().Refuse("cell " + CellName(row, col) + " of sheet \"" + sink_.sheet().Name() +
                                  "\" refers to shared string " + std::to_string(index) +
                                  ", which the file does not hold");
        }
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override { sink_.PutNumber(row, col, value); }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override { sink_.PutNumber(row, col, value ? 1 : 0); }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02g", year, month, day, hour, minute, second);
        sink_.PutText(row, col, text);
    }
    void set_format(ss::row_t row, ss::col_t col, size_t xf) override {
        if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols) return;
        if (sink_.budget().TakeFormat()) formats.push_back({{row + 1, col + 1}, xf});
    }
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t row, ss::col_t col, ss::row_t size) override {
        if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols) return;
        const Cell cell = sink_.sheet().Get(row + 1, col + 1);
        for (std::int64_t r = 1; r <= size && !sink_.budget().Refused(); ++r)
            sink_.Put(static_cast<ss::row_t>(std::min<std::int64_t>(row + r, kMaxRows)), col, cell);
    }
    ss::range_size_t get_sheet_size() const override { return {kMaxRows, kMaxCols}; }

private:
    CellSink sink_;
    const SharedStrings& strings_;
    FormulaReader formula_;
};

// A run of rows that an ods table writes once with a repeat count: the
// reader gives the row's cells once, at its first row (0-based).
struct RepeatedRows {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

class Factory : public ss::iface::import_factory {
public:
    explicit Factory(bool xlsx) : strings_(xlsx, budget_) {}

    ss::iface::import_shared_strings* get_shared_strings() override { return &strings_; }
    ss::iface::import_styles* get_styles() override { return &styles_; }
    ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
        return &resolver_;
    }
    ss::iface::import_sheet* append_sheet(ss::sheet_t, std::string_view name) override {
        // Sheets are kept in a deque-like list of their own: the workbook's
        // vector would move them while readers point into it.
        sheets_.push_back(std::make_unique<Sheet>(std::string(name)));
        readers_.push_back(std::make_unique<SheetReader>(*sheets_.back(), strings_, budget_));
        return readers_.back().get();
    }
    ss::iface::import_sheet* get_sheet(std::string_view name) override {
        for (size_t i = 0; i < sheets_.size(); ++i)
            if (sheets_[i]->Name() == name) return readers_[i].get();
        return nullptr;
    }
    ss::iface::import_sheet* get_sheet(ss::sheet_t index) override {
        return index >= 0 && static_cast<size_t>(index) < readers_.size() ? readers_[static_cast<size_t>(index)].get()
                                                                          : nullptr;
    }
    void finalize() override {}

    const Budget& budget() const { return budget_; }

    // The workbook read; `repeats` (ods) gives each sheet's repeated rows,
    // whose cells are copied into every row of the run.
    Workbook Take(const std::vector<std::vector<RepeatedRows>>& repeats = {}) {
        Workbook book;
        for (size_t i = 0; i < sheets_.size(); ++i) {
            for (const auto& [at, xf] : readers_[i]->formats) {
                Cell cell = sheets_[i]->Get(at.first, at.second);
                if (!cell.IsNumber()) continue;
                cell.format = styles_.FormatOfXf(xf);
                sheets_[i]->SetCell(at.first, at.second, cell);
            }
            readers_[i]->formats = {};
            if (i < repeats.size()) FillRepeatedRows(i, repeats[i]);
            if (budget_.Refused()) break;
            book.AddSheet(std::move(*sheets_[i]));
            readers_[i].reset();
            sheets_[i].reset();
        }
        return book;
    }

private:
    void FillRepeatedRows(size_t sheet, const std::vector<RepeatedRows>& runs) {
        CellSink sink(*sheets_[sheet], budget_);
        for (const RepeatedRows& run : runs) {
            if (run.first >= kMaxRows) break;
            const auto& cells = sheets_[sheet]->Cells();
            std::vector<std::pair<int, Cell>> row;  // the run's first row, by column
            for (auto it = cells.lower_bound({static_cast<int>(run.first) + 1, 0});
                 it != cells.end() && it->first.first == run.first + 1; ++it)
                row.emplace_back(it->first.second, it->second);
            for (std::int64_t r = 1; r < run.count && !row.empty() && !budget_.Refused(); ++r)
                for (const auto& [col, cell] : row)
                    sink.Put(static_cast<ss::row_t>(std::min<std::int64_t>(run.first + r, kMaxRows)), col - 1, cell);
        }
    }

    Budget budget_;
    SharedStrings strings_;
    Styles styles_;
    Resolver resolver_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<std::unique_ptr<SheetReader>> readers_;
};

std::uint32_t Le16(const std::string& b, size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
std::uint32_t Le32(const std::string& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

// Whether a part's data gives exactly `size` bytes with the checksum `crc`:
// inflated in small steps and dropped, so a part that runs past its size is
// stopped there.
bool PartIsWhole(std::string_view data, int method, std::int64_t size, std::uint32_t crc) {
    if (method == 0)
        return static_cast<std::int64_t>(data.size()) == size &&
               crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())) == crc;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::vector<unsigned char> out(1 << 16);
    std::int64_t total = 0;
    uLong sum = crc32(0, nullptr, 0);
    int result = Z_OK;
    while (result == Z_OK && total <= size) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        result = inflate(&z, Z_NO_FLUSH);
        const size_t produced = out.size() - z.avail_out;
        sum = crc32(sum, out.data(), static_cast<uInt>(produced));
        total += static_cast<std::int64_t>(produced);
        if (result == Z_BUF_ERROR && produced == 0) break;  // the data ends before the stream does
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END && total == size && sum == crc;
}

// Every part of a zip checked before any is handed to the reader: the size
// its directory gives (the reader inflates a part into a buffer of that
// size), all of them together, and that its data gives exactly that size
// and checksum (a part that claims less, or was damaged, is refused rather
// than read cut short or wrong).
void CheckZipParts(const std::string& bytes) {
    constexpr size_t kEndRecord = 22;
    if (bytes.size() < kEndRecord || bytes.compare(0, 2, "PK") != 0) return;  // not a zip
    // The last end-of-directory signature within the largest comment's
    // reach, as the reader looks for it.
    const size_t lowest = bytes.size() > kEndRecord + 0xFFFF ? bytes.size() - kEndRecord - 0xFFFF : 0;
    size_t end = std::string::npos;
    for (size_t at = bytes.size() - 3; at-- > lowest;)
        if (Le32(bytes, at) == 0x06054b50) {
            end = at;
            break;
        }
    if (end == std::string::npos) return;  // the reader refuses it
    const auto damaged = [] { return Error("its zip directory is damaged"); };
    if (end + kEndRecord > bytes.size()) throw damaged();
    const std::uint32_t entries = Le16(bytes, end + 10);
    size_t at = Le32(bytes, end + 16);
    std::int64_t total = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (at + 46 > bytes.size() || Le32(bytes, at) != 0x02014b50) throw damaged();
        const int method = static_cast<int>(Le16(bytes, at + 10));
        const std::uint32_t crc = Le32(bytes, at + 16);
        const std::int64_t packed = Le32(bytes, at + 20);
        const std::int64_t size = Le32(bytes, at + 24);
        const size_t nameLength = Le16(bytes, at + 28);
        const size_t header = Le32(bytes, at + 42);
        if (at + 46 + nameLength > bytes.size()) throw damaged();
        const std::string name = bytes.substr(at + 46, nameLength);
        if (size > kMaxPartBytes)
            throw Error("its part \"" + name + "\" expands to " + std::to_string(size >> 20) + " MB, more than " +
                        std::to_string(kMaxPartBytes >> 20) + " MB");
        total += size;
        if (total > kMaxExpandedBytes)
            throw Error("it expands to more than " + std::to_string(kMaxExpandedBytes >> 20) + " MB");
        if (method != 0 && method != 8) throw Error("its part \"" + name + "\" is compressed in an unknown way");
        if (header + 30 > bytes.size() || Le32(bytes, header) != 0x04034b50) throw damaged();
        const size_t data = header + 30 + Le16(bytes, header + 26) + Le16(bytes, header + 28);
        if (data > bytes.size() || packed > static_cast<std::int64_t>(bytes.size() - data))
            throw Error("its part \"" + name + "\" claims more bytes than the file holds");
        if (!PartIsWhole(std::string_view(bytes).substr(data, static_cast<size_t>(packed)), method, size, crc))
            throw Error("its part \"" + name + "\" is damaged");
        at += 46 + nameLength + Le16(bytes, at + 30) + Le16(bytes, at + 32);
    }
}

// The repeated rows of every table of an ods file's content, found before
// the reader sees it: the reader neither repeats such rows nor keeps their
// count from overflowing. A table running past the largest sheet, or a row
// with more than the largest sheet's columns, refuses the file.
std::vector<std::vector<RepeatedRows>> ScanOdsRows(const std::string& bytes) {
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    orcus::zip_archive archive(&stream);
    archive.load();
    std::vector<unsigned char> content;
    if (!archive.read_file_entry("content.xml", content)) return {};
    const std::string_view xml(reinterpret_cast<const char*>(content.data()), content.size());

    const auto localName = [](std::string_view name) {
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    };
    // A repeat count as the reader takes it; anything else than digits, or
    // more digits than any sheet needs, counts as too many.
    const auto count = [](std::string_view value) -> std::int64_t {
        std::int64_t n = 0;
        for (char c : value) {
            if (c < '0' || c > '9' || n > kMaxOdsRows) return kMaxOdsRows + 1;
            n = n * 10 + (c - '0');
        }
        return value.empty() ? 1 : n;
    };

    std::vector<std::vector<RepeatedRows>> tables;
    int tableDepth = 0;
    std::int64_t row = 0, columns = 0, rowRepeat = 1;
    bool rowHasCells = false;
    size_t pos = 0;
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        if (xml.compare(pos, 4, "<!--") == 0) { pos = xml.find("-->", pos); continue; }
        if (xml.compare(pos, 9, "<![CDATA[") == 0) { pos = xml.find("]]>", pos); continue; }
        if (pos + 1 < xml.size() && (xml[pos + 1] == '?' || xml[pos + 1] == '!')) { ++pos; continue; }
        const bool closing = pos + 1 < xml.size() && xml[pos + 1] == '/';
        size_t at = pos + (closing ? 2 : 1);
        size_t nameEnd = at;
        while (nameEnd < xml.size() && !std::isspace(static_cast<unsigned char>(xml[nameEnd])) &&
               xml[nameEnd] != '>' && xml[nameEnd] != '/')
            ++nameEnd;
        const std::string_view name = localName(xml.substr(at, nameEnd - at));
        // The attributes up to the tag's end (quoted values may hold '>').
        std::int64_t repeat = 1;
        bool empty = false;
        at = nameEnd;
        while (at < xml.size() && xml[at] != '>') {
            if (xml[at] == '/') { empty = true; ++at; continue; }
            if (std::isspace(static_cast<unsigned char>(xml[at]))) { ++at; continue; }
            const size_t eq = xml.find('=', at);
            if (eq == std::string_view::npos) break;
            const std::string_view attribute = localName(xml.substr(at, eq - at));
            const size_t open = xml.find_first_of("\"'", eq);
            if (open == std::string_view::npos) break;
            const size_t close = xml.find(xml[open], open + 1);
            if (close == std::string_view::npos) break;
            if ((name == "table-row" && attribute == "number-rows-repeated") ||
                ((name == "table-cell" || name == "covered-table-cell") && attribute == "number-columns-repeated"))
                repeat = count(xml.substr(open + 1, close - open - 1));
            at = close + 1;
        }
        pos = at;
        if (name == "table") {
            if (closing) {
                --tableDepth;
            } else {
                if (tableDepth == 0) tables.emplace_back();
                if (!empty) ++tableDepth;
                row = 0;
            }
            continue;
        }
        if (tableDepth != 1) continue;  // tables inside cells are not read
        if (name == "table-row" && !closing) {
            columns = 0;
            rowRepeat = repeat;
            rowHasCells = false;
            if (empty) row += rowRepeat;
            else if (row + rowRepeat > kMaxOdsRows)
                throw Error("a table runs past " + std::to_string(kMaxOdsRows) + " rows");
        } else if (name == "table-row") {
            if (rowRepeat > 1 && rowHasCells) tables.back().push_back({row, rowRepeat});
            row += rowRepeat;
        } else if ((name == "table-cell" || name == "covered-table-cell") && !closing) {
            columns += repeat;
            rowHasCells = true;
            if (columns > kMaxCols) throw Error("a row runs past " + std::to_string(kMaxCols) + " columns");
        }
        if (row > kMaxOdsRows) throw Error("a table runs past " + std::to_string(kMaxOdsRows) + " rows");
    }
    return tables;
}

std::string ReadFileBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw Error("cannot open " + path);
    if (size > static_cast<std::uintmax_t>(kMaxWorkbookFileBytes))
        throw Error("cannot read " + path + ": the file is larger than " +
                    std::to_string(kMaxWorkbookFileBytes >> 20) + " MB");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path);
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

Workbook Read(Factory& factory, const std::vector<std::vector<RepeatedRows>>& repeats = {}) {
    if (factory.budget().Refused()) throw Error(factory.budget().Refusal());
    Workbook book = factory.Take(repeats);
    if (factory.budget().Refused()) throw Error(factory.budget().Refusal());
    return book;
}

}  // namespace

Workbook ReadWorkbookFile(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    try {
        CheckZipParts(bytes);
        const orcus::format_t format =
            orcus::detect(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        if (format == orcus::format_t::xlsx) {
            Factory factory(true);
            orcus::orcus_xlsx reader(&factory);
            reader.read_stream(bytes);
            return Read(factory);
        }
        if (format == orcus::format_t::ods) {
            const auto repeats = ScanOdsRows(bytes);
            Factory factory(false);
            orcus::orcus_ods reader(&factory);
            reader.read_stream(bytes);
            return Read(factory, repeats);
        }
    } catch (const Error& e) {
        throw Error("cannot read " + path + ": " + e.what());
    } catch (const std::exception& e) {
        throw Error("cannot read " + path + ": " + e.what());
    } catch (...) {
        throw Error("cannot read " + path);
    }
    throw Error(path + " is neither an xlsx nor an ods workbook");
}

}  // namespace workbook
