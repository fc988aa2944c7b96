#include "dialogs/excel/CExcelLeakWeight.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/elements/CVmVecFunc.h"

#include <map>

namespace {

constexpr int kLastColumn = 255;

std::vector<int> LeaksOfGroup(CTRELVAProject* project, int group) {
    std::vector<int> leaks;
    CProjectManager(project).GetLeaksOfPartsGroup(group, leaks);
    return leaks;
}

}  // namespace

void CExcelLeakWeight::WriteWorkbook() {
    for (int group = 0; group < m_pProject->GetPartCount(); ++group) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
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
        if (!weights) continue;
        for (int b = 0; b < BandCount() && b < weights->GetDataCount(); ++b)
            WriteWeight(4 + b, col, weights->DataValue(b, leaks[i]));
    }
}

void CExcelLeakWeight::ReadWorkbook() {
    for (int group = 0; group < m_pProject->GetPartCount(); ++group) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
        if (!part->calcFlag || !m_Excel.ActivateSheetByName(part->id.c_str())) continue;
        if (m_Excel.GetCellText(2, 2) != part->id) continue;
        ReadLeakTable(group);
    }
}

void CExcelLeakWeight::ReadLeakTable(int group) {
    CVmVecFunc* weights = m_pProject->GetPartLeakWeights(group);
    if (!weights) return;
    // The group's leaks of each name, in export order.
    std::map<std::string, std::vector<int>> byName;
    for (int leak : LeaksOfGroup(m_pProject, group)) byName[m_pProject->GetLeak(leak)->name].push_back(leak);
    std::map<std::string, size_t> seen;
    for (int col = 3; col <= kLastColumn; ++col) {
        const std::string header = m_Excel.GetCellText(3, col);
        if (header.empty()) break;
        const auto found = byName.find(header);
        if (found == byName.end()) continue;
        const size_t n = seen[header]++;
        if (n >= found->second.size()) continue;
        const int leak = found->second[n];
        for (int b = 0; b < BandCount() && b < weights->GetDataCount(); ++b)
            weights->DataValue(b, leak) = ReadWeight(4 + b, col);
    }
}
