/*
 * Writes the project's TL, IL, absorption, ST(In)-panel TL and panel and ST(In) damping limits
 * into a six-sheet workbook for the user to edit, then reads the saved workbook back into the
 * project. ExportToExcel fills the sheets through the Write methods, which share one engine built
 * lazily by Calc, and marks the session shown. ImportFromExcel reads the saved file with
 * ReadWorkbook. It checks headers, part ids, bands and limit order, and queues every new value in
 * m_Pending. The queued values reach the project only when no cell was refused; any refusal throws
 * and becomes one message. A cell that still holds what the export wrote keeps the project's
 * full-digit value.
 */
#include "dialogs/excel/CExcelTlLimit.h"

#include "dialogs/excel/SheetCheck.h"

#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "model/ProjectTypes.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/Services.h"
#include "platform/system/NumberText.h"
#include "platform/system/TextCut.h"
#include "resources/resource.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Upper bound of the block walks: rows are tested while below it, so 65535 is the last row read.
constexpr int kLastRow = 65536;
// Every block starts in column B; on the IL and Alpha sheets the back side sits five columns right
// of the front, e.g. front in B..E (2..5), back in G..J (7..10), with F left empty.
constexpr int kColB = 2, kSideOffset = 5;

// Each table gives the header row of one sheet's blocks; the export writes it and ExpectHeaders
// compares the same texts on reading, so the two must stay identical.
const char* const kTlHeaders[4] = {"Freq.[Hz]", "TL[dB]", "Upper Limit", "Lower Limit"};
const char* const kIlHeaders[4] = {"Freq.[Hz]", "IL[dB]", "Upper Limit", "Lower Limit"};
// Absorption has no lower limit: its callers pass a count of 3, so the null fourth entry is never
// written or compared.
const char* const kAlphaHeaders[4] = {"Freq.[Hz]", "Alpha", "Upper Limit", nullptr};
const char* const kStTlHeaders[4] = {"Freq.[Hz]", "ST(In)-Panel TL", "Upper Limit", "Lower Limit"};
const char* const kPanelHeaders[4] = {"Freq.[Hz]", "Dissipation of Panel", "Upper Limit", "Lower Limit"};
const char* const kSipHeaders[4] = {"Freq.[Hz]", "Dissipation of ST(In)", "Upper Limit", "Lower Limit"};

// What a limit cell the export wrote reads back as: the value with the 16
// digits a cell holds (it is shown rounded by its number format), or, for a
// value the export leaves empty (no limit), the empty cell's value `none`.
double WrittenLimit(double value, bool lossFactor, double none) {
    // A limit strictly between the no-limit values is set and has its cell written; any other is
    // left empty by SetCellDb/SetCellExp, so an empty cell reads as `none`.
    const bool set = lossFactor ? value > model::kNoLowerLossFactor && value < model::kNoUpperLossFactor
                                : value > model::kNoLowerLevel && value < model::kNoUpperLevel;
    return set ? workbook::XlsxWrittenNumber(value) : none;
}

// The limit a cell gives: the stored one, all its digits, where the cell
// holds what the export wrote for it (the user left it alone, text::KeepWrittenNumber),
// else the value read.
double KeptLimit(double read, double stored, bool lossFactor, double none) {
    // `read` is what the cell gave, `stored` the project's value; the third argument is what the
    // export's cell for `stored` reads back as, so an untouched cell keeps every digit of the
    // project's value.
    return text::KeepWrittenNumber(read, stored, WrittenLimit(stored, lossFactor, none));
}

// The number a limit cell the export wrote shows: the value rounded by the
// cell's number format ("0.0", "0.00E+00"), as the text file writes it; a
// limit that is not set leaves its cell empty and stays what it is.
double ShownLimit(double held, bool lossFactor) {
    // Same set test as WrittenLimit; an unset limit is returned as held because its cell was
    // empty.
    const bool set = lossFactor ? held > model::kNoLowerLossFactor && held < model::kNoUpperLossFactor
                                : held > model::kNoLowerLevel && held < model::kNoUpperLevel;
    if (!set) return held;
    // Rounds through the text the cell format shows, e.g. 10.02 as "%.1f" gives "10.0" and so
    // 10.0, 0.01234 as "%.2e" gives 0.0123; text that does not parse keeps `held`.
    return text::ParseNumber(text::FormatC(lossFactor ? "%.2e" : "%.1f", held)).value_or(held);
}

// Absent function, or a band or column beyond its data, gives `none` (the callers pass a no-limit
// value or NaN), so parts without stored limits read as having none.
double At(const CVmVecFunc* f, int band, int column, double none) {
    if (!f || band >= f->GetDataCount() || column >= f->GetSubsystemCount()) return none;
    return f->DataValue(band, column);
}

// Cavity names joined by CRLF into one cell, one name per line; an index with no cavity record
// adds nothing, and an empty list gives an empty text.
std::string JoinNames(const CTRELVAProject& project, const std::vector<int>& cavities) {
    std::string text;
    for (int c : cavities)
        if (const TAG_SUBSYSTEM* record = project.GetCavity(c)) text += (text.empty() ? "" : "\r\n") + record->name;
    return text;
}

}  // namespace

// The default constructor works on the main project; the other on the one given, which may be null
// (every method then finds no base and no bands).
CExcelTlLimit::CExcelTlLimit() : m_pProject(model::MainProject()) {}

CExcelTlLimit::CExcelTlLimit(CTRELVAProject* project) : m_pProject(project) {}

// Ends any open workbook and the spreadsheet session, so a shown workbook does not outlive the
// object.
CExcelTlLimit::~CExcelTlLimit() { CloseExcel(); }

std::string CExcelTlLimit::CellName(int row, int col) { return dialogs::sheets::CellName(row, col); }

// The base process supplies every computed value written and the cavity functions the IL and Alpha
// sheets are read into; null when there is no project.
CProcess* CExcelTlLimit::Base() const { return m_pProject ? m_pProject->GetProcess(PROC_BASE) : nullptr; }

int CExcelTlLimit::BandCount() const { return m_pProject ? m_pProject->GetBandCount() : 0; }

// The parts with calcFlag set, in project order: the export writes one block per part in this
// order, while reading finds each block's part by its id.
std::vector<int> CExcelTlLimit::SelectedParts() const {
    std::vector<int> parts;
    for (int g = 0; m_pProject && g < m_pProject->GetPartCount(); ++g)
        if (m_pProject->GetPart(g)->calcFlag) parts.push_back(g);
    return parts;
}

// --- the session ------------------------------------------------------------------

bool CExcelTlLimit::ExportToExcel() {
    // An earlier session is closed first, so each export starts a new workbook and m_Shown is
    // false until this one is shown.
    CloseExcel();
    if (!m_pProject || !Base()) return false;
    m_Excel.CreateApplication(false);
    m_Excel.SetVisible(true);
    {
        project::WaitCursor wait;
        m_Excel.OpenWorkbook(nullptr);
        WriteWorkbook();
    }
    // When the workbook cannot be shown, the message is given and the session closed; m_Shown
    // stays false, so a later ImportFromExcel reads nothing and returns true.
    if (!m_Excel.ShowWorkbook("Limits")) {
        framework::MessageBox(m_Excel.FailureText(), framework::MB_OK | framework::MB_ICONEXCLAMATION);
        CloseExcel();
        return false;
    }
    // Only a shown workbook is read back by ImportFromExcel.
    m_Shown = true;
    return true;
}

bool CExcelTlLimit::ImportFromExcel() {
    // Reset on every call, so Declined reports this read only.
    m_Declined = false;
    // Nothing was exported, so there is nothing to read; this counts as success, not as a decline.
    if (!m_Shown) return true;
    using ReadBack = workbook::DesktopSession::ReadBack;
    ReadBack result = ReadBack::Failed;
    QString error;
    m_Pending.clear();
    // Unchanged ends the loop unless AskToSaveAndRetry agrees, after which the saved file is read
    // again; Read, Failed and Missing end it at once.
    do {  // a retry after the user saved reads the same file again
        project::WaitCursor wait;
        error.clear();
        result = m_Excel.ReadBackSaved();
        if (result == ReadBack::Read) {
            try {
                // ReadWorkbook throws Refused at the first cell it rejects; the values queued for
                // earlier sheets are then dropped with m_Pending below.
                ReadWorkbook();
            } catch (const dialogs::sheets::Refused& e) {
                error = QString::fromStdString(e.what());
            }
            // The limits go into the project only when the whole workbook was read.
            if (error.isEmpty()) {
                // Each queued pointer receives its value only here, after every sheet was read, so
                // a refused workbook leaves the project exactly as it was.
                for (const auto& [target, value] : m_Pending) *target = value;
                project::GetProjectServices().SetDocumentModified();
                ShowChangedCells();
            }
            // Cleared on success and failure alike, so a retry or a later import starts with
            // nothing queued.
            m_Pending.clear();
        } else if (result == ReadBack::Failed || result == ReadBack::Missing) {
            // A file that could not be read, or was missing, is reported with the session's own
            // error text.
            error = QString::fromStdString(m_Excel.LastError());
        }
    } while (result == ReadBack::Unchanged && m_Excel.AskToSaveAndRetry());
    // The loop ended on Unchanged, so the user declined to save and retry; false with Declined set
    // tells the caller that nothing failed.
    if (result == ReadBack::Unchanged) {  // the user gave up at message 2231
        m_Declined = true;
        return false;
    }
    // On failure the session stays open and m_Shown true, so the user can correct the workbook and
    // import again.
    if (result != ReadBack::Read || !error.isEmpty()) {
        if (!error.isEmpty()) framework::MessageBox(error, framework::MB_OK | framework::MB_ICONEXCLAMATION);
        return false;
    }
    // Only a read that was fully applied ends the session.
    CloseExcel();
    return true;
}

void CExcelTlLimit::ShowChangedCells() const {
    // One message after the read: the cells stored otherwise than written,
    // then the values taken from formulas.
    QString text;
    if (!m_Changed.empty()) {
        // At most 20 cells are listed, then one line with the rest: 25 changed cells give 20 lines
        // and one saying 5 more.
        constexpr size_t kListed = 20;
        std::string list;
        for (size_t i = 0; i < m_Changed.size() && i < kListed; ++i) list += (i ? "\n" : "") + m_Changed[i];
        if (m_Changed.size() > kListed)
            list += "\n" +
                    framework::MessageText(IDS_CELLS_MORE, {static_cast<int>(m_Changed.size() - kListed)}).toStdString();
        text = framework::MessageText(IDS_LIMIT_CELLS_CHANGED, {m_Excel.ReadPath(), list});
    }
    const std::string formulas = dialogs::sheets::FormulaValuesNote(m_Excel);
    // The note on formula values follows the cell list after a blank line, or stands alone when no
    // cell changed.
    if (!formulas.empty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + QString::fromStdString(formulas);
    if (!text.isEmpty()) framework::MessageBox(text, framework::MB_OK | framework::MB_ICONINFORMATION);
}

void CExcelTlLimit::CloseExcel() {
    m_Excel.CloseWorkbook(false, nullptr);
    m_Excel.Terminate();
    // A closed session is not read again until the next ExportToExcel shows one.
    m_Shown = false;
}

// --- writing ------------------------------------------------------------------------

// Every value is written with all its digits under the format that shows it
// rounded, as the weights are: a cell whose shown number the user types in
// then holds another number than the export wrote, and that number is taken.
void CExcelTlLimit::SetCellDb(int row, int col, double value) {
    // Limits at or beyond the no-limit values leave the cell empty; reading an empty cell gives
    // the no-limit value back.
    if (value > model::kNoLowerLevel && value < model::kNoUpperLevel) m_Excel.SetCellNumber(row, col, value, "0.0");
}

void CExcelTlLimit::SetCellExp(int row, int col, double value) {
    // Same as SetCellDb for loss factors, with the scientific format that ShownLimit's "%.2e"
    // mirrors.
    if (value > model::kNoLowerLossFactor && value < model::kNoUpperLossFactor)
        m_Excel.SetCellNumber(row, col, value, "0.00E+00");
}

// Absorption is written whatever its value, with no no-limit test.
void CExcelTlLimit::SetCellAlpha(int row, int col, double value) { m_Excel.SetCellNumber(row, col, value, "0.00"); }

void CExcelTlLimit::WriteFrequencies(int firstRow, int col) {
    // One frequency per band from firstRow down in `col`; ExpectBands checks the same rows on
    // reading.
    for (int b = 0; b < BandCount(); ++b) m_Excel.SetCellNumber(firstRow + b, col, m_pProject->GetFrequency(b), "General");
}

void CExcelTlLimit::WriteWorkbook() {
    // The engine is rebuilt from the project as it is now; the second reset makes a later read
    // build its own from the project as it is then.
    m_pCalc.reset();  // the engine reads the project as it is now
    WriteTlSheet();
    WriteIlSheet();
    WriteAlphaSheet();
    WriteStTlSheet();
    WritePanelDlfSheet();
    WriteSipDlfSheet();
    m_pCalc.reset();
    // Headers and names readable without widening a column.
    for (const char* sheet : {"TL", "IL", "Alpha", "ST(In)-Panel TL", "Dissipation of Panel", "Dissipation of ST(In)"}) {
        // A sheet that cannot be activated is skipped; both sides are sized even on sheets with
        // one side.
        if (!m_Excel.ActivateSheetByName(sheet)) continue;
        for (int side = 0; side < 2; ++side) {
            const int col = kColB + side * kSideOffset;
            m_Excel.SetColumnWidth(col, 12);
            m_Excel.SetColumnWidth(col + 1, 22);
            m_Excel.SetColumnWidth(col + 2, 13);
            m_Excel.SetColumnWidth(col + 3, 13);
        }
    }
}

// Block layout: id and name on `row`, headers on row+1, band frequencies from row+2; e.g. row 2
// with 10 bands uses rows 2 to 13.
void CExcelTlLimit::WritePartBlock(int row, int part, const char* const headers[4]) {
    const TAG_PARTSGROUP* group = m_pProject->GetPart(part);
    m_Excel.SetCellText(row, kColB, group->id);
    m_Excel.SetCellText(row, kColB + 1, group->name);
    for (int i = 0; i < 4; ++i) m_Excel.SetCellText(row + 1, kColB + i, headers[i]);
    WriteFrequencies(row + 2, kColB);
}

template <class Write>
void CExcelTlLimit::WritePartBlocks(const char* sheet, const char* const headers[4], Write write) {
    // Each sheet is appended after the last one, so the sheets keep the order WriteWorkbook writes
    // them in.
    m_Excel.AddSheet(sheet, m_Excel.GetSheetCount());
    int row = 2;
    for (int g : SelectedParts()) {
        WritePartBlock(row, g, headers);
        write(row + 2, g);
        // Stride BandCount()+3 leaves one empty row between blocks: with 10 bands the next block
        // starts at 15. WalkBlocks reads with the same stride.
        row += BandCount() + 3;
    }
}

void CExcelTlLimit::WriteTlSheet() {
    // The part TLs of the base process go in column C, the upper and lower limits (1 and 0) in D
    // and E; a missing value leaves its cell empty.
    const CVmUnfixVecFunc* tl = Base()->FindTL();
    const CVmUnfixVecFunc* upper = m_pProject->GetPartsTlLimits(1);
    const CVmUnfixVecFunc* lower = m_pProject->GetPartsTlLimits(0);
    WritePartBlocks("TL", kTlHeaders, [&](int first, int g) {
        for (int b = 0; b < BandCount(); ++b) {
            SetCellDb(first + b, 3, At(tl, b, g, model::kNoLowerLevel));
            SetCellDb(first + b, 4, At(upper, b, g, model::kNoUpperLevel));
            SetCellDb(first + b, 5, At(lower, b, g, model::kNoLowerLevel));
        }
    });
}

void CExcelTlLimit::WriteStTlSheet() {
    const CVmUnfixVecFunc* upper = m_pProject->GetStTlLimits(1);
    const CVmUnfixVecFunc* lower = m_pProject->GetStTlLimits(0);
    CProjectManager manager(m_pProject);
    WritePartBlocks("ST(In)-Panel TL", kStTlHeaders, [&](int first, int g) {
        std::vector<int> plates;
        // The plates connected to the part, whose ST(In)-panel TLs CalcStTl averages for each
        // band.
        manager.GetConnectedPlatesOfGroup(g, plates);
        for (int b = 0; b < BandCount(); ++b) {
            SetCellDb(first + b, 3, CalcStTl(b, g, plates));
            SetCellDb(first + b, 4, At(upper, b, g, model::kNoUpperLevel));
            SetCellDb(first + b, 5, At(lower, b, g, model::kNoLowerLevel));
        }
    });
}

void CExcelTlLimit::WritePanelDlfSheet() {
    const CVmUnfixVecFunc* upper = m_pProject->GetPanelDlfLimits(1);
    const CVmUnfixVecFunc* lower = m_pProject->GetPanelDlfLimits(0);
    CTRELVACalc& calc = Calc();
    WritePartBlocks("Dissipation of Panel", kPanelHeaders, [&](int first, int g) {
        std::vector<double> damping;
        // The part's panel damping per band is the engine's weighted average of its plates'
        // damping in the base process.
        calc.GetWeightedAverage(damping, m_pProject->GetPart(g)->plates, Base()->FindPlateIDLF());
        for (int b = 0; b < BandCount(); ++b) {
            SetCellExp(first + b, 3, damping[static_cast<std::size_t>(b)]);
            SetCellExp(first + b, 4, At(upper, b, g, model::kNoUpperLossFactor));
            SetCellExp(first + b, 5, At(lower, b, g, model::kNoLowerLossFactor));
        }
    });
}

template <class Write>
void CExcelTlLimit::WriteSideBlocks(const char* sheet, const char* const headers[4], int headerCount, Write write) {
    m_Excel.AddSheet(sheet, m_Excel.GetSheetCount());
    int row = 2;
    for (int g : SelectedParts()) {
        const TAG_PARTSGROUP* group = m_pProject->GetPart(g);
        m_Excel.SetCellText(row, kColB, group->id);
        m_Excel.SetCellText(row, kColB + 1, group->name);
        for (int side = 0; side < 2; ++side) {
            const int col = kColB + side * kSideOffset;
            // Side 0 lists the part's front cavities and side 1 its back ones, one name per line
            // of the cell.
            m_Excel.SetCellText(row + 1, col, JoinNames(*m_pProject, side ? group->backCavities : group->frontCavities));
            for (int i = 0; i < headerCount; ++i) m_Excel.SetCellText(row + 2, col + i, headers[i]);
            WriteFrequencies(row + 3, col);
            write(row + 3, col, g, side);
        }
        row += BandCount() + 4;
    }
}

void CExcelTlLimit::WriteIlSheet() {
    CTRELVACalc& calc = Calc();
    WriteSideBlocks("IL", kIlHeaders, 4, [&](int first, int col, int g, int side) {
        std::vector<double> il, upper, lower;
        // The side's IL and its limits come from the engine over the side's cavities;
        // ReadSideBlocks computes the same limits again to recognise untouched cells.
        calc.CalcListIl(il, Base(), side, g);
        calc.CalcIlLimits(upper, side, g, 1);
        calc.CalcIlLimits(lower, side, g, 0);
        for (int b = 0; b < BandCount(); ++b) {
            const auto u = static_cast<std::size_t>(b);
            SetCellDb(first + b, col + 1, il[u]);
            SetCellDb(first + b, col + 2, upper[u]);
            SetCellDb(first + b, col + 3, lower[u]);
        }
    });
}

void CExcelTlLimit::WriteAlphaSheet() {
    CTRELVACalc& calc = Calc();
    WriteSideBlocks("Alpha", kAlphaHeaders, 3, [&](int first, int col, int g, int side) {
        std::vector<double> ac, upper;
        calc.CalcAcOfLists(ac, Base(), side, g);
        // Absorption has only an upper limit, matching the three headers written.
        calc.CalcAcUpperLimits(upper, side, g);
        for (int b = 0; b < BandCount(); ++b) {
            SetCellAlpha(first + b, col + 1, ac[static_cast<std::size_t>(b)]);
            SetCellAlpha(first + b, col + 2, upper[static_cast<std::size_t>(b)]);
        }
    });
}

void CExcelTlLimit::WriteSipDlfSheet() {
    // A single table with no part blocks: headers on row 3, frequencies from row 4, the computed
    // damping and limits in C, D and E.
    m_Excel.AddSheet("Dissipation of ST(In)", m_Excel.GetSheetCount());
    for (int i = 0; i < 4; ++i) m_Excel.SetCellText(3, kColB + i, kSipHeaders[i]);
    WriteFrequencies(4, kColB);
    const std::vector<double> sip = CalcSipDlf();
    const CVmFunc* upper = m_pProject->GetSipDlfLimits(1);
    const CVmFunc* lower = m_pProject->GetSipDlfLimits(0);
    for (int b = 0; b < BandCount(); ++b) {
        SetCellExp(4 + b, 3, sip[static_cast<std::size_t>(b)]);
        // A band beyond the limit function's data is written as no limit, which leaves its cell
        // empty.
        SetCellExp(4 + b, 4, b < upper->GetDataCount() ? upper->DataValue(b) : model::kNoUpperLossFactor);
        SetCellExp(4 + b, 5, b < lower->GetDataCount() ? lower->DataValue(b) : model::kNoLowerLossFactor);
    }
}

CTRELVACalc& CExcelTlLimit::Calc() {
    // Built once on first use and kept, so every sheet of one write or read uses the same engine.
    if (!m_pCalc) m_pCalc = std::make_unique<CTRELVACalc>(m_pProject);
    return *m_pCalc;
}

// Mean over the connected plates of their non-zero ST(In)-panel TLs: 20, 0 and 30 give 25. With no
// plates, or all zero, the no-lower-limit value comes back and the cell stays empty.
double CExcelTlLimit::CalcStTl(int band, int part, const std::vector<int>& plates) {
    CTRELVACalc& calc = Calc();
    double sum = 0.0;
    int count = 0;
    for (int source : plates) {
        const double value = calc.CalcStTlAt(Base(), band, part, source);
        if (value == 0.0) continue;
        sum += value;
        ++count;
    }
    return count ? sum / count : model::kNoLowerLevel;
}

std::vector<double> CExcelTlLimit::CalcSipDlf() {
    std::vector<double> out(static_cast<std::size_t>(BandCount()), 0.0);
    std::vector<int> inputs;
    CProjectManager(m_pProject).GetInputPlates(inputs);
    const CVmUnfixVecFunc* idlf = Base() ? Base()->FindPlateIDLF() : nullptr;
    // No input plates, or no damping function, gives 0 for every band.
    if (inputs.empty() || !idlf) return out;
    // Bands beyond the damping function's data stay 0.
    for (int b = 0; b < BandCount() && b < idlf->GetDataCount(); ++b) {
        double logs = 0.0;
        int count = 0;
        bool positive = true;
        for (int plate : inputs) {
            // Plates beyond the function's columns do not count towards the mean.
            if (plate >= idlf->GetSubsystemCount()) continue;
            const double value = idlf->DataValue(b, plate);
            positive = positive && value > 0.0;
            logs += value > 0.0 ? std::log10(value) : 0.0;
            ++count;
        }
        // A plate without damping makes the mean 0 (the cell stays empty).
        if (count && positive) out[static_cast<std::size_t>(b)] = std::pow(10.0, logs / count);
    }
    return out;
}

// --- reading ------------------------------------------------------------------------

double CExcelTlLimit::ReadLimit(int row, int col, double empty) const {
    double value = 0.0;
    // The message id is what ReadValue reports for a cell that is no number; when it gives no
    // value, `empty` (a no-limit value at the callers) is returned.
    return dialogs::sheets::ReadValue(m_Excel, row, col, IDS_LIMIT_NOT_A_NUMBER, value) ? value : empty;
}

double CExcelTlLimit::ReadLossLimit(int row, int col, double empty) const {
    const double value = ReadLimit(row, col, empty);
    // A negative loss factor is refused with its cell named.
    if (value < 0.0) dialogs::sheets::Refuse(m_Excel, row, col, IDS_LIMIT_NEGATIVE_LOSS);
    return value;
}

void CExcelTlLimit::OrderBand(int row, int lowerCol, BandLimit& upper, BandLimit& lower, bool lossFactor) const {
    // Ordered limits pass unchanged; equal limits are allowed.
    if (lower.value <= upper.value) return;
    // Only an edit pins: limits the project holds crossed, both left alone,
    // are refused as they are rather than changed by an untouched round trip.
    if (upper.changed != lower.changed) {
        if (!upper.changed) upper.value = ShownLimit(upper.held, lossFactor);
        if (!lower.changed) lower.value = ShownLimit(lower.held, lossFactor);
        if (lower.value <= upper.value) return;
    }
    // The cell named is the one the user changed: an upper limit typed below
    // the lower limit the row keeps (which may show as the same number, as
    // 10.02 shows "10.0"), else the lower limit.
    std::string message;
    // The upper cell is named only when the user edited the upper alone; otherwise the lower cell
    // is, with its own message.
    if (upper.changed && !lower.changed)
        message = framework::MessageText(IDS_LIMIT_UPPER_BELOW_LOWER,
                                         {text::CutForMessage(m_Excel.GetSheetName()), CellName(row, lowerCol - 1),
                                          text::CutForMessage(m_Excel.GetCellText(row, lowerCol - 1)),
                                          CellName(row, lowerCol), workbook::FormatNumber(lower.value)})
                      .toStdString();
    else
        message = dialogs::sheets::CellMessage(m_Excel, row, lowerCol, IDS_LIMIT_LOWER_ABOVE_UPPER);
    // A limit left alone is compared as its cell shows it; the project holds
    // all its digits, which the user may need to see (57.35 shown "57.4").
    for (const auto& [limit, col] : {std::pair{&upper, lowerCol - 1}, std::pair{&lower, lowerCol}})
        if (!limit->changed && limit->value != limit->held)
            message += dialogs::sheets::AdviceLine(
                IDS_LIMIT_CELL_HOLDS, {CellName(row, col), text::FormatC(lossFactor ? "%.2e" : "%.1f", limit->held),
                                       workbook::FormatNumber(limit->held)});
    // A limit that is a formula's stored result may be a placeholder never
    // computed (a workbook saved without recalculating): the user is told
    // which cell, since the refused cell itself may be a plain number.
    for (const int col : {lowerCol - 1, lowerCol}) {
        if (!m_Excel.IsFormulaResult(row, col)) continue;
        message += "\n" + framework::MessageText(IDS_CELL_FORMULA_RESULT, {CellName(row, col), m_Excel.GetCellText(row, col)})
                               .toStdString();
    }
    message += dialogs::sheets::AdviceLine(IDS_LIMITS_CROSSED_ADVICE);
    // Throws Refused; nothing queued so far is applied.
    dialogs::sheets::Throw(m_Excel, std::move(message));
}

// Values are queued as target and value and written in queue order, so a later value for the same
// target wins.
void CExcelTlLimit::Store(double& target, double value) { m_Pending.emplace_back(&target, value); }

double CExcelTlLimit::ClampedAlpha(int row, int col, double value) {
    // Absorption is held to 0..1: 1.3 becomes 1 and -0.2 becomes 0, each listed in m_Changed for
    // ShowChangedCells.
    const double clamped = std::clamp(value, 0.0, 1.0);
    if (clamped != value)
        m_Changed.push_back(framework::MessageText(IDS_LIMIT_ALPHA_CLAMPED, {text::CutForMessage(m_Excel.GetSheetName()),
                                                                            CellName(row, col),
                                                                            text::CutForMessage(m_Excel.GetCellText(row, col)),
                                                                            workbook::FormatNumber(clamped)})
                                .toStdString());
    return clamped;
}

void CExcelTlLimit::ExpectHeaders(int row, int col, const char* const headers[4], int count) const {
    // `count` lets the Alpha blocks compare only their three headers.
    for (int i = 0; i < count; ++i) dialogs::sheets::Expect(m_Excel, row, col + i, headers[i]);
}

template <class Read>
void CExcelTlLimit::WalkBlocks(int blockRows, Read read) {
    // Starts where the export put the first block and steps by the caller's block height, so a row
    // inserted or deleted inside a block shifts every block after it.
    int row = 2;
    for (; row < kLastRow; row += blockRows) {
        const std::string id = m_Excel.GetCellText(row, kColB);
        // The first empty id cell ends the walk.
        if (id.empty()) break;
        // The id cell is a header the export wrote: one that names no part
        // (merged with the name, or a row inserted above) misplaces the block.
        // Blanks around it do not make it another part's.
        std::vector<std::string> ids;
        for (int g = 0; g < m_pProject->GetPartCount(); ++g) ids.push_back(m_pProject->GetPart(g)->id);
        // Every part of the project is matched, not only the selected ones, so a block may name a
        // part whose calcFlag is now off.
        const int part = dialogs::sheets::FindName(ids, id);
        // An id naming no part refuses the workbook at that cell.
        if (part < 0) dialogs::sheets::Refuse(m_Excel, row, kColB, IDS_TLAC_UNKNOWN_NAME);
        read(part, row);
    }
    // The walk ends at the first empty id cell: nothing of a block may follow it.
    for (int below = row + 1; below <= m_Excel.GetUsedRowCount(); ++below)
        if (!m_Excel.GetCellText(below, kColB).empty()) dialogs::sheets::Expect(m_Excel, below, kColB, "");
}

void CExcelTlLimit::ReadWorkbook() {
    // Cleared here, so the message after a read lists this read's changes only.
    m_Changed.clear();
    // All six sheets are required before any is read; the sheets are then read in this order and
    // the first refusal stops the rest.
    dialogs::sheets::ExpectSheets(m_Excel, {"TL", "IL", "Alpha", "ST(In)-Panel TL", "Dissipation of Panel",
                                            "Dissipation of ST(In)"});
    ReadTlSheet();
    ReadIlSheet();
    ReadAlphaSheet();
    ReadStTlSheet();
    ReadPanelDlfSheet();
    ReadSipDlfSheet();
}

void CExcelTlLimit::ReadPairSheet(const char* sheet, const char* const headers[4],
                                  CVmUnfixVecFunc* (CTRELVAProject::*limits)(int), double noUpper, double noLower,
                                  bool lossFactor) {
    // The sheet was required by ReadWorkbook; if it still cannot be activated, it is skipped.
    if (!m_Excel.ActivateSheetByName(sheet)) return;
    CVmUnfixVecFunc* upper = (m_pProject->*limits)(1);
    CVmUnfixVecFunc* lower = (m_pProject->*limits)(0);
    // NaN stands for a value the project lacks: it equals nothing, so the cell always counts as
    // changed.
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    WalkBlocks(BandCount() + 3, [&](int part, int row) {
        ExpectHeaders(row + 1, kColB, headers, 4);
        dialogs::sheets::ExpectBands(m_Excel, *m_pProject, row + 2, kColB);
        for (int b = 0; b < BandCount(); ++b) {
            const int r = row + 2 + b;
            const double storedUpper = At(upper, b, part, kNone), storedLower = At(lower, b, part, kNone);
            // The read value goes through KeptLimit, so an untouched cell keeps the stored value
            // and `changed` below stays false for it.
            BandLimit u{KeptLimit(lossFactor ? ReadLossLimit(r, 4, noUpper) : ReadLimit(r, 4, noUpper), storedUpper,
                                  lossFactor, noUpper),
                        false, storedUpper};
            BandLimit l{KeptLimit(lossFactor ? ReadLossLimit(r, 5, noLower) : ReadLimit(r, 5, noLower), storedLower,
                                  lossFactor, noLower),
                        false, storedLower};
            u.changed = u.value != storedUpper;
            l.changed = l.value != storedLower;
            // OrderBand may pin an untouched limit to its shown value or throw; column E holds the
            // lower limit, D the upper.
            OrderBand(r, 5, u, l, lossFactor);
            // Only bands and parts the project's functions hold are queued; other rows are checked
            // but not stored.
            if (upper && b < upper->GetDataCount() && part < upper->GetSubsystemCount())
                Store(upper->DataValue(b, part), u.value);
            if (lower && b < lower->GetDataCount() && part < lower->GetSubsystemCount())
                Store(lower->DataValue(b, part), l.value);
        }
    });
}

void CExcelTlLimit::ReadTlSheet() {
    ReadPairSheet("TL", kTlHeaders, &CTRELVAProject::GetPartsTlLimits, model::kNoUpperLevel, model::kNoLowerLevel,
                  false);
}

void CExcelTlLimit::ReadStTlSheet() {
    ReadPairSheet("ST(In)-Panel TL", kStTlHeaders, &CTRELVAProject::GetStTlLimits, model::kNoUpperLevel,
                  model::kNoLowerLevel, false);
}

void CExcelTlLimit::ReadPanelDlfSheet() {
    ReadPairSheet("Dissipation of Panel", kPanelHeaders, &CTRELVAProject::GetPanelDlfLimits,
                  model::kNoUpperLossFactor, model::kNoLowerLossFactor, true);
}

void CExcelTlLimit::StoreAt(CVmUnfixVecFunc* f, int band, const std::vector<int>& columns, double value) {
    // No function, or a band beyond its data, stores nothing; columns beyond its subsystems are
    // skipped one by one.
    if (!f || band >= f->GetDataCount()) return;
    for (int column : columns)
        if (column < f->GetSubsystemCount()) Store(f->DataValue(band, column), value);
}

template <class StoreSide>
void CExcelTlLimit::ReadSideBlocks(const char* sheet, bool il, StoreSide store) {
    if (!m_Excel.ActivateSheetByName(sheet)) return;
    CProcess* base = Base();
    // The part index comes from the id, and the side blocks' height matches WriteSideBlocks.
    WalkBlocks(BandCount() + 4, [&](int g, int row) {
        const TAG_PARTSGROUP* group = m_pProject->GetPart(g);
        for (int side = 0; side < 2; ++side) {
            const int col = kColB + side * kSideOffset;
            ExpectHeaders(row + 2, col, il ? kIlHeaders : kAlphaHeaders, il ? 4 : 3);
            dialogs::sheets::ExpectBands(m_Excel, *m_pProject, row + 3, col);
            // What the export wrote for the side: its limits over the side's cavities.
            std::vector<double> upper, lower;
            if (il) {
                // The export's side limits are computed again from the current project, so a cell
                // equal to them is recognised as left alone.
                Calc().CalcIlLimits(upper, side, g, 1);
                Calc().CalcIlLimits(lower, side, g, 0);
            } else {
                Calc().CalcAcUpperLimits(upper, side, g);
            }
            const auto written = [](const std::vector<double>& values, int b) {
                return b < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(b)]
                                                           : std::numeric_limits<double>::quiet_NaN();
            };
            // The side's limits are read once, whatever cavities take them. A
            // cell that holds what the export wrote for the side (the mean of
            // its cavities, all its digits) was left alone: each cavity keeps its own
            // value, which the mean may not even be.
            std::vector<SideLimit> limits;
            for (int b = 0; b < BandCount(); ++b) {
                const int r = row + 3 + b;
                // Upper and lower start unset, meaning each cavity keeps its own value; row and
                // upper column name the cell if StoreIlSide refuses.
                SideLimit limit{{}, {}, r, col + 2};
                if (il) {
                    BandLimit u{ReadLimit(r, col + 2, model::kNoUpperLevel), false,
                                WrittenLimit(written(upper, b), false, model::kNoUpperLevel)};
                    BandLimit l{ReadLimit(r, col + 3, model::kNoLowerLevel), false,
                                WrittenLimit(written(lower, b), false, model::kNoLowerLevel)};
                    // Changed means the cell no longer holds what the export wrote for the side;
                    // `held` is that written value, not any cavity's own.
                    u.changed = !text::LeftAsWrittenNumber(u.value, u.held);
                    l.changed = !text::LeftAsWrittenNumber(l.value, l.held);
                    const double readUpper = u.value, readLower = l.value;
                    OrderBand(r, col + 3, u, l, false);
                    // A limit left alone that pinned the band is the side's limit now.
                    if (u.changed || u.value != readUpper) limit.upper = u.value;
                    if (l.changed || l.value != readLower) limit.lower = l.value;
                } else {
                    // An empty cell reads as no absorption limit; only a changed cell is clamped
                    // and stored.
                    const double u = ReadLimit(r, col + 2, model::kNoUpperAbsorption);
                    if (!text::LeftAsWrittenNumber(u, workbook::XlsxWrittenNumber(written(upper, b))))
                        limit.upper = ClampedAlpha(r, col + 2, u);
                }
                limits.push_back(limit);
            }
            for (int c : side ? group->backCavities : group->frontCavities) {
                // Every cavity of the side takes the side's limits at the part's columns of its Base function.
                const TAG_SUBSYSTEM* cavity = m_pProject->GetCavity(c);
                const CVmUnfixVecFunc* values =
                    !cavity || !base ? nullptr : il ? base->FindIL(cavity->name) : base->FindAC(cavity->name);
                if (!values) continue;
                std::vector<int> columns;
                std::vector<double> areas;
                // The part's columns in the cavity's function; the limits are stored at those
                // columns.
                GetPartSubsystemColumns(columns, areas, *values, g);
                for (int b = 0; b < BandCount(); ++b) store(c, b, columns, limits[static_cast<std::size_t>(b)]);
            }
        }
    });
}

void CExcelTlLimit::StoreIlSide(int cavity, int band, const std::vector<int>& columns, const SideLimit& limit) {
    CVmUnfixVecFunc* upper = m_pProject->GetIlLimits(cavity, 1);
    CVmUnfixVecFunc* lower = m_pProject->GetIlLimits(cavity, 0);
    // Both limits were read and ordered by OrderBand, so they are stored without checking the
    // cavities.
    if (limit.upper && limit.lower) {
        StoreAt(upper, band, columns, *limit.upper);
        StoreAt(lower, band, columns, *limit.lower);
        return;
    }
    // One limit changed: the other stays the cavity's own, and the two must
    // still be in order.
    for (int column : columns) {
        // With one limit set, each column pairs it with the cavity's own other limit: an upper of
        // 30 against a cavity's lower of 35 is refused, naming the upper cell and 35.
        const double u = limit.upper ? *limit.upper : At(upper, band, column, model::kNoUpperLevel);
        const double l = limit.lower ? *limit.lower : At(lower, band, column, model::kNoLowerLevel);
        if (l > u) {
            const TAG_SUBSYSTEM* record = m_pProject->GetCavity(cavity);
            dialogs::sheets::Throw(
                m_Excel, dialogs::sheets::CellMessage(m_Excel, limit.row, limit.upper ? limit.upperCol : limit.upperCol + 1,
                                                      IDS_LIMIT_SIDE_OUT_OF_ORDER) +
                             dialogs::sheets::AdviceLine(IDS_LIMIT_CAVITY_HOLDS,
                                                         {text::CutForMessage(record ? record->name : std::string()),
                                                          workbook::FormatNumber(limit.upper ? l : u)}));
        }
    }
    // With neither set, nothing is stored and each cavity keeps both of its limits.
    if (limit.upper) StoreAt(upper, band, columns, *limit.upper);
    if (limit.lower) StoreAt(lower, band, columns, *limit.lower);
}

void CExcelTlLimit::ReadIlSheet() {
    ReadSideBlocks("IL", true, [this](int c, int b, const std::vector<int>& columns, const SideLimit& limit) {
        StoreIlSide(c, b, columns, limit);
    });
}

void CExcelTlLimit::ReadAlphaSheet() {
    ReadSideBlocks("Alpha", false, [this](int c, int b, const std::vector<int>& columns, const SideLimit& limit) {
        // Only a changed upper limit is stored, into each cavity's own absorption limits at the
        // part's columns.
        if (limit.upper) StoreAt(m_pProject->GetAcLimits(c), b, columns, *limit.upper);
    });
}

void CExcelTlLimit::ReadSipDlfSheet() {
    if (!m_Excel.ActivateSheetByName("Dissipation of ST(In)")) return;
    ExpectHeaders(3, kColB, kSipHeaders, 4);
    CVmFunc* upper = m_pProject->GetSipDlfLimits(1);
    CVmFunc* lower = m_pProject->GetSipDlfLimits(0);
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    const int bands = BandCount();
    // The first band rows must be the project's bands; the loop below reads from them.
    dialogs::sheets::ExpectBands(m_Excel, *m_pProject, 4, kColB);
    // A further block of band rows may follow; text below the table that is
    // not one (a note) is no block.
    for (int row = 4; bands > 0 && row < kLastRow; row += bands) {
        // Reading stops at the first block after the first that does not hold the bands, so a note
        // below the table is not read.
        if (row > 4 && !dialogs::sheets::HoldsBands(m_Excel, *m_pProject, row, kColB)) break;
        for (int b = 0; b < bands && row + b < kLastRow; ++b) {
            const double storedUpper = upper && b < upper->GetDataCount() ? upper->DataValue(b) : kNone;
            const double storedLower = lower && b < lower->GetDataCount() ? lower->DataValue(b) : kNone;
            BandLimit u{KeptLimit(ReadLossLimit(row + b, 4, model::kNoUpperLossFactor), storedUpper, true,
                                  model::kNoUpperLossFactor),
                        false, storedUpper};
            BandLimit l{KeptLimit(ReadLossLimit(row + b, 5, model::kNoLowerLossFactor), storedLower, true,
                                  model::kNoLowerLossFactor),
                        false, storedLower};
            u.changed = u.value != storedUpper;
            l.changed = l.value != storedLower;
            // Loss-factor limits are refused when crossed, exactly as on the part sheets; column E
            // holds the lower limit.
            OrderBand(row + b, 5, u, l, true);
            if (upper && b < upper->GetDataCount()) Store(upper->DataValue(b), u.value);
            if (lower && b < lower->GetDataCount()) Store(lower->DataValue(b), l.value);
        }
    }
}
