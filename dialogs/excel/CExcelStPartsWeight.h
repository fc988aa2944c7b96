// The structure-borne parts weight workbook. One sheet per part (a run of the
// editor's rows with one leading group), named by the group identifier:
// B2/C2 identifier and name; row 3 "Freq.[Hz]", "TL", "Dissipation of Panel"
// with the band rows below; "ST(In)-Panel TL" two rows under the last band;
// then a "Freq.[Hz]" header row with one column per row of the part (its
// plate's name, the part-plate weight of the row's leading group). The last
// sheet "ST(In)" holds the plate weight of every structural input plate
// (the left ones of left/right pairs left out in mirror mode).
//
// The read-back takes the TL and panel columns, the plate columns and
// "ST(In)" (in mirror mode also into the partner plates), each only while its
// headers and frequency column still hold what the export wrote.
#pragma once

#include "dialogs/excel/CExcelPartsBook.h"

class CExcelStPartsWeight : public CExcelPartsBook {
public:
    CExcelStPartsWeight() : CExcelPartsBook(dialogs::RowKey::Plate) {}

protected:
    void WriteWorkbook() override;
    void ReadWorkbook() override;
    std::string BaseName() const override { return "StPartsWeight"; }
    void WriteTlTable(int group) override;
    bool WriteWeightTable(const COMMONPART& row, int col) override;
    void StoreWeights(const COMMONPART& row, const std::vector<double>& values) override;

private:
    void WriteInputSheet();
    void ReadPartSheet(int group);
    void ReadInputSheet();
    // The input plates of the "ST(In)" sheet, in column order.
    std::vector<int> ExportedInputPlates() const;
};
