#include "platform/framework/CVmMSDIWinApp.h"

#include "platform/framework/ChildFrame.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/View.h"
#include "resources/resource.h"

CVmMSDIWinApp::CVmMSDIWinApp(bool makeVisible) : makeVisible_(makeVisible) {}

framework::DocTemplate* CVmMSDIWinApp::MainTemplate() const {
    return Templates().empty() ? nullptr : Templates().front().get();
}

framework::Document* CVmMSDIWinApp::OpenDocumentFile(const QString& path) {
    framework::DocTemplate* main = MainTemplate();
    if (!main) return nullptr;
    if (CloseMainDocument()) main->OpenDocumentFile(path, makeVisible_);
    return main->FirstDocument();
}

bool CVmMSDIWinApp::CloseMainDocument() {
    if (!SaveAllModified()) return false;
    framework::DocTemplate* main = MainTemplate();
    if (!main) return true;
    if (framework::Document* doc = main->FirstDocument()) doc->OnCloseDocument();
    main->ResetUntitledCount();
    return true;
}

void CVmMSDIWinApp::OnFileNew() { OpenDocumentFile({}); }

void CVmMSDIWinApp::OnFileOpen() {
    QString path;
    if (!DoPromptFileName(path, AFX_IDS_OPENFILE, true, nullptr)) return;
    OpenDocumentFile(path);
}

bool CVmMSDIWinApp::OnOpenRecentFile(int id) {
    // Refusing to close the current document ends the command (handled, the
    // list unchanged).
    if (!CloseMainDocument()) return true;
    return Application::OnOpenRecentFile(id);
}

framework::DocTemplate* CVmMSDIWinApp::TemplateOfViewClass(const QString& viewClass) const {
    for (const auto& t : Templates())
        if (t->ViewClass() == viewClass) return t.get();
    return nullptr;
}

framework::View* CVmMSDIWinApp::FirstViewOfClass(framework::Document* document, const QString& viewClass) const {
    if (!document) return nullptr;
    for (framework::View* view : document->Views())
        if (QString::fromLatin1(view->metaObject()->className()) == viewClass) return view;
    return nullptr;
}

framework::ChildFrame* CVmMSDIWinApp::CreateViewFrame(const QString& viewClass, framework::Document* document) {
    framework::DocTemplate* t = TemplateOfViewClass(viewClass);
    if (!t || !document) return nullptr;
    framework::ChildFrame* frame = t->CreateNewFrame(document);
    if (!frame) return nullptr;
    t->InitialUpdateFrame(frame, document, true);
    const QString title = t->DocString(framework::DocTemplate::windowTitle);
    if (!title.isEmpty()) frame->setWindowTitle(title);
    return frame;
}

framework::ChildFrame* CVmMSDIWinApp::ShowView(const QString& viewClass, framework::Document* document) {
    if (document && GetMainWnd()) {
        if (framework::ChildFrame* active = GetMainWnd()->MDIGetActive()) {
            if (framework::View* view = FirstViewOfClass(active->GetActiveDocument(), viewClass)) {
                if (framework::ChildFrame* frame = view->GetParentFrame()) GetMainWnd()->ActivateFrame(frame);
                return nullptr;
            }
        }
    }
    return CreateViewFrame(viewClass, document);
}
