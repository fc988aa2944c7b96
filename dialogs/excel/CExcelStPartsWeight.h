// The structure-borne parts weight workbook. One sheet per part (a run of the
// editor's rows with one leading group), named by the group identifier:
// B2/C2 identifier and name; row 3 "Freq.[Hz]", "TL", "Dissipation of Panel"
// with the band rows below; "ST(In)-Panel TL" two rows under the last band;
// then a "Freq.[Hz]" header row with one column per row of the part (its
// plate's name, the part-plate weight of the row's leading group). The last
// sheet "ST(In)" holds the plate weight of every structural input plate.
//
// The read-back takes the TL column and, when its header is still
// "Dissipation of Panel", the panel column; the plate columns by their
// plates' names. In mirror mode the left plates of left/right pairs are left
// out, and their partners' columns are stored for them too.
#pragma once

#include "dialogs/CommonPart.h"
#include "dialogs/excel/CExcelWeightBook.h"

#include <string>
#include <vector>

class CExcelStPartsWeight : public CExcelWeightBook {
public:
    using CExcelWeightBook::CExcelWeightBook;

    void SetRows(const CommonPartList* rows, bool mirror) {
        m_pRows = rows;
        m_Mirror = mirror;
    }

    bool IsMirroredEntry(int group, int plate, int side) const;
    int FindEntry(int group, const std::string& plateName) const;
    void StoreSymmetricWeights(int group, int plate, const std::vector<double>& values);

protected:
    void WriteWorkbook() override;
    void ReadWorkbook() override;
    std::string BaseName() const override { return "StPartsWeight"; }

private:
    const CommonPartList& Rows() const;
    void WriteTlTable(int group);
    void WriteInputSheet();
    void ReadPartSheet(int group);
    void ReadInputSheet();
    // Band values into "Parts Plate Weights" of every member of a row at its plate.
    void StorePlateWeights(const COMMONPART& row, const std::vector<double>& values);

    const CommonPartList* m_pRows = nullptr;
    bool m_Mirror = false;
};
