/*
 * Writes and reads back the structure-borne parts workbook. WritePartSheets makes one sheet per
 * part, with TL and panel-dissipation columns on top and one plate column per row below.
 * WriteInputSheet then appends "ST(In)" as the last sheet. ReadWorkbook expects the part sheets
 * plus "ST(In)" and reads each part sheet still present, storing TL and panel into every member of
 * the group's rows. It then reads the input sheet. The lower table's rows are derived from
 * BandCount, and both the writer and the reader of "ST(In)" take their columns from
 * ExportedInputPlates in the same order.
 */
#include "dialogs/excel/CExcelStPartsWeight.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmVecFunc.h"

namespace {
constexpr const char* kInputSheet = "ST(In)";
constexpr const char* kPanelHeader = "Dissipation of Panel";
}  // namespace

using dialogs::RowKey;

void CExcelStPartsWeight::WriteWorkbook() {
    WritePartSheets();
    WriteInputSheet();
}

void CExcelStPartsWeight::WriteTlTable(int group) {
    const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
    const int nb = BandCount();
    m_Excel.SetCellText(2, 2, part->id);
    m_Excel.SetCellText(2, 3, part->name);
    m_Excel.SetCellText(3, 2, "Freq.[Hz]");
    m_Excel.SetCellText(3, 3, "TL");
    m_Excel.SetCellText(3, 4, kPanelHeader);
    m_Excel.SetColumnWidth(2, 16);
    m_Excel.SetColumnWidth(3, 20);
    m_Excel.SetColumnWidth(4, 20);
    WriteFrequencies(4);
    WriteWeightColumn(4, 3, m_pProcess->GetPartsWeight(), group);
    WriteWeightColumn(4, 4, m_pProcess->GetPanelWeight(), group);
    // With nb = 10 the bands fill rows 4 to 13 and this caption goes on row 15. The "Freq.[Hz]"
    // header is row 16 and the frequencies fill rows 17 to 26, the rows the plate columns are
    // written beside.
    m_Excel.SetCellText(nb + 5, 2, "ST(In)-Panel TL");
    m_Excel.SetCellText(nb + 6, 2, "Freq.[Hz]");
    WriteFrequencies(nb + 7);
}

bool CExcelStPartsWeight::WriteWeightTable(const COMMONPART& row, int col) {
    // This is the same row as the "Freq.[Hz]" header written in WriteTlTable, so each plate's name
    // sits beside it. Every row gets a column, which is why this always returns true.
    const int header = BandCount() + 6;
    m_Excel.SetCellText(header, col, dialogs::SubsystemName(*m_pProject, RowKey::Plate, row.plate));
    m_Excel.SetColumnWidth(col, 20);
    WriteWeightColumn(header + 1, col, m_pProcess->GetPartPlateWeights(row.group), row.plate);
    return true;
}

void CExcelStPartsWeight::WriteInputSheet() {
    // The sheet is added at the current sheet count, after all part sheets.
    m_Excel.AddSheet(kInputSheet, m_Excel.GetSheetCount());
    m_Excel.SetCellText(2, 2, "Freq.[Hz]");
    m_Excel.SetColumnWidth(2, 10);
    WriteFrequencies(3);
    int col = 3;
    // Columns run from C in the order ExportedInputPlates gives, one per plate.
    for (int plate : ExportedInputPlates()) {
        m_Excel.SetCellText(2, col, dialogs::SubsystemName(*m_pProject, RowKey::Plate, plate));
        m_Excel.SetColumnWidth(col, 20);
        WriteWeightColumn(3, col, m_pProcess->GetPlateWeight(), plate);
        ++col;
    }
}

void CExcelStPartsWeight::ReadWorkbook() {
    std::vector<std::string> exported = ExportedSheets();
    // The input sheet's name is expected alongside the part sheets' names.
    exported.push_back(kInputSheet);
    ExpectSheets(exported);
    for (int group : ExportedGroups()) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
        // A sheet the user deleted keeps its weights.
        if (!m_Excel.ActivateSheetByName(part->id.c_str())) continue;
        ExpectText(2, 2, part->id);
        ReadPartSheet(group);
    }
    // A missing "ST(In)" sheet leaves the plate weights as they were, like a deleted part sheet.
    if (m_Excel.ActivateSheetByName(kInputSheet)) ReadInputSheet();
}

void CExcelStPartsWeight::ReadPartSheet(int group) {
    const int nb = BandCount();
    ExpectText(3, 2, "Freq.[Hz]");
    ExpectText(3, 3, "TL");
    ExpectText(3, 4, kPanelHeader);
    ExpectBands(4);
    const std::vector<double> tl = ReadWeightColumn(4, 3);
    const std::vector<double> panel = ReadWeightColumn(4, 4);
    for (const COMMONPART& row : Rows()) {
        if (row.group != group) continue;
        for (int member : row.members) {
            StoreWeightColumn(m_pProcess->GetPartsWeight(), member, tl);
            // Each member gets both the TL and the panel column of its group's sheet.
            StoreWeightColumn(m_pProcess->GetPanelWeight(), member, panel);
        }
    }
    ExpectText(nb + 5, 2, "ST(In)-Panel TL");
    ExpectText(nb + 6, 2, "Freq.[Hz]");
    // This header row is nb + 6, the row WriteWeightTable put the plate names on.
    ReadWeightColumns(group, nb + 6);
}

void CExcelStPartsWeight::StoreWeights(const COMMONPART& row, const std::vector<double>& values) {
    for (int member : row.members) StoreWeightColumn(m_pProject->GetPartPlateWeights(member), row.plate, values);
}

std::vector<int> CExcelStPartsWeight::ExportedInputPlates() const {
    std::vector<int> plates, shown;
    CProjectManager(m_pProject).GetInputPlates(plates);
    for (int plate : plates) {
        const std::string name = dialogs::SubsystemName(*m_pProject, RowKey::Plate, plate);
        // In mirror mode a plate whose name GetLeftRight classes as left gets no column. The
        // read-back below stores into partners so that such plates are not left behind.
        if (IsMirror() && CGfxUtil::GetLeftRight(name) == CGfxUtil::kSideLeft) continue;
        shown.push_back(plate);
    }
    return shown;
}

void CExcelStPartsWeight::ReadInputSheet() {
    ExpectText(2, 2, "Freq.[Hz]");
    ExpectBands(3);
    CVmVecFunc* weights = m_pProcess->GetPlateWeight();
    int col = 3;
    for (int plate : ExportedInputPlates()) {
        std::string name = dialogs::SubsystemName(*m_pProject, RowKey::Plate, plate);
        ExpectText(2, col, name);
        const std::vector<double> values = ReadWeightColumn(3, col);
        StoreWeightColumn(weights, plate, values);
        ++col;
        // Outside mirror mode, or when GetSymmetricSubsystem rejects the name, only the plate's
        // own column is stored. Otherwise the same values also go to the index FindSubsystemIndex
        // returns for the name, and a negative index stores nothing more.
        if (!IsMirror() || !CGfxUtil::GetSymmetricSubsystem(name)) continue;
        const int partner = m_pProject->FindSubsystemIndex(name, SUBSYSTEM_PLATE);
        if (partner >= 0) StoreWeightColumn(weights, partner, values);
    }
    // The cell after the last exported plate column must still be empty, as the export left it.
    ExpectText(2, col, "");
}
