#include "platform/workbook/WorkbookFile.h"

#include <xlsxwriter.h>

#include <orcus/format_detection.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <memory>
#include <sstream>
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

// Texts of the shared-string table; rich-text runs are joined.
class SharedStrings : public ss::iface::import_shared_strings {
public:
    explicit SharedStrings(bool xlsx) : xlsx_(xlsx) {}
    std::vector<std::string> strings;

    size_t append(std::string_view s) override {
        strings.push_back(xlsx_ ? DecodeXlsxEscapes(std::string(s)) : std::string(s));
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override {
        const std::string text = xlsx_ ? DecodeXlsxEscapes(std::string(s)) : std::string(s);
        const auto it = index_.find(text);
        if (it != index_.end()) return it->second;
        strings.push_back(text);
        return index_[text] = strings.size() - 1;
    }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void append_segment(std::string_view s) override { segments_ += s; }
    size_t commit_segments() override {
        const size_t index = append(segments_);
        segments_.clear();
        return index;
    }

private:
    bool xlsx_;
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

class SheetReader;

// A formula cell: only its cached result is kept. A formula without one (an
// error such as #DIV/0!, whose cached value the reader does not pass on) is
// the text "=<formula>", so that it never passes for an empty cell.
class FormulaReader : public ss::iface::import_formula {
public:
    explicit FormulaReader(Sheet& sheet) : sheet_(sheet) {}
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
        Cell cell = result_;
        cell.format = sheet_.Get(row_ + 1, col_ + 1).format;
        sheet_.SetCell(row_ + 1, col_ + 1, cell);
    }

private:
    Sheet& sheet_;
    ss::row_t row_ = 0;
    ss::col_t col_ = 0;
    Cell result_;
    std::string formula_;
    bool isFormula_ = false;
    bool hasResult_ = false;
};

class SheetReader : public ss::iface::import_sheet {
public:
    SheetReader(Sheet& sheet, const SharedStrings& strings) : sheet_(sheet), strings_(strings), formula_(sheet) {}
    std::vector<std::pair<std::pair<int, int>, size_t>> formats;  // cell -> xf

    ss::iface::import_formula* get_formula() override { return &formula_; }
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override {
        double value = 0.0;
        if (ParseNumber(std::string(s), value)) sheet_.SetNumber(row + 1, col + 1, value);
        else sheet_.SetText(row + 1, col + 1, std::string(s));
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t index) override {
        if (index < strings_.strings.size()) sheet_.SetText(row + 1, col + 1, strings_.strings[index]);
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override { sheet_.SetNumber(row + 1, col + 1, value); }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override { sheet_.SetNumber(row + 1, col + 1, value ? 1 : 0); }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02g", year, month, day, hour, minute, second);
        sheet_.SetText(row + 1, col + 1, text);
    }
    void set_format(ss::row_t row, ss::col_t col, size_t xf) override { formats.push_back({{row + 1, col + 1}, xf}); }
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t row, ss::col_t col, ss::row_t size) override {
        const Cell cell = sheet_.Get(row + 1, col + 1);
        for (ss::row_t r = 1; r <= size; ++r) sheet_.SetCell(row + 1 + r, col + 1, cell);
    }
    ss::range_size_t get_sheet_size() const override { return {kMaxRows, kMaxCols}; }

private:
    Sheet& sheet_;
    const SharedStrings& strings_;
    FormulaReader formula_;
};

class Factory : public ss::iface::import_factory {
public:
    explicit Factory(bool xlsx) : strings_(xlsx) {}

    ss::iface::import_shared_strings* get_shared_strings() override { return &strings_; }
    ss::iface::import_styles* get_styles() override { return &styles_; }
    ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
        return &resolver_;
    }
    ss::iface::import_sheet* append_sheet(ss::sheet_t, std::string_view name) override {
        // Sheets are kept in a deque-like list of their own: the workbook's
        // vector would move them while readers point into it.
        sheets_.push_back(std::make_unique<Sheet>(std::string(name)));
        readers_.push_back(std::make_unique<SheetReader>(*sheets_.back(), strings_));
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

    Workbook Take() {
        Workbook book;
        for (size_t i = 0; i < sheets_.size(); ++i) {
            for (const auto& [at, xf] : readers_[i]->formats) {
                Cell cell = sheets_[i]->Get(at.first, at.second);
                if (!cell.IsNumber()) continue;
                cell.format = styles_.FormatOfXf(xf);
                sheets_[i]->SetCell(at.first, at.second, cell);
            }
            Sheet& sheet = book.AddSheet(sheets_[i]->Name());
            for (const auto& [at, cell] : sheets_[i]->Cells()) sheet.SetCell(at.first, at.second, cell);
        }
        return book;
    }

private:
    SharedStrings strings_;
    Styles styles_;
    Resolver resolver_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<std::unique_ptr<SheetReader>> readers_;
};

}  // namespace

Workbook ReadWorkbookFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path);
    std::ostringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    try {
        const orcus::format_t format =
            orcus::detect(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        if (format == orcus::format_t::xlsx) {
            Factory factory(true);
            orcus::orcus_xlsx reader(&factory);
            reader.read_stream(bytes);
            return factory.Take();
        }
        if (format == orcus::format_t::ods) {
            Factory factory(false);
            orcus::orcus_ods reader(&factory);
            reader.read_stream(bytes);
            return factory.Take();
        }
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error("cannot read " + path + ": " + e.what());
    } catch (...) {
        throw Error("cannot read " + path);
    }
    throw Error(path + " is neither an xlsx nor an ods workbook");
}

}  // namespace workbook
