/*
 * Connects the model, engine, project, calculation, band and automation layers to the Qt shell by
 * giving each service interface they call through one implementation here. ShellServices owns all
 * of these in Impl, registers them in its constructor and unsets them in exactly the reverse order
 * in its destructor, so it must outlive every call made through those setters. Most
 * implementations reach the main document through CTRELVAApp and answer with null, empty, false or
 * zero when no application or document exists. NobodyAttends decides whether a user can answer:
 * when it is true, yes/no questions return no answer, and texts the gate does not show go to
 * standard error and the client's call record.
 */
#include "shell/ShellServices.h"

#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/CalcServices.h"
#include "engine/calc/HbxModelServers.h"
#include "engine/clients/ClientServices.h"
#include "engine/project/ProjectServices.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/automation/VfxOle.h"
#include "platform/bands/UiService.h"
#include "platform/framework/Application.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ClientNotifier.h"
#include "shell/AutomationObjects.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"
#include "shell/widgets/ShellProgressWindows.h"

#include <QApplication>
#include <QCursor>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <thread>

namespace shell {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Null when there is no application or it has no main document; every caller below checks before
// use.
CTRELVADoc* MainDoc()
{
    CTRELVAApp* app = CTRELVAApp::Get();
    return app ? app->GetMainDocument() : nullptr;
}

class AppServicesImpl : public model::AppServices {
public:
    std::string LanguageString(int id) override { return framework::LoadString(id).toStdString(); }
    void ShowMessage(const std::string& text) override { framework::MessageBox(Q(text)); }
    void ShowMessageId(int id) override { framework::MessageBoxId(id); }
    CTRELVAProject* MainProject() override
    {
        CTRELVADoc* doc = MainDoc();
        return doc ? doc->GetProject() : nullptr;
    }
    std::string MainDocumentPath() override
    {
        CTRELVADoc* doc = MainDoc();
        return doc ? doc->GetPathName().toStdString() : std::string();
    }
    int NotifyClientWindow(int code) override { return ClientNotifier::Instance().Notify(code); }
    void LockApp() override { VfxOleLockApp(); }
    void UnlockApp() override { VfxOleUnlockApp(); }
    // False only when there is no main project; otherwise a calculation object on that project
    // fills out for bands lo to hi, and the result is true whatever it computed.
    bool GetBandAverageAc(std::vector<double>& out, CProcess& process, int lo, int hi) override
    {
        CTRELVAProject* project = MainProject();
        if (!project) return false;
        CTRELVACalc engine(project);
        engine.GetBandAverageAc(out, &process, lo, hi);
        return true;
    }
};

class ClientServicesImpl : public ClientServices {
public:
    void ShowMessage(const std::string& text) override { framework::MessageBox(Q(text)); }
    void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

class UiServiceImpl : public bands::UiService {
public:
    // The caption is dropped; the flags go to the framework box unchanged and its button result is
    // returned as is.
    int WarningBox(const std::string& text, unsigned flags, const std::string& caption) override
    {
        (void)caption;
        return framework::MessageBox(Q(text), flags);
    }
};

class HighlightTargetImpl;

class ProjectServicesImpl : public project::ProjectServices {
public:
    void BeginWaitCursor() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
    void EndWaitCursor() override { QApplication::restoreOverrideCursor(); }
    // A save request becomes a non-open dialog with an overwrite prompt. The result is false when
    // the dialog returns no path (cancelled); otherwise path receives only the first chosen path.
    bool AskFilePath(const project::FileDialogRequest& request, std::string& path) override
    {
        framework::FileDialogRequest r;
        r.open = !request.save;
        r.directory = Q(request.directory);
        r.fileName = Q(request.defaultName);
        // One leading dot is removed from the extension, so ".txt" and "txt" both give the suffix
        // "txt".
        r.defaultSuffix = Q(request.defaultExtension).remove(0, request.defaultExtension.starts_with('.') ? 1 : 0);
        r.filter = Q(request.filter);
        r.overwritePrompt = request.save;
        const QStringList chosen = framework::FileDialogs().Run(r, framework::MessageParent());
        if (chosen.isEmpty()) return false;
        path = chosen.front().toStdString();
        return true;
    }
    std::optional<bool> AskYesNo(const std::string& question) override
    {
        // With nobody attending no box is shown and the answer is absent rather than No; otherwise
        // No is the default button and the result is true only for Yes.
        if (shell::NobodyAttends()) return std::nullopt;
        return framework::MessageBox(Q(question), framework::MB_YESNO | framework::MB_ICONQUESTION |
                                                      framework::MB_DEFBUTTON2) == IDYES;
    }
    // Null when there is no application, when it has no open document for 117, or when that
    // document is not a highlight target (the dynamic_cast fails).
    project::HighlightTarget* Find3DModelDocument() override
    {
        CTRELVAApp* app = CTRELVAApp::Get();
        if (!app) return nullptr;
        return dynamic_cast<project::HighlightTarget*>(app->GetOpenDocument(117));
    }
    void SetDocumentModified() override
    {
        if (CTRELVADoc* doc = MainDoc()) doc->SetModifiedFlag(true);
    }
    void UpdateDocumentViews(int hint) override
    {
        if (CTRELVADoc* doc = MainDoc()) doc->UpdateAllViews(nullptr, hint);
    }
    // A zero-delay timer posts the call to the event loop, so it runs after the current handler
    // has returned; success is always reported.
    bool RunWhenIdle(std::function<void()> call) override
    {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
        return true;
    }
};

class CalcServicesImpl : public calc::CalcServices {
public:
    std::optional<std::uint32_t> ReadSettingDword(const std::string& name) override
    {
        std::uint32_t v = 0;
        CTRELVAApp* app = CTRELVAApp::Get();
        if (app && app->ReadSettingDword(v, name)) return v;
        return std::nullopt;
    }
    std::optional<std::string> ReadSettingString(const std::string& name) override
    {
        std::string v;
        CTRELVAApp* app = CTRELVAApp::Get();
        if (app && app->ReadSettingString(v, name)) return v;
        return std::nullopt;
    }
    void PumpWaitingMessages() override { CTRELVAApp::PumpWaitingMessages(); }
    void ShowMessage(const std::string& text) override { framework::MessageBox(Q(text)); }
    // 1 only when a main document exists and its save succeeded, otherwise 0.
    int SaveMainDocument() override
    {
        CTRELVADoc* doc = MainDoc();
        return doc && doc->DoFileSave() ? 1 : 0;
    }
};

// Nobody can answer a box or a dialog: the text goes to the log (the
// standard error the client's program gave) and to the client's call.
class AttendanceGateImpl : public framework::AttendanceGate {
public:
    bool NobodyAttends() override { return shell::NobodyAttends(); }
    void NotShown(const QString& text) override
    {
        // Newlines become spaces so each text stays one log line, while the client's record keeps
        // the text unchanged; the flush writes the line out at once.
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "TRELVA: not shown, no user attends the program: %s\n", line.toUtf8().constData());
        std::fflush(stderr);
        ClientCall::Record(text.toStdString());
    }
};

// Every operation that shows the progress window pumps messages in its cancel
// check: it runs as a long operation from the opening of the window to its
// closing, whoever started it.
class HeldProgressWindows : public model::ProgressWindows {
public:
    explicit HeldProgressWindows(std::unique_ptr<widgets::ShellProgressWindows> windows) : windows_(std::move(windows)) {}
    // Only the first open starts a long operation; later opens while it runs share it, and the
    // first close ends it: open, open, close leaves no long operation running.
    model::Progress* OpenProgress(Owner owner) override
    {
        if (!running_) running_.emplace();
        return windows_->OpenProgress(owner);
    }
    model::Progress* GetProgress() override { return windows_->GetProgress(); }
    void CloseProgress() override
    {
        windows_->CloseProgress();
        running_.reset();
    }
    void OpenMessage() override { windows_->OpenMessage(); }
    void SetMessage(const std::string& text) override { windows_->SetMessage(text); }
    void CloseMessage() override { windows_->CloseMessage(); }

private:
    std::unique_ptr<widgets::ShellProgressWindows> windows_;
    std::optional<LongOperation> running_;
};

}  // namespace

// True when there is no application or main frame, when the frame is hidden, or when the framework
// says the user cannot see windows.
bool NobodySeesMainWindow()
{
    CTRELVAApp* app = CTRELVAApp::Get();
    const framework::MainFrame* frame = app ? app->GetMainWnd() : nullptr;
    // A window shown where no screen is (offscreen) is seen by nobody either.
    return !frame || !frame->isVisible() || !framework::UserCanSeeWindows();
}

// Only an automation start counts: an interactive start with a hidden main window returns false.
bool NobodyAttends()
{
    CTRELVAApp* app = CTRELVAApp::Get();
    return app && app->IsAutomationStart() && NobodySeesMainWindow();
}

struct ShellServices::Impl {
    AppServicesImpl app;
    ClientServicesImpl clients;
    UiServiceImpl ui;
    ProjectServicesImpl project;
    CalcServicesImpl calc;
    AttendanceGateImpl gate;
    std::unique_ptr<HeldProgressWindows> progress;
    std::unique_ptr<project::CalcHooks> hooks;
};

ShellServices::ShellServices() : impl_(std::make_unique<Impl>())
{
    model::Context().SetServices(&impl_->app);
    framework::SetAttendanceGate(&impl_->gate);
    SetClientServices(&impl_->clients);
    bands::SetUiService(&impl_->ui);
    project::SetProjectServices(&impl_->project);
    calc::SetCalcServices(&impl_->calc);
    // A calculation object made anywhere in the program reaches the real modeller.
    calc::SetDefaultModelServers([] { return std::make_unique<calc::HbxModelServers>(); });
    // The returned hooks are kept in Impl so the destructor can release them before the
    // calculation and project services are unset.
    impl_->hooks = calc::InstallCalcHooks();
    impl_->progress = std::make_unique<HeldProgressWindows>(
        std::make_unique<widgets::ShellProgressWindows>([]() -> QWidget* {
            framework::Application* app = framework::Application::Instance();
            return app ? app->GetMainWnd() : nullptr;
        }));
    model::SetProgressWindows(impl_->progress.get());
    // Dispatch messages are formatted from their id and a single integer argument through the
    // framework's message texts.
    SetDispatchMessageFormatter([](int id, int argument) {
        return framework::MessageText(id, {argument}).toStdString();
    });
}

ShellServices::~ShellServices()
{
    // Every service is unset before Impl is destroyed, so no layer keeps a pointer into it; an
    // empty function clears the formatter and the default model servers alike.
    SetDispatchMessageFormatter({});
    model::SetProgressWindows(nullptr);
    impl_->hooks.reset();
    calc::SetDefaultModelServers({});
    calc::SetCalcServices(nullptr);
    project::SetProjectServices(nullptr);
    bands::SetUiService(nullptr);
    SetClientServices(nullptr);
    framework::SetAttendanceGate(nullptr);
    model::Context().SetServices(nullptr);
}

}  // namespace shell
