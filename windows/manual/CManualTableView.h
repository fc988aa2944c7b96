#pragma once
// The table half of every row of the manual TL/AC editor: one row per band
// with Base, the parent, the edited case and the two comparisons with Base
// (differences, or ratios for widths and loss factors). The last column is
// the one the user types or pastes into; each change there is stored at once
// into the edited case through the document.
//
// Only rows whose text differs from what the table wrote are stored, so a
// band the user did not touch keeps its exact value. A row whose text is not
// a complete finite number (a ratio: not above 0), or whose value the
// document refuses, is stored not at all and shows the value that stands.
// Copy and Paste act on the grid's selected cells.
//
// The members differ only in their kind:
//
//   class CManualTLTableView : public CManualTableView {
//   public:
//       CManualTLTableView() : CManualTableView(MANUAL_TL) {}
//   };

#include "windows/base/CTRELVATableView.h"
#include "windows/manual/CManualTlAcDoc.h"

#include <vector>

class CManualTableView : public CTRELVATableView {
    Q_OBJECT
public:
    explicit CManualTableView(int kind);

    void SetupGrid() override;
    void FillGrid() override;
    // Stores every changed row of the editable column; one hint 9216 to the
    // other views when anything was stored.
    void StoreColumn();

    int GetKind() const { return kind_; }
    // Widths and loss factors are compared as ratios to Base.
    bool IsRatio() const;
    const char* Format() const;
    CManualTlAcDoc* Doc() const;

private:
    void WriteRow(int band);

    int kind_;
    // The text of the editable column as the table last wrote it, by band.
    std::vector<QString> written_;
};

class CManualACTableView : public CManualTableView {
    Q_OBJECT
public:
    CManualACTableView() : CManualTableView(MANUAL_AC) {}
};

class CManualTLTableView : public CManualTableView {
    Q_OBJECT
public:
    CManualTLTableView() : CManualTableView(MANUAL_TL) {}
};

class CManualILTableView : public CManualTableView {
    Q_OBJECT
public:
    CManualILTableView() : CManualTableView(MANUAL_IL) {}
};

class CManualLeakTableView : public CManualTableView {
    Q_OBJECT
public:
    CManualLeakTableView() : CManualTableView(MANUAL_LEAK) {}
};

class CManualStTlTableView : public CManualTableView {
    Q_OBJECT
public:
    CManualStTlTableView() : CManualTableView(MANUAL_STTL) {}
};

class CManualPanelTableView : public CManualTableView {
    Q_OBJECT
public:
    CManualPanelTableView() : CManualTableView(MANUAL_PANEL) {}
};

class CManualSipTableView : public CManualTableView {
    Q_OBJECT
public:
    CManualSipTableView() : CManualTableView(MANUAL_SIP) {}
};
