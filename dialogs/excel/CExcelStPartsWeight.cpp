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
const CommonPartList kNoRows;
}  // namespace

using dialogs::RowKey;

const CommonPartList& CExcelStPartsWeight::Rows() const { return m_pRows ? *m_pRows : kNoRows; }

bool CExcelStPartsWeight::IsMirroredEntry(int group, int plate, int side) const {
    return dialogs::IsMirroredRow(*m_pProject, Rows(), RowKey::Plate, group, plate, side);
}

int CExcelStPartsWeight::FindEntry(int group, const std::string& plateName) const {
    return dialogs::FindNameInList(*m_pProject, Rows(), RowKey::Plate, group, plateName);
}

void CExcelStPartsWeight::WriteWorkbook() {
    const int plateHeader = BandCount() + 6;
    std::string sheetId;
    bool first = true;
    int col = 3;
    for (const COMMONPART& row : Rows()) {
        if (m_Mirror && IsMirroredEntry(row.group, row.plate, CGfxUtil::kSideLeft)) continue;
        const TAG_PARTSGROUP* part = m_pProject->GetPart(row.group);
        if (first || part->id != sheetId) {
            m_Excel.AddSheet(part->id.c_str(), m_Excel.GetSheetCount());
            WriteTlTable(row.group);
            sheetId = part->id;
            first = false;
            col = 3;
        }
        m_Excel.SetCellText(plateHeader, col, dialogs::SubsystemName(*m_pProject, RowKey::Plate, row.plate));
        m_Excel.SetColumnWidth(col, 20);
        WriteWeightColumn(plateHeader + 1, col, m_pProcess->GetPartPlateWeights(row.group), row.plate);
        ++col;
    }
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
        if (m_Mirror && CGfxUtil::GetLeftRight(name) == CGfxUtil::kSideLeft) continue;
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
    const int plateHeader = BandCount() + 6;
    for (int col = 3; col <= kLastColumn; ++col) {
        const std::string name = m_Excel.GetCellText(plateHeader, col);
        if (name.empty()) break;
        const int plate = m_pProject->FindSubsystemIndex(name, SUBSYSTEM_PLATE);
        if (plate < 0) continue;
        const std::vector<double> values = ReadWeightColumn(plateHeader + 1, col);
        for (const COMMONPART& row : Rows())
            if (row.group == group && row.plate == plate) StorePlateWeights(row, values);
        StoreSymmetricWeights(group, plate, values);
    }
}

void CExcelStPartsWeight::StorePlateWeights(const COMMONPART& row, const std::vector<double>& values) {
    for (int member : row.members) StoreWeightColumn(m_pProject->GetPartPlateWeights(member), row.plate, values);
}

void CExcelStPartsWeight::StoreSymmetricWeights(int group, int plate, const std::vector<double>& values) {
    // Only the export of the mirror mode left partner rows out.
    if (!m_Mirror) return;
    const int partner = dialogs::FindMirroredItem(*m_pProject, Rows(), RowKey::Plate, group, plate);
    if (partner >= 0) StorePlateWeights(Rows()[static_cast<size_t>(partner)], values);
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
        if (!m_Mirror || !CGfxUtil::GetSymmetricSubsystem(name)) continue;
        const int partner = m_pProject->FindSubsystemIndex(name, SUBSYSTEM_PLATE);
        if (partner >= 0) StoreWeightColumn(weights, partner, values);
    }
}
