#include "dialogs/excel/CExcelPartsWeight.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmVecFunc.h"

namespace {
constexpr int kLastColumn = 255;
const CommonPartList kNoRows;
}  // namespace

using dialogs::RowKey;

const CommonPartList& CExcelPartsWeight::Rows() const { return m_pRows ? *m_pRows : kNoRows; }

bool CExcelPartsWeight::IsMirroredEntry(int group, int cavity, int side) const {
    return dialogs::IsMirroredRow(*m_pProject, Rows(), RowKey::Cavity, group, cavity, side);
}

int CExcelPartsWeight::FindEntry(int group, const std::string& cavityName) const {
    return dialogs::FindNameInList(*m_pProject, Rows(), RowKey::Cavity, group, cavityName);
}

void CExcelPartsWeight::WriteWorkbook() {
    std::string sheetId;
    bool first = true;
    int col = 3;
    for (const COMMONPART& row : Rows()) {
        if (m_Mirror && IsMirroredEntry(row.group, row.cavity, CGfxUtil::kSideLeft)) continue;
        const TAG_PARTSGROUP* part = m_pProject->GetPart(row.group);
        if (first || part->id != sheetId) {
            m_Excel.AddSheet(part->id.c_str(), m_Excel.GetSheetCount());
            WriteTlTable(row.group);
            sheetId = part->id;
            first = false;
            col = 3;
        }
        if (row.cavity < 0) continue;
        WriteWeightTable(row, col++);
    }
}

void CExcelPartsWeight::WriteTlTable(int group) {
    const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
    m_Excel.SetCellText(2, 2, part->id);
    m_Excel.SetCellText(2, 3, part->name);
    m_Excel.SetCellText(3, 2, "Freq.[Hz]");
    m_Excel.SetCellText(3, 3, "TL");
    m_Excel.SetColumnWidth(2, 10);
    WriteFrequencies(4);
    WriteWeightColumn(4, 3, m_pProcess->GetPartsWeight(), group);
}

void CExcelPartsWeight::WriteWeightTable(const COMMONPART& row, int col) {
    const int header = BandCount() + 5;
    m_Excel.SetCellText(header, 2, "Freq.[Hz]");
    m_Excel.SetCellText(header, col, dialogs::SubsystemName(*m_pProject, RowKey::Cavity, row.cavity));
    m_Excel.SetColumnWidth(col, 20);
    WriteFrequencies(header + 1);
    WriteWeightColumn(header + 1, col, m_pProcess->GetPartCavityWeights(row.group), row.cavity);
}

void CExcelPartsWeight::ReadWorkbook() {
    for (int group = 0; group < m_pProject->GetPartCount(); ++group) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
        if (!part->calcFlag || !m_Excel.ActivateSheetByName(part->id.c_str())) continue;
        if (m_Excel.GetCellText(2, 2).empty()) continue;
        ReadTlTable(group);
        ReadWeightTable(group);
    }
}

void CExcelPartsWeight::ReadTlTable(int group) { StoreTl(group, ReadWeightColumn(4, 3)); }

void CExcelPartsWeight::StoreTl(int group, const std::vector<double>& values) {
    for (const COMMONPART& row : Rows())
        if (row.group == group)
            for (int member : row.members) StoreWeightColumn(m_pProcess->GetPartsWeight(), member, values);
}

void CExcelPartsWeight::ReadWeightTable(int group) {
    const int header = BandCount() + 5;
    for (int col = 3; col <= kLastColumn; ++col) {
        const std::string name = m_Excel.GetCellText(header, col);
        if (name.empty()) break;
        const int cavity = m_pProject->FindSubsystemIndex(name, SUBSYSTEM_CAVITY);
        if (cavity < 0) continue;
        const std::vector<double> values = ReadWeightColumn(header + 1, col);
        for (const COMMONPART& row : Rows())
            if (row.group == group && row.cavity == cavity) StoreWeights(row, values);
        StoreSymmetricWeights(group, cavity, values);
    }
}

void CExcelPartsWeight::StoreWeights(const COMMONPART& row, const std::vector<double>& values) {
    for (int member : row.members) StoreWeightColumn(m_pProject->GetPartCavityWeights(member), row.cavity, values);
}

void CExcelPartsWeight::StoreSymmetricWeights(int group, int cavity, const std::vector<double>& values) {
    // Only the export of the mirror mode left partner rows out.
    if (!m_Mirror) return;
    const int partner = dialogs::FindMirroredItem(*m_pProject, Rows(), RowKey::Cavity, group, cavity);
    if (partner >= 0) StoreWeights(Rows()[static_cast<size_t>(partner)], values);
}
