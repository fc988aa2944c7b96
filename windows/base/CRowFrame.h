#pragma once
// The frame of the windows that stack several rows of a table beside a graph
// (the manual TL/AC editor, the per-part windows): a dialog bar from the
// family's template docked at the top, and under it a static splitter of
// rows, each row a table on the left and a graph on the right. Only the rows
// the family shows get height (ShowRows); every resize sets the table column
// of every row back to the family's width.
//
// The bar is the frame's own command source: its numbered buttons run
// commands through the frame's routing (active view, document, frame), their
// enabled and checked state follows the frame's update handlers at idle time
// (UpdateBar), and a confirmed selection in a numbered combo box runs the
// handler the family gave with OnComboSelected.
//
// A family builds its rows in its OnCreateClient and then fills its bar:
//
//   bool CMyFrame::OnCreateClient(framework::Document* doc, framework::DocTemplate* t)
//   {
//       if (!CreateRows(doc, {IDD_MY_BAR, 480, {{MakeView<CATable>, MakeView<CAGraph>}, ...}})) return false;
//       ... captions, combos ...
//       ShowRows({0});
//       return true;
//   }

#include "platform/framework/ChildFrame.h"
#include "platform/framework/TemplateBar.h"

#include <functional>
#include <map>
#include <vector>

class QComboBox;
class QScrollArea;
class QSplitter;
class QWidget;

class CRowFrame : public framework::ChildFrame {
    Q_OBJECT
public:
    struct Row {
        std::function<framework::View*()> makeTable;
        std::function<framework::View*()> makeGraph;
    };
    struct Layout {
        int barTemplate;  // dialog template of the bar
        int tableWidth;   // width of the table column in pixels
        std::vector<Row> rows;
    };

    CRowFrame();
    ~CRowFrame() override;

    // The bar is built again from the new bundle, bound again, and the
    // family refills it (OnBarLoaded); then the views hear of it.
    void OnLanguageChanged() override;

    QWidget* GetBar() const { return bar_; }
    QWidget* BarControl(int id) const;
    QComboBox* BarCombo(int id) const;
    int GetRowCount() const { return static_cast<int>(rows_.size()); }
    framework::View* GetTable(int row) const;
    framework::View* GetGraph(int row) const;
    QWidget* GetRowWidget(int row) const;
    bool IsRowShown(int row) const;
    int TableWidth() const { return tableWidth_; }

    // Gives the listed rows the height under the bar, shared evenly, and
    // every other row none.
    void ShowRows(const std::vector<int>& rows);
    // The state of the bar's numbered buttons from the frame's update
    // handlers (what idle time does).
    void UpdateBar();
    // Runs a command through the frame's routing, guarded.
    void RunCommand(int id);

    template <class V>
    static framework::View* MakeView() { return new V; }

protected:
    // Builds the bar and the rows whole, then binds the views to the
    // document. False, with nothing bound, when a view or the bar template
    // cannot be made.
    bool CreateRows(framework::Document* document, Layout layout);
    // A confirmed selection in combo box <id> of the bar runs the handler.
    void OnComboSelected(int id, std::function<void()> handler);
    // After the bar was built again from a new bundle: texts, visibility
    // and lists the family sets.
    virtual void OnBarLoaded() {}
    void ResetTableColumns();
    // The width ResetTableColumns gives the table column (the family's by default).
    virtual int TableColumnWidth() const { return tableWidth_; }
    void resizeEvent(QResizeEvent* event) override;
    // A frame that closes stops following idle time (it is deleted later).
    void closeEvent(QCloseEvent* event) override;

private:
    bool LoadBar();
    void BindBar();

    int barTemplate_ = 0;
    int tableWidth_ = 0;
    framework::TemplateBar* bar_ = nullptr;
    QSplitter* rowsSplitter_ = nullptr;
    QScrollArea* rowsScroll_ = nullptr;
    std::vector<QSplitter*> rows_;
    std::vector<framework::View*> tables_;
    std::vector<framework::View*> graphs_;
    std::vector<int> shown_;
    std::map<int, std::function<void()>> comboHandlers_;
    QMetaObject::Connection idle_;
};
