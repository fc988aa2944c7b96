#pragma once
// The application object: document templates, the main frame, command
// routing and command-state updates at idle, the recent-file list in the
// registry, the command line and the file commands.

#include "platform/framework/CmdTarget.h"
#include "platform/framework/CommandLineInfo.h"
#include "platform/framework/RecentFileList.h"

#include <QMetaObject>
#include <QString>

#include <memory>
#include <vector>

namespace registry {
class Store;
}

namespace framework {

class ChildFrame;
class DocTemplate;
class Document;
class MainFrame;
class View;

class Application : public CmdTarget {
public:
    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application object (null when none exists).
    static Application* Instance();

    virtual bool InitInstance() { return true; }
    // Saves the recent-file list, destroys the main frame and closes every
    // document without asking (the save prompts belong to closing the main
    // frame, before). Call before the QApplication goes.
    virtual int ExitInstance();

    // The application's name: titles, message boxes, its registry section.
    const QString& AppName() const { return appName_; }
    void SetAppName(const QString& name) { appName_ = name; }
    // The company key under Software (recent files go below it).
    void SetRegistryKey(const QString& company) { registryKey_ = company; }
    const QString& RegistryKey() const { return registryKey_; }
    // The registry the application reads and writes (the per-user store by
    // default; tests give their own).
    registry::Store& Registry();
    void SetRegistry(std::unique_ptr<registry::Store> store);

    // Templates, in registration order. Loads the template's resources.
    DocTemplate* AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    const std::vector<std::unique_ptr<DocTemplate>>& Templates() const { return templates_; }

    // The main frame; the application owns it.
    MainFrame* GetMainWnd() const { return mainFrame_.get(); }
    void SetMainWnd(std::unique_ptr<MainFrame> frame);

    // Opens a file as a document: an open document of that path is brought
    // forward; otherwise the template whose filter extension matches (else
    // the first) opens it. Null on failure.
    virtual Document* OpenDocumentFile(const QString& path);
    // Every modified document's save prompt; false when one was refused.
    bool SaveAllModified();
    // Closes every document of every template.
    void CloseAllDocuments();
    std::vector<Document*> AllDocuments() const;

    // The recent-file list (read by LoadStdProfileSettings).
    RecentFileList& RecentFiles() { return *recentFiles_; }
    void LoadStdProfileSettings(std::size_t recentCount = 10);
    // Puts the file first and saves the list.
    void AddToRecentFileList(const QString& path);
    // Saves this program's changes of the list into the registry's list
    // (RecentFileList::Save); a failed save is tried again at the next.
    void SaveRecentFileList();
    QString RecentFileKey() const;

    // The command line.
    static CommandLineInfo ParseCommandLine(const QStringList& args);

    // Command routing: active view, its document, its child frame, the main
    // frame, then the application. True when a target handled the command.
    // Handlers run guarded: an exception is reported, never passed to Qt.
    bool RouteCommand(int id);
    // The state of a command along the same route; a command nobody handles
    // is disabled.
    void UpdateCommand(CmdUI& ui);

    // Idle-time work: the state of the main frame's command bars. Runs when
    // the event loop is about to wait (the framework's idle time).
    virtual void OnIdle();
    void EnableIdleUpdates(bool enable);

    // The file commands.
    virtual void OnFileNew();
    virtual void OnFileOpen();
    // Opens recent file <id - ID_FILE_MRU_FILE1>; an entry that cannot be
    // opened is removed from the list.
    virtual bool OnOpenRecentFile(int id);

    // The open-file dialog's filter over every template.
    QString AllFilters() const;
    // Where a file prompt starts: the folder of the open document (the first
    // with a path), else the folder last chosen in a prompt, else the folder
    // of the most recent file; empty when there is none.
    QString FileDialogFolder() const;

protected:
    // The framework's file prompt; false when cancelled.
    bool DoPromptFileName(QString& path, int titleId, bool open, DocTemplate* docTemplate);

private:
    bool RouteOnce(int id, CmdUI* ui);

    static Application* instance_;
    QString appName_;
    QString registryKey_;
    std::unique_ptr<registry::Store> registry_;
    std::vector<std::unique_ptr<DocTemplate>> templates_;
    std::unique_ptr<MainFrame> mainFrame_;
    std::unique_ptr<RecentFileList> recentFiles_;
    QString lastFolder_;
    QMetaObject::Connection idleConnection_;
};

}  // namespace framework
