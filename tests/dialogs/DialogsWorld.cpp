/*
 * Sets up each dialog test: a recording file opener collects every path the program asks to open
 * into `opened`, a fresh copy of the sample becomes the main document with every parts group's
 * calcFlag set, and teardown closes tool dialogs, flushes deferred deletes and removes the opener.
 * Helpers swap in openers that edit shown workbooks or pass their paths on, and check scripted
 * messages by text.
 */
#include "DialogsWorld.h"

#include "ConfigDialogsFixture.h"

#include "TestEnv.h"
#include "dialogs/ToolDialog.h"
#include "model/CTRELVAProject.h"
#include "platform/framework/Services.h"
#include "shell/CTRELVADoc.h"

#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/WorkbookReader.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>

namespace shelltest {
namespace fs = std::filesystem;
namespace {

struct RecordingOpener : workbook::FileOpener {
    // Not owned; SetUp points it at the fixture's vector before installing the opener.
    std::vector<std::string>* opened;
    bool Open(const std::string& path) override {
        opened->push_back(path);
        return true;
    }
};

// Written by the program's own writer: the editors' flows are what these
// tests are about, and the workbooks as LibreOffice saves them are read in
// one LibreOffice run of the program (WorkbookEditsTest.cpp), each start of
// which costs seconds of processor time on a loaded machine.
void SaveAsTheUser(const workbook::Workbook& book, const std::string& path) {
    workbook::WriteXlsx(book, path);
    // Moves the file's time two seconds on, so it reads as newer than the program's export.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
}

struct EditingOpener : workbook::FileOpener {
    std::function<void(workbook::Workbook&)> edit;
    bool Open(const std::string& path) override {
        workbook::Workbook book = workbook::ReadWorkbookFile(path);
        edit(book);
        SaveAsTheUser(book, path);
        return true;
    }
};

}  // namespace

void EditShownWorkbooks(std::function<void(workbook::Workbook&)> edit) {
    auto opener = std::make_unique<EditingOpener>();
    opener->edit = std::move(edit);
    workbook::InstallFileOpener(std::move(opener));
}

PathOpener* InstallPathOpener() {
    auto opener = std::make_unique<PathOpener>();
    // Kept before ownership moves so the test can set `open` on the installed opener.
    PathOpener* installed = opener.get();
    workbook::InstallFileOpener(std::move(opener));
    return installed;
}

void DialogTest::SetUp() {
    ShellTest::SetUp();
    auto opener = std::make_unique<RecordingOpener>();
    opener->opened = &opened;
    workbook::InstallFileOpener(std::move(opener));
    // A failed ASSERT returns only from OpenSample, so `project` stays null and the loop below is
    // skipped.
    OpenSample(FreshSedanCopy());
    // Every parts group takes part.
    for (int g = 0; project && g < project->GetPartCount(); ++g) project->GetPart(g)->calcFlag = 1;
}

void DialogTest::OpenSample(const fs::path& file) {
    doc = Open(file);
    ASSERT_NE(doc, nullptr);
    project = doc->GetProject();
    doc->SetModifiedFlag(false);
}

void DialogTest::TearDown() {
    dialogs::CloseAllToolDialogs();
    // Dialogs closed above are destroyed now, before the opener and the base fixture go.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    workbook::InstallFileOpener(nullptr);
    ShellTest::TearDown();
}

void DialogTest::Type(grid::GridView& grid, int row, int col, const QString& text) {
    grid.Model().setData(grid.Model().index(row, col), text, Qt::EditRole);
}

bool DialogTest::Shown(int id) {
    const QString text = framework::MessageText(id);
    // A match on contained text, so a message that embeds the string among other words also
    // counts.
    for (const auto& m : Scripted().messages.shown)
        if (m.text.contains(text)) return true;
    return false;
}

}  // namespace shelltest
