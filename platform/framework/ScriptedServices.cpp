#include "platform/framework/ScriptedServices.h"

#include "resources/resource.h"

#include <QDialog>

namespace framework {

int ScriptedMessageService::Show(const QString& text, unsigned type, QWidget* parent) {
    shown.push_back({text, type, parent, MessageButtonTexts::Current()});
    if (onShow) onShow(text);
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    switch (type & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        case MB_RETRYCANCEL: return IDRETRY;
        default: return IDOK;
    }
}

QStringList ScriptedFileDialogService::Run(const FileDialogRequest& request, QWidget* parent) {
    requests.push_back(request);
    parents.push_back(parent);
    if (answers.empty()) return {};
    QStringList answer = answers.front();
    answers.pop_front();
    return answer;
}

int ScriptedModalDialogService::Run(QDialog& dialog) {
    titles.push_back(dialog.windowTitle());
    return script ? script(dialog) : IDCANCEL;
}

bool ScriptedShellService::OpenUrl(const QUrl& url) {
    if (!IsOpenablePage(url)) return false;
    opened.push_back(url);
    return true;
}

namespace {
template <class T, class Install>
T& Put(std::unique_ptr<T> service, Install install, decltype(install(nullptr))& old) {
    T& ref = *service;
    old = install(std::move(service));
    return ref;
}
}  // namespace

ScriptedServices::ScriptedServices()
    : messages(Put(std::make_unique<ScriptedMessageService>(),
                   [](std::unique_ptr<MessageService> s) { return InstallMessageService(std::move(s)); },
                   oldMessages_)),
      files(Put(std::make_unique<ScriptedFileDialogService>(),
                [](std::unique_ptr<FileDialogService> s) { return InstallFileDialogService(std::move(s)); },
                oldFiles_)),
      modals(Put(std::make_unique<ScriptedModalDialogService>(),
                 [](std::unique_ptr<ModalDialogService> s) { return InstallModalDialogService(std::move(s)); },
                 oldModals_)),
      shell(Put(std::make_unique<ScriptedShellService>(),
                [](std::unique_ptr<ShellService> s) { return InstallShellService(std::move(s)); }, oldShell_)) {}

ScriptedServices::~ScriptedServices() {
    InstallMessageService(std::move(oldMessages_));
    InstallFileDialogService(std::move(oldFiles_));
    InstallModalDialogService(std::move(oldModals_));
    InstallShellService(std::move(oldShell_));
}

}  // namespace framework
