// The xlsx reader, on orcus's SAX parser over the parts of the checked
// zip: the package's relationships followed, the shared strings and number
// formats read once, then each sheet in the workbook's order.
#pragma once

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookFile.h"

namespace workbook {
class ZipPackage;
}

namespace workbook::parse {

// The xlsx the package holds. Throws Error on a refusal (LimitError past a
// limit); the sheets and their names are counted before any sheet is read.
Workbook ReadXlsx(const ZipPackage& zip, ParseProgress& progress);

}  // namespace workbook::parse
