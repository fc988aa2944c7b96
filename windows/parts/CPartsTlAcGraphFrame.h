#pragma once
// The frames of the two per-part windows over CPartsTlAcGraphDoc: rows of a
// table (580 wide, or as wide as the shown tables' columns) beside a bar graph under a bar with one check box per row
// (a checked row is shown; the checked rows share the height) and the band
// range (1108, 1109; the bands of the document's range when the window
// opened). Closing a frame gives the 3D model window its own colours back.
//
//   CPartsTlAcGraphFrame (112, bar 1447)        CPartsTlDampGraphFrame (118, bar 27021)
//   row  quantity   box  initially              row  quantity             box   initially
//   0    TL         312  checked                0    TL                   312   checked
//   1    AC         314  checked                1    ST(In)-panel TL      1195  checked
//   2    IL         316                         2    ST(In) dissipation   1196
//   3    leak TL    331  (only when the case    3    panel dissipation    1197
//                        includes leaks)

#include "windows/base/CRowFrame.h"

#include <vector>

class CPartsTlAcGraphDoc;

class CPartsRowsFrame : public CRowFrame {
    Q_OBJECT
public:
    ~CPartsRowsFrame() override;

    bool OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate) override;

    CPartsTlAcGraphDoc* Doc() const { return doc_; }
    // The check box of a row.
    int RowBox(int row) const;
    bool IsRowChecked(int row) const;
    // The checked rows share the height; with none checked nothing changes.
    void RelayoutRows();
    // A choice in either band list: the lists' range, in ascending order.
    void OnSelectBand();
    // The table column again as wide as the shown rows' tables need (a
    // table rebuilt with other columns asks for it).
    void FitTableColumn() { ResetTableColumns(); }

protected:
    struct RowKind {
        int box;
        Row views;
    };
    CPartsRowsFrame(int barTemplate, std::vector<RowKind> rows);

    void OnBarLoaded() override;
    // At least the family's 580, and wide enough for every column of the
    // shown rows' tables, so that their values need no sideways scrolling.
    int TableColumnWidth() const override;
    // How many of the kinds the frame makes (all by default).
    virtual int RowsToMake() const { return static_cast<int>(kinds_.size()); }

private:
    void OnShowRow(int row);
    void InitBar();

    int barTemplate_;
    std::vector<RowKind> kinds_;
    std::vector<bool> checked_;
    CPartsTlAcGraphDoc* doc_ = nullptr;
    int firstBand_ = 0;
    int lastBand_ = -1;
};

class CPartsTlAcGraphFrame : public CPartsRowsFrame {
    Q_OBJECT
public:
    CPartsTlAcGraphFrame();
    // Whether the frame has (or makes) the leak row: the project has leaks and
    // the current case takes them into account. Decided once, when made.
    bool HasLeakRow() const;

protected:
    int RowsToMake() const override;
};

class CPartsTlDampGraphFrame : public CPartsRowsFrame {
    Q_OBJECT
public:
    CPartsTlDampGraphFrame();
};
