// The limits workbook: the optimiser's upper and lower limits beside the Base
// values they bound, in six sheets ("TL", "IL", "Alpha", "ST(In)-Panel TL",
// "Dissipation of Panel", "Dissipation of ST(In)") shown in the user's
// spreadsheet program, and read back into the project's limit functions from
// the saved workbook. Only limits are read; the Base values are there for
// orientation.
//
// A limit that is not set (308 / -307 dB, FLT_MAX / 1e-20 for loss factors)
// is written as an empty cell, and an empty cell reads back as not set. The
// read-back takes the workbook whole or not at all: a limit cell that is no
// number, a negative loss factor, a lower limit above its upper one, or a
// header, id or frequency cell that no longer holds what the export wrote
// stops it with an error naming the sheet and the cell, and no limit changes.
// A limit cell that still holds what the export wrote for its limit (all its
// digits, shown rounded: 57.35 shows "57.4") keeps the limit's stored digits,
// and a number typed in it, the one it shows included, is taken; an
// Alpha limit outside [0, 1] is stored clamped, and such cells are listed in
// one message after the read-back.
//
// The Base TL and the limit functions are looked up at each export and
// read-back: a parts-group change replaces them.
#pragma once

#include "dialogs/excel/CExcelWrapper.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class CProcess;
class CTRELVACalc;
class CTRELVAProject;
class CVmUnfixVecFunc;

class CExcelTlLimit {
public:
    // Bound to the main document's project.
    CExcelTlLimit();
    explicit CExcelTlLimit(CTRELVAProject* project);
    virtual ~CExcelTlLimit();

    CExcelTlLimit(const CExcelTlLimit&) = delete;
    CExcelTlLimit& operator=(const CExcelTlLimit&) = delete;

    // Writes the workbook for the groups selected for calculation and shows
    // it (false, after a message saying why, when it cannot be written).
    bool ExportToExcel();
    // Reads the limits back and ends the session; true at once when nothing
    // is shown. An unsaved workbook asks 2231 (Retry reads the same file
    // again). False after a failure (its text shown), or where the user
    // gave up at 2231 (Declined: no failure); the workbook stays.
    bool ImportFromExcel();
    bool Declined() const { return m_Declined; }
    // Forgets a shown workbook without reading it.
    void CloseExcel();
    bool IsShown() const { return m_Shown; }

    CExcelWrapper& Excel() { return m_Excel; }

    // The sheets, writers and readers (rows and columns 1-based).
    void WriteWorkbook();
    void ReadWorkbook();

    // "D5" of row 5, column 4.
    static std::string CellName(int row, int col);

protected:
    void WriteTlSheet();
    void WriteIlSheet();
    void WriteAlphaSheet();
    void WriteStTlSheet();
    void WritePanelDlfSheet();
    void WriteSipDlfSheet();
    void ReadTlSheet();
    void ReadIlSheet();
    void ReadAlphaSheet();
    void ReadStTlSheet();
    void ReadPanelDlfSheet();
    void ReadSipDlfSheet();

    // A level inside (-307, 308) shown "0.0"; otherwise the cell stays empty.
    void SetCellDb(int row, int col, double value);
    // A loss factor inside (1e-20, FLT_MAX) shown "0.00E+00"; otherwise empty.
    void SetCellExp(int row, int col, double value);
    // An absorption shown "0.00", always.
    void SetCellAlpha(int row, int col, double value);
    // The ST(In)-panel TL of a part at a band over the plates connected to it.
    double CalcStTl(int band, int part, const std::vector<int>& plates);
    // The ST(In) damping per band: the geometric mean over the input plates.
    std::vector<double> CalcSipDlf();

private:
    // The engine of one export (its composites and damping averages).
    CTRELVACalc& Calc();
    CProcess* Base() const;
    int BandCount() const;
    std::vector<int> SelectedParts() const;
    void WriteFrequencies(int firstRow, int col);
    // One part block of the TL-like sheets: id row, header row, bands.
    void WritePartBlock(int row, int part, const char* const headers[4]);
    // The part blocks of a TL-like sheet; `write` takes (first band row, part).
    template <class Write>
    void WritePartBlocks(const char* sheet, const char* const headers[4], Write write);
    template <class Write>
    void WriteSideBlocks(const char* sheet, const char* const headers[4], int headerCount, Write write);
    // The blocks of a TL-like sheet; `read` takes (part, id row). An id that
    // names no part, or a column-B cell below the last block, is refused.
    template <class Read>
    void WalkBlocks(int blockRows, Read read);
    // The upper (D) and lower (E) limits of a TL-like sheet into the project's pair of functions.
    void ReadPairSheet(const char* sheet, const char* const headers[4], CVmUnfixVecFunc* (CTRELVAProject::*limits)(int),
                       double noUpper, double noLower, bool lossFactor);
    // A side's limits of one band row of the IL or Alpha sheet: a value the
    // user changed, none where the cell still holds what the export wrote
    // (the mean of the side's cavities), which leaves each cavity's own value.
    struct SideLimit {
        std::optional<double> upper, lower;
        int row = 0, upperCol = 0;  // the upper limit's cell; the lower one is next to it
    };
    // The IL (il) or Alpha blocks; `store` takes (cavity, band, the part's columns, the side's limits).
    template <class StoreSide>
    void ReadSideBlocks(const char* sheet, bool il, StoreSide store);
    // A limit cell: empty gives `empty`, a number its value, other text is refused.
    double ReadLimit(int row, int col, double empty) const;
    // A loss-factor limit: as ReadLimit, and a negative value is refused.
    double ReadLossLimit(int row, int col, double empty) const;
    // One limit of a band row as read: its value, whether the user changed
    // its cell, and the value the project holds for it (what the export
    // wrote there, all its digits).
    struct BandLimit {
        double value = 0.0;
        bool changed = false;
        double held = 0.0;
    };
    // The band's limits in order. Crossed limits where one cell was changed
    // and the other left alone take that limit as the number its cell shows, as the text file's
    // reader takes a limit kept for its digits: typing 57.4 into the lower
    // cell under an upper that shows 57.4 (and holds 57.35) pins the band at
    // 57.4, in the workbook as in CalcPartsList.txt. Limits still crossed are
    // refused (sentinels never are), naming the cell of the limit the user
    // changed and what the project holds for the other. `lowerCol` is the
    // lower limit's column, the upper one's is before it.
    void OrderBand(int row, int lowerCol, BandLimit& upper, BandLimit& lower, bool lossFactor) const;
    void ExpectHeaders(int row, int col, const char* const headers[4], int count) const;
    // A limit read, stored when the whole workbook has been read.
    void Store(double& target, double value);
    // An Alpha upper limit read: clamped to [0, 1], a clamped cell noted.
    double ClampedAlpha(int row, int col, double value);
    // The one message listing the cells stored otherwise than written.
    void ShowChangedCells() const;
    void StoreAt(CVmUnfixVecFunc* f, int band, const std::vector<int>& columns, double value);
    // The IL limits of a side into one cavity: a changed value to each of the
    // columns, refused where it would stand out of order with the other limit
    // the cavity keeps.
    void StoreIlSide(int cavity, int band, const std::vector<int>& columns, const SideLimit& limit);

    CTRELVAProject* m_pProject = nullptr;
    CExcelWrapper m_Excel;
    std::unique_ptr<CTRELVACalc> m_pCalc;
    std::vector<std::pair<double*, double>> m_Pending;
    std::vector<std::string> m_Changed;  // cells stored otherwise than written, as message lines
    bool m_Shown = false;
    bool m_Declined = false;  // the last read-back: the user gave up at 2231
};
