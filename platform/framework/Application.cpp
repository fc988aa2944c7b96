#include "platform/framework/Application.h"

#include "platform/framework/ChildFrame.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Guard.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/framework/View.h"
#include "platform/registry/Store.h"
#include "resources/resource.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

namespace framework {

Application* Application::instance_ = nullptr;

Application::Application() : recentFiles_(std::make_unique<RecentFileList>(0)) {
    instance_ = this;
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    // Exit closes the main frame, which asks the save prompts.
    OnCommand(ID_APP_EXIT, [this] {
        if (mainFrame_) mainFrame_->close();
    });
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](int id) { OnOpenRecentFile(id); });
    OnUpdateCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](CmdUI& ui) {
        ui.Enable(static_cast<std::size_t>(ui.Id() - ID_FILE_MRU_FILE1) < recentFiles_->Size());
    });
}

Application::~Application() {
    EnableIdleUpdates(false);
    // Frames go before the templates that own their documents.
    mainFrame_.reset();
    templates_.clear();
    if (instance_ == this) instance_ = nullptr;
}

Application* Application::Instance() { return instance_; }

int Application::ExitInstance() {
    SaveRecentFileList();
    // Windows go while the Qt application still exists (the application
    // object itself may live on until static destruction).
    EnableIdleUpdates(false);
    mainFrame_.reset();
    CloseAllDocuments();
    return 0;
}

registry::Store& Application::Registry() {
    if (!registry_) registry_ = std::make_unique<registry::Store>();
    return *registry_;
}

void Application::SetRegistry(std::unique_ptr<registry::Store> store) { registry_ = std::move(store); }

DocTemplate* Application::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
    docTemplate->SetApplication(this);
    docTemplate->LoadTemplate();
    templates_.push_back(std::move(docTemplate));
    return templates_.back().get();
}

void Application::SetMainWnd(std::unique_ptr<MainFrame> frame) {
    mainFrame_ = std::move(frame);
    SetMessageParent(mainFrame_.get());
    EnableIdleUpdates(mainFrame_ != nullptr);
}

Document* Application::OpenDocumentFile(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (Document* doc : AllDocuments()) {
        if (!doc->GetPathName().isEmpty() && doc->GetPathName() == absolute) {
            if (ChildFrame* frame = doc->FirstFrame(); frame && mainFrame_) mainFrame_->ActivateFrame(frame);
            return doc;
        }
    }
    DocTemplate* chosen = templates_.empty() ? nullptr : templates_.front().get();
    for (const auto& t : templates_) {
        const QString ext = t->DocString(DocTemplate::filterExt);
        if (!ext.isEmpty() && absolute.endsWith(ext, Qt::CaseInsensitive)) {
            chosen = t.get();
            break;
        }
    }
    return chosen ? chosen->OpenDocumentFile(path) : nullptr;
}

std::vector<Document*> Application::AllDocuments() const {
    std::vector<Document*> docs;
    for (const auto& t : templates_)
        for (const auto& d : t->Documents()) docs.push_back(d.get());
    return docs;
}

bool Application::SaveAllModified() {
    for (Document* doc : AllDocuments())
        if (!doc->SaveModified()) return false;
    return true;
}

void Application::CloseAllDocuments() {
    for (const auto& t : templates_)
        while (!t->Documents().empty()) {
            const std::size_t count = t->Documents().size();
            t->Documents().back()->OnCloseDocument();
            if (t->Documents().size() == count) break;  // a document refusing to go
        }
}

QString Application::RecentFileKey() const {
    const QString company = registryKey_.isEmpty() ? QStringLiteral("Velmora") : registryKey_;
    return QString::fromStdString(RecentFileList::KeyPath(company.toStdString(), appName_.toStdString()));
}

void Application::LoadStdProfileSettings(std::size_t recentCount) {
    recentFiles_ = std::make_unique<RecentFileList>(recentCount);
    try {
        recentFiles_->ReadList(Registry(), RecentFileKey().toStdString());
    } catch (const std::exception&) {
        // An unreadable list starts empty.
    }
}

void Application::AddToRecentFileList(const QString& path) {
    recentFiles_->Add(QFileInfo(path).absoluteFilePath().toStdString());
    SaveRecentFileList();
}

void Application::SaveRecentFileList() {
    if (recentFiles_->Capacity() == 0) return;
    try {
        recentFiles_->Save(Registry(), RecentFileKey().toStdString());
    } catch (const std::exception&) {
        // The changes are kept in memory; the registry catches up on the next save.
    }
}

CommandLineInfo Application::ParseCommandLine(const QStringList& args) {
    std::vector<std::string> list;
    for (const QString& a : args) list.push_back(a.toStdString());
    return CommandLineInfo::Parse(list);
}

bool Application::RouteOnce(int id, CmdUI* ui) {
    if (mainFrame_ && mainFrame_->OnCmdMsg(id, ui)) return true;
    return OnCmdMsg(id, ui);
}

bool Application::RouteCommand(int id) {
    bool handled = false;
    Guarded([&] { handled = RouteOnce(id, nullptr); });
    return handled;
}

void Application::UpdateCommand(CmdUI& ui) {
    Guarded([&] {
        if (RouteOnce(ui.Id(), &ui)) {
            if (!ui.Enabled()) ui.Enable(true);
        } else {
            ui.Enable(false);
        }
    });
}

void Application::OnIdle() {
    if (!mainFrame_) return;
    mainFrame_->UpdateCommandBars();
    mainFrame_->UpdateAccelerators();
}

void Application::EnableIdleUpdates(bool enable) {
    if (idleConnection_) QObject::disconnect(idleConnection_);
    idleConnection_ = {};
    if (!enable) return;
    auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher) return;
    idleConnection_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                                       [this] { Guarded([&] { OnIdle(); }); });
}

void Application::OnFileNew() {
    if (!templates_.empty()) templates_.front()->OpenDocumentFile({});
}

QString Application::AllFilters() const {
    QString filter;
    for (const auto& t : templates_) {
        const QString name = t->DocString(DocTemplate::filterName);
        QString ext = t->DocString(DocTemplate::filterExt);
        if (name.isEmpty() || ext.isEmpty()) continue;
        if (!ext.startsWith('.')) ext.prepend('.');
        filter += name + '|' + '*' + ext + '|';
    }
    QString all = LoadString(AFX_IDS_ALLFILTER);
    if (all.isEmpty()) all = QStringLiteral("All Files (*.*)");
    return filter + all + QStringLiteral("|*||");
}

bool Application::DoPromptFileName(QString& path, int titleId, bool open, DocTemplate* docTemplate) {
    FileDialogRequest request;
    request.open = open;
    request.title = LoadString(titleId);
    request.fileName = path;
    if (path.isEmpty()) request.directory = FileDialogFolder();
    if (docTemplate) {
        const QString ext = docTemplate->DocString(DocTemplate::filterExt);
        request.filter = docTemplate->DocString(DocTemplate::filterName) + "|*" + ext + "||";
    } else {
        request.filter = AllFilters();
    }
    const QStringList chosen = FileDialogs().Run(request, mainFrame_.get());
    if (chosen.isEmpty()) return false;
    path = chosen.front();
    lastFolder_ = QFileInfo(path).absolutePath();
    return true;
}

QString Application::FileDialogFolder() const {
    for (const Document* doc : AllDocuments())
        if (!doc->GetPathName().isEmpty()) return QFileInfo(doc->GetPathName()).absolutePath();
    if (!lastFolder_.isEmpty()) return lastFolder_;
    if (recentFiles_->Size() > 0) return QFileInfo(QString::fromStdString(recentFiles_->Files().front())).absolutePath();
    return {};
}

void Application::OnFileOpen() {
    QString path;
    if (!DoPromptFileName(path, AFX_IDS_OPENFILE, true, nullptr)) return;
    OpenDocumentFile(path);
}

bool Application::OnOpenRecentFile(int id) {
    const auto index = static_cast<std::size_t>(id - ID_FILE_MRU_FILE1);
    if (index >= recentFiles_->Size()) return false;
    const std::string path = recentFiles_->Files()[index];
    if (OpenDocumentFile(QString::fromStdString(path))) return true;
    recentFiles_->RemovePath(path);
    SaveRecentFileList();
    return false;
}

}  // namespace framework
