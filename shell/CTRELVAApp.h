#pragma once
// The application object: start-up in its fixed order, the sixteen document
// templates by which every window is opened, the main project document, the
// automation object, the window operations, the calculation settings and the
// message pump the engine uses while it waits for its band workers.

#include "model/ProjectFile.h"
#include "platform/framework/CVmMSDIWinApp.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAppProxy;
class CProcess;
class CDlfDataGraphDoc;
class CTRELVADataGraphDoc;
class CTRELVADoc;

namespace framework {
class Document;
class View;
}  // namespace framework

namespace registry {
class ChangeRefusal;
class Store;
}  // namespace registry

namespace shell {
class AutomationHost;
class ShellServices;
}  // namespace shell

class CTRELVAApp : public CVmMSDIWinApp {
public:
    CTRELVAApp();
    ~CTRELVAApp() override;

    // The one application object, or null.
    static CTRELVAApp* Get();

    bool InitInstance() override;
    int ExitInstance() override;
    framework::DocTemplate* FindDocTemplate(int resourceId) override;
    bool SetLanguage(int languageId) override;
    void OnIdle() override;

    // A project is not replaced or closed while a long operation runs. The
    // file is read and checked before the open project is asked about or
    // closed: a file that cannot be opened as a project is refused with a
    // message, leaves the open project as it was, and gives null. That read
    // only checks: the process counter stays the open project's (a save at
    // the prompt stores it), and is the file's once the new document takes
    // its project.
    framework::Document* OpenDocumentFile(const QString& path) override;
    // The project OpenDocumentFile read from `path` for the document it opens
    // now, when the file still holds what was read: no project was saved
    // since (at the "Save changes?" prompt, which may have written this very
    // file) and the file is the same, unchanged (model::FileStillHolds).
    // None otherwise: the document then reads the file itself.
    std::optional<model::ProjectFileContents> TakeReadProject(const QString& path);
    // Called before every save of a project file.
    void NoteProjectSave() { ++projectSaves_; }
    // A recent file is opened as File > Open opens one: read first, the open
    // project asked about and closed only for a file that can be opened.
    bool OnOpenRecentFile(int id) override;
    bool CloseMainDocument() override;

    // The main document (set by the project document's constructor, cleared
    // by its destructor).
    CTRELVADoc* GetMainDocument() const { return mainDocument_; }
    void SetMainDocument(CTRELVADoc* doc) { mainDocument_ = doc; }
    bool IsInteractive() const { return interactive_; }
    // True when the program was started for automation (hidden, class factory only).
    bool IsAutomationStart() const { return automationStart_; }

    // ---- Window operations (user-interface thread) ----
    framework::Document* GetOpenDocument(int templateId);
    bool ActivateDocumentFrame(framework::Document* document);
    framework::Document* OpenSingletonWindow(int templateId);
    CTRELVADataGraphDoc* OpenDataWindow(int templateId, std::int32_t key);
    CTRELVADataGraphDoc* OpenStTlDataWindow(std::int32_t partIndex, std::int32_t plateIndex);
    CDlfDataGraphDoc* OpenDlfDataWindow(int templateId, std::int32_t key);
    framework::Document* Show3DModelWindow();
    void UpdateTemplateViews(int templateId, framework::View* sender, long hint, void* hintObject);
    void UpdateAllDocuments();
    // Before the project is deleted or replaced: closes every result and 3D
    // window and every modeless tool dialog, which all point into it.
    void CloseProjectWindows();
    // Before a case (with the cases below it) is deleted: closes every window
    // bound to it (the manual editor of the case) and lets the tool dialogs
    // go of it. The other windows read their slots again on the deletion's
    // update.
    void CloseCaseWindows(CProcess& doomed);

    // ---- Settings (Software\Velmora\TRELVA2\Settings, only read) ----
    // Type-strict: a DWORD reader takes only a DWORD value, a string reader
    // only a text of at most 255 characters; anything else counts as missing.
    bool ReadSettingDword(std::uint32_t& value, const std::string& name);
    bool ReadSettingString(std::string& value, const std::string& name);

    void GetRecentFileList(std::vector<QString>& list);
    // Revokes and releases the automation object, or, started by a client,
    // tells the client (code 16) and hides the program.
    void ReleaseAutomation();
    // Hides the program (SetVisible(FALSE), closing while clients hold it).
    void HideApplication();
    // Handles every waiting event of the user-interface thread and returns.
    static void PumpWaitingMessages();

    // The automation host (class object, running-object registration).
    shell::AutomationHost& Automation() { return *automation_; }

    // Template ids in registration order.
    static const std::vector<int>& TemplateOrder();

    // What the start says of a settings store whose file cannot be read,
    // parsed or written (none when the session's settings are kept): which
    // file or folder, why, what the session runs with and what to do.
    static std::optional<QString> SettingsNotKeptText(const registry::Store& store);
    // Its text for a change of the settings that would not be written: which
    // file, why (the lock file named where it is the cause), what the session
    // runs with, and the advice that fits the cause.
    static QString SettingsNotWrittenText(const registry::Store& store, const registry::ChangeRefusal& refusal);

private:
    bool RegisterTemplates();
    // Says, once at start, that the settings of the session are not kept:
    // which file or folder, why and what to do (SettingsNotKeptText).
    void TellUnreadableSettings();
    framework::Document* NewWindowDocument(int templateId, framework::DocTemplate*& docTemplate);
    bool FrameWindowDocument(framework::DocTemplate* docTemplate, framework::Document* doc, bool sendHint);
    // The window of a template that shows one key: the open one when it shows
    // the key, else a new one given the key (Doc::SetSelection).
    template <class Doc>
    Doc* OpenKeyedWindow(int templateId, std::int32_t key);

    // Read by OpenDocumentFile, for the document it opens.
    struct ReadProject {
        QString path;
        std::uint64_t savesBefore = 0;  // projectSaves_ when it was read
        model::ProjectFileContents contents;
    };
    std::optional<ReadProject> readProject_;
    std::uint64_t projectSaves_ = 0;
    CTRELVADoc* mainDocument_ = nullptr;
    bool interactive_ = false;
    bool automationStart_ = false;
    std::unique_ptr<shell::ShellServices> services_;
    std::unique_ptr<shell::AutomationHost> automation_;

    friend class CAppProxy;
};
