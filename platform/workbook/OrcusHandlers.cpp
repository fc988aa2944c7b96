#include "platform/workbook/OrcusHandlers.h"

#include "platform/workbook/OdsScan.h"
#include "platform/workbook/ReadCells.h"
#include "platform/workbook/ZipPackage.h"

#include <orcus/orcus_ods.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace workbook::parse {

namespace {

// What one read may still take. The first excess is kept as the refusal and
// everything after it is dropped, so the parse runs to its end without
// growing and the file is refused when it returns.
class Budget {
public:
    bool Refused() const { return refusal_ != nullptr; }
    // Throws the first excess, as it was found (a LimitError for a limit).
    [[noreturn]] void ThrowRefusal() const { std::rethrow_exception(refusal_); }
    template <class Why>
    void Refuse(const Why& why) {
        if (!refusal_) refusal_ = std::make_exception_ptr(why);
    }
    // A cell holding a text of `bytes` (0 for a number).
    bool TakeCell(size_t bytes) {
        if (Refused()) return false;
        if (++cells_ > kMaxReadCells) Refuse(LimitError(Limit::Cells));
        else TakeText(bytes);
        return !Refused();
    }
    // A shared string: counted; its text, bounded by the part it stands
    // in, is charged in each cell that shows it, as the program counts.
    bool TakeString() {
        if (Refused()) return false;
        if (++strings_ > kMaxReadStrings) Refuse(LimitError(Limit::Strings));
        return !Refused();
    }
    bool TakeFormat() {
        if (Refused()) return false;
        if (++formats_ > Most(Limit::Formats)) Refuse(LimitError(Limit::Formats));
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
        if (textBytes_ > kMaxReadTextBytes) Refuse(LimitError(Limit::TextBytes));
    }

    std::exception_ptr refusal_;
    std::int64_t cells_ = 0, strings_ = 0, formats_ = 0, textBytes_ = 0;
};

// Texts of the ods reader's string table; rich-text runs are joined.
class SharedStrings : public ss::iface::import_shared_strings {
public:
    explicit SharedStrings(Budget& budget) : budget_(budget) {}
    std::vector<std::string> strings;

    size_t append(std::string_view s) override {
        if (!budget_.TakeString()) return strings.size();
        strings.emplace_back(s);
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override {
        if (budget_.Refused()) return strings.size();
        const std::string text(s);
        const auto it = index_.find(text);
        if (it != index_.end()) return it->second;
        if (!budget_.TakeString()) return strings.size();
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
            budget_.Refuse(Error("sheet " + Quoted(sheet_.Name()) + " has a cell outside the sheet (row " +
                                 std::to_string(static_cast<long long>(row) + 1) + ", column " +
                                 std::to_string(static_cast<long long>(col) + 1) + ")"));
            return;
        }
        if (budget_.TakeCell(cell.text.size() + cell.format.size() + cell.formula.size()))
            sheet_.SetCell(row + 1, col + 1, cell);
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
        result_.formulaResult = isFormula_ && hasResult_ && result_.held == Cell::Held::Value && !result_.IsEmpty();
        if (result_.formulaResult) result_.formula = FormulaWithoutResult(formula_).text;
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
            sink_.budget().Refuse(Error("cell " + CellName(row, col) + " of sheet " + Quoted(sink_.sheet().Name()) +
                                  " refers to shared string number " + std::to_string(index) +
                                  ", which the file does not hold"));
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
        for (const MergedRange& range : own.merges) sheet.AddMerge(range);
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

}  // namespace

Workbook ReadOds(const ZipPackage& zip, const std::string& bytes, ParseProgress& progress) {
    OdsScan scan = ScanOds(zip);
    Factory factory(std::move(scan.own));
    orcus::orcus_ods reader(&factory);
    progress.thirdParty = true;
    // orcus opens the zip once more for itself (it reads no zip64); a content
    // whose runs of empty cells were merged is given in place of the file's.
    // The content is held once while orcus reads: in the zip made for it.
    std::string forOrcus;
    if (zip.IsZip64() || scan.orcusContent) {
        std::map<std::string, std::string> replaced;
        if (scan.orcusContent) replaced.emplace("content.xml", std::move(*scan.orcusContent));
        scan.orcusContent.reset();
        forOrcus = zip.ForThirdParty({"content.xml", "styles.xml"}, replaced);
    }
    reader.read_stream(forOrcus.empty() ? std::string_view(bytes) : std::string_view(forOrcus));
    if (factory.budget().Refused()) factory.budget().ThrowRefusal();
    Workbook book = factory.Take(scan.repeats);
    if (factory.budget().Refused()) factory.budget().ThrowRefusal();
    return book;
}

}  // namespace workbook::parse
