/*
 * Writes and reads back the target-cavity weight workbook on one sheet. Writing lists the
 * project's target cavities from column C, filling the band rows from row 3 with the process's
 * target-cavity weight. Reading accepts any cavity of the project named in row 2, in any column
 * order, up to the first empty header or column 255.
 */
#include "dialogs/excel/CExcelTargetCavityWeight.h"

#include "dialogs/excel/SheetCheck.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/elements/CVmVecFunc.h"
#include "resources/resource.h"

namespace {
constexpr const char* kSheet = "Target Cavity";
constexpr int kLastColumn = 255;
}  // namespace

void CExcelTargetCavityWeight::WriteWorkbook() {
    m_Excel.AddSheet(kSheet, m_Excel.GetSheetCount());
    m_Excel.SetCellText(2, 2, "Freq.[Hz]");
    m_Excel.SetColumnWidth(2, 10);
    WriteFrequencies(3);
    std::vector<int> targets;
    m_pProject->GetTargetCavities(targets);
    const CVmVecFunc* weights = m_pProcess->GetTargetCavityWeight();
    for (size_t i = 0; i < targets.size(); ++i) {
        const int col = 3 + static_cast<int>(i);
        m_Excel.SetCellText(2, col, m_pProject->GetCavity(targets[i])->name);
        m_Excel.SetColumnWidth(col, 20);
        // Without a target-cavity weight only the names are written and the value cells stay
        // empty.
        if (!weights) continue;
        // The loop stops at the smaller of the band count and the weight's data count. With 12
        // bands and 10 data rows, only rows 3 to 12 get values.
        for (int b = 0; b < BandCount() && b < weights->GetDataCount(); ++b)
            WriteWeight(3 + b, col, weights->DataValue(b, targets[i]));
    }
}

void CExcelTargetCavityWeight::ReadWorkbook() {
    ExpectSheets({kSheet});
    if (!m_Excel.ActivateSheetByName(kSheet)) return;
    ExpectText(2, 2, "Freq.[Hz]");
    ExpectBands(3);
    // Any cavity of the project named in the header row is read; blanks
    // around a name do not make it another cavity's.
    std::vector<std::string> names;
    for (int c = 0; c < m_pProject->GetCavityCount(); ++c) names.push_back(m_pProject->GetCavity(c)->name);
    for (int col = 3; col <= kLastColumn; ++col) {
        const std::string header = m_Excel.GetCellText(2, col);
        // The header row is read only up to its first empty cell, so a gap ends the read-back.
        if (header.empty()) break;
        const int cavity = dialogs::sheets::FindName(names, header);
        // A header that matches no cavity of the project refuses the workbook at that cell.
        if (cavity < 0) dialogs::sheets::Refuse(m_Excel, 2, col, IDS_TLAC_UNKNOWN_NAME);
        StoreWeightColumn(m_pProject->GetTargetCavityWeight(), cavity, ReadWeightColumn(3, col));
    }
}
