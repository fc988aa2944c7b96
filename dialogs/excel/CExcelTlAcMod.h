// The TL/AC modification import: each worksheet of a workbook the user picks
// becomes a new manual case under the starting process, with the sheet's
// part TL, cavity IL, absorption, ST(In)-panel TL and damping values written
// into its result functions, and is calculated like any manual case under
// the progress window.
//
// A sheet holds tags in column A ("#TL", "#IL", "#AC", "#STTL", "#SIP",
// "#PANEL"; "#END" ends the sheet); a tag row names the part in column B and
// the cavity or plate in column D; its data rows follow with the band
// frequency in column B and the value in column C, up to the first row whose
// frequency is not above 0. A sheet with "#IL" before "#END" gives a manual
// IL case (its "#TL" blocks are ignored), any other a manual TL case.
//
// Numbers are whole cells in the C locale ("30,5" is no number). Before any
// case is made the whole workbook is checked: every block naming something
// the project does not have, every data row whose frequency is no number or
// no band, or whose value is empty, no number or (damping) not above 0, every
// text in column A that is a tag but for its case or blanks, a "#TL" on an IL
// sheet and data left below a block that an empty row ended are listed to the
// user, who may import the rest or nothing. A workbook with no value to
// import is refused and makes no case. Skipped blocks and rows are also
// recorded in the error list, which lives as long as the import object.
// Cases made before a later sheet fails stay in the tree, shown, and the
// project is marked modified.
#pragma once

#include "dialogs/excel/CExcelWrapper.h"

#include <string>
#include <vector>

class CProcess;
class CTRELVACalc;
class CTRELVAProject;
class CVmUnfixVecFunc;

class CExcelTlAcMod {
public:
    // One skipped block or data row: the worksheet row, the block's code
    // (95 TL, 97 AC, 112 IL, 121 ST(In)-panel TL, 119 damping) and its texts.
    struct MODERROR {
        int row = 0;
        int code = 0;
        std::string text1, text2, text3;
    };

    CExcelTlAcMod();
    // Closes the progress window and ends the spreadsheet session.
    virtual ~CExcelTlAcMod();
    CExcelTlAcMod(const CExcelTlAcMod&) = delete;
    CExcelTlAcMod& operator=(const CExcelTlAcMod&) = delete;

    // The whole import under the starting process: 1 when every sheet was
    // read and calculated, 0 when it failed (after its message), and
    // CProjectManager::kDeclined where the user chose to stop before any
    // case was made (the file dialog cancelled, No at the skipped cells):
    // no failure, and nothing changed.
    int Import(CProcess* start);

    const std::vector<MODERROR>& Errors() const { return m_Errors; }

    // The steps of the import (public for the tests).
    bool OpenExcelFile();
    bool ImportSheet(const std::string& sheetName);
    bool HasIlTag() const;
    void ScanSheet(CProcess* process);
    // One block each; the row that ended it.
    int ReadTlBlock(int row, CProcess* process);
    int ReadIlBlock(int row, CProcess* process);
    int ReadAcBlock(int row, CProcess* process);
    int ReadStTlBlock(int row, CProcess* process);
    int ReadSipBlock(int row, CProcess* process);
    int ReadPanelBlock(int row, CProcess* process);
    // The check before any case is made: false (after its message) when the
    // workbook has nothing to import or the user declines the skipped cells.
    bool CheckWorkbook();
    // Whether the user stopped the import at the file dialog or the question.
    bool Declined() const { return m_Declined; }
    // What the check listed, one line per skipped block, row or cell.
    const std::vector<std::string>& Skipped() const { return m_Skipped; }
    void ApplyAcValue(CProcess* process, int band, double value, const std::string& cavity,
                      const std::vector<int>& columns, const std::vector<double>& areas);
    double GetMeanAc(int band, const std::string& cavity, const std::vector<int>& columns,
                     const std::vector<double>& areas) const;
    double CalcCavityAlpha(int band, int cavity, const CVmUnfixVecFunc& ac) const;
    static double SumAreas(const std::vector<double>& areas);
    void AddError(int row, int code, const std::string& text1, const std::string& text2 = {},
                  const std::string& text3 = {});

    // The last row a tag is looked for in and the last data row of a block.
    static constexpr int kLastTagRow = 65536;
    static constexpr int kLastDataRow = 65535;

private:
    // One data row of a block: its band and value (false: the block ends).
    struct DataRow {
        int row = 0;
        int band = -1;      // -1: no band of the project (skipped)
        bool valid = false; // the value is a finite number
        double value = 0.0;
    };
    // Reads the block's data rows below the tag row and hands each row with a
    // band to `apply`; rows without a finite value (or, `positive`, one not
    // above 0) are recorded with the block's code, text1 and text3, and the
    // cell's text as text2. Returns the row that ended the block.
    template <class Apply>
    int ForEachDataRow(int tagRow, int code, const std::string& text1, const std::string& text3, bool positive,
                       Apply apply);
    // A block of a part towards a cavity ("#IL", "#AC"): `find` gives the
    // cavity's function (null when the case has none), `apply(function,
    // cavity, columns, areas, band, value)` stores a row's value in the
    // part's columns of it. Skipped, naming the part or the cavity, when
    // either is missing.
    template <class Find, class Apply>
    int ReadPartCavityBlock(int row, int code, Find find, Apply apply);
    bool ImportSheets();
    // Records a skipped block whose name in `missingCol` the project lacks;
    // the row that ends its data rows.
    int SkipBlock(int row, int code, const std::string& text1, const std::string& text3, int missingCol);
    // While checking: one line for the cell (sheet, cell, text) with the reason's message.
    void Skip(int row, int col, int reason);
    std::string Cell(int row, int col) const { return m_Excel.GetCellText(row, col); }

    CTRELVAProject* m_pProject = nullptr;
    CProcess* m_pStart = nullptr;
    CExcelWrapper m_Excel;
    std::vector<MODERROR> m_Errors;
    // The engine of the sheet being read (its ST(In)-panel TL and damping averages).
    CTRELVACalc* m_pCalc = nullptr;
    // The check reads every sheet without writing into a case.
    bool m_DryRun = false;
    int m_Values = 0;
    std::vector<std::string> m_Skipped;
    bool m_Declined = false;
};
