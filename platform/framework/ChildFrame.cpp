#include "platform/framework/ChildFrame.h"

#include "platform/framework/Application.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Guard.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/View.h"

#include <QCloseEvent>
#include <QPointer>

namespace framework {

ChildFrame::ChildFrame(QWidget* parent) : QMdiSubWindow(parent) { setAttribute(Qt::WA_DeleteOnClose); }

ChildFrame::~ChildFrame() = default;

bool ChildFrame::OnCreateClient(Document* document, DocTemplate* docTemplate) {
    const auto makeView = docTemplate ? docTemplate->ViewMaker() : DocTemplate::ViewFactory{};
    if (!makeView) return false;
    View* view = makeView();
    if (!view) return false;
    setWidget(view);
    AddView(view, document);
    return true;
}

void ChildFrame::AddView(View* view, Document* document) {
    view->AttachDocument(document);
    if (!activeView_) activeView_ = view;
}

View* ChildFrame::GetActiveView() const { return activeView_; }

void ChildFrame::SetActiveView(View* view) { activeView_ = view; }

Document* ChildFrame::GetActiveDocument() const {
    if (activeView_ && activeView_->GetDocument()) return activeView_->GetDocument();
    return document_;
}

void ChildFrame::OnUpdateFrameTitle() {
    const Document* doc = GetActiveDocument();
    if (!doc) return;
    setWindowTitle(doc->GetTitle());
    // The program's title names the active window's document: a rename
    // (Save As) shows there at once.
    if (const Application* app = Application::Instance())
        if (MainFrame* main = app->GetMainWnd(); main && main->MDIGetActive() == this) main->OnUpdateFrameTitle();
}

void ChildFrame::OnLanguageChanged() {
    const auto views = findChildren<View*>();
    for (View* view : views) view->OnLanguageChanged();
}

bool ChildFrame::OnCmdMsg(int id, CmdUI* ui) {
    if (activeView_ && activeView_->OnCmdMsg(id, ui)) return true;
    if (Document* doc = GetActiveDocument(); doc && doc->OnCmdMsg(id, ui)) return true;
    return CmdTarget::OnCmdMsg(id, ui);
}

void ChildFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    // When the area changes size (the main window's bar grew after a language
    // switch), Qt resizes a maximised tab in its restored state and lets it
    // paint a title bar in that pass; back in the maximised state it paints
    // nothing itself, so the bar stayed on screen wherever the client does
    // not fill its background. Paint the whole tab again once it is a tab.
    if (event->type() == QEvent::WindowStateChange && isMaximized()) update();
}

void ChildFrame::closeEvent(QCloseEvent* event) {
    bool mayClose = true;
    Guarded([&] {
        if (Document* doc = GetActiveDocument(); doc && !doc->IsClosing()) mayClose = doc->CanCloseFrame(this);
    });
    if (!mayClose) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

}  // namespace framework
