// What the weight workbooks share: the export of a process's weights into a
// new workbook shown in the user's spreadsheet program, and the read-back of
// the saved workbook into the project's Base weights. A weight workbook
// derives from it and writes and reads its own sheets.
//
// Export (ExportToExcel): the process given, or the Base; the workbook is
// written by WriteWorkbook, checked and shown. A sheet name the workbook
// cannot take ends the export with a message naming it and 2151; no program
// to show it gives 2171 with the file's place (the export stands). Read-back
// (CloseExcel, only when the Base was exported): a workbook not saved since
// the export gives message 2231 with Retry, which reads the same file again,
// and Cancel, which reads nothing; otherwise ReadWorkbook reads the whole
// workbook, and only then are the weights stored and the main document
// marked modified. A header or frequency cell that no longer holds what the
// export wrote, a renamed sheet, or a weight cell that is neither empty nor a
// number refuses the workbook with a message naming sheet and cell: nothing
// is stored, and the workbook stays shown for the user to correct and have
// read again; so does a saved file that cannot be read at all (damaged,
// encrypted, refused by the reader process), for the user to save anew.
// Both return false on every failure path.
#pragma once

#include "dialogs/excel/CExcelWrapper.h"

#include <string>
#include <vector>

class CProcess;
class CVmVecFunc;
class CTRELVAProject;

class CExcelWeightBook {
public:
    // Bound to the main document's project.
    CExcelWeightBook();
    explicit CExcelWeightBook(CTRELVAProject* project) : m_pProject(project) {}
    virtual ~CExcelWeightBook();

    CExcelWeightBook(const CExcelWeightBook&) = delete;
    CExcelWeightBook& operator=(const CExcelWeightBook&) = delete;

    bool ExportToExcel(CProcess* process);
    bool CloseExcel();
    // The last CloseExcel refused the workbook, or could not read it (a
    // damaged or encrypted save): it is still shown, and the next CloseExcel
    // reads the same file again (the user's correction or new save).
    bool WasRefused() const { return m_Refused; }

    CExcelWrapper& Excel() { return m_Excel; }
    CProcess* ExportedProcess() const { return m_pProcess; }

protected:
    virtual void WriteWorkbook() = 0;
    // Reads the whole workbook, storing through StoreWeightColumn; throws
    // dialogs::sheets::Refused for a workbook it does not take.
    virtual void ReadWorkbook() = 0;
    // The file name the workbook is shown under ("LeakWeight").
    virtual std::string BaseName() const = 0;

    // Column B from `firstRow` on: the band frequencies, one row per band.
    void WriteFrequencies(int firstRow);
    // A weight as a number cell: "0.00", or "0.00E+00" for a small non-zero one.
    void WriteWeight(int row, int col, double value);
    // A weight cell read back: empty reads 0; a cell that is no number
    // refuses the workbook. A negative value is made 0 when it is stored.
    double ReadWeight(int row, int col) const;
    // The current sheet holds the text the export wrote in the cell, and its
    // column B the band frequencies from `firstRow` on (else refused).
    void ExpectText(int row, int col, const std::string& expected) const;
    void ExpectBands(int firstRow) const;
    // Refuses a workbook in which a sheet of these names was renamed.
    void ExpectSheets(const std::vector<std::string>& exported);
    int BandCount() const;
    // One weight column of a function, band rows from `firstRow` on (nothing
    // for a missing function or column).
    void WriteWeightColumn(int firstRow, int col, const CVmVecFunc* weights, int column);
    // The band values of a column from `firstRow` on, read as ReadWeight does.
    std::vector<double> ReadWeightColumn(int firstRow, int col) const;
    // Band values for one column of a function (nothing for a missing one),
    // stored when the whole workbook has been read. A value that is what the
    // export wrote for the weight the column holds now keeps that weight with
    // all its digits (a cell holds 16); any other is stored, a negative one as 0.
    void StoreWeightColumn(CVmVecFunc* weights, int column, const std::vector<double>& values);

    CTRELVAProject* m_pProject = nullptr;
    CProcess* m_pProcess = nullptr;
    CExcelWrapper m_Excel;

private:
    struct PendingColumn {
        CVmVecFunc* weights;
        int column;
        std::vector<double> values;
    };
    std::vector<PendingColumn> m_Pending;
    bool m_Refused = false;
};
