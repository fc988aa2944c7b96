// The language bundle chosen by the stored "Language", and the switch at run time.

#include "FrameworkFixture.h"

#include "platform/framework/CVmRegOptions.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/registry/Store.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace fwtest {
namespace {

using framework::kFailedToLoadResource;

class Language : public FrameworkTest {
protected:
    int FailureMessages() const {
        int n = 0;
        for (const auto& m : services_->messages.shown) n += m.text == QLatin1String(kFailedToLoadResource);
        return n;
    }
    static QString Cancelled() { return framework::LoadString(IDS_CANCELLED); }
};

TEST_F(Language, StartLoadsTheBundleTheStoredValueNames) {
    const QString english = "The operation was cancelled.";
    const QString japanese = "処理を中止しました。";
    struct Case {
        std::optional<std::uint32_t> stored;
        int current;
        QString text;
        std::uint32_t written;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 9, english, 9},  // missing: English, and 9 written back
        {9, 9, english, 9},
        {17, 17, japanese, 17},
        {1041, 1041, english, 1041},  // any other value: English, kept as it is
        {0, 0, english, 0},           // 0 equals "nothing loaded yet": still loads English
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "missing");
        QFile::remove(dir_.filePath("registry.reg"));
        if (c.stored) StoreLanguage(*c.stored);
        TestApp app;
        app.SetRegistry(NewStore());
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.GetCurrentLanguage(), c.current);
        EXPECT_EQ(Cancelled(), c.text);
        EXPECT_EQ(app.AppName(), "TRELVA");
        EXPECT_EQ(StoredLanguage(), c.written);
        app.ExitInstance();
        EXPECT_EQ(framework::CurrentBundle(), nullptr) << "the bundle is freed at exit";
    }
    EXPECT_EQ(FailureMessages(), 0);
}

TEST_F(Language, NoBundleNoStart) {
    UseBundles(Bundles::None);
    TestApp app;
    app.SetRegistry(NewStore());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(FailureMessages(), 1);
    EXPECT_EQ(framework::CurrentBundle(), nullptr);
    EXPECT_EQ(app.GetCurrentLanguage(), 0);
}

TEST_F(Language, JapaneseStoredButOnlyEnglishThereDoesNotStart) {
    UseBundles(Bundles::EnglishOnly);
    StoreLanguage(17);
    TestApp app;
    app.SetRegistry(NewStore());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(FailureMessages(), 1);
    EXPECT_EQ(StoredLanguage(), 17u) << "a failed load writes nothing";
}

TEST_F(Language, SameLanguageAgainChangesNothing) {
    TestApp& app = MakeApp();
    const framework::ResourceBundle* before = framework::CurrentBundle();
    StoreLanguage(4711);  // would be overwritten by a write
    EXPECT_TRUE(app.SetLanguage(9));
    EXPECT_EQ(framework::CurrentBundle(), before) << "no reload";
    EXPECT_EQ(StoredLanguage(), 4711u) << "no registry write";
    EXPECT_TRUE(services_->messages.shown.empty());
}

TEST_F(Language, SwitchToAMissingBundleKeepsTheOldOne) {
    UseBundles(Bundles::EnglishOnly);
    TestApp& app = MakeApp();
    const framework::ResourceBundle* before = framework::CurrentBundle();
    EXPECT_FALSE(app.SetLanguage(17));
    EXPECT_EQ(FailureMessages(), 1);
    EXPECT_EQ(framework::CurrentBundle(), before);
    EXPECT_EQ(app.GetCurrentLanguage(), 9);
    EXPECT_EQ(StoredLanguage(), 9u);
    EXPECT_EQ(Cancelled(), "The operation was cancelled.");
}

TEST_F(Language, SwitchReloadsTemplatesAndTellsFramesAndTheMainWindow) {
    TestApp& app = MakeApp();
    framework::Document* project = app.OpenDocumentFile({});
    ASSERT_NE(project, nullptr);
    framework::Document* form = app.FindDocTemplate(IDR_TARGETSPL)->OpenDocumentFile({});
    ASSERT_NE(form, nullptr);
    auto* formView = dynamic_cast<TestFormView*>(form->FirstView());
    ASSERT_NE(formView, nullptr);
    EXPECT_EQ(formView->GetDlgItemText(310), "1. Project");
    // A document without a view is skipped, not a crash.
    app.FindDocTemplate(IDR_SPLDATA)->CreateNewDocument();

    ASSERT_TRUE(app.SetLanguage(17));
    EXPECT_EQ(app.GetCurrentLanguage(), 17);
    EXPECT_EQ(StoredLanguage(), 17u);
    EXPECT_EQ(formView->GetDlgItemText(310), "1. プロジェクト") << "the form is rebuilt from the new bundle";
    EXPECT_EQ(dynamic_cast<TestView*>(project->FirstView())->languageChanges, 1);
    // The reloaded templates of the maker's class have their new strings; the
    // plain template 101 keeps what it loaded.
    EXPECT_EQ(app.FindDocTemplate(IDR_TARGETSPL)->DocString(framework::DocTemplate::windowTitle), "目標 SPL");
    EXPECT_EQ(app.Templates().front()->DocString(framework::DocTemplate::filterName),
              "TRELVA Project Files (*.trv)");
    // The main window's menu follows the language.
    const auto menus = app.GetMainWnd()->menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.front()->text(), "ファイル(&F)");
    // Qt's own buttons speak the language too.
    {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        EXPECT_NE(box.button(QMessageBox::Yes)->text(), "&Yes");
        EXPECT_NE(box.button(QMessageBox::No)->text(), "&No");
    }

    // Switching back and forth does not pile up old popups.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(app.SetLanguage(i % 2 ? 17 : 9));
    Flush();
    EXPECT_EQ(app.GetMainWnd()->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(),
              app.GetMainWnd()->menuBar()->actions().size());
    ASSERT_TRUE(app.SetLanguage(9));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Yes") << "English again";
}

TEST_F(Language, RegistryOptionsReadAndWriteTheCompanyKey) {
    EXPECT_EQ(ReadAutoCheckLastVer(), 1u) << "default";
    WriteAutoCheckLastVer(0);
    EXPECT_EQ(ReadAutoCheckLastVer(), 0u);
    CVmRegOptions options("Software\\Velmora");
    std::uint32_t v = 99;
    EXPECT_FALSE(options.ReadDWord("AutoCheckLastVer", v)) << "not open yet";
    ASSERT_TRUE(options.Open());
    EXPECT_TRUE(options.ReadDWord("AutoCheckLastVer", v));
    EXPECT_EQ(v, 0u);
    NewStore()->WriteString("Software\\Velmora", "Language", "17");
    EXPECT_FALSE(options.ReadDWord("Language", v)) << "a text does not fit a DWORD";
    EXPECT_EQ(ReadLanguageSetting(), 9u);
}

// A settings file that is not there and cannot be made (its lock file is a
// folder here; a folder that may not be written, a full disk) gives every
// company value its default without a message at each access: the store
// keeps why, and the program's start says it once.
TEST_F(Language, AnUnwritableSettingsFileGivesDefaultsWithoutMessages) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("config/registry.reg.lock"));
    qputenv("TRELVA_REGISTRY", dir_.filePath("config/registry.reg").toUtf8());
    EXPECT_EQ(ReadLanguageSetting(), 9u);
    WriteLanguageSetting(17);
    EXPECT_EQ(ReadLanguageSetting(), 9u);
    EXPECT_TRUE(services_->messages.shown.empty()) << services_->messages.shown.front().text.toStdString();
    const std::optional<sys::FileWriteError> why = registry::Store().Unwritable();
    ASSERT_TRUE(why);
    EXPECT_EQ(why->path(), dir_.filePath("config/registry.reg").toStdString());
    EXPECT_EQ(why->errnum(), EISDIR);
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("config/registry.reg")));
}

// A settings file that is there but cannot be read gives every company value
// its default without a message at each access (the program's start says
// once which file and why), and is never written.
TEST_F(Language, ASettingsFileThatCannotBeReadGivesDefaultsWithoutMessages) {
    const QString file = dir_.filePath("unread/registry.reg");
    ASSERT_TRUE(QDir(dir_.path()).mkpath("unread"));
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.toLocal8Bit().constData(), 0600), 0); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); }},
        {"past the bound",
         [&] {
             std::filesystem::resize_file(ExistingFile("unread/registry.reg").toStdString(),
                                          registry::Store::kMostFileBytes + 1);  // sparse
         }},
        {"below a file", [&] { ExistingFile("unread/registry.reg"); }},
        // Nothing of it parses: its bytes may be anything of the user's.
        {"random bytes",
         [&] {
             std::string bytes;
             for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) % 256);
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             out.write(bytes.data(), static_cast<qint64>(bytes.size()));
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        QDir(dir_.filePath("unread")).removeRecursively();
        ASSERT_TRUE(QDir(dir_.path()).mkpath("unread"));
        make();
        const QString path = std::string_view(what) == "below a file" ? file + "/registry.reg" : file;
        qputenv("TRELVA_REGISTRY", path.toUtf8());
        const QFileInfo before(file);
        EXPECT_EQ(ReadLanguageSetting(), 9u);
        WriteLanguageSetting(17);
        EXPECT_EQ(ReadLanguageSetting(), 9u);
        EXPECT_EQ(ReadAutoCheckLastVer(), 1u);
        WriteAutoCheckLastVer(0);
        EXPECT_TRUE(services_->messages.shown.empty()) << services_->messages.shown.front().text.toStdString();
        const QFileInfo after(file);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.lastModified(), before.lastModified());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_FALSE(QFileInfo::exists(file + ".lock")) << "nothing made beside it";
    }
}

}  // namespace
}  // namespace fwtest

namespace fwtest {
namespace {

TEST_F(Language, IconsOutliveTheBundleTheyCameFrom) {
    TestApp& app = MakeApp(false);
    const QIcon icon = framework::CurrentBundle()->Icon(IDI_SAVE);
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(framework::CurrentBundle()->Icon(4711).isNull());
    ASSERT_TRUE(app.SetLanguage(17));  // the English bundle is gone now
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
}

}  // namespace
}  // namespace fwtest
