#include "platform/workbook/WorkbookFile.h"

#include "platform/system/Utf8.h"

#include <xlsxwriter.h>

#include <orcus/orcus_ods.hpp>
#include <orcus/sax_parser.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <new>
#include <unordered_map>

namespace workbook {

namespace ss = orcus::spreadsheet;
using text::AppendUtf8;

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
            if (cell.IsNumber()) error = worksheet_write_number(ws, row, col, XlsxNumber(cell.number), formatOf(cell.format));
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
// More sheets than a workbook of the program's exchanges ever holds.
constexpr size_t kMaxSheets = 65536;
// The most rows an ods table may run to (the spreadsheet program's largest
// sheet); the reader counts rows in a signed 32-bit integer.
constexpr std::int64_t kMaxOdsRows = std::int64_t{1} << 24;

std::string CellName(std::int64_t row, std::int64_t col) {  // 0-based
    std::string letters;
    for (std::int64_t c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

// A text cell holding what the spreadsheet shows of a value that is no plain
// number or text (Cell::Held).
Cell HeldCell(Cell::Held held, std::string shown) {
    Cell cell;
    cell.kind = Cell::Kind::Text;
    cell.held = held;
    cell.text = std::move(shown);
    return cell;
}

// A formula as the user wrote it: "=" and the formula, without the prefix of
// the file's formula grammar ("of:=SUM([.B2:.B4])" in an ods).
Cell FormulaWithoutResult(std::string formula) {
    if (formula.rfind("of:", 0) == 0) formula.erase(0, 3);
    if (formula.rfind('=', 0) == 0) formula.erase(0, 1);
    return HeldCell(Cell::Held::Formula, "=" + (formula.empty() ? std::string("(formula)") : formula));
}

// Whether a number format shows its number as a date or a time: a date or
// time code (y, m, d, h, s, AM/PM) outside quoted texts, escaped characters
// and bracketed colours, conditions and locales; "[h]", "[mm]", "[ss]" are
// elapsed times. A lone "m" is a month. Date and time together is a date.
Cell::Held HeldOfFormat(const std::string& code) {
    bool date = false, time = false, month = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
        if (c == '"') {
            const size_t close = code.find('"', i + 1);
            if (close == std::string::npos) break;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown as it is (or is a fill or a space)
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            if (close == std::string::npos) break;
            const std::string inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string::npos) time = true;
            i = close;
        } else if (c == 'y' || c == 'd') {
            date = true;
        } else if (c == 'h' || c == 's') {
            time = true;
        } else if (c == 'm') {
            month = true;
        } else if (c == 'a' && (code.compare(i, 5, "AM/PM") == 0 || code.compare(i, 5, "am/pm") == 0 ||
                                code.compare(i, 3, "A/P") == 0 || code.compare(i, 3, "a/p") == 0)) {
            time = true;
        }
    }
    if (date || (month && !time)) return Cell::Held::Date;
    if (time) return Cell::Held::Time;
    return Cell::Held::Value;
}

// A spreadsheet's day number as a date "YYYY-MM-DD" (with " HH:MM:SS" when
// it has a time of day) or a time "HH:MM:SS" (hours past 24 for a duration).
// Day 1 is 1900-01-01 and day 60 the 29th of February 1900 that spreadsheets
// count for compatibility; a number outside the years 1900 to 9999 is shown
// as the number it is.
std::string DayNumberText(double days, Cell::Held held) {
    if (!std::isfinite(days) || days < 0.0 || days >= 2958466.0) return FormatNumber(days);
    auto seconds = static_cast<std::int64_t>(std::llround(days * 86400.0));
    const std::int64_t day = seconds / 86400;
    seconds %= 86400;
    char clock[32];
    const std::int64_t hours = held == Cell::Held::Time ? day * 24 + seconds / 3600 : seconds / 3600;
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    if (held == Cell::Held::Time) return clock;
    std::int64_t y = 1900, m = 2, d = 29;
    if (day != 60) {
        // Days since 1970-01-01 to a civil date (H. Hinnant's days_from_civil inverse).
        std::int64_t z = day - (day < 60 ? 25568 : 25569) + 719468;
        const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const std::int64_t doe = z - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        d = doy - (153 * mp + 2) / 5 + 1;
        m = mp < 10 ? mp + 3 : mp - 9;
        y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    }
    char date[48];
    std::snprintf(date, sizeof date, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return seconds ? std::string(date) + " " + clock : std::string(date);
}

// Cells the reader takes from a file's own XML in place of what orcus makes
// of them: orcus drops inline strings and texts or errors without a formula,
// passes a formula's error on as no result, and reads a number's text
// leniently ("0.37abc" as 0.37, "1e400" as 1). Positions are 1-based.
struct OwnCells {
    struct Number {
        int row, col;
        double value;
    };
    struct Other {
        int row, col;
        Cell cell;
    };
    std::vector<Number> numbers;  // read through the strict reader
    std::vector<Other> others;    // texts, held values, refused numbers' texts
};

// What the scans of one file found, and what they may still take.
struct OwnRead {
    std::vector<OwnCells> sheets;                     // in the order orcus appends them
    std::int64_t cells = 0, textBytes = 0;

    OwnCells& Sheet(size_t index) {
        if (sheets.size() <= index) sheets.resize(index + 1);
        return sheets[index];
    }
    // Every cell the scan takes, and every byte of its text, is charged: a
    // cell repeated over many columns is a copy of its text in each.
    void Count(size_t bytes = 0) {
        if (++cells > kMaxReadCells) throw Error("it holds more than " + std::to_string(kMaxReadCells) + " cells");
        CountText(bytes);
    }
    void CountText(size_t bytes) {
        textBytes += static_cast<std::int64_t>(bytes);
        if (textBytes > kMaxReadTextBytes)
            throw Error("its texts take more than " + std::to_string(kMaxReadTextBytes >> 20) + " MB");
    }
    // A number cell's stored text: its value when the whole text is a finite
    // number, else the text, which is then no number where one is expected.
    void PutNumberText(OwnCells& sheet, int row, int col, const std::string& text) {
        double value = 0.0;
        const bool number = ParseNumber(text, value);
        Count(number ? 0 : text.size());
        if (number) sheet.numbers.push_back({row, col, value});
        else sheet.others.push_back({row, col, HeldCell(Cell::Held::Value, text)});
    }
    void Put(OwnCells& sheet, int row, int col, Cell cell) {
        Count(cell.text.size());
        sheet.others.push_back({row, col, std::move(cell)});
    }
};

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

    // The number format a cell keeps: a copy of its code in every cell.
    bool TakeFormatCode(size_t bytes) {
        if (!Refused()) TakeText(bytes);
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

// Texts of the ods reader's string table; rich-text runs are joined.
class SharedStrings : public ss::iface::import_shared_strings {
public:
    explicit SharedStrings(Budget& budget) : budget_(budget) {}
    std::vector<std::string> strings;

    size_t append(std::string_view s) override {
        if (!budget_.TakeString(s.size())) return strings.size();
        strings.emplace_back(s);
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override {
        if (budget_.Refused()) return strings.size();
        const std::string text(s);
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
    Budget& budget_;
    std::string segments_;
    std::unordered_map<std::string, size_t> index_;
};

// The code of an xlsx built-in number format, which a file need not list
// ("" for general and for the ones the reader does not tell apart). Ids 27
// to 36 and 50 to 58 are the East Asian dates and times; their codes depend
// on the language Excel runs in, and these are Japanese Excel's (Chinese and
// Korean Excel's are dates and times at the same ids, but for 34, 35, 55 and
// 56, which Chinese Excel shows as times of day).
std::string BuiltInFormat(size_t id) {
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 11: return "0.00E+00";
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 27: case 36: case 50: case 57: return "[$-411]ge.m.d";
    case 28: case 29: case 51: case 54: case 58: return "[$-411]ggge\"年\"m\"月\"d\"日\"";
    case 30: return "m/d/yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"時\"mm\"分\"";
    case 33: return "h\"時\"mm\"分\"ss\"秒\"";
    case 34: case 52: case 55: return "yyyy\"年\"m\"月\"";
    case 35: case 53: case 56: return "m\"月\"d\"日\"";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    default: return {};
    }
}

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
        return BuiltInFormat(number);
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
        if (budget_.TakeCell(cell.text.size() + cell.format.size())) sheet_.SetCell(row + 1, col + 1, cell);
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

// A formula cell: only its cached result is kept. A formula without one is
// the text "=<formula>" held as such, so that it never passes for an empty
// cell or a number; a formula error's cached text comes from the file's own
// XML (OwnCells), since orcus does not pass it on.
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
        // orcus passes a formula without a stored result on as NaN.
        if (std::isnan(value)) return;
        result_.kind = Cell::Kind::Number;
        result_.number = value;
        hasResult_ = true;
    }
    void set_result_bool(bool value) override {
        result_ = HeldCell(Cell::Held::Boolean, value ? "TRUE" : "FALSE");
        hasResult_ = true;
    }
    void set_result_empty() override {
        result_ = Cell{};
        hasResult_ = true;
    }
    void commit() override {
        if (isFormula_ && !hasResult_) result_ = FormulaWithoutResult(formula_);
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
            if (!strings_.strings[index].empty()) sink_.PutText(row, col, strings_.strings[index]);
        } else if (!sink_.budget().Refused()) {
            // Past the budget the table stops growing, so only an index read
            // within it is a damaged file.
            sink_.budget().Refuse("cell " + CellName(row, col) + " of sheet \"" + sink_.sheet().Name() +
                                  "\" refers to shared string " + std::to_string(index) +
                                  ", which the file does not hold");
        }
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override { sink_.PutNumber(row, col, value); }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override {
        sink_.Put(row, col, HeldCell(Cell::Held::Boolean, value ? "TRUE" : "FALSE"));
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override {
        char text[96];
        if (hour == 0 && minute == 0 && second == 0.0)
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        else
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02.0f", year, month, day, hour, minute, second);
        sink_.Put(row, col, HeldCell(Cell::Held::Date, text));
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
    // `own`: what the scan of the file's XML read itself (its sheets in the
    // order orcus appends them).
    explicit Factory(OwnRead own) : strings_(budget_), own_(std::move(own)) {}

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
            if (i < own_.sheets.size()) TakeOwnCells(*sheets_[i], own_.sheets[i]);
            for (const auto& [at, xf] : readers_[i]->formats) {
                Cell cell = sheets_[i]->Get(at.first, at.second);
                if (!cell.IsNumber()) continue;
                cell.format = styles_.FormatOfXf(xf);
                if (!budget_.TakeFormatCode(cell.format.size())) break;
                // A number shown as a date or a time is one to the user.
                if (const Cell::Held held = HeldOfFormat(cell.format); held != Cell::Held::Value)
                    cell = HeldCell(held, DayNumberText(cell.number, held));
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
    // The scan's cells over orcus's: a number keeps the format orcus gave it.
    static void TakeOwnCells(Sheet& sheet, OwnCells& own) {
        for (const OwnCells::Number& n : own.numbers) {
            Cell cell = sheet.Get(n.row, n.col);
            cell.kind = Cell::Kind::Number;
            cell.held = Cell::Held::Value;
            cell.number = n.value;
            cell.text.clear();
            sheet.SetCell(n.row, n.col, cell);
        }
        // Bounded by the scan's own count of cells and by the size of the XML.
        for (OwnCells::Other& other : own.others) sheet.SetCell(other.row, other.col, other.cell);
        own = {};
    }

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
    OwnRead own_;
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
// than read cut short or wrong). False when the bytes hold no zip.
bool CheckZipParts(const std::string& bytes) {
    constexpr size_t kEndRecord = 22;
    // A zip may follow other bytes (the reader finds it by its end record),
    // so any file with an end record is checked.
    if (bytes.size() < kEndRecord) return false;
    // The last end-of-directory signature within the largest comment's
    // reach, as the reader looks for it.
    const size_t lowest = bytes.size() > kEndRecord + 0xFFFF ? bytes.size() - kEndRecord - 0xFFFF : 0;
    size_t end = std::string::npos;
    for (size_t at = bytes.size() - 3; at-- > lowest;)
        if (Le32(bytes, at) == 0x06054b50) {
            end = at;
            break;
        }
    if (end == std::string::npos) return false;
    const auto damaged = [] { return Error("its zip directory is damaged"); };
    if (end + kEndRecord > bytes.size()) throw damaged();
    // The entries on this disk and in all: the reader counts the first, this
    // check the second, so they must agree (a zip of one disk).
    const std::uint32_t entries = Le16(bytes, end + 10);
    if (Le16(bytes, end + 8) != entries || Le16(bytes, end + 4) != 0 || Le16(bytes, end + 6) != 0) throw damaged();
    // The directory's records fill exactly the bytes between its start and
    // the end record, so a reader that walks them by count and one that
    // walks them by size see the same parts; a zip of no parts holds no
    // workbook.
    size_t at = Le32(bytes, end + 16);
    if (entries == 0 || static_cast<std::uint64_t>(at) + Le32(bytes, end + 12) != end) throw damaged();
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
        // The reader takes a part's method and sizes from its local header:
        // they must be the directory's (or left zero for a data descriptor).
        const bool descriptor = (Le16(bytes, header + 6) & 8) != 0 && Le32(bytes, header + 18) == 0 &&
                                Le32(bytes, header + 22) == 0;
        if (Le16(bytes, header + 26) != nameLength || bytes.compare(header + 30, nameLength, name) != 0 ||
            static_cast<int>(Le16(bytes, header + 8)) != method ||
            (!descriptor && (Le32(bytes, header + 18) != packed || Le32(bytes, header + 22) != size)))
            throw Error("its part \"" + name + "\" has a local header that differs from the zip directory");
        const size_t data = header + 30 + Le16(bytes, header + 26) + Le16(bytes, header + 28);
        if (data > bytes.size() || packed > static_cast<std::int64_t>(bytes.size() - data))
            throw Error("its part \"" + name + "\" claims more bytes than the file holds");
        if (!PartIsWhole(std::string_view(bytes).substr(data, static_cast<size_t>(packed)), method, size, crc))
            throw Error("its part \"" + name + "\" is damaged");
        at += 46 + nameLength + Le16(bytes, at + 30) + Le16(bytes, at + 32);
    }
    if (at != end) throw damaged();
    return true;
}

// The text of XML character data: the five named entities and numeric
// character references decoded.
std::string DecodeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const size_t semi = text[pos] == '&' ? text.find(';', pos) : std::string_view::npos;
        if (semi == std::string_view::npos || semi - pos > 10) {
            out += text[pos];
            continue;
        }
        const std::string_view name = text.substr(pos + 1, semi - pos - 1);
        static const std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool done = false;
        for (const auto& [entity, c] : kNamed)
            if (name == entity) out += c, done = true;
        if (!done && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            std::uint32_t code = 0;
            const std::string digits(name.substr(hex ? 2 : 1));
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty() && code < 0x110000) {
                AppendUtf8(out, code);
                done = true;
            }
        }
        if (done) pos = semi;
        else out += text[pos];
    }
    return out;
}

// Whether an XML part is well-formed as far as orcus's parser needs: one
// root element whose tags nest and close, quoted attributes, closed comments,
// processing instructions and CDATA sections, no document type, and every
// '&' the start of a named or numeric reference. orcus's parser reads past
// the end of a text that breaks off inside a tag, skips control bytes past
// it, aborts on a short comment and ends the process on a numeric reference
// without digits; such a part is refused before orcus sees it.
bool WellFormed(std::string_view xml) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto isNameChar = [&](char c) {
        return !isBlank(c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '&' &&
               static_cast<unsigned char>(c) >= 0x20;
    };
    // A reference at `at` ('&'): "&name;", "&#digits;" or "&#xhex;".
    const auto reference = [&](size_t at) -> size_t {
        const size_t semi = xml.find(';', at);
        if (semi == std::string_view::npos || semi - at > 12 || semi == at + 1) return std::string_view::npos;
        const std::string_view body = xml.substr(at + 1, semi - at - 1);
        if (body[0] == '#') {
            const bool hex = body.size() > 1 && body[1] == 'x';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            if (digits.empty()) return std::string_view::npos;
            for (char c : digits)
                if (!(std::isdigit(static_cast<unsigned char>(c)) || (hex && std::isxdigit(static_cast<unsigned char>(c)))))
                    return std::string_view::npos;
        } else {
            for (char c : body)
                if (!std::isalnum(static_cast<unsigned char>(c))) return std::string_view::npos;
        }
        return semi + 1;
    };
    const auto text = [&](size_t from, size_t to) {
        const std::string_view segment = xml.substr(from, to - from);
        for (size_t at = segment.find('&'); at != std::string_view::npos; at = segment.find('&', at + 1)) {
            const size_t end = reference(from + at);
            if (end == std::string_view::npos || end > to) return false;
        }
        return true;
    };
    // No control character but blanks (XML has none; orcus's parser skips
    // them as blanks, past the end), save NULs after the text.
    const size_t last = xml.find_last_not_of('\0');
    if (last == std::string_view::npos) return false;
    xml = xml.substr(0, last + 1);
    for (char c : xml)
        if (static_cast<unsigned char>(c) < 0x20 && !isBlank(c)) return false;
    std::vector<std::string_view> open;
    bool rootSeen = false;
    size_t pos = xml.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a byte-order mark
    while (pos < xml.size()) {
        const size_t lt = xml.find('<', pos);
        const size_t textEnd = lt == std::string_view::npos ? xml.size() : lt;
        if (open.empty()) {  // outside the root: blanks only
            for (size_t at = pos; at < textEnd; ++at)
                if (!isBlank(xml[at])) return false;
        } else if (!text(pos, textEnd)) {
            return false;
        }
        if (lt == std::string_view::npos) break;
        const std::string_view rest = xml.substr(lt);
        if (rest.substr(0, 4) == "<!--") {
            const size_t close = xml.find("-->", lt + 4);
            if (close == std::string_view::npos) return false;
            pos = close + 3;
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            const size_t close = xml.find("]]>", lt + 9);
            if (open.empty() || close == std::string_view::npos) return false;
            pos = close + 3;
            continue;
        }
        if (rest.substr(0, 2) == "<?") {
            // Only the XML declaration, first, of quoted pseudo-attributes:
            // orcus's parser reads past the end of others.
            if (rootSeen || !open.empty() || rest.substr(0, 6) != "<?xml ") return false;
            const size_t close = xml.find("?>", lt + 6);
            if (close == std::string_view::npos) return false;
            for (size_t at = lt + 6; at < close;) {
                if (isBlank(xml[at])) { ++at; continue; }
                const size_t eq = xml.find('=', at);
                if (eq == std::string_view::npos || eq >= close || eq == at) return false;
                for (size_t c = at; c < eq; ++c)
                    if (!std::isalpha(static_cast<unsigned char>(xml[c]))) return false;
                if (eq + 1 >= close || (xml[eq + 1] != '"' && xml[eq + 1] != '\'')) return false;
                const size_t end = xml.find(xml[eq + 1], eq + 2);
                if (end == std::string_view::npos || end >= close) return false;
                at = end + 1;
            }
            pos = close + 2;
            continue;
        }
        if (rest.substr(0, 2) == "<!") return false;  // a document type or a broken comment
        const bool closing = rest.size() > 1 && rest[1] == '/';
        size_t at = lt + (closing ? 2 : 1);
        const size_t nameStart = at;
        while (at < xml.size() && isNameChar(xml[at])) ++at;
        if (at == nameStart) return false;
        const std::string_view name = xml.substr(nameStart, at - nameStart);
        bool empty = false;
        for (;;) {
            while (at < xml.size() && isBlank(xml[at])) ++at;
            if (at >= xml.size()) return false;
            if (xml[at] == '>') break;
            if (xml[at] == '/' && !closing && at + 1 < xml.size() && xml[at + 1] == '>') {
                empty = true;
                ++at;
                break;
            }
            if (closing) return false;
            const size_t attributeStart = at;
            while (at < xml.size() && isNameChar(xml[at])) ++at;
            if (at == attributeStart) return false;
            while (at < xml.size() && isBlank(xml[at])) ++at;
            if (at >= xml.size() || xml[at] != '=') return false;
            ++at;
            while (at < xml.size() && isBlank(xml[at])) ++at;
            if (at >= xml.size() || (xml[at] != '"' && xml[at] != '\'')) return false;
            const size_t close = xml.find(xml[at], at + 1);
            if (close == std::string_view::npos) return false;
            const std::string_view value = xml.substr(at + 1, close - at - 1);
            if (value.find('<') != std::string_view::npos || !text(at + 1, close)) return false;
            at = close + 1;
            if (at < xml.size() && !isBlank(xml[at]) && xml[at] != '>' && xml[at] != '/') return false;
        }
        pos = at + 1;
        if (closing) {
            if (open.empty() || open.back() != name) return false;
            open.pop_back();
        } else if (!empty) {
            if (open.empty() && rootSeen) return false;
            open.push_back(name);
        } else if (open.empty() && rootSeen) {
            return false;
        }
        rootSeen = true;
    }
    return rootSeen && open.empty();
}

// One tag of an XML part, read from its '<' for the scans below: whether it
// closes or is empty, its qualified name, and each attribute with its raw
// value (quoted values may hold '>'). Returns false where an attribute breaks
// off (no '=' or no quotes); `end` is then where it starts, otherwise the
// tag's '>' (or the part's end).
struct XmlTag {
    bool closing = false;
    bool empty = false;
    std::string_view name;
    size_t end = 0;
};

template <class OnAttribute>
bool ReadXmlTag(std::string_view xml, size_t pos, XmlTag& tag, OnAttribute&& onAttribute) {
    tag.closing = pos + 1 < xml.size() && xml[pos + 1] == '/';
    tag.empty = false;
    size_t at = pos + (tag.closing ? 2 : 1);
    size_t nameEnd = at;
    while (nameEnd < xml.size() && !std::isspace(static_cast<unsigned char>(xml[nameEnd])) && xml[nameEnd] != '>' &&
           xml[nameEnd] != '/')
        ++nameEnd;
    tag.name = xml.substr(at, nameEnd - at);
    at = nameEnd;
    while (at < xml.size() && xml[at] != '>') {
        if (xml[at] == '/') { tag.empty = true; ++at; continue; }
        if (std::isspace(static_cast<unsigned char>(xml[at]))) { ++at; continue; }
        tag.end = at;
        const size_t eq = xml.find('=', at);
        if (eq == std::string_view::npos) return false;
        const size_t open = xml.find_first_of("\"'", eq);
        if (open == std::string_view::npos) return false;
        const size_t close = xml.find(xml[open], open + 1);
        if (close == std::string_view::npos) return false;
        onAttribute(xml.substr(at, eq - at), xml.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    tag.end = at;
    return true;
}

// The styles of an ods part checked before orcus reads them: orcus 0.17
// aborts on column or row properties in a style of another family, and
// crashes on them in a style without a family or outside any style. The
// reader process keeps the program safe from such faults whatever they are;
// the ones known are refused here with a reason. Names are taken as orcus
// takes them, by namespace: an element or attribute counts when its prefix
// is declared for the style namespace.
void CheckOdsStyles(std::string_view xml) {
    constexpr std::string_view kStyleNamespace = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
    std::vector<std::string> stylePrefixes;  // declared for the style namespace, anywhere in the part
    const auto split = [](std::string_view name) {
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? std::pair{std::string_view(), name}
                                               : std::pair{name.substr(0, colon), name.substr(colon + 1)};
    };
    const auto inStyle = [&](std::string_view prefix) {
        return std::find(stylePrefixes.begin(), stylePrefixes.end(), prefix) != stylePrefixes.end();
    };
    std::vector<std::string> families;  // of the style elements the walk is in
    size_t pos = 0;
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        if (xml.compare(pos, 4, "<!--") == 0) {
            pos = xml.find("-->", pos);
            continue;
        }
        if (pos + 1 < xml.size() && (xml[pos + 1] == '?' || xml[pos + 1] == '!')) {
            ++pos;
            continue;
        }
        std::optional<std::string> family;
        XmlTag tag;
        const bool whole = ReadXmlTag(xml, pos, tag, [&](std::string_view attribute, std::string_view value) {
            const auto [attributePrefix, attributeName] = split(attribute);
            if (attributePrefix == "xmlns" && value == kStyleNamespace) stylePrefixes.emplace_back(attributeName);
            else if (attributeName == "family" && inStyle(attributePrefix)) family = std::string(value);
        });
        if (!whole) return;  // orcus refuses it
        const bool closing = tag.closing, empty = tag.empty;
        const auto [prefix, name] = split(tag.name);
        pos = tag.end;
        if (!inStyle(prefix)) continue;
        const bool style = name == "style" || name == "default-style";
        if (closing) {
            if (style && !families.empty()) families.pop_back();
            continue;
        }
        if (style && !empty) {
            families.push_back(family.value_or(std::string()));
            if (families.size() > 256) throw Error("its styles nest more than 256 deep");
        }
        const bool column = name == "table-column-properties", row = name == "table-row-properties";
        if ((column || row) && (families.empty() || families.back() != (column ? "table-column" : "table-row")))
            throw Error(std::string("its styles are damaged: ") + (column ? "column" : "row") +
                        " properties stand in a style of family \"" + (families.empty() ? "" : families.back()) + "\"");
    }
}

// What the scan of an ods file's content found: each table's repeated rows,
// and the cells the reader takes itself.
struct OdsScan {
    std::vector<std::vector<RepeatedRows>> repeats;
    OwnRead own;
};

// The most elements an ods file's content may nest: a spreadsheet's content
// nests some ten deep, and orcus takes memory in proportion to the square of
// the nesting of text spans (a file of 120 kB nesting spans two million deep
// took 850 MB before it was refused).
constexpr int kMaxOdsDepth = 256;

// One cell element of a table while the scan is inside it.
struct OdsCell {
    std::int64_t row = 0, col = 0, repeat = 1;
    std::string valueType, calcType, value, stringValue;
    bool formula = false;
    std::string text;
    int depth = 0;  // the element depth inside the cell
    int noteDepth = 0;  // the depth of the comment (office:annotation) the scan is in, 0 outside
};

// The cell the reader takes from an ods cell element, if orcus reads it
// wrong: a formula error as the text it shows, a number through the strict
// reader, a truth value, date or time as what the cell shows.
void TakeOdsCell(OwnRead& own, OwnCells& sheet, OdsCell& cell) {
    while (!cell.text.empty() && cell.text.back() == '\n') cell.text.pop_back();
    std::optional<Cell> held;
    const bool number = cell.valueType == "float" || cell.valueType == "percentage" || cell.valueType == "currency";
    if (cell.calcType == "error") held = HeldCell(Cell::Held::Error, cell.text.empty() ? "#VALUE!" : cell.text);
    else if (cell.valueType == "boolean" || cell.calcType == "boolean")
        held = HeldCell(Cell::Held::Boolean, cell.text.empty() ? (cell.value == "true" ? "TRUE" : "FALSE") : cell.text);
    else if (cell.valueType == "date") held = HeldCell(Cell::Held::Date, cell.text.empty() ? cell.value : cell.text);
    else if (cell.valueType == "time") held = HeldCell(Cell::Held::Time, cell.text.empty() ? cell.value : cell.text);
    else if (cell.valueType == "string" && cell.formula)  // a text result, which orcus does not pass on
        held = HeldCell(Cell::Held::Value, cell.stringValue.empty() ? cell.text : cell.stringValue);
    else if (!number) return;
    if (held && held->text.empty()) held = Cell{};
    for (std::int64_t k = 0; k < cell.repeat && cell.col + k < kMaxCols && cell.row < kMaxRows; ++k) {
        const int row = static_cast<int>(cell.row) + 1, col = static_cast<int>(cell.col + k) + 1;
        if (held) own.Put(sheet, row, col, *held);
        else own.PutNumberText(sheet, row, col, cell.value);
    }
}

// The repeated rows of every table of an ods file's content, found before
// the reader sees it: the reader neither repeats such rows nor keeps their
// count from overflowing. A table running past the largest sheet, a row
// with more than the largest sheet's columns, or elements nested deeper
// than kMaxOdsDepth refuse the file. The same pass takes the cells the
// reader reads wrong (TakeOdsCell).
OdsScan ScanOds(const std::string& bytes) {
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    orcus::zip_archive archive(&stream);
    archive.load();
    std::vector<unsigned char> content;
    if (archive.read_file_entry("styles.xml", content)) {
        const std::string_view styles(reinterpret_cast<const char*>(content.data()), content.size());
        if (!WellFormed(styles)) throw Error("its part \"styles.xml\" is not well-formed XML");
        CheckOdsStyles(styles);
    }
    content.clear();
    if (!archive.read_file_entry("content.xml", content)) return {};
    const std::string_view xml(reinterpret_cast<const char*>(content.data()), content.size());
    if (!WellFormed(xml)) throw Error("its part \"content.xml\" is not well-formed XML");
    CheckOdsStyles(xml);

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

    OdsScan scan;
    std::vector<std::vector<RepeatedRows>>& tables = scan.repeats;
    int tableDepth = 0, depth = 0;
    std::int64_t row = 0, columns = 0, rowRepeat = 1;
    bool rowHasCells = false;
    std::optional<OdsCell> cell;  // the cell element the scan is in
    size_t pos = 0, textStart = 0;
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        if (cell && !cell->noteDepth) cell->text += DecodeXmlText(xml.substr(textStart, pos - textStart));
        if (xml.compare(pos, 4, "<!--") == 0) { pos = xml.find("-->", pos); textStart = pos == std::string_view::npos ? xml.size() : pos + 3; continue; }
        if (xml.compare(pos, 9, "<![CDATA[") == 0) { pos = xml.find("]]>", pos); textStart = pos == std::string_view::npos ? xml.size() : pos + 3; continue; }
        if (pos + 1 < xml.size() && (xml[pos + 1] == '?' || xml[pos + 1] == '!')) { ++pos; continue; }
        // A tag's attributes are visited once its name is known, so the visitor reads the name.
        XmlTag tag;
        OdsCell opened;
        std::int64_t repeat = 1;
        ReadXmlTag(xml, pos, tag, [&](std::string_view qualifiedAttribute, std::string_view value) {
            const std::string_view name = localName(tag.name);
            const std::string_view attribute = localName(qualifiedAttribute);
            if ((name == "table-row" && attribute == "number-rows-repeated") ||
                ((name == "table-cell" || name == "covered-table-cell") && attribute == "number-columns-repeated"))
                repeat = count(value);
            if (tag.name == "table:table-cell" && !tag.closing) {
                if (qualifiedAttribute == "office:value-type") opened.valueType = value;
                else if (qualifiedAttribute == "calcext:value-type") opened.calcType = value;
                else if (attribute == "value" || attribute == "boolean-value" || attribute == "date-value" ||
                         attribute == "time-value")
                    opened.value = DecodeXmlText(value);
                else if (attribute == "string-value") opened.stringValue = DecodeXmlText(value);
                else if (attribute == "formula") opened.formula = true;
            }
        });
        const bool closing = tag.closing, empty = tag.empty;
        const std::string_view name = localName(tag.name);
        const bool cellElement = tag.name == "table:table-cell";
        const size_t at = tag.end;
        pos = at;
        textStart = at + 1;
        if (!closing && !empty && ++depth > kMaxOdsDepth)
            throw Error("its content nests elements more than " + std::to_string(kMaxOdsDepth) + " deep");
        if (closing) --depth;
        if (cell) {
            // A comment on the cell (its author, date and text) is no part of what the cell shows.
            if (!closing && !empty && name == "annotation" && !cell->noteDepth) cell->noteDepth = depth;
            else if (closing && cell->noteDepth && depth < cell->noteDepth) cell->noteDepth = 0;
            // What a cell shows: its paragraphs, with their spaces, tabs and line breaks.
            const bool shown = !cell->noteDepth && !(closing && name == "annotation");
            if (shown && closing && name == "p") cell->text += '\n';
            else if (shown && !closing && name == "s") cell->text += ' ';
            else if (shown && !closing && name == "tab") cell->text += '\t';
            else if (shown && !closing && name == "line-break") cell->text += '\n';
            if (closing && depth < cell->depth) {
                TakeOdsCell(scan.own, scan.own.Sheet(tables.size() - 1), *cell);
                cell.reset();
            }
        }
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
            if (cellElement && !cell) {
                opened.row = row;
                opened.col = columns;
                opened.repeat = repeat;
                opened.depth = depth;
                if (empty) TakeOdsCell(scan.own, scan.own.Sheet(tables.size() - 1), opened);
                else cell = std::move(opened);
            }
            columns += repeat;
            rowHasCells = true;
            if (columns > kMaxCols) throw Error("a row runs past " + std::to_string(kMaxCols) + " columns");
        }
        if (row > kMaxOdsRows) throw Error("a table runs past " + std::to_string(kMaxOdsRows) + " rows");
    }
    return scan;
}

// --- the xlsx reader, on orcus's zip and SAX parsers

// A SAX handler that takes no declarations.
struct SaxBase {
    void doctype(const orcus::sax::doctype_declaration&) {}
    void start_declaration(std::string_view) {}
    void end_declaration(std::string_view) {}
};

// A part parsed with orcus's SAX parser once it is known well-formed.
template <class Handler>
void ParseXml(const std::vector<unsigned char>& xml, const std::string& part, Handler& handler) {
    if (!WellFormed(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size())))
        throw Error("its part \"" + part + "\" is not well-formed XML");
    orcus::sax_parser<Handler> parser(reinterpret_cast<const char*>(xml.data()), xml.size(), handler);
    parser.parse();
}

// The relationships of a part: id to type and target.
struct Relationships : SaxBase {
    struct Relation {
        std::string type, target;
    };
    std::unordered_map<std::string, Relation> byId;
    std::string id, type, target;

    void attribute(const orcus::sax::parser_attribute& a) {
        if (a.name == "Id") id = a.value;
        else if (a.name == "Type") type = a.value;
        else if (a.name == "Target") target = a.value;
    }
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "Relationship") byId[id] = {type, target};
        id.clear(), type.clear(), target.clear();
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
};

// The names and relationship ids of a workbook's sheets, in order.
struct SheetIds : SaxBase {
    std::vector<std::string> ids, names;
    std::string id, name;
    void attribute(const orcus::sax::parser_attribute& a) {
        if (a.name == "id" && !a.ns.empty()) id = a.value;
        else if (a.name == "name" && a.ns.empty()) name = a.value;
    }
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "sheet") {
            if (ids.size() >= kMaxSheets) throw Error("it holds more than " + std::to_string(kMaxSheets) + " sheets");
            ids.push_back(id);
            names.push_back(name);
        }
        id.clear(), name.clear();
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
};

// The shared-string table: each <si>'s texts joined, phonetic runs left out;
// its texts are charged to the read's bound.
struct SharedStringTable : SaxBase {
    explicit SharedStringTable(OwnRead& own) : own(own) {}
    OwnRead& own;
    std::vector<std::string> strings;
    std::string current;
    bool inText = false, inPhonetic = false;
    void attribute(const orcus::sax::parser_attribute&) {}
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "si") current.clear();
        else if (e.name == "rPh") inPhonetic = true;
        else if (e.name == "t") inText = !inPhonetic;
        if (strings.size() >= static_cast<size_t>(kMaxReadStrings))
            throw Error("it holds more than " + std::to_string(kMaxReadStrings) + " shared strings");
    }
    void end_element(const orcus::sax::parser_element& e) {
        if (e.name == "si") {
            own.CountText(current.size());
            strings.push_back(DecodeXlsxEscapes(current));
        }
        else if (e.name == "rPh") inPhonetic = false;
        else if (e.name == "t") inText = false;
    }
    void characters(std::string_view text, bool) {
        if (inText) current += text;
    }
};

// The number format of each cell format of the styles part: the codes it
// lists by id (the built-in ones it need not list), and each <xf> of
// <cellXfs> by its numFmtId.
struct StylesTable : SaxBase {
    std::unordered_map<size_t, std::string> codes;
    std::vector<size_t> xfs;
    std::string id, code;
    bool inCellXfs = false;
    static size_t Number(const std::string& text) {
        size_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() ? value : 0;
    }
    void attribute(const orcus::sax::parser_attribute& a) {
        if (a.name == "numFmtId") id = a.value;
        else if (a.name == "formatCode") code = a.value;
    }
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "numFmt") codes[Number(id)] = code;
        else if (e.name == "cellXfs") inCellXfs = true;
        else if (e.name == "xf" && inCellXfs) {
            if (xfs.size() >= static_cast<size_t>(kMaxReadCells))
                throw Error("it formats more than " + std::to_string(kMaxReadCells) + " cells");
            xfs.push_back(Number(id));
        }
        id.clear(), code.clear();
    }
    void end_element(const orcus::sax::parser_element& e) {
        if (e.name == "cellXfs") inCellXfs = false;
    }
    void characters(std::string_view, bool) {}

    std::vector<std::string> XfCodes() const {
        std::vector<std::string> out;
        for (size_t number : xfs) {
            const auto listed = codes.find(number);
            out.push_back(listed != codes.end() ? listed->second : BuiltInFormat(number));
        }
        return out;
    }
};

// The cells of one xlsx sheet, each as what it holds: a shared or inline
// string as its text, a number's stored text through the strict reader with
// the number format of its cell format (a date or time format holds it), a
// formula its stored result, and a truth value, an error or a formula without
// a result as what the spreadsheet shows.
class XlsxSheetScan : public SaxBase {
public:
    XlsxSheetScan(OwnRead& own, Sheet& sheet, const std::vector<std::string>& strings,
                  const std::vector<std::string>& xfCodes)
        : own_(own), sheet_(sheet), strings_(strings), xfCodes_(xfCodes) {}

    void attribute(const orcus::sax::parser_attribute& a) {
        if (a.name == "r") r_ = a.value;
        else if (a.name == "t") t_ = a.value;
        else if (a.name == "s") s_ = a.value;
    }
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "row") {
            std::int64_t number = 0;
            const auto [end, error] = std::from_chars(r_.data(), r_.data() + r_.size(), number);
            if (r_.empty()) ++row_;
            else if (error == std::errc() && end == r_.data() + r_.size() && number >= 1 && number <= kMaxRows) row_ = number - 1;
            else Outside(r_);
            col_ = -1;
        } else if (e.name == "c") {
            const ss::src_address_t at = ParseA1(r_);
            if (r_.empty()) ++col_;
            else if (at.row >= 0) row_ = at.row, col_ = at.column;
            else Outside(r_);
            if (row_ < 0 || row_ >= kMaxRows || col_ < 0 || col_ >= kMaxCols) Outside(CellName(row_, col_));
            type_ = t_;
            // A cell without a cell format, or with the first (the
            // workbook's default), keeps no number format.
            xf_ = StylesTable::Number(s_);
            formula_.clear(), value_.clear(), inline_.clear();
            hasFormula_ = hasValue_ = false;
        } else if (e.name == "f") {
            hasFormula_ = true;
            into_ = &formula_;
        } else if (e.name == "v") {
            hasValue_ = true;
            into_ = &value_;
        } else if (e.name == "is") {
            inInline_ = true;
        } else if (e.name == "rPh") {
            inPhonetic_ = true;
        } else if (e.name == "t" && inInline_ && !inPhonetic_) {
            into_ = &inline_;
        }
        r_.clear(), t_.clear(), s_.clear();
    }
    void end_element(const orcus::sax::parser_element& e) {
        if (e.name == "c") TakeCell();
        else if (e.name == "f" || e.name == "v" || e.name == "t") into_ = nullptr;
        else if (e.name == "is") inInline_ = false;
        else if (e.name == "rPh") inPhonetic_ = false;
    }
    void characters(std::string_view text, bool) {
        if (!into_) return;
        if (into_->size() + text.size() > static_cast<size_t>(kMaxReadTextBytes))
            throw Error("its texts take more than " + std::to_string(kMaxReadTextBytes >> 20) + " MB");
        into_->append(text);
    }

private:
    [[noreturn]] void Outside(const std::string& where) const {
        throw Error("sheet \"" + sheet_.Name() + "\" has a cell outside the sheet (" + where + ")");
    }
    void Put(Cell cell) {
        own_.Count(cell.text.size() + cell.format.size());
        sheet_.SetCell(static_cast<int>(row_) + 1, static_cast<int>(col_) + 1, cell);
    }
    void PutNumber() {
        double value = 0.0;
        if (!ParseNumber(value_, value)) return Put(HeldCell(Cell::Held::Value, value_));
        Cell cell;
        cell.kind = Cell::Kind::Number;
        cell.number = value;
        cell.format = xf_ > 0 && xf_ < xfCodes_.size() ? xfCodes_[xf_] : std::string();
        // A number shown as a date or a time is one to the user.
        if (const Cell::Held held = HeldOfFormat(cell.format); held != Cell::Held::Value)
            cell = HeldCell(held, DayNumberText(cell.number, held));
        Put(std::move(cell));
    }
    void TakeCell() {
        const auto textCell = [](const std::string& text) {
            const std::string decoded = DecodeXlsxEscapes(text);
            return decoded.empty() ? Cell{} : HeldCell(Cell::Held::Value, decoded);
        };
        // A formula whose stored result is empty (<v/>, as openpyxl writes
        // one it never computed) holds no number, truth value or error.
        if (hasFormula_ && hasValue_ && value_.empty() && type_ != "str" && type_ != "inlineStr") hasValue_ = false;
        if (type_ == "s" && hasValue_) {
            size_t index = 0;
            const auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
            if (error != std::errc() || end != value_.data() + value_.size() || index >= strings_.size())
                throw Error("cell " + CellName(row_, col_) + " of sheet \"" + sheet_.Name() + "\" refers to shared string " +
                            value_ + ", which the file does not hold");
            if (!strings_[index].empty()) Put(HeldCell(Cell::Held::Value, strings_[index]));
        } else if (type_ == "inlineStr") {
            Put(textCell(inline_));
        } else if (type_ == "str") {  // a text, or a formula's text result
            Put(hasValue_ || !hasFormula_ ? textCell(value_) : FormulaWithoutResult(formula_));
        } else if (type_ == "e" && hasValue_) {
            Put(HeldCell(Cell::Held::Error, value_));
        } else if ((type_.empty() || type_ == "n") && hasValue_) {
            PutNumber();
        } else if (type_ == "b" && hasValue_) {
            Put(HeldCell(Cell::Held::Boolean, value_ == "0" ? "FALSE" : "TRUE"));
        } else if (type_ == "d" && hasValue_) {
            Put(HeldCell(Cell::Held::Date, value_));
        } else if (hasFormula_) {
            Put(FormulaWithoutResult(formula_));
        }
    }

    OwnRead& own_;
    Sheet& sheet_;
    const std::vector<std::string>& strings_;
    const std::vector<std::string>& xfCodes_;
    std::string r_, t_, s_, type_, formula_, value_, inline_;
    size_t xf_ = 0;
    std::string* into_ = nullptr;
    std::int64_t row_ = -1, col_ = -1;
    bool hasFormula_ = false, hasValue_ = false, inInline_ = false, inPhonetic_ = false;
};

// A part's path from a target relative to the folder `base` ("xl/"), or
// absolute ("/xl/..."); ".." steps up.
std::string PartPath(const std::string& base, const std::string& target) {
    std::string path = target.rfind('/', 0) == 0 ? target.substr(1) : base + target;
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

// An xlsx file, read with orcus's zip and SAX parsers: the package's
// relationships are followed as the package rules say (a target absolute
// from the package root, or relative to the folder of the part that names
// it), the shared strings and number formats read once, then each sheet in
// the workbook's order.
Workbook ReadXlsx(const std::string& bytes) {
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    orcus::zip_archive archive(&stream);
    archive.load();
    OwnRead own;
    std::vector<unsigned char> xml;
    const auto read = [&](const std::string& name) { xml.clear(); return archive.read_file_entry(name, xml); };
    const auto endsWith = [](const std::string& text, std::string_view tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    Relationships root;
    if (read("_rels/.rels")) ParseXml(xml, "_rels/.rels", root);
    std::string workbookPath = "xl/workbook.xml";
    for (const auto& [id, relation] : root.byId)
        if (endsWith(relation.type, "/officeDocument")) workbookPath = PartPath("", relation.target);
    const size_t slash = workbookPath.rfind('/');
    const std::string base = slash == std::string::npos ? std::string() : workbookPath.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? workbookPath : workbookPath.substr(slash + 1);
    Relationships relations;
    if (read(base + "_rels/" + file + ".rels")) ParseXml(xml, base + "_rels/" + file + ".rels", relations);
    SheetIds sheets;
    if (!read(workbookPath)) throw Error("it holds no workbook part");
    ParseXml(xml, workbookPath, sheets);
    std::vector<std::string> strings, xfCodes;
    for (const auto& [id, relation] : relations.byId) {
        if (endsWith(relation.type, "/sharedStrings") && read(PartPath(base, relation.target))) {
            SharedStringTable table(own);
            ParseXml(xml, PartPath(base, relation.target), table);
            strings = std::move(table.strings);
        } else if (endsWith(relation.type, "/styles") && read(PartPath(base, relation.target))) {
            StylesTable table;
            ParseXml(xml, PartPath(base, relation.target), table);
            xfCodes = table.XfCodes();
        }
    }
    Workbook book;
    for (size_t i = 0; i < sheets.ids.size(); ++i) {
        Sheet& sheet = book.AddSheet(sheets.names[i]);
        const auto relation = relations.byId.find(sheets.ids[i]);
        if (relation == relations.byId.end() || !endsWith(relation->second.type, "/worksheet") ||
            !read(PartPath(base, relation->second.target)))
            continue;
        XlsxSheetScan scan(own, sheet, strings, xfCodes);
        ParseXml(xml, PartPath(base, relation->second.target), scan);
    }
    return book;
}

// An encrypted workbook: an OOXML file encrypted with a password is an OLE
// compound file holding an "EncryptedPackage" stream; an encrypted ods
// describes its encryption in its manifest (`zip`: the bytes hold a zip that
// CheckZipParts took).
bool IsEncrypted(const std::string& bytes, bool zip) {
    static const std::string kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (bytes.compare(0, kCompoundFile.size(), kCompoundFile) == 0) {
        std::string name;
        for (char c : std::string_view("EncryptedPackage")) name += c, name += '\0';
        return bytes.find(name) != std::string::npos;
    }
    if (!zip) return false;
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    orcus::zip_archive archive(&stream);
    archive.load();
    std::vector<unsigned char> manifest;
    if (!archive.read_file_entry("META-INF/manifest.xml", manifest)) return false;
    return std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()).find("encryption-data") !=
           std::string_view::npos;
}

// What a zip that CheckZipParts took holds, told by its parts: an ods names
// its kind in its "mimetype" part, an xlsx lists its content types. The
// reader decides this itself: orcus's detection parses what it is given as
// XML of several kinds, and aborts on some damaged texts.
enum class Kind { Unknown, Xlsx, Ods };
Kind KindOfZip(const std::string& bytes) {
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    orcus::zip_archive archive(&stream);
    archive.load();
    std::vector<unsigned char> part;
    if (archive.read_file_entry("mimetype", part)) {
        const std::string_view type(reinterpret_cast<const char*>(part.data()), part.size());
        if (type.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0) return Kind::Ods;
    }
    part.clear();
    if (archive.read_file_entry("[Content_Types].xml", part)) return Kind::Xlsx;
    return Kind::Unknown;
}

std::string ReadFileBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw Error("cannot open " + path + ": " + error.message());
    if (size > static_cast<std::uintmax_t>(kMaxWorkbookFileBytes))
        throw Error("cannot read " + path + ": the file is larger than " +
                    std::to_string(kMaxWorkbookFileBytes >> 20) + " MB");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path + ": it cannot be read");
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

Workbook ParseWorkbookFile(const std::string& path) { return ParseWorkbookBytes(ReadFileBytes(path), path); }

Workbook ParseWorkbookBytes(const std::string& bytes, const std::string& path) {
    const auto refusal = [&](const char* why) {
        // A parser that fails without a reason: the file is damaged.
        if (!*why)
            throw UnreadableError(UnreadableError::Reason::Damaged, path,
                                  "cannot read " + path + ": the file is damaged or not a workbook of a known kind");
        return Error("cannot read " + path + ": " + why);
    };
    bool zip = false;
    try {
        zip = CheckZipParts(bytes);
        if (IsEncrypted(bytes, zip))
            throw EncryptedError("cannot read " + path + ": the file is encrypted with a password", path);
        const Kind kind = zip ? KindOfZip(bytes) : Kind::Unknown;
        if (kind == Kind::Xlsx) return ReadXlsx(bytes);
        if (kind == Kind::Ods) {
            OdsScan scan = ScanOds(bytes);
            Factory factory(std::move(scan.own));
            orcus::orcus_ods reader(&factory);
            reader.read_stream(bytes);
            return Read(factory, scan.repeats);
        }
    } catch (const EncryptedError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;  // the reader process's memory bound: its caller says so
    } catch (const Error& e) {
        throw refusal(e.what());
    } catch (const std::exception& e) {
        throw refusal(e.what());
    } catch (...) {
        throw refusal("");
    }
    // A zip's first part without the directory at its end: a copy or a save cut short.
    if (!zip && bytes.compare(0, 4, "PK\x03\x04", 4) == 0)
        throw Error("cannot read " + path + ": the file breaks off before its end (an unfinished copy or save?)");
    throw Error("cannot read " + path + ": it is neither an xlsx nor an ods workbook");
}

}  // namespace workbook
