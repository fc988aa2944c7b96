// The xlsx reader, on orcus's SAX parser over the parts of the checked
// zip: the package's relationships followed, the shared strings and number
// formats read once, then each sheet in the workbook's order.
#pragma once

#include "platform/workbook/Workbook.h"

namespace workbook {
class ZipPackage;
}

namespace workbook::parse {

// The xlsx the package holds. Throws Error on a refusal.
Workbook ReadXlsx(const ZipPackage& zip);

}  // namespace workbook::parse
