#pragma once
// The user's side of a workbook exchange in the dialog tests: the shown
// workbook is changed by the test and saved as the user would, through
// LibreOffice when TRELVA_SOFFICE names it, otherwise written directly.

#include "platform/workbook/Workbook.h"

#include <filesystem>
#include <functional>
#include <string>

namespace shelltest {

// Installs a file opener that hands every workbook the program shows to
// `edit` and saves the result over the shown file, newer than the export.
void EditShownWorkbooks(std::function<void(workbook::Workbook&)> edit);

}  // namespace shelltest
