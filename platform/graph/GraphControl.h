// The graph control of every result view: a child widget that keeps the numbered properties a
// view sets (PropertyStore) and draws them with QCustomPlot when the view asks it to take them
// up. Two kinds: curves over a (usually logarithmic) frequency axis, with an optional second
// value axis stacked below the main one, and grouped bars over text categories.
//
// A view talks to it the way it would talk to a graph library by number: set and get integer,
// text, array and cell properties, take them up, regenerate the image, read the last hot spot and
// mouse position, convert pixels to data. Clicks, drags and releases reach the view through the
// Notify signal with the notification code.
#pragma once

#include "platform/graph/GraphProperty.h"
#include "platform/graph/PropertyStore.h"

#include <QRect>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QCustomPlot;
class QCPAxisRect;
class QCPBars;
class QCPBarsGroup;
class QCPMarginGroup;
class QMouseEvent;

namespace graph {

// The automatic range of a logarithmic value axis over data from lo to hi (both above 0): whole
// decades with the data visibly inside; a constant curve lies a decade or more from either end.
std::pair<double, double> LogValueRange(double lo, double hi);

class GraphControl : public QWidget {
    Q_OBJECT
public:
    // Ordinal 19. Creates a control of the kind (300 or 304) covering rect of parent. Returns
    // null for an unknown kind or a null parent, and while creation is made to fail for a test.
    // The parent owns the widget as usual; the returned pointer lets the view delete it first
    // (ordinal 20), which it does in its destructor.
    static std::unique_ptr<GraphControl> Create(int kind, const QRect& rect, QWidget* parent,
                                                int id = kGraphControlId);
    // Makes every later Create fail (tests of the views' null-control paths).
    static void SetCreateFailsForTesting(bool fails);

    ~GraphControl() override;

    GraphKind Kind() const { return kind_; }
    int ControlId() const { return id_; }

    // Ordinals 7, 8, 9, 5, 3, 50, 51.
    void SetInt(int id, int value) { store_.SetInt(id, value); }
    int GetInt(int id) const { return store_.GetInt(id); }
    void SetText(int id, const QString& text) { store_.SetText(id, text); }
    void SetTextElement(int id, int index, const QString& text) {
        store_.SetTextElement(id, index, text);
    }
    void SetArray(int id, std::vector<int> values) { store_.SetIntArray(id, std::move(values)); }
    void SetArray(int id, std::vector<float> values) {
        store_.SetFloatArray(id, std::move(values));
    }
    void SetArray(int id, std::vector<double> values) {
        store_.SetDoubleArray(id, std::move(values));
    }
    void SetColorArray(int id, std::vector<ColorRef> values) {
        store_.SetColorArray(id, std::move(values));
    }
    void SetFloatCell(int id, int subset, int point, float value) {
        store_.SetFloatCell(id, subset, point, value);
    }
    bool GetFloatCell(int id, int subset, int point, float& value) const {
        return store_.GetFloatCell(id, subset, point, value);
    }

    // Ordinal 4 for the two records the views read.
    HotSpotRecord GetHotSpot() const { return hotSpot_; }
    MouseRecord GetLastMouse() const { return lastMouse_; }

    // Ordinal 49: the data values under a control pixel, on the bottom axis and the main (left)
    // value axis. False before the first image or when the pixel maps to no finite value.
    bool PixelToData(int x, int y, double& xValue, double& yValue) const;

    // Ordinal 54: whether the control can be rebuilt now.
    bool CanRebuild() const { return !rebuildBlocked_; }
    void SetRebuildBlockedForTesting(bool blocked) { rebuildBlocked_ = blocked; }

    // Ordinal 33: takes up the properties (builds the plot from them).
    void Reinitialize();
    // Ordinal 24: regenerates the image from what was taken up.
    void ResetImage();
    // Ordinal 34: a view moved a point; takes up the cells again and redraws.
    void PointMoved();

    // What hovering at a control pixel shows: over a bar its whole label and
    // each subset's value there; empty elsewhere (and in curve graphs).
    QString ToolTipAt(const QPoint& pos) const;

    const PropertyStore& Properties() const { return store_; }
    PropertyStore& Properties() { return store_; }

    // The plot area (inside the axes) of value axis k in control pixels; empty when the current
    // image has no such axis. For views and tests that place things over the plot.
    QRect PlotArea(int axis) const;
    int AxisCount() const { return static_cast<int>(axisRects_.size()); }

    QCustomPlot* Plot() const { return plot_; }

signals:
    // A notification for the view: kNotifyHotSpotClicked, kNotifyMouseMoved,
    // kNotifyButtonReleased.
    void Notify(int code);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GraphControl(GraphKind kind, int id, QWidget* parent);

    // One subset as taken up: a value per point, NaN where nothing is drawn.
    struct Series {
        std::vector<double> x;
        std::vector<double> y;
        int axis = 0; // index into axisRects_
    };
    void TakeUp();
    void BuildCurves();
    void BuildBars();
    void BuildFrame(int axisCount);
    void ApplyRanges();
    void Redraw();
    bool HasRoom() const;
    void FitAxisHeights();
    // The legend's rows hold as many entries as the width has room for, so that no entry is cut.
    void FitLegend();
    void RotateCrowdedLabels();
    void CollectSeries();
    std::vector<int> AxisOfSubsets(int subsetCount) const;
    bool IsGap(double y, bool logAxis) const;

    void OnMousePress(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseRelease(QMouseEvent* event);
    HotSpotRecord FindHotSpot(const QPointF& pos) const;
    void RecordMouse(const QPointF& pos);

    GraphKind kind_;
    int id_;
    PropertyStore store_;
    QCustomPlot* plot_ = nullptr; // child widget
    std::vector<QCPAxisRect*> axisRects_; // the value axes drawn, top to bottom
    std::vector<int> axisIds_;            // the property axis each of them shows
    std::vector<int> axisRows_;           // their rows in the plot layout
    std::vector<Series> series_;
    std::vector<QCPBars*> bars_;          // per subset, bar graphs only
    QCPMarginGroup* marginGroup_ = nullptr;
    QCPBarsGroup* barsGroup_ = nullptr;
    HotSpotRecord hotSpot_;
    MouseRecord lastMouse_;
    bool rebuildBlocked_ = false;
    bool takenUp_ = false;
};

} // namespace graph
