#pragma once
// Scripted versions of the framework's services for tests: they record what
// the program asked and answer from a queue (a default answer when empty).

#include "platform/framework/Services.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace framework {

class ScriptedMessageService : public MessageService {
public:
    struct Shown {
        QString text;
        unsigned type;
        QWidget* parent = nullptr;  // the window it belonged to (identity only)
        std::map<int, QString> buttons{};  // the words on its buttons (MessageButtonTexts)
    };
    int Show(const QString& text, unsigned type, QWidget* parent) override;

    // Answers given in order; when none is queued: IDOK for MB_OK/MB_OKCANCEL,
    // IDYES for yes/no boxes, IDABORT/IDRETRY for the others.
    std::deque<int> answers;
    std::vector<Shown> shown;
    // Called with each text as it shows (what is on screen behind it can be checked).
    std::function<void(const QString&)> onShow;
};

class ScriptedFileDialogService : public FileDialogService {
public:
    QStringList Run(const FileDialogRequest& request, QWidget* parent) override;
    std::deque<QStringList> answers;  // an empty list (or none queued): cancelled
    std::vector<FileDialogRequest> requests;
    std::vector<QWidget*> parents;  // the window each belonged to (identity only)
};

class ScriptedModalDialogService : public ModalDialogService {
public:
    // Called with the dialog shown (initialised, not yet run); its return value
    // is the dialog's result. Without a script every dialog is cancelled.
    std::function<int(QDialog&)> script;
    int Run(QDialog& dialog) override;
    std::vector<QString> titles;  // window titles of the dialogs run
};

class ScriptedShellService : public ShellService {
public:
    bool OpenUrl(const QUrl& url) override;  // records allowed URLs, returns true for them
    std::vector<QUrl> opened;
};

// Installs all four scripted services for the lifetime of the object and
// puts the previous ones back afterwards.
class ScriptedServices {
    // Declared first: the references below are bound while these are filled.
    std::unique_ptr<MessageService> oldMessages_;
    std::unique_ptr<FileDialogService> oldFiles_;
    std::unique_ptr<ModalDialogService> oldModals_;
    std::unique_ptr<ShellService> oldShell_;

public:
    ScriptedServices();
    ~ScriptedServices();
    ScriptedServices(const ScriptedServices&) = delete;
    ScriptedServices& operator=(const ScriptedServices&) = delete;

    ScriptedMessageService& messages;
    ScriptedFileDialogService& files;
    ScriptedModalDialogService& modals;
    ScriptedShellService& shell;

};

}  // namespace framework
