#include "platform/framework/View.h"

#include "platform/framework/ChildFrame.h"
#include "platform/framework/Document.h"

namespace framework {

View::View(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

View::~View() {
    if (ChildFrame* frame = GetParentFrame(); frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr);
    if (document_) {
        Document* doc = document_;
        document_ = nullptr;
        doc->RemoveView(this);  // may close (and delete) the document
    }
}

ChildFrame* View::GetParentFrame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<ChildFrame*>(w)) return frame;
    return nullptr;
}

void View::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void View::OnUpdate(View*, long, void*) { update(); }

void View::AttachDocument(Document* document) {
    if (document_ == document) return;
    if (document_) document_->RemoveView(this);
    document_ = document;
    if (document_) document_->AddView(this);
}

void View::focusInEvent(QFocusEvent* event) {
    if (ChildFrame* frame = GetParentFrame()) frame->SetActiveView(this);
    QWidget::focusInEvent(event);
}

}  // namespace framework
