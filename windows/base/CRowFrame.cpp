/*
 * Builds a frame of stacked rows, each a horizontal splitter holding a table and a graph, inside a
 * vertical splitter that sits in a scroll area under a template bar. CreateRows makes and checks
 * every piece before it stores any of them or binds a view. ShowRows then decides which rows get
 * height, and every frame resize runs it again with the last list. Each bar control is connected
 * at most once and marked with a dynamic property; clicks go through the frame's routing, and a
 * hook on the thread's event dispatcher refreshes button state through UpdateBar until the frame
 * closes or is destroyed.
 */
#include "windows/base/CRowFrame.h"

#include "platform/framework/Controls.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/Guard.h"
#include "platform/framework/View.h"
#include "windows/base/ResultRoom.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QComboBox>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Dynamic property marking a connected control, so that BindBar, which runs again after each
// language switch, never connects one control twice.
constexpr const char* kBound = "trelvaRowFrameBound";

}  // namespace

// With no dispatcher on the thread, idle_ stays an empty connection, and the bar changes only on
// explicit UpdateBar calls.
CRowFrame::CRowFrame()
{
    // The bar's buttons follow the frame's update handlers whenever the
    // event loop is about to wait, as the main frame's bars do.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        idle_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateBar(); });
}

// closeEvent may already have dropped the connection; disconnecting again does nothing.
CRowFrame::~CRowFrame() { disconnect(idle_); }

bool CRowFrame::LoadBar()
{
    return bar_->Load(barTemplate_);
}

void CRowFrame::BindBar()
{
    for (QAbstractButton* button : bar_->findChildren<QAbstractButton*>()) {
        const int id = framework::ControlId(button);
        // Ids of 0 and below carry no command; a control already marked keeps its single
        // connection.
        if (id <= 0 || button->property(kBound).toBool()) continue;
        button->setProperty(kBound, true);
        connect(button, &QAbstractButton::clicked, this, [this, id] { RunCommand(id); });
    }
    for (QComboBox* combo : bar_->findChildren<QComboBox*>()) {
        const int id = framework::ControlId(combo);
        if (id <= 0 || combo->property(kBound).toBool()) continue;
        combo->setProperty(kBound, true);
        // activated fires only on a user's choice. The handler is looked up at selection time, so
        // one registered after binding still runs, and an id with no handler does nothing.
        connect(combo, &QComboBox::activated, this, [this, id] {
            const auto it = comboHandlers_.find(id);
            if (it != comboHandlers_.end()) framework::Guarded(it->second);
        });
    }
}

bool CRowFrame::CreateRows(framework::Document* document, Layout layout)
{
    barTemplate_ = layout.barTemplate;
    tableWidth_ = layout.tableWidth;
    // Built whole before any view is bound: a view bound and then destroyed
    // with a failed frame would close the document under its opener.
    auto client = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(client.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* bar = new framework::TemplateBar;
    box->addWidget(bar);
    auto* rowsSplitter = new QSplitter(Qt::Vertical);
    // Rows may collapse: ShowRows gives hidden rows a size of 0.
    rowsSplitter->setChildrenCollapsible(true);
    // Rows the frame cannot give a readable graph's height stand over each
    // other in a column that scrolls.
    auto* rowsScroll = new QScrollArea;
    rowsScroll->setFrameShape(QFrame::NoFrame);
    rowsScroll->setWidgetResizable(true);
    rowsScroll->setFocusPolicy(Qt::NoFocus);
    // Only vertical scrolling; widgetResizable makes the splitter follow the viewport's width.
    rowsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsScroll->setWidget(rowsSplitter);
    box->addWidget(rowsScroll, 1);
    std::vector<QSplitter*> rows;
    std::vector<framework::View*> tables, graphs;
    // Each row joins the column before the null check, so on failure the client's unique_ptr
    // deletes it with everything else, and no view has been bound yet.
    for (const Row& row : layout.rows) {
        framework::View* table = row.makeTable ? row.makeTable() : nullptr;
        framework::View* graph = row.makeGraph ? row.makeGraph() : nullptr;
        auto* split = new QSplitter(Qt::Horizontal);
        if (table) split->addWidget(table);
        if (graph) split->addWidget(graph);
        rowsSplitter->addWidget(split);
        if (!table || !graph) return false;
        split->setChildrenCollapsible(false);
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
        rows.push_back(split);
        tables.push_back(table);
        graphs.push_back(graph);
    }
    // LoadBar reads bar_, so it is set first, and it is cleared on failure because the bar is
    // deleted with the client.
    bar_ = bar;
    if (!LoadBar()) {
        bar_ = nullptr;
        return false;
    }
    rowsSplitter_ = rowsSplitter;
    rowsScroll_ = rowsScroll;
    rows_ = std::move(rows);
    tables_ = std::move(tables);
    graphs_ = std::move(graphs);
    // Only after every check does the frame take the client; then the controls are connected and
    // the views are bound row by row.
    setWidget(client.release());
    BindBar();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        AddView(tables_[r], document);
        AddView(graphs_[r], document);
    }
    if (!tables_.empty()) SetActiveView(tables_.front());
    return true;
}

void CRowFrame::OnComboSelected(int id, std::function<void()> handler) { comboHandlers_[id] = std::move(handler); }

void CRowFrame::OnLanguageChanged()
{
    // A failed reload keeps the old bindings and skips the family's refill; OnBarLoaded is
    // guarded, so a failure there does not stop the views from hearing of the switch.
    if (bar_ && LoadBar()) {
        BindBar();
        framework::Guarded([this] { OnBarLoaded(); });
    }
    framework::ChildFrame::OnLanguageChanged();
}

QWidget* CRowFrame::BarControl(int id) const { return bar_ ? framework::FindControl(bar_, id) : nullptr; }

QComboBox* CRowFrame::BarCombo(int id) const { return qobject_cast<QComboBox*>(BarControl(id)); }

framework::View* CRowFrame::GetTable(int row) const
{
    // An out-of-range row, or any row of a frame whose creation failed, gives null.
    return row >= 0 && row < GetRowCount() ? tables_[static_cast<std::size_t>(row)] : nullptr;
}

framework::View* CRowFrame::GetGraph(int row) const
{
    return row >= 0 && row < GetRowCount() ? graphs_[static_cast<std::size_t>(row)] : nullptr;
}

QWidget* CRowFrame::GetRowWidget(int row) const
{
    return row >= 0 && row < GetRowCount() ? rows_[static_cast<std::size_t>(row)] : nullptr;
}

// Linear search of the last list given to ShowRows.
bool CRowFrame::IsRowShown(int row) const { return std::find(shown_.begin(), shown_.end(), row) != shown_.end(); }

void CRowFrame::ShowRows(const std::vector<int>& rows)
{
    // The list is stored even before creation, so the first resize after a successful creation
    // applies it.
    shown_ = rows;
    if (!bar_ || !rowsSplitter_) return;
    for (int r = 0; r < GetRowCount(); ++r) rows_[static_cast<std::size_t>(r)]->setVisible(IsRowShown(r));
    // Each shown row keeps a graph's readable height; together they fill the
    // frame under the bar where it has room, and scroll where it has not.
    const int shown = static_cast<int>(shown_.size());
    // The minimum height makes the area scroll once the viewport is smaller. Example: 3 shown
    // rows, a least graph height of 100 and a 5-pixel handle need 3*100 + 2*5 = 310.
    const int least = shown * windows::kLeastGraphSize.height() + std::max(0, shown - 1) * rowsSplitter_->handleWidth();
    rowsSplitter_->setMinimumHeight(least);
    rowsSplitter_->resize(rowsSplitter_->width(), std::max(least, rowsScroll_->viewport()->height()));
    QList<int> heights;
    // The height is split evenly over the listed entries, counting duplicates and out-of-range
    // rows; e.g. 620 over 3 gives 206 each. Each shown row gets at least 1 and each hidden row 0.
    const int share = shown_.empty() ? 0 : rowsSplitter_->height() / static_cast<int>(shown_.size());
    for (int r = 0; r < GetRowCount(); ++r) heights.push_back(IsRowShown(r) ? std::max(share, 1) : 0);
    rowsSplitter_->setSizes(heights);
    ResetTableColumns();
}

void CRowFrame::ResetTableColumns()
{
    for (QSplitter* split : rows_) {
        // The wider of the row's width and the viewport's width is used, so a row that is not yet
        // laid out still splits the visible room.
        const int room = rowsScroll_ ? rowsScroll_->viewport()->width() : width();
        const int total = std::max(split->width(), room) - split->handleWidth();
        // The virtual TableColumnWidth lets a family choose the width; the graph takes the rest,
        // never less than 0.
        const int table = windows::TableColumnWidth(TableColumnWidth(), total);
        split->setSizes({table, std::max(0, total - table)});
    }
}

void CRowFrame::resizeEvent(QResizeEvent* event)
{
    framework::ChildFrame::resizeEvent(event);
    // Each resize redistributes heights and column widths from the stored list, discarding
    // splitter drags.
    if (bar_ && rowsSplitter_) ShowRows(shown_);
}

void CRowFrame::closeEvent(QCloseEvent* event)
{
    framework::ChildFrame::closeEvent(event);
    // A refused close keeps the bar following its update handlers.
    if (event->isAccepted()) disconnect(idle_);
}

void CRowFrame::UpdateBar()
{
    if (!bar_) return;
    for (QAbstractButton* button : bar_->findChildren<QAbstractButton*>()) {
        const int id = framework::ControlId(button);
        if (id <= 0) continue;
        framework::CmdUI ui(id);
        // A button no handler claims is left unchanged; each state is applied only when the
        // handler set it, and checked state only on checkable buttons.
        if (!OnCmdMsg(id, &ui)) continue;
        if (ui.Enabled()) button->setEnabled(*ui.Enabled());
        if (ui.Checked() && button->isCheckable()) button->setChecked(*ui.Checked() != 0);
    }
}

void CRowFrame::RunCommand(int id)
{
    // A null CmdUI asks for the command to run, not for its state; whether any handler took it is
    // ignored.
    framework::Guarded([this, id] { OnCmdMsg(id, nullptr); });
}
