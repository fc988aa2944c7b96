// The checks a read-back makes before it takes a value from a workbook the
// user edited: every header and frequency cell must still hold what the
// export wrote there, and every value cell must be empty or a whole number.
// A cell that fails stops the read with a Refused naming the sheet, the cell
// and its text; the caller applies nothing of what it read.
#pragma once

#include "resources/StringFormat.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

class CExcelWrapper;
class CTRELVAProject;

namespace dialogs::sheets {

// A workbook the read-back does not take; what() is the user's message.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "D5" of row 5, column 4.
std::string CellName(int row, int col);
// The text without the blanks (space, tab, CR, LF) around it.
std::string Trimmed(const std::string& text);
// The index of the first name equal to the text, else of the first equal to
// it without blanks around either (a program or the user may add them); -1.
int FindName(const std::vector<std::string>& names, const std::string& text);

// The current sheet's cell must read `expected` (blanks around either ignored).
void Expect(const CExcelWrapper& excel, int row, int col, const std::string& expected);
// Column `col` from `firstRow` on holds the project's band frequencies, one
// row per band, as the export wrote them.
void ExpectBands(const CExcelWrapper& excel, const CTRELVAProject& project, int firstRow, int col);
// Whether every band row of column `col` from `firstRow` on holds its band's
// frequency (no refusal).
bool HoldsBands(const CExcelWrapper& excel, const CTRELVAProject& project, int firstRow, int col);
// A sheet the export wrote that is gone while a sheet it did not write is
// there was renamed: refused, naming both.
void ExpectSheets(CExcelWrapper& excel, const std::vector<std::string>& exported);
// Every refusal below says what to do and ends naming the file read.
// A value cell: false when empty; its number when it holds one; otherwise
// refused with the message `notANumber` (sheet, cell, text). A value cell
// that merged cells hold is refused, naming the range: the merge emptied
// every cell but the first. A number that is a formula's stored result is
// noted (CExcelWrapper::NoteFormulaValue), unless it is 0 and the formula is
// no constant 0: a spreadsheet program that saves without recalculating
// keeps its writer's placeholder 0, so that is refused with the advice to
// recalculate.
bool ReadValue(const CExcelWrapper& excel, int row, int col, int notANumber, double& value);
// The message listing the values the last read took from formulas' stored
// results (IDS_FORMULA_VALUES_READ), "" when there are none.
std::string FormulaValuesNote(const CExcelWrapper& excel);
// The line naming the workbook file read, after a line break, that ends a
// refusal ("" when no file is known).
std::string FileReadLine(const CExcelWrapper& excel);
// The message `advice` (what to do) after a line break.
std::string AdviceLine(int advice, std::initializer_list<resources::FormatArg> args = {});
// Refused with the text and the line naming the file read.
[[noreturn]] void Throw(const CExcelWrapper& excel, std::string text);
// Refused with a message of (sheet, cell, text) of the current sheet's cell
// (CellMessage), what to do where the message has its advice (a cell holding
// a formula has its advice to recalculate), and the file read.
[[noreturn]] void Refuse(const CExcelWrapper& excel, int row, int col, int message);
// The message of (sheet, cell, text) of the current sheet's cell; a cell
// holding a date, a time, a truth value, a formula error or a formula
// without its result says so after `separator`, since its text alone need
// not tell the user why it is no number.
std::string CellMessage(const CExcelWrapper& excel, int row, int col, int message, const char* separator = "\n");

}  // namespace dialogs::sheets
