// The parts-weight workbook: one sheet per part (a run of the editor's rows
// with one leading group), named by the group identifier. B2/C2 the group's
// identifier and name, row 3 "Freq.[Hz]" and "TL", the TL weight from row 4;
// below an empty row one "Freq.[Hz]" header row and one column per row of the
// part with its cavity's name and the cavity weight of the row's leading group.
//
// The editor hands over its rows and the mirror flag before each export. In
// mirror mode the left rows of left/right pairs are left out, and the
// read-back stores a right cavity's column into its hidden partner row too,
// so the pair stays equal as the editor's own store keeps it.
#pragma once

#include "dialogs/CommonPart.h"
#include "dialogs/excel/CExcelWeightBook.h"

#include <string>
#include <vector>

class CExcelPartsWeight : public CExcelWeightBook {
public:
    using CExcelWeightBook::CExcelWeightBook;

    void SetRows(const CommonPartList* rows, bool mirror) {
        m_pRows = rows;
        m_Mirror = mirror;
    }

    void WriteTlTable(int group);
    void WriteWeightTable(const COMMONPART& row, int col);
    void ReadTlTable(int group);
    void ReadWeightTable(int group);
    void StoreTl(int group, const std::vector<double>& values);
    void StoreWeights(const COMMONPART& row, const std::vector<double>& values);
    void StoreSymmetricWeights(int group, int cavity, const std::vector<double>& values);
    bool IsMirroredEntry(int group, int cavity, int side) const;
    int FindEntry(int group, const std::string& cavityName) const;

protected:
    void WriteWorkbook() override;
    void ReadWorkbook() override;
    std::string BaseName() const override { return "PartsWeight"; }

private:
    const CommonPartList& Rows() const;

    const CommonPartList* m_pRows = nullptr;
    bool m_Mirror = false;
};
