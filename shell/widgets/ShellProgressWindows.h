// The shell's side of the core's progress interface: the core's open/get/close of the progress
// window and of the import-message window reach `CDlgProgress` and `CDlgMsgImport`.
#pragma once

#include "model/Progress.h"

#include <functional>

class QWidget;

namespace widgets {

class ShellProgressWindows : public model::ProgressWindows {
public:
    // `mainWindow` names the window a progress window opened "under the main window" is
    // placed over; without it, the framework's message parent. Also makes the core's
    // `model::UserCancelled` a user exception of the framework (ended handlers show nothing).
    explicit ShellProgressWindows(std::function<QWidget*()> mainWindow = {});

    model::Progress* OpenProgress(Owner owner = Owner::MainWindow) override;
    model::Progress* GetProgress() override;
    void CloseProgress() override;

    void OpenMessage() override;
    void SetMessage(const std::string& text) override;
    void CloseMessage() override;

private:
    std::function<QWidget*()> mainWindow_;
};

}  // namespace widgets
