// The modified-parts list (template 1445): a modeless tool dialog that
// compares a process with the Base, both averaged over a band range, and
// lists only what changed: part TL and cavity absorption (cavities view);
// panel TL, panel damping, ST(In)-panel TL and ST(In) damping (panels view);
// leak TL (leaks view). The band averages are taken when a process is given
// and when the band range changes; a view switch only rebuilds the grid from
// them. The index lists are taken again with every computation, so a list
// kept open while parts groups change never reads past them.
#pragma once

#include "dialogs/ToolDialog.h"
#include "platform/grid/GridView.h"

#include <QFont>

#include <vector>

class CProcess;
class CTRELVAProject;

namespace dialogs {

class CDlgModPartsList : public ToolDialog, public SingleInstance<CDlgModPartsList> {
    Q_OBJECT
public:
    enum ViewKind { kCavities = 0, kPanels = 1, kLeaks = 2 };

    explicit CDlgModPartsList(QWidget* owner);

    // Records the process, computes the averages and rebuilds the grid
    // (null: nothing changes).
    void SetProcess(CProcess* process);
    CProcess* GetProcess() const { return m_pProcess; }
    grid::GridView& Grid() { return *m_pGrid; }
    int GetViewKind() const { return m_ViewKind; }
    void GetBandRange(int& first, int& last) const { first = m_FirstBand, last = m_LastBand; }

    // The commands (public for the tests: a click runs the same).
    void OnBandRangeChanged();
    void OnKindCavity() { SetViewKind(kCavities); }
    void OnKindPanel() { SetViewKind(kPanels); }
    void OnKindLeak() { SetViewKind(kLeaks); }
    void OnEditCopy();
    void OnGridSelect(int row, int col);

protected:
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void CloseSelf() override { CloseDialog(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The headings of the string table (the parts-group column).
    void WriteTranslatedHeadings();
    // The six result sets, slot 0 the Base and slot 1 the process.
    enum Result { kTl, kAc, kLeakTl, kStTl, kSipDlf, kPanelDlf, kResultCount };
    // What a written row of the panels or leaks view stands for (-1: nothing).
    struct RowTarget {
        int group = -1;
        int plate = -1;       // the pair's plate or the leak's plate
        int inputPlate = -1;  // the input plate of the row (panels view)
    };

    void Calculate();
    void TakeIndexLists();
    void Rebuild();
    void SetupGrid();
    void SetupCommon(int rows, int cols);
    void SetupCavityGrid();
    void SetupPanelGrid();
    void SetupLeakGrid();
    // Writes the changed rows and keeps only them.
    void FillGrid();
    // Each writes the view's changed rows from row 1 on; the rows written.
    int FillCavityGrid();
    int FillPanelGrid();
    int FillLeakGrid();
    void SetViewKind(int kind);
    // Writes the part's id and name into the row; covers the previous run of
    // the same part over `coveredCols` columns when a new part begins.
    void WritePart(int row, int group, int coveredCols);
    void CoverRun(int coveredCols);
    void SetText(int row, int col, const std::string& text);
    void SetNumber(int row, int col, int number);
    double Change(Result result, std::size_t index) const;
    double Ratio(Result result, std::size_t index) const;
    // The process shown is still in the project (a deleted case closes the list).
    bool CheckProcessAlive();

    CTRELVAProject* m_pProject = nullptr;
    CProcess* m_pProcess = nullptr;
    int m_ProcessNumber = 0;
    std::vector<double> m_Results[kResultCount][2];
    int m_FirstBand = 0;
    int m_LastBand = -1;
    int m_ViewKind = kCavities;
    std::vector<int> m_LeakPairLeaks, m_LeakPairGroups;
    std::vector<int> m_InputPlates;
    std::vector<int> m_PlatePairPlates, m_PlatePairGroups;
    std::vector<int> m_ActiveEntries, m_EntryParts, m_EntryCavities;
    std::vector<RowTarget> m_RowTargets;  // by grid row - 1 (panels and leaks views)

    grid::GridView* m_pGrid = nullptr;
    QFont m_GridFont;
    grid::CellStyle m_HeaderStyle, m_TextStyle, m_ValueStyle;
    // The open run of rows of one part: its id, first and last row.
    std::string m_RunPart;
    int m_RunFirst = 0, m_RunLast = 0;
};

}  // namespace dialogs
