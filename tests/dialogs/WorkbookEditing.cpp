/*
 * Plays the user's side of a workbook exchange. EditShownWorkbooks installs a file opener that
 * takes each workbook the program shows, reads it, hands it to the test's edit and saves the
 * result over the shown path. SaveAsTheUser writes the edited book beside it as user.xlsx. When
 * TRELVA_SOFFICE is set, LibreOffice converts that file headless before it is copied over the
 * shown path. The saved file's modification time is then moved 2 seconds later.
 */
#include "WorkbookEditing.h"

#include "ShellWorld.h"

#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/WorkbookFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace shelltest {
namespace fs = std::filesystem;
namespace {

void SaveAsTheUser(const workbook::Workbook& book, const std::string& path) {
    const fs::path user = fs::path(path).parent_path() / "user.xlsx";
    workbook::WriteXlsx(book, user.string());
    // With TRELVA_SOFFICE set, the file the program reads is LibreOffice's save, not the test's
    // own writer output.
    if (const char* soffice = std::getenv("TRELVA_SOFFICE")) {
        const fs::path out = WorkDir() / "soffice-out";
        const std::string command = std::string("timeout 240 ") + soffice + " -env:UserInstallation=file://" +
                                    (WorkDir() / "soffice-profile").string() +
                                    " --headless --norestore --convert-to xlsx --outdir " + out.string() + " " +
                                    user.string() + " >/dev/null 2>&1";
        // The run is cut off after 240 seconds by timeout, and any nonzero exit fails the test.
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::copy_file(out / "user.xlsx", path, fs::copy_options::overwrite_existing);
    } else {
        fs::copy_file(user, path, fs::copy_options::overwrite_existing);
    }
    // This makes the file look saved after the export.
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

}  // namespace shelltest
