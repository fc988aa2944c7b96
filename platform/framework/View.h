#pragma once
// A view: a widget that shows (part of) a document inside a child frame.

#include "platform/framework/CmdTarget.h"

#include <QWidget>

namespace framework {

class ChildFrame;
class Document;

class View : public QWidget, public CmdTarget {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    Document* GetDocument() const { return document_; }
    // The child frame holding this view, or null.
    ChildFrame* GetParentFrame() const;

    // The first update after the frame was made; the default is OnUpdate(0).
    virtual void OnInitialUpdate();
    // The document changed (hint and object as given to UpdateAllViews).
    virtual void OnUpdate(View* sender, long hint, void* hintObject);
    // The bundle in force changed; the default does nothing.
    virtual void OnLanguageChanged() {}

    // Framework use: binds the view to its document (AddView).
    void AttachDocument(Document* document);
    void DetachDocument() { document_ = nullptr; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    Document* document_ = nullptr;
};

}  // namespace framework
