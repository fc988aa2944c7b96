#pragma once
// The world of the dialog tests: the program of tests/shell with the dialogs
// installed, a copy of the initialised sample opened for each test with every
// parts group selected, the files the program shows recorded, and the user's
// side of a workbook exchange.

#include "ShellWorld.h"

#include "platform/grid/GridView.h"
#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/Workbook.h"

#include <functional>
#include <string>
#include <vector>

class CTRELVADoc;
class CTRELVAProject;

namespace shelltest {

// Installs a file opener that hands every workbook the program shows to
// `edit` and saves the result over the shown file, newer than the export, as
// the user would (written by the program's writer; the workbooks as
// LibreOffice saves them are WorkbookEditsTest.cpp's).
void EditShownWorkbooks(std::function<void(workbook::Workbook&)> edit);

// A file opener that hands the path of every workbook the program shows to
// `open` (the user's side; nothing happens while it is empty).
struct PathOpener : workbook::FileOpener {
    std::function<void(const std::string&)> open;
    bool Open(const std::string& path) override {
        if (open) open(path);
        return true;
    }
};
// Installs a PathOpener; it stays the program's until another is installed.
PathOpener* InstallPathOpener();

class DialogTest : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens a project file as the main document, unmodified.
    void OpenSample(const std::filesystem::path& file);
    // The user types into a cell (the grid's editor commits through the model).
    static void Type(grid::GridView& grid, int row, int col, const QString& text);
    // Whether a message with the text of that string was shown.
    static bool Shown(int id);

    CTRELVADoc* doc = nullptr;
    CTRELVAProject* project = nullptr;
    // The files the program asked the desktop to open.
    std::vector<std::string> opened;
};

}  // namespace shelltest
