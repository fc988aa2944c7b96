#pragma once
// The world of every result-window test: the program of tests/shell with the
// result windows registered, and the sample vehicle initialised through the
// real modeller with one automatic case calculated on it (Target 3 dB below
// Base, every other parts group selected, four optimiser iterations). The
// calculated sample is made once per test program and copied for each test.

#include "ShellWorld.h"

#include <filesystem>

#include <Qt>

class CACDataGraphDoc;
class CILDataGraphDoc;
class CProcess;
class CTRELVADoc;
class CTRELVAProject;
class QString;
namespace grid {
class GridView;
}

namespace wintest {

using shelltest::App;
using shelltest::Scripted;

// A copy of the calculated sample; returns its project file.
std::filesystem::path CalculatedSedanCopy();

// The AC window computing one group's absorption towards a cavity, and the IL
// window of one group towards a cavity, as the per-part windows open them.
CACDataGraphDoc* OpenAc(int group, int cavity);
CILDataGraphDoc* OpenIl(int group, int cavity);

// Types a text into a cell as the user does: its editor opened, the text
// typed key by key, then the key that ends the edit (Return by default).
// Whether the editor closed.
bool TypeInCellEditor(grid::GridView& grid, int row, int col, const QString& text, Qt::Key key = Qt::Key_Return);

class WindowTest : public shelltest::ShellTest {
protected:
    // The project's Target lives beside Base, outside the process tree the
    // current-case number is looked up in, so only Base and the calculated
    // case can be made current; Target is there for reading its curves.
    enum class Case { Base, Calculated, Target };

    // Opens a copy of the calculated sample with Base current.
    void SetUp() override;

    // Makes Base or the calculated case current and sends the project-changed
    // hint the way the project window forwards it to the result windows.
    void MakeCurrent(Case which);
    // Sends the project-changed hint to the project window, which forwards it
    // to the result windows.
    void Forward();
    CProcess* Process(Case which) const;
    // The texts of the messages shown since the test began.
    std::vector<QString> Shown() const;

    CTRELVADoc* doc = nullptr;
    CTRELVAProject* project = nullptr;
};

}  // namespace wintest
