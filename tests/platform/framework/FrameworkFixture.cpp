#include "FrameworkFixture.h"

#include "TestEnv.h"
#include "platform/framework/ResourceBundle.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace fwtest {
namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "framework_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QString BuiltBundle(const char* name) {
    return QDir(QString::fromStdString(testenv::BinaryDir().string())).filePath(QString::fromLatin1(name));
}

}  // namespace

void FrameworkTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    qputenv("TRELVA_REGISTRY", dir_.filePath("registry.reg").toUtf8());
    ASSERT_NO_FATAL_FAILURE(UseBundles(Bundles::Both));
    services_ = std::make_unique<framework::ScriptedServices>();
}

void FrameworkTest::TearDown() {
    if (app_) app_->ExitInstance();
    app_.reset();
    framework::InstallBundle(nullptr);
    services_.reset();
    qunsetenv("TRELVA_RESOURCE_DIR");
    qunsetenv("TRELVA_REGISTRY");
}

void FrameworkTest::UseBundles(Bundles which) {
    QDir bundles(dir_.filePath("bundles"));
    bundles.removeRecursively();
    ASSERT_TRUE(QDir(dir_.path()).mkpath("bundles"));
    if (which != Bundles::None) {
        ASSERT_TRUE(QFile::copy(BuiltBundle("TRELVA_eng.rcc"), bundles.filePath("TRELVA_eng.rcc")));
    }
    if (which == Bundles::Both) {
        ASSERT_TRUE(QFile::copy(BuiltBundle("TRELVA_jpn.rcc"), bundles.filePath("TRELVA_jpn.rcc")));
    }
    qputenv("TRELVA_RESOURCE_DIR", bundles.path().toUtf8());
}

std::unique_ptr<registry::Store> FrameworkTest::NewStore() const {
    return std::make_unique<registry::Store>(dir_.filePath("registry.reg").toStdString());
}

std::optional<std::uint32_t> FrameworkTest::StoredLanguage() const {
    return NewStore()->ReadDWord("Software\\Velmora", "Language");
}

void FrameworkTest::StoreLanguage(std::uint32_t value) const {
    NewStore()->WriteDWord("Software\\Velmora", "Language", value);
}

TestApp& FrameworkTest::MakeApp(bool withTemplates) {
    app_ = std::make_unique<TestApp>();
    app_->SetRegistry(NewStore());
    app_->SetRegistryKey("Velmora");
    EXPECT_TRUE(app_->InitInstance());
    app_->LoadStdProfileSettings(10);
    if (withTemplates) {
        auto doc = [] { return std::make_unique<TestDocument>(); };
        auto frame = [] { return new framework::ChildFrame; };
        auto view = [] { return new TestView; };
        app_->AddDocTemplate(std::make_unique<framework::DocTemplate>(101, doc, frame, view, "fwtest::TestView"));
        app_->AddDocTemplate(std::make_unique<CMSDITemplate>(104, doc, frame, view, "fwtest::TestView"));
        app_->AddDocTemplate(std::make_unique<CMSDITemplate>(
            105, doc, frame, [] { return new TestFormView; }, "fwtest::TestFormView"));
    }
    app_->SetMainWnd(std::make_unique<framework::MainFrame>(101));
    return *app_;
}

void FrameworkTest::Flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString FrameworkTest::ExistingFile(const QString& name) const {
    const QString path = dir_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

}  // namespace fwtest
