#pragma once
// A document: the data behind one or more views, with a path, a title and a
// modified flag. Documents are owned by their template; they close when their
// last view goes away, or through OnCloseDocument.

#include "platform/framework/CmdTarget.h"

#include <QString>

#include <vector>

namespace framework {

class ChildFrame;
class DocTemplate;
class View;

class Document : public CmdTarget {
public:
    Document();
    ~Document() override;

    DocTemplate* GetDocTemplate() const { return template_; }

    const QString& GetTitle() const { return title_; }
    virtual void SetTitle(const QString& title);
    const QString& GetPathName() const { return path_; }
    // Sets the path and the title (the file name); adds the path to the
    // recent-file list when asked.
    virtual void SetPathName(const QString& path, bool addToRecentFiles = true);
    void ClearPathName() { path_.clear(); }

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    const std::vector<View*>& Views() const { return views_; }
    View* FirstView() const { return views_.empty() ? nullptr : views_.front(); }
    // The child frame of the first view, or null.
    ChildFrame* FirstFrame() const;

    // Tells every view but the sender that the document changed.
    void UpdateAllViews(View* sender, long hint = 0, void* hintObject = nullptr);

    // A new, empty document; false keeps it from being created.
    virtual bool OnNewDocument();
    // Reads a file (DeleteContents, then ReadFile); reports failures itself.
    virtual bool OnOpenDocument(const QString& path);
    // Writes a file (WriteFile); reports failures itself.
    virtual bool OnSaveDocument(const QString& path);
    // Closes every frame of the document, empties it and lets its template
    // delete it. Nothing of the document may be used afterwards.
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}

    // The save prompt: true when the document may be closed (saved, or the
    // user declined saving), false when the user cancelled or saving failed.
    virtual bool SaveModified();
    // Closing a frame: the last frame of a document asks SaveModified.
    virtual bool CanCloseFrame(ChildFrame* frame);

    // Saves under path, or asks for a name first (Save As) when path is empty.
    // replace: the document takes the new name.
    virtual bool DoSave(const QString& path, bool replace = true);
    // Save: DoSave of the document's path (Save As when untitled or read-only).
    virtual bool DoFileSave();

    // Document contents to and from a file; the error text is shown as it is.
    // The defaults do nothing and succeed.
    virtual bool ReadFile(const QString& path, QString& error);
    virtual bool WriteFile(const QString& path, QString& error);

    // Framework use.
    void AddView(View* view);
    void RemoveView(View* view);
    void SetDocTemplate(DocTemplate* t) { template_ = t; }
    bool IsClosing() const { return closing_; }

protected:
    // A document keeps its views' list in step; when the last view left
    // (and the document is not closing already) it closes.
    virtual void OnChangedViewList();

private:
    DocTemplate* template_ = nullptr;
    QString title_;
    QString path_;
    bool modified_ = false;
    bool closing_ = false;
    std::vector<View*> views_;
};

}  // namespace framework
