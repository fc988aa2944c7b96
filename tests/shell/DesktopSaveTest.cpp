// The program as a user starts it (its main's start-up, the sample project
// named on the command line) on a real X display with a real window manager
// (Xvfb and openbox, started by this test program), or with none
// (--no-window-manager), driven by a user's hand (xdotool: real pointer and
// key events through the X server). The sample project is made first through
// the automation server, as scripts/run-sample makes it. Under a window manager
// the main window itself is active while none of its tabs is, and so after a
// menu closed with Escape: the project's commands must reach the open project
// all the same, and Ctrl+S saves right after Alt+<menu> or a click on a menu
// title and Escape, the keyboard being back in the window (Down opens no
// menu again), and right after F10. A tool dialog (5. Calculation Parts) keeps its
// file dialog and box in front of it, stays in front of the main window and
// comes forward when its step button is pressed again (the stacking as the
// window manager, or the X server, has it). Pictures of the File menu after
// each step, and of the tool dialog, are written when TRELVA_SCREENSHOT_DIR
// names a folder. The screen is a small one (1024 x 768): the main window
// opens within it with its buttons in view. The progress window and the line
// shown while the modeller opens a file stay in front of the main window when
// the user clicks there, and leaving while that line shows (the program not
// pumping) asks whether to cancel the operation.
//
// Skipped (exit code 77) only when Xvfb, openbox or xdotool is not installed.

#include "QuickCalculation.h"
#include "TestEnv.h"
#include "shell/automation/AutomationTestSupport.h"

#include "dialogs/CDlgSelCalcParts.h"
#include "dialogs/InstallDialogs.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/Progress.h"
#include "model/ProjectFile.h"
#include "platform/framework/Controls.h"
#include "platform/framework/CVmRegOptions.h"
#include "platform/framework/MainFrame.h"
#include "platform/system/ChildProcess.h"
#include "resources/resource.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"
#include "shell/widgets/CDlgMsgImport.h"
#include "shell/widgets/CDlgProgress.h"
#include "windows/RegisterWindowClasses.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool withWindowManager = true;

constexpr const char* kCommandId = "trelvaCommandId";
constexpr int kWaitMs = 30000;

bool OnPath(const char* tool)
{
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find(':', start);
        const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((fs::path(dir) / tool).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

pid_t Start(const std::vector<std::string>& args)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The display's own output stays out of the test's.
    if (FILE* null = std::fopen("/dev/null", "w")) {
        ::dup2(::fileno(null), 1);
        ::dup2(::fileno(null), 2);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void Stop(pid_t pid)
{
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Xvfb on a free display and openbox managing it; both end with the object.
class ManagedDisplay {
public:
    bool Start()
    {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        xvfb_ = ::Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                         "tcp"});
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        ::setenv("DISPLAY", name_.c_str(), 1);
        if (!withWindowManager) return true;
        // The window manager is up when it has named itself on the root
        // window. On a loaded machine it may end before it gets there: it is
        // started again, three times at most, within a minute.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int starts = 0; starts < 3 && std::chrono::steady_clock::now() < until; ++starts) {
            openbox_ = ::Start({"openbox", "--sm-disable"});
            int status = 0;
            while (std::chrono::steady_clock::now() < until) {
                if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0)
                    return true;
                if (::waitpid(openbox_, &status, WNOHANG) == openbox_) {
                    std::cerr << "openbox ended at its start (status " << status << ")\n";
                    openbox_ = -1;
                    break;
                }
                ::usleep(20000);
            }
        }
        return false;
    }
    ~ManagedDisplay()
    {
        Stop(openbox_);
        Stop(xvfb_);
    }
    const std::string& Name() const { return name_; }

private:
    pid_t xvfb_ = -1;
    pid_t openbox_ = -1;
    std::string name_;
};

// Runs the program's event loop, as between a user's actions (it waits, so
// the idle updates of bars and accelerators run), until `done` holds or the
// time is up; whether it holds.
bool WaitFor(const std::function<bool()>& done, int ms = kWaitMs)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The user's hand.
void Hand(const QStringList& args) { ASSERT_EQ(QProcess::execute("xdotool", args), 0) << args.join(' ').toStdString(); }

void ClickAt(QPoint global, int clicks = 1)
{
    Hand({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    Hand({"click", "--repeat", QString::number(clicks), "--delay", "80", "1"});
}

void Picture(const QString& name)
{
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QTest::qWait(50);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// The program's top-level X windows from bottom to top: as the window
// manager stacks them (its client list, bottom first), or, without one, as
// the X server does (xwininfo names the root's children top first).
std::vector<WId> Stacking()
{
    QProcess tool;
    if (withWindowManager) tool.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    else tool.start("xwininfo", {"-root", "-children"});
    tool.waitForFinished(kWaitMs);
    std::vector<WId> ids;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    for (const QString& line : out.split('\n')) {
        // xwininfo names the root window first and lists its children below.
        if (!withWindowManager && !line.startsWith(QStringLiteral("     0x"))) continue;
        for (auto it = id.globalMatch(line); it.hasNext();) ids.push_back(it.next().captured().toULong(nullptr, 16));
    }
    if (!withWindowManager) std::reverse(ids.begin(), ids.end());
    return ids;
}

// Whether `front` is stacked above `back` on the screen.
bool InFrontOf(QWidget* front, QWidget* back)
{
    const std::vector<WId> ids = Stacking();
    const auto at = [&](QWidget* w) { return std::find(ids.begin(), ids.end(), w->winId()) - ids.begin(); };
    return at(front) < static_cast<long>(ids.size()) && at(back) < static_cast<long>(ids.size()) && at(front) > at(back);
}

void Press(QWidget* button) { ClickAt(button->mapToGlobal(button->rect().center())); }

// Steps of the user's hand, each taken once its condition holds, from the
// event loop: also from inside the loops of the modal dialogs the program
// opens meanwhile. Whether all were taken in time.
struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};
bool Drive(const std::vector<Step>& steps)
{
    std::size_t next = 0;
    bool late = false;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (clock.elapsed() > kWaitMs) {
            // A step that never came: the modal dialogs open on the stack are
            // closed, so that the loops they run end and the test can fail.
            if (!late) {
                std::cerr << "step " << next + 1 << " of " << steps.size() << " did not come in time\n";
                Picture(QStringLiteral("late-step-%1").arg(next + 1));
            }
            late = true;
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
            return;
        }
        if (next < steps.size() && steps[next].ready()) steps[next++].act();
    });
    tick.start(20);
    WaitFor([&] { return next == steps.size() || (late && !QApplication::activeModalWidget()); }, 2 * kWaitMs);
    return next == steps.size();
}

// A key for a window the program opened (a file dialog, a box). A window
// manager gives it the keyboard; without one the user's click on it does,
// which the focus request stands for.
void KeyFor(QWidget* window, const QString& key)
{
    if (!withWindowManager) Hand({"windowfocus", "--sync", QString::number(window->winId())});
    Hand({"key", key});
}

QAction* MenuCommand(QMenu* menu, int id)
{
    for (QAction* a : menu->actions()) {
        if (a->property(kCommandId).toInt() == id) return a;
        if (a->menu())
            if (QAction* found = MenuCommand(a->menu(), id)) return found;
    }
    return nullptr;
}

// The sample project as scripts/run-sample makes it, through the automation
// server (the program started hidden by trelva-auto) and the real modeller.
fs::path MakeSampleProject(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path sample = testenv::SourceDir() / "samples" / "sedan";
    for (const auto& entry : fs::directory_iterator(sample))
        fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
    const fs::path project = folder / "Sedan.trv";
    const auto m = [&](const char* name) { return (folder / name).string(); };
    const std::vector<std::string> args = {
        "TRELVA.Application", "call", "NewDocument", "enter", "put", "TargetCavityName", "str:Front Cabin-C",
        "get", "HbxProjectGroup", "enter", "call", "AddHbxProject", "enter", "put", "FilePath", m("SedanFront.hbx"),
        "put", "SeatLocationNumber", "i2:1", "call", "SetInputPowerCount", "2", "put", "InputPowerFilePath", "0",
        m("Engine.txt"), "put", "InputPowerFilePath", "1", m("Road.txt"), "root", "get", "ProjectFile", "enter",
        "get", "HbxProjectGroup", "enter", "call", "AddHbxProject", "enter", "put", "FilePath", m("SedanRear.hbx"),
        "put", "SeatLocationNumber", "i2:2", "call", "SetInputPowerCount", "2", "put", "InputPowerFilePath", "0",
        m("Engine.txt"), "put", "InputPowerFilePath", "1", m("Wind.txt"), "root", "call", "SaveAs", project.string(),
        "get", "ProjectFile", "enter", "call", "InitializeProject", "root", "call", "Save", "call", "CloseWindows"};
    const fs::path tool = testenv::BinaryDir() / "tools" / "trelva-auto";
    // The client's answers are not the test's output.
    FILE* quiet = std::fopen("/dev/null", "w");
    const int pid = sys::Spawn({tool.string(), args, {{::fileno(quiet), 1}}, {"QT_QPA_PLATFORM=offscreen"}});
    std::fclose(quiet);
    const auto ended = sys::WaitFor(pid, std::chrono::seconds(120));
    if (!ended) sys::Terminate(pid);
    if (!ended || !ended->exited || ended->code != 0 || !fs::exists(project)) return {};
    return project;
}

class Desktop : public ::testing::Test {
protected:
    CTRELVAApp& App() { return *CTRELVAApp::Get(); }
    framework::MainFrame* Main() { return App().GetMainWnd(); }
    CTRELVAView* View() { return Main()->findChild<CTRELVAView*>(); }
    QTreeWidget* Tree() { return View() ? View()->findChild<QTreeWidget*>() : nullptr; }

    // Opens a top-level menu of the bar with a click and returns it once shown.
    QMenu* OpenMenu(int index)
    {
        QMenuBar* bar = Main()->menuBar();
        QAction* top = bar->actions().value(index);
        if (!top) return nullptr;
        ClickAt(bar->mapToGlobal(bar->actionGeometry(top).center()));
        QMenu* menu = top->menu();
        if (!WaitFor([&] { return menu->isVisible(); }, kWaitMs)) return nullptr;
        return menu;
    }

    // The user edits the Comment cell of the Base case: double-click, type, Return.
    void EditComment(const QString& text)
    {
        QTreeWidget* tree = Tree();
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* base = tree->topLevelItem(0);
        ASSERT_NE(base, nullptr);
        const QRect cell = tree->visualRect(tree->model()->index(0, 3));
        ClickAt(tree->viewport()->mapToGlobal(cell.center()), 2);
        ASSERT_TRUE(WaitFor(
            [&] {
                auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                return edit && tree->isAncestorOf(edit);
            },
            kWaitMs))
            << "no editor in the Comment cell";
        Hand({"key", "ctrl+a"});
        Hand({"type", "--delay", "5", text});
        Hand({"key", "Return"});
        CTRELVADoc* doc = App().GetMainDocument();
        ASSERT_TRUE(WaitFor([&] { return base->text(3) == text && doc->IsModified(); }, kWaitMs))
            << "the comment was not taken";
    }

    // The File menu as the user sees it after a step: Close, Save and Save As
    // enabled; closed again with Escape.
    void CheckFileMenu(const QString& step)
    {
        QMenu* file = OpenMenu(0);
        ASSERT_NE(file, nullptr) << step.toStdString();
        for (int id : {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS}) {
            QAction* a = MenuCommand(file, id);
            ASSERT_NE(a, nullptr) << id;
            EXPECT_TRUE(a->isEnabled()) << step.toStdString() << ": " << a->text().toStdString() << " greyed";
        }
        Picture("file-menu-" + step);
        Hand({"key", "Escape"});
        ASSERT_TRUE(WaitFor([&] { return !file->isVisible(); }, kWaitMs));
    }

    std::string StoredComment(const fs::path& file)
    {
        const auto contents = model::LoadProjectFile(file.string());
        const CProcess* base = contents.project ? contents.project->GetProcess(PROC_BASE) : nullptr;
        return base ? base->GetComment() : std::string("<no Base>");
    }

    // Edits the comment and saves it in each of the three ways; each writes the file.
    void SaveEveryWay(const fs::path& file, const QString& round)
    {
        CTRELVADoc* doc = App().GetMainDocument();
        for (const QString way : {"button", "ctrl-s", "file-save"}) {
            SCOPED_TRACE((round + ", " + way).toStdString());
            const QString note = round + " " + way;
            ASSERT_NO_FATAL_FAILURE(EditComment(note));
            if (way == "button") {
                QWidget* save = View()->GetDlgItem(ID_FILE_SAVE);
                ASSERT_NE(save, nullptr);
                EXPECT_TRUE(save->isEnabled());
                ClickAt(save->mapToGlobal(save->rect().center()));
            } else if (way == "ctrl-s") {
                Hand({"key", "ctrl+s"});
            } else {
                QMenu* menu = OpenMenu(0);
                ASSERT_NE(menu, nullptr);
                QAction* entry = MenuCommand(menu, ID_FILE_SAVE);
                ASSERT_NE(entry, nullptr);
                EXPECT_TRUE(entry->isEnabled()) << "File > Save greyed";
                ClickAt(menu->mapToGlobal(menu->actionGeometry(entry).center()));
                // A greyed entry leaves its menu open: close it for the next step.
                if (menu->isVisible()) Hand({"key", "Escape"});
            }
            const bool written = WaitFor([&] { return !doc->IsModified(); }, kWaitMs);
            EXPECT_TRUE(written) << "the project was not saved";
            EXPECT_EQ(StoredComment(file), note.toStdString()) << "the file does not hold the comment";
            ASSERT_NO_FATAL_FAILURE(CheckFileMenu(round + "-after-" + way));
        }
    }

    // A menu opened from the keyboard (Alt+<letter>), with a click on its
    // title, or the bar entered with F10, and left with Escape: Ctrl+S right
    // after it (no click between) saves. After a menu closed with Escape the
    // keyboard is back in the window: Down there opens no menu again. (Every
    // menu of both languages: framework_test.)
    void SaveAfterMenus(const fs::path& file, const QString& round, const std::vector<int>& menus)
    {
        CTRELVADoc* doc = App().GetMainDocument();
        QMenuBar* bar = Main()->menuBar();
        const auto saves = [&](const QString& note, const std::function<void()>& keys, QMenu* menu) {
            SCOPED_TRACE(note.toStdString());
            doc->GetProject()->GetProcess(PROC_BASE)->SetComment(note.toStdString());
            doc->SetModifiedFlag(true);
            int opened = 0;
            const auto counting =
                menu ? QObject::connect(menu, &QMenu::aboutToShow, [&opened] { ++opened; }) : QMetaObject::Connection();
            keys();
            const bool written = WaitFor([&] { return !doc->IsModified(); }, kWaitMs);
            QObject::disconnect(counting);
            if (menu) { EXPECT_EQ(opened, 1) << "the menu opened " << opened << " times"; }
            EXPECT_TRUE(written) << "Ctrl+S did not save";
            EXPECT_EQ(StoredComment(file), note.toStdString()) << "the file does not hold the comment";
            if (menu && menu->isVisible()) Hand({"key", "Escape"});
        };
        for (int i : menus) {
            ASSERT_LT(i, bar->actions().size());
            const QString name = bar->actions()[i]->text();
            const int amp = name.indexOf('&');
            ASSERT_GE(amp, 0);
            QMenu* menu = bar->actions()[i]->menu();
            saves(round + " after a click on " + name, [&] {
                ASSERT_EQ(OpenMenu(i), menu);
                Hand({"key", "Escape"});
                ASSERT_TRUE(WaitFor([&] { return !menu->isVisible(); }));
                EXPECT_FALSE(bar->hasFocus()) << "the menu bar kept the keyboard";
                Hand({"key", "--delay", "80", "Down", "Escape", "ctrl+s"});
            }, menu);
            saves(round + " after Alt " + name, [&] {
                Hand({"key", "--delay", "80", "alt+" + name.mid(amp + 1, 1).toLower(), "Escape", "Down", "Escape",
                      "ctrl+s"});
            }, menu);
        }
        saves(round + " after F10", [&] { Hand({"key", "--delay", "80", "F10", "ctrl+s"}); }, nullptr);
        // The bar lets the focus go, as the user's next Escape or click does.
        Hand({"key", "Escape"});
    }

    // The main window on the small screen (1024 x 768): its frame, title bar
    // buttons included, within the screen's available area, and the buttons
    // of the workflow bar and of the project window whole in view.
    void FitsTheScreen(const QString& step)
    {
        SCOPED_TRACE(step.toStdString());
        framework::MainFrame* main = Main();
        const QRect area = main->screen()->availableGeometry();
        EXPECT_TRUE(WaitFor([&] { return area.contains(main->frameGeometry()); }, 5000))
            << "frame " << main->frameGeometry().x() << "," << main->frameGeometry().y() << " "
            << main->frameGeometry().width() << "x" << main->frameGeometry().height() << " on " << area.width()
            << "x" << area.height();
        const auto inView = [&](QWidget* button) {
            return button && button->isVisible() && button->visibleRegion().boundingRect() == button->rect() &&
                   area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
        };
        auto& bar = static_cast<CMainFrame*>(main)->WizardBar();
        for (int id : {323, 326, 315, 317, 319, 330})
            EXPECT_TRUE(inView(framework::FindControl(&bar, id))) << "workflow bar button " << id;
        for (int id : {static_cast<int>(ID_APP_EXIT), static_cast<int>(ID_FILE_SAVE), 1146, 1149, 1113})
            EXPECT_TRUE(inView(View()->GetDlgItem(id))) << "project window button " << id;
        Picture("main-window-" + step);
    }

    // The box in front, when it is a message box with `text` (any text when empty).
    static QMessageBox* Box(const QString& text = {})
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() && (text.isEmpty() || box->text() == text) ? box : nullptr;
    }
    // Such a box, once it can take the user's key: a window manager has given it
    // the keyboard (without one, KeyFor gives it).
    static bool BoxTakesKeys(const QString& text = {})
    {
        QMessageBox* box = Box(text);
        return box && (!withWindowManager || QApplication::activeWindow() == box);
    }

    // The user starts a calculation and, while it runs, leaves by `leave`:
    // the program asks whether to cancel it. No (Escape): it goes on to its
    // end. Yes (Return): it is cancelled as its progress window's Cancel
    // does, and the program leaves as Exit does, asking to save first.
    static bool Calculating() { return CDlgProgress::GetProgress() && CDlgProgress::GetProgress()->isVisible(); }

    void LeaveDuringCalculation(const std::vector<Step>& leave, bool yes, const QString& picture)
    {
        CTRELVADoc* doc = App().GetMainDocument();
        CTRELVAProject* project = doc->GetProject();
        project->RaiseStage(50);  // the steps before it done
        // Targets below the Base: the optimiser has work to do, for a while.
        ASSERT_NO_FATAL_FAILURE(shelltest::PrepareQuickCalculation(*project));
        doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        // Work the user has not saved: leaving asks for it.
        doc->SetModifiedFlag(true);
        const QString path = doc->GetPathName();
        QWidget* calculate = View()->GetDlgItem(1150);
        ASSERT_NE(calculate, nullptr);
        ASSERT_TRUE(WaitFor([&] { return calculate->isEnabled(); }));
        CProcess* base = project->GetProcess(PROC_BASE);
        const int cases = base->GetChildCount();
        const QString question = framework::MessageText(IDS_CANCEL_AND_EXIT);
        const QString savePrompt = framework::MessageText(AFX_IDP_ASK_TO_SAVE, {QFileInfo(path).fileName().toStdString()});
        bool askedWhileRunning = false;
        std::vector<Step> steps = {
            {[] { return true; }, [&] { Press(calculate); }},
            // "Start a new calculation from ...?"
            {[] { return BoxTakesKeys(); }, [] { KeyFor(Box(), "Return"); }},
        };
        steps.insert(steps.end(), leave.begin(), leave.end());
        steps.push_back(
            {[&] { return BoxTakesKeys(question); },
             [&] {
                 askedWhileRunning = shell::LongOperation::IsRunning();
                 Picture(picture);
                 KeyFor(Box(), yes ? "Return" : "Escape");
             }});
        if (yes) {
            for (int id : {2149, 2151})
                steps.push_back({[id] { return BoxTakesKeys(framework::MessageText(id)); },
                                 [] { KeyFor(Box(), "Return"); }});
            steps.push_back({[&] { return BoxTakesKeys(savePrompt); }, [] { KeyFor(Box(), "Return"); }});
        } else {
            steps.push_back({[] { return BoxTakesKeys(framework::MessageText(2152)); },
                             [] { KeyFor(Box(), "Return"); }});
        }
        const unsigned before = project->GetCurrentProcessId();
        ASSERT_TRUE(Drive(steps)) << "a box did not come";
        EXPECT_TRUE(askedWhileRunning);
        if (yes) {
            EXPECT_TRUE(WaitFor([&] { return !App().GetMainDocument() && !Main()->isVisible(); }))
                << "the program did not leave";
            // The project was saved at the prompt, with the new case current and uncalculated.
            const auto saved = model::LoadProjectFile(path.toStdString());
            ASSERT_NE(saved.project, nullptr);
            const CProcess* added = saved.project->GetProcess(PROC_CURRENT);
            ASSERT_NE(added, nullptr);
            EXPECT_NE(saved.project->GetCurrentProcessId(), before);
            EXPECT_FALSE(added->IsCalculated());
        } else {
            ASSERT_EQ(base->GetChildCount(), cases + 1);
            EXPECT_TRUE(WaitFor([] { return !shell::LongOperation::IsRunning() && !QApplication::activeModalWidget(); }));
            EXPECT_TRUE(dynamic_cast<CProcess*>(base->GetChild(cases))->IsCalculated()) << "the calculation stopped";
            EXPECT_EQ(App().GetMainDocument(), doc);
            EXPECT_TRUE(Main()->isVisible());
        }
    }

    // An empty stretch of the menu bar, clear of the windows over the main window.
    QPoint MenuBarGap()
    {
        QMenuBar* bar = Main()->menuBar();
        return bar->mapToGlobal(QPoint(bar->width() - 20, bar->height() / 2));
    }

    // The user leaves while the modeller opens a project file during an
    // operation (the update of the cases): the line "Opening the HBX project
    // file" shows beside the progress window and the program does not pump
    // until the modeller has answered. Each way of leaving, taken then, asks
    // whether to cancel the operation once the program listens again; No goes
    // on. (The line takes no keys: Alt+F4 reaches the main window.)
    void LeaveWhileTheModellerOpensAFile()
    {
        QWidget* main = Main();
        struct Way {
            const char* name;
            bool needsWindowManager;
            std::function<void()> before;  // while the operation still pumps
            std::function<void()> leave;   // while the modeller opens the file
        };
        const Way ways[] = {
            {"close box", true, [] {}, [main] { ClickAt(main->frameGeometry().topRight() + QPoint(-10, 9)); }},
            // The keys of the main window, where the user works (the progress window's own
            // close asks to cancel the operation, as its Cancel does).
            {"Alt+F4", true, [this] { ClickAt(MenuBarGap()); }, [] { Hand({"key", "alt+F4"}); }},
            {"project window's Exit", false, [] {}, [this] { Press(View()->GetDlgItem(ID_APP_EXIT)); }},
        };
        const QString question = framework::MessageText(IDS_LEAVE_DURING_UPDATE);
        for (const Way& way : ways) {
            if (way.needsWindowManager && !withWindowManager) continue;
            SCOPED_TRACE(way.name);
            const QString name = QString::fromLatin1(way.name).replace(' ', '-');
            model::ProgressWindows& windows = model::GetProgressWindows();
            int asked = 0;
            QPointer<QMessageBox> answered;
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (!BoxTakesKeys(question) || Box() == answered) return;
                answered = Box();
                ++asked;
                Picture("asked-after-" + name);
                KeyFor(Box(), "Escape");
            });
            answer.start(20);
            {
                shell::LongOperation update(shell::LongOperation::What::Update);
                model::Progress* progress = windows.OpenProgress(model::ProgressWindows::Owner::None);
                WaitFor([] { return false; }, 300);
                ASSERT_NO_FATAL_FAILURE(way.before());
                windows.OpenMessage();
                windows.SetMessage("SedanFront.hbx");
                // The modeller works: nothing is pumped meanwhile.
                ASSERT_NO_FATAL_FAILURE(way.leave());
                ::usleep(700 * 1000);
                // (A picture taken without pumping.)
                if (const QByteArray dir = qgetenv("TRELVA_SCREENSHOT_DIR"); !dir.isEmpty())
                    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) +
                                                                        "/leave-while-opening-" + name + ".png");
                windows.CloseMessage();
                // The operation goes on, checking for a cancel between its steps.
                QElapsedTimer clock;
                clock.start();
                while (asked == 0 && clock.elapsed() < 4000) {
                    EXPECT_FALSE(progress->CheckCancel()) << "cancelled without a Yes";
                    ::usleep(20 * 1000);
                }
                windows.CloseProgress();
            }
            EXPECT_EQ(asked, 1) << "asked " << asked << " times";
            EXPECT_TRUE(WaitFor([] { return !QApplication::activeModalWidget(); }, 5000));
            EXPECT_TRUE(Main()->isVisible());
            EXPECT_EQ(App().GetMainDocument()->GetProject() != nullptr, true);
        }
    }

    // 5. Calculation Parts: its file dialog and the box after it stay in front
    // of it, it stays in front of the main window when the user works there,
    // and its step button brings it forward again.
    void ToolDialogComesForward()
    {
        CTRELVADoc* doc = App().GetMainDocument();
        doc->GetProject()->RaiseStage(30);  // the steps before it done
        doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        QWidget* step = View()->GetDlgItem(322);
        ASSERT_NE(step, nullptr);
        ASSERT_TRUE(WaitFor([&] { return step->isEnabled(); }));
        Press(step);
        ASSERT_TRUE(WaitFor([] { return CDlgSelCalcParts::Instance() && CDlgSelCalcParts::Instance()->isVisible(); }));
        CDlgSelCalcParts* dialog = CDlgSelCalcParts::Instance();
        // Without a window manager the keys go where the pointer is: no window is activated.
        if (withWindowManager) { ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == dialog; })); }
        // A dialog the program opened, once it can take the user's key (a window
        // manager has given it the keyboard; without one, KeyFor gives it).
        const auto modal = [](const char* kind) {
            QWidget* w = QApplication::activeModalWidget();
            return w && w->isVisible() && w->inherits(kind) && (!withWindowManager || QApplication::activeWindow() == w);
        };
        bool boxInFront = false;
        // The user picks a file that is no calculation parts list (an input
        // power file beside the project): the import refuses it in a box,
        // then says it failed. (A cancelled file dialog says nothing.)
        const QString wrongFile =
            QString::fromStdString((fs::path(doc->GetPathName().toStdString()).parent_path() / "Engine.txt").string());
        const bool driven = Drive({
            {[] { return true; }, [&] { Press(dialog->GetDlgItem(51206)); }},
            {[&] { return modal("QFileDialog"); },
             [&] {
                 Picture("calculation-parts-file-dialog");
                 KeyFor(QApplication::activeModalWidget(), "ctrl+a");
                 Hand({"type", "--delay", "5", wrongFile});
                 Hand({"key", "Return"});
             }},
            {[&] { return modal("QMessageBox"); },
             [&] {
                 boxInFront = InFrontOf(QApplication::activeModalWidget(), dialog);
                 KeyFor(QApplication::activeModalWidget(), "Return");
             }},
            {[&] {
                 auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                 return modal("QMessageBox") && box && box->text() == framework::MessageText(IDS_OPERATION_FAILED);
             },
             [&] {
                 boxInFront = boxInFront && InFrontOf(QApplication::activeModalWidget(), dialog);
                 KeyFor(QApplication::activeModalWidget(), "Return");
             }},
            {[] { return !QApplication::activeModalWidget(); }, [] {}},
        });
        ASSERT_TRUE(driven) << "the file dialog or its boxes did not come";
        EXPECT_TRUE(boxInFront) << "the box is behind the dialog it belongs to";
        EXPECT_TRUE(WaitFor([&] { return InFrontOf(dialog, Main()); })) << "the dialog fell behind the main window";
        Picture("calculation-parts-after-file-dialog");

        // The user works in the main window: the dialog stays in front of it.
        QTreeWidget* tree = Tree();
        ClickAt(tree->viewport()->mapToGlobal(tree->viewport()->rect().bottomRight() - QPoint(40, 40)));
        if (withWindowManager) { ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == Main(); })); }
        EXPECT_TRUE(InFrontOf(dialog, Main())) << "the main window covers the dialog";
        // Its step button again: the same dialog, in front and active.
        Press(step);
        if (withWindowManager) {
            EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == dialog; })) << "not brought forward";
        }
        EXPECT_EQ(CDlgSelCalcParts::Instance(), dialog);
        EXPECT_TRUE(InFrontOf(dialog, Main()));
        Picture("calculation-parts-raised");
        Press(dialog->GetDlgItem(IDCANCEL));
        ASSERT_TRUE(WaitFor([] { return !CDlgSelCalcParts::Instance(); }));
    }
};

// The windows the program shows before it waits on the modeller (the progress
// window as an operation starts, the line it shows while the modeller opens a
// project file) hold their lines from the moment they open: the thread is busy
// right after, and a window the window system has not been given a picture of
// by then stays an empty frame until it closes.
void WindowsBeforeTheModellerArePaintedAtOnce(QWidget* mainWindow)
{
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"progress",
         [mainWindow] {
             CDlgProgress* progress = CDlgProgress::OpenProgress(mainWindow);
             progress->SetText3(QStringLiteral("Initializing..."));
             return progress;
         }},
        {"import-message",
         [] {
             CDlgMsgImport* box = CDlgMsgImport::OpenMessage();
             box->SetMessage(QStringLiteral("SedanFront.hbx"));
             return box;
         }},
    };
    for (const auto& [name, open] : windows) {
        SCOPED_TRACE(name);
        QWidget* window = open();
        ASSERT_NE(window, nullptr);
        // From here nothing is pumped, as while the modeller works.
        const bool exposed = window->windowHandle() && window->windowHandle()->isExposed();
        const QImage onScreen = QGuiApplication::primaryScreen()
                                    ->grabWindow(window->winId())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        Picture(QString::fromLatin1(name));
        CDlgProgress::CloseProgress();
        CDlgMsgImport::CloseMessage();
        EXPECT_TRUE(exposed) << "the window is not on the screen yet";
        ASSERT_EQ(onScreen.size(), drawn.size());
        long same = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) same += onScreen.pixel(x, y) == drawn.pixel(x, y);
        EXPECT_GT(same, 99L * drawn.width() * drawn.height() / 100) << "the screen does not show what the window drew";
    }
    // Both at once, as when the modeller opens a project file during an
    // operation: the line stands beside the progress window, whose Cancel
    // the user can still see and press (frames as the window manager drew them).
    CDlgProgress* progress = CDlgProgress::OpenProgress(mainWindow);
    CDlgMsgImport* box = CDlgMsgImport::OpenMessage();
    box->SetMessage(QStringLiteral("SedanFront.hbx"));
    QWidget* cancel = framework::FindControl(progress, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    const auto framed = [](const QWidget* w) { return w->frameGeometry() != w->geometry(); };
    WaitFor([&] { return !withWindowManager || (framed(progress) && framed(box)); }, kWaitMs);
    const QRect cancelOnScreen(cancel->mapToGlobal(QPoint(0, 0)), cancel->size());
    const QRect boxFrame = box->frameGeometry(), progressFrame = progress->frameGeometry();
    Picture(QStringLiteral("import-message-beside-progress"));
    CDlgMsgImport::CloseMessage();
    CDlgProgress::CloseProgress();
    EXPECT_FALSE(boxFrame.intersects(cancelOnScreen)) << "the line's window covers Cancel";
    EXPECT_FALSE(boxFrame.intersects(progressFrame)) << "the line's window hides the progress window";
}

// The progress window and the line shown while the modeller opens a file,
// opened without an owner as an import from a workbook and the update of the
// cases open them, belong to the main window: a click there (the user works
// in it while the operation runs) leaves them in front of it, Cancel in view.
void ProgressWindowsStayInFrontOfTheMainWindow(QWidget* mainWindow)
{
    model::ProgressWindows& windows = model::GetProgressWindows();
    windows.OpenProgress(model::ProgressWindows::Owner::None);
    windows.OpenMessage();
    windows.SetMessage("SedanFront.hbx");
    CDlgProgress* progress = CDlgProgress::GetProgress();
    CDlgMsgImport* box = CDlgMsgImport::GetMessage();
    ASSERT_TRUE(progress && box);
    EXPECT_EQ(progress->windowHandle()->transientParent(), mainWindow->windowHandle());
    EXPECT_EQ(box->windowHandle()->transientParent(), mainWindow->windowHandle());
    // An empty stretch of the menu bar, clear of both windows.
    QMenuBar* bar = static_cast<framework::MainFrame*>(mainWindow)->menuBar();
    ClickAt(bar->mapToGlobal(QPoint(bar->width() - 20, bar->height() / 2)));
    if (withWindowManager) {
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == mainWindow; }, 5000));
    }
    WaitFor([] { return false; }, 300);
    Picture(QStringLiteral("progress-after-click-on-main-window"));
    EXPECT_TRUE(InFrontOf(progress, mainWindow)) << "the main window covers the progress window";
    EXPECT_TRUE(InFrontOf(box, mainWindow)) << "the main window covers the line of the file opened";
    windows.CloseMessage();
    windows.CloseProgress();
}

TEST_F(Desktop, EveryWayToSaveWritesTheProject)
{
    const fs::path file = MakeSampleProject(automation_test::PrivateUserFolders() / "data" / "sedan");
    ASSERT_FALSE(file.empty()) << "the sample project could not be made";
    // No question to the maker's web server at start.
    WriteAutoCheckLastVer(0);

    // As the program's main starts it, the project named on the command line.
    static std::string program = "trelva", named = file.string();
    static char* argv[] = {program.data(), named.data(), nullptr};
    static int argc = 2;
    QApplication qt(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    dialogs::InstallDialogs();
    windows::RegisterWindowClasses();
    CTRELVAApp app;
    ASSERT_TRUE(app.InitInstance());
    struct Leave {
        CTRELVAApp& app;
        ~Leave() { app.ExitInstance(); }
    } leave{app};
    framework::MainFrame* main = Main();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main, kWaitMs));
    if (withWindowManager) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(main, kWaitMs));
    }
    ASSERT_TRUE(WaitFor([&] { return Tree() && Tree()->topLevelItem(0) && Tree()->isVisible(); }, kWaitMs));
    EXPECT_EQ(main->windowTitle(), "TRELVA - " + QString::fromStdString(file.filename().string()));
    ASSERT_NO_FATAL_FAILURE(FitsTheScreen("english"));
    ASSERT_NO_FATAL_FAILURE(CheckFileMenu("opened"));

    // The check above opened the File menu and closed it with Escape.
    ASSERT_NO_FATAL_FAILURE(SaveEveryWay(file, "english"));
    ASSERT_NO_FATAL_FAILURE(SaveAfterMenus(file, "english", {0, 5}));  // File, Help
    ASSERT_NO_FATAL_FAILURE(ToolDialogComesForward());
    ASSERT_NO_FATAL_FAILURE(WindowsBeforeTheModellerArePaintedAtOnce(main));
    ASSERT_NO_FATAL_FAILURE(ProgressWindowsStayInFrontOfTheMainWindow(main));
    ASSERT_NO_FATAL_FAILURE(LeaveWhileTheModellerOpensAFile());
    // The project window's Exit while a calculation runs: asked; No goes on.
    ASSERT_NO_FATAL_FAILURE(LeaveDuringCalculation({{Calculating, [&] { Press(View()->GetDlgItem(ID_APP_EXIT)); }}},
                                                   false, QStringLiteral("leave-during-calculation-en")));

    // Language > Japanese, chosen in the menu.
    QMenuBar* bar = main->menuBar();
    int languageMenu = -1;
    for (int i = 0; i < bar->actions().size() && languageMenu < 0; ++i)
        if (bar->actions()[i]->menu() && MenuCommand(bar->actions()[i]->menu(), 302)) languageMenu = i;
    ASSERT_GE(languageMenu, 0);
    QMenu* language = OpenMenu(languageMenu);
    ASSERT_NE(language, nullptr);
    QAction* japanese = MenuCommand(language, 302);
    ClickAt(language->mapToGlobal(language->actionGeometry(japanese).center()));
    ASSERT_TRUE(WaitFor([] { return CTRELVAApp::Get()->GetCurrentLanguage() == 17; }, kWaitMs));
    ASSERT_TRUE(WaitFor([&] { return Tree() && Tree()->topLevelItem(0) && Tree()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(main->windowTitle().endsWith(" - " + QString::fromStdString(file.filename().string())))
        << "the title after the switch: " << main->windowTitle().toStdString();
    ASSERT_NO_FATAL_FAILURE(FitsTheScreen("japanese"));
    ASSERT_NO_FATAL_FAILURE(CheckFileMenu("japanese"));
    ASSERT_NO_FATAL_FAILURE(SaveEveryWay(file, "japanese"));
    ASSERT_NO_FATAL_FAILURE(SaveAfterMenus(file, "japanese", {0, 4}));  // File, Window

    Picture(QStringLiteral("saved-japanese"));

    // The user leaves with the project window's Exit while a calculation runs:
    // asked; Yes cancels it and the program leaves, saving on the prompt.
    ASSERT_NO_FATAL_FAILURE(LeaveDuringCalculation({{Calculating, [&] { Press(View()->GetDlgItem(ID_APP_EXIT)); }}},
                                                   true, QStringLiteral("leave-during-calculation-ja")));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-window-manager") withWindowManager = false;
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
        if (!OnPath(tool)) {
            std::cout << "skipped: " << tool << " is not installed (scripts/setup installs it)\n";
            return 77;
        }
    ManagedDisplay display;
    if (!display.Start()) {
        std::cerr << "Xvfb with openbox did not start\n";
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    automation_test::PrivateUserFolders();
    automation_test::UseBuiltServers();
    ::setenv("TRELVA_RESOURCE_DIR", testenv::BinaryDir().c_str(), 1);
    return RUN_ALL_TESTS();
}
