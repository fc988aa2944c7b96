// The target-cavity weight workbook: one sheet "Target Cavity"; B2
// "Freq.[Hz]", one column per target cavity named in row 2, the band rows
// from row 3. On read-back any cavity of the project named in row 2 is stored;
// a name that is no cavity, or a frequency cell moved, refuses the workbook.
#pragma once

#include "dialogs/excel/CExcelWeightBook.h"

class CExcelTargetCavityWeight : public CExcelWeightBook {
public:
    using CExcelWeightBook::CExcelWeightBook;

protected:
    void WriteWorkbook() override;
    void ReadWorkbook() override;
    std::string BaseName() const override { return "TargetCavityWeight"; }
};
