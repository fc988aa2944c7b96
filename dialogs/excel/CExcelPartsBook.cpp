#include "dialogs/excel/CExcelPartsBook.h"

#include "model/CTRELVAProject.h"
#include "platform/bands/CGfxUtil.h"

namespace {
constexpr int kLastColumn = 255;
const CommonPartList kNoRows;
}  // namespace

const CommonPartList& CExcelPartsBook::Rows() const { return m_pRows ? *m_pRows : kNoRows; }

bool CExcelPartsBook::IsMirroredEntry(int group, int subsystem, int side) const {
    return dialogs::IsMirroredRow(*m_pProject, Rows(), m_Key, group, subsystem, side);
}

int CExcelPartsBook::FindEntry(int group, const std::string& name) const {
    return dialogs::FindNameInList(*m_pProject, Rows(), m_Key, group, name);
}

void CExcelPartsBook::StoreSymmetricWeights(int group, int subsystem, const std::vector<double>& values) {
    // Only the export of the mirror mode left partner rows out.
    if (!m_Mirror) return;
    const int partner = dialogs::FindMirroredItem(*m_pProject, Rows(), m_Key, group, subsystem);
    if (partner >= 0) StoreWeights(Rows()[static_cast<size_t>(partner)], values);
}

void CExcelPartsBook::WritePartSheets() {
    std::string sheetId;
    bool first = true;
    int col = 3;
    for (const COMMONPART& row : Rows()) {
        if (m_Mirror && IsMirroredEntry(row.group, dialogs::RowSubsystem(row, m_Key), CGfxUtil::kSideLeft)) continue;
        const TAG_PARTSGROUP* part = m_pProject->GetPart(row.group);
        if (first || part->id != sheetId) {
            m_Excel.AddSheet(part->id.c_str(), m_Excel.GetSheetCount());
            WriteTlTable(row.group);
            sheetId = part->id;
            first = false;
            col = 3;
        }
        if (WriteWeightTable(row, col)) ++col;
    }
}

void CExcelPartsBook::ReadWeightColumns(int group, int headerRow) {
    const int kind = m_Key == dialogs::RowKey::Cavity ? SUBSYSTEM_CAVITY : SUBSYSTEM_PLATE;
    for (int col = 3; col <= kLastColumn; ++col) {
        const std::string name = m_Excel.GetCellText(headerRow, col);
        if (name.empty()) break;
        const int subsystem = m_pProject->FindSubsystemIndex(name, kind);
        if (subsystem < 0) continue;
        const std::vector<double> values = ReadWeightColumn(headerRow + 1, col);
        for (const COMMONPART& row : Rows())
            if (row.group == group && dialogs::RowSubsystem(row, m_Key) == subsystem) StoreWeights(row, values);
        StoreSymmetricWeights(group, subsystem, values);
    }
}
