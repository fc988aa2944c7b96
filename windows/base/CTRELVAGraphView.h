#pragma once
// The base of every graph view of the result windows: one graph control
// covering the view, rebuilt in a fixed order on the project-changed hint.
//
// A family supplies SetGraphData (always), SetGraphScale when it sets axes
// (it sets xMin/xMax/yMin/yMax and labels, then calls this base, which
// applies the ranges), SetSubsetStyles for legends and colours, and chooses
// one of the initial-update forms in its OnInitialUpdate:
//
//   void OnInitialUpdate() override { InitialUpdate(InitialForm::A); }

#include "platform/framework/View.h"
#include "platform/graph/GraphControl.h"

#include <functional>
#include <memory>
#include <optional>

class CTRELVADataDoc;

class CTRELVAGraphView : public framework::View {
    Q_OBJECT
public:
    // How the initial update prepares the control: A nothing more; B the x
    // range over the project's bands in whole decades; C as B and y 0 to 1.
    enum class InitialForm { A, B, C };

    CTRELVAGraphView();
    ~CTRELVAGraphView() override;

    // Hint 9216 only: the document refreshes, then the graph is rebuilt when
    // the control exists. Any other hint is ignored. Guarded: a failure is
    // reported, never passed to Qt.
    void OnUpdate(framework::View* sender, long hint, void* hintObject) override;
    // A language switch: the graph is drawn again from the document as it
    // is (nothing is recomputed), so that every text it shows from the
    // string catalogue (a note in the subtitle, labels) is in the new language.
    void OnLanguageChanged() override;

    // The rebuild: counts and values, titles, scale, subset styles, the
    // fixed look and settings, then take-up and a new image. Stops at once
    // when the control declines.
    virtual void RebuildGraph();
    // Point and subset counts and the values.
    virtual void SetGraphData() = 0;
    // Main title and subtitle from the document; the document's title.
    virtual void SetGraphTitles();
    // The manual ranges, each applied only when its minimum is below its maximum.
    virtual void SetGraphScale();
    virtual void SetSubsetStyles() {}
    virtual void SetGraphStyle();
    virtual void SetGraphDefaults();

    // The lowest and highest y value of the control's cells (the largest
    // single-precision value and its negative when there is none).
    void GetDataRange(double& minimum, double& maximum) const;

    graph::GraphControl* Graph() const { return graph.get(); }
    CTRELVADataDoc* GetDataDoc() const;

protected:
    // Creates the control of the kind, prepares the form's ranges and runs
    // the framework's initial update (which draws nothing).
    void InitialUpdate(InitialForm form, graph::GraphKind kind = graph::GraphKind::Curve);
    // xMin/xMax: whole decades around the project's first and last band (0 without bands).
    void SetFrequencyRange();
    void resizeEvent(QResizeEvent* event) override;

    std::unique_ptr<graph::GraphControl> graph;
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
};
