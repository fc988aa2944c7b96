// Files of the workbook layer: the xlsx writer (libxlsxwriter) and the reader
// of xlsx and ods files (orcus). Both throw workbook::Error; nothing of the
// libraries' own exceptions leaves this layer.
#pragma once

#include "platform/workbook/Workbook.h"

#include <string>

namespace workbook {

// Writes the workbook as an xlsx file (a workbook without sheets gets an
// empty "Sheet1"). Every sheet name is checked before anything is written:
// a refused name throws with the name and the reason, and no file is made.
// Texts are written as text cells, numbers as numbers with their format.
void WriteXlsx(const Workbook& book, const std::string& path);

// Reads an xlsx or ods file, told apart by its content (not its name). A
// formula cell gives its cached result; xlsx texts have their _xHHHH_
// escapes decoded; a number keeps the number format the file gives it where
// the reader can tell ("" otherwise).
Workbook ReadWorkbookFile(const std::string& path);

}  // namespace workbook
