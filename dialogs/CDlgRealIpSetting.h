// The input-kind dialog (template 27015, modal, opened from the averaging
// method): one row per input-power configuration that is not of kind 1, with
// a check mark under its kind (column 2: kind 2, 3: kind 3, 4: kind 0). A
// click on another column of the row moves the mark and stores the kind at
// once (Cancel does not undo it) and marks the document modified.
#pragma once

#include "platform/framework/Dialog.h"

class CTRELVAProject;

namespace dialogs {

class CAveMethodGridWnd;

class CDlgRealIpSetting : public framework::Dialog {
    Q_OBJECT
public:
    explicit CDlgRealIpSetting(QWidget* owner);

    CAveMethodGridWnd& Grid() { return *m_pGrid; }
    // A click on a cell (as the grid reports it).
    void OnGridClick(int row, int col);

protected:
    bool OnInitDialog() override;

private:
    void SetupGrid();
    void FillGrid();
    void ShowKind(int row, int kind);

    CTRELVAProject* m_pProject = nullptr;
    CAveMethodGridWnd* m_pGrid = nullptr;
};

}  // namespace dialogs
