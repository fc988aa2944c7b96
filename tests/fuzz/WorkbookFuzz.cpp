// Fuzz target of the workbook parser (xlsx and ods): the parse the reader
// process runs, in this process, so that libFuzzer sees its coverage. Any
// input must be read or refused (workbook::Error); a crash, a sanitizer
// report, a hang or memory past the bound is a fault.
#include "platform/workbook/WorkbookFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        workbook::ParseWorkbookBytes(std::string(reinterpret_cast<const char*>(data), size), "input");
    } catch (const workbook::Error&) {
    }
    return 0;
}
