// The structure-borne parts weights editor. Two independent lists side by
// side: on the left one row per (part, connected plate) with the part's TL
// and panel weights and the part-plate weight; on the right one row per
// structural input plate with its plate weight. Sharing groups fold into
// their leading group's rows as in the parts editor; in mirror mode the left
// plate of a left/right pair is hidden in both lists and follows its partner.
#pragma once

#include "dialogs/CommonPart.h"
#include "dialogs/WeightEditor.h"
#include "dialogs/excel/CExcelStPartsWeight.h"

#include <string>
#include <vector>

class CDlgStPartsWeight : public dialogs::WeightEditor, public dialogs::SingleInstance<CDlgStPartsWeight> {
    Q_OBJECT
public:
    explicit CDlgStPartsWeight(QWidget* owner);

    static constexpr int kColTl = 3, kColPanel = 4, kColPlate = 5, kColPartPlate = 6, kColInput = 7,
                         kColInputWeight = 8;

    void BuildCommonParts();
    bool IsMirroredPlateRow(int group, int plate, int side) const;
    bool IsMirroredPanelRow(int plate, int side) const;
    int FindMirroredItem(int group, int plate) const;
    // The input plate of that name; -1 when it is none.
    int FindPlateByName(const std::string& name) const;
    void HighlightRow(int group, int plate);
    void HighlightPart(int group);
    void OnMirrorCheck();

    const CommonPartList& Rows() const { return m_Rows; }
    const std::vector<int>& InputPlates() const { return m_InputPlates; }

protected:
    void SetupGrid() override;
    void WriteHeadings() override;
    void WriteControlTexts() override;
    void FillGrid() override;
    void FillGridFromProcess() override;
    void StoreGrid() override;
    void OnGridSelect(int row, int col) override;
    int ImportText() override;
    int ExportText(const std::function<void()>& chosen) override;
    CExcelWeightBook& Workbook() override { return m_Excel; }
    bool IsWeightColumn(int col) const override;
    void InitControls() override;
    void BeforeExport() override;
    void CloseSelf() override { CloseDialog(); }

private:
    void WriteLeftRow(int gridRow, int number, int group, int plate);
    void FillInputPlates();
    void CoverRun(int first, int last) override;
    // The partner input plate of a plate (by its mirrored name); -1 when none.
    int MirroredInputPlate(int plate) const;

    bool m_Mirror = false;
    CExcelStPartsWeight m_Excel;
    CommonPartList m_Rows;
    std::vector<int> m_InputPlates;
    std::vector<int> m_PairPlates;
    std::vector<int> m_PairGroups;
    // The input plate shown in each grid row of the right-hand list (index row - 1).
    std::vector<int> m_ShownInputPlates;
};
