#pragma once
// The graph half of every row of the manual TL/AC editor: Base, the parent of
// the edited case and the edited case for one curve kind, with a "Moving
// Ave." button and an undo button in a 20-pixel strip above the graph. A
// point of the edited curve is dragged up or down; on release the value is
// stored through the document after an undo snapshot (nothing is stored for
// a click that did not move the point).
//
// The members differ only in their kind and their main title:
//
//   class CManualTLGraphView : public CManualGraphView {
//   public:
//       CManualTLGraphView() : CManualGraphView(MANUAL_TL) {}
//       QString Title() const override;
//   };

#include "windows/base/CTRELVAGraphView.h"
#include "windows/manual/CManualTlAcDoc.h"

#include <QFont>
#include <QPoint>

#include <memory>

class CSXButton;
class CVmDataTipCtrl;
class QPushButton;

class CManualGraphView : public CTRELVAGraphView {
    Q_OBJECT
public:
    explicit CManualGraphView(int kind);
    ~CManualGraphView() override;

    void OnInitialUpdate() override;
    // The moving-average button's text follows the new language.
    void OnLanguageChanged() override;
    void RebuildGraph() override;
    void SetGraphData() override;
    void SetGraphTitles() override;
    void SetGraphScale() override;
    void SetSubsetStyles() override;
    void SetGraphStyle() override;
    // Stores a value of the view's kind into the document; false when refused.
    virtual bool SetPointValue(int slot, int band, double value);

    int GetKind() const { return kind_; }
    int GetSelectedPoint() const { return selected_; }
    CVmDataTipCtrl* GetTip() const { return tip_.get(); }
    QPushButton* GetMovingAverageButton() const { return movingAverage_; }
    CSXButton* GetUndoButton() const { return undo_; }
    CManualTlAcDoc* Doc() const;
    // Widths and loss factors are drawn on a logarithmic axis.
    bool IsLogValues() const;
    // The value axis: the kind's quantity and unit in the language in force.
    QString ValueAxisLabel() const;

protected:
    // The main title of the kind; empty leaves the document's (empty) one.
    virtual QString Title() const { return {}; }
    QString GroupName() const;
    QString CavityName() const;
    QString PlateName() const;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnGraphNotify(int code);
    void OnPointClicked();
    void OnPointDragged();
    void OnPointReleased();
    bool MouseValue(double& value) const;

    int kind_;
    int selected_ = -1;
    bool moved_ = false;
    QPoint pressedAt_;
    QFont pointFont_;
    QPushButton* movingAverage_ = nullptr;
    CSXButton* undo_ = nullptr;
    std::unique_ptr<CVmDataTipCtrl> tip_;
};

class CManualACGraphView : public CManualGraphView {
    Q_OBJECT
public:
    CManualACGraphView() : CManualGraphView(MANUAL_AC) {}
    QString Title() const override;
};

class CManualTLGraphView : public CManualGraphView {
    Q_OBJECT
public:
    CManualTLGraphView() : CManualGraphView(MANUAL_TL) {}
    QString Title() const override;
};

class CManualILGraphView : public CManualGraphView {
    Q_OBJECT
public:
    CManualILGraphView() : CManualGraphView(MANUAL_IL) {}
    QString Title() const override;
};

class CManualLeakGraphView : public CManualGraphView {
    Q_OBJECT
public:
    CManualLeakGraphView() : CManualGraphView(MANUAL_LEAK) {}
    QString Title() const override;
};

class CManualStTlGraphView : public CManualGraphView {
    Q_OBJECT
public:
    CManualStTlGraphView() : CManualGraphView(MANUAL_STTL) {}
    QString Title() const override;
};

class CManualPanelGraphView : public CManualGraphView {
    Q_OBJECT
public:
    CManualPanelGraphView() : CManualGraphView(MANUAL_PANEL) {}
    QString Title() const override;
};

class CManualSipGraphView : public CManualGraphView {
    Q_OBJECT
public:
    CManualSipGraphView() : CManualGraphView(MANUAL_SIP) {}
    QString Title() const override;
};
