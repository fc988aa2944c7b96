#include "shell/AutomationHost.h"

#include "platform/automation/CreateObject.h"
#include "platform/automation/Server.h"
#include "platform/automation/VfxOle.h"
#include "platform/framework/Document.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CAppProxy.h"
#include "shell/CTRELVAApp.h"
#include "shell/ClientNotifier.h"
#include "shell/QtEventLoop.h"
#include "shell/ShellIds.h"
#include "shell/ShellServices.h"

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
    // Given-up application objects whose registration (and the connections
    // made through it) ends once no client holds an object and the loop has
    // come back: a client's CloseWindows gives it up from inside one of them.
    std::vector<automation::DispatchRef> revoked;
    std::uint32_t classCookie = 0;
    // The connection of the client that started the program.
    std::unique_ptr<automation::ConnectionHost> starter;
    // The user closed the main window: the program ends once no client
    // holds an object.
    bool userLeft = false;
    // The last client holding objects went without releasing them.
    bool abandoned = false;

    // Owns the deferred checks: none runs after the host has gone.
    QObject context;
    // Tries the registration of the application object again while another
    // program holds it, so that this one takes it once that one gives it up.
    QTimer registerRetry;

    automation::DispatchRef NewApplicationObject() { return automation::MakeDispatch<CAppProxy>(&app); }

    void TryRegisterActive()
    {
        auto* proxy = static_cast<CAppProxy*>(appObject.get());
        if (!proxy) {
            registerRetry.stop();
            return;
        }
        bool registered = false;
        try {
            registered = proxy->RegisterActive(loop);
        } catch (const std::exception& e) {
            // Weak: the program works on without its running-object entry.
            std::fprintf(stderr, "trelva: %s not registered as running: %s\n", kProgId, e.what());
            registerRetry.stop();
            return;
        }
        if (registered) registerRetry.stop();
        else if (!registerRetry.isActive()) registerRetry.start();
    }

    static bool ClientsHoldObjects() { return automation::RootsHeldByClients() > 0; }

    void EndRevoked(bool evenWhileHeld)
    {
        if (!evenWhileHeld && ClientsHoldObjects()) return;
        for (automation::DispatchRef& object : std::exchange(revoked, {})) {
            auto* proxy = static_cast<CAppProxy*>(object.get());
            proxy->ClearApplication();
            proxy->RevokeActive();
        }
    }

    void ScheduleEndCheck()
    {
        QTimer::singleShot(0, &context, [this] { EndIfUnused(); });
    }

    // The one rule of the program's end. Nothing ends while a client holds
    // an object, or while a user sees the program. Then:
    // - a program its user left ends (what it still holds goes with it);
    // - a program a client started ends when it holds no document: a
    //   document a client left open stays for the next client, unless the
    //   last client went without releasing its objects (died, hung up, was
    //   dropped): nobody is left to finish or save that work, and it is
    //   discarded as the client's CloseWindows would have.
    // Not inside a long operation or a modal loop, whose caller still works
    // on the document (and whose loop the end would break off).
    void EndIfUnused()
    {
        if (ClientsHoldObjects()) {
            // A client came since: whatever the one before left is its now.
            abandoned = false;
            return;
        }
        if (framework::NestedLoop::IsRunning() || QApplication::activeModalWidget()) {
            QTimer::singleShot(kRetryMs, &context, [this] { EndIfUnused(); });
            return;
        }
        EndRevoked(false);
        const bool dropped = std::exchange(abandoned, false);
        if (!NobodySeesMainWindow()) return;
        if (!userLeft) {
            if (!app.IsAutomationStart()) return;
            if (dropped) {
                for (framework::Document* doc : app.AllDocuments()) doc->SetModifiedFlag(false);
                app.CloseAllDocuments();
            }
            if (!app.AllDocuments().empty()) return;
        }
        QCoreApplication::exit(0);
    }
    static constexpr int kRetryMs = 500;
    static constexpr int kRegisterRetryMs = 500;
};

AutomationHost::AutomationHost(CTRELVAApp& app) : impl_(std::make_unique<Impl>(app))
{
    // A call waits while a long operation, a message box or a modal dialog is
    // on the stack: it would run inside their loop otherwise.
    framework::NestedLoop::SetObserver([this](bool running) { impl_->loop.SetPaused(running); });
    // A box or dialog waiting on the user may wait for long: a new client
    // hears so at once instead of waiting for a hello.
    impl_->loop.SetBusyText([] {
        return QApplication::activeModalWidget() ? framework::LoadString(IDS_AUTOMATION_BUSY).toStdString()
                                                 : std::string();
    });
    SetAppUnlockedHandler([this] { impl_->ScheduleEndCheck(); });
    automation::SetClientsAbandonedHandler([this] {
        impl_->abandoned = true;
        impl_->ScheduleEndCheck();
    });
    automation::SetNoRootsHeldHandler([this] { impl_->ScheduleEndCheck(); });
    impl_->registerRetry.setInterval(Impl::kRegisterRetryMs);
    QObject::connect(&impl_->registerRetry, &QTimer::timeout, &impl_->context, [this] { impl_->TryRegisterActive(); });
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
    // The hello is how a client learns its server has started: closing the
    // connection without one fails the client's start at once. A program
    // that cannot hold the class object never serves: its client would get
    // a program of its own, without the document of the shared one, while
    // it believes it shares it. That is so when another live program holds
    // the class object (busy in a long operation, its hello late).
    const auto refuse = [fd](const char* reason) {
        std::fprintf(stderr, "trelva: cannot serve %s: %s\n", kProgId, reason);
        if (fd >= 0) ::close(fd);
        return false;
    };
    try {
        impl_->classCookie = automation::RegisterClassObject(
            kProgId, [this] { return impl_->NewApplicationObject(); }, impl_->loop);
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    if (impl_->classCookie == 0) return refuse("another running program serves it");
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
    impl_->appObject = impl_->NewApplicationObject();
    impl_->TryRegisterActive();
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
    impl_->registerRetry.stop();
    if (!impl_->appObject) return;
    // The entry goes at once, so that the program the user starts next is
    // the one clients attach to; the clients holding this object keep it.
    static_cast<CAppProxy*>(impl_->appObject.get())->WithdrawActive();
    impl_->revoked.push_back(std::move(impl_->appObject));
    impl_->ScheduleEndCheck();
}

bool AutomationHost::NotifyClosing()
{
    return ClientNotifier::Instance().ClientWindow() != 0 && ClientNotifier::Instance().Notify(NOTIFY_CLOSING) != 0;
}

bool AutomationHost::KeepsRunningForClients()
{
    impl_->userLeft = true;
    if (Impl::ClientsHoldObjects()) return true;
    impl_->ScheduleEndCheck();
    return false;
}

void AutomationHost::Shutdown()
{
    // The connections that end now end with the program.
    automation::SetClientsAbandonedHandler({});
    automation::SetNoRootsHeldHandler({});
    RevokeApplication();
    impl_->EndRevoked(true);
    if (impl_->classCookie) automation::RevokeClassObject(impl_->classCookie);
    impl_->classCookie = 0;
    impl_->starter.reset();
}

}  // namespace shell
