// An in-memory workbook: ordered, named sheets of sparse cells addressed by
// 1-based row and column (A1 is row 1, column 1). A cell is empty, a number
// (with an optional number format such as "0.00") or a text. The layer has no
// Qt: the writer (libxlsxwriter) and the reader (orcus) live in WorkbookFile.h,
// the desktop session that shows a workbook to the user in DesktopSession.h.
#pragma once

#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workbook {

// Any failure of the layer: a refused sheet name, a file that cannot be
// written or read. The text names what failed.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A workbook file encrypted with a password: it can be read only once the
// user saves it without one. The path is the file's.
class EncryptedError : public Error {
public:
    explicit EncryptedError(const std::string& what, std::string path = {}) : Error(what), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A workbook the writer refused to save (sys::FileWriter): a file the user
// may not write, a folder that may not be written, a full disk. The refusal
// says which.
class WriteRefusedError : public Error {
public:
    explicit WriteRefusedError(const sys::FileWriteError& refusal)
        : Error("cannot write " + refusal.path() + ": " + refusal.Reason()), refusal_(refusal) {}
    const sys::FileWriteError& refusal() const { return refusal_; }

private:
    sys::FileWriteError refusal_;
};

// A file not read at all (sys::UserFile): no regular file, or larger than a
// workbook may be. The refusal says which.
class FileRefusedError : public Error {
public:
    explicit FileRefusedError(const sys::UserFileError& refusal) : Error(refusal.what()), refusal_(refusal) {}
    const sys::UserFileError& refusal() const { return refusal_; }

private:
    sys::UserFileError refusal_;
};

// A file the parse refuses whole for what it is: empty, no workbook of a
// kind the reader knows, cut short, damaged (the parser's words for what is
// wrong, which quote the file: `detail`), or not read from its disk. what()
// is "cannot read <path>: " and the detail. A file past a limit is a
// LimitError (WorkbookLimits.h), an encrypted one an EncryptedError.
class RefusedError : public Error {
public:
    enum class Why : unsigned char { Damaged, Empty, NotAWorkbook, CutShort, Unread };
    RefusedError(Why why, const std::string& path, std::string detail)
        : Error("cannot read " + path + ": " + detail), why_(why), detail_(std::move(detail)) {}
    Why why() const { return why_; }
    const std::string& detail() const { return detail_; }

private:
    Why why_;
    std::string detail_;
};

// A workbook the reader could not finish: it ended abnormally on the file,
// or the parser failed without a reason (the file is damaged, or no workbook
// of a kind the reader knows), or it needed more memory or more time than a
// workbook may take, or it was stopped from outside (a signal other than a
// crash's), or it made no progress at all for its stall bound (stopped, or
// waiting for what does not come), or the reader program cannot be started.
// The path is the
// file's; what() says the same in plain words.
class UnreadableError : public Error {
public:
    enum class Reason { Damaged, Memory, Time, Stalled, Stopped, NoReader };
    UnreadableError(Reason reason, std::string path, const std::string& what)
        : Error(what), reason_(reason), path_(std::move(path)) {}
    Reason reason() const { return reason_; }
    const std::string& path() const { return path_; }

private:
    Reason reason_;
    std::string path_;
};

// A text taken from a file, as a refusal quotes it: in double quotes and cut
// with "…" (text::CutForMessage), since a name or a cell reference in a file
// may run to megabytes.
std::string Quoted(std::string_view text);

struct Cell {
    enum class Kind { Empty, Number, Text };
    // What a cell read from a file holds when the spreadsheet shows it as
    // other than a plain number or text. Such a cell is a text cell holding
    // what the spreadsheet shows ("2026-05-01", "12:30:00", "TRUE",
    // "#DIV/0!", "=SUM(B2:B4)") and is never a number, though a spreadsheet
    // computes with dates, times and truth values: "1.5" typed where a
    // decimal comma is the rule becomes the 1st of May.
    enum class Held {
        Value,     // a plain number or text
        Date,      // a date (or a date and time)
        Time,      // a time of day or a duration
        Boolean,   // a truth value
        Error,     // a formula error, as the spreadsheet shows it
        Formula,   // a formula whose result the file does not hold
        Recalculate,  // a formula of a workbook its writer marked to be recalculated
                      // on opening: the result it holds may be a placeholder
    };
    Kind kind = Kind::Empty;
    Held held = Held::Value;
    double number = 0.0;
    std::string text;    // UTF-8
    std::string format;  // number format of a number cell ("" general)
    // A plain number or text that is a formula's stored result: what the file
    // holds, which a spreadsheet program that saves without recalculating
    // leaves as a never-computed placeholder (LibreOffice keeps xlsxwriter's 0).
    bool formulaResult = false;
    // The formula of a formula's stored result ("=A1*2", without the ods
    // grammar's "of:"), so that a read-back can say where a value came from.
    std::string formula;

    bool IsEmpty() const { return kind == Kind::Empty; }
    bool IsNumber() const { return kind == Kind::Number; }
    bool IsText() const { return kind == Kind::Text; }
};

// Cells merged into one: rows `firstRow` to `lastRow`, columns `firstCol`
// to `lastCol` (1-based). A spreadsheet program keeps the first cell's value
// and empties the others.
struct MergedRange {
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
    bool Holds(int row, int col) const {
        return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol;
    }
};

class Sheet {
public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Rows and columns below 1 are ignored (writes) or empty (reads).
    void SetText(int row, int col, const std::string& text);
    void SetNumber(int row, int col, double value, const std::string& format = {});
    void SetCell(int row, int col, const Cell& cell);
    void Clear(int row, int col);
    const Cell& Get(int row, int col) const;

    // The cell as a user sees its text: a text as it is, a number in its
    // shortest C-locale form ("0.25", "1e-20"), an empty cell "".
    std::string GetText(int row, int col) const;
    // The cell read as a number: a number cell's value, a text cell whose
    // whole text is a finite C-locale number, otherwise nothing (a date, a
    // time, a truth value, a formula error or a formula without its result
    // included).
    bool GetNumber(int row, int col, double& value) const;

    // Last used row and column (0 when the sheet is empty).
    int MaxRow() const;
    int MaxCol() const;
    // Column widths in characters (written, not read back).
    void SetColumnWidth(int col, double characters) { if (col >= 1) widths_[col] = characters; }
    const std::map<int, double>& ColumnWidths() const { return widths_; }
    // Every non-empty cell, by (row, column).
    const std::map<std::pair<int, int>, Cell>& Cells() const { return cells_; }
    // The merged ranges a file read holds (not written).
    void AddMerge(const MergedRange& range) {
        merges_.push_back(range);
        mergeIndex_.reset();
    }
    const std::vector<MergedRange>& Merges() const { return merges_; }
    // The first merged range of more than one cell that holds the cell, or
    // null. The first call after the merges changed builds an index of them
    // (a tree of bounding boxes, some n log n), so that each later call looks
    // at the few ranges near the cell, not at every range: a read-back asks
    // it for every value cell, and a sheet may hold a million merges. The
    // index is built in a const call: a sheet is not asked from two threads
    // at once.
    const MergedRange* MergeAt(int row, int col) const;

private:
    struct MergeIndex;
    std::string name_;
    std::map<std::pair<int, int>, Cell> cells_;
    std::vector<MergedRange> merges_;
    mutable std::shared_ptr<const MergeIndex> mergeIndex_;  // of merges_, built by MergeAt
    std::map<int, double> widths_;
};

class Workbook {
public:
    // Appends a sheet (the name is checked only when the workbook is written).
    Sheet& AddSheet(const std::string& name);
    Sheet& AddSheet(Sheet&& sheet);
    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    // 0-based; null outside.
    Sheet* GetSheet(int index);
    const Sheet* GetSheet(int index) const;
    // The first sheet whose name equals the name exactly (case-sensitive).
    Sheet* FindSheet(const std::string& name);
    const Sheet* FindSheet(const std::string& name) const;

private:
    std::vector<Sheet> sheets_;
};

// A finite number from a whole text in the C locale (text::ParseNumber's
// plain form): blanks around it are allowed, nothing else; "nan", "inf",
// hexadecimal and out-of-range values are refused.
bool ParseNumber(const std::string& text, double& value);
// Shortest C-locale text of a number.
std::string FormatNumber(double value);
// An xlsx number cell holds 16 significant digits (libxlsxwriter writes
// "%.16G"). XlsxNumber is the value WriteXlsx writes for a number: the number
// itself, except that one whose 16 digits would round past the largest double
// (and read back as no number) is written as the largest 16-digit number
// below it. XlsxWrittenNumber is what a reader gets back from the cell: a
// value that needs 17 digits (0.1 + 0.2) comes back a little off, so a reader
// that finds it there keeps the value it wrote.
double XlsxNumber(double value);
double XlsxWrittenNumber(double value);

// Why a sheet name cannot be written ("" when it can): empty, longer than 31
// characters, one of : \ / ? * [ ], an apostrophe at either end, or the name
// of another sheet ignoring case.
std::string CheckSheetName(const std::string& name, const std::vector<std::string>& others);
// The first refused sheet name of a workbook (with the reason); false when
// every name can be written.
bool FindRefusedSheetName(const Workbook& book, std::string& name, std::string& reason);

// Decodes the _xHHHH_ escapes of an xlsx text (a control character or any
// UTF-16 unit written as four hex digits).
std::string DecodeXlsxEscapes(const std::string& text);

}  // namespace workbook
