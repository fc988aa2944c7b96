#pragma once
// A child frame: one tab of the main frame's MDI area holding the view(s) of
// a document. Closing the last frame of a document asks the document's save
// prompt and then closes the document.

#include "platform/framework/CmdTarget.h"

#include <QMdiSubWindow>

namespace framework {

class Document;
class DocTemplate;
class View;

class ChildFrame : public QMdiSubWindow, public CmdTarget {
    Q_OBJECT
public:
    explicit ChildFrame(QWidget* parent = nullptr);
    ~ChildFrame() override;

    // Makes the frame's client: the default creates one view by the
    // template's view factory and makes it the frame's widget. A frame with
    // several views (splitters, bars) overrides it and calls AddView for each.
    virtual bool OnCreateClient(Document* document, DocTemplate* docTemplate);
    // Binds a view made by the frame to the document.
    void AddView(View* view, Document* document);

    View* GetActiveView() const;
    void SetActiveView(View* view);
    Document* GetActiveDocument() const;
    DocTemplate* GetDocTemplate() const { return template_; }

    // Title: the document's title (with a mark for a modified document).
    virtual void OnUpdateFrameTitle();
    // The bundle in force changed (the system's WM_LANGUAGE_CHANGED): the
    // default passes it to the frame's views.
    virtual void OnLanguageChanged();
    // Whether the frame's tab carries a close box (a frame only the program
    // closes has none).
    virtual bool HasCloseBox() const { return true; }

    // Commands: active view, its document, then this frame.
    bool OnCmdMsg(int id, CmdUI* ui) override;

    // Framework use.
    void SetDocTemplate(DocTemplate* t) { template_ = t; }
    void SetDocument(Document* d) { document_ = d; }
    Document* GetDocument() const { return document_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DocTemplate* template_ = nullptr;
    Document* document_ = nullptr;
    View* activeView_ = nullptr;  // a view leaving clears it (View::~View)
};

}  // namespace framework
