// How the program reads a workbook file (trelva_workbook): the parse of
// WorkbookFile.h runs in a reader process of its own, trelva-read-workbook.
#pragma once

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookFile.h"

#include <cstdint>
#include <string>

namespace workbook {

// Reads an xlsx or ods file, told apart by its content (not its name). Each
// cell reads as what it holds: a text as its text, a number's stored text
// through the strict reader (a text that is no finite number stays text), a
// formula its cached result, and a date, time, truth value, formula error or
// formula without a result as what the spreadsheet shows (Cell::Held). xlsx
// texts have their _xHHHH_ escapes decoded; a number keeps the number format
// the file gives it where the reader can tell ("" otherwise); an ods row
// written once with a repeat count gives its cells to every row it stands
// for. A file past the limits above, an ods nesting elements more than 256
// deep, a cell outside the sheet or a shared string the file does not hold
// refuses the file; an encrypted file throws EncryptedError.
//
// The file is parsed in a reader process of its own (trelva-read-workbook),
// which hands the cells back: a file on which the third-party parser
// crashes, aborts, runs out of the reader's memory or processor time refuses
// the file (UnreadableError) and leaves this program as it was; a file the
// parse refuses arrives as what it is (RefusedError, LimitError,
// EncryptedError).
Workbook ReadWorkbookFile(const std::string& path);

// What the reader process may take (WorkbookLimits.h): far above what the
// largest workbooks of the program's size take (60 sheets, 56 000 cells:
// under 60 MB and 0.7 s of processor time, as the program, LibreOffice and
// gnumeric write them), and above the worst file within the count limits (an
// ods of 700 000 text cells: 510 MB, 6 s). Its processor time is bound, never
// the clock: a busy machine slows a read and never refuses it; a reader that
// takes no processor time and answers nothing for the stall bound (stopped,
// or waiting for what does not come) is ended.
struct ReaderLimits {
    std::int64_t memoryBytes = Most(Limit::ReaderMemory);  // address space of the reader process
    int seconds = static_cast<int>(Most(Limit::ReaderSeconds));  // processor time
    int stallSeconds = static_cast<int>(Most(Limit::ReaderStall));  // without progress
    std::string executable;                            // "" for ReaderExecutable()
};
Workbook ReadWorkbookFile(const std::string& path, const ReaderLimits& limits);

// The reader process's program: trelva-read-workbook beside this program
// (empty when this program's path is unknown), or the one set here; tests,
// which run from another folder, set the build tree's. Returns the one set
// before ("" for none).
inline constexpr const char* kReaderProgram = "trelva-read-workbook";
std::string ReaderExecutable();
std::string SetReaderExecutable(std::string path);

}  // namespace workbook
