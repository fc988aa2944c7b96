// The parts weights editor: the TL weight of each part and its AC weight at
// each of its cavities, one row per (part, cavity). Groups that share another
// group's parts are folded into the leading group's rows, so one edit sets
// the weights of all of them. In mirror mode the left row of a left/right
// pair of cavities is hidden and edits of the right row are stored for both.
#pragma once

#include "dialogs/CommonPart.h"
#include "dialogs/WeightEditor.h"
#include "dialogs/excel/CExcelPartsWeight.h"

#include <string>
#include <vector>

class CDlgPartsWeight : public dialogs::WeightEditor, public dialogs::SingleInstance<CDlgPartsWeight> {
    Q_OBJECT
public:
    explicit CDlgPartsWeight(QWidget* owner);

    static constexpr int kColTl = 3, kColCavity = 4, kColAc = 5;

    void BuildCommonParts();
    bool IsMirroredRow(int group, int cavity, int side) const;
    int FindNameInList(int group, const std::string& cavityName) const;
    int FindMirroredItem(int group, int cavity) const;
    void StorePartWeight(int group, double value);
    void StoreItemWeight(int row, double value);
    void StoreItemWeightMirrored(int group, int cavity, double value);
    void HighlightRow(int group, int cavity);
    void HighlightPart(int group);
    void OnMirrorCheck();

    const CommonPartList& Rows() const { return m_Rows; }
    bool IsMirror() const { return m_Mirror; }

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
    bool IsWeightColumn(int col) const override { return col == kColTl || col == kColAc; }
    void InitControls() override;
    void BeforeExport() override;
    void CloseSelf() override { CloseDialog(); }

private:
    // Writes the texts of one shown row.
    void WriteRow(int gridRow, int number, int part, int cavity);
    // Covers the group columns and the TL column over rows first..last.
    void CoverRun(int first, int last) override;

    bool m_Mirror = false;
    CExcelPartsWeight m_Excel;
    CommonPartList m_Rows;
};
