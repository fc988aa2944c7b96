#pragma once
// A document template: the resource id whose string, menu and accelerators
// describe one kind of window, and the factories of its document, frame and
// view. The document string has seven fields separated by line feeds:
// window title, document name, new-file name, filter name, filter extension,
// file-type id, file-type name.

#include <QJsonArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace framework {

class Application;
class ChildFrame;
class Document;
class View;

class DocTemplate {
public:
    enum DocStringIndex {
        windowTitle = 0,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using FrameFactory = std::function<ChildFrame*()>;
    using ViewFactory = std::function<View*()>;

    // viewClass names the view's class for the lookups by view class.
    DocTemplate(int resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view,
                QString viewClass = {});
    virtual ~DocTemplate();
    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    int ResourceId() const { return resourceId_; }
    const QString& ViewClass() const { return viewClass_; }

    // Loads the document string, menu and accelerators of the resource id
    // from the bundle in force (done when the template is registered).
    virtual void LoadTemplate();
    // Forgets them (the document string becomes empty).
    void UnloadTemplate();
    // Whether a language switch reloads this template's resources.
    virtual bool ReloadsOnLanguageChange() const { return false; }

    bool GetDocString(QString& out, DocStringIndex index) const;
    QString DocString(DocStringIndex index) const;
    const QString& FullDocString() const { return docString_; }
    const QJsonArray& Menu() const { return menu_; }
    bool HasMenu() const { return hasMenu_; }
    const QJsonArray& Accelerators() const { return accelerators_; }

    // Open documents, in the order they were made.
    const std::vector<std::unique_ptr<Document>>& Documents() const { return documents_; }
    Document* FirstDocument() const;

    // Creates a document with a frame: from a file (path) or new (empty
    // path). Null when the document refused or the file could not be read.
    virtual Document* OpenDocumentFile(const QString& path, bool makeVisible = true);
    Document* CreateNewDocument();
    // A new frame for a document (its client views made); null on failure.
    ChildFrame* CreateNewFrame(Document* document);
    // Initial update of the frame's views, then shows it (made visible).
    void InitialUpdateFrame(ChildFrame* frame, Document* document, bool makeVisible = true);
    // "<new-file name or Untitled><n>" for a new document.
    void SetDefaultTitle(Document* document);
    void ResetUntitledCount() { untitled_ = 0; }
    int UntitledCount() const { return untitled_; }

    // Deletes a document of this template (called by Document::OnCloseDocument).
    void RemoveDocument(Document* document);

    void SetApplication(Application* app) { app_ = app; }
    Application* GetApplication() const { return app_; }

private:
    int resourceId_;
    DocumentFactory makeDocument_;
    FrameFactory makeFrame_;
    ViewFactory makeView_;
    QString viewClass_;
    QString docString_;
    QJsonArray menu_;
    bool hasMenu_ = false;
    QJsonArray accelerators_;
    std::vector<std::unique_ptr<Document>> documents_;
    int untitled_ = 0;
    Application* app_ = nullptr;

    friend class ChildFrame;
    ViewFactory ViewMaker() const { return makeView_; }
};

}  // namespace framework
