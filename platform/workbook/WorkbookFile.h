// Files of the workbook layer (trelva_workbook_core): the xlsx writer
// (libxlsxwriter), the bounds of a read and the parse of xlsx and ods files
// (orcus), which the reader process runs; the program reads through
// WorkbookReader.h. Both throw workbook::Error; nothing of the libraries' own
// exceptions leaves this layer.
#pragma once

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookLimits.h"

#include <cstdint>
#include <string>

namespace workbook {

// What a workbook file may hold and expand to when it is read: the table of
// WorkbookLimits.h. The largest workbook the program exports holds some
// 150 000 cells in a few MB; a file beyond any of these is refused
// (LimitError saying which) before it can take more than a few hundred MB.
inline constexpr std::int64_t kMaxWorkbookFileBytes = Most(Limit::FileBytes);
inline constexpr std::int64_t kMaxPartBytes = Most(Limit::PartBytes);          // one zip part, inflated
inline constexpr std::int64_t kMaxExpandedBytes = Most(Limit::ExpandedBytes);  // all parts, inflated as read
inline constexpr std::int64_t kMaxReadSheets = Most(Limit::Sheets);
inline constexpr std::int64_t kMaxReadNameBytes = Most(Limit::NameBytes);
inline constexpr std::int64_t kMaxReadCells = Most(Limit::Cells);
inline constexpr std::int64_t kMaxReadStrings = Most(Limit::Strings);           // shared strings
inline constexpr std::int64_t kMaxReadTextBytes = Most(Limit::TextBytes);      // texts of cells and strings

// How far a parse went before it ended: what tells a refusal at the scan
// from one after the whole file was parsed.
struct ParseProgress {
    std::int64_t partBytes = 0;  // inflated bytes of the parts read
    int sheetParts = 0;          // xlsx sheet parts parsed
    bool thirdParty = false;     // an ods handed to the third-party parser
};

// Writes the workbook as an xlsx file (a workbook without sheets gets an
// empty "Sheet1"). Every sheet name is checked before anything is written:
// a refused name throws with the name and the reason, and no file is made.
// Texts are written as text cells, numbers as numbers with their format.
void WriteXlsx(const Workbook& book, const std::string& path);

// The parse itself, in this process: what the reader process runs. Only
// that process and the fuzz target call it; the program reads through
// ReadWorkbookFile (WorkbookReader.h), which tells how each cell reads.
// `name` names the file in refusals.
// `progress`, when given, tells how far the parse went. The workbook read is
// checked against the limits the program checks again (CheckWithinLimits).
Workbook ParseWorkbookFile(const std::string& path, ParseProgress* progress = nullptr);
Workbook ParseWorkbookBytes(const std::string& bytes, const std::string& name, ParseProgress* progress = nullptr);

}  // namespace workbook
