#include "ConfigDialogsFixture.h"

#include "TestEnv.h"
#include "dialogs/InstallDialogs.h"
#include "dialogs/ToolDialog.h"
#include "platform/framework/Services.h"
#include "shell/CTRELVADoc.h"

#include <QApplication>

#include <cstdlib>

namespace shelltest {

namespace fs = std::filesystem;

namespace {
// The dialogs are the program's before the application starts.
const bool kInstalled = [] {
    dialogs::InstallDialogs();
    return true;
}();
}  // namespace

fs::path ConvertWithLibreOffice(const fs::path& file, const std::string& extension) {
    const std::string soffice = testenv::Soffice();
    if (soffice.empty()) return {};
    static int runs = 0;
    const fs::path out = WorkDir() / ("soffice-" + std::to_string(++runs));
    const std::string command = std::string("timeout 240 ") + soffice + " -env:UserInstallation=file://" +
                                (WorkDir() / "soffice-profile").string() + " --headless --norestore --convert-to " +
                                extension + " --outdir " + out.string() + " " + file.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    const fs::path converted = out / file.filename().replace_extension(extension);
    return fs::exists(converted) ? converted : fs::path();
}

void ConfigDialogsTest::SetUp() {
    ShellTest::SetUp();
    doc = Open(FreshSedanCopy());
    ASSERT_NE(doc, nullptr);
    project = doc->GetProject();
    doc->SetModifiedFlag(false);
}

void ConfigDialogsTest::TearDown() {
    dialogs::CloseAllToolDialogs();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Scripted().modals.script = nullptr;
    Scripted().files.answers.clear();
    Scripted().messages.answers.clear();
    ShellTest::TearDown();
}

bool ConfigDialogsTest::Shown(int id) const {
    // The text up to its first argument: a formatted message begins with it.
    const QString raw = framework::MessageText(id);
    const QString text = raw.left(raw.indexOf(QLatin1Char('%')));
    for (const auto& m : Scripted().messages.shown)
        if (m.text.contains(text)) return true;
    return false;
}

}  // namespace shelltest
