#pragma once
// The frame every result window shares: a dialog bar from the family's
// template docked at the top, and under it a splitter with the table on the
// left and the graph on the right. Every resize of the frame sets the table
// column back to the family's width, whatever the user dragged.
//
// A family's frame is a table entry:
//
//   class CTLDataGraphFrame : public CResultFrame {
//   public:
//       CTLDataGraphFrame() : CResultFrame({IDD_RESULT_BAR, 280, MakeView<CTLDataTableView>,
//                                           MakeView<CTLDataGraphView>}) {}
//   };
//
// Failure of any step (a bar template missing from the bundle) creates no
// client: the window operation then removes the document and returns null.

#include "platform/framework/ChildFrame.h"
#include "platform/framework/TemplateBar.h"

#include <functional>

class QSplitter;
class QWidget;

namespace shell {
class QtBandRangeCombos;
}

class CResultFrame : public framework::ChildFrame {
    Q_OBJECT
public:
    struct Layout {
        int barTemplate;  // dialog template of the bar
        int tableWidth;   // width of the table column in pixels
        std::function<framework::View*()> makeTable;
        std::function<framework::View*()> makeGraph;
        // A view under the table in the left column (the target SPL editor's
        // form), or none. The table then takes the column's height less
        // formHeight.
        std::function<framework::View*()> makeBelowTable = {};
        int formHeight = 0;
    };

    explicit CResultFrame(Layout layout);
    ~CResultFrame() override;

    bool OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate) override;
    // The bar takes the texts and places of its template in the new bundle,
    // keeping its lists, choices and bindings; then the views hear of it.
    void OnLanguageChanged() override;

    QWidget* GetBar() const { return bar_; }
    QSplitter* GetSplitter() const { return splitter_; }
    framework::View* GetTableView() const { return table_; }
    framework::View* GetGraphView() const { return graph_; }
    framework::View* GetBelowTableView() const { return belowTable_; }
    QSplitter* GetLeftSplitter() const { return left_; }
    // The bar's band-range combo boxes (1108, 1109) for the common band-range functions.
    shell::QtBandRangeCombos BandRangeCombos() const;
    int TableWidth() const { return layout_.tableWidth; }

    // Makes every bar template count as missing (tests of a failing open).
    static void SetBarTemplateMissingForTesting(bool missing);

    template <class V>
    static framework::View* MakeView() { return new V; }

protected:
    // Sets the table column to the family's width and lays the splitter out again.
    void ResetTableColumn();
    void resizeEvent(QResizeEvent* event) override;

private:
    bool LoadBar();
    // Numbered buttons of the bar send their id through this frame's command
    // routing (the active view, the document, the frame), then the application's.
    void BindBarButtons();

    Layout layout_;
    QWidget* client_ = nullptr;
    framework::TemplateBar* bar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    framework::View* table_ = nullptr;
    framework::View* graph_ = nullptr;
    framework::View* belowTable_ = nullptr;
    QSplitter* left_ = nullptr;
};

namespace windows {
// The averaging-method dialog with a result frame as parent (the power
// contribution and per-part SPL windows' 27034); on OK hint 9216 to every
// open document, on Cancel nothing.
void RunAveMethod(QWidget* parent);
}  // namespace windows
