#include "shell/widgets/ShellProgressWindows.h"

#include "platform/framework/Guard.h"
#include "platform/framework/Services.h"
#include "shell/widgets/CDlgMsgImport.h"
#include "shell/widgets/CDlgProgress.h"

namespace widgets {

ShellProgressWindows::ShellProgressWindows(std::function<QWidget*()> mainWindow)
    : mainWindow_(std::move(mainWindow)) {
    // The core's cancel (and its "reported already" unwinding) is the framework's user
    // exception: a handler it ends shows no further message.
    framework::RegisterUserException<model::UserCancelled>();
}

model::Progress* ShellProgressWindows::OpenProgress(Owner owner) {
    QWidget* parent = nullptr;
    if (owner == Owner::MainWindow) parent = mainWindow_ ? mainWindow_() : framework::MessageParent();
    return CDlgProgress::OpenProgress(parent);
}

model::Progress* ShellProgressWindows::GetProgress() { return CDlgProgress::GetProgress(); }

void ShellProgressWindows::CloseProgress() { CDlgProgress::CloseProgress(); }

void ShellProgressWindows::OpenMessage() { CDlgMsgImport::OpenMessage(); }

void ShellProgressWindows::SetMessage(const std::string& text) {
    if (CDlgMsgImport* window = CDlgMsgImport::GetMessage())
        window->SetMessage(QString::fromStdString(text));
}

void ShellProgressWindows::CloseMessage() { CDlgMsgImport::CloseMessage(); }

}  // namespace widgets
