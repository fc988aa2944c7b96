// Cell values as a spreadsheet shows them, and what a read takes itself
// from a file's XML: shared by the xlsx reader, the ods scans and the orcus
// handlers.
#pragma once

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookFile.h"

#include <orcus/spreadsheet/types.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::parse {

namespace ss = orcus::spreadsheet;

inline constexpr ss::row_t kMaxRows = 1048576;
inline constexpr ss::col_t kMaxCols = 16384;
// The most rows an ods table may run to (the spreadsheet program's largest
// sheet); the reader counts rows in a signed 32-bit integer.
inline constexpr std::int64_t kMaxOdsRows = Most(Limit::Rows);


// "B12" of a 0-based row and column.
std::string CellName(std::int64_t row, std::int64_t col);
// A text cell holding what the spreadsheet shows of a value that is no plain
// number or text (Cell::Held).
Cell HeldCell(Cell::Held held, std::string shown);
// A formula as the user wrote it: "=" and the formula, without the prefix of
// the file's formula grammar ("of:=SUM([.B2:.B4])" in an ods), held as
// `held`: Formula, or Recalculate for a formula whose stored result its
// writer left to be computed on opening.
Cell FormulaWithoutResult(std::string formula, Cell::Held held = Cell::Held::Formula);
// Whether a number format shows its number as a date or a time.
Cell::Held HeldOfFormat(const std::string& code);
// A spreadsheet's day number as a date or a time, as the spreadsheet shows it.
std::string DayNumberText(double days, Cell::Held held);
// The code of an xlsx built-in number format ("" for general and for the
// ones the reader does not tell apart).
std::string BuiltInFormat(size_t id);
// "A1", "$B$12", "Sheet!C3" to a 0-based address (sheet 0); a text that is
// no address gives row and column -1.
ss::src_address_t ParseA1(std::string_view text);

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
    std::vector<MergedRange> merges;  // cells merged (an ods cell spanning others)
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
        if (++cells > kMaxReadCells) throw LimitError(Limit::Cells);
        CountText(bytes);
    }
    void CountText(size_t bytes) {
        textBytes += static_cast<std::int64_t>(bytes);
        CheckText(0);
    }
    // `copies` more copies of `count` cells holding `bytes` of text (a row
    // written once with a repeat count), charged before any is made.
    void CountCopies(std::int64_t count, std::int64_t bytes, std::int64_t copies) {
        if (count <= 0 || copies <= 0) return;
        if (count * copies > kMaxReadCells - cells) throw LimitError(Limit::Cells);
        cells += count * copies;
        if (bytes > 0 && bytes > (kMaxReadTextBytes - textBytes) / copies) throw LimitError(Limit::TextBytes);
        textBytes += bytes * copies;
    }
    // Whether a text of `bytes` still being read fits beside what was taken.
    void CheckText(size_t bytes) const {
        const auto pending = static_cast<std::int64_t>(std::min(bytes, static_cast<size_t>(kMaxReadTextBytes) + 1));
        if (textBytes + pending > kMaxReadTextBytes) throw LimitError(Limit::TextBytes);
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
        Count(cell.text.size() + cell.formula.size());
        sheet.others.push_back({row, col, std::move(cell)});
    }
};

}  // namespace workbook::parse
