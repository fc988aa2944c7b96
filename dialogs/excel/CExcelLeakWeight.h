// The leak-weight workbook: one sheet per parts group that is selected for
// calculation and has leaks on its plates, named by the group identifier;
// B2/C2 the group's identifier and name, row 3 "Freq.[Hz]" and one column per
// leak of the group (its plates in the group's order, each plate's leaks in
// leak-table order), the band rows from row 4.
//
// Leak names repeat across plates, so a column is read by its position in
// that export order, and only while every header, the group identifier and
// the frequency column still hold what the export wrote (else the workbook is
// refused, naming the cell). A sheet the user deleted keeps its weights.
#pragma once

#include "dialogs/excel/CExcelWeightBook.h"

#include <vector>

class CExcelLeakWeight : public CExcelWeightBook {
public:
    using CExcelWeightBook::CExcelWeightBook;

    void WriteLeakTable(int group, const std::vector<int>& leaks);
    void ReadLeakTable(int group);

protected:
    void WriteWorkbook() override;
    void ReadWorkbook() override;
    std::string BaseName() const override { return "LeakWeight"; }
};
