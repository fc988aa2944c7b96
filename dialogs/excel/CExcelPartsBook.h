// What the parts and structure-borne parts workbooks share: the editor's rows
// and mirror flag (handed over before each export), one sheet per part of the
// rows with one column per row, and the read-back of such columns by their
// subsystems' names. In mirror mode the left rows of left/right pairs are not
// exported, and a column read back is stored into the hidden partner row too,
// so the pair stays equal as the editor's own store keeps it.
#pragma once

#include "dialogs/CommonPart.h"
#include "dialogs/excel/CExcelWeightBook.h"

#include <string>
#include <vector>

class CExcelPartsBook : public CExcelWeightBook {
public:
    explicit CExcelPartsBook(dialogs::RowKey key) : m_Key(key) {}

    void SetRows(const CommonPartList* rows, bool mirror) {
        m_pRows = rows;
        m_Mirror = mirror;
    }

    bool IsMirroredEntry(int group, int subsystem, int side) const;
    // In mirror mode, the values of a column into the hidden partner row.
    void StoreSymmetricWeights(int group, int subsystem, const std::vector<double>& values);

protected:
    const CommonPartList& Rows() const;
    bool IsMirror() const { return m_Mirror; }

    // One sheet per part of the rows, named by the leading group's id: the
    // part's table, then one column per row shown from column C on.
    void WritePartSheets();
    virtual void WriteTlTable(int group) = 0;
    // The row's column; false when the row has none (the column stays free).
    virtual bool WriteWeightTable(const COMMONPART& row, int col) = 0;
    // The leading groups that get a sheet, in sheet order (rows hidden in
    // mirror mode left out), and the rows of a group that get a column.
    std::vector<int> ExportedGroups() const;
    std::vector<const COMMONPART*> ExportedRows(int group) const;
    // The sheet names the export wrote: the groups' ids.
    std::vector<std::string> ExportedSheets() const;
    // The row columns of the current part sheet, as the export wrote them:
    // each header in `headerRow` from C on must still name its row's
    // subsystem (and the one after the last be empty), and column B below
    // must hold the bands; each column's band values go to every row of the
    // group at that subsystem.
    void ReadWeightColumns(int group, int headerRow);
    virtual void StoreWeights(const COMMONPART& row, const std::vector<double>& values) = 0;

private:
    dialogs::RowKey m_Key;
    const CommonPartList* m_pRows = nullptr;
    bool m_Mirror = false;
};
