#pragma once
// An application with exactly one main document at a time, opened through
// the first registered (main) template; every other window is opened on it.

#include "platform/framework/CVmWinApp.h"

namespace framework {
class ChildFrame;
class View;
}  // namespace framework

class CVmMSDIWinApp : public CVmWinApp {
public:
    explicit CVmMSDIWinApp(bool makeVisible);

    // Closes the main document (save prompt) and opens the file, or a new
    // untitled document for an empty path. Returns the main template's first
    // document (the still open one when closing was refused), or null.
    framework::Document* OpenDocumentFile(const QString& path) override;
    // The save prompt of every modified document (false when refused), then
    // closes the main document and restarts the untitled count.
    virtual bool CloseMainDocument();

    // A further frame on the document from the first template whose view
    // class is viewClass, initially updated and titled with the template's
    // window title; null when no template has that view class.
    virtual framework::ChildFrame* CreateViewFrame(const QString& viewClass, framework::Document* document);
    // Activates the frame of a view of that class on the active child's
    // document (returning null), or makes one as CreateViewFrame.
    virtual framework::ChildFrame* ShowView(const QString& viewClass, framework::Document* document);

    framework::DocTemplate* MainTemplate() const;
    bool MakeVisible() const { return makeVisible_; }

    // The file commands of the one-main-document application.
    void OnFileNew() override;
    void OnFileOpen() override;
    bool OnOpenRecentFile(int id) override;

private:
    framework::DocTemplate* TemplateOfViewClass(const QString& viewClass) const;
    framework::View* FirstViewOfClass(framework::Document* document, const QString& viewClass) const;

    bool makeVisible_;
};
