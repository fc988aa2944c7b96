// The parts-weight workbook: one sheet per part (a run of the editor's rows
// with one leading group), named by the group identifier. B2/C2 the group's
// identifier and name, row 3 "Freq.[Hz]" and "TL", the TL weight from row 4;
// below an empty row one "Freq.[Hz]" header row and one column per row of the
// part with its cavity's name and the cavity weight of the row's leading group.
#pragma once

#include "dialogs/excel/CExcelPartsBook.h"

class CExcelPartsWeight : public CExcelPartsBook {
public:
    CExcelPartsWeight() : CExcelPartsBook(dialogs::RowKey::Cavity) {}

    void ReadTlTable(int group);
    void ReadWeightTable(int group);
    void StoreTl(int group, const std::vector<double>& values);

protected:
    void WriteWorkbook() override { WritePartSheets(); }
    void ReadWorkbook() override;
    std::string BaseName() const override { return "PartsWeight"; }
    void WriteTlTable(int group) override;
    bool WriteWeightTable(const COMMONPART& row, int col) override;
    void StoreWeights(const COMMONPART& row, const std::vector<double>& values) override;
};
