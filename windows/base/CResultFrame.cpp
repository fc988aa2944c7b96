/*
 * Builds a result window's client: a template bar above a horizontal splitter holding the table
 * (or a vertical split of the table and a view below it) and the graph. OnCreateClient makes every
 * piece and checks it before it stores any widget or binds any view to the document. Both the
 * splitter's resize and the frame's resize call ResetTableColumn, which needs the stored bar and
 * splitter, so it does nothing until a creation has succeeded. Bar buttons are wired once, when
 * the bar loads, to the frame's routing, with the application as the fallback.
 */
#include "windows/base/CResultFrame.h"

#include "platform/framework/Application.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/Guard.h"
#include "platform/framework/Document.h"
#include "platform/framework/View.h"
#include "shell/CTRELVAApp.h"
#include "shell/ShellSeams.h"
#include "shell/ShellUtil.h"
#include "windows/base/ResultRoom.h"

#include <QAbstractButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <memory>

namespace {

// Set only through SetBarTemplateMissingForTesting; while it is true, LoadBar fails for every
// frame in the process before it touches the bar.
bool barTemplateMissing = false;

// The splitter tells its frame when its own size changed, which is when the
// frame's layout has given the client its new size.
class ResultSplitter : public QSplitter {
public:
    ResultSplitter(std::function<void()> onResize, QWidget* parent)
        : QSplitter(Qt::Horizontal, parent), onResize_(std::move(onResize))
    {
    }

protected:
    // The base lays out the children first, so the callback sees the splitter's new width.
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        onResize_();
    }

private:
    std::function<void()> onResize_;
};

}  // namespace

CResultFrame::CResultFrame(Layout layout) : layout_(std::move(layout)) {}

CResultFrame::~CResultFrame() = default;

void CResultFrame::SetBarTemplateMissingForTesting(bool missing) { barTemplateMissing = missing; }

bool CResultFrame::LoadBar()
{
    if (barTemplateMissing || !bar_->Load(layout_.barTemplate)) return false;
    BindBarButtons();
    return true;
}

void CResultFrame::BindBarButtons()
{
    for (QAbstractButton* button : bar_->findChildren<QAbstractButton*>()) {
        const int id = framework::ControlId(button);
        // Controls with a negative id are left unconnected.
        if (id < 0) continue;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            // The frame's own routing is tried first, and the application routes the id only when
            // nothing there claims it; Guarded keeps a thrown failure out of Qt's signal dispatch.
            framework::Guarded([&] {
                if (OnCmdMsg(id, nullptr)) return;
                if (framework::Application* app = framework::Application::Instance()) app->RouteCommand(id);
            });
        });
    }
}

bool CResultFrame::OnCreateClient(framework::Document* document, framework::DocTemplate*)
{
    // The client is built whole before any view is bound to the document: a
    // view bound and then destroyed with a failed frame would close the
    // document under the window operation that made it.
    auto client = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(client.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The splitter has no parent until the layout takes it. Its callback can fire before splitter_
    // is set, and ResetTableColumn then returns at once.
    auto* splitter = new ResultSplitter([this] { ResetTableColumn(); }, nullptr);
    framework::View* table = layout_.makeTable ? layout_.makeTable() : nullptr;
    framework::View* graph = layout_.makeGraph ? layout_.makeGraph() : nullptr;
    framework::View* below = layout_.makeBelowTable ? layout_.makeBelowTable() : nullptr;
    QSplitter* left = nullptr;
    // With a below view, the table and the form share a vertical splitter; otherwise the table
    // sits straight in the main splitter. Either way, index 0 is the table column for the stretch
    // factors and for setSizes.
    if (below) {
        left = new QSplitter(Qt::Vertical);
        left->setChildrenCollapsible(false);
        if (table) left->addWidget(table);
        left->addWidget(below);
        splitter->addWidget(left);
    } else if (table) {
        splitter->addWidget(table);
    }
    if (graph) splitter->addWidget(graph);
    bar_ = new framework::TemplateBar;
    layout->addWidget(bar_);
    layout->addWidget(splitter, 1);
    // A below factory that was given but returned null also fails. On failure the unique_ptr
    // deletes the whole client tree, including views made so far, none of them bound yet; bar_ is
    // cleared because the bar goes with that tree.
    if (!table || !graph || (layout_.makeBelowTable && !below) || !LoadBar()) {
        bar_ = nullptr;
        return false;
    }
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    client_ = client.release();
    splitter_ = splitter;
    table_ = table;
    graph_ = graph;
    belowTable_ = below;
    left_ = left;
    setWidget(client_);
    // Views are bound only now, after every check has passed; the table is made active, so
    // commands reach it first.
    AddView(table_, document);
    if (belowTable_) AddView(belowTable_, document);
    AddView(graph_, document);
    SetActiveView(table_);
    return true;
}

void CResultFrame::OnLanguageChanged()
{
    // bar_ is null after a failed creation, so such a frame only forwards to the base.
    if (bar_) bar_->Retranslate(layout_.barTemplate);
    framework::ChildFrame::OnLanguageChanged();
}

shell::QtBandRangeCombos CResultFrame::BandRangeCombos() const { return shell::QtBandRangeCombos(bar_); }

void CResultFrame::ResetTableColumn()
{
    if (!bar_ || !splitter_) return;
    // Example: a splitter 1000 wide with a 4-pixel handle gives total 996; if TableColumnWidth
    // returns 280, the graph gets 716, and a table share above the total leaves the graph 0.
    const int total = splitter_->width() - splitter_->handleWidth();
    const int table = windows::TableColumnWidth(layout_.tableWidth, total);
    splitter_->setSizes({table, std::max(0, total - table)});
    if (left_) {
        const int height = left_->height() - left_->handleWidth();
        // Example: column height 600 and formHeight 200 give the table 400 and the form 200; when
        // formHeight takes the whole height, the sizes are left as they are.
        const int tableHeight = std::max(0, height - layout_.formHeight);
        if (tableHeight > 0) left_->setSizes({tableHeight, std::max(0, height - tableHeight)});
    }
}

void CResultFrame::resizeEvent(QResizeEvent* event)
{
    framework::ChildFrame::resizeEvent(event);
    ResetTableColumn();
}

namespace windows {

void RunAveMethod(QWidget* parent)
{
    // Only an accepted dialog updates the documents, and only when the application object exists.
    if (!shell::Dialogs().EditAveMethod(parent)) return;
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->UpdateAllDocuments();
}

}  // namespace windows
