// The scans of an ods file's own XML before orcus reads it: its styles
// checked for the shapes orcus aborts or crashes on, its tables' repeated
// rows found and bounded, and the cells orcus reads wrong taken here.
#pragma once

#include "platform/workbook/ReadCells.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workbook {
class ZipPackage;
}

namespace workbook::parse {

// A run of rows that an ods table writes once with a repeat count: the
// reader gives the row's cells once, at its first row (0-based).
struct RepeatedRows {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

// What the scan of an ods file's content found: each table's repeated rows,
// the cells the reader takes itself, and the content orcus is to read in
// place of the file's when its runs of empty cells were merged
// (CompactEmptyCells).
struct OdsScan {
    std::vector<std::vector<RepeatedRows>> repeats;
    OwnRead own;
    std::optional<std::string> orcusContent;
};

// The repeated rows of every table of the file's content and the cells the
// reader takes itself; a table running past the largest sheet, a row with
// more than the largest sheet's columns, damaged styles or content nested
// too deep refuse the file (Error).
OdsScan ScanOds(const ZipPackage& zip);

}  // namespace workbook::parse
