#include "platform/framework/DocTemplate.h"

#include "platform/framework/Application.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/Document.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/View.h"
#include "resources/resource.h"

#include <algorithm>

namespace framework {

DocTemplate::DocTemplate(int resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view,
                         QString viewClass)
    : resourceId_(resourceId),
      makeDocument_(std::move(document)),
      makeFrame_(std::move(frame)),
      makeView_(std::move(view)),
      viewClass_(std::move(viewClass)) {}

DocTemplate::~DocTemplate() {
    // Documents die with their template; their frames must not reach them.
    while (!documents_.empty()) {
        const std::size_t count = documents_.size();
        documents_.back()->OnCloseDocument();
        if (documents_.size() == count) documents_.pop_back();  // was closing already
    }
}

void DocTemplate::LoadTemplate() {
    const ResourceBundle* bundle = CurrentBundle();
    docString_.clear();
    menu_ = {};
    accelerators_ = {};
    hasMenu_ = false;
    if (!bundle) return;
    docString_ = bundle->String(resourceId_).value_or(QString());
    hasMenu_ = bundle->HasMenu(resourceId_);
    menu_ = bundle->Menu(resourceId_);
    accelerators_ = bundle->Accelerators(resourceId_);
}

void DocTemplate::UnloadTemplate() {
    docString_.clear();
    menu_ = {};
    accelerators_ = {};
    hasMenu_ = false;
}

bool DocTemplate::GetDocString(QString& out, DocStringIndex index) const {
    out = StringField(docString_, index);
    return !out.isEmpty();
}

QString DocTemplate::DocString(DocStringIndex index) const { return StringField(docString_, index); }

Document* DocTemplate::FirstDocument() const { return documents_.empty() ? nullptr : documents_.front().get(); }

Document* DocTemplate::CreateNewDocument() {
    if (!makeDocument_) return nullptr;
    std::unique_ptr<Document> doc = makeDocument_();
    if (!doc) return nullptr;
    doc->SetDocTemplate(this);
    documents_.push_back(std::move(doc));
    return documents_.back().get();
}

ChildFrame* DocTemplate::CreateNewFrame(Document* document) {
    ChildFrame* frame = makeFrame_ ? makeFrame_() : new ChildFrame;
    if (!frame) return nullptr;
    frame->SetDocTemplate(this);
    frame->SetDocument(document);
    if (!frame->OnCreateClient(document, this)) {
        frame->SetDocument(nullptr);
        delete frame;
        return nullptr;
    }
    if (app_ && app_->GetMainWnd()) app_->GetMainWnd()->AddChildFrame(frame);
    return frame;
}

void DocTemplate::InitialUpdateFrame(ChildFrame* frame, Document* document, bool makeVisible) {
    const auto views = frame->findChildren<View*>();
    for (View* view : views)
        if (view->GetDocument() == document) view->OnInitialUpdate();
    frame->OnUpdateFrameTitle();
    if (!makeVisible) return;
    if (app_ && app_->GetMainWnd()) app_->GetMainWnd()->ActivateFrame(frame);
    else frame->show();
}

void DocTemplate::SetDefaultTitle(Document* document) {
    QString base = DocString(fileNewName);
    if (base.isEmpty()) base = LoadString(AFX_IDS_UNTITLED);
    if (base.isEmpty()) base = QStringLiteral("Untitled");
    document->SetTitle(base + QString::number(++untitled_));
}

Document* DocTemplate::OpenDocumentFile(const QString& path, bool makeVisible) {
    Document* doc = CreateNewDocument();
    if (!doc) return nullptr;
    ChildFrame* frame = CreateNewFrame(doc);
    if (!frame) {
        RemoveDocument(doc);
        return nullptr;
    }
    const bool ok = path.isEmpty() ? (SetDefaultTitle(doc), doc->OnNewDocument()) : doc->OnOpenDocument(path);
    if (!ok) {
        if (path.isEmpty()) --untitled_;
        doc->OnCloseDocument();  // closes the frame and deletes the document
        return nullptr;
    }
    if (!path.isEmpty()) doc->SetPathName(path);
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

void DocTemplate::RemoveDocument(Document* document) {
    const auto it = std::find_if(documents_.begin(), documents_.end(),
                                 [&](const std::unique_ptr<Document>& d) { return d.get() == document; });
    if (it == documents_.end()) return;
    std::unique_ptr<Document> doomed = std::move(*it);
    documents_.erase(it);
}

}  // namespace framework
