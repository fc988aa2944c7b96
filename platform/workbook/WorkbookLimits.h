// The limits of a workbook read, in one table: the reader process keeps each
// while it parses (counting as it scans, so a file past one is refused
// before the rest of it is parsed), and the program checks the ones its
// answer can break (sheets, sheet names, cells, texts) again as it decodes
// the answer, counting the same way (Tally). A refusal names its limit with
// the limit's number. The figures behind each number: docs/workbook.md.
#pragma once

#include "platform/workbook/Workbook.h"

#include <cstdint>
#include <string>

namespace workbook {

enum class Limit {
    FileBytes,      // the file, read whole
    PartBytes,      // one zip part, inflated
    ExpandedBytes,  // all parts, inflated, each time one is read
    Sheets,         // sheets (xlsx) or tables (ods)
    NameBytes,      // the sheets' names together
    Cells,          // cells taken, every repeated copy counted
    Strings,        // shared strings
    Formats,        // cells given a number format
    TextBytes,      // texts and number formats of the cells taken, and shared strings
    Depth,          // elements nested in an XML part
    Rows,           // rows an ods table runs to
    Columns,        // columns an ods row runs to
    ReaderMemory,   // address space of the reader process
    ReaderSeconds,  // processor time of the reader process
    ReaderStall,    // time the reader process may go without using the processor or answering
};

struct LimitRow {
    Limit limit;
    std::int64_t most;
    bool megabytes;      // the number is said in MB
    const char* before;  // the reason, around the number
    const char* after;
};

inline constexpr LimitRow kLimits[] = {
    {Limit::FileBytes, std::int64_t{64} << 20, true, "the file takes more than ", " MB"},
    {Limit::PartBytes, std::int64_t{64} << 20, true, "a part expands to more than ", " MB"},
    {Limit::ExpandedBytes, std::int64_t{256} << 20, true, "it expands to more than ", " MB"},
    {Limit::Sheets, 65'536, false, "it holds more than ", " sheets"},
    {Limit::NameBytes, std::int64_t{8} << 20, true, "its sheet names take more than ", " MB"},
    {Limit::Cells, 1'000'000, false, "it holds more than ", " cells"},
    {Limit::Strings, 1'000'000, false, "it holds more than ", " shared strings"},
    {Limit::Formats, 1'000'000, false, "it formats more than ", " cells"},
    {Limit::TextBytes, std::int64_t{64} << 20, true, "its texts take more than ", " MB"},
    {Limit::Depth, 256, false, "nests elements more than ", " deep"},
    {Limit::Rows, std::int64_t{1} << 24, false, "a table runs past ", " rows"},
    {Limit::Columns, 16'384, false, "a row runs past ", " columns"},
    {Limit::ReaderMemory, std::int64_t{768} << 20, true, "reading it takes more memory than ", " MB"},
    {Limit::ReaderSeconds, 20, false, "reading it takes more processor time than ", " s"},
    {Limit::ReaderStall, 60, false, "the workbook reader made no progress for ", " s"},
};

constexpr const LimitRow& LimitOf(Limit limit) {
    for (const LimitRow& row : kLimits)
        if (row.limit == limit) return row;
    return kLimits[0];
}
constexpr std::int64_t Most(Limit limit) { return LimitOf(limit).most; }

// "it holds more than 65536 sheets": the limit's own reason, with its number.
std::string LimitReason(Limit limit);

// A file past one of the limits.
class LimitError : public Error {
public:
    LimitError(Limit limit, const std::string& what) : Error(what), limit_(limit) {}
    explicit LimitError(Limit limit) : LimitError(limit, LimitReason(limit)) {}
    Limit limit() const { return limit_; }

private:
    Limit limit_;
};

// What a workbook takes of the limits the program checks again when it
// decodes the reader's answer, counted alike on both sides: each throws
// LimitError at the first excess.
class Tally {
public:
    void Sheet(size_t nameBytes);
    void Cells(std::int64_t count, std::int64_t textBytes);
    void Cell(const workbook::Cell& cell) {
        Cells(1, static_cast<std::int64_t>(cell.text.size() + cell.format.size() + cell.formula.size()));
    }
    // Merged ranges are counted as cells: each is held as one.
    void Merges(std::int64_t count) { Cells(count, 0); }

private:
    std::int64_t sheets_ = 0, nameBytes_ = 0, cells_ = 0, textBytes_ = 0;
};

// Throws LimitError when the workbook is past a limit of Tally's.
void CheckWithinLimits(const Workbook& book);

}  // namespace workbook
