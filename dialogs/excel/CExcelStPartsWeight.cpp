#include "dialogs/excel/CExcelStPartsWeight.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmVecFunc.h"

namespace {
constexpr int kLastColumn = 255;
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
    m_Excel.SetCellText(nb + 5, 2, "ST(In)-Panel TL");
    m_Excel.SetCellText(nb + 6, 2, "Freq.[Hz]");
    WriteFrequencies(nb + 7);
}

bool CExcelStPartsWeight::WriteWeightTable(const COMMONPART& row, int col) {
    const int header = BandCount() + 6;
    m_Excel.SetCellText(header, col, dialogs::SubsystemName(*m_pProject, RowKey::Plate, row.plate));
    m_Excel.SetColumnWidth(col, 20);
    WriteWeightColumn(header + 1, col, m_pProcess->GetPartPlateWeights(row.group), row.plate);
    return true;
}

void CExcelStPartsWeight::WriteInputSheet() {
    m_Excel.AddSheet(kInputSheet, m_Excel.GetSheetCount());
    m_Excel.SetCellText(2, 2, "Freq.[Hz]");
    m_Excel.SetColumnWidth(2, 10);
    WriteFrequencies(3);
    std::vector<int> plates;
    CProjectManager(m_pProject).GetInputPlates(plates);
    int col = 3;
    for (int plate : plates) {
        const std::string name = dialogs::SubsystemName(*m_pProject, RowKey::Plate, plate);
        if (IsMirror() && CGfxUtil::GetLeftRight(name) == CGfxUtil::kSideLeft) continue;
        m_Excel.SetCellText(2, col, name);
        m_Excel.SetColumnWidth(col, 20);
        WriteWeightColumn(3, col, m_pProcess->GetPlateWeight(), plate);
        ++col;
    }
}

void CExcelStPartsWeight::ReadWorkbook() {
    for (int group = 0; group < m_pProject->GetPartCount(); ++group) {
        const TAG_PARTSGROUP* part = m_pProject->GetPart(group);
        if (!part->calcFlag || !m_Excel.ActivateSheetByName(part->id.c_str())) continue;
        if (m_Excel.GetCellText(2, 2).empty()) continue;
        ReadPartSheet(group);
    }
    if (m_Excel.ActivateSheetByName(kInputSheet)) ReadInputSheet();
}

void CExcelStPartsWeight::ReadPartSheet(int group) {
    const std::vector<double> tl = ReadWeightColumn(4, 3);
    // The panel column the export wrote beside the TL, while it still is one.
    const bool hasPanel = m_Excel.GetCellText(3, 4) == kPanelHeader;
    const std::vector<double> panel = hasPanel ? ReadWeightColumn(4, 4) : std::vector<double>();
    for (const COMMONPART& row : Rows()) {
        if (row.group != group) continue;
        for (int member : row.members) {
            StoreWeightColumn(m_pProcess->GetPartsWeight(), member, tl);
            if (hasPanel) StoreWeightColumn(m_pProcess->GetPanelWeight(), member, panel);
        }
    }
    ReadWeightColumns(group, BandCount() + 6);
}

void CExcelStPartsWeight::StoreWeights(const COMMONPART& row, const std::vector<double>& values) {
    for (int member : row.members) StoreWeightColumn(m_pProject->GetPartPlateWeights(member), row.plate, values);
}

void CExcelStPartsWeight::ReadInputSheet() {
    CVmVecFunc* weights = m_pProcess->GetPlateWeight();
    for (int col = 3; col <= kLastColumn; ++col) {
        std::string name = m_Excel.GetCellText(2, col);
        if (name.empty()) break;
        const int plate = m_pProject->FindSubsystemIndex(name, SUBSYSTEM_PLATE);
        if (plate < 0) continue;
        const std::vector<double> values = ReadWeightColumn(3, col);
        StoreWeightColumn(weights, plate, values);
        if (!IsMirror() || !CGfxUtil::GetSymmetricSubsystem(name)) continue;
        const int partner = m_pProject->FindSubsystemIndex(name, SUBSYSTEM_PLATE);
        if (partner >= 0) StoreWeightColumn(weights, partner, values);
    }
}
