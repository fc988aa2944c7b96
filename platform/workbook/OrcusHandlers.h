// The ods reader: orcus reads the file through the import interfaces here,
// which keep only what the program reads (cells, their number formats and
// shared strings), charge every cell and text to the read's bounds and take
// the cells the scans of the file's own XML read in place of orcus's.
#pragma once

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookFile.h"

#include <string>

namespace workbook {
class ZipPackage;
}

namespace workbook::parse {

// The ods file the package holds (its bytes as read): scanned, then read by
// orcus. Throws Error on a refusal (LimitError past a limit).
Workbook ReadOds(const ZipPackage& zip, const std::string& bytes, ParseProgress& progress);

}  // namespace workbook::parse
