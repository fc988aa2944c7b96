#pragma once
// The target SPL editor's views: the table of Base, the current case, Target
// and the editable Target-minus-current difference; the form with OK (the
// target step confirmed) and 1122 (the difference to every configuration);
// the graph of Base, the current case and Target.

#include "platform/framework/FormView.h"
#include "windows/base/CTRELVATableView.h"
#include "windows/results/CSPLDataGraphView.h"

#include <QStringList>

class CTargetSPLDoc;

class CTargetSPLTableView : public CTRELVATableView {
    Q_OBJECT
public:
    CTargetSPLTableView();

    void SetupGrid() override;
    void FillGrid() override;

    // The end of an edit: a difference typed into column 4 is stored.
    void OnCellEdited(int row, int col);
    // Every band row whose difference text changed: a complete finite number
    // sets Target = current + difference and shows both again; any other
    // text is not stored and the shown difference is put back. The window's
    // other views then hear of it and the main document is marked modified.
    void ApplyEdits();
    void OnEditPaste();

private:
    CTargetSPLDoc* Doc() const;
    QString DifferenceText(int band) const;

    // The difference texts as last shown, one per band.
    QStringList shown_;
};

class CTargetSPLFormView : public framework::FormView {
    Q_OBJECT
public:
    CTargetSPLFormView();

    void OnInitialUpdate() override;
    // Every update recolours OK.
    void OnUpdate(framework::View* sender, long hint, void* hintObject) override;

    // The main document confirms the target step (stage 42), then the window closes.
    void OnOK();
    void OnApplyTarget();
    // OK's face: RGB(204,153,255) while the stage is 40, RGB(158,160,238) otherwise.
    void OnUpdateOK();

private:
    CTargetSPLDoc* Doc() const;
};

class CTargetSPLGraphView : public CSPLDataGraphView {
    Q_OBJECT
public:
    // Base, the current case and Target.
    void SetGraphData() override;
    // The base's titles (the caption stays), then the selection's title.
    void SetGraphTitles() override;
    void SetSubsetStyles() override;
};
