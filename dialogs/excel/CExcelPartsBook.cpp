/*
 * Lays the parts weights out as workbook sheets and reads them back, over the row list the editor
 * hands in (an empty list when none). Groups and rows are chosen the same way for writing and
 * reading. In mirror mode, left-side entries that have a mirror are left out, and the values read
 * for their partner are stored for them too. Each exported row is one weight column from column 3,
 * matched back by its subsystem name.
 */
#include "dialogs/excel/CExcelPartsBook.h"

#include "model/CTRELVAProject.h"
#include "platform/bands/CGfxUtil.h"

namespace {
const CommonPartList kNoRows;
}  // namespace

const CommonPartList& CExcelPartsBook::Rows() const { return m_pRows ? *m_pRows : kNoRows; }

bool CExcelPartsBook::IsMirroredEntry(int group, int subsystem, int side) const {
    return dialogs::IsMirroredRow(*m_pProject, Rows(), m_Key, group, subsystem, side);
}

// Without mirror mode every row was exported on its own, so no partner needs the values. With it,
// a partner index below 0 means no partner was found.
void CExcelPartsBook::StoreSymmetricWeights(int group, int subsystem, const std::vector<double>& values) {
    // Only the export of the mirror mode left partner rows out.
    if (!m_Mirror) return;
    const int partner = dialogs::FindMirroredItem(*m_pProject, Rows(), m_Key, group, subsystem);
    if (partner >= 0) StoreWeights(Rows()[static_cast<size_t>(partner)], values);
}

std::vector<const COMMONPART*> CExcelPartsBook::ExportedRows(int group) const {
    std::vector<const COMMONPART*> rows;
    for (const COMMONPART& row : Rows()) {
        if (row.group != group || dialogs::RowSubsystem(row, m_Key) < 0) continue;
        if (m_Mirror && IsMirroredEntry(row.group, dialogs::RowSubsystem(row, m_Key), CGfxUtil::kSideLeft)) continue;
        rows.push_back(&row);
    }
    return rows;
}

// A group is added only when its identifier differs from the last one added, so consecutive rows
// of one group give one sheet: rows of groups 2, 2, 5 give [2, 5].
std::vector<int> CExcelPartsBook::ExportedGroups() const {
    std::vector<int> groups;
    for (const COMMONPART& row : Rows()) {
        if (m_Mirror && IsMirroredEntry(row.group, dialogs::RowSubsystem(row, m_Key), CGfxUtil::kSideLeft)) continue;
        if (groups.empty() || m_pProject->GetPart(groups.back())->id != m_pProject->GetPart(row.group)->id)
            groups.push_back(row.group);
    }
    return groups;
}

std::vector<std::string> CExcelPartsBook::ExportedSheets() const {
    std::vector<std::string> names;
    for (int group : ExportedGroups()) names.push_back(m_pProject->GetPart(group)->id);
    return names;
}

void CExcelPartsBook::WritePartSheets() {
    for (int group : ExportedGroups()) {
        m_Excel.AddSheet(m_pProject->GetPart(group)->id.c_str(), m_Excel.GetSheetCount());
        WriteTlTable(group);
        int col = 3;
        for (const COMMONPART* row : ExportedRows(group))
            if (WriteWeightTable(*row, col)) ++col;
    }
}

void CExcelPartsBook::ReadWeightColumns(int group, int headerRow) {
    const std::vector<const COMMONPART*> exported = ExportedRows(group);
    if (exported.empty()) return;
    ExpectBands(headerRow + 1);
    int col = 3;
    for (const COMMONPART* written : exported) {
        const int subsystem = dialogs::RowSubsystem(*written, m_Key);
        ExpectText(headerRow, col, dialogs::SubsystemName(*m_pProject, m_Key, subsystem));
        const std::vector<double> values = ReadWeightColumn(headerRow + 1, col);
        // Every row of the group with this subsystem takes the column's values, not only the row
        // that was exported.
        for (const COMMONPART& row : Rows())
            if (row.group == group && dialogs::RowSubsystem(row, m_Key) == subsystem) StoreWeights(row, values);
        StoreSymmetricWeights(group, subsystem, values);
        ++col;
    }
    ExpectText(headerRow, col, "");
}
