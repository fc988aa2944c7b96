// Files of the workbook layer (trelva_workbook_core): the xlsx writer
// (libxlsxwriter), the bounds of a read and the parse of xlsx and ods files
// (orcus), which the reader process runs; the program reads through
// WorkbookReader.h. Both throw workbook::Error; nothing of the libraries' own
// exceptions leaves this layer.
#pragma once

#include "platform/workbook/Workbook.h"

#include <cstdint>
#include <string>

namespace workbook {

// What a workbook file may hold and expand to when it is read. The largest
// workbook the program exports holds some 150 000 cells in a few MB; a file
// beyond any of these is refused (workbook::Error saying which) before it
// can take more than a few hundred MB.
inline constexpr std::int64_t kMaxWorkbookFileBytes = std::int64_t{64} << 20;
inline constexpr std::int64_t kMaxPartBytes = std::int64_t{64} << 20;       // one zip part, inflated
inline constexpr std::int64_t kMaxExpandedBytes = std::int64_t{256} << 20;  // all parts, inflated
inline constexpr std::int64_t kMaxReadSheets = 65'536;                     // more than any exchange holds
inline constexpr std::int64_t kMaxReadCells = 1'000'000;
inline constexpr std::int64_t kMaxReadStrings = 1'000'000;                  // shared strings
inline constexpr std::int64_t kMaxReadTextBytes = std::int64_t{64} << 20;   // texts of cells and strings

// Writes the workbook as an xlsx file (a workbook without sheets gets an
// empty "Sheet1"). Every sheet name is checked before anything is written:
// a refused name throws with the name and the reason, and no file is made.
// Texts are written as text cells, numbers as numbers with their format.
void WriteXlsx(const Workbook& book, const std::string& path);

// The parse itself, in this process: what the reader process runs. Only
// that process and the fuzz target call it; the program reads through
// ReadWorkbookFile (WorkbookReader.h), which tells how each cell reads.
// `name` names the file in refusals.
Workbook ParseWorkbookFile(const std::string& path);
Workbook ParseWorkbookBytes(const std::string& bytes, const std::string& name);

}  // namespace workbook
