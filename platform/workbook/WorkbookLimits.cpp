/*
 * Turns the limit table into refusal texts and counts a workbook against its limits: Tally adds
 * sheets, name bytes, cells and text bytes and throws LimitError at the first excess, and
 * CheckWithinLimits feeds every sheet, cell and merged range of a workbook through one Tally.
 */
#include "platform/workbook/WorkbookLimits.h"

namespace workbook {

std::string LimitReason(Limit limit) {
    const LimitRow& row = LimitOf(limit);
    // A row in megabytes gives its number shifted down 20 bits, so 64 << 20 reads "64 MB".
    return row.before + std::to_string(row.megabytes ? row.most >> 20 : row.most) + row.after;
}

void Tally::Sheet(size_t nameBytes) {
    if (++sheets_ > Most(Limit::Sheets)) throw LimitError(Limit::Sheets);
    nameBytes_ += static_cast<std::int64_t>(nameBytes);
    if (nameBytes_ > Most(Limit::NameBytes)) throw LimitError(Limit::NameBytes);
}

void Tally::Cells(std::int64_t count, std::int64_t textBytes) {
    cells_ += count;
    if (cells_ > Most(Limit::Cells)) throw LimitError(Limit::Cells);
    textBytes_ += textBytes;
    if (textBytes_ > Most(Limit::TextBytes)) throw LimitError(Limit::TextBytes);
}

void CheckWithinLimits(const Workbook& book) {
    Tally tally;
    for (int s = 0; s < book.SheetCount(); ++s) {
        const workbook::Sheet& sheet = *book.GetSheet(s);
        tally.Sheet(sheet.Name().size());
        for (const auto& [at, cell] : sheet.Cells()) tally.Cell(cell);
        tally.Merges(static_cast<std::int64_t>(sheet.Merges().size()));
    }
}

}  // namespace workbook
