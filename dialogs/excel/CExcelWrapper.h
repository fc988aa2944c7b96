// The program's one client of a spreadsheet, with the operation names its
// Excel exchanges use, over the workbook layer: the "application" is a
// desktop session that shows a workbook in the user's spreadsheet program;
// the workbook is held in memory, written to a file when it is shown and
// read back from the file the user saved. Rows and columns are 1-based.
// Nothing here throws: layer errors end in a false result, the text of the
// last one in LastError().
//
// A shown workbook is written into the "Workbooks" folder beside the project
// and stays there: the user saves into it from the spreadsheet program, and
// every read-back reads that same file.
#pragma once

#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/Workbook.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace dialogs::excel {
struct ReadRefusal;
}

class CExcelWrapper {
public:
    CExcelWrapper() = default;
    virtual ~CExcelWrapper();

    // A session; never fails (the spreadsheet program is reached only when
    // a workbook is shown).
    bool CreateApplication(bool visible);
    bool SetVisible(bool visible);
    // Null: a new workbook without sheets; a path: the file read (false when
    // it cannot be read: LastError() is the refusal's message).
    bool OpenWorkbook(const char* path);
    int GetSheetCount() const;
    bool ActivateSheet(int index);
    // The first sheet with exactly that name (case-sensitive).
    bool ActivateSheetByName(const char* name);
    // A new sheet after sheet `after` (callers pass the sheet count); it
    // becomes the current sheet.
    void AddSheet(const char* name, int after);
    std::string GetCellText(int row, int col) const;
    // The current sheet's name ("" when there is none).
    std::string GetSheetName() const;
    // The last row of the current sheet that holds a cell (0 when none):
    // every row below it reads empty.
    int GetUsedRowCount() const;
    bool SetCellText(int row, int col, const std::string& text);
    // A number cell with its number format ("0.00", "0.0", "0.00E+00").
    bool SetCellNumber(int row, int col, double value, const char* format);
    // A cell read as a number: a number, or text that is a whole finite number.
    bool GetCellNumber(int row, int col, double& value) const;
    // What the cell holds when the spreadsheet shows it as a date, a time, a
    // truth value, a formula error or a formula without its result.
    workbook::Cell::Held GetCellHeld(int row, int col) const;
    // Whether the cell's number or text is a formula's stored result, and
    // that formula ("=A1*2").
    bool IsFormulaResult(int row, int col) const;
    std::string GetCellFormula(int row, int col) const;
    // The merged range of the current sheet that holds the cell, or null.
    const workbook::MergedRange* GetMergeAt(int row, int col) const;
    // The values the current read took from formulas' stored results, noted
    // as each is read (dialogs::sheets::ReadValue), to be listed after the
    // read; forgotten when a workbook is read or opened.
    struct FormulaValue {
        std::string sheet, cell, formula, value;
    };
    void NoteFormulaValue(FormulaValue value) const { formulaValues_.push_back(std::move(value)); }
    const std::vector<FormulaValue>& FormulaValues() const { return formulaValues_; }
    // Whether the last workbook that could not be opened is encrypted.
    bool WorkbookEncrypted() const { return encrypted_; }
    void SetColumnWidth(int col, double characters);
    std::string GetWorkbookFullName() const;
    // The file the last read-back read: the export, or the user's save of it
    // beside it in the spreadsheet program's own format.
    std::string ReadPath() const { return session_.ReadPath().empty() ? session_.Path() : session_.ReadPath(); }
    bool SaveWorkbook(const char* path, int format);
    // Forgets the workbook (the file the user saved stays).
    bool CloseWorkbook(bool save, const char* name);

    // Writes the workbook under the name into the folder beside the project
    // and opens it in the user's spreadsheet program. When no program opens
    // it, message 2171 says where the file is and that any spreadsheet
    // program may open it; the workbook is shown all the same (true). False
    // with LastError: a refused sheet name, a file that cannot be written.
    bool ShowWorkbook(const std::string& baseName);
    // Whether the refusal of the last ShowWorkbook was a sheet name, and which.
    const std::string& RefusedSheetName() const { return refusedSheet_; }
    // Reads the shown workbook back from the file the user saved; it becomes
    // the current workbook (first sheet current). Failed: unreadable, and
    // Missing with a workbook shown: its file is gone (LastError() is the
    // refusal's message either way).
    workbook::DesktopSession::ReadBack ReadBackSaved();
    // After a read-back found the workbook unsaved: message 2231 with the
    // file's place, Retry or Cancel. True when the user saved it and asks to
    // read the same file again.
    bool AskToSaveAndRetry() const;
    // Where the shown workbook is, as a message line (string 2240); "" when
    // nothing is shown.
    QString LocationText() const;

    bool Quit();
    void ReleaseAll();
    // Ends the session; the user's spreadsheet program is left running.
    bool Terminate();

    const std::string& LastError() const { return error_; }
    // The last read refusal without its headline: why, "Nothing was
    // changed." and what to do ("" when the refusal is a message of its own),
    // for a caller that names the file in its own headline.
    const QString& ReadRefusalBody() const { return refusalBody_; }
    // The failure of a read, a save or a show as the user is told it:
    // LastError(), followed by "The operation failed." unless it is a whole
    // message in the user's language (every refusal of a read, a save the
    // writer refused) rather than the layer's own reason.
    QString FailureText() const;

private:
    workbook::Sheet* Current() const;
    void Refused(const dialogs::excel::ReadRefusal& refusal);

    bool application_ = false;
    std::unique_ptr<workbook::Workbook> workbook_;
    int sheet_ = -1;
    std::string path_;
    workbook::DesktopSession session_;
    std::string error_;
    QString refusalBody_;
    bool errorIsMessage_ = false;
    bool encrypted_ = false;
    std::string refusedSheet_;
    mutable std::vector<FormulaValue> formulaValues_;
};
