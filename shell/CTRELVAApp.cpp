#include "shell/CTRELVAApp.h"

#include "model/CTRELVAProject.h"
#include "model/FileRefusal.h"
#include "model/ProjectFile.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/CVmMultiDocTemplate.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/framework/View.h"
#include "platform/registry/Store.h"
#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"
#include "resources/resource.h"
#include "shell/AutomationHost.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAFrame.h"
#include "shell/CTRELVAView.h"
#include "shell/FileTypeRegistration.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"
#include "shell/ShellSeams.h"
#include "shell/ShellServices.h"
#include "shell/ShellUtil.h"
#include "shell/WindowClasses.h"
#include "shell/Workflow.h"
#include "shell/widgets/TemplateWidgets.h"

#include <QCoreApplication>
#include <QMdiArea>

#include <cerrno>
#include <filesystem>
#include <optional>

namespace {

CTRELVAApp* theApp = nullptr;

constexpr const char* kSettingsKey = "Software\\Velmora\\TRELVA2\\Settings";
constexpr std::size_t kMaxSettingText = 255;

}  // namespace

CTRELVAApp::CTRELVAApp() : CVmMSDIWinApp(true), automation_(std::make_unique<shell::AutomationHost>(*this))
{
    theApp = this;
    // The project window shows what a running operation holds off.
    shell::LongOperation::SetObserver([](bool) {
        CTRELVAApp* app = CTRELVAApp::Get();
        CTRELVADoc* doc = app ? app->GetMainDocument() : nullptr;
        if (!doc) return;
        for (framework::View* view : doc->Views())
            if (auto* form = dynamic_cast<CTRELVAView*>(view)) form->OnProjectHeldChanged();
    });
}

CTRELVAApp::~CTRELVAApp()
{
    shell::LongOperation::SetObserver({});
    if (interactive_) ReleaseAutomation();
    automation_.reset();
    mainDocument_ = nullptr;
    services_.reset();
    if (theApp == this) theApp = nullptr;
}

CTRELVAApp* CTRELVAApp::Get() { return theApp; }

const std::vector<int>& CTRELVAApp::TemplateOrder()
{
    static const std::vector<int> order = {101, 112, 107, 108, 114, 104, 105, 106, 113, 115, 116, 117, 118, 119, 120, 121};
    return order;
}

bool CTRELVAApp::RegisterTemplates()
{
    // The project window's template reloads its menu on a language switch like the others.
    AddDocTemplate(std::make_unique<CVmMultiDocTemplate>(
        IDR_TRELVATYPE, [] { return std::make_unique<CTRELVADoc>(); }, [] { return new CTRELVAFrame; },
        [] { return new CTRELVAView; }, QStringLiteral("CTRELVAView")));
    for (int id : TemplateOrder()) {
        if (id == IDR_TRELVATYPE) continue;
        shell::WindowClasses c = shell::GetWindowClasses(id);
        AddDocTemplate(std::make_unique<CMSDITemplate>(id, c.document, c.frame, c.view, c.viewClass));
    }
    return true;
}

bool CTRELVAApp::InitInstance()
{
    // Started by an automation client, the program is hidden from its first
    // step on: a message of the start (a settings file that cannot be
    // written, a missing language bundle) must not wait for a user nobody
    // is, while the client waits for its hello. The services' gate logs it.
    const framework::CommandLineInfo cmd = ParseCommandLine(QCoreApplication::arguments().mid(1));
    automationStart_ = cmd.runAutomated || cmd.runEmbedded;
    services_ = std::make_unique<shell::ShellServices>();
    // 1. The language bundle and the application's name.
    if (!CVmWinApp::InitInstance()) return false;
    // The interactive workflow's hooks, the 3D window and the About and version commands.
    shell::InstallWorkflow(*this);
    // 2-6. The automation layer needs no initialisation; the grid, the 3D
    // controls and our hand-drawn controls are ready once registered.
    widgets::RegisterTemplateWidgets();
    // 7-8. Registry key and recent files.
    SetRegistryKey(QStringLiteral("Velmora"));
    LoadStdProfileSettings(10);
    // 9. The sixteen templates.
    RegisterTemplates();
    // 10. The main frame.
    auto frame = std::make_unique<CMainFrame>();
    if (!frame->Create()) return false;
    frame->SetAcceptFiles(true);
    SetMainWnd(std::move(frame));
    shell::RegisterProjectFileType(*FindDocTemplate(IDR_TRELVATYPE));
    // 11. The command line (read above).
    // 12. Started by an automation client: serve it, hidden.
    if (automationStart_) {
        TellUnreadableSettings();  // to the log only
        return automation_->StartForClient();
    }
    // 13. Interactive: the weakly registered application object and the class registration.
    interactive_ = true;
    automation_->RegisterActiveApplication();
    automation_->WriteServerRegistration();
    // 14. A file named on the command line.
    // A file that cannot be opened has been refused with a message; the
    // program goes on without a project, as a plain start does (a user who
    // double-clicked a damaged file opens a backup from here).
    const bool hasFile = cmd.shellCommand == framework::CommandLineInfo::FileOpen;
    if (hasFile) OpenDocumentFile(QString::fromStdString(cmd.fileName));
    // 15. Show the main window.
    GetMainWnd()->show();
    GetMainWnd()->repaint();
    TellUnreadableSettings();
    // 16-18. Version checks and the start dialog (the workflow's).
    shell::Workflow().CheckProductVersions();
    shell::Workflow().AutoCheckLatestVersion();
    if (!mainDocument_) shell::Workflow().ShowStartDialog(GetMainWnd());
    return true;
}

namespace {

// What to do about a settings file that is there and not read.
int SettingsNotReadToDo(const sys::UserFileError& refusal)
{
    using Reason = sys::UserFileError::Reason;
    switch (refusal.reason()) {
        case Reason::NotRegular:
        case Reason::TooLarge: return IDS_SETTINGS_DO_MOVE_AWAY;
        case Reason::OutOfMemory: return IDS_SETTINGS_DO_FREE_MEMORY;
        default: return IDS_SETTINGS_DO_READABLE;
    }
}

// Why a change of the settings is not written: the writer's reason, or what
// is wrong with the lock file, which the message then names.
std::string SettingsNotWrittenWhy(const registry::ChangeRefusal& refusal, const std::string& lockFile)
{
    using Lock = registry::ChangeRefusal::Lock;
    using Stage = sys::FileWriteError::Stage;
    std::string what;
    switch (refusal.LockFault()) {
        case Lock::NotTheCause: return model::FileWriteWhyText(refusal);
        case Lock::Link: what = framework::LoadString(IDS_SETTINGS_LOCK_IS_LINK).toStdString(); break;
        case Lock::NotRegular:
            what = model::FileWriteWhyText(sys::FileWriteError(Stage::Refused, lockFile, refusal.errnum(), {}, refusal.LockKind()));
            break;
        case Lock::NotWritable:
            what = model::FileWriteWhyText(sys::FileWriteError(Stage::ReadOnly, lockFile, refusal.errnum()));
            break;
    }
    return framework::MessageText(IDS_SETTINGS_LOCK_UNUSABLE, {lockFile, what}).toStdString();
}

// What to do about it: the lock file, the file, the disk's space, the folder,
// or, for a write that failed otherwise, a look at where it is written.
int SettingsNotWrittenToDo(const registry::ChangeRefusal& refusal)
{
    if (refusal.LockFault() != registry::ChangeRefusal::Lock::NotTheCause) return IDS_SETTINGS_DO_LOCK;
    if (refusal.stage() == sys::FileWriteError::Stage::ReadOnly) return IDS_SETTINGS_DO_FILE;
    if (refusal.errnum() == ENOSPC || refusal.errnum() == EDQUOT) return IDS_SETTINGS_DO_FREE_SPACE;
    if (!refusal.folder().empty()) return IDS_SETTINGS_DO_FOLDER;
    return IDS_SETTINGS_DO_CHECK_WRITE;
}

}  // namespace

std::optional<QString> CTRELVAApp::SettingsNotKeptText(const registry::Store& store)
{
    // A file that cannot be read or parsed is never written (the settings in
    // it would be lost): the session runs with the defaults. A file that was
    // read and cannot be written gives its settings, and only the changes are
    // lost; where there is no file, the defaults.
    const auto notRead = [](const std::string& why, int toDo) {
        return framework::MessageText(IDS_SETTINGS_NOT_READ, {why}) + '\n' + framework::LoadString(toDo);
    };
    if (const std::optional<sys::UserFileError> refusal = store.Unreadable())
        return notRead(model::FileRefusalText(*refusal), SettingsNotReadToDo(*refusal));
    if (store.Unparsed()) {
        const long long lines = static_cast<long long>(store.SkippedLines());
        return notRead(framework::MessageText(IDS_SETTINGS_UNPARSED, {store.Path(), lines}).toStdString(),
                       IDS_SETTINGS_DO_MOVE_AWAY);
    }
    const std::optional<registry::ChangeRefusal> refusal = store.Unwritable();
    if (!refusal) return std::nullopt;
    return SettingsNotWrittenText(store, *refusal);
}

QString CTRELVAApp::SettingsNotWrittenText(const registry::Store& store, const registry::ChangeRefusal& refusal)
{
    std::error_code ec;
    const bool read = std::filesystem::exists(store.Path(), ec);
    return framework::MessageText(read ? IDS_SETTINGS_READ_NOT_WRITTEN : IDS_SETTINGS_NOT_WRITTEN,
                                  {refusal.path(), SettingsNotWrittenWhy(refusal, store.LockPath()),
                                   framework::LoadString(SettingsNotWrittenToDo(refusal)).toStdString()});
}

void CTRELVAApp::TellUnreadableSettings()
{
    // Once, after the window (a client's start: to the log), also when the
    // session changes nothing: which file or folder, why, what the session
    // runs with and what to do.
    if (const std::optional<QString> text = SettingsNotKeptText(Registry()))
        framework::MessageBox(*text, framework::MB_OK | framework::MB_ICONEXCLAMATION);
}

int CTRELVAApp::ExitInstance()
{
    if (interactive_) ReleaseAutomation();
    automation_->Shutdown();
    CloseProjectWindows();
    return CVmMSDIWinApp::ExitInstance();
}

framework::DocTemplate* CTRELVAApp::FindDocTemplate(int resourceId) { return CVmWinApp::FindDocTemplate(resourceId); }

bool CTRELVAApp::SetLanguage(int languageId) {
    if (!CVmWinApp::SetLanguage(languageId)) return false;
    shell::Dialogs().RetranslateToolDialogs();
    return true;
}

void CTRELVAApp::OnIdle()
{
    CVmMSDIWinApp::OnIdle();
    if (auto* frame = dynamic_cast<CMainFrame*>(GetMainWnd())) frame->OnIdleUpdate();
}

namespace {

// A refusal of a file the user chose to open as the project, with the line
// that says what to do about it.
void TellRefusal(const QString& text, int whatToDo)
{
    framework::MessageBox(text + '\n' + framework::LoadString(whatToDo), framework::MB_OK | framework::MB_ICONEXCLAMATION);
}

// The project in the file, read and checked, the process counter left
// alone; none, the user told why, when it cannot be opened as one.
std::optional<model::ProjectFileContents> CheckProjectFile(const QString& path)
{
    const std::string file = path.toStdString();
    try {
        return model::LoadProjectFile(file, model::CounterOnRead::Keep);
    } catch (const sys::UserFileError& refusal) {
        using Reason = sys::UserFileError::Reason;
        if (refusal.reason() == Reason::CannotOpen && refusal.errnum() == ENOENT) {
            TellRefusal(framework::MessageText(AFX_IDP_FILE_NOT_FOUND, {file}), IDS_OPEN_CHOOSE_PROJECT_FILE);
        } else {
            const int whatToDo = refusal.reason() == Reason::NotRegular || refusal.reason() == Reason::TooLarge
                                     ? IDS_OPEN_CHOOSE_PROJECT_FILE
                                 : refusal.reason() == Reason::OutOfMemory ? IDS_OPEN_FREE_MEMORY
                                                                           : IDS_OPEN_CHECK_FILE_ACCESS;
            TellRefusal(QString::fromStdString(model::FileRefusalText(refusal)), whatToDo);
        }
    } catch (const model::NewerProjectError& newer) {
        framework::MessageBox(QString::fromStdString(model::NewerProjectText(newer)),
                              framework::MB_OK | framework::MB_ICONEXCLAMATION);
    } catch (const archive::ArchiveError& damage) {
        // Its text ends with what to do.
        framework::MessageBoxId(IDS_PROJECT_FILE_DAMAGED, framework::MB_OK | framework::MB_ICONEXCLAMATION,
                                {file, model::ProjectDamageText(damage)});
    } catch (const std::exception& e) {
        TellRefusal(framework::MessageText(IDS_FILE_READ_FAILED, {file, std::string(e.what())}),
                    IDS_OPEN_CHECK_FILE_ACCESS);
    }
    return std::nullopt;
}

}  // namespace

framework::Document* CTRELVAApp::OpenDocumentFile(const QString& path)
{
    if (shell::LongOperation::IsRunning()) return mainDocument_;
    if (path.isEmpty()) return CVmMSDIWinApp::OpenDocumentFile(path);
    // The file is read and checked first: a file that cannot be opened as a
    // project (a folder, a pipe, a device, a file past the bound, a damaged
    // file) is refused before the open project is asked about or closed, so
    // that it stays as it was.
    std::optional<model::ProjectFileContents> contents = CheckProjectFile(path);
    if (!contents) return nullptr;
    readProject_ = ReadProject{path, projectSaves_, std::move(*contents)};
    framework::Document* document = CVmMSDIWinApp::OpenDocumentFile(path);
    // Not taken when the user kept the open project at the prompt.
    readProject_.reset();
    return document;
}

bool CTRELVAApp::OnOpenRecentFile(int id)
{
    if (shell::LongOperation::IsRunning()) return true;
    return framework::Application::OnOpenRecentFile(id);
}

std::optional<model::ProjectFileContents> CTRELVAApp::TakeReadProject(const QString& path)
{
    if (!readProject_ || readProject_->path != path) return std::nullopt;
    ReadProject read = std::move(*readProject_);
    readProject_.reset();
    // The user may have saved the open project at the prompt over this very
    // file (reopening it, or through a link), or another program written it
    // meanwhile: the document then takes what the file holds now.
    if (read.savesBefore != projectSaves_ || !model::FileStillHolds(path.toStdString(), read.contents.source))
        return std::nullopt;
    return std::move(read.contents);
}

bool CTRELVAApp::CloseMainDocument()
{
    if (shell::LongOperation::IsRunning()) return false;
    return CVmMSDIWinApp::CloseMainDocument();
}

// ---- Window operations ----------------------------------------------------------

framework::Document* CTRELVAApp::GetOpenDocument(int templateId)
{
    framework::DocTemplate* t = FindDocTemplate(templateId);
    return t ? t->FirstDocument() : nullptr;
}

bool CTRELVAApp::ActivateDocumentFrame(framework::Document* document)
{
    if (!document) return false;
    framework::View* view = document->FirstView();
    framework::ChildFrame* frame = view ? view->GetParentFrame() : nullptr;
    if (!frame) return false;
    // The frame keeps its place and size; it comes to the top and shows.
    if (GetMainWnd()) GetMainWnd()->ActivateFrame(frame);
    frame->show();
    return true;
}

framework::Document* CTRELVAApp::NewWindowDocument(int templateId, framework::DocTemplate*& docTemplate)
{
    docTemplate = FindDocTemplate(templateId);
    if (!docTemplate || !mainDocument_) return nullptr;
    return docTemplate->CreateNewDocument();
}

bool CTRELVAApp::FrameWindowDocument(framework::DocTemplate* t, framework::Document* doc, bool sendHint)
{
    framework::ChildFrame* frame = t->CreateNewFrame(doc);
    if (!frame) {
        doc->OnCloseDocument();
        return false;
    }
    t->InitialUpdateFrame(frame, doc, true);
    if (sendHint) doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    return true;
}

framework::Document* CTRELVAApp::OpenSingletonWindow(int templateId)
{
    if (framework::Document* open = GetOpenDocument(templateId)) {
        ActivateDocumentFrame(open);
        return open;
    }
    framework::DocTemplate* t = nullptr;
    framework::Document* doc = NewWindowDocument(templateId, t);
    if (!doc) return nullptr;
    doc->SetTitle(t->DocString(framework::DocTemplate::windowTitle));
    return FrameWindowDocument(t, doc, true) ? doc : nullptr;
}

namespace {

// The key a keyed window shows.
std::int32_t ShownKey(const CTRELVADataGraphDoc& doc) { return doc.GetKey(); }
std::int32_t ShownKey(const CDlfDataGraphDoc& doc) { return doc.GetSelection(); }

}  // namespace

template <class Doc>
Doc* CTRELVAApp::OpenKeyedWindow(int templateId, std::int32_t key)
{
    if (auto* open = dynamic_cast<Doc*>(GetOpenDocument(templateId)); open && ShownKey(*open) == key) {
        ActivateDocumentFrame(open);
        return open;
    }
    framework::DocTemplate* t = nullptr;
    auto* doc = dynamic_cast<Doc*>(NewWindowDocument(templateId, t));
    if (!doc) return nullptr;
    doc->SetSelection(key);
    return FrameWindowDocument(t, doc, true) ? doc : nullptr;
}

CTRELVADataGraphDoc* CTRELVAApp::OpenDataWindow(int templateId, std::int32_t key)
{
    return OpenKeyedWindow<CTRELVADataGraphDoc>(templateId, key);
}

CTRELVADataGraphDoc* CTRELVAApp::OpenStTlDataWindow(std::int32_t part, std::int32_t plate)
{
    // The keys are an interface of the window's document, not a base of it.
    framework::Document* first = GetOpenDocument(IDR_STTLDATA);
    auto* open = dynamic_cast<CStTlDataKeys*>(first);
    if (open && open->GetPartIndex() == part && open->GetPlateIndex() == plate) {
        ActivateDocumentFrame(first);
        return dynamic_cast<CTRELVADataGraphDoc*>(first);
    }
    framework::DocTemplate* t = nullptr;
    framework::Document* doc = NewWindowDocument(IDR_STTLDATA, t);
    auto* keys = dynamic_cast<CStTlDataKeys*>(doc);
    auto* data = dynamic_cast<CTRELVADataGraphDoc*>(doc);
    if (!keys || !data) {
        if (doc) doc->OnCloseDocument();
        return nullptr;
    }
    keys->SetIndices(part, plate);
    return FrameWindowDocument(t, doc, true) ? data : nullptr;
}

CDlfDataGraphDoc* CTRELVAApp::OpenDlfDataWindow(int templateId, std::int32_t key)
{
    return OpenKeyedWindow<CDlfDataGraphDoc>(templateId, key);
}

framework::Document* CTRELVAApp::Show3DModelWindow()
{
    if (framework::Document* open = GetOpenDocument(IDR_3DMODEL)) {
        if (framework::ChildFrame* frame = open->FirstFrame()) {
            shell::ShowFrameTab(frame, true);
            frame->show();
            if (GetMainWnd()) GetMainWnd()->ActivateFrame(frame);
        }
        return open;
    }
    framework::DocTemplate* t = nullptr;
    framework::Document* doc = NewWindowDocument(IDR_3DMODEL, t);
    if (!doc) return nullptr;
    doc->SetTitle(t->DocString(framework::DocTemplate::windowTitle));
    if (!FrameWindowDocument(t, doc, false)) return nullptr;
    if (auto* model = dynamic_cast<C3DModelDocBase*>(doc)) model->SetCanClose(false);
    return doc;
}

void CTRELVAApp::UpdateTemplateViews(int templateId, framework::View* sender, long hint, void* hintObject)
{
    framework::DocTemplate* t = FindDocTemplate(templateId);
    if (!t) return;
    // A view's update may close windows; walk a copy of the list.
    std::vector<framework::Document*> docs;
    for (const auto& d : t->Documents()) docs.push_back(d.get());
    for (framework::Document* d : docs) d->UpdateAllViews(sender, hint, hintObject);
}

void CTRELVAApp::UpdateAllDocuments()
{
    for (framework::Document* d : AllDocuments()) d->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CTRELVAApp::CloseProjectWindows()
{
    shell::Dialogs().CloseAllToolDialogs();
    for (int id : TemplateOrder()) {
        if (id == IDR_TRELVATYPE) continue;
        framework::DocTemplate* t = FindDocTemplate(id);
        if (!t) continue;
        while (framework::Document* doc = t->FirstDocument()) {
            if (auto* data = dynamic_cast<CTRELVADataDoc*>(doc)) data->DetachProject();
            if (auto* model = dynamic_cast<C3DModelDocBase*>(doc)) model->SetCanClose(true);
            doc->SetModifiedFlag(false);
            doc->OnCloseDocument();
        }
    }
}

void CTRELVAApp::CloseCaseWindows(CProcess& doomed)
{
    // The dialogs first, as when the project closes: one may be owned by a
    // window that closes below.
    shell::Dialogs().OnProcessDeleting(doomed);
    // Closing one window closes no other: the list may be walked as taken.
    for (framework::Document* doc : AllDocuments()) {
        auto* data = dynamic_cast<CTRELVADataDoc*>(doc);
        if (!data || !data->IsBoundToCase(doomed)) continue;
        // The case goes: nothing to ask, nothing of it to read on the way out.
        data->DetachProject();
        data->SetModifiedFlag(false);
        data->OnCloseDocument();
    }
}

// ---- Settings --------------------------------------------------------------------

bool CTRELVAApp::ReadSettingDword(std::uint32_t& value, const std::string& name)
{
    try {
        const auto v = Registry().ReadDWord(kSettingsKey, name);
        if (!v) return false;
        value = *v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CTRELVAApp::ReadSettingString(std::string& value, const std::string& name)
{
    try {
        const auto v = Registry().ReadString(kSettingsKey, name);
        if (!v || v->size() > kMaxSettingText) return false;
        value = *v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CTRELVAApp::GetRecentFileList(std::vector<QString>& list)
{
    list.clear();
    for (const std::string& name : RecentFiles().Files())
        if (!name.empty()) list.push_back(QString::fromStdString(name));
}

void CTRELVAApp::ReleaseAutomation()
{
    if (automation_->HasApplicationObject()) {
        automation_->RevokeApplication();
        return;
    }
    if (automationStart_ && automation_->NotifyClosing()) HideApplication();
}

void CTRELVAApp::HideApplication()
{
    if (GetMainWnd()) GetMainWnd()->hide();
}

void CTRELVAApp::PumpWaitingMessages()
{
    // Everything waiting now, without blocking for more. Whoever pumps holds
    // the project for the time of the pump, whether or not it said it runs a
    // long operation.
    std::optional<shell::LongOperation> held;
    if (!shell::LongOperation::IsRunning()) held.emplace();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
