/*
 * Stands in for a spreadsheet application with an in-memory workbook and a desktop session. The
 * application is only a flag, and cells are read and written on the current sheet of the loaded
 * workbook. Showing writes the workbook to the project's export folder and opens it there, and
 * ReadBackSaved later loads the file the user saved in place of the loaded workbook. Failures
 * leave their text in error_, where errorIsMessage_ tells FailureText whether it is a finished
 * message or needs the generic failure line. ReleaseAll drops the workbook and the session
 * together.
 */
#include "dialogs/excel/CExcelWrapper.h"

#include "dialogs/excel/ReadRefusal.h"

#include "model/CommonUtil.h"
#include "model/FileRefusal.h"
#include "platform/framework/Services.h"
#include "platform/system/TextCut.h"
#include "platform/workbook/WorkbookReader.h"
#include "resources/resource.h"

#include <new>

CExcelWrapper::~CExcelWrapper() { ReleaseAll(); }

bool CExcelWrapper::CreateApplication(bool visible) {
    // The flag alone makes the application exist; OpenWorkbook does nothing until it is set.
    application_ = true;
    return SetVisible(visible);
}

// Visibility is not tracked: the call only reports whether CreateApplication has run.
bool CExcelWrapper::SetVisible(bool) { return application_; }

bool CExcelWrapper::OpenWorkbook(const char* path) {
    if (!application_) return false;
    try {
        // A null path gives a new empty workbook. The result is built before it replaces
        // workbook_, so a read that throws keeps the workbook already loaded.
        auto book = std::make_unique<workbook::Workbook>(path ? workbook::ReadWorkbookFile(path) : workbook::Workbook());
        workbook_ = std::move(book);
        path_ = path ? path : "";
        // The first sheet becomes current, or -1 when the workbook has none.
        sheet_ = workbook_->SheetCount() > 0 ? 0 : -1;
        encrypted_ = false;
        formulaValues_.clear();
        return true;
    } catch (const workbook::Error&) {
        Refused(dialogs::excel::ReadRefusalOf(std::current_exception(), path ? path : ""));
    } catch (const std::bad_alloc&) {
        Refused(dialogs::excel::ReadRefusalOf(std::current_exception(), path ? path : ""));
    }
    return false;
}

// Keeps the refusal's text as a finished message, along with its body and whether the file was
// encrypted.
void CExcelWrapper::Refused(const dialogs::excel::ReadRefusal& refusal) {
    error_ = refusal.text.toStdString();
    refusalBody_ = refusal.body;
    errorIsMessage_ = true;
    encrypted_ = refusal.encrypted;
}

int CExcelWrapper::GetSheetCount() const { return workbook_ ? workbook_->SheetCount() : -1; }

bool CExcelWrapper::ActivateSheet(int index) {
    if (!workbook_ || index < 1 || index > workbook_->SheetCount()) return false;
    // Indices here are 1-based: index 1 selects the workbook's first sheet.
    sheet_ = index - 1;
    return true;
}

bool CExcelWrapper::ActivateSheetByName(const char* name) {
    if (!name || !workbook_) return false;
    // The first sheet whose name matches exactly becomes current; a miss leaves the current sheet
    // as it was.
    for (int i = 0; i < workbook_->SheetCount(); ++i)
        if (workbook_->GetSheet(i)->Name() == name) {
            sheet_ = i;
            return true;
        }
    return false;
}

void CExcelWrapper::AddSheet(const char* name, int) {
    if (!workbook_) return;
    workbook_->AddSheet(name ? name : "");
    // The added sheet becomes current so that the writes after it land there; the second argument
    // is ignored.
    sheet_ = workbook_->SheetCount() - 1;
}

workbook::Sheet* CExcelWrapper::Current() const { return workbook_ ? workbook_->GetSheet(sheet_) : nullptr; }

std::string CExcelWrapper::GetCellText(int row, int col) const {
    const workbook::Sheet* sheet = Current();
    // Rows and columns below 1 read as empty text.
    return sheet && row >= 1 && col >= 1 ? sheet->GetText(row, col) : std::string();
}

std::string CExcelWrapper::GetSheetName() const {
    const workbook::Sheet* sheet = Current();
    return sheet ? sheet->Name() : std::string();
}

int CExcelWrapper::GetUsedRowCount() const {
    const workbook::Sheet* sheet = Current();
    return sheet ? sheet->MaxRow() : 0;
}

bool CExcelWrapper::SetCellText(int row, int col, const std::string& text) {
    workbook::Sheet* sheet = Current();
    if (!sheet || row < 1 || col < 1) return false;
    sheet->SetText(row, col, text);
    return true;
}

bool CExcelWrapper::SetCellNumber(int row, int col, double value, const char* format) {
    workbook::Sheet* sheet = Current();
    if (!sheet || row < 1 || col < 1) return false;
    sheet->SetNumber(row, col, value, format ? format : "");
    return true;
}

bool CExcelWrapper::GetCellNumber(int row, int col, double& value) const {
    const workbook::Sheet* sheet = Current();
    return sheet && sheet->GetNumber(row, col, value);
}

bool CExcelWrapper::IsFormulaResult(int row, int col) const {
    const workbook::Sheet* sheet = Current();
    return sheet && sheet->Get(row, col).formulaResult;
}

std::string CExcelWrapper::GetCellFormula(int row, int col) const {
    const workbook::Sheet* sheet = Current();
    return sheet ? sheet->Get(row, col).formula : std::string();
}

const workbook::MergedRange* CExcelWrapper::GetMergeAt(int row, int col) const {
    const workbook::Sheet* sheet = Current();
    return sheet ? sheet->MergeAt(row, col) : nullptr;
}

workbook::Cell::Held CExcelWrapper::GetCellHeld(int row, int col) const {
    const workbook::Sheet* sheet = Current();
    // Without a sheet, a cell reports Held::Value.
    return sheet ? sheet->Get(row, col).held : workbook::Cell::Held::Value;
}

void CExcelWrapper::SetColumnWidth(int col, double characters) {
    if (workbook::Sheet* sheet = Current()) sheet->SetColumnWidth(col, characters);
}

// After an export, this is the session's file; before it, the path the workbook was opened or
// saved under.
std::string CExcelWrapper::GetWorkbookFullName() const { return session_.HasExport() ? session_.Path() : path_; }

bool CExcelWrapper::SaveWorkbook(const char* path, int) {
    if (!workbook_) return false;
    // With no path given, the workbook is saved over the last path; a workbook never opened from
    // or saved to a file has none and is not saved.
    const std::string target = path ? path : path_;
    if (target.empty()) return false;
    try {
        workbook::WriteXlsx(*workbook_, target);
        path_ = target;
        return true;
    } catch (const workbook::WriteRefusedError& e) {
        error_ = model::FileWriteRefusalText(e.refusal());
        errorIsMessage_ = true;
        return false;
    } catch (const workbook::Error& e) {
        error_ = e.what();
        errorIsMessage_ = false;
        return false;
    }
}

QString CExcelWrapper::FailureText() const {
    const QString text = QString::fromStdString(error_);
    if (errorIsMessage_) return text;
    return text + QLatin1Char('\n') + framework::MessageText(IDS_OPERATION_FAILED);
}

bool CExcelWrapper::CloseWorkbook(bool save, const char* name) {
    if (!workbook_) return false;
    // A failed save keeps the workbook loaded and returns false.
    if (save && !SaveWorkbook(name, 0)) return false;
    workbook_.reset();
    sheet_ = -1;
    return true;
}

bool CExcelWrapper::ShowWorkbook(const std::string& baseName) {
    refusedSheet_.clear();
    if (!workbook_) return false;
    std::string reason;
    // A sheet name the workbook cannot take stops the showing before anything is written;
    // refusedSheet_ then names that sheet.
    if (workbook::FindRefusedSheetName(*workbook_, refusedSheet_, reason)) {
        error_ = "sheet name \"" + text::CutForMessage(refusedSheet_) + "\" refused: " + reason;
        return false;
    }
    bool opened = false;
    try {
        opened = session_.Show(*workbook_, workbook::ExportFolder(GetProjectDirectory()), baseName);
    } catch (const workbook::WriteRefusedError& e) {
        error_ = model::FileWriteRefusalText(e.refusal());
        errorIsMessage_ = true;
        return false;
    } catch (const workbook::Error& e) {
        error_ = e.what();
        errorIsMessage_ = false;
        return false;
    }
    // A workbook that was written but has no program to open it still counts as shown: the user is
    // told where the file lies and to open it, and true is returned.
    if (!opened)
        framework::MessageBox(framework::MessageText(IDS_EXCEL_UNAVAILABLE) + QStringLiteral("\n\n") + LocationText() +
                                  QLatin1Char('\n') + framework::MessageText(IDS_OPEN_WORKBOOK_YOURSELF),
                              framework::MB_OK | framework::MB_ICONEXCLAMATION);
    return true;
}

QString CExcelWrapper::LocationText() const {
    if (!session_.HasExport()) return {};
    return framework::MessageText(IDS_WORKBOOK_LOCATION, {session_.Path()});
}

bool CExcelWrapper::AskToSaveAndRetry() const {
    return framework::MessageBox(framework::MessageText(IDS_WORKBOOK_NOT_SAVED) + QStringLiteral("\n\n") + LocationText(),
                                 framework::MB_RETRYCANCEL | framework::MB_ICONEXCLAMATION) == IDRETRY;
}

workbook::DesktopSession::ReadBack CExcelWrapper::ReadBackSaved() {
    using ReadBack = workbook::DesktopSession::ReadBack;
    try {
        // Reads into a fresh workbook; only Read replaces the loaded one, so Unchanged, Missing
        // and Failed keep what was loaded.
        auto book = std::make_unique<workbook::Workbook>();
        const auto result = session_.ReadSaved(*book);
        if (result == ReadBack::Read) {
            workbook_ = std::move(book);
            sheet_ = workbook_->SheetCount() > 0 ? 0 : -1;
            formulaValues_.clear();
        }
        // The file the user was to save is gone: moved, renamed or deleted.
        if (result == ReadBack::Missing && session_.HasExport()) Refused(dialogs::excel::GoneRefusal(session_.Path()));
        return result;
    } catch (const workbook::Error&) {
        Refused(dialogs::excel::ReadRefusalOf(std::current_exception(), ReadPath()));
    } catch (const std::bad_alloc&) {
        Refused(dialogs::excel::ReadRefusalOf(std::current_exception(), ReadPath()));
    }
    // An exception ends as Failed, with its refusal text left for FailureText.
    return ReadBack::Failed;
}

bool CExcelWrapper::Quit() {
    // Without an application there is nothing to release, and the call returns false.
    if (!application_) return false;
    ReleaseAll();
    return true;
}

void CExcelWrapper::ReleaseAll() {
    application_ = false;
    workbook_.reset();
    sheet_ = -1;
    session_.Forget();
}

bool CExcelWrapper::Terminate() { return Quit(); }
