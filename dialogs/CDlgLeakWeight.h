// The leak weights editor: one row per (leak, parts group) pair, the weight
// of the leak in the group's error and, in edit mode, the left/right common
// mark of leaks whose mirrored leak is listed too.
#pragma once

#include "dialogs/WeightEditor.h"
#include "dialogs/excel/CExcelLeakWeight.h"

#include <vector>

struct TAG_LEAK;

class CDlgLeakWeight : public dialogs::WeightEditor, public dialogs::SingleInstance<CDlgLeakWeight> {
    Q_OBJECT
public:
    explicit CDlgLeakWeight(QWidget* owner);

    void SetCommonMark(int row, int leak);
    bool HasSymmetricLeak(int leak) const;
    void UpdatePartnerMark(int row);
    // The leak index kept with the row's mark cell; -1 when it has none.
    int GetRowLeakData(int row) const;
    int FindPartnerRow(int leak) const;
    void OnCheckAll();
    // The grid's paste; a mark pasted into a row is copied to its partner row.
    void OnEditPaste() override;

    static constexpr int kColMark = 5;
    static constexpr int kColWeight = 4;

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
    bool IsWeightColumn(int col) const override { return col == kColWeight; }
    void InitControls() override;
    void CloseSelf() override { CloseDialog(); }

private:
    void Fill(bool fromProcess);
    void OnGridCellChanged(int row, int col);

    CExcelLeakWeight m_Excel;
    std::vector<int> m_LeakList;
    std::vector<int> m_GroupList;
};
