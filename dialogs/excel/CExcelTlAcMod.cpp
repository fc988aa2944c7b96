/*
 * Imports TL, IL, AC, structure-borne TL and damping values from a chosen workbook into new manual
 * cases under a starting case, one case per sheet. Import opens the file and CheckWorkbook runs
 * ScanSheet over every sheet as a dry run, which counts readable values and collects skipped cells
 * without writing anything. The user may decline when cells would be skipped. ImportSheets then
 * creates a child case per sheet, scans it again applying each tag block through the Read*Block
 * methods, and runs the calculation. The dry-run flag, value count, skip and error lists and the
 * calculator pointer are shared across these calls.
 */
#include "dialogs/excel/CExcelTlAcMod.h"

#include "dialogs/excel/SheetCheck.h"

#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "model/CommonUtil.h"
#include "model/Progress.h"
#include "model/ProjectTypes.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/system/TextCut.h"
#include "resources/resource.h"
#include "shell/LongOperation.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Codes of the skipped blocks, by tag.
constexpr int kCodeTl = 95;
constexpr int kCodeAc = 97;
constexpr int kCodeIl = 112;
constexpr int kCodeStTl = 121;
constexpr int kCodeDamping = 119;

// Column A holds the tags, B a part id or the frequencies, C the values, and D a cavity or plate
// name.
constexpr int kColTag = 1, kColB = 2, kColValue = 3, kColD = 4;
constexpr int kHintProjectChanged = 9216;  // the views reload the project

// A tag as the user may have meant it: a text in column A that is a tag but
// for its case or blanks around it.
bool LooksLikeTag(const std::string& text) {
    // Blanks and tabs are trimmed and the word uppercased before matching. True comes back only
    // when that changed the text: " #tl" becomes "#TL" and counts, while an exact "#TL" does not,
    // since ScanSheet has already handled exact tags.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    std::string word = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* tag : {"#TL", "#IL", "#AC", "#STTL", "#SIP", "#PANEL", "#END"})
        if (word == tag) return word != text;
    return false;
}

// The file-name part of a path ('/' or '\\' separated).
std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // A path without any separator is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A progress window is there only while it is open: a sheet's calculation
// may close it.
model::Progress* OpenProgress() { return model::GetProgressWindows().GetProgress(); }

bool InRange(const CVmVecFunc& f, int band, int column) {
    // Every write into a function goes through this bound check, so a band or column outside the
    // function is dropped without error.
    return band >= 0 && band < f.GetDataCount() && column >= 0 && column < f.GetSubsystemCount();
}

}  // namespace

CExcelTlAcMod::CExcelTlAcMod() {
    // The project is taken once, at construction.
    m_pProject = model::MainProject();
}

CExcelTlAcMod::~CExcelTlAcMod() {
    // Destruction closes any progress window still open and ends the spreadsheet application.
    model::GetProgressWindows().CloseProgress();
    m_Excel.Terminate();
}

int CExcelTlAcMod::Import(CProcess* start) {
    m_pStart = start;
    m_Declined = false;
    // With no project or starting case nothing is opened and the result is 0.
    if (!m_pProject || !start) return 0;
    // m_Declined separates a user's choice (no file picked, or No to the skipped list), which
    // yields kDeclined, from a failure, which yields 0.
    if (!OpenExcelFile() || !CheckWorkbook()) return m_Declined ? CProjectManager::kDeclined : 0;
    // The child count before the import shows afterwards whether any case was created.
    const int before = start->GetChildCount();
    const bool ok = ImportSheets();
    // Cases made before a failure stay: the tree must show them and the
    // project ask to be saved.
    if (!ok && start->GetChildCount() > before) {
        project::GetProjectServices().SetDocumentModified();
        project::GetProjectServices().UpdateDocumentViews(kHintProjectChanged);
    }
    return ok ? 1 : 0;
}

bool CExcelTlAcMod::CheckWorkbook() {
    // The dry run scans the starting case itself. Skip records only in this mode and every write
    // is guarded, so the case stays as it was while m_Values counts the readable values.
    m_DryRun = true;
    m_Values = 0;
    m_Skipped.clear();
    for (int sheet = 1; sheet <= m_Excel.GetSheetCount(); ++sheet)
        if (m_Excel.ActivateSheet(sheet)) ScanSheet(m_pStart);
    m_DryRun = false;
    m_Errors.clear();
    // When no sheet holds a single readable value, nothing is imported.
    if (m_Values == 0) {
        framework::MessageBoxId(IDS_TLAC_NOTHING, framework::MB_OK | framework::MB_ICONEXCLAMATION);
        return false;
    }
    if (m_Skipped.empty()) return true;
    // A long list is cut: the first lines tell the user what to mend.
    constexpr size_t kShownLines = 25;
    QStringList lines;
    for (size_t i = 0; i < m_Skipped.size() && i < kShownLines; ++i) lines << QString::fromStdString(m_Skipped[i]);
    // "..." marks that more than the shown 25 lines were skipped.
    if (m_Skipped.size() > kShownLines) lines << QStringLiteral("...");
    const QString text = framework::MessageText(IDS_TLAC_SKIPPED_ASK, {lines.join(QLatin1Char('\n')).toStdString()});
    if (framework::MessageBox(text, framework::MB_YESNO | framework::MB_ICONQUESTION) == IDYES) return true;
    m_Declined = true;
    return false;
}

bool CExcelTlAcMod::ImportSheets() {
    model::Progress* progress = model::GetProgressWindows().OpenProgress(model::ProgressWindows::Owner::None);
    if (progress)
        progress->SetText3("Importing TL/AC from [" + FileName(m_Excel.GetWorkbookFullName()) + "]...");
    project::WaitCursor wait;
    // Nothing may delete the starting case or replace the project while the sheets are calculated.
    shell::LongOperation running(shell::LongOperation::What::TlAcImport);
    m_Errors.clear();
    const int sheets = m_Excel.GetSheetCount();
    // The range holds two steps per sheet, because ImportSheet steps once before scanning and once
    // before calculating.
    if (model::Progress* p = OpenProgress()) p->SetRange(0, 2 * sheets, 1);
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        // The first sheet that cannot be activated or calculated stops the import, and the cases
        // of earlier sheets remain.
        if (!m_Excel.ActivateSheet(sheet)) return false;
        if (!ImportSheet(m_Excel.GetSheetName())) return false;
    }
    return true;
}

void CExcelTlAcMod::Skip(int row, int col, int reason) {
    // Only the dry run records skipped cells, so the real pass over the same cells does not list
    // them twice.
    if (!m_DryRun) return;
    m_Skipped.push_back(dialogs::sheets::CellMessage(m_Excel, row, col, reason, " "));
}

bool CExcelTlAcMod::OpenExcelFile() {
    framework::FileDialogRequest request;
    request.open = true;
    request.title = QStringLiteral("Open Excel File");
    request.filter = framework::LoadString(IDS_FILTER_EXCEL);
    const QStringList chosen = framework::FileDialogs().Run(request, framework::MessageParent());
    if (chosen.isEmpty()) {
        // Picking no file counts as declining, not as a failure.
        m_Declined = true;
        return false;
    }
    if (!m_Excel.CreateApplication(false)) {
        framework::MessageBoxId(IDS_EXCEL_UNAVAILABLE, framework::MB_OK | framework::MB_ICONEXCLAMATION);
        return false;
    }
    m_Excel.SetVisible(true);
    const std::string path = chosen.front().toStdString();
    if (!m_Excel.OpenWorkbook(path.c_str())) {
        // The import's own headline naming the file, then why and what to
        // do; a refusal that is a message of its own (an encrypted file, a
        // reader that cannot start) stands alone.
        const QString& body = m_Excel.ReadRefusalBody();
        framework::MessageBox(body.isEmpty() ? QString::fromStdString(m_Excel.LastError())
                                             : framework::MessageText(IDS_EXCEL_OPEN_FAILED, {path}) + QStringLiteral("\n\n") + body,
                              framework::MB_OK | framework::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool CExcelTlAcMod::ImportSheet(const std::string& sheetName) {
    // Each sheet gets a new manual TL child of the starting case, named from its number and the
    // sheet. Case 3 on sheet "Front" is named "[3]Front".
    CProcess* process = m_pStart->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    process->SetExcludeLeaks(m_pProject->GetExcludeLeaks());
    process->SetName("[" + std::to_string(process->GetNumber()) + "]" + sheetName);
    if (model::Progress* p = OpenProgress()) p->SetText2(process->GetName());
    CTRELVACalc calc(m_pProject);
    // The engine reports in the import's window, which stays open for the
    // sheets still to come (an engine that opens its own window closes it).
    calc.progress = OpenProgress();
    // m_pCalc points at this local calculator only during the scan and calculation, and is reset
    // before calc goes out of scope.
    m_pCalc = &calc;
    bool ok = false;
    try {
        if (model::Progress* p = OpenProgress()) {
            p->SetText1("Scaning...");
            p->StepIt();
        }
        ScanSheet(process);
        if (model::Progress* p = OpenProgress()) {
            p->SetText1("Calculating...");
            p->StepIt();
        }
        ok = calc.Execute(process) != 0;
    } catch (const model::UserCancelled&) {
        ok = false;
    }
    m_pCalc = nullptr;
    if (ok) process->SetCalculated(1);
    return ok;
}

bool CExcelTlAcMod::HasIlTag() const {
    // Only rows up to the smaller of kLastTagRow and the used row count are searched. An "#END"
    // before any "#IL" means the sheet is not an IL sheet.
    const int last = std::min(kLastTagRow, m_Excel.GetUsedRowCount());
    for (int row = 1; row <= last; ++row) {
        const std::string tag = Cell(row, kColTag);
        if (tag == "#END") return false;
        if (tag == "#IL") return true;
    }
    return false;
}

void CExcelTlAcMod::ScanSheet(CProcess* process) {
    const bool ilSheet = HasIlTag();
    // Only the real pass retypes the case, because the dry run scans the starting case.
    if (ilSheet && !m_DryRun) process->SetType(ET_PROCESS_MANUAL_IL);
    // Rows below the sheet's last used row are empty: nothing more to find there.
    const int last = std::min(kLastTagRow, m_Excel.GetUsedRowCount());
    // The last row of the blocks read so far (their ending row included):
    // data below it and above the next tag belongs to no block.
    int covered = 0;
    bool afterBlock = false;
    for (int row = 1; row <= last; ++row) {
        if (!m_DryRun)
            if (model::Progress* p = OpenProgress()) p->CheckCancelOrThrow();
        const std::string tag = Cell(row, kColTag);
        if (tag == "#END") return;
        int end = 0;
        if (tag == "#TL" && ilSheet) Skip(row, kColTag, IDS_TLAC_TL_ON_IL_SHEET);
        else if (tag == "#TL") end = ReadTlBlock(row, process);
        else if (tag == "#IL" && ilSheet) end = ReadIlBlock(row, process);
        else if (tag == "#AC") end = ReadAcBlock(row, process);
        else if (tag == "#STTL") end = ReadStTlBlock(row, process);
        else if (tag == "#SIP") end = ReadSipBlock(row, process);
        else if (tag == "#PANEL") end = ReadPanelBlock(row, process);
        else if (LooksLikeTag(tag)) Skip(row, kColTag, IDS_TLAC_NOT_A_TAG);
        else if (afterBlock && row > covered && tag.empty()) {
            for (int col : {kColB, kColValue})
                if (!Cell(row, col).empty()) {
                    Skip(row, col, IDS_TLAC_AFTER_BLOCK);
                    break;
                }
        }
        if (end > 0) afterBlock = true;
        // covered only grows, so a short block after a longer one does not shrink it.
        covered = std::max(covered, end);
    }
}

template <class Apply>
int CExcelTlAcMod::ForEachDataRow(int tagRow, int code, const std::string& text1, const std::string& text3,
                                  bool positive, Apply apply) {
    // The return value is the row where reading stopped: the first with a blank B, a frequency of
    // 0 or less, or kLastDataRow + 1. A tag on row 10 with data on rows 11 to 13 and row 14 blank
    // returns 14.
    int row = tagRow + 1;
    for (; row <= kLastDataRow; ++row) {
        // The frequency: an empty cell or a number not above 0 ends the block;
        // text that is no number skips the row, and so does a frequency of no band.
        double frequency = 0.0;
        if (Cell(row, kColB).find_first_not_of(" \t") == std::string::npos) break;
        if (!m_Excel.GetCellNumber(row, kColB, frequency)) {
            Skip(row, kColB, IDS_TLAC_NOT_A_NUMBER);
            continue;
        }
        // A frequency that is not above 0, NaN included, ends the block rather than skipping the
        // row.
        if (!(frequency > 0.0)) break;
        const int band = m_pProject->FindBand(frequency);
        if (band < 0) {
            Skip(row, kColB, IDS_TLAC_NO_BAND);
            continue;
        }
        double value = 0.0;
        // An empty or unreadable value is no value: writing it as 0 would
        // turn a TL into 0 dB or a damping into none.
        if (!m_Excel.GetCellNumber(row, kColValue, value)) {
            AddError(row, code, text1, Cell(row, kColValue), text3);
            Skip(row, kColValue, IDS_TLAC_NOT_A_NUMBER);
            continue;
        }
        // A loss factor is positive: none at all would leave the plate undamped.
        if (positive && !(value > 0.0)) {
            AddError(row, code, text1, Cell(row, kColValue), text3);
            Skip(row, kColValue, IDS_TLAC_LOSS_NOT_POSITIVE);
            continue;
        }
        // The count grows in both passes, but only the dry run's total decides in CheckWorkbook.
        ++m_Values;
        if (!m_DryRun) apply(row, band, value);
    }
    return row;
}

int CExcelTlAcMod::SkipBlock(int row, int code, const std::string& text1, const std::string& text3, int missingCol) {
    AddError(row, code, text1, Cell(row, kColValue), text3);
    // The error and the skip are recorded once, for the tag row.
    Skip(row, missingCol, IDS_TLAC_UNKNOWN_NAME);
    // Its data rows go with it: they are not listed again.
    int end = row + 1;
    while (end <= kLastDataRow && Cell(end, kColB).find_first_not_of(" \t") != std::string::npos) ++end;
    // The returned row is the first after the tag with a blank B, so ScanSheet treats the block's
    // data rows as covered.
    return end;
}

int CExcelTlAcMod::ReadTlBlock(int row, CProcess* process) {
    const std::string id = Cell(row, kColB);
    const int part = m_pProject->FindPartIndex(id);
    CVmUnfixVecFunc* tl = process->FindTL();
    // An unknown part id or a case without a TL function skips the whole block.
    if (part < 0 || !tl) return SkipBlock(row, kCodeTl, id, {}, kColB);
    return ForEachDataRow(row, kCodeTl, id, {}, false, [&](int, int band, double value) {
        // Each band's value is written at the part's column of the TL function.
        if (InRange(*tl, band, part)) tl->DataValue(band, part) = value;
    });
}

template <class Find, class Apply>
int CExcelTlAcMod::ReadPartCavityBlock(int row, int code, Find find, Apply apply) {
    const std::string id = Cell(row, kColB);
    const std::string cavity = Cell(row, kColD);
    const int part = m_pProject->FindPartIndex(id);
    CVmUnfixVecFunc* function = part < 0 ? nullptr : find(cavity);
    // The cell reported is B when the part id is unknown and D when the part is known but its
    // function is not found.
    if (!function) return SkipBlock(row, code, id, part < 0 ? std::string() : cavity, part < 0 ? kColB : kColD);
    std::vector<int> columns;
    std::vector<double> areas;
    // The columns of the part's subsystems and their areas are fetched once per block and reused
    // for every band.
    GetPartSubsystemColumns(columns, areas, *function, part);
    return ForEachDataRow(row, code, id, cavity, false, [&](int, int band, double value) {
        apply(*function, cavity, columns, areas, band, value);
    });
}

int CExcelTlAcMod::ReadIlBlock(int row, CProcess* process) {
    return ReadPartCavityBlock(
        row, kCodeIl, [&](const std::string& cavity) { return process->FindIL(cavity); },
        [](CVmUnfixVecFunc& il, const std::string&, const std::vector<int>& columns, const std::vector<double>&,
           int band, double value) {
            // The same IL value goes to every column of the part.
            for (int column : columns)
                if (InRange(il, band, column)) il.DataValue(band, column) = value;
        });
}

int CExcelTlAcMod::ReadAcBlock(int row, CProcess* process) {
    return ReadPartCavityBlock(
        row, kCodeAc, [&](const std::string& cavity) { return process->FindAC(cavity); },
        [&](CVmUnfixVecFunc&, const std::string& cavity, const std::vector<int>& columns,
            const std::vector<double>& areas, int band, double value) {
            ApplyAcValue(process, band, value, cavity, columns, areas);
        });
}

int CExcelTlAcMod::ReadStTlBlock(int row, CProcess* process) {
    const std::string id = Cell(row, kColB);
    const std::string plateName = Cell(row, kColD);
    const int part = m_pProject->FindPartIndex(id);
    const int plate = m_pProject->FindSubsystemIndex(plateName, SUBSYSTEM_PLATE);
    CVmUnfixVecFunc* gclf = part < 0 || plate < 0 ? nullptr : process->FindSipPlateGCLF(plateName);
    // The real pass needs the calculator to get the computed ST TL, and a block without one is
    // skipped. The dry run only validates the cells.
    if (!gclf || (!m_pCalc && !m_DryRun))
        return SkipBlock(row, kCodeStTl, id, part < 0 || plate < 0 ? std::string() : plateName,
                         part < 0 ? kColB : kColD);
    std::vector<double> stTl;
    if (!m_DryRun) m_pCalc->CalcStTl(stTl, process, part, plate);
    const std::vector<int> members = m_pProject->GetPart(part)->plates;
    return ForEachDataRow(row, kCodeStTl, id, plateName, false, [&](int, int band, double value) {
        if (band >= static_cast<int>(stTl.size())) return;
        // A level change in dB is a power factor 10^(-dB/10) on the coupling.
        const double factor = std::pow(10.0, -0.1 * (value - stTl[static_cast<size_t>(band)]));
        for (int member : members)
            if (InRange(*gclf, band, member)) gclf->DataValue(band, member) *= factor;
    });
}

int CExcelTlAcMod::ReadSipBlock(int row, CProcess* process) {
    const std::string plateName = Cell(row, kColD);
    const int plate = m_pProject->FindSubsystemIndex(plateName, SUBSYSTEM_PLATE);
    CVmUnfixVecFunc* idlf = plate < 0 ? nullptr : process->FindPlateIDLF();
    // A plate name in D that matches no plate skips the block. Column B is not read for "#SIP".
    if (!idlf) return SkipBlock(row, kCodeDamping, {}, plateName, kColD);
    return ForEachDataRow(row, kCodeDamping, {}, plateName, true, [&](int, int band, double value) {
        if (InRange(*idlf, band, plate)) idlf->DataValue(band, plate) = value;
    });
}

int CExcelTlAcMod::ReadPanelBlock(int row, CProcess* process) {
    const std::string id = Cell(row, kColB);
    const int part = m_pProject->FindPartIndex(id);
    CVmUnfixVecFunc* idlf = part < 0 ? nullptr : process->FindPlateIDLF();
    if (!idlf || (!m_pCalc && !m_DryRun)) return SkipBlock(row, kCodeDamping, id, {}, kColB);
    const std::vector<int> members = m_pProject->GetPart(part)->plates;
    std::vector<double> average;
    if (!m_DryRun) m_pCalc->GetWeightedAverage(average, members, idlf);
    return ForEachDataRow(row, kCodeDamping, id, {}, true, [&](int, int band, double value) {
        // A band without a computed average, or with an average that is not above 0, is left
        // unchanged.
        if (band >= static_cast<int>(average.size()) || !(average[static_cast<size_t>(band)] > 0.0)) return;
        // An average of 0.01 against a sheet value of 0.02 gives a factor of 2. Every member's
        // loss factor is doubled, so any weighted average of them doubles too.
        const double factor = value / average[static_cast<size_t>(band)];
        for (int member : members)
            if (InRange(*idlf, band, member)) idlf->DataValue(band, member) *= factor;
    });
}

void CExcelTlAcMod::ApplyAcValue(CProcess* process, int band, double value, const std::string& cavity,
                                 const std::vector<int>& columns, const std::vector<double>& areas) {
    CVmUnfixVecFunc* ac = process->FindAC(cavity);
    if (!ac) return;
    // The mean comes from the starting case's AC, so the factor relates the sheet value to the
    // starting case's area-weighted mean.
    const double mean = GetMeanAc(band, cavity, columns, areas);
    if (!(mean > 0.0)) return;
    const double factor = value / mean;
    if (!(factor > 0.0)) return;
    for (int column : columns)
        if (InRange(*ac, band, column)) ac->DataValue(band, column) *= factor;
    const int c = m_pProject->FindSubsystemIndex(cavity, SUBSYSTEM_CAVITY);
    const TAG_SUBSYSTEM* record = m_pProject->GetCavity(c);
    CVmUnfixVecFunc* alpha = process->FindAlpha();
    if (!record || !(record->area > 0.0) || !alpha || !InRange(*alpha, band, c)) return;
    // After the AC is scaled, the cavity's absorption coefficient for the band is recomputed from
    // it.
    alpha->DataValue(band, c) = CalcCavityAlpha(band, c, *ac);
}

double CExcelTlAcMod::GetMeanAc(int band, const std::string& cavity, const std::vector<int>& columns,
                                const std::vector<double>& areas) const {
    const CVmUnfixVecFunc* ac = m_pStart ? m_pStart->FindAC(cavity) : nullptr;
    const double total = SumAreas(areas);
    if (!ac || !(total > 0.0)) return 0.0;
    double sum = 0.0;
    // Columns and areas are paired up to the shorter list. Areas 1 and 3 with AC 0.2 and 0.4 give
    // (0.2 + 1.2) / 4 = 0.35.
    for (size_t k = 0; k < columns.size() && k < areas.size(); ++k)
        if (InRange(*ac, band, columns[k])) sum += areas[k] * ac->DataValue(band, columns[k]);
    return sum / total;
}

double CExcelTlAcMod::CalcCavityAlpha(int band, int cavity, const CVmUnfixVecFunc& ac) const {
    // Sabine's mean absorption coefficient: the absorption area of the
    // cavity's faces over its surface (Kuttruff, Room Acoustics, 5th ed., 2.5).
    const TAG_SUBSYSTEM* record = m_pProject->GetCavity(cavity);
    if (!record || !(record->area > 0.0)) return 0.0;
    double absorption = 0.0;
    // Only columns whose subsystem is a plate and whose value is above 0 add absorption. A 2 m²
    // plate at 0.1 and a 3 m² plate at 0.2 in a cavity of 10 m² give 0.08.
    for (int j = 0; j < ac.GetSubsystemCount(); ++j) {
        if (!InRange(ac, band, j)) continue;
        const double value = ac.DataValue(band, j);
        if (!(value > 0.0)) continue;
        if (const TAG_SUBSYSTEM* plate = m_pProject->FindSubsystem(ac.GetSubsystem(j), SUBSYSTEM_PLATE))
            absorption += value * plate->area;
    }
    return absorption / record->area;
}

double CExcelTlAcMod::SumAreas(const std::vector<double>& areas) {
    double sum = 0.0;
    for (double area : areas) sum += area;
    return sum;
}

void CExcelTlAcMod::AddError(int row, int code, const std::string& text1, const std::string& text2,
                             const std::string& text3) {
    // All three texts are cut for a message before they are stored.
    m_Errors.push_back({row, code, text::CutForMessage(text1), text::CutForMessage(text2), text::CutForMessage(text3)});
}
