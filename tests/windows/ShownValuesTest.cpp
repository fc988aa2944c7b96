// What the result tables, their copied texts, the modified-parts list and the
// total-result readouts show for values that are no finite number and for
// values that round to zero, on the calculated sample: a value that is no
// finite number is missing (an empty cell, an empty field), as a missing TL
// is, and a value that rounds to zero is written without a sign, as the
// project window writes an SPL change.
#include "WindowsWorld.h"

#include "dialogs/CDlgModPartsList.h"
#include "dialogs/CDlgTotalResult.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/MainFrame.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/ShellSeams.h"
#include "windows/base/CResultFrame.h"
#include "windows/base/CTRELVATableView.h"
#include "windows/base/ResultCurves.h"
#include "windows/parts/CPartsSPLGraphDoc.h"
#include "windows/parts/CPartsTlAcGraphDoc.h"
#include "windows/parts/CPartsTlAcGraphFrame.h"
#include "windows/parts/CPartsTlAcViews.h"
#include "windows/results/BandResult.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace wintest {
namespace {

// A shown text a reader cannot take as a value: "nan" or "inf" (with a sign
// or not), or a zero with a minus sign.
bool Unreadable(const QString& text)
{
    static const QRegularExpression bad(R"(^\s*[-+]?(nan|inf)\s*$|^\s*-0(\.0*)?(e[-+]?0+)?\s*$)",
                                        QRegularExpression::CaseInsensitiveOption);
    return bad.match(text).hasMatch();
}

// The table cells and the text fields that are unreadable, as "row,col: text".
std::vector<std::string> UnreadableCells(grid::GridView& g)
{
    std::vector<std::string> found;
    for (int r = 1; r <= g.GetRowCount(); ++r)
        for (int c = 1; c <= g.GetColCount(); ++c)
            if (Unreadable(g.GetValue(r, c)))
                found.push_back(std::to_string(r) + "," + std::to_string(c) + ": " + g.GetValue(r, c).toStdString());
    return found;
}
std::vector<std::string> UnreadableFields(const std::string& text)
{
    std::vector<std::string> found;
    for (const QString& field : QString::fromStdString(text).split(QRegularExpression("[\t\n]")))
        if (Unreadable(field)) found.push_back(field.toStdString());
    return found;
}

std::string Text(const std::function<void(archive::Archive&)>& write)
{
    archive::Archive ar;
    write(ar);
    return std::string(ar.Buffer().begin(), ar.Buffer().end());
}
// The copied text of a window of one quantity.
std::string BandText(framework::Document* d)
{
    auto* result = dynamic_cast<windows::BandResult*>(d);
    EXPECT_NE(result, nullptr);
    return result ? Text([result](archive::Archive& ar) { result->WriteText(ar); }) : std::string();
}

grid::GridView& TableOf(framework::Document* doc)
{
    return dynamic_cast<CTRELVATableView*>(dynamic_cast<CResultFrame*>(doc->FirstFrame())->GetTableView())->Grid();
}

class ShownValues : public WindowTest {
protected:
    // Every SPL and parts SPL function of `to` becomes that of `from` less `dB`.
    void ShiftLevels(CProcess* to, CProcess* from, double dB)
    {
        const CIPConfigGroup* configs = project->GetIPConfigGroup();
        const CHBXProjectGroup* hbx = project->GetHbxProjectGroup();
        for (int i = 0; i < configs->GetChildCount(); ++i)
            for (int j = 0; j < hbx->GetChildCount(); ++j)
                for (int c = 0; c < project->GetCavityCount(); ++c) {
                    const std::string config = configs->GetChild(i)->GetName();
                    const std::string seat = GetSeatLocationKeyName(*hbx->GetProject(j));
                    const std::string cavity = project->GetCavity(c)->name;
                    CVmFunc* spl = to->FindSPL(config, seat, cavity);
                    const CVmFunc* splFrom = from->FindSPL(config, seat, cavity);
                    if (spl && splFrom)
                        for (int b = 0; b < project->GetBandCount(); ++b) spl->DataValue(b) = splFrom->DataValue(b) - dB;
                    CVmUnfixVecFunc* parts = to->FindPartsSPL(config, seat, cavity);
                    const CVmUnfixVecFunc* partsFrom = from->FindPartsSPL(config, seat, cavity);
                    if (parts && partsFrom)
                        for (int b = 0; b < project->GetBandCount(); ++b)
                            for (int p = 0; p < parts->GetSubsystemCount() && p < partsFrom->GetSubsystemCount(); ++p)
                                parts->DataValue(b, p) = partsFrom->DataValue(b, p) - dB;
                }
    }
};

// The case lowers group 0's TL and every level by 0.04 dB, which rounds to
// nothing; group 2's Base TL is no number in band 0 and infinite in band 1;
// the SPL window's Base level is no number in band 0; a leak is shut in
// band 1 (an infinite leak TL).
TEST_F(ShownValues, NoTableTextOrReadoutShowsANonFiniteValueOrASignedZero)
{
    MakeCurrent(Case::Calculated);
    CProcess* base = Process(Case::Base);
    CProcess* current = Process(Case::Calculated);
    const int bands = project->GetBandCount();
    CVmUnfixVecFunc* baseTl = base->FindTL();
    CVmUnfixVecFunc* tl = current->FindTL();
    ASSERT_TRUE(baseTl && tl);
    for (int b = 0; b < bands; ++b) tl->DataValue(b, 0) = baseTl->DataValue(b, 0) - 0.04;
    baseTl->DataValue(0, 2) = NAN;
    baseTl->DataValue(1, 2) = INFINITY;
    ShiftLevels(current, base, 0.04);
    CVmFunc* target = current->GetOwnTarget() ? current->GetOwnTarget()->FindSPL("Engine", "Front Seat", "Front Cabin-C")
                                              : nullptr;
    if (!target) target = Process(Case::Target)->FindSPL("Engine", "Front Seat", "Front Cabin-C");
    CVmFunc* baseSpl = base->FindSPL("Engine", "Front Seat", "Front Cabin-C");
    ASSERT_TRUE(target && baseSpl);
    for (int b = 0; b < bands; ++b) target->DataValue(b) = baseSpl->DataValue(b);
    baseSpl->DataValue(0) = NAN;
    ASSERT_GT(project->GetLeakCount(), 0);
    const int leak = project->GetLeakCount() - 1;
    CVmUnfixVecFunc* widths = base->FindLeakWidth();
    const int leakColumn = widths->GetIndex(GetLeakDisplayName(*project->GetLeak(leak), project));
    ASSERT_GE(leakColumn, 0);
    widths->DataValue(1, leakColumn) = 0.0;

    // Cells that must show a missing value or an unsigned zero.
    struct Cell {
        int row, col;
        const char* shown;
    };
    struct Window {
        const char* name;
        std::function<framework::Document*()> open;
        std::function<grid::GridView&(framework::Document*)> table;
        std::function<std::string(framework::Document*)> text;
        std::function<std::vector<Cell>(framework::Document*)> cells;
    };
    const auto fixed = [](std::vector<Cell> cells) { return [cells](framework::Document*) { return cells; }; };
    // The per-part rows are ordered by name: the rows of groups 0 and 2 are looked up.
    const auto partsCells = [](framework::Document* d) {
        auto* parts = dynamic_cast<CPartsTlAcGraphDoc*>(d);
        std::vector<Cell> cells;
        for (int r = 0; r < parts->RowCount(windows::PartsQuantity::Tl); ++r) {
            if (parts->RowPart(windows::PartsQuantity::Tl, r) == 0) cells.push_back({r + 1, 5, "0.0"});
            if (parts->RowPart(windows::PartsQuantity::Tl, r) == 2) cells.push_back({r + 1, 3, ""});
        }
        EXPECT_EQ(cells.size(), 2u);
        return cells;
    };
    const auto bandTable = [](framework::Document* d) -> grid::GridView& { return TableOf(d); };
    const auto partsTable = [](framework::Document* d) -> grid::GridView& {
        auto* frame = dynamic_cast<CPartsRowsFrame*>(d->FirstFrame());
        return dynamic_cast<CPartsRowTableView*>(frame->GetTable(0))->Grid();
    };
    const std::vector<Window> windows = {
        {"TL of group 0", [] { return App().OpenDataWindow(IDR_TLDATA, 0); }, bandTable, BandText,
         fixed({{1, 3, "0.0"}, {bands, 3, "0.0"}})},
        {"TL of group 2", [] { return App().OpenDataWindow(IDR_TLDATA, 2); }, bandTable, BandText,
         fixed({{1, 1, ""}, {1, 3, ""}, {2, 1, ""}, {2, 3, ""}})},
        {"SPL",
         [] {
             App().RouteCommand(ID_SPL_DATA);
             return App().GetOpenDocument(IDR_SPLDATA);
         },
         bandTable, BandText, fixed({{1, 1, ""}, {1, 4, "0.0"}, {2, 4, "0.0"}})},
        {"leak TL",
         [&]() -> framework::Document* {
             CTRELVADataGraphDoc* lw = App().OpenDataWindow(IDR_LWDATA, leak);
             auto* frame = lw ? dynamic_cast<CResultFrame*>(lw->FirstFrame()) : nullptr;
             auto* button = frame ? frame->GetBar()->findChild<QAbstractButton*>(QString::number(IDC_LEAK_TL)) : nullptr;
             if (button) button->click();
             return button ? lw : nullptr;
         },
         bandTable, BandText, fixed({{2, 1, ""}, {2, 3, ""}})},
        {"Parts TL/AC", [] { return App().OpenSingletonWindow(IDR_PARTSTLAC); }, partsTable,
         [](framework::Document* d) {
             return Text([d](archive::Archive& ar) { dynamic_cast<CPartsTlAcGraphDoc*>(d)->WriteTlAcText(ar); });
         },
         partsCells},
        {"Parts SPL",
         [] {
             App().RouteCommand(ID_PARTS_SPL);
             return App().GetOpenDocument(IDR_PARTSSPL);
         },
         bandTable,
         [](framework::Document* d) {
             return Text([d](archive::Archive& ar) { dynamic_cast<CPartsSPLGraphDoc*>(d)->WriteText(ar); });
         },
         fixed({{2, 5, "0.0"}, {3, 5, "0.0"}})},
    };
    std::vector<std::pair<QString, QWidget*>> shots;
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        framework::Document* doc = w.open();
        ASSERT_NE(doc, nullptr);
        grid::GridView& g = w.table(doc);
        for (const Cell& c : w.cells(doc)) EXPECT_EQ(g.GetValue(c.row, c.col), c.shown) << c.row << "," << c.col;
        EXPECT_EQ(UnreadableCells(g), std::vector<std::string>());
        EXPECT_EQ(UnreadableFields(w.text(doc)), std::vector<std::string>());
        shots.emplace_back(QString(w.name).replace(QRegularExpression("[^A-Za-z0-9]"), "-"), doc->FirstFrame());
    }

    // The modified-parts list: group 0's TL changed by -0.04 dB.
    shell::Dialogs().OpenModPartsList(App().GetMainWnd(), current);
    dialogs::CDlgModPartsList* list = dialogs::CDlgModPartsList::Instance();
    ASSERT_NE(list, nullptr);
    for (void (dialogs::CDlgModPartsList::*view)() : {&dialogs::CDlgModPartsList::OnKindLeak,
                                                      &dialogs::CDlgModPartsList::OnKindPanel,
                                                      &dialogs::CDlgModPartsList::OnKindCavity}) {
        (list->*view)();
        EXPECT_EQ(UnreadableCells(list->Grid()), std::vector<std::string>());
    }
    // A change that reads "0.0" is no change to list: group 0 is not there.
    for (int r = 1; r <= list->Grid().GetRowCount(); ++r)
        for (int c = 3; c <= list->Grid().GetColCount(); ++c) {
            const QString shown = list->Grid().GetValue(r, c);
            EXPECT_TRUE(shown != "0.0" && shown != "0.00") << r << "," << c;
        }
    shots.emplace_back("modified-parts", list);

    // The total result: the case is 0.04 dB below Base in every band.
    shell::Dialogs().OpenTotalResult(App().GetMainWnd(), base, current);
    dialogs::CDlgTotalResult* total = dialogs::CDlgTotalResult::Instance();
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->GetDlgItemText(51101), "0.0");
    EXPECT_EQ(total->GetDlgItemText(51103), "0.0");
    shots.emplace_back("total", total);
    if (const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR"); dir && *dir)
        for (const auto& [language, suffix] : {std::pair{17, "ja"}, std::pair{9, "en"}}) {
            ASSERT_TRUE(App().SetLanguage(language));
            for (const auto& [name, widget] : shots)
                if (widget != total && widget != list) widget->resize(1200, 720);
            for (const auto& [name, widget] : shots)
                widget->grab().save(QString::fromLocal8Bit(dir) + "/shown-values-" + name + "-" + suffix + ".png");
        }
    dialogs::CDlgTotalResult::CloseDialog();
    // Escape leaves the list (without a window manager there is no close box).
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &escape);
    EXPECT_EQ(dialogs::CDlgModPartsList::Instance(), nullptr) << "Escape closes the modified-parts list";
    dialogs::CDlgModPartsList::CloseDialog();
}

}  // namespace
}  // namespace wintest
