/*
 * Writes and reads back the parts-weight workbook. The base class's WritePartSheets calls
 * WriteTlTable for each exported part's top table and WriteWeightTable for each row's cavity
 * column. ReadWorkbook walks the same groups and checks each sheet's id cell and headers. It then
 * stores the TL column into the parts weight of every member of the group's rows, while the cavity
 * columns go through the base class's ReadWeightColumns to StoreWeights. The lower table's header
 * row is derived from BandCount, so export and read-back must see the same band count.
 */
#include "dialogs/excel/CExcelPartsWeight.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"

void CExcelPartsWeight::WriteTlTable(int group) {
    const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
    m_Excel.SetCellText(2, 2, part->id);
    m_Excel.SetCellText(2, 3, part->name);
    m_Excel.SetCellText(3, 2, "Freq.[Hz]");
    m_Excel.SetCellText(3, 3, "TL");
    m_Excel.SetColumnWidth(2, 10);
    WriteFrequencies(4);
    // The TL values are the group's column of the process's parts weight, written from row 4 down
    // in column C, beside the frequencies.
    WriteWeightColumn(4, 3, m_pProcess->GetPartsWeight(), group);
}

bool CExcelPartsWeight::WriteWeightTable(const COMMONPART& row, int col) {
    // A row with a negative cavity index gets no column, and false leaves col free for the next
    // row.
    if (row.cavity < 0) return false;
    // The lower table starts one empty row below the last band. With 10 bands the bands fill rows
    // 4 to 13, row 14 stays empty, the header is row 15 and the values start on row 16.
    const int header = BandCount() + 5;
    m_Excel.SetCellText(header, 2, "Freq.[Hz]");
    m_Excel.SetCellText(header, col, dialogs::SubsystemName(*m_pProject, dialogs::RowKey::Cavity, row.cavity));
    m_Excel.SetColumnWidth(col, 20);
    WriteFrequencies(header + 1);
    WriteWeightColumn(header + 1, col, m_pProcess->GetPartCavityWeights(row.group), row.cavity);
    return true;
}

void CExcelPartsWeight::ReadWorkbook() {
    ExpectSheets(ExportedSheets());
    for (int group : ExportedGroups()) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
        // A sheet the user deleted keeps its weights.
        if (!m_Excel.ActivateSheetByName(part->id.c_str())) continue;
        ExpectText(2, 2, part->id);
        ReadTlTable(group);
        ReadWeightTable(group);
    }
}

void CExcelPartsWeight::ReadTlTable(int group) {
    ExpectText(3, 2, "Freq.[Hz]");
    ExpectText(3, 3, "TL");
    ExpectBands(4);
    StoreTl(group, ReadWeightColumn(4, 3));
}

void CExcelPartsWeight::StoreTl(int group, const std::vector<double>& values) {
    for (const COMMONPART& row : Rows())
        if (row.group == group)
            for (int member : row.members) StoreWeightColumn(m_pProcess->GetPartsWeight(), member, values);
}

void CExcelPartsWeight::ReadWeightTable(int group) {
    // The header is checked only when the part had row columns, since with none the lower table
    // was never written.
    if (!ExportedRows(group).empty()) ExpectText(BandCount() + 5, 2, "Freq.[Hz]");
    ReadWeightColumns(group, BandCount() + 5);
}

void CExcelPartsWeight::StoreWeights(const COMMONPART& row, const std::vector<double>& values) {
    // The column goes to each member's part-cavity weights at the row's cavity index.
    for (int member : row.members) StoreWeightColumn(m_pProject->GetPartCavityWeights(member), row.cavity, values);
}
