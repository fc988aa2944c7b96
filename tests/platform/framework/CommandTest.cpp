// Command routing, the command line and the recent-file list.

#include "FrameworkFixture.h"

#include "platform/framework/Controls.h"
#include "platform/framework/Guard.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

namespace fwtest {
namespace {

using framework::CmdUI;
using framework::CommandLineInfo;

// A menu entry's name without the key it shows ("&Save" of "&Save\tCtrl+S").
QString EntryName(const QAction* a) { return a->text().section('\t', 0, 0); }

class Commands : public FrameworkTest {};

TEST_F(Commands, RouteGoesViewDocumentChildFrameMainFrameApplication) {
    TestApp& app = MakeApp();
    framework::Document* doc = app.OpenDocumentFile({});
    framework::ChildFrame* child = doc->FirstFrame();
    app.GetMainWnd()->ActivateFrame(child);
    framework::View* view = doc->FirstView();
    child->SetActiveView(view);

    // Command 900 + k is handled by the targets from position k of the route on.
    std::vector<std::string> log;
    const std::vector<std::pair<framework::CmdTarget*, std::string>> route = {
        {view, "view"}, {doc, "document"}, {child, "child"}, {app.GetMainWnd(), "main"}, {&app, "app"}};
    for (std::size_t k = 0; k < route.size(); ++k)
        for (std::size_t j = k; j < route.size(); ++j) {
            const std::string name = route[j].second;
            route[j].first->OnCommand(900 + static_cast<int>(k), [&log, name] { log.push_back(name); });
        }
    for (std::size_t k = 0; k < route.size(); ++k) EXPECT_TRUE(app.RouteCommand(900 + static_cast<int>(k)));
    EXPECT_EQ(log, (std::vector<std::string>{"view", "document", "child", "main", "app"}));

    // Nobody handles 999: not routed, and its state is disabled.
    EXPECT_FALSE(app.RouteCommand(999));
    CmdUI none(999);
    app.UpdateCommand(none);
    EXPECT_EQ(none.Enabled(), false);
    // A handler alone enables; an update handler decides.
    CmdUI handled(903);
    app.UpdateCommand(handled);
    EXPECT_EQ(handled.Enabled(), true);
    app.GetMainWnd()->OnUpdateCommand(903, [](CmdUI& ui) {
        ui.Enable(false);
        ui.SetCheck(1);
    });
    CmdUI updated(903);
    app.UpdateCommand(updated);
    EXPECT_EQ(updated.Enabled(), false);
    EXPECT_EQ(updated.Checked(), 1);
}

TEST_F(Commands, AnExceptionInAHandlerIsReportedNotPassedOn) {
    TestApp& app = MakeApp();
    app.OnCommand(950, [] { throw std::runtime_error("ERR:calcCavityTL"); });
    app.OnCommand(951, [] { throw framework::UserException(); });
    EXPECT_FALSE(app.RouteCommand(950));
    ASSERT_EQ(services_->messages.shown.size(), 1u);
    EXPECT_EQ(services_->messages.shown[0].text, "ERR:calcCavityTL");
    EXPECT_FALSE(app.RouteCommand(951));
    EXPECT_EQ(services_->messages.shown.size(), 1u) << "a user exception was reported already";

    // A lower layer's own "reported already" exception, once registered, is silent too;
    // other exceptions of that layer are still reported.
    struct CoreCancelled : std::exception {
        const char* what() const noexcept override { return "cancelled"; }
    };
    struct CoreFailure : std::runtime_error {
        CoreFailure() : std::runtime_error("ERR:Plate not found [P1].") {}
    };
    app.OnCommand(952, [] { throw CoreCancelled(); });
    app.OnCommand(953, [] { throw CoreFailure(); });
    EXPECT_FALSE(app.RouteCommand(952));
    EXPECT_EQ(services_->messages.shown.back().text, "cancelled") << "not registered yet";
    framework::RegisterUserException<CoreCancelled>();
    framework::RegisterUserException<CoreCancelled>();  // twice is once
    const std::size_t before = services_->messages.shown.size();
    EXPECT_FALSE(app.RouteCommand(952));
    EXPECT_EQ(services_->messages.shown.size(), before);
    EXPECT_FALSE(app.RouteCommand(953));
    ASSERT_EQ(services_->messages.shown.size(), before + 1);
    EXPECT_EQ(services_->messages.shown.back().text, "ERR:Plate not found [P1].");
    EXPECT_FALSE(framework::IsUserException(nullptr));
}

TEST_F(Commands, CommandLineForms) {
    struct Case {
        std::vector<std::string> args;
        bool automated, embedded;
        CommandLineInfo::ShellCommand command;
        std::string file;
    };
    const std::vector<Case> cases = {
        {{}, false, false, CommandLineInfo::FileNew, ""},
        {{"/Automation"}, true, false, CommandLineInfo::FileNothing, ""},
        {{"-Automation"}, true, false, CommandLineInfo::FileNothing, ""},
        {{"-automation"}, true, false, CommandLineInfo::FileNothing, ""},
        {{"/Embedding"}, false, true, CommandLineInfo::FileNothing, ""},
        {{"-Embedding"}, false, true, CommandLineInfo::FileNothing, ""},
        {{"/home/user/car.trv"}, false, false, CommandLineInfo::FileOpen, "/home/user/car.trv"},
        {{"car.trv", "other.trv"}, false, false, CommandLineInfo::FileOpen, "car.trv"},
        {{"/Unknown", "car.trv"}, false, false, CommandLineInfo::FileOpen, "car.trv"},
        {{"C:\\Data\\car.trv"}, false, false, CommandLineInfo::FileOpen, "C:\\Data\\car.trv"},
    };
    for (const auto& c : cases) {
        const CommandLineInfo info = CommandLineInfo::Parse(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(info.runAutomated, c.automated) << what;
        EXPECT_EQ(info.runEmbedded, c.embedded) << what;
        EXPECT_EQ(info.shellCommand, c.command) << what;
        EXPECT_EQ(info.fileName, c.file) << what;
    }
}

TEST_F(Commands, RecentFilesKeepTenMostRecentFirst) {
    framework::RecentFileList list(10);
    for (int i = 0; i < 12; ++i) list.Add("/p/f" + std::to_string(i));
    ASSERT_EQ(list.Size(), 10u);
    EXPECT_EQ(list.Files().front(), "/p/f11");
    EXPECT_EQ(list.Files().back(), "/p/f2") << "the oldest dropped out";
    list.Add("/p/f5");
    EXPECT_EQ(list.Files().front(), "/p/f5");
    EXPECT_EQ(list.Size(), 10u) << "moved, not duplicated";
    EXPECT_EQ(list.Files()[1], "/p/f11");

    // Stored as File1.. under the application's key; a shorter list removes the rest.
    auto store = NewStore();
    const std::string key = framework::RecentFileList::KeyPath("Velmora", "TRELVA");
    EXPECT_EQ(key, "Software\\Velmora\\TRELVA\\Recent File List");
    list.Save(*store, key);
    EXPECT_EQ(store->ReadString(key, "File1"), "/p/f5");
    EXPECT_EQ(store->ReadString(key, "File10"), "/p/f2");
    list.Remove(0);
    list.Save(*store, key);
    EXPECT_FALSE(store->ReadString(key, "File10").has_value());
    framework::RecentFileList back(10);
    back.ReadList(*store, key);
    EXPECT_EQ(back.Files(), list.Files());
}

// Two programs running at once, each with its own list: each one's files
// stay in the list the registry holds, newest first, at most ten.
TEST_F(Commands, TwoProgramsRunningAtOnceKeepEachOthersRecentFiles) {
    const std::string key = framework::RecentFileList::KeyPath("Velmora", "TRELVA");
    auto storeA = NewStore();
    auto storeB = NewStore();
    framework::RecentFileList a(10), b(10);
    a.ReadList(*storeA, key);
    b.ReadList(*storeB, key);
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        for (auto [list, store, name] : {std::tuple(&a, storeA.get(), "/a/"), std::tuple(&b, storeB.get(), "/b/")}) {
            const std::string path = name + std::to_string(i);
            list->Add(path);
            list->Save(*store, key);
            expected.insert(expected.begin(), path);
        }
    }
    expected.resize(10);
    framework::RecentFileList stored(10);
    stored.ReadList(*NewStore(), key);
    EXPECT_EQ(stored.Files(), expected);
    EXPECT_EQ(b.Files(), expected) << "a program's list is the one it saved";
    // A file one program takes out is gone from the other's next save too.
    a.RemovePath("/b/4");
    a.Save(*storeA, key);
    b.Add("/b/5");
    b.Save(*storeB, key);
    std::erase(expected, std::string("/b/4"));
    EXPECT_EQ(b.Files(), expected);
}

// Each save is one change of the file: a program reading the list while
// another saves, or after it was killed in the middle of saving, finds one
// save's list whole, never parts of two.
TEST_F(Commands, ARecentFileListIsSavedWholeOrNotAtAll) {
    const std::string key = framework::RecentFileList::KeyPath("Velmora", "TRELVA");
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        auto store = NewStore();
        framework::RecentFileList list(10);
        for (int round = 0;; ++round) {
            for (int i = 0; i < 10; ++i) list.Add("/round" + std::to_string(round) + "/f" + std::to_string(i));
            try {
                list.Save(*store, key);
            } catch (...) {
                ::_exit(1);
            }
        }
    }
    // The rounds whose list was read, each whole.
    std::set<std::string> rounds;
    const auto expectWhole = [&] {
        // The file as it is, read once.
        std::ifstream in(NewStore()->Path());
        const registry::RegFile file = registry::RegFile::Parse(std::string(std::istreambuf_iterator<char>(in), {}));
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < 10; ++i)
            if (const auto value = file.Find(key, framework::RecentFileList::ValueName(i))) seen.push_back(value->text);
        if (seen.empty()) return;  // before the first save
        const std::string round = seen.front().substr(0, seen.front().find("/f"));
        std::string all;
        for (const std::string& f : seen) all += f + " ";
        ASSERT_EQ(seen.size(), 10u) << all;
        for (std::size_t i = 0; i < 10; ++i)
            ASSERT_EQ(seen[i], round + "/f" + std::to_string(9 - i)) << "a list of two saves: " << all;
        rounds.insert(round);
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rounds.size() < 50 && !HasFailure() && std::chrono::steady_clock::now() < until) expectWhole();
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself";
    expectWhole();
    EXPECT_GE(rounds.size(), 2u);
}

TEST_F(Commands, RecentFileThatCannotBeOpenedIsRemoved) {
    TestApp& app = MakeApp();
    const QString good = ExistingFile("good.trv");
    const QString gone = dir_.filePath("gone.trv");
    app.AddToRecentFileList(good);
    app.AddToRecentFileList(gone);  // most recent: File1
    ASSERT_EQ(app.RecentFiles().Size(), 2u);

    EXPECT_TRUE(app.RouteCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(app.RecentFiles().Files(), std::vector<std::string>{good.toStdString()});
    framework::RecentFileList stored(10);
    stored.ReadList(*NewStore(), app.RecentFileKey().toStdString());
    EXPECT_EQ(stored.Files(), app.RecentFiles().Files()) << "the registry follows";

    // Refusing to close the current document leaves the list as it is.
    framework::Document* doc = app.OpenDocumentFile({});
    doc->SetModifiedFlag();
    app.AddToRecentFileList(gone);
    const auto before = app.RecentFiles().Files();
    services_->messages.answers = {IDCANCEL};
    EXPECT_TRUE(app.RouteCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(app.RecentFiles().Files(), before);
    EXPECT_EQ(app.Templates().front()->FirstDocument(), doc);

    // Opening an entry that exists puts it first.
    services_->messages.answers = {IDNO};
    EXPECT_TRUE(app.RouteCommand(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(app.RecentFiles().Files().front(), good.toStdString());
}

// File > Open starts in the open project's folder; with none open, in the
// folder last chosen, and in a new run in the most recent file's folder.
TEST_F(Commands, FileOpenStartsInTheProjectsFolderElseTheLastOneUsed) {
    TestApp& app = MakeApp();
    ASSERT_TRUE(QDir(dir_.path()).mkpath("cars/sedan"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("other"));
    const QString sedan = ExistingFile("cars/sedan/Sedan.trv");
    const QString other = ExistingFile("other/Other.trv");
    const auto openPrompt = [&](const QStringList& answer) {
        services_->files.answers = {answer};
        services_->messages.answers = {IDNO, IDNO};
        app.RouteCommand(ID_FILE_OPEN);
        return services_->files.requests.back().directory;
    };
    EXPECT_EQ(openPrompt({}), "") << "a first run with no file anywhere: the dialog's own start";
    app.OpenDocumentFile(sedan);
    EXPECT_EQ(openPrompt({other}), dir_.filePath("cars/sedan")) << "beside the open project";
    EXPECT_EQ(openPrompt({}), dir_.filePath("other")) << "the project opened from there";
    app.CloseMainDocument();
    EXPECT_EQ(openPrompt({}), dir_.filePath("other")) << "no project: the folder last chosen";

    // A new run remembers the most recent file.
    app_.reset();
    TestApp& again = MakeApp();
    services_->files.answers = {QStringList{}};
    again.RouteCommand(ID_FILE_OPEN);
    EXPECT_EQ(services_->files.requests.back().directory, dir_.filePath("other"));
}

}  // namespace
}  // namespace fwtest

namespace fwtest {
namespace {

class CommandState : public FrameworkTest {
protected:
    // Lets the event loop run until it has waited (idle) at least once.
    static void RunIdle() {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The main window shown with a document in two frames: its own and a form.
    void OpenWithForm(TestApp& app, TestDocument*& doc, framework::ChildFrame*& form) {
        app.GetMainWnd()->show();
        doc = static_cast<TestDocument*>(app.OpenDocumentFile(ExistingFile("front.trv")));
        ASSERT_NE(doc, nullptr);
        form = app.CreateViewFrame("fwtest::TestFormView", doc);
        ASSERT_NE(form, nullptr);
    }
};

TEST_F(CommandState, BarButtonsFollowTheCommandStateAtIdle) {
    TestApp& app = MakeApp();
    auto* bar = new QWidget(app.GetMainWnd());
    auto* handled = new QPushButton("handled", bar);
    handled->setObjectName("315");
    auto* orphan = new QPushButton("orphan", bar);
    orphan->setObjectName("317");
    auto* toggle = new QPushButton("toggle", bar);
    toggle->setObjectName("330");
    toggle->setCheckable(true);
    app.GetMainWnd()->AddCommandBar(bar);

    int clicks = 0;
    bool enabled330 = false;
    app.GetMainWnd()->OnCommand(315, [&] { ++clicks; });
    app.GetMainWnd()->OnCommand(330, [] {});
    app.GetMainWnd()->OnUpdateCommand(330, [&](framework::CmdUI& ui) {
        ui.Enable(enabled330);
        ui.SetCheck(enabled330 ? 1 : 0);
    });
    RunIdle();
    EXPECT_TRUE(handled->isEnabled());
    EXPECT_FALSE(orphan->isEnabled()) << "no handler anywhere on the route";
    EXPECT_FALSE(toggle->isEnabled());
    enabled330 = true;
    RunIdle();
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    handled->click();
    EXPECT_EQ(clicks, 1) << "a bar button routes its id";

    // Added again (rebuilt bar): old buttons are not bound twice, new ones are.
    auto* added = new QPushButton("added", bar);
    added->setObjectName("315");
    app.GetMainWnd()->AddCommandBar(bar);
    handled->click();
    added->click();
    EXPECT_EQ(clicks, 3);
}

TEST_F(CommandState, AcceleratorsOfDisabledCommandsLeaveTheKeyToTheFocusedWidget) {
    TestApp& app = MakeApp();
    framework::MainFrame* main = app.GetMainWnd();
    main->show();
    RunIdle();
    const auto shortcuts = main->findChildren<QShortcut*>();
    auto find = [&](const char* key) -> QShortcut* {
        for (QShortcut* s : shortcuts)
            if (s->key() == QKeySequence(QString::fromLatin1(key))) return s;
        return nullptr;
    };
    ASSERT_NE(find("Ctrl+N"), nullptr);
    ASSERT_NE(find("Ctrl+C"), nullptr);
    EXPECT_TRUE(find("Ctrl+N")->isEnabled()) << "New is handled by the application";
    EXPECT_FALSE(find("Ctrl+C")->isEnabled()) << "nobody copies: the key is not taken";
    main->OnCommand(ID_EDIT_COPY, [] {});
    RunIdle();
    EXPECT_TRUE(find("Ctrl+C")->isEnabled());
}

TEST_F(CommandState, MenusShowTheStateAndTheRecentFilesWhenOpened) {
    TestApp& app = MakeApp();
    // A name of 244 bytes, legal on every file system the program saves to.
    const QString longName = ExistingFile(QString(240, 'x') + ".trv");
    app.AddToRecentFileList(longName);
    app.AddToRecentFileList(ExistingFile("R&D.trv"));
    app.AddToRecentFileList(ExistingFile("one.trv"));
    app.AddToRecentFileList(ExistingFile("two.trv"));
    QMenu* file = app.GetMainWnd()->menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QStringList texts;
    std::map<QString, bool> enabled;
    for (QAction* a : file->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        texts << EntryName(a);
        enabled[EntryName(a)] = a->isEnabled();
    }
    EXPECT_TRUE(texts.contains("&1 " + dir_.filePath("two.trv"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("&2 " + dir_.filePath("one.trv")));
    EXPECT_TRUE(texts.contains("&3 " + dir_.filePath("R&&D.trv"))) << "the ampersand shown, not a mnemonic";
    // A long path is shortened in its middle: the menu stays on the screen, its keys in view.
    const QString shown = texts.filter(QRegularExpression("^&4 ")).value(0).mid(3);
    const QFontMetrics metrics(file->font());
    EXPECT_TRUE(shown.startsWith(dir_.path().left(8)) && shown.endsWith("xx.trv") && shown.contains(QChar(0x2026)))
        << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), metrics.averageCharWidth() * 80);
    EXPECT_LT(metrics.horizontalAdvance(shown), metrics.horizontalAdvance(longName));
    EXPECT_FALSE(texts.contains("Recent File")) << "the placeholder gives way to the files";
    EXPECT_TRUE(enabled["&New"]);
    EXPECT_FALSE(enabled["&Save"]) << "no document: nobody handles Save";
    // Opened again, the entries are not doubled.
    emit file->aboutToShow();
    EXPECT_EQ(file->actions().size(), texts.size() + 2 /* separators */ + 1 /* hidden placeholder */);
}

// Under a window manager the main window itself is active while none of its
// windows is (and so after a menu closed with Escape): the area names no
// window, and the document commands still reach the window in front, from
// the menu, the accelerators and the buttons of a form alike.
TEST_F(CommandState, DocumentCommandsReachTheWindowInFrontWhenTheAreaNamesNone) {
    TestApp& app = MakeApp();
    framework::MainFrame* main = app.GetMainWnd();
    TestDocument* doc = nullptr;
    framework::ChildFrame* form = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithForm(app, doc, form));
    main->ActivateFrame(doc->FirstFrame());
    RunIdle();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(main->MdiArea(), &activate);
    main->MdiArea()->setActiveSubWindow(nullptr);
    main->UpdateAccelerators();
    ASSERT_EQ(main->MdiArea()->currentSubWindow(), nullptr) << "the state a window manager leaves";

    EXPECT_EQ(main->MDIGetActive(), doc->FirstFrame()) << "the window activated last";
    EXPECT_TRUE(main->windowTitle().endsWith(" - front.trv")) << main->windowTitle().toStdString();
    QMenu* file = main->menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    std::map<QString, bool> enabled;
    for (QAction* a : file->actions()) enabled[EntryName(a)] = a->isEnabled();
    for (const char* entry : {"&Close", "&Save", "Save &As..."}) EXPECT_TRUE(enabled[entry]) << entry;
    const auto shortcuts = main->findChildren<QShortcut*>();
    const auto ctrlS = std::find_if(shortcuts.begin(), shortcuts.end(),
                                    [](QShortcut* s) { return s->key() == QKeySequence(QStringLiteral("Ctrl+S")); });
    ASSERT_NE(ctrlS, shortcuts.end());
    EXPECT_TRUE((*ctrlS)->isEnabled()) << "Ctrl+S is taken for Save";

    doc->SetModifiedFlag();
    EXPECT_TRUE(app.RouteCommand(ID_FILE_SAVE));
    EXPECT_EQ(doc->writes.size(), 1u) << "File > Save and Ctrl+S write the project";
    EXPECT_FALSE(doc->IsModified());
    // The form's Save button (in a window that is not the one in front).
    QAbstractButton* save = nullptr;
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (framework::ControlId(b) == ID_FILE_SAVE) save = b;
    ASSERT_NE(save, nullptr);
    doc->SetModifiedFlag();
    save->click();
    EXPECT_EQ(doc->writes.size(), 2u) << "the form's Save button writes the project";

    // A window put away is not in front; with the document closed no window is.
    doc->FirstFrame()->hide();
    EXPECT_EQ(main->MDIGetActive(), form);
    EXPECT_TRUE(app.RouteCommand(ID_FILE_CLOSE));
    Flush();
    EXPECT_EQ(main->MDIGetActive(), nullptr);
    framework::CmdUI closed(ID_FILE_SAVE);
    app.UpdateCommand(closed);
    EXPECT_EQ(closed.Enabled(), false);
}

// Every key has one binding, the frame's accelerator; the menus only show
// it. Escape closes a menu of the bar, opened from the keyboard or with a
// click, as a click beside it does: the keyboard goes back to the widget that
// had it, so Down moves there (it opens no menu again) and Ctrl+S saves.
TEST_F(CommandState, EachKeyIsBoundOnceAndEscapeFromAMenuGivesTheKeyboardBack) {
    TestApp& app = MakeApp();
    framework::MainFrame* main = app.GetMainWnd();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    auto* doc = static_cast<TestDocument*>(app.OpenDocumentFile(ExistingFile("keys.trv")));
    ASSERT_NE(doc, nullptr);
    main->ActivateFrame(doc->FirstFrame());
    RunIdle();

    for (int language : {9, 17}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(app.SetLanguage(language));
        RunIdle();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }));
        std::map<QString, int> accelerators;
        for (const QShortcut* s : main->findChildren<QShortcut*>())
            if (!s->key().isEmpty()) ++accelerators[s->key().toString()];
        std::vector<QAction*> entries;
        const std::function<void(QMenu*)> collect = [&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                if (a->menu()) collect(a->menu());
                else entries.push_back(a);
            }
        };
        QMenuBar* bar = main->menuBar();
        for (QAction* top : bar->actions())
            if (top->menu()) collect(top->menu());
        int shown = 0;
        for (const QAction* a : entries) {
            EXPECT_TRUE(a->shortcut().isEmpty()) << EntryName(a).toStdString() << " owns a key besides the accelerator";
            const QString key = a->text().section('\t', 1);
            if (key.isEmpty()) continue;
            ++shown;
            EXPECT_EQ(accelerators[QKeySequence(key).toString()], 1) << key.toStdString() << " shown but not bound once";
        }
        EXPECT_GE(shown, 5) << "the entries show their keys";
        for (const auto& [key, count] : accelerators) EXPECT_EQ(count, 1) << key.toStdString();

        // The window's own field holds the keyboard, as after the user's click in it.
        auto* field = new QLineEdit(doc->FirstFrame()->widget());
        field->show();
        // Each menu opened with Alt+<letter> and with a click on its title, closed with Escape.
        for (QAction* top : bar->actions()) {
            for (const bool click : {false, true}) {
                const QString name = top->text();
                SCOPED_TRACE(name.toStdString() + (click ? " clicked" : " by Alt"));
                const int amp = name.indexOf('&');
                ASSERT_GE(amp, 0);
                field->setFocus();
                QWidget* worked = field;
                ASSERT_EQ(QApplication::focusWidget(), worked);
                const std::size_t writes = doc->writes.size();
                doc->SetModifiedFlag();
                int opened = 0;
                QMenu* popup = top->menu();
                const auto counting = QObject::connect(popup, &QMenu::aboutToShow, [&opened] { ++opened; });
                if (click) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
                else QTest::keyClick(main, name.at(amp + 1).toLower().toLatin1(), Qt::AltModifier);
                ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000)) << "no menu opened";
                QTest::keyClick(popup, Qt::Key_Escape);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 2000));
                EXPECT_EQ(QApplication::focusWidget(), worked) << "the keyboard did not come back";
                EXPECT_EQ(bar->activeAction(), nullptr) << "a title is still highlighted";
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main, Qt::Key_Down);
                EXPECT_FALSE(popup->isVisible()) << "Down opened the menu again";
                EXPECT_EQ(opened, 1);
                if (popup->isVisible()) QTest::keyClick(popup, Qt::Key_Escape);
                QObject::disconnect(counting);
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main, Qt::Key_S,
                                Qt::ControlModifier);
                EXPECT_EQ(doc->writes.size(), writes + 1) << "Ctrl+S did not save";
                EXPECT_FALSE(doc->IsModified());
            }
        }
    }
}

// A window put away is never the one in front, whatever the area names.
TEST_F(CommandState, AHiddenWindowIsNeverTheActiveOne) {
    TestApp& app = MakeApp();
    framework::MainFrame* main = app.GetMainWnd();
    TestDocument* doc = nullptr;
    framework::ChildFrame* form = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithForm(app, doc, form));
    main->ActivateFrame(form);
    RunIdle();
    ASSERT_EQ(main->MdiArea()->activeSubWindow(), form);
    form->hide();
    ASSERT_EQ(main->MdiArea()->activeSubWindow(), form) << "the area still names the hidden window";
    EXPECT_EQ(main->MDIGetActive(), doc->FirstFrame());
    main->MdiArea()->setActiveSubWindow(nullptr);
    EXPECT_EQ(main->MDIGetActive(), doc->FirstFrame()) << "nor is it the current one";
}

TEST_F(CommandState, DroppedFilesOpenAsTheProject) {
    TestApp& app = MakeApp();
    framework::MainFrame* main = app.GetMainWnd();
    main->SetAcceptFiles(true);
    const QString file = ExistingFile("dropped.trv");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file), QUrl("https://example.com/x.trv")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(main, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(main, &drop);
    framework::Document* doc = app.Templates().front()->FirstDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), file);

    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/x.trv")});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QCoreApplication::sendEvent(main, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "only local files are taken";
}

}  // namespace
}  // namespace fwtest
