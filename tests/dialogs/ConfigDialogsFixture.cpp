/*
 * Shared fixture for the configuration-dialog tests, plus two checks. SetUp opens a fresh sample
 * copy, keeps its document and project, and clears the modified flag so a test sees only its own
 * edits. TearDown closes the tool dialogs and clears the scripted answers before the base
 * teardown.
 */
#include "ConfigDialogsFixture.h"

#include "dialogs/InstallDialogs.h"
#include "model/CTRELVAProject.h"
#include "platform/workbook/WorkbookReader.h"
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

void ExpectPartsList(const CTRELVAProject& project, const fs::path& file) {
    const workbook::Workbook book = workbook::ReadWorkbookFile(file.string());
    ASSERT_EQ(book.SheetCount(), 1) << file;
    const workbook::Sheet& sheet = *book.GetSheet(0);
    // Headings sit in row 2; part g follows in row 3 + g, so part 0 is in row 3.
    EXPECT_EQ(sheet.GetText(2, 2), "Part No");
    EXPECT_EQ(sheet.GetText(2, 3), "Part Name");
    for (int g = 0; g < project.GetPartCount(); ++g) {
        EXPECT_EQ(sheet.GetText(3 + g, 2), project.GetPart(g)->id) << file;
        EXPECT_EQ(sheet.GetText(3 + g, 3), project.GetPart(g)->name) << file;
    }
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
    // Runs the pending deletions now, so closed dialogs are gone before the next test starts.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Scripted().modals.script = nullptr;
    Scripted().files.answers.clear();
    Scripted().messages.answers.clear();
    ShellTest::TearDown();
}

bool ConfigDialogsTest::Shown(int id) const {
    // The text up to its first argument: a formatted message begins with it.
    const QString raw = framework::MessageText(id);
    // Without a '%', indexOf gives -1 and left(-1) returns the whole text, so an unformatted
    // message is matched in full.
    const QString text = raw.left(raw.indexOf(QLatin1Char('%')));
    for (const auto& m : Scripted().messages.shown)
        if (m.text.contains(text)) return true;
    return false;
}

}  // namespace shelltest
