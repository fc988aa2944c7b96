#include "WindowsWorld.h"

#include "model/CProcess.h"
#include "platform/grid/GridView.h"
#include "model/CTRELVAProject.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ShellIds.h"
#include "windows/RegisterWindowClasses.h"
#include "windows/results/CACDataGraphDoc.h"
#include "windows/results/CILDataGraphDoc.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace wintest {
namespace fs = std::filesystem;
namespace {

// Before the application of the test program registers its templates.
const bool kRegistered = (windows::RegisterWindowClasses(), true);

void LowerTarget(CTRELVAProject& project, double dB)
{
    CProcess* base = project.GetProcess(PROC_BASE);
    CProcess* target = project.GetProcess(PROC_TARGET);
    CVmSubsystemTable cavities;
    project.GetTargetCavityTable(cavities);
    for (const auto& [ip, seat] : {std::pair{"Engine", "Front Seat"}, {"Road", "Front Seat"}, {"Engine", "Rear Seat"},
                                   {"Wind", "Rear Seat"}})
        for (int m = 0; m < cavities.GetCount(); ++m) {
            CVmFunc* spl = target->FindSPL(ip, seat, cavities.At(m));
            const CVmFunc* from = base->FindSPL(ip, seat, cavities.At(m));
            if (!spl || !from) continue;
            for (int b = 0; b < spl->GetDataCount(); ++b) spl->DataValue(b) = from->DataValue(b) - dB;
        }
}

fs::path CalculateSedan()
{
    const fs::path file = shelltest::FreshSedanCopy();
    if (file.empty()) return {};
    shelltest::WriteSetting("MAX_ITN", 4u);
    App().OpenDocumentFile(QString::fromStdString(file.string()));
    CTRELVADoc* doc = App().GetMainDocument();
    int ok = 0;
    if (doc) {
        CTRELVAProject* project = doc->GetProject();
        LowerTarget(*project, 3.0);
        for (int g = 0; g < project->GetPartCount(); ++g)
            project->GetPart(g)->calcFlag = project->GetPart(g)->commonIndex == -1 && g % 2 == 0;
        ok = doc->CalculateProcess(project->GetProcess(PROC_BASE));
        // Base is current in every copy; each test picks its case.
        project->SetCurrentProcessId(0);
        ok = ok && doc->DoFileSave();
        doc->SetModifiedFlag(false);
        App().CloseMainDocument();
    }
    shelltest::RemoveSettings();
    return ok ? file : fs::path();
}

}  // namespace

fs::path CalculatedSedanCopy()
{
    static const fs::path calculated = CalculateSedan();
    static int copies = 0;
    if (calculated.empty()) return {};
    const fs::path copy = shelltest::WorkDir() / ("calculated" + std::to_string(++copies));
    fs::copy(calculated.parent_path(), copy, fs::copy_options::recursive);
    return copy / calculated.filename();
}

void WindowTest::SetUp()
{
    ShellTest::SetUp();
    const fs::path file = CalculatedSedanCopy();
    ASSERT_FALSE(file.empty()) << "the calculated sample could not be made";
    doc = Open(file);
    ASSERT_NE(doc, nullptr);
    project = doc->GetProject();
    ASSERT_NE(Process(Case::Calculated), nullptr);
    Scripted().messages.shown.clear();
}

CProcess* WindowTest::Process(Case which) const
{
    switch (which) {
    case Case::Base: return project->GetProcess(PROC_BASE);
    case Case::Calculated: return project->FindProcessById(1);
    case Case::Target: return project->GetProcess(PROC_TARGET);
    }
    return nullptr;
}

void WindowTest::MakeCurrent(Case which)
{
    project->SetCurrentProcessId(static_cast<unsigned>(Process(which)->GetNumber()));
    Forward();
}

void WindowTest::Forward() { doc->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED); }

std::vector<QString> WindowTest::Shown() const
{
    std::vector<QString> texts;
    for (const auto& s : Scripted().messages.shown) texts.push_back(s.text);
    return texts;
}

CACDataGraphDoc* OpenAc(int group, int cavity)
{
    auto* ac = dynamic_cast<CACDataGraphDoc*>(App().OpenDataWindow(IDR_ACDATA, -1));
    if (ac) ac->Calculate(group, cavity);
    return ac;
}

CILDataGraphDoc* OpenIl(int group, int cavity)
{
    auto* il = dynamic_cast<CILDataGraphDoc*>(App().OpenDataWindow(IDR_ILDATA, -1));
    if (il) il->SetPartSubsystem(group, cavity);
    return il;
}

bool TypeInCellEditor(grid::GridView& grid, int row, int col, const QString& text, Qt::Key key)
{
    QTableView* view = grid.ViewShowingCell(row, col);
    const QModelIndex index = grid.Model().index(row, col);
    view->setCurrentIndex(index);
    view->edit(index);
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
    if (!editor) return false;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
    // The view ends the edit after the key.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !editor || !editor->isVisible();
}

}  // namespace wintest
