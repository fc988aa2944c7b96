#pragma once
// The rows of the per-part TL/AC (112) and TL/damping (118) windows: for each
// quantity of CPartsTlAcGraphDoc a bar graph (CPartsGraphView's form) and a
// table. What differs between the quantities is one line of a table in the
// source (title, labels, format, comparison, y axis, copied text); the named
// classes below only pick their quantity.
//
//   quantity            table labels                         format  third column  graph y axis
//   TL                  id, name                             %.1f    [n]-Base      0 .. 10*trunc(max/10 + 1)
//   AC                  id, name, "Cavity"                   %.2f    [n]-Base      0 .. 1
//   IL                  id, name, "Cavity"                   %.1f    [n]-Base      its own
//   leak TL             id, name, "Panel<Leak>"              %.1f    [n]-Base      its own
//   ST(In)-panel TL     id, name, "Structural Inputs"        %.1f    [n]-Base      its own
//   ST(In) dissipation  "Structural Inputs"                  %.2e    [n]/Base      its own
//   panel dissipation   id, name                             %.2e    [n]/Base      its own
//
// A click on a bar, or a double click on a table row, opens the row's result
// window; moving the table's current cell highlights the row's parts group
// (or, right of the group's columns, its cavity or plate) in the 3D model
// window. Copy puts the document's text on the clipboard: the ST(In)-panel TL
// and panel tables the band range and TL only, the others every section.

#include "windows/base/CTRELVATableView.h"
#include "windows/parts/CPartsGraphView.h"
#include "windows/parts/CPartsTlAcGraphDoc.h"

namespace windows {

struct PartsLook;
const PartsLook& GetPartsLook(PartsQuantity q);

}  // namespace windows

class CPartsRowGraphView : public CPartsGraphView {
    Q_OBJECT
public:
    explicit CPartsRowGraphView(windows::PartsQuantity quantity) : quantity_(quantity) {}

    windows::PartsQuantity GetQuantity() const { return quantity_; }
    void SetGraphData() override;
    void SetGraphTitles() override;
    void SetGraphScale() override;
    void OnBarClicked(int point) override;

private:
    CPartsTlAcGraphDoc* Doc() const;
    windows::PartsQuantity quantity_;
};

class CPartsRowTableView : public CTRELVATableView {
    Q_OBJECT
public:
    explicit CPartsRowTableView(windows::PartsQuantity quantity);

    windows::PartsQuantity GetQuantity() const { return quantity_; }
    // The base's, then rows may be selected from the header column.
    void OnInitialUpdate() override;
    // The base's rebuild, then the frame fits its table column to the new columns.
    void OnUpdate(framework::View* sender, long hint, void* hintObject) override;
    void SetupGrid() override;
    void FillGrid() override;
    void WriteText(archive::Archive& ar) override;

    void OnCurrentCellMoved(int row, int col);
    void OnCellDblClick(int row, int col);

private:
    CPartsTlAcGraphDoc* Doc() const;
    // The label columns, with the runs of one parts group covered.
    void FillRowLabels(int rows);
    windows::PartsQuantity quantity_;
};

#define TRELVA_PARTS_ROW_VIEWS(Name, Quantity)                                              \
    class CParts##Name##GraphView : public CPartsRowGraphView {                               \
    public:                                                                                   \
        CParts##Name##GraphView() : CPartsRowGraphView(windows::PartsQuantity::Quantity) {} \
    };                                                                                        \
    class CParts##Name##TableView : public CPartsRowTableView {                               \
    public:                                                                                   \
        CParts##Name##TableView() : CPartsRowTableView(windows::PartsQuantity::Quantity) {} \
    };

TRELVA_PARTS_ROW_VIEWS(TL, Tl)
TRELVA_PARTS_ROW_VIEWS(AC, Ac)
TRELVA_PARTS_ROW_VIEWS(IL, Il)
TRELVA_PARTS_ROW_VIEWS(Leak, Leak)
TRELVA_PARTS_ROW_VIEWS(StTl, StTl)
TRELVA_PARTS_ROW_VIEWS(Sip, Sip)
TRELVA_PARTS_ROW_VIEWS(Panel, Panel)

#undef TRELVA_PARTS_ROW_VIEWS
