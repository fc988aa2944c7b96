#include "shell/AutomationHost.h"

#include "platform/automation/CreateObject.h"
#include "platform/automation/Server.h"
#include "platform/automation/VfxOle.h"
#include "platform/framework/Document.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/Services.h"
#include "shell/CAppProxy.h"
#include "shell/CTRELVAApp.h"
#include "shell/ClientNotifier.h"
#include "shell/QtEventLoop.h"
#include "shell/ShellIds.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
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
    std::uint32_t classCookie = 0;
    // The connection of the client that started the program.
    std::unique_ptr<automation::ConnectionHost> starter;

    // Owns the deferred checks: none runs after the host has gone.
    QObject context;

    automation::DispatchRef NewApplicationObject() { return automation::MakeDispatch<CAppProxy>(&app); }

    bool Hidden()
    {
        framework::MainFrame* frame = app.GetMainWnd();
        return !frame || !frame->isVisible();
    }

    void EndRevoked()
    {
        for (automation::DispatchRef& object : std::exchange(revoked, {}))
            static_cast<CAppProxy*>(object.get())->RevokeActive();
    }

    // A program started for a client ends with the client, unless the user
    // has it in front of them.
    void OnUnlocked()
    {
        QTimer::singleShot(0, &context, [this] {
            if (!app.IsAutomationStart() || ::VfxOleLockCount() > 0 || !Hidden()) return;
            QCoreApplication::quit();
        });
    }

    // The last client holding objects died (or hung up without releasing
    // them): a hidden program nobody can reach closes its documents without
    // saving, as the client's CloseWindows would have, and ends. Not inside
    // a long operation or a modal loop, whose caller still works on the
    // document.
    void OnClientsAbandoned()
    {
        QTimer::singleShot(0, &context, [this] {
            if (!app.IsAutomationStart() || automation::ObjectsHeldByClients() > 0 || !Hidden()) return;
            if (framework::NestedLoop::IsRunning() || QApplication::activeModalWidget()) {
                QTimer::singleShot(kRetryMs, &context, [this] { OnClientsAbandoned(); });
                return;
            }
            for (framework::Document* doc : app.AllDocuments()) doc->SetModifiedFlag(false);
            app.CloseAllDocuments();
            QCoreApplication::quit();
        });
    }
    static constexpr int kRetryMs = 500;
};

AutomationHost::AutomationHost(CTRELVAApp& app) : impl_(std::make_unique<Impl>(app))
{
    // A call waits while a long operation, a message box or a modal dialog is
    // on the stack: it would run inside their loop otherwise.
    framework::NestedLoop::SetObserver([this](bool running) { impl_->loop.SetPaused(running); });
    SetAppUnlockedHandler([this] { impl_->OnUnlocked(); });
    automation::SetClientsAbandonedHandler([this] { impl_->OnClientsAbandoned(); });
}

AutomationHost::~AutomationHost()
{
    Shutdown();
    SetAppUnlockedHandler({});
    framework::NestedLoop::SetObserver({});
}


bool AutomationHost::StartForClient()
{
    const int fd = automation::TakeInheritedSocket();
    try {
        impl_->classCookie = automation::RegisterClassObject(
            kProgId, [this] { return impl_->NewApplicationObject(); }, impl_->loop);
    } catch (const std::exception& e) {
        // The hello is how a client learns its server has started: closing
        // the connection without one fails the client's start.
        std::fprintf(stderr, "trelva: cannot serve %s: %s\n", kProgId, e.what());
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (fd >= 0) {
        impl_->starter = std::make_unique<automation::ConnectionHost>([this] { return impl_->NewApplicationObject(); },
                                                                       impl_->loop);
        impl_->starter->Adopt(fd);
    }
    return true;
}

void AutomationHost::RegisterActiveApplication()
{
    if (impl_->appObject) return;
    impl_->EndRevoked();
    impl_->appObject = impl_->NewApplicationObject();
    try {
        static_cast<CAppProxy*>(impl_->appObject.get())->RegisterActive(impl_->loop);
    } catch (const std::exception& e) {
        // Weak: the program works on without its running-object entry.
        std::fprintf(stderr, "trelva: %s not registered as running: %s\n", kProgId, e.what());
    }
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
    // The connections that end now end with the program.
    automation::SetClientsAbandonedHandler({});
    RevokeApplication();
    impl_->EndRevoked();
    if (impl_->classCookie) automation::RevokeClassObject(impl_->classCookie);
    impl_->classCookie = 0;
    impl_->starter.reset();
}

}  // namespace shell
