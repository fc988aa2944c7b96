#include "shell/AutomationHost.h"

#include "platform/automation/CreateObject.h"
#include "platform/automation/Server.h"
#include "platform/automation/VfxOle.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/Services.h"
#include "shell/CAppProxy.h"
#include "shell/CTRELVAApp.h"
#include "shell/ClientNotifier.h"
#include "shell/QtEventLoop.h"
#include "shell/ShellIds.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <utility>
#include <vector>


namespace shell {

struct AutomationHost::Impl {
    explicit Impl(CTRELVAApp& a) : app(a) {}

    CTRELVAApp& app;
    QtEventLoop loop;
    automation::DispatchRef appObject;  // the interactive program's own object
    // Revoked objects whose registration (and the connections it serves)
    // ends when the loop comes back: a client's CloseWindows revokes it from
    // inside one of those connections.
    std::vector<automation::DispatchRef> revoked;
    QObject context;
    std::uint32_t classCookie = 0;
    // The connection of the client that started the program.
    std::unique_ptr<automation::ConnectionHost> starter;

    automation::DispatchRef NewApplicationObject() { return automation::MakeDispatch<CAppProxy>(&app); }

    void EndRevoked()
    {
        for (automation::DispatchRef& object : std::exchange(revoked, {}))
            static_cast<CAppProxy*>(object.get())->RevokeActive();
    }

    // A program started for a client ends with the client, unless the user
    // has it in front of them.
    void OnUnlocked()
    {
        QTimer::singleShot(0, [this] {
            if (!app.IsAutomationStart() || ::VfxOleLockCount() > 0) return;
            framework::MainFrame* frame = app.GetMainWnd();
            if (frame && frame->isVisible()) return;
            QCoreApplication::quit();
        });
    }
};

AutomationHost::AutomationHost(CTRELVAApp& app) : impl_(std::make_unique<Impl>(app))
{
    // A call waits while a long operation, a message box or a modal dialog is
    // on the stack: it would run inside their loop otherwise.
    framework::NestedLoop::SetObserver([this](bool running) { impl_->loop.SetPaused(running); });
    SetAppUnlockedHandler([this] { impl_->OnUnlocked(); });
}

AutomationHost::~AutomationHost()
{
    Shutdown();
    SetAppUnlockedHandler({});
    framework::NestedLoop::SetObserver({});
}

automation::EventLoop& AutomationHost::Loop() { return impl_->loop; }

void AutomationHost::StartForClient()
{
    const int fd = automation::TakeInheritedSocket();
    if (fd >= 0) {
        impl_->starter = std::make_unique<automation::ConnectionHost>([this] { return impl_->NewApplicationObject(); },
                                                                       impl_->loop);
        impl_->starter->Adopt(fd);
    }
    impl_->classCookie = automation::RegisterClassObject(
        kProgId, [this] { return impl_->NewApplicationObject(); }, impl_->loop);
}

void AutomationHost::RegisterActiveApplication()
{
    if (impl_->appObject) return;
    impl_->EndRevoked();
    impl_->appObject = impl_->NewApplicationObject();
    static_cast<CAppProxy*>(impl_->appObject.get())->RegisterActive(impl_->loop);
}

void AutomationHost::WriteServerRegistration()
{
    const QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                            .filePath(QStringLiteral("trelva/automation"));
    QDir().mkpath(dir);
    try {
        // The program ends when its clients let it go, or stays when the user
        // took it over: a client never ends it.
        automation::WriteClassRegistration(dir.toStdString(), kProgId,
                                           QCoreApplication::applicationFilePath().toStdString(), {"/Automation"},
                                           /*ownsLifetime=*/true);
    } catch (const std::exception&) {
        // A registration that cannot be written leaves only clients of a running program.
    }
}

bool AutomationHost::HasApplicationObject() const { return static_cast<bool>(impl_->appObject); }

void AutomationHost::RevokeApplication()
{
    if (!impl_->appObject) return;
    static_cast<CAppProxy*>(impl_->appObject.get())->ClearApplication();
    impl_->revoked.push_back(std::move(impl_->appObject));
    QTimer::singleShot(0, &impl_->context, [this] { impl_->EndRevoked(); });
}

bool AutomationHost::NotifyClosing()
{
    return ClientNotifier::Instance().ClientWindow() != 0 && ClientNotifier::Instance().Notify(NOTIFY_CLOSING) != 0;
}

bool AutomationHost::ClientsHoldObjects() const { return ::VfxOleLockCount() > 0; }

void AutomationHost::Shutdown()
{
    RevokeApplication();
    impl_->EndRevoked();
    if (impl_->classCookie) automation::RevokeClassObject(impl_->classCookie);
    impl_->classCookie = 0;
    impl_->starter.reset();
}

}  // namespace shell
