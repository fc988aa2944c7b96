// Code that holds the project below on the stack (a message box, a modal step
// dialog, the reconfiguration's update, a calculation) while something else
// tries to close, replace or change it: automation clients wait until the
// holder has ended, the user's commands are refused, and the holder finishes
// on a live document. And closing the program asks once.

#include "ShellWorld.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/automation/ClientConnection.h"
#include "platform/automation/CreateObject.h"
#include "platform/framework/Controls.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/AutomationHost.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"
#include "shell/LongOperation.h"
#include "shell/ProjectDialogs.h"
#include "shell/automation/AutomationTestSupport.h"
#include "shell/widgets/CDlgProgress.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTableWidget>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <functional>
#include <thread>

namespace shelltest {
namespace {

using namespace std::chrono_literals;

// Runs the program's loop until `done` or a generous limit (a failure then).
bool PumpUntil(const std::function<bool()>& done)
{
    // Returns false once 60 seconds pass without `done`; each round handles pending events, then
    // sleeps 1 ms.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A client of the running program on a thread of its own, through the
// program's socket as another program would reach it.
class Client {
public:
    explicit Client(std::string method, std::vector<automation::Variant> args = {})
        : method_(std::move(method)), args_(std::move(args))
    {
        // The thread connects and then waits for go_. Its greeting is handled on the program's
        // loop, so the constructor must pump until connected_ leaves 0 (1 connected, -1 failed).
        thread_ = std::thread([this] { Run(); });
        // The program greets the client on its own loop.
        EXPECT_TRUE(PumpUntil([this] { return connected_.load() != 0; }));
        EXPECT_EQ(connected_.load(), 1) << method_;
    }
    ~Client()
    {
        // Setting go_ makes a client that was never sent still place its call, so its thread can
        // end. The call is answered only on this thread's loop, which is why the loop is pumped
        // before join.
        go_ = true;
        PumpUntil([this] { return finished_.load(); });
        thread_.join();
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the call; the program answers when its loop reads the connection.
    void Send() { go_ = true; }
    bool Answered() const { return answered_.load(); }
    const std::string& Method() const { return method_; }

private:
    void Run()
    {
        automation::DispatchRef root;
        try {
            const std::string path = automation::RunningObjectDirectory() + "/TRELVA.Application.sock";
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // Copying at most size-1 bytes into the zero-initialised address keeps the path
            // terminated.
            std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
                if (fd >= 0) ::close(fd);
                throw std::runtime_error("no program to connect to");
            }
            // Once the connection owns the descriptor, the root object is taken from it; any
            // exception here marks the client failed and finished.
            root = automation::ClientConnection::Open(fd, 0, 20s, true)->TakeRoot();
            connected_ = 1;
        } catch (const std::exception&) {
            connected_ = -1;
            finished_ = true;
            return;
        }
        while (!go_) std::this_thread::sleep_for(1ms);
        // Blocks until the program answers, so answered_ turns true only after the program handled
        // the call.
        automation_test::Call(root, method_, automation::DISPATCH_METHOD, args_);
        answered_ = true;
        // The root is released on the client thread before finished_ is set, so the destructor
        // joins only after that release.
        root = {};
        finished_ = true;
    }

    std::string method_;
    std::vector<automation::Variant> args_;
    std::thread thread_;
    std::atomic<int> connected_{0};
    std::atomic<bool> go_{false}, answered_{false}, finished_{false};
};

CTRELVAView* ProjectView()
{
    // Null when there is no main document or its first view is not a CTRELVAView.
    CTRELVADoc* doc = App().GetMainDocument();
    return doc ? dynamic_cast<CTRELVAView*>(doc->FirstView()) : nullptr;
}

enum class Holder { MessageBox, StepDialog, Reconfiguration, Calculation };

const char* Name(Holder h)
{
    switch (h) {
        case Holder::MessageBox: return "message box (delete case)";
        case Holder::StepDialog: return "modal step dialog (manual case)";
        case Holder::Reconfiguration: return "reconfiguration update";
        case Holder::Calculation: return "calculation";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// The form buttons that start a step or act on a case.
constexpr int kFormButtons[] = {310, 311, 313, 320, 322, 329, 1142, 1144, 1149};

class Reentry : public ShellTest {
protected:
    void TearDown() override
    {
        // The scripted hooks capture this fixture's locals by reference, so they are cleared
        // before the base teardown to keep later tests from calling them.
        Scripted().messages.onShow = nullptr;
        Scripted().modals.script = nullptr;
        RemoveSettings();
        ShellTest::TearDown();
    }

    // Every intruder, once, from inside the holder: what each did is noted.
    void Intrude()
    {
        // The hooks that call this may fire many times while a holder runs; only the first call
        // intrudes.
        if (intruded_) return;
        intruded_ = true;
        CTRELVADoc* doc = App().GetMainDocument();
        ASSERT_EQ(doc, doc_);
        // Serial, case count and dialog count are recorded so the checks at the end can show that
        // no intruder changed the document.
        const std::uint64_t serial = doc->Serial();
        CTRELVAProject* project = doc->GetProject();
        const int cases = project->GetProcess(PROC_BASE)->GetChildCount();
        const std::size_t dialogs = Scripted().modals.titles.size();

        // Automation clients call in and wait in their sockets.
        for (auto& client : clients_) client->Send();
        // The pause and two event rounds give the program's loop time to read the clients' calls,
        // and every call must still be unanswered.
        std::this_thread::sleep_for(100ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (auto& client : clients_) EXPECT_FALSE(client->Answered()) << client->Method() << " ran inside";

        // The user's commands. Leaving (the close box, File > Exit) while an
        // operation the user can cancel runs asks whether to cancel it (No
        // here: the holder goes on); otherwise it is refused without a word.
        const bool asks = shell::LongOperation::IsRunning() && CDlgProgress::GetProgress();
        for (const char* way : {"Close", "Exit"}) {
            const std::size_t boxes = Scripted().messages.shown.size();
            // Pushed to the front so this prompt takes IDNO before any answer already queued.
            if (asks) Scripted().messages.answers.push_front(IDNO);
            if (way == std::string("Close")) {
                EXPECT_FALSE(App().GetMainWnd()->close()) << way;
            } else {
                App().RouteCommand(ID_APP_EXIT);
            }
            // Exactly one new box per way when a prompt is expected, none otherwise.
            ASSERT_EQ(Scripted().messages.shown.size(), boxes + (asks ? 1 : 0)) << way;
            if (asks) {
                // It names the operation: the update or the calculation.
                EXPECT_EQ(Scripted().messages.shown.back().text,
                          framework::MessageText(holder_ == Holder::Reconfiguration ? IDS_LEAVE_DURING_UPDATE
                                                                                    : IDS_CANCEL_AND_EXIT));
            }
        }
        // The file dialog is primed with the other project so File Open would switch documents if
        // it were not refused; the answer is cleared afterwards so no later dialog takes it.
        Scripted().files.answers = {{QString::fromStdString(other_.string())}};
        App().RouteCommand(ID_FILE_OPEN);
        Scripted().files.answers.clear();
        // The recent-file entry added by the test gives this command a file to open.
        App().RouteCommand(ID_FILE_MRU_FILE1);
        App().RouteCommand(ID_FILE_NEW);
        App().RouteCommand(ID_FILE_CLOSE);
        App().RouteCommand(1113);
        CTRELVAView* view = ProjectView();
        ASSERT_NE(view, nullptr);
        for (int id : kFormButtons) {
            auto* button = view->Item<QAbstractButton>(id);
            ASSERT_NE(button, nullptr) << id;
            // Clicked whether or not it shows enabled.
            emit button->clicked(false);
        }

        // All of these must hold after every intrusion: same main document, unchanged serial and
        // case count, no new modal dialog, window still shown.
        EXPECT_EQ(App().GetMainDocument(), doc_);
        EXPECT_EQ(doc->Serial(), serial);
        EXPECT_EQ(project->GetProcess(PROC_BASE)->GetChildCount(), cases) << "Delete";
        EXPECT_EQ(Scripted().modals.titles.size(), dialogs) << "a form button ran its step";
        EXPECT_TRUE(App().GetMainWnd()->isVisible());
        for (auto& client : clients_) EXPECT_FALSE(client->Answered()) << client->Method() << " ran inside";
    }

    // While a long operation runs its buttons show disabled.
    void ExpectButtonsDisabled()
    {
        CTRELVAView* view = ProjectView();
        ASSERT_NE(view, nullptr);
        for (int id : kFormButtons) EXPECT_FALSE(view->Item<QAbstractButton>(id)->isEnabled()) << id;
    }

    void RunHolder(Holder holder)
    {
        holder_ = holder;
        CTRELVAView* view = ProjectView();
        ASSERT_NE(view, nullptr);
        CTRELVAProject* project = doc_->GetProject();
        CProcess* base = project->GetProcess(PROC_BASE);
        switch (holder) {
            case Holder::MessageBox: {
                // Creates a manual TL case, makes it current and sends hint 9216 so the view
                // selects it before deleting.
                CProcess* child = base->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
                project->SetCurrentProcessId(static_cast<unsigned>(child->GetNumber()));
                doc_->UpdateAllViews(nullptr, 9216);
                ASSERT_EQ(view->GetSelectedProcess(), child);
                const QString question = framework::MessageText(2180, {child->GetName()});
                // Intrudes only on the delete question for this case; IDYES then lets the deletion
                // finish, so no case remains.
                Scripted().messages.onShow = [&](const QString& text) {
                    if (text == question) Intrude();
                };
                Scripted().messages.answers = {IDYES};
                view->OnDeleteProcess();
                EXPECT_EQ(base->GetChildCount(), 0) << "the holder deleted its case";
                break;
            }
            case Holder::StepDialog: {
                Scripted().modals.script = [&](QDialog& d) {
                    // Other dialogs are cancelled; the manual dialog intrudes and is then
                    // accepted, so exactly one case is created and made current.
                    if (!dynamic_cast<CDlgSelManualTlIl*>(&d)) return int(IDCANCEL);
                    Intrude();
                    return int(IDOK);
                };
                view->OnManualTlIl();
                ASSERT_EQ(base->GetChildCount(), 1) << "the holder made its case";
                EXPECT_EQ(project->GetCurrentProcessId(),
                          static_cast<unsigned>(dynamic_cast<CProcess*>(base->GetChild(0))->GetNumber()));
                break;
            }
            case Holder::Reconfiguration: {
                // An input power list confirmed as changed: every case is updated.
                Scripted().modals.script = [&](QDialog& d) {
                    // Marked changed and accepted so the configuration goes on to update every
                    // case.
                    if (auto* entry = dynamic_cast<CDlgHBXProjectConfig*>(&d)) {
                        entry->changed = true;
                        return int(IDOK);
                    }
                    auto* config = dynamic_cast<CDlgProjectConfig*>(&d);
                    if (!config) return int(IDCANCEL);
                    // Selects the first project row and clicks control 1106, which must leave the
                    // dialog changed before OK is clicked; the dialog's own result is returned.
                    config->ProjectList()->selectRow(0);
                    framework::FindControlAs<QAbstractButton>(&d, 1106)->click();
                    EXPECT_TRUE(config->IsChanged());
                    framework::FindControlAs<QAbstractButton>(&d, IDOK)->click();
                    return d.result();
                };
                Scripted().messages.answers.clear();
                // Intrudes from the second callback only once the update's progress dialog exists,
                // after checking that the form buttons are disabled.
                WhileRunning([&] { view->OnProjectConfig(); return 0; }, [&] {
                    if (CDlgProgress::GetProgress() && !intruded_) {
                        ExpectButtonsDisabled();
                        Intrude();
                    }
                });
                ASSERT_FALSE(Scripted().messages.shown.empty());
                // The update ends with message 2152 as the last box shown.
                EXPECT_EQ(Scripted().messages.shown.back().text, framework::MessageText(2152));
                break;
            }
            case Holder::Calculation: {
                // MAX_ITN 4 together with the prepared levels keeps the calculation short.
                WriteSetting("MAX_ITN", 4u);
                ASSERT_NO_FATAL_FAILURE(PrepareQuickCalculation(*project));
                const int ok = WhileRunning([&] { return doc_->CalculateProcess(base); }, [&] {
                    // Intrudes only while the calculation is running and its progress dialog is
                    // open.
                    if (shell::LongOperation::IsRunning() && CDlgProgress::GetProgress() && !intruded_) {
                        ExpectButtonsDisabled();
                        Intrude();
                    }
                });
                // The calculation returns 1 and leaves one calculated case under Base.
                EXPECT_EQ(ok, 1);
                ASSERT_EQ(base->GetChildCount(), 1);
                EXPECT_TRUE(dynamic_cast<CProcess*>(base->GetChild(0))->IsCalculated());
                break;
            }
        }
    }

    // The document opened for the current holder; the main document must still be this after every
    // intrusion.
    CTRELVADoc* doc_ = nullptr;
    Holder holder_ = Holder::MessageBox;
    // A second copy of the sample that OpenProjectFile, File Open and the recent-file entry would
    // switch to.
    std::filesystem::path other_;
    std::vector<std::unique_ptr<Client>> clients_;
    // Reset for each holder so each one must intrude again.
    bool intruded_ = false;
};

TEST_F(Reentry, IntrudersWaitOrAreRefusedWhileTheProjectIsHeldAndTheHolderFinishes)
{
    other_ = FreshSedanCopy();
    ASSERT_FALSE(other_.empty());
    for (Holder holder : {Holder::MessageBox, Holder::StepDialog, Holder::Reconfiguration, Holder::Calculation}) {
        SCOPED_TRACE(Name(holder));
        // A main window with its registration (the program starts again after
        // the clients closed it), and a recent file to open.
        if (!App().Automation().HasApplicationObject()) RestartProgram();
        App().AddToRecentFileList(QString::fromStdString(other_.string()));
        App().GetMainWnd()->show();
        doc_ = Open(FreshSedanCopy());
        ASSERT_NE(doc_, nullptr);
        intruded_ = false;
        Scripted().messages.shown.clear();
        Scripted().modals.titles.clear();
        clients_.clear();
        // The three clients connect before the holder starts but send their calls only from inside
        // Intrude.
        for (const char* method : {"CloseWindows", "OpenProjectFile", "NewDocument"}) {
            std::vector<automation::Variant> args;
            if (std::string(method) == "OpenProjectFile") args.push_back(automation::Variant::String(other_.string()));
            clients_.push_back(std::make_unique<Client>(method, std::move(args)));
        }

        RunHolder(holder);
        EXPECT_TRUE(intruded_);
        EXPECT_EQ(App().GetMainDocument(), doc_) << "the holder ended on its own document";
        // Fails if the holder left a long operation or a nested loop active.
        EXPECT_FALSE(shell::IsProjectHeld()) << "the holder left a long operation or a nested loop behind";

        // Afterwards the clients are served, one after the other.
        Scripted().messages.onShow = nullptr;
        Scripted().modals.script = nullptr;
        Scripted().messages.answers.clear();
        // Once the holder is gone, every waiting client must get its answer within the pumping
        // limit.
        for (auto& client : clients_)
            EXPECT_TRUE(PumpUntil([&] { return client->Answered(); })) << client->Method() << " was never served";
        clients_.clear();
        RemoveSettings();
        // Cleared so closing the document raises no save prompt.
        if (CTRELVADoc* doc = App().GetMainDocument()) doc->SetModifiedFlag(false);
        App().CloseMainDocument();
    }
    // Leaves the program running and shown for the tests that follow.
    if (!App().Automation().HasApplicationObject()) RestartProgram();
    App().GetMainWnd()->show();
}

TEST_F(Reentry, ClosingTheProgramAsksOnceAndKeepsItsRegistrationWhenRefused)
{
    struct Case {
        const char* name;
        int answer;
        bool closes;
    };
    // Cancel keeps the program, its window and its registration; answering No closes without
    // saving and drops all three.
    for (const Case& c : {Case{"cancel", IDCANCEL, false}, Case{"do not save", IDNO, true}}) {
        SCOPED_TRACE(c.name);
        if (!App().Automation().HasApplicationObject()) RestartProgram();
        App().GetMainWnd()->show();
        CTRELVADoc* doc = Open(FreshSedanCopy());
        ASSERT_NE(doc, nullptr);
        // Marked modified so that exiting prompts to save.
        doc->SetModifiedFlag(true);
        Scripted().messages.shown.clear();
        // A second answer would be taken by a second prompt.
        Scripted().messages.answers = {c.answer, IDCANCEL};
        App().RouteCommand(ID_APP_EXIT);
        // Exactly one prompt is shown whatever the answer.
        EXPECT_EQ(Scripted().messages.shown.size(), 1u);
        EXPECT_EQ(App().GetMainDocument() == nullptr, c.closes);
        EXPECT_EQ(App().GetMainWnd()->isVisible(), !c.closes);
        // The automation registration stays exactly when the program did not close.
        EXPECT_EQ(App().Automation().HasApplicationObject(), !c.closes);
    }
    if (!App().Automation().HasApplicationObject()) RestartProgram();
    App().GetMainWnd()->show();
}

}  // namespace
}  // namespace shelltest
