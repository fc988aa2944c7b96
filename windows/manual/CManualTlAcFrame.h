#pragma once
// The frame of the manual TL/AC editor (template 113): one row per edited
// quantity, a table beside a graph, one row shown at a time under a bar
// (template 1443) with the parts group, cavity, leak and ST(In) plate
// choices, one button per row and the Calculate and Apply buttons.
//
//   row  table / graph                         bar button
//   0    TL (IL for a case of kind 110)        312
//   1    AC                                    314
//   2    ST(In)-panel TL                       1195
//   3    panel dissipation                     332
//   4    ST(In) dissipation                    333
//   5    leak width (only with a leak row)     331

#include "windows/base/CRowFrame.h"

class CManualTlAcDoc;
class CProcess;

class CManualTlAcFrame : public CRowFrame {
    Q_OBJECT
public:
    CManualTlAcFrame();

    bool OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate) override;

    int GetShownRow() const { return shownRow_; }
    bool HasLeakRow() const;
    CManualTlAcDoc* Doc() const { return doc_; }

protected:
    void OnBarLoaded() override;

private:
    CProcess* EditedProcess() const;
    void InitBar();
    void ShowRow(int row);
    // The lists of the bar; with `select` the first item is passed to the
    // document, otherwise the document's choice is shown.
    void FillPartsGroupCombo(bool select);
    void FillCavityCombo(int group, bool select);
    void FillLeakCombo(int group, bool select);
    void FillPanelCombo(bool select);
    void OnSelPartsGroup();
    void OnSelCombo(int id);
    void OnCalculate();
    void OnApply();
    void OnUpdateApply(framework::CmdUI& ui);
    void OnModPartsList();

    CManualTlAcDoc* doc_ = nullptr;
    int shownRow_ = 0;
    bool leakRow_ = false;
};
