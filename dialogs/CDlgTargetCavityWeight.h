// The target-cavity weights editor: one row per target cavity of the project.
#pragma once

#include "dialogs/WeightEditor.h"
#include "dialogs/excel/CExcelTargetCavityWeight.h"

#include <vector>

class CDlgTargetCavityWeight : public dialogs::WeightEditor, public dialogs::SingleInstance<CDlgTargetCavityWeight> {
    Q_OBJECT
public:
    explicit CDlgTargetCavityWeight(QWidget* owner);

    // Column 0 holds the entry number and column 1 the cavity name, so this is the only weight
    // column.
    static constexpr int kColWeight = 2;

protected:
    void SetupGrid() override;
    void FillGrid() override;
    void FillGridFromProcess() override;
    void StoreGrid() override;
    void OnGridSelect(int row, int col) override;
    int ImportText() override;
    int ExportText(const std::function<void()>& chosen) override;
    CExcelWeightBook& Workbook() override { return m_Excel; }
    bool IsWeightColumn(int col) const override { return col == kColWeight; }
    void InitControls() override;
    bool ShowsMarkControl() const override { return false; }
    void CloseSelf() override { CloseDialog(); }

private:
    // Shared by FillGrid and FillGridFromProcess; true reads values from the process and locks the
    // weight column.
    void Fill(bool fromProcess);

    CExcelTargetCavityWeight m_Excel;
    // Target cavity ids in grid order; entry n is at index n-1.
    std::vector<int> m_TargetList;
};
