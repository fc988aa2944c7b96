// The averaging-method dialog (template 24159, modal): the project's
// averaging matrix as a grid, one row per input-power configuration whose
// input kind is shown and one factor column per HBX project (grey where the
// HBX project is not part of the configuration); the four shown-kind check
// boxes, "all ones" and the input-kind dialog. OK stores the factors of the
// entries that are part of their configuration and the shown-kind flags, and
// marks the document modified; any other way out stores nothing of the grid.
// A factor the user did not edit keeps its exact value (the grid shows it
// rounded); an edited one must be a number, else OK names the cell and stores
// nothing. A negative one takes its HBX project out of the configuration for
// good, so OK asks first, naming both; No returns to the cell.
#pragma once

#include "platform/framework/Dialog.h"

#include <map>
#include <utility>

class CTRELVAProject;

namespace dialogs {

class CAveMethodGridWnd;

class CDlgAveMethod : public framework::Dialog {
    Q_OBJECT
public:
    explicit CDlgAveMethod(QWidget* owner);

    CAveMethodGridWnd& Grid() { return *m_pGrid; }

    // Whether configurations of the kind have rows (by the check boxes).
    bool IsKindShown(int kind) const;
    // The commands (public for the tests: a click runs the same).
    void OnShowKind();
    void OnRealIpSetting();
    void OnSetAllOne();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void SetupGrid();
    void FillGrid();
    void FillRowValues(int row, int config);
    // Every edited factor is a number (else a message naming the cell, false);
    // a negative one takes its HBX project out of the configuration.
    bool CheckGrid();
    // Each negative factor typed is confirmed (Yes), else its cell becomes
    // current and false comes back.
    bool ConfirmNegativeFactors();
    void StoreGrid();
    // The factor a value cell stands for: the value the program wrote while
    // nobody edited the cell, else the number typed (false: none).
    bool CellFactor(int row, int col, double& value) const;
    void WriteFactor(int row, int col, double value);
    // The check boxes into the flags (by kind) and back.
    void ReadShownKinds();
    void ShowKindFlags();

    CTRELVAProject* m_pProject = nullptr;
    CAveMethodGridWnd* m_pGrid = nullptr;
    int m_ShownKinds[4] = {1, 1, 1, 1};  // by input kind
    // The factors the program wrote, by cell, until the user edits the cell.
    std::map<std::pair<int, int>, double> m_Written;
};

}  // namespace dialogs
