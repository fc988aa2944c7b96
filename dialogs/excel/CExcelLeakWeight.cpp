/*
 * Writes leak weights into a workbook with one sheet per selected group that has leaks, and reads
 * a saved workbook back into the project's part leak weights. Export and read-back walk the groups
 * in the same order and both take their leaks from LeaksOfGroup. So a column's position names the
 * same leak on both sides.
 */
#include "dialogs/excel/CExcelLeakWeight.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/elements/CVmVecFunc.h"


namespace {

// Asks the project manager for the group's leak indices. Export and read-back both call this, so
// they share one column order.
std::vector<int> LeaksOfGroup(CTRELVAProject* project, int group) {
    std::vector<int> leaks;
    CProjectManager(project).GetLeaksOfPartsGroup(group, leaks);
    return leaks;
}

}  // namespace

void CExcelLeakWeight::WriteWorkbook() {
    for (int group = 0; group < m_pProject->GetPartCount(); ++group) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
        // A group not selected for calculation, or one without leaks, gets no sheet; ReadWorkbook
        // skips the same groups.
        if (!part->calcFlag) continue;
        const std::vector<int> leaks = LeaksOfGroup(m_pProject, group);
        if (leaks.empty()) continue;
        m_Excel.AddSheet(part->id.c_str(), m_Excel.GetSheetCount());
        m_Excel.SetCellText(2, 2, part->id);
        m_Excel.SetCellText(2, 3, part->name);
        WriteLeakTable(group, leaks);
    }
}

void CExcelLeakWeight::WriteLeakTable(int group, const std::vector<int>& leaks) {
    m_Excel.SetCellText(3, 2, "Freq.[Hz]");
    m_Excel.SetColumnWidth(2, 10);
    WriteFrequencies(4);
    const CVmVecFunc* weights = m_pProcess->GetPartLeakWeights(group);
    for (size_t i = 0; i < leaks.size(); ++i) {
        const int col = 3 + static_cast<int>(i);
        m_Excel.SetCellText(3, col, m_pProject->GetLeak(leaks[i])->name);
        m_Excel.SetColumnWidth(col, 20);
        // Without weights the sheet still gets its leak headings, with the band cells left empty.
        if (!weights) continue;
        // Writes only as many band rows as both the band count and the weights' data count allow:
        // with 20 bands and 18 values, rows 4 to 21 are written.
        for (int b = 0; b < BandCount() && b < weights->GetDataCount(); ++b)
            WriteWeight(4 + b, col, weights->DataValue(b, leaks[i]));
    }
}

void CExcelLeakWeight::ReadWorkbook() {
    std::vector<int> groups;
    std::vector<std::string> exported;
    for (int group = 0; group < m_pProject->GetPartCount(); ++group) {
        if (!m_pProject->GetPart(group)->calcFlag || LeaksOfGroup(m_pProject, group).empty()) continue;
        groups.push_back(group);
        exported.push_back(m_pProject->GetPart(group)->id);
    }
    ExpectSheets(exported);
    for (int group : groups) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
        // A sheet the user deleted keeps its weights.
        if (!m_Excel.ActivateSheetByName(part->id.c_str())) continue;
        ExpectText(2, 2, part->id);
        ExpectText(3, 2, "Freq.[Hz]");
        ExpectBands(4);
        ReadLeakTable(group);
    }
}

void CExcelLeakWeight::ReadLeakTable(int group) {
    // The columns as exported: one per leak of the group, named by the leak
    // (names repeat across plates, so only the position tells them apart).
    const std::vector<int> leaks = LeaksOfGroup(m_pProject, group);
    for (size_t i = 0; i < leaks.size(); ++i) {
        const int col = 3 + static_cast<int>(i);
        ExpectText(3, col, m_pProject->GetLeak(leaks[i])->name);
        StoreWeightColumn(m_pProject->GetPartLeakWeights(group), leaks[i], ReadWeightColumn(4, col));
    }
    // Any header in the column after the last leak means columns were added, and the workbook is
    // refused.
    ExpectText(3, 3 + static_cast<int>(leaks.size()), "");
}
