// Files of the workbook layer: the xlsx writer (libxlsxwriter) and the reader
// of xlsx and ods files (orcus). Both throw workbook::Error; nothing of the
// libraries' own exceptions leaves this layer.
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
// crashes, aborts, runs out of the reader's memory or time refuses the file
// (UnreadableError) and leaves this program as it was.
Workbook ReadWorkbookFile(const std::string& path);

// What the reader process may take. The defaults are far above what the
// largest workbook the program exports needs (some 150 000 cells: about
// 200 MB and a few seconds).
struct ReaderLimits {
    std::int64_t memoryBytes = std::int64_t{1} << 30;  // address space of the reader process
    int seconds = 60;                                  // processor and wall time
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

// The parse itself, in this process: what the reader process runs. Only
// that process and the fuzz target call it; the program reads through
// ReadWorkbookFile. `name` names the file in refusals.
Workbook ParseWorkbookFile(const std::string& path);
Workbook ParseWorkbookBytes(const std::string& bytes, const std::string& name);

}  // namespace workbook
