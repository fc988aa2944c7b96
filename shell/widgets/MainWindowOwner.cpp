#include "shell/widgets/MainWindowOwner.h"

#include "platform/framework/Application.h"
#include "platform/framework/MainFrame.h"

#include <QWidget>
#include <QWindow>

namespace widgets {

void OwnByMainWindow(QWidget& window)
{
    if (window.parentWidget()) return;
    framework::Application* app = framework::Application::Instance();
    QWidget* main = app ? app->GetMainWnd() : nullptr;
    if (!main || main == &window || !main->isVisible() || !main->windowHandle()) return;
    // The window's own native window exists from here, so that its owner is known to the
    // window manager when it is mapped.
    window.winId();
    if (QWindow* handle = window.windowHandle()) handle->setTransientParent(main->windowHandle());
}

}  // namespace widgets
