// The window operations on the sample: one window per template or per key,
// the project-changed hint reaching the windows it should, the 3D window
// hiding and coming back, every window closing with the project, and the
// settings readers.

#include "PlaceholderWindows.h"
#include "ShellWorld.h"
#include "automation/AutomationTestSupport.h"
#include "automation/FileChanges.h"
#include "TestEnv.h"

#include "engine/calc/CalcServices.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "model/ProjectFile.h"
#include "engine/project/TextFile.h"
#include "platform/automation/DispatchObject.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/registry/Store.h"
#include "platform/system/FileWriter.h"
#include "resources/resource.h"
#include "shell/CMainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/CTRELVADoc.h"
#include "shell/CAppProxy.h"
#include "shell/CTRELVAView.h"
#include "shell/ProjectDialogs.h"
#include "shell/ShellIds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QJsonArray>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shelltest {
namespace {

int Refreshes(framework::Document* doc)
{
    auto* view = doc ? dynamic_cast<PlaceholderView*>(doc->FirstView()) : nullptr;
    return view ? view->RefreshCount() : -1;
}

std::size_t OpenCount(int templateId)
{
    framework::DocTemplate* t = App().FindDocTemplate(templateId);
    return t ? t->Documents().size() : 0;
}

class WindowOperations : public ShellTest {};

TEST_F(WindowOperations, TemplatesAreRegisteredInOrderAndFoundById)
{
    std::vector<int> ids;
    for (const auto& t : App().Templates()) ids.push_back(t->ResourceId());
    EXPECT_EQ(ids, CTRELVAApp::TemplateOrder());
    for (int id : CTRELVAApp::TemplateOrder()) EXPECT_EQ(App().FindDocTemplate(id)->ResourceId(), id) << id;
    // No template carries the windows of the old process kinds.
    EXPECT_EQ(App().FindDocTemplate(109), nullptr);
    EXPECT_EQ(App().OpenSingletonWindow(110), nullptr);
}

TEST_F(WindowOperations, WindowsAreReusedByTemplateAndKeyAndHintedOnce)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);

    framework::Document* spl = App().OpenSingletonWindow(IDR_SPLDATA);
    ASSERT_NE(spl, nullptr);
    EXPECT_EQ(Refreshes(spl), 1);
    EXPECT_EQ(spl->GetTitle(), QStringLiteral("SPL"));
    EXPECT_EQ(App().OpenSingletonWindow(IDR_SPLDATA), spl);
    EXPECT_EQ(Refreshes(spl), 1) << "an open window is only brought forward";

    // Data windows: only the first open window of the template is compared.
    CTRELVADataGraphDoc* tl5 = App().OpenDataWindow(IDR_TLDATA, 5);
    ASSERT_NE(tl5, nullptr);
    EXPECT_EQ(tl5->GetKey(), 5);
    EXPECT_EQ(App().OpenDataWindow(IDR_TLDATA, 5), tl5);
    CTRELVADataGraphDoc* tl6 = App().OpenDataWindow(IDR_TLDATA, 6);
    ASSERT_NE(tl6, tl5);
    EXPECT_NE(App().OpenDataWindow(IDR_TLDATA, 6), tl6) << "the second window is not found";
    EXPECT_EQ(OpenCount(IDR_TLDATA), 3u);

    CTRELVADataGraphDoc* st = App().OpenStTlDataWindow(2, 7);
    ASSERT_NE(st, nullptr);
    auto* keys = dynamic_cast<CStTlDataKeys*>(st);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->GetPartIndex(), 2);
    EXPECT_EQ(keys->GetPlateIndex(), 7);
    EXPECT_EQ(App().OpenStTlDataWindow(2, 7), st);
    EXPECT_NE(App().OpenStTlDataWindow(2, 8), st);

    CDlfDataGraphDoc* sip = App().OpenDlfDataWindow(IDR_SIPDATA, 3);
    ASSERT_NE(sip, nullptr);
    EXPECT_EQ(App().OpenDlfDataWindow(IDR_SIPDATA, 3), sip);

    // The project window forwards its hint to the windows of templates 102 to 116 only.
    const int splBefore = Refreshes(spl), tlBefore = Refreshes(tl5), stBefore = Refreshes(st),
              sipBefore = Refreshes(sip);
    doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    EXPECT_EQ(Refreshes(spl), splBefore + 1);
    EXPECT_EQ(Refreshes(tl5), tlBefore + 1);
    EXPECT_EQ(Refreshes(st), stBefore);
    EXPECT_EQ(Refreshes(sip), sipBefore);
    // Every document of every template.
    App().UpdateAllDocuments();
    EXPECT_EQ(Refreshes(st), stBefore + 1);
    EXPECT_EQ(Refreshes(sip), sipBefore + 1);
}

TEST_F(WindowOperations, The3DWindowHidesAndComesBackAndEveryWindowClosesWithTheProject)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    framework::Document* model = App().Show3DModelWindow();
    ASSERT_NE(model, nullptr);
    framework::ChildFrame* frame = model->FirstFrame();
    ASSERT_NE(frame, nullptr);
    frame->close();
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(App().GetOpenDocument(IDR_3DMODEL), model) << "closing the 3D window hides it";
    EXPECT_EQ(App().Show3DModelWindow(), model);
    EXPECT_FALSE(frame->isHidden());

    App().OpenSingletonWindow(IDR_SPLDATA);
    App().OpenDataWindow(IDR_ACDATA, 1);
    App().OpenDlfDataWindow(IDR_PANELDATA, 0);
    App().OpenSingletonWindow(IDR_MANUALTLAC);
    ASSERT_TRUE(App().CloseMainDocument());
    EXPECT_EQ(App().GetMainDocument(), nullptr);
    for (int id : CTRELVAApp::TemplateOrder()) EXPECT_EQ(App().GetOpenDocument(id), nullptr) << id;
}

// A project without its 3D model (a file of an older kind): the model the
// user has imported on the workflow bar's question is the project's, so the
// project is marked modified and closing asks to save it.
TEST_F(WindowOperations, A3DModelImportedOnTheUsersRequestMarksTheProjectModified)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    CTRELVAProject* project = doc->GetProject();
    for (int i = project->GetChildCount() - 1; i >= 0; --i)
        if (project->GetChild(i)->GetType() == ET_CMODELDATA) project->DeleteChildAt(i);
    doc->SetModifiedFlag(false);
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDYES};
    App().GetMainWnd()->OnCmdMsg(330, nullptr);
    ASSERT_FALSE(Scripted().messages.shown.empty());
    EXPECT_EQ(Scripted().messages.shown[0].text, framework::MessageText(2196));
    EXPECT_NE(project->FindOneChild(ET_CMODELDATA), nullptr);
    EXPECT_NE(App().GetOpenDocument(IDR_3DMODEL), nullptr);
    EXPECT_TRUE(doc->IsModified()) << "closing would drop the imported model without a word";
}

// The close box of the 3D window's tab hides it and brings the next window
// forward as a whole tab; the project window's tab brings it back whole.
TEST_F(WindowOperations, The3DWindowsCloseBoxLeavesTheProjectWindowWholeAndReachableByItsTab)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    framework::MainFrame* main = App().GetMainWnd();
    main->resize(1200, 800);
    main->show();
    QApplication::processEvents();
    framework::ChildFrame* project = doc->FirstFrame();
    framework::Document* model = App().Show3DModelWindow();
    ASSERT_NE(model, nullptr);
    framework::ChildFrame* frame = model->FirstFrame();
    QApplication::processEvents();
    ASSERT_EQ(main->MDIGetActive(), frame);
    QTabBar* tabs = main->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    const auto tabOf = [&](framework::ChildFrame* f) {
        return static_cast<int>(main->MdiArea()->subWindowList(QMdiArea::CreationOrder).indexOf(f));
    };
    const auto whole = [&](framework::ChildFrame* f) {
        return f->isVisible() && f->isMaximized() && f->size() == main->MdiArea()->viewport()->size();
    };

    emit tabs->tabCloseRequested(tabOf(frame));
    QApplication::processEvents();
    EXPECT_TRUE(frame->isHidden());
    EXPECT_FALSE(tabs->isTabVisible(tabOf(frame))) << "a hidden window keeps no tab";
    EXPECT_EQ(App().GetOpenDocument(IDR_3DMODEL), model);
    EXPECT_EQ(main->MDIGetActive(), project);
    EXPECT_TRUE(whole(project)) << project->size().width() << "x" << project->size().height();

    // Another window in front, then the project window's tab.
    ASSERT_NE(App().OpenSingletonWindow(IDR_SPLDATA), nullptr);
    QApplication::processEvents();
    tabs->setCurrentIndex(tabOf(project));
    QApplication::processEvents();
    EXPECT_EQ(main->MDIGetActive(), project);
    EXPECT_TRUE(whole(project)) << project->size().width() << "x" << project->size().height();
    // The 3D window comes back as it was.
    EXPECT_EQ(App().Show3DModelWindow(), model);
    QApplication::processEvents();
    EXPECT_EQ(main->MDIGetActive(), frame);
    EXPECT_TRUE(whole(frame));
    EXPECT_TRUE(tabs->isTabVisible(tabOf(frame)));
}

// A screen of 1600 x 1000 scaled twice holds 800 x 500 of the program's
// pixels: the main window can be laid out there (its minimum size fits, with
// a window manager's frame), the workflow bar scrolls its buttons sideways and
// grows by its scroll bar, and the project window's form scrolls to its Exit
// and Save buttons.
TEST_F(WindowOperations, TheMainWindowCanBeLaidOutOnAScreenScaledTwice)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    auto* main = static_cast<CMainFrame*>(App().GetMainWnd());
    const QSize screen(800, 500);
    EXPECT_LE(main->minimumSizeHint().width(), screen.width() - 16);
    EXPECT_LE(main->minimumSizeHint().height(), screen.height() - 48);
    main->resize(screen - QSize(16, 48));
    main->show();
    QApplication::processEvents();
    EXPECT_EQ(main->size(), screen - QSize(16, 48)) << "the window kept a larger minimum size";
    CTRELVAWizardBar& bar = main->WizardBar();
    EXPECT_LE(bar.width(), main->width());
    EXPECT_GT(bar.height(), 40) << "no room for the bar's scroll bar";
    auto* barScroll = bar.findChild<QScrollArea*>();
    ASSERT_NE(barScroll, nullptr);
    EXPECT_GT(barScroll->horizontalScrollBar()->maximum(), 0);
    auto* view = main->findChild<CTRELVAView*>();
    ASSERT_NE(view, nullptr);
    auto* formScroll = qobject_cast<QScrollArea*>(view->parentWidget() ? view->parentWidget()->parentWidget() : nullptr);
    ASSERT_NE(formScroll, nullptr) << "the project form does not scroll";
    QWidget* exit = view->GetDlgItem(ID_APP_EXIT);
    ASSERT_NE(exit, nullptr);
    formScroll->ensureWidgetVisible(exit);
    QApplication::processEvents();
    EXPECT_EQ(exit->visibleRegion().boundingRect(), exit->rect()) << "Exit cannot be scrolled into view";
    main->resize(1200, 820);
    QApplication::processEvents();
    EXPECT_EQ(bar.height(), 40) << "the bar keeps its height where its buttons fit";
    EXPECT_EQ(view->size(), formScroll->viewport()->size()) << "the form fills a larger window";
}

TEST_F(WindowOperations, ReplacingTheProjectClosesTheWindowsPointingIntoIt)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    App().OpenSingletonWindow(IDR_SPLDATA);
    App().Show3DModelWindow();
    doc->ReplaceProject(std::make_unique<CTRELVAProject>(1));
    EXPECT_EQ(App().GetOpenDocument(IDR_SPLDATA), nullptr);
    EXPECT_EQ(App().GetOpenDocument(IDR_3DMODEL), nullptr);
    // A window opened afterwards refers to the new project.
    auto* spl = dynamic_cast<CTRELVADataDoc*>(App().OpenSingletonWindow(IDR_SPLDATA));
    ASSERT_NE(spl, nullptr);
    EXPECT_EQ(spl->GetProject(), doc->GetProject());
}

// Only the program closes the project window: its tab has no close box, a
// result window's has, also after the tabs were moved.
TEST_F(WindowOperations, TheProjectWindowsTabHasNoCloseBox)
{
    ASSERT_NE(Open(FreshSedanCopy()), nullptr);
    ASSERT_NE(App().OpenSingletonWindow(IDR_SPLDATA), nullptr);
    QTabBar* tabs = App().GetMainWnd()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    const auto closeBoxes = [&] {
        std::map<QString, bool> boxes;
        for (int i = 0; i < tabs->count(); ++i) boxes[tabs->tabText(i)] = tabs->tabButton(i, QTabBar::RightSide) != nullptr;
        return boxes;
    };
    const std::map<QString, bool> expected = {{QStringLiteral("Sedan.trv"), false}, {QStringLiteral("SPL"), true}};
    EXPECT_EQ(closeBoxes(), expected);
    tabs->moveTab(0, 1);
    ASSERT_NE(App().OpenDataWindow(IDR_TLDATA, 0), nullptr);
    std::map<QString, bool> after = closeBoxes();
    EXPECT_FALSE(after[QStringLiteral("Sedan.trv")]);
    EXPECT_TRUE(after[QStringLiteral("SPL")]);
}

TEST_F(WindowOperations, ResultWindowsOpenOnlyOnAProject)
{
    ASSERT_EQ(App().GetMainDocument(), nullptr);
    EXPECT_EQ(App().OpenSingletonWindow(IDR_SPLDATA), nullptr);
    EXPECT_EQ(App().OpenDataWindow(IDR_TLDATA, 1), nullptr);
    EXPECT_EQ(App().Show3DModelWindow(), nullptr);
}

TEST_F(WindowOperations, SettingsReadersTakeOnlyTheirOwnTypeAndShortTexts)
{
    RemoveSettings();
    WriteSetting("MAX_ITN", std::string("4"));   // text where a DWORD is read
    WriteSetting("MIN_ITN", 7u);
    WriteSetting("DIFF_TL", std::string("2.5"));
    WriteSetting("DIFF_AC", 3u);                   // DWORD where a text is read
    WriteSetting("DIFF_COMP", std::string(256, '1'));
    std::uint32_t dword = 99;
    std::string text = "kept";
    EXPECT_FALSE(App().ReadSettingDword(dword, "MAX_ITN"));
    EXPECT_EQ(dword, 99u);
    EXPECT_TRUE(App().ReadSettingDword(dword, "MIN_ITN"));
    EXPECT_EQ(dword, 7u);
    EXPECT_FALSE(App().ReadSettingDword(dword, "MISSING"));
    EXPECT_TRUE(App().ReadSettingString(text, "DIFF_TL"));
    EXPECT_EQ(text, "2.5");
    text = "kept";
    EXPECT_FALSE(App().ReadSettingString(text, "DIFF_AC"));
    EXPECT_FALSE(App().ReadSettingString(text, "DIFF_COMP")) << "a text over 255 characters";
    EXPECT_EQ(text, "kept");
    RemoveSettings();
}

// A settings file that cannot be read (past the bound the store reads, a
// named pipe) never stops a start: the program starts with the default
// settings, says once which file and why, and never writes the file: not the
// session's recent files, language or latest-version choice either.
TEST_F(WindowOperations, AStartOverASettingsFileThatCannotBeReadSaysSoOnceAndLeavesTheFile)
{
    namespace fs = std::filesystem;
    const fs::path folder = WorkDir() / "unread-settings";
    const fs::path file = folder / "registry.reg";
    const std::string usual = std::getenv("TRELVA_REGISTRY");
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "past the bound");
        automation_test::MakeUnreadableSettings(file, pipe);
        ::setenv("TRELVA_REGISTRY", file.c_str(), 1);
        Scripted().messages.shown.clear();
        RestartProgram();
        const auto told = [&] {
            std::vector<QString> texts;
            for (const auto& shown : Scripted().messages.shown)
                if (shown.text.contains(QString::fromStdString(file.string()))) texts.push_back(shown.text);
            return texts;
        };
        ASSERT_EQ(told().size(), 1u);
        EXPECT_TRUE(told()[0].contains(pipe ? "It is a named pipe" : "It is larger than 16 MB")) << told()[0].toStdString();
        EXPECT_TRUE(told()[0].contains("This is the program's settings file.")) << told()[0].toStdString();
        EXPECT_TRUE(told()[0].endsWith("Move the file away, or put a copy of your settings file in its place, then "
                                       "start the program again. Where no file is, the program makes a new one with "
                                       "the default settings."))
            << told()[0].toStdString();
        EXPECT_EQ(App().GetMainWnd()->menuBar()->actions().front()->text(), "&File") << "English, the default";
        // What the session changes is not written, and not told again.
        const std::size_t shownBefore = Scripted().messages.shown.size();
        App().AddToRecentFileList(QString::fromStdString((folder / "some.trv").string()));
        ASSERT_TRUE(App().SetLanguage(17));
        ASSERT_TRUE(App().SetLanguage(9));
        App().RouteCommand(ID_AUTO_CHECK_LATEST_VERSION);
        App().OnIdle();
        EXPECT_EQ(Scripted().messages.shown.size(), shownBefore);
        ::setenv("TRELVA_REGISTRY", usual.c_str(), 1);
        RestartProgram();
        EXPECT_TRUE(automation_test::UnreadableSettingsKept(file, pipe)) << "the settings file was replaced";
        EXPECT_EQ(told().size(), 1u);
    }
}

// A settings file of which nothing parses (random bytes), one that cannot be
// made (its lock file is a folder here; a folder that may not be written, a
// full disk) and one that was read and cannot be written (the same here; a
// read-only file, a folder that may not be written) never stop a start: the
// program says once, after the window, which file and why, what it runs with
// (the defaults, or the settings read) and what to do, also when it changes
// nothing; no "The registry key cannot be opened." box comes before it. The
// unparsed and the read file are never written.
TEST_F(WindowOperations, AStartOverASettingsFileThatCannotBeParsedOrWrittenSaysSoOnce)
{
    namespace fs = std::filesystem;
    const fs::path folder = WorkDir() / "unparsed-settings";
    const fs::path file = folder / "registry.reg";
    const std::string usual = std::getenv("TRELVA_REGISTRY");
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) % 256);
    const std::string settings = "[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Language\"=dword:00000009\n"
                                 "[HKEY_CURRENT_USER\\Software\\Velmora\\TRELVA2\\Settings]\n";
    const struct {
        const char* what;
        std::string contents;  // "": no file
        bool lockFolder;
        std::vector<const char*> said;
        const char* notSaid;
    } cases[] = {
        {"random bytes", bytes, false, {"No line of it is a key", "does not write to this file", "Move the file away"}, ""},
        {"cannot be made", "", true,
         {"The program's settings cannot be saved", "runs with its default settings", "start the program again"},
         "settings it read"},
        {"read, cannot be written", settings, true,
         {"The program's settings cannot be saved", "runs with the settings it read from this file",
          "the list of recent files", "start the program again"},
         "default settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (!c.contents.empty()) std::ofstream(file, std::ios::binary) << c.contents;
        if (c.lockFolder) fs::create_directories(file.string() + ".lock");
        ::setenv("TRELVA_REGISTRY", file.c_str(), 1);
        Scripted().messages.shown.clear();
        RestartProgram();
        std::vector<QString> told;
        for (const auto& shown : Scripted().messages.shown) {
            EXPECT_FALSE(shown.text.contains("registry key")) << shown.text.toStdString();
            if (shown.text.contains(QString::fromStdString(file.string()))) told.push_back(shown.text);
        }
        ASSERT_EQ(told.size(), 1u);
        for (const char* text : c.said) EXPECT_TRUE(told[0].contains(text)) << text << " in " << told[0].toStdString();
        if (*c.notSaid) {
            EXPECT_FALSE(told[0].contains(c.notSaid)) << told[0].toStdString();
        }
        const std::size_t shownBefore = Scripted().messages.shown.size();
        App().AddToRecentFileList(QString::fromStdString((folder / "some.trv").string()));
        ASSERT_TRUE(App().SetLanguage(17));
        ASSERT_TRUE(App().SetLanguage(9));
        App().OnIdle();
        EXPECT_EQ(Scripted().messages.shown.size(), shownBefore) << "told once";
        ::setenv("TRELVA_REGISTRY", usual.c_str(), 1);
        RestartProgram();
        if (c.contents.empty()) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            std::ifstream in(file, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.contents) << "the file was written";
        }
    }
}

// What the start says of settings that are not kept fits the cause: a count
// of lines not understood reads right for one line and for more; the lock
// file, when it is the cause, is named with what is wrong with it, and each
// cause gets its own advice (never "free space" for a folder's rights, nor
// "make the folder writable" for a lock file or a full disk).
TEST_F(WindowOperations, WhatTheStartSaysOfSettingsNotKeptFitsTheirCause)
{
    namespace fs = std::filesystem;
    using Stage = sys::FileWriteError::Stage;
    using Lock = registry::ChangeRefusal::Lock;
    const fs::path folder = WorkDir() / "settings-causes";
    const std::string file = (folder / "registry.reg").string();
    const std::string lock = file + ".lock";
    const std::string settings = "[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Language\"=dword:00000009\n";
    const auto written = [&](const sys::FileWriteError& refusal, Lock fault = Lock::NotTheCause) {
        return CTRELVAApp::SettingsNotWrittenText(registry::Store(file), registry::ChangeRefusal(refusal, fault));
    };
    const auto told = [&](const std::function<void()>& make) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        make();
        return CTRELVAApp::SettingsNotKeptText(registry::Store(file)).value_or(QStringLiteral("nothing"));
    };
    const struct {
        const char* what;
        std::function<QString()> text;
        std::vector<QString> said;
        int toDo;
    } cases[] = {
        {"one line not understood", [&] { return told([&] { std::ofstream(file) << "\x01\x02 random"; }); },
         {"(lines not understood: 1)"}, IDS_SETTINGS_DO_MOVE_AWAY},
        {"three lines not understood", [&] { return told([&] { std::ofstream(file) << "\x01\n\x02\n\x03\n"; }); },
         {"(lines not understood: 3)"}, IDS_SETTINGS_DO_MOVE_AWAY},
        {"a folder at the lock file's name", [&] { return told([&] { fs::create_directory(lock); }); },
         {QString::fromStdString("[" + lock + "]"), "It is a folder, not a regular file."}, IDS_SETTINGS_DO_LOCK},
        {"a link at the lock file's name",
         [&] { return told([&] { std::ofstream(file) << settings; fs::create_symlink(folder / "elsewhere", lock); }); },
         {QString::fromStdString("[" + lock + "]"), "It is a link, which is not followed.", "runs with the settings it read"},
         IDS_SETTINGS_DO_LOCK},
        {"a lock file that may not be written", [&] { return written(sys::FileWriteError(Stage::Create, file, EACCES), Lock::NotWritable); },
         {QString::fromStdString("[" + lock + "]"), "The file is read-only"}, IDS_SETTINGS_DO_LOCK},
        {"a folder that may not be written",
         [&] { return written(sys::FileWriteError(Stage::Create, file, EACCES, folder.string())); },
         {"No file can be made in the folder"}, IDS_SETTINGS_DO_FOLDER},
        {"a read-only file", [&] { return written(sys::FileWriteError(Stage::ReadOnly, file, EACCES)); },
         {"The file is read-only"}, IDS_SETTINGS_DO_FILE},
        {"a full disk", [&] { return written(sys::FileWriteError(Stage::Write, file, ENOSPC)); },
         {"the disk is full"}, IDS_SETTINGS_DO_FREE_SPACE},
        {"a used-up quota", [&] { return written(sys::FileWriteError(Stage::Create, file, EDQUOT)); },
         {"quota"}, IDS_SETTINGS_DO_FREE_SPACE},
        {"a write that failed otherwise", [&] { return written(sys::FileWriteError(Stage::Write, file, EIO)); },
         {"It could not be written"}, IDS_SETTINGS_DO_CHECK_WRITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = c.text();
        for (const QString& part : c.said) EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
        EXPECT_TRUE(text.endsWith(framework::LoadString(c.toDo))) << text.toStdString();
        if (c.toDo == IDS_SETTINGS_DO_LOCK) {
            EXPECT_FALSE(text.contains(QStringLiteral("It could not be written"))) << "the settings file is not the cause";
        }
    }
    fs::remove_all(folder);
}

// A save the writer refuses is told in the user's language, with the file,
// why (the folder and the system's reason in that language) and what to do:
// the text export into a folder that is not there, the project save over
// what is no file, in English and in Japanese.
TEST_F(WindowOperations, SaveRefusalsAreToldInTheUsersLanguageWithWhatToDo)
{
    namespace fs = std::filesystem;
    const fs::path missing = WorkDir() / "no-such-folder" / "Parts.txt";
    const fs::path pipe = WorkDir() / "refused-pipe.trv";
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    struct Told {
        int language;
        std::vector<const char*> folder;  // the text export's message holds these
        std::vector<const char*> pipe;    // the project save's
    };
    const std::vector<Told> cases = {
        {9, {"The file cannot be saved:", "the folder does not exist", "Save it under another name or in another folder."},
         {"It is a named pipe, not a regular file.", "Save it under another name."}},
        {17, {"ファイルを保存できません:", "フォルダーが存在しません", "別の名前か別のフォルダーに保存してください。"},
         {"これは名前付きパイプで、通常のファイルではありません。", "別の名前で保存してください。"}},
    };
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    for (const Told& told : cases) {
        SCOPED_TRACE(told.language);
        ASSERT_TRUE(App().SetLanguage(told.language));
        project::TextWriter text;
        text << "part";
        project::TextFileError error;
        ASSERT_FALSE(text.Save(missing.string(), error));
        for (const char* part : told.folder) EXPECT_NE(error.message.find(part), std::string::npos) << error.message;
        EXPECT_NE(error.message.find(missing.string()), std::string::npos) << error.message;
        EXPECT_EQ(error.message.find("No such file"), std::string::npos) << error.message;

        Scripted().messages.shown.clear();
        EXPECT_FALSE(doc->OnSaveDocument(QString::fromStdString(pipe.string())));
        ASSERT_EQ(Scripted().messages.shown.size(), 1u);
        const std::string shown = Scripted().messages.shown[0].text.toStdString();
        for (const char* part : told.pipe) EXPECT_NE(shown.find(part), std::string::npos) << shown;
        EXPECT_TRUE(fs::is_fifo(pipe));
    }
    ASSERT_TRUE(App().SetLanguage(9));
    fs::remove(pipe);
}

QStringList MenuTitles()
{
    QStringList titles;
    for (QAction* a : App().GetMainWnd()->menuBar()->actions()) titles << a->text();
    return titles;
}

TEST_F(WindowOperations, ALanguageSwitchReloadsTheProjectWindowsMenuAndKeepsTheProcessName)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CMainFrame*>(App().GetMainWnd());
    ASSERT_NE(frame, nullptr);
    frame->OnCurrentProcessChanged();
    const QString process = frame->WizardBar().ProcessName();
    EXPECT_EQ(process, QStringLiteral("[0]Base"));
    const QStringList english = MenuTitles();
    const QJsonArray englishMenu = App().FindDocTemplate(IDR_TRELVATYPE)->Menu();
    ASSERT_TRUE(App().SetLanguage(17));
    const QStringList japanese = MenuTitles();
    EXPECT_NE(english, japanese);
    EXPECT_NE(App().FindDocTemplate(IDR_TRELVATYPE)->Menu(), englishMenu) << "the project template's menu reloads";
    EXPECT_EQ(frame->WizardBar().ProcessName(), process);
    ASSERT_TRUE(App().SetLanguage(9));
    EXPECT_EQ(MenuTitles(), english);
}

// A project file holding a value the program never writes (a NaN weight).
std::filesystem::path ProjectWithANaNWeight(CTRELVAProject& project, const std::filesystem::path& file)
{
    double& weight = project.GetPartsWeight()->DataValue(2, 1);
    const double kept = weight;
    weight = std::numeric_limits<double>::quiet_NaN();
    model::SaveProjectFile(file.string(), project);
    weight = kept;
    return file;
}

// A project file that cannot be read as one is refused by name, in the
// user's language, before the open project is asked about or closed: the
// project stays open with its changes, and the message says what the file is
// (a named pipe, opened without waiting for a writer: the alarm ends the
// program if it ever waits; a folder; a missing file; one past the bound; a
// damaged project file), with a last line saying what to do.
TEST_F(WindowOperations, AProjectFileThatCannotBeReadIsRefusedAndTheProjectKept)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    CTRELVAProject* project = doc->GetProject();
    doc->SetModifiedFlag(true);
    namespace fs = std::filesystem;
    const fs::path pipe = WorkDir() / "Pipe.trv";
    const fs::path folder = WorkDir() / "Folder.trv";
    const fs::path damaged = WorkDir() / "Damaged.trv";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder);
    std::ofstream(damaged, std::ios::binary) << std::string("\x0e" "1.0.0 build(1)") << std::string(100, 'x');
    const fs::path nan = ProjectWithANaNWeight(*project, WorkDir() / "NaN.trv");
    const fs::path missing = WorkDir() / "Missing.trv";
    const fs::path huge = WorkDir() / "Huge.trv";  // sparse: no disk space taken
    std::ofstream(huge, std::ios::binary).put('\x0e');
    fs::resize_file(huge, model::kMostProjectFileBytes + 1);
    const char* choose = "Choose a project file of this program (.trv) in File > Open.";
    const char* backup = "Open a backup copy of the project, or the copy you saved last.";
    // What the message says the file is, and its last line: what to do.
    const struct {
        fs::path file;
        const char* says;
        const char* does;
    } cases[] = {
        {pipe, "It is a named pipe, not a regular file.", choose},
        {folder, "It is a folder, not a regular file.", choose},
        {missing, "The file was not found.", choose},
        {huge, "It is larger than", choose},
        {damaged, "is not a project file of this program, or it is damaged", backup},
        {nan, "\"[0]Base / Parts Weight Group / Parts Weight\" at", backup},
    };
    for (const auto& c : cases) {
        Scripted().messages.shown.clear();
        ::alarm(20);
        App().OpenDocumentFile(QString::fromStdString(c.file.string()));
        ::alarm(0);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << c.file;
        const QString text = Scripted().messages.shown[0].text;
        EXPECT_TRUE(text.contains(QString::fromStdString(c.file.string()))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.does))) << text.toStdString();
        EXPECT_EQ(App().GetMainDocument(), doc);
        EXPECT_EQ(doc->GetProject(), project);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_GT(project->GetPartCount(), 0);
    }
    // In Japanese, as the user reads it.
    ASSERT_TRUE(App().SetLanguage(17));
    for (const fs::path& file : {pipe, folder}) {
        Scripted().messages.shown.clear();
        ::alarm(20);
        App().OpenDocumentFile(QString::fromStdString(file.string()));
        ::alarm(0);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << file;
        const QString text = Scripted().messages.shown[0].text;
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("ファイルを読み込めません"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8("このプログラムのプロジェクトファイル (.trv) を選んでください。")))
            << text.toStdString();
    }
    ASSERT_TRUE(App().SetLanguage(9));
    // A recent file is opened the same way.
    Scripted().messages.shown.clear();
    App().RecentFiles().Add(damaged.string());
    App().OnOpenRecentFile(ID_FILE_MRU_FILE1);
    ASSERT_EQ(Scripted().messages.shown.size(), 1u);
    EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QString::fromUtf8(cases[4].says)));
    EXPECT_EQ(App().GetMainDocument(), doc);
    EXPECT_TRUE(doc->IsModified());
    doc->SetModifiedFlag(false);
    fs::remove(pipe);
    fs::remove(folder);
    fs::remove(damaged);
    fs::remove(nan);
    fs::remove(huge);
}


// ---- Opening the project file that is open ------------------------------------

QString Q(const std::filesystem::path& file) { return QString::fromStdString(file.string()); }

// The ways a user opens a project file; each goes through the program's one
// open (CTRELVAApp::OpenDocumentFile).
struct OpenWay {
    const char* name;
    std::function<void(const std::filesystem::path&)> open;
};

const std::vector<OpenWay>& OpenWays()
{
    static const std::vector<OpenWay> ways = {
        {"File > Open",
         [](const std::filesystem::path& file) {
             Scripted().files.answers = {{Q(file)}};
             App().RouteCommand(ID_FILE_OPEN);
         }},
        {"the first recent file",
         [](const std::filesystem::path& file) {
             ASSERT_FALSE(App().RecentFiles().Files().empty());
             ASSERT_EQ(App().RecentFiles().Files().front(), file.string());
             App().OnOpenRecentFile(ID_FILE_MRU_FILE1);
         }},
        {"a file dropped on the window",
         [](const std::filesystem::path& file) {
             QMimeData mime;
             mime.setUrls({QUrl::fromLocalFile(Q(file))});
             QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(App().GetMainWnd(), &enter);
             QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(App().GetMainWnd(), &drop);
         }},
        {"the automation server",
         [](const std::filesystem::path& file) {
             const automation::DispatchRef application = automation::MakeDispatch<CAppProxy>(&App());
             automation_test::Method(application, "OpenProjectFile", {automation::Variant::String(file.string())});
         }},
        {"the start dialog's Open",
         [](const std::filesystem::path& file) {
             Scripted().files.answers = {{Q(file)}};
             CDlgProjectFile dialog(App().GetMainWnd());
             dialog.OnOpen();
         }},
    };
    return ways;
}

CProcess* Base(CTRELVADoc* doc) { return doc->GetProject()->GetProcess(PROC_BASE); }

std::string CommentOnDisk(const std::filesystem::path& file)
{
    const int counter = model::Context().ProcessCounter();
    const std::string comment = model::LoadProjectFile(file.string()).project->GetProcess(PROC_BASE)->GetComment();
    model::Context().SetProcessCounter(counter);
    return comment;
}

int CounterOnDisk(const std::filesystem::path& file)
{
    const int counter = model::Context().ProcessCounter();
    model::LoadProjectFile(file.string());
    const int stored = model::Context().ProcessCounter();
    model::Context().SetProcessCounter(counter);
    return stored;
}

// Opening the open project while it has unsaved changes, answering Yes at
// "Save changes?": the changes are saved, and the project shown afterwards is
// the one saved (not the file as it was before the save), so that the next
// Save writes the changes again rather than the old version over them. The
// same whichever way the file is opened.
TEST_F(WindowOperations, ReopeningTheModifiedProjectWithYesShowsTheSavedChanges)
{
    const std::filesystem::path file = FreshSedanCopy();
    for (const OpenWay& way : OpenWays()) {
        SCOPED_TRACE(way.name);
        CTRELVADoc* doc = Open(file);
        ASSERT_NE(doc, nullptr);
        const std::uint64_t before = doc->Serial();
        const std::string edit = std::string("edited before reopening through ") + way.name;
        Base(doc)->SetComment(edit);
        doc->SetModifiedFlag(true);
        Scripted().messages.shown.clear();
        Scripted().messages.answers = {IDYES};
        way.open(file);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u) << "the save prompt only";
        CTRELVADoc* now = App().GetMainDocument();
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now->Serial(), before);
        EXPECT_EQ(Base(now)->GetComment(), edit);
        EXPECT_FALSE(now->IsModified());
        ASSERT_TRUE(now->DoFileSave());
        EXPECT_EQ(CommentOnDisk(file), edit);
    }
}

// No discards the changes and shows the file as it is; Cancel keeps the open
// project, its changes and the process counter.
TEST_F(WindowOperations, ReopeningTheModifiedProjectWithNoOrCancel)
{
    const std::filesystem::path file = FreshSedanCopy();
    const std::string saved = CommentOnDisk(file);
    for (const int answer : {IDNO, IDCANCEL}) {
        SCOPED_TRACE(answer == IDNO ? "No" : "Cancel");
        CTRELVADoc* doc = Open(file);
        ASSERT_NE(doc, nullptr);
        const std::uint64_t before = doc->Serial();
        Base(doc)->SetComment("never saved");
        doc->SetModifiedFlag(true);
        model::Context().SetProcessCounter(777);
        Scripted().messages.answers = {answer};
        OpenWays().front().open(file);
        CTRELVADoc* now = App().GetMainDocument();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(CommentOnDisk(file), saved);
        if (answer == IDNO) {
            EXPECT_NE(now->Serial(), before);
            EXPECT_EQ(Base(now)->GetComment(), saved);
            EXPECT_FALSE(now->IsModified());
            EXPECT_NE(model::Context().ProcessCounter(), 777) << "the file's counter";
        } else {
            EXPECT_EQ(now->Serial(), before);
            EXPECT_EQ(Base(now)->GetComment(), "never saved");
            EXPECT_TRUE(now->IsModified());
            EXPECT_EQ(model::Context().ProcessCounter(), 777);
        }
        now->SetModifiedFlag(false);
    }
}

// The process counter belongs to the open project until another takes its
// place: a save at the prompt of File > Open stores the open project's own
// counter, not the one of the file being opened. (The counter numbers new
// cases, and the numbers name the band logs: a smaller one hands out the
// numbers of deleted cases again.)
TEST_F(WindowOperations, TheProjectSavedAtTheOpenPromptKeepsItsProcessCounter)
{
    const std::filesystem::path a = FreshSedanCopy();
    const std::filesystem::path b = FreshSedanCopy();
    CTRELVADoc* doc = Open(b);
    ASSERT_NE(doc, nullptr);
    model::Context().SetProcessCounter(0);
    ASSERT_TRUE(doc->DoFileSave());
    doc = Open(a);
    ASSERT_NE(doc, nullptr);
    model::Context().SetProcessCounter(777);
    doc->SetModifiedFlag(true);
    Scripted().messages.answers = {IDYES};
    OpenWays().front().open(b);
    ASSERT_EQ(App().GetMainDocument()->GetPathName(), Q(b));
    EXPECT_EQ(CounterOnDisk(a), 777);
    EXPECT_EQ(model::Context().ProcessCounter(), 0) << "the counter of the project opened";
}

// A file named on the command line that cannot be opened (a user
// double-clicked a damaged file) is refused with the message, and the program
// stays, its main window open without a project, where the user can open
// another file.
TEST_F(WindowOperations, ARefusedFileOnTheCommandLineLeavesTheWindowOpenWithoutAProject)
{
    const std::filesystem::path damaged = WorkDir() / "CommandLine.trv";
    std::ofstream(damaged, std::ios::binary) << std::string("\x0e" "1.0.0 build(1)") << std::string(100, 'x');
    Scripted().messages.shown.clear();
    const bool started = RestartProgramWith({damaged.string()});
    EXPECT_TRUE(started);
    ASSERT_NE(App().GetMainWnd(), nullptr);
    EXPECT_TRUE(App().GetMainWnd()->isVisible());
    EXPECT_EQ(App().GetMainDocument(), nullptr);
    bool refused = false;
    for (const auto& shown : Scripted().messages.shown) refused = refused || shown.text.contains(Q(damaged));
    EXPECT_TRUE(refused);
    RestartProgram();
    std::filesystem::remove(damaged);
}

// Bytes after the end of the project: the project opens (files that hold
// them read as before), a note names them, and the next save leaves them out.
TEST_F(WindowOperations, BytesAfterTheProjectAreNamedInANoteAndLeftOutBySaving)
{
    const std::filesystem::path file = FreshSedanCopy();
    const std::uintmax_t size = std::filesystem::file_size(file);
    std::ofstream(file, std::ios::binary | std::ios::app) << std::string(1000, '\0');
    const char* folder = std::getenv("TRELVA_SCREENSHOT_DIR");
    CTRELVADoc* doc = nullptr;
    for (const int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        Scripted().messages.shown.clear();
        doc = Open(file);
        ASSERT_NE(doc, nullptr);
        EXPECT_GT(doc->GetProject()->GetPartCount(), 0);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u);
        const QString note = Scripted().messages.shown[0].text;
        EXPECT_TRUE(note.contains(Q(file))) << note.toStdString();
        EXPECT_TRUE(note.contains(QStringLiteral("1000"))) << note.toStdString();
        if (folder && *folder) {
            const QString picture = QString::fromLocal8Bit(folder) + "/open-trailing-" + (language == 9 ? "en" : "ja") + ".png";
            EXPECT_TRUE(SaveMessagePicture(Scripted().messages.shown[0], picture));
        }
    }
    ASSERT_TRUE(App().SetLanguage(9));
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(std::filesystem::file_size(file), size);
    Scripted().messages.shown.clear();
    ASSERT_NE(Open(file), nullptr);
    EXPECT_TRUE(Scripted().messages.shown.empty());
}


// The refusal of a damaged project file says what was found in the user's
// language, the kind of damage and its offset or the place of a value the
// program never writes, and says what to do instead.
TEST_F(WindowOperations, TheRefusalOfADamagedProjectSpeaksTheUsersLanguageAndSaysWhatToDo)
{
    CTRELVADoc* doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    const std::filesystem::path damaged = WorkDir() / "Damaged.trv";
    std::ofstream(damaged, std::ios::binary) << std::string("\x0e" "1.0.0 build(1)") << std::string(100, 'x');
    const std::filesystem::path nan = ProjectWithANaNWeight(*doc->GetProject(), WorkDir() / "NaN.trv");
    const QString weights = QStringLiteral("[0]Base / Parts Weight Group / Parts Weight");
    // A project of a newer version of the program: its version byte, right
    // after the class name, above the one this program writes.
    const std::filesystem::path newer = WorkDir() / "Newer.trv";
    std::vector<std::uint8_t> bytes = model::WriteProjectFile(*doc->GetProject());
    const std::string name = "CTRELVAProject";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) + static_cast<std::ptrdiff_t>(name.size());
    ASSERT_LT(at, bytes.end());
    *at = 99;
    std::ofstream(newer, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const QString versionAt = QString::number(at - bytes.begin());
    // A project saved by a newer version of the program (its version string):
    // not damaged, and refused as such, naming both versions.
    const std::filesystem::path newerProgram = WorkDir() / "NewerProgram.trv";
    model::SaveProjectFile(newerProgram.string(), *doc->GetProject(), "2.7.0 build(2701)");
    const char* folder = std::getenv("TRELVA_SCREENSHOT_DIR");
    for (const int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        const QString backup = language == 9 ? "backup" : "バックアップ";
        const QString update = language == 9 ? "update this program" : "このプログラムを更新";
        const struct {
            std::filesystem::path file;
            QString says;     // what was found
            QString picture;
            QString todo;     // on the last line
        } cases[] = {
            {damaged, QStringLiteral("15"), "open-damaged-" + tag, backup},  // the offset
            {nan, weights, "open-nan-" + tag, backup},
            {newer, versionAt, "open-newer-" + tag, backup},
            {newerProgram, QStringLiteral("(2.7.0 build(2701))"), "open-newer-program-" + tag, update},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.picture.toStdString());
            Scripted().messages.shown.clear();
            OpenWays().front().open(c.file);
            ASSERT_EQ(Scripted().messages.shown.size(), 1u);
            const QString text = Scripted().messages.shown[0].text;
            EXPECT_TRUE(text.contains(Q(c.file))) << text.toStdString();
            EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
            // What to do, on the last line.
            EXPECT_TRUE(text.section(QLatin1Char('\n'), -1).contains(c.todo)) << text.toStdString();
            if (c.todo == update) {
                EXPECT_TRUE(text.contains(QStringLiteral("2.6.1 build(2650)"))) << "this program's version";
                EXPECT_FALSE(text.contains(language == 9 ? "damaged (" : "壊れています (")) << text.toStdString();
            }
            if (language == 17) {
                // Nothing in English but the names the file gives.
                QString rest = text;
                rest.remove(Q(c.file)).remove(weights).remove(QStringLiteral("NaN")).remove(QStringLiteral("Hz"));
                rest.remove(QRegularExpression(QStringLiteral("\\d+\\.\\d+\\.\\d+ build\\(\\d+\\)")));
                EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << text.toStdString();
            }
            EXPECT_EQ(App().GetMainDocument(), doc);
            if (folder && *folder) {
                const QString picture = QString::fromLocal8Bit(folder) + "/" + c.picture + ".png";
                EXPECT_TRUE(SaveMessagePicture(Scripted().messages.shown[0], picture));
            }
        }
    }
    ASSERT_TRUE(App().SetLanguage(9));
    std::filesystem::remove(damaged);
    std::filesystem::remove(nan);
    std::filesystem::remove(newer);
    std::filesystem::remove(newerProgram);
}



// ---- Saving over a file another program changed ----------------------------------

// Another program (a second TRELVA of the same user, say) saves its own work
// into the file: its own project with `comment` on the Base case, through
// the program's writer (a temporary renamed over the file).
void AnotherProgramSaves(const std::filesystem::path& file, const std::string& comment)
{
    const int counter = model::Context().ProcessCounter();
    model::ProjectFileContents other = model::LoadProjectFile(file.string(), model::CounterOnRead::Keep);
    other.project->GetProcess(PROC_BASE)->SetComment(comment);
    model::SaveProjectFile(file.string(), *other.project);
    model::Context().SetProcessCounter(counter);
}

bool ShowsTheQuestion(const QString& text, const std::filesystem::path& file)
{
    return text.contains(Q(file)) && text.contains(QStringLiteral("was changed by another program since it was opened"));
}

// The question where no file is any more: writing there loses nothing, and
// it says so (English, Japanese).
bool ShowsTheRemovedFileQuestion(const QString& text, const std::filesystem::path& file)
{
    return text.contains(Q(file)) &&
           (text.contains(QStringLiteral("Overwrite: the project is saved there again. As no file is there now, nothing is lost")) ||
            text.contains(QStringLiteral("上書き: このプロジェクトをそこに保存し直します。今はそこにファイルがないため、失われるものはありません"))) &&
           !text.contains(QStringLiteral("what the other program saved there is lost")) &&
           !text.contains(QStringLiteral("別のプログラムが保存した内容は失われます"));
}

// Every way the open project is saved over its file. `prompts`: the
// "Save changes?" prompt comes first (answered Yes).
struct SaveWay {
    const char* name;
    std::function<void(const std::filesystem::path&)> save;
    bool prompts = false;
    bool endsTheProgram = false;
    bool throughLink = false;  // names the file through a link to its folder (LinkedSpelling)
};

// The file named through a link to its folder, made beside that folder.
std::filesystem::path LinkedSpelling(const std::filesystem::path& file)
{
    const std::filesystem::path link = file.parent_path().string() + "-link";
    if (!std::filesystem::is_symlink(link)) std::filesystem::create_directory_symlink(file.parent_path(), link);
    return link / file.filename();
}

const std::vector<SaveWay>& SaveWays()
{
    static const std::vector<SaveWay> ways = {
        {"File > Save (Ctrl+S)", [](const std::filesystem::path&) { App().RouteCommand(ID_FILE_SAVE); }},
        {"the project window's save button",
         [](const std::filesystem::path&) {
             auto* view = dynamic_cast<CTRELVAView*>(App().GetMainDocument()->FirstView());
             ASSERT_NE(view, nullptr);
             auto* button = dynamic_cast<QAbstractButton*>(view->GetDlgItem(ID_FILE_SAVE));
             ASSERT_NE(button, nullptr);
             button->click();
         }},
        {"Save As onto the same file",
         [](const std::filesystem::path& file) {
             Scripted().files.answers = {{Q(file)}};
             App().RouteCommand(ID_FILE_SAVE_AS);
         }},
        {"Save As onto the same file through a link to its folder",
         [](const std::filesystem::path& file) {
             Scripted().files.answers = {{Q(LinkedSpelling(file))}};
             App().RouteCommand(ID_FILE_SAVE_AS);
         },
         false, false, true},
        {"the save after a workflow step", [](const std::filesystem::path&) { calc::GetCalcServices().SaveMainDocument(); }},
        {"the automation server's Save",
         [](const std::filesystem::path&) {
             const automation::DispatchRef application = automation::MakeDispatch<CAppProxy>(&App());
             automation_test::Method(application, "Save");
         }},
        {"Save at Close", [](const std::filesystem::path&) { App().RouteCommand(ID_FILE_CLOSE); }, true},
        {"Save at Exit", [](const std::filesystem::path&) { App().RouteCommand(ID_APP_EXIT); }, true, true},
    };
    return ways;
}

// Two programs on one project: the other program's save since this one
// opened the file is never thrown away unasked. Cancel saves nothing and
// keeps the edits open; Yes (overwrite) writes; the save after it, whose
// stamp this program's own save left, asks nothing.
TEST_F(WindowOperations, ASaveOverAFileAnotherProgramSavedToAsksFirst)
{
    const std::filesystem::path file = FreshSedanCopy();
    for (const SaveWay& way : SaveWays()) {
        for (const int answer : {IDCANCEL, IDYES}) {
            SCOPED_TRACE(std::string(way.name) + (answer == IDYES ? ", overwrite" : ", cancel"));
            if (!App().GetMainWnd()) RestartProgram();
            CTRELVADoc* doc = Open(file);
            ASSERT_NE(doc, nullptr);
            const std::string mine = std::string("this program's edit, saved by ") + way.name;
            // Other bytes than the file holds, which the last round may have left.
            const std::string theirs = std::string("the other program's work, before ") + way.name +
                                       (answer == IDYES ? ", overwritten" : ", kept");
            Base(doc)->SetComment(mine);
            doc->SetModifiedFlag(true);
            AnotherProgramSaves(file, theirs);
            Scripted().messages.shown.clear();
            Scripted().messages.answers.clear();
            if (way.prompts) Scripted().messages.answers.push_back(IDYES);
            Scripted().messages.answers.push_back(answer);
            way.save(file);
            ASSERT_EQ(Scripted().messages.shown.size(), way.prompts ? 2u : 1u);
            EXPECT_TRUE(ShowsTheQuestion(Scripted().messages.shown.back().text, way.throughLink ? LinkedSpelling(file) : file))
                << Scripted().messages.shown.back().text.toStdString();
            EXPECT_EQ(CommentOnDisk(file), answer == IDYES ? mine : theirs);
            if (answer == IDCANCEL) {
                ASSERT_EQ(App().GetMainDocument(), doc) << "Cancel keeps the project open";
                EXPECT_TRUE(doc->IsModified());
                EXPECT_EQ(Base(doc)->GetComment(), mine);
                doc->SetModifiedFlag(false);
                continue;
            }
            if (way.endsTheProgram) {
                EXPECT_EQ(App().GetMainDocument(), nullptr);
                RestartProgram();
                continue;
            }
            if (!App().GetMainDocument()) continue;  // closed
            // Its own save changed the file's stamp: the next save asks nothing.
            Scripted().messages.shown.clear();
            Base(doc)->SetComment(mine + ", again");
            ASSERT_TRUE(doc->DoFileSave());
            EXPECT_TRUE(Scripted().messages.shown.empty());
            EXPECT_EQ(CommentOnDisk(file), mine + ", again");
        }
    }
    if (!App().GetMainWnd()) RestartProgram();
}

// No at the question is Save As: the project goes under the name chosen and
// the other program's file stays as it left it. A file another program
// removed is asked about too, by a question that does not say that anything
// is lost (nothing is), and Yes makes it anew.
TEST_F(WindowOperations, SaveAsAtTheQuestionAndAFileAnotherProgramRemoved)
{
    const std::filesystem::path file = FreshSedanCopy();
    const std::filesystem::path other = file.parent_path() / "Mine.trv";
    CTRELVADoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    Base(doc)->SetComment("mine");
    AnotherProgramSaves(file, "theirs");
    Scripted().messages.answers = {IDNO};
    Scripted().files.answers = {{Q(other)}};
    ASSERT_TRUE(doc->DoFileSave());
    ASSERT_EQ(Scripted().messages.shown.size(), 1u);
    EXPECT_TRUE(ShowsTheQuestion(Scripted().messages.shown[0].text, file));
    EXPECT_EQ(Scripted().files.requests.back().open, false);
    EXPECT_EQ(CommentOnDisk(file), "theirs");
    EXPECT_EQ(CommentOnDisk(other), "mine");
    EXPECT_EQ(doc->GetPathName(), Q(other));

    std::filesystem::remove(other);
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDCANCEL};
    EXPECT_FALSE(doc->DoFileSave());
    ASSERT_EQ(Scripted().messages.shown.size(), 1u);
    EXPECT_TRUE(ShowsTheRemovedFileQuestion(Scripted().messages.shown[0].text, other)) << Scripted().messages.shown[0].text.toStdString();
    EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QStringLiteral("removed")));
    EXPECT_FALSE(std::filesystem::exists(other));
    Scripted().messages.answers = {IDYES};
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(CommentOnDisk(other), "mine");
}

// The question is composed in the user's language, what happened and what
// each answer does included: Overwrite loses another program's save, and
// nothing where no file is any more.
TEST_F(WindowOperations, TheQuestionAboutAChangedFileSpeaksTheUsersLanguage)
{
    const std::filesystem::path file = FreshSedanCopy();
    const char* folder = std::getenv("TRELVA_SCREENSHOT_DIR");
    for (const int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        for (const bool removed : {false, true}) {
            SCOPED_TRACE(std::to_string(language) + (removed ? " removed" : " written"));
            CTRELVADoc* doc = Open(file);
            ASSERT_NE(doc, nullptr);
            if (removed) std::filesystem::remove(file);
            else AnotherProgramSaves(file, "theirs, in language " + std::to_string(language));
            Scripted().messages.shown.clear();
            Scripted().messages.answers = {IDCANCEL};
            EXPECT_FALSE(doc->DoFileSave());
            ASSERT_EQ(Scripted().messages.shown.size(), 1u);
            const QString text = Scripted().messages.shown[0].text;
            EXPECT_TRUE(text.contains(Q(file))) << text.toStdString();
            EXPECT_EQ(Scripted().messages.shown[0].type & framework::MB_TYPEMASK, framework::MB_YESNOCANCEL);
            // Yes and No say what they do.
            const std::map<int, QString> buttons = Scripted().messages.shown[0].buttons;
            EXPECT_EQ(buttons.count(IDYES) ? buttons.at(IDYES) : QString(), language == 9 ? "&Overwrite" : "上書き(&O)");
            EXPECT_EQ(buttons.count(IDNO) ? buttons.at(IDNO) : QString(), language == 9 ? "Save &As..." : "名前を付けて保存(&A)...");
            // Overwrite loses another program's save; where no file is, nothing.
            if (removed) {
                EXPECT_TRUE(ShowsTheRemovedFileQuestion(text, file)) << text.toStdString();
            } else if (language == 9) {
                EXPECT_TRUE(ShowsTheQuestion(text, file));
            }
            if (language == 9) {
                EXPECT_TRUE(text.contains(removed ? "removed" : "wrote or replaced")) << text.toStdString();
                EXPECT_TRUE(text.section(QLatin1Char('\n'), -1).startsWith("Cancel: save nothing")) << text.toStdString();
            } else {
                QString rest = text;
                rest.remove(Q(file));
                EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << text.toStdString();
                EXPECT_TRUE(text.contains(removed ? "削除" : "書き換え")) << text.toStdString();
            }
            if (folder && *folder) {
                const QString picture = QString::fromLocal8Bit(folder) + "/save-changed-" + (removed ? "removed-" : "written-") +
                                        (language == 9 ? "en" : "ja") + ".png";
                EXPECT_TRUE(SaveMessagePicture(Scripted().messages.shown[0], picture));
            }
            if (removed) {
                Scripted().messages.answers = {IDYES};
                ASSERT_TRUE(doc->DoFileSave());
            }
        }
    }
    ASSERT_TRUE(App().SetLanguage(9));
}

// Backups, restores, rights and links leave the bytes this program wrote:
// its save asks nothing. Another program's bytes in the file (a save renamed
// over it, a write in place with its times put back) are asked about, and
// Cancel leaves them.
TEST_F(WindowOperations, OnlyAnotherProgramsBytesInTheFileAreAskedAbout)
{
    const std::filesystem::path file = FreshSedanCopy();
    CTRELVADoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    for (const automation_test::FileChange& change : automation_test::FileChanges()) {
        SCOPED_TRACE(change.name);
        Base(doc)->SetComment(change.name);
        doc->SetModifiedFlag(true);
        change.make(file);
        const std::string there = automation_test::FileBytes(file);
        Scripted().messages.shown.clear();
        Scripted().messages.answers = {IDCANCEL};
        const bool saved = doc->DoFileSave();
        if (!change.othersBytes) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(Scripted().messages.shown.empty());
            EXPECT_EQ(CommentOnDisk(file), change.name);
            continue;
        }
        EXPECT_FALSE(saved);
        ASSERT_EQ(Scripted().messages.shown.size(), 1u);
        EXPECT_TRUE(ShowsTheQuestion(Scripted().messages.shown[0].text, file));
        EXPECT_TRUE(automation_test::FileBytes(file) == there) << "the other program's bytes were replaced";
        Scripted().messages.answers = {IDYES};
        ASSERT_TRUE(doc->DoFileSave());
    }
}

// Another program saves again while the question about its first save
// waits: Overwrite does not replace that second save unasked, the question
// comes again.
TEST_F(WindowOperations, ASaveOfAnotherProgramWhileTheQuestionWaitsIsAskedAboutAgain)
{
    const std::filesystem::path file = FreshSedanCopy();
    CTRELVADoc* doc = Open(file);
    ASSERT_NE(doc, nullptr);
    Base(doc)->SetComment("mine");
    doc->SetModifiedFlag(true);
    AnotherProgramSaves(file, "theirs, first");
    Scripted().messages.answers = {IDYES, IDCANCEL};
    Scripted().messages.onShow = [&file](const QString&) {
        if (Scripted().messages.shown.size() == 1) AnotherProgramSaves(file, "theirs, second");
    };
    EXPECT_FALSE(doc->DoFileSave());
    Scripted().messages.onShow = nullptr;
    ASSERT_EQ(Scripted().messages.shown.size(), 2u);
    for (const auto& shown : Scripted().messages.shown) EXPECT_TRUE(ShowsTheQuestion(shown.text, file));
    EXPECT_EQ(CommentOnDisk(file), "theirs, second");
    EXPECT_TRUE(doc->IsModified());
    Scripted().messages.answers = {IDYES};
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(CommentOnDisk(file), "mine");
}

// The project Save over a file the user may not write says so in the
// user's language and opens Save As; the file chosen there gets the project
// and the read-only one stays as it was. Root may write any file, so this
// runs as user 65534 in a child process.
TEST_F(WindowOperations, SaveOverAReadOnlyFileSaysSoAndOpensSaveAs)
{
    namespace fs = std::filesystem;
    const testenv::ScratchFolder scratch("read-only-save-");
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
    for (fs::path p = scratch.Path(); p != p.root_path(); p = p.parent_path()) {
        struct stat st{};
        if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) GTEST_SKIP() << p << " cannot be searched by all";
    }
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(scratch.Path().c_str(), 65534, 65534), 0);
    }
    const fs::path readOnly = scratch.Path() / "Sedan.trv";
    fs::copy_file(FreshSedanCopy(), readOnly);
    struct Told {
        int language;
        std::vector<const char*> parts;
    };
    const std::vector<Told> cases = {
        {9, {"The file cannot be saved:", "read-only", "Choose another name for it in the window that follows."}},
        {17, {"ファイルを保存できません:", "読み取り専用", "続いて開くウィンドウで別の名前を指定してください。"}},
    };
    for (const Told& told : cases) {
        SCOPED_TRACE(told.language);
        ASSERT_TRUE(App().SetLanguage(told.language));
        CTRELVADoc* doc = Open(readOnly);
        ASSERT_NE(doc, nullptr);
        const std::string comment = "saved as user 65534, language " + std::to_string(told.language);
        Base(doc)->SetComment(comment);
        doc->SetModifiedFlag(true);
        if (asRoot) {
            ASSERT_EQ(::chown(readOnly.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
        const std::string before = automation_test::FileBytes(readOnly);
        const fs::path chosen = scratch.Path() / ("Sedan-" + std::to_string(told.language) + ".trv");
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // What the user saw and did, a line each, for the test to judge.
            ::close(pipeFds[0]);
            if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(99);
            Scripted().messages.shown.clear();
            Scripted().messages.answers = {IDOK};
            Scripted().files.requests.clear();
            Scripted().files.answers = {{Q(chosen)}};
            std::string said = doc->DoFileSave() ? "saved\n" : "not saved\n";
            for (const auto& shown : Scripted().messages.shown)
                said += "message: " + shown.text.toStdString() + "\n";
            for (const auto& request : Scripted().files.requests)
                said += request.open ? "open dialog\n" : "save dialog\n";
            said += "path: " + doc->GetPathName().toStdString() + "\n";
            const bool written = ::write(pipeFds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
            ::_exit(written ? 0 : 98);
        }
        ::close(pipeFds[1]);
        std::string said;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_EQ(said.rfind("saved\nmessage: ", 0), 0u) << said;
        EXPECT_NE(said.find(readOnly.string()), std::string::npos) << said;
        for (const char* part : told.parts) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        EXPECT_NE(said.find("save dialog\npath: " + chosen.string() + "\n"), std::string::npos) << said;
        EXPECT_EQ(CommentOnDisk(chosen), comment);
        EXPECT_TRUE(automation_test::FileBytes(readOnly) == before) << "the read-only file was changed";
        ASSERT_EQ(::chmod(readOnly.c_str(), 0644), 0);
        doc->SetModifiedFlag(false);
    }
    ASSERT_TRUE(App().SetLanguage(9));
}

// File > Open reads the file before the open project's "Save changes?"; a
// file another program rewrote meanwhile (same size, same inode) is read
// again, so the project shown is the one the file holds now.
TEST_F(WindowOperations, AFileRewrittenWhileTheOpenPromptWaitsIsReadAgain)
{
    const std::filesystem::path file = FreshSedanCopy();
    const std::filesystem::path open = FreshSedanCopy();
    AnotherProgramSaves(file, "rewritten-in-place-1");
    CTRELVADoc* doc = Open(open);
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);
    Scripted().messages.answers = {IDNO};
    Scripted().messages.onShow = [&](const QString&) {
        // Written in place as an editor writes: the same file, of the same size.
        std::string bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::string from = "rewritten-in-place-1", to = "rewritten-in-place-2";
        const auto at = bytes.find(from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, from.size(), to);
        std::ofstream(file, std::ios::binary | std::ios::in) << bytes;
    };
    OpenWays().front().open(file);
    Scripted().messages.onShow = nullptr;
    ASSERT_NE(App().GetMainDocument(), nullptr);
    EXPECT_EQ(App().GetMainDocument()->GetPathName(), Q(file));
    EXPECT_EQ(Base(App().GetMainDocument())->GetComment(), "rewritten-in-place-2");
}

}  // namespace
}  // namespace shelltest
