/*
 * Implements the read-back checks against whatever sheet of CExcelWrapper is current, so callers
 * activate the sheet first. Each failed check builds a message from resource strings and ends in
 * Throw, which appends the line naming the file read and throws Refused. Refuse adds advice on top
 * of CellMessage only for messages listed in AdviceFor and only for cells without a formula.
 * ReadValue rejects merged, non-numeric and placeholder-zero cells, and notes each accepted
 * formula result on the wrapper so that FormulaValuesNote can list them once the read is done.
 */
#include "dialogs/excel/SheetCheck.h"

#include "dialogs/excel/CExcelWrapper.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/Services.h"
#include "platform/system/TextCut.h"
#include "platform/workbook/Workbook.h"
#include "resources/resource.h"

#include <algorithm>

namespace dialogs::sheets {

std::string Trimmed(const std::string& text) {
    // Text made only of blanks, or empty text, gives "". Once a non-blank is found,
    // find_last_not_of cannot return npos. Example: "  ab \n" gives first 2 and last 3, so
    // substr(2, 2) is "ab".
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

int FindName(const std::vector<std::string>& names, const std::string& text) {
    // The exact pass runs first so it wins over a trimmed match. With names {"A ", "A"} and text
    // "A", the result is 1, where the trimmed pass alone would give 0.
    const auto exact = std::find(names.begin(), names.end(), text);
    if (exact != names.end()) return static_cast<int>(exact - names.begin());
    const std::string trimmed = Trimmed(text);
    for (size_t i = 0; i < names.size(); ++i)
        if (Trimmed(names[i]) == trimmed) return static_cast<int>(i);
    return -1;
}

namespace {

// A formula whose result is 0 whatever the workbook holds: "=0", "=(0)", "= -0.0".
bool IsConstantZero(const std::string& formula) {
    // rfind('=', 0) tests only position 0, so only one leading '=' is dropped. "= -0.0" becomes
    // "-0.0", which parses to -0.0, and -0.0 == 0.0 is true.
    std::string body = Trimmed(formula.rfind('=', 0) == 0 ? formula.substr(1) : formula);
    while (body.size() >= 2 && body.front() == '(' && body.back() == ')') body = Trimmed(body.substr(1, body.size() - 2));
    double value = 1.0;
    return workbook::ParseNumber(body, value) && value == 0.0;
}

bool HoldsFormula(const CExcelWrapper& excel, int row, int col) {
    using Held = workbook::Cell::Held;
    const Held held = excel.GetCellHeld(row, col);
    // Counts a formula shown without its result, one marked to recalculate, and a number or text
    // that is a stored formula result.
    return held == Held::Formula || held == Held::Recalculate || excel.IsFormulaResult(row, col);
}

// What to do about a cell refused with the message: the advice that follows it.
int AdviceFor(int message) {
    // Maps a refusal message to the advice printed after it. A message not listed here gives 0,
    // meaning no advice line.
    static const std::pair<int, int> kAdvice[] = {{IDS_LIMIT_NOT_A_NUMBER, IDS_LIMIT_NUMBER_ADVICE},
                                                 {IDS_WEIGHT_NOT_A_NUMBER, IDS_WEIGHT_NUMBER_ADVICE},
                                                 {IDS_LIMIT_NEGATIVE_LOSS, IDS_LOSS_LIMIT_ADVICE},
                                                 {IDS_LIMIT_LOWER_ABOVE_UPPER, IDS_LIMITS_CROSSED_ADVICE},
                                                 {IDS_TLAC_UNKNOWN_NAME, IDS_UNKNOWN_NAME_ADVICE}};
    for (const auto& [refusal, advice] : kAdvice)
        if (refusal == message) return advice;
    return 0;
}

bool IsBand(const CExcelWrapper& excel, const CTRELVAProject& project, int row, int col, int band) {
    double value = 0.0;
    // The cell must read as a number, and FindBand must map that number to exactly band index
    // `band`. A frequency stored as non-whole text fails GetCellNumber and so fails here.
    return excel.GetCellNumber(row, col, value) && project.FindBand(value) == band;
}

}  // namespace

std::string CellName(int row, int col) {
    std::string letters;
    // Bijective base 26 with no zero digit. Column 28: (27 % 26) gives 'B', then c = 27 / 26 = 1
    // gives 'A', so "AB". Column 26 gives "Z". A column of 0 or less yields only the row digits.
    for (int c = col; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

std::string CellMessage(const CExcelWrapper& excel, int row, int col, int message, const char* separator) {
    // The sheet name and cell text are cut for the message; the cell name is always short and is
    // left as is.
    std::string text =
        framework::MessageText(message, {text::CutForMessage(excel.GetSheetName()), CellName(row, col),
                                         text::CutForMessage(excel.GetCellText(row, col))})
            .toStdString();
    using Held = workbook::Cell::Held;
    static const std::pair<Held, int> kNotes[] = {{Held::Date, IDS_CELL_HOLDS_DATE},
                                                 {Held::Time, IDS_CELL_HOLDS_TIME},
                                                 {Held::Boolean, IDS_CELL_HOLDS_BOOLEAN},
                                                 {Held::Error, IDS_CELL_HOLDS_ERROR},
                                                 {Held::Formula, IDS_CELL_HOLDS_FORMULA},
                                                 {Held::Recalculate, IDS_CELL_HOLDS_FORMULA_TO_RECALCULATE}};
    const Held held = excel.GetCellHeld(row, col);
    // The cell holds one kind at a time, so at most one note is appended.
    for (const auto& [kind, note] : kNotes)
        if (held == kind) text += separator + framework::MessageText(note).toStdString();
    return text;
}

std::string AdviceLine(int advice, std::initializer_list<resources::FormatArg> args) {
    return "\n" + framework::MessageText(advice, args).toStdString();
}

void Throw(const CExcelWrapper& excel, std::string text) {
    text += FileReadLine(excel);
    throw Refused(text);
}

std::string FileReadLine(const CExcelWrapper& excel) {
    // ReadPath already falls back to the session's export path. The workbook's full name is used
    // only when neither is known, and an empty result adds no line.
    const std::string path = excel.ReadPath().empty() ? excel.GetWorkbookFullName() : excel.ReadPath();
    return path.empty() ? std::string() : "\n" + framework::MessageText(IDS_WORKBOOK_READ_FILE, {path}).toStdString();
}

void Refuse(const CExcelWrapper& excel, int row, int col, int message) {
    std::string text = CellMessage(excel, row, col, message);
    // A formula's cell carries the advice to recalculate (CellMessage);
    // another is told how to give the value the read takes.
    if (const int advice = AdviceFor(message); advice && !HoldsFormula(excel, row, col)) text += AdviceLine(advice);
    Throw(excel, std::move(text));
}

void Expect(const CExcelWrapper& excel, int row, int col, const std::string& expected) {
    const std::string text = excel.GetCellText(row, col);
    // Blanks around are ignored on both sides: a name that ends in a blank
    // ("Grommet Gap ") matches its cell however a program saved it.
    if (Trimmed(text) == Trimmed(expected)) return;
    Throw(excel, framework::MessageText(IDS_SHEET_CELL_NOT_EXPORTED,
                                        {text::CutForMessage(excel.GetSheetName()), CellName(row, col),
                                         text::CutForMessage(text), text::CutForMessage(expected)})
                         .toStdString() +
                     AdviceLine(IDS_NOT_EXPORTED_ADVICE));
}

bool HoldsBands(const CExcelWrapper& excel, const CTRELVAProject& project, int firstRow, int col) {
    // Stops at the first band row that fails; a project with no bands always passes.
    for (int b = 0; b < project.GetBandCount(); ++b)
        if (!IsBand(excel, project, firstRow + b, col, b)) return false;
    return true;
}

void ExpectBands(const CExcelWrapper& excel, const CTRELVAProject& project, int firstRow, int col) {
    // A mismatch goes through Expect, comparing the cell's text with the formatted frequency. A
    // text cell that reads exactly that formatted value is therefore still accepted.
    for (int b = 0; b < project.GetBandCount(); ++b)
        if (!IsBand(excel, project, firstRow + b, col, b))
            Expect(excel, firstRow + b, col, workbook::FormatNumber(project.GetFrequency(b)));
}

void ExpectSheets(CExcelWrapper& excel, const std::vector<std::string>& exported) {
    std::vector<std::string> names;
    // Activation walks every sheet and leaves the last one it reached current, so a caller must
    // re-activate the sheet it reads next.
    for (int i = 1; i <= excel.GetSheetCount(); ++i)
        if (excel.ActivateSheet(i)) names.push_back(excel.GetSheetName());
    const auto missing = std::find_if(exported.begin(), exported.end(), [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) == names.end();
    });
    const auto unknown = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
        return std::find(exported.begin(), exported.end(), name) == exported.end();
    });
    // Refused only when an exported sheet is missing and an unknown sheet exists together. Only
    // the first of each is named, so with two renames just one pair is reported. A missing sheet
    // alone or an extra sheet alone passes here.
    if (missing != exported.end() && unknown != names.end())
        Throw(excel, framework::MessageText(IDS_SHEET_RENAMED,
                                            {text::CutForMessage(*missing), text::CutForMessage(*unknown)})
                             .toStdString() +
                         AdviceLine(IDS_SHEET_RENAMED_ADVICE,
                                    {text::CutForMessage(*unknown), text::CutForMessage(*missing)}));
}

bool ReadValue(const CExcelWrapper& excel, int row, int col, int notANumber, double& value) {
    // Checked before the emptiness test because merging empties every cell but the first, and the
    // first cell of a merge is refused too.
    if (const workbook::MergedRange* merge = excel.GetMergeAt(row, col))
        Throw(excel, framework::MessageText(IDS_MERGED_VALUE_CELLS,
                                            {text::CutForMessage(excel.GetSheetName()),
                                             CellName(merge->firstRow, merge->firstCol) + ":" +
                                                 CellName(merge->lastRow, merge->lastCol)})
                             .toStdString());
    // Blank-only text counts as empty: the result is false and `value` is left untouched.
    if (Trimmed(excel.GetCellText(row, col)).empty()) return false;
    // Refuse never returns, so past this line `value` holds the cell's number.
    if (!excel.GetCellNumber(row, col, value)) Refuse(excel, row, col, notANumber);
    if (!excel.IsFormulaResult(row, col)) return true;
    const std::string formula = excel.GetCellFormula(row, col);
    // A stored result of 0 is accepted only when the formula is a constant 0; any other zero
    // result is taken for an unrecalculated placeholder.
    if (value == 0.0 && !IsConstantZero(formula)) {
        std::string text = framework::MessageText(IDS_CELL_FORMULA_PLACEHOLDER,
                                                  {text::CutForMessage(excel.GetSheetName()), CellName(row, col),
                                                   text::CutForMessage(formula)})
                               .toStdString();
        // Recalculating cannot help a formula whose true result is 0.
        Throw(excel, text + AdviceLine(IDS_FORMULA_TRUE_ZERO_ADVICE));
    }
    // Noted through a const reference because the wrapper's list is mutable.
    excel.NoteFormulaValue({excel.GetSheetName(), CellName(row, col), formula, excel.GetCellText(row, col)});
    return true;
}

std::string FormulaValuesNote(const CExcelWrapper& excel) {
    const auto& values = excel.FormulaValues();
    if (values.empty()) return {};
    // Lists at most 20 values. With 23, it prints 20 lines followed by IDS_CELLS_MORE with the
    // count 3.
    constexpr size_t kListed = 20;
    std::string list;
    for (size_t i = 0; i < values.size() && i < kListed; ++i)
        list += (i ? "\n" : "") + framework::MessageText(IDS_FORMULA_VALUE_LINE,
                                                        {text::CutForMessage(values[i].sheet), values[i].cell,
                                                         text::CutForMessage(values[i].formula),
                                                         text::CutForMessage(values[i].value)})
                                      .toStdString();
    if (values.size() > kListed)
        list += "\n" + framework::MessageText(IDS_CELLS_MORE, {static_cast<int>(values.size() - kListed)}).toStdString();
    return framework::MessageText(IDS_FORMULA_VALUES_READ, {excel.ReadPath(), list}).toStdString();
}

}  // namespace dialogs::sheets
