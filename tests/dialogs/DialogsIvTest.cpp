// The averaging-method and input-kind dialogs, the modified-parts list, the
// total result and the TL/AC modification import, in the program on the
// sample with one automatic case calculated. Screenshots when
// TRELVA_SCREENSHOT_DIR names a folder.
#include "ShownTexts.h"
#include "WindowsWorld.h"
#include "UserEdits.h"
#include "RawWorkbook.h"

#include "dialogs/CAveMethodGridWnd.h"
#include "dialogs/CDlgAveMethod.h"
#include "dialogs/CDlgLeakWeight.h"
#include "dialogs/CDlgModPartsList.h"
#include "dialogs/CDlgPartsWeight.h"
#include "dialogs/CDlgRealIpSetting.h"
#include "dialogs/CDlgSelCalcParts.h"
#include "dialogs/CDlgSelectSubsystem.h"
#include "dialogs/CDlgSetPartsGroup.h"
#include "dialogs/CDlgStPartsWeight.h"
#include "dialogs/CDlgTargetCavityWeight.h"
#include "dialogs/CDlgTotalResult.h"
#include "dialogs/InstallDialogs.h"
#include "dialogs/excel/CExcelTlAcMod.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/Services.h"
#include "platform/graph/GraphControl.h"
#include "platform/workbook/WorkbookFile.h"
#include "resources/resource.h"
#include "platform/framework/MainFrame.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/CTRELVAView.h"
#include "shell/ShellSeams.h"
#include "shell/widgets/CDlgProgress.h"
#include "windows/base/CResultFrame.h"
#include "windows/base/CTRELVATableView.h"
#include "windows/parts/CPartsSPLGraphDoc.h"
#include "windows/parts/CPartsSPLGraphFrame.h"
#include "platform/grid/GridView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QPainter>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>

namespace wintest {
namespace {

namespace fs = std::filesystem;
using shelltest::WorkDir;
using dialogs::CAveMethodGridWnd;
using dialogs::CDlgAveMethod;
using dialogs::CDlgModPartsList;
using dialogs::CDlgRealIpSetting;
using dialogs::CDlgTotalResult;

// The dialogs are the program's before the application starts.
const bool kInstalled = (dialogs::InstallDialogs(), true);

class DialogsIv : public WindowTest {
protected:
    void TearDown() override {
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Scripted().modals.script = nullptr;
        WindowTest::TearDown();
    }
    static void Type(grid::GridView& grid, int row, int col, const QString& text) {
        grid.Model().setData(grid.Model().index(row, col), text, Qt::EditRole);
    }
    // Clicks a cell where the user sees it and lets the posted click arrive.
    static void ClickCell(grid::GridView& grid, int row, int col) {
        QTableView* view = grid.ViewShowingCell(row, col);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(grid.Model().index(row, col)).center());
        QApplication::processEvents();
    }
    bool WasShown(int id) const {
        const QString text = framework::MessageText(id);
        for (const QString& s : Shown())
            if (s == text) return true;
        return false;
    }
    QWidget* Owner() { return App().GetMainWnd(); }
};

// --- averaging method ----------------------------------------------------------

TEST_F(DialogsIv, AveragingGridShowsFactorsAndGreyCellsAndOkStoresOnlyMemberEntries) {
    // The sample: Engine in both seats, Road only in front, Wind only at the rear.
    const std::vector<std::vector<double>> initial = {{1, 1}, {1, -1}, {-1, 1}};
    ASSERT_EQ(project->m_AveMatrix, initial);
    doc->SetModifiedFlag(false);
    bool ran = false;
    Scripted().modals.script = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAveMethod&>(d);
        CAveMethodGridWnd& grid = dlg.Grid();
        ran = true;
        EXPECT_EQ(grid.GetRowCount(), 3);
        EXPECT_EQ(grid.GetColCount(), 3);
        EXPECT_EQ(grid.GetValue(0, 2), "Front Seat");
        EXPECT_EQ(grid.GetValue(0, 3), "Rear Seat");
        const char* expected[3][4] = {{"1", "Engine", "1", "1"}, {"2", "Road", "1", ""}, {"3", "Wind", "", "1"}};
        for (int r = 1; r <= 3; ++r)
            for (int c = 0; c <= 3; ++c) EXPECT_EQ(grid.GetValue(r, c), expected[r - 1][c]) << r << "," << c;
        EXPECT_FALSE(grid.IsValueCell(2, 3));
        EXPECT_EQ(grid.GetStyle(2, 3).background, QColor(128, 128, 128));
        // Typed factors; all ones sets every factor cell and leaves the grey ones.
        Type(grid, 1, 2, "3");
        dlg.OnSetAllOne();
        EXPECT_EQ(grid.GetValue(1, 2), "1");
        EXPECT_EQ(grid.GetValue(2, 3), "");
        const std::vector<std::pair<QString, double>> typed = {{"0.5", 0.5}, {"inf", 0.0}, {"abc", 0.0}, {"-2", -2.0}};
        for (const auto& [text, value] : typed) {
            Type(grid, 1, 3, text);
            EXPECT_EQ(grid.GetCellValue(1, 3), value) << text.toStdString();
        }
        Type(grid, 1, 3, "0.25");
        Type(grid, 1, 2, "0.5");
        Type(grid, 2, 2, "0");
        // A typo is refused on OK with its cell named, and nothing is stored.
        for (const QString typo : {"inf", "O.5", "1,5"}) {
            Type(grid, 3, 3, typo);
            Scripted().messages.shown.clear();
            dlg.Item<QAbstractButton>(IDOK)->click();
            EXPECT_EQ(project->m_AveMatrix, initial) << typo.toStdString();
            const std::vector<QString> shown = Shown();
            EXPECT_EQ(shown.size(), 1u) << typo.toStdString();
            EXPECT_TRUE(!shown.empty() && shown[0].contains("\"" + typo + "\"") && shown[0].contains("Wind"))
                << typo.toStdString();
        }
        Type(grid, 3, 3, "2");
        dlg.Item<QAbstractButton>(IDOK)->click();
        return IDOK;
    };
    EXPECT_TRUE(shell::Dialogs().ChooseAveragingMethod(Owner()));
    ASSERT_TRUE(ran);
    std::vector<std::vector<double>> stored = {{0.5, 0.25}, {0, -1}, {-1, 2}};
    EXPECT_EQ(project->m_AveMatrix, stored);
    EXPECT_TRUE(doc->IsModified());

    // Cancel stores nothing of the grid; OK keeps an untouched factor exactly (its cell shows it rounded).
    project->m_AveMatrix[0][0] = stored[0][0] = 0.1234567891;
    Scripted().modals.script = [&](QDialog& d) {
        Type(dynamic_cast<CDlgAveMethod&>(d).Grid(), 1, 2, "7");
        return IDCANCEL;
    };
    EXPECT_FALSE(shell::Dialogs().ChooseAveragingMethod(Owner()));
    EXPECT_EQ(project->m_AveMatrix, stored);
    Scripted().modals.script = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAveMethod&>(d);
        EXPECT_EQ(dlg.Grid().GetValue(1, 2), "0.123457");
        dlg.Item<QAbstractButton>(IDOK)->click();
        return IDOK;
    };
    EXPECT_TRUE(shell::Dialogs().ChooseAveragingMethod(Owner()));
    EXPECT_EQ(project->m_AveMatrix, stored);
}

// A negative factor typed over a member entry takes the HBX project out of
// that configuration for good, so OK asks first, naming the configuration and
// the HBX project; No returns to the cell with nothing stored. Confirmed, it
// is stored as typed, its cell is grey at the next opening, and all ones and
// OK leave it out.
TEST_F(DialogsIv, ANegativeFactorIsConfirmedAndThenTakesTheHbxProjectOutOfTheConfiguration) {
    const std::vector<std::vector<double>> initial = project->m_AveMatrix;
    bool stayedOpen = false;
    Scripted().modals.script = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAveMethod&>(d);
        Type(dlg.Grid(), 1, 2, "0.5");
        Type(dlg.Grid(), 1, 3, "-0.5");
        dlg.Grid().SetCurrentCell(3, 3);
        Scripted().messages.answers = {IDNO};
        dlg.Item<QAbstractButton>(IDOK)->click();
        // No: back at the cell, nothing stored, the dialog still open.
        int row = 0, col = 0;
        EXPECT_TRUE(dlg.Grid().GetCurrentCell(row, col));
        EXPECT_EQ(std::make_pair(row, col), std::make_pair(1, 3));
        EXPECT_EQ(project->m_AveMatrix, initial);
        stayedOpen = d.result() != IDOK;
        Scripted().messages.answers = {IDYES};
        dlg.Item<QAbstractButton>(IDOK)->click();
        return IDOK;
    };
    EXPECT_TRUE(shell::Dialogs().ChooseAveragingMethod(Owner()));
    EXPECT_TRUE(stayedOpen);
    const std::vector<QString> shown = Shown();
    ASSERT_EQ(shown.size(), 2u) << "one question per OK";
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[0], framework::MessageText(IDS_NEGATIVE_FACTOR, {"-0.5", "Rear Seat", "Engine"}));
    EXPECT_EQ(project->m_AveMatrix[0], (std::vector<double>{0.5, -0.5}));
    bool reopened = false;
    Scripted().modals.script = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAveMethod&>(d);
        reopened = true;
        EXPECT_FALSE(dlg.Grid().IsValueCell(1, 3));
        EXPECT_EQ(dlg.Grid().GetStyle(1, 3).background, QColor(128, 128, 128));
        dlg.OnSetAllOne();
        dlg.Item<QAbstractButton>(IDOK)->click();
        return IDOK;
    };
    EXPECT_TRUE(shell::Dialogs().ChooseAveragingMethod(Owner()));
    EXPECT_TRUE(reopened);
    EXPECT_EQ(project->m_AveMatrix[0], (std::vector<double>{1, -0.5}));
}

TEST_F(DialogsIv, KindClicksAreStoredAtOnceAndUnshownKindsLeaveTheAveragingGrid) {
    doc->SetModifiedFlag(false);
    int kindRows = -1, averagingRowsAfter = -1;
    Scripted().modals.script = [&](QDialog& d) {
        if (auto* kinds = dynamic_cast<CDlgRealIpSetting*>(&d)) {
            CAveMethodGridWnd& grid = kinds->Grid();
            kindRows = grid.GetRowCount();
            // Every configuration starts at kind 0: the mark in column 4.
            for (int r = 1; r <= grid.GetRowCount(); ++r) {
                EXPECT_FALSE(grid.IsCheckedCell(r, 2));
                EXPECT_TRUE(grid.IsCheckedCell(r, 4));
                EXPECT_EQ(grid.GetValue(r, 4), CAveMethodGridWnd::CheckValue());
            }
            // Clicks on the header row and the name column change nothing.
            ClickCell(grid, 0, 3);
            ClickCell(grid, 1, 1);
            EXPECT_EQ(project->m_InputKinds, (std::vector<int>{0, 0, 0}));
            EXPECT_FALSE(doc->IsModified());
            ClickCell(grid, 1, 3);
            EXPECT_EQ(project->m_InputKinds, (std::vector<int>{3, 0, 0}));
            EXPECT_TRUE(grid.IsCheckedCell(1, 3));
            EXPECT_FALSE(grid.IsCheckedCell(1, 4));
            kinds->OnGridClick(2, 2);
            EXPECT_EQ(project->m_InputKinds, (std::vector<int>{3, 2, 0}));
            return IDCANCEL;  // the kinds stay
        }
        auto& dlg = dynamic_cast<CDlgAveMethod&>(d);
        dlg.Item<QAbstractButton>(51302)->click();  // kind 3 no longer shown
        dlg.OnRealIpSetting();
        averagingRowsAfter = dlg.Grid().GetRowCount();
        EXPECT_EQ(dlg.Grid().GetValue(1, 1), "Road");
        return IDCANCEL;
    };
    EXPECT_FALSE(shell::Dialogs().ChooseAveragingMethod(Owner()));
    EXPECT_EQ(kindRows, 3);
    EXPECT_EQ(averagingRowsAfter, 2);
    EXPECT_EQ(project->m_InputKinds, (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(project->m_InputKindFlags, (std::vector<int>{1, 1, 1, 1}));  // Cancel: flags unchanged
    EXPECT_TRUE(doc->IsModified());
}

// --- modified-parts list -------------------------------------------------------

class ModPartsList : public DialogsIv {
protected:
    CDlgModPartsList& OpenList(CProcess* process) {
        shell::Dialogs().OpenModPartsList(Owner(), process);
        return *CDlgModPartsList::Instance();
    }
    // The written rows of a view: those with a number in column 0.
    static int WrittenRows(grid::GridView& grid) {
        int rows = 0;
        for (int r = 1; r <= grid.GetRowCount(); ++r)
            if (!grid.GetValue(r, 0).isEmpty()) rows = r;
        return rows;
    }
    // The numbers of column 0, row by row.
    static std::vector<QString> Column0(grid::GridView& grid) {
        std::vector<QString> numbers;
        for (int r = 1; r <= grid.GetRowCount(); ++r) numbers.push_back(grid.GetValue(r, 0));
        return numbers;
    }
    // The row numbers each view must show for the calculated case against
    // Base over the list's band range, computed from the project's own index
    // lists and the engine's band averages: a level counts as changed from
    // 0.01 dB, a loss factor from a ratio of 1 %.
    struct ChangedRows {
        std::vector<QString> cavity, pair, input, leak;
    };
    ChangedRows Expected(CDlgModPartsList& list) {
        int lo = 0, hi = 0;
        list.GetBandRange(lo, hi);
        CTRELVACalc calc(project);
        CProjectManager manager(project);
        std::vector<double> tl[2], ac[2], leakTl[2], stTl[2], sip[2], panel[2];
        std::vector<int> leaks, leakGroups, plates, plateGroups, inputs, groups;
        manager.GetLeakGroupPairs(leaks, leakGroups);
        manager.GetPlateGroupPairs(plates, plateGroups, 0);
        manager.GetInputPlates(inputs);
        for (int g = 0; g < project->GetPartCount(); ++g) groups.push_back(g);
        for (int k = 0; k < 2; ++k) {
            CProcess* p = Process(k == 0 ? Case::Base : Case::Calculated);
            calc.GetBandAverageTl(tl[k], p, lo, hi);
            calc.GetBandAverageAc(ac[k], p, lo, hi);
            calc.CalcLeakTl(leakTl[k], leaks, p, lo, hi);
            calc.GetBandAverageStTl(stTl[k], plates, plateGroups, p, lo, hi);
            calc.GetBandAverageSipDlf(sip[k], inputs, p, lo, hi);
            calc.GetBandAveragePanelDlf(panel[k], groups, p, lo, hi);
        }
        const auto level = [](const std::vector<double>* v, std::size_t i) { return std::fabs(v[1][i] - v[0][i]) >= 0.01; };
        const auto ratio = [](const std::vector<double>* v, std::size_t i) {
            const double r = v[1][i] / v[0][i];
            return r <= 0.99 || r >= 1.01;
        };
        ChangedRows rows;
        for (std::size_t k = 0; k < project->m_ActiveEntries.size(); ++k) {
            const auto e = static_cast<std::size_t>(project->m_ActiveEntries[k]);
            if (level(tl, static_cast<std::size_t>(project->m_EntryParts[e])) || level(ac, e))
                rows.cavity.push_back(QString::number(k + 1));
        }
        for (std::size_t j = 0; j < plates.size(); ++j) {
            const auto g = static_cast<std::size_t>(plateGroups[j]);
            if (level(tl, g) || level(stTl, j) || ratio(panel, g)) rows.pair.push_back(QString::number(j + 1));
        }
        for (std::size_t k = 0; k < inputs.size(); ++k)
            if (ratio(sip, k)) rows.input.push_back(QString::number(k + 1));
        for (std::size_t j = 0; j < leaks.size(); ++j)
            if (level(leakTl, j)) rows.leak.push_back(QString::number(j + 1));
        return rows;
    }
};

TEST_F(ModPartsList, ThreeViewsListOnlyChangedValuesAndACaseEqualToBaseListsNothing) {
    CDlgModPartsList& list = OpenList(Process(Case::Calculated));
    grid::GridView& grid = list.Grid();
    struct View {
        void (CDlgModPartsList::*select)();
        int cols;
        std::vector<int> valueCols;
        std::vector<const char*> titles;
    };
    const std::vector<View> views = {
        {&CDlgModPartsList::OnKindCavity, 5, {3, 5}, {"No.", "Parts Group", "", "TL", "Cavity", "AC"}},
        {&CDlgModPartsList::OnKindPanel, 8, {3, 4, 6, 8},
         {"No.", "Parts Group", "", "TL", "Dissipation of Panel", "Structural Inputs", "ST(In)-Panel TL",
          "All Structural Inputs", "Dissipation of ST(In)"}},
        {&CDlgModPartsList::OnKindLeak, 4, {4}, {"No.", "Parts Group", "", "Leak", "Leak TL"}},
    };
    for (const View& view : views) {
        (list.*view.select)();
        ASSERT_EQ(grid.GetColCount(), view.cols);
        for (int c = 0; c <= view.cols; ++c) EXPECT_EQ(grid.GetValue(0, c), view.titles[static_cast<size_t>(c)]) << c;
        EXPECT_EQ(grid.GetFrozenCols(), 2);
        // Written rows come first, without gaps; each shows at least one value.
        const int written = WrittenRows(grid);
        for (int r = 1; r <= written; ++r) {
            bool any = false;
            for (int c : view.valueCols) any = any || !grid.GetValue(r, c).isEmpty();
            EXPECT_TRUE(any) << r;
        }
        for (int r = written + 1; r <= grid.GetRowCount(); ++r)
            for (int c = 0; c <= view.cols; ++c) EXPECT_EQ(grid.GetValue(r, c), "") << r << "," << c;
    }
    // The calculated case changed part TL and absorption: the cavities view lists them.
    list.OnKindCavity();
    EXPECT_GT(WrittenRows(grid), 0);

    // Base against itself: nothing changed, no row.
    list.SetProcess(Process(Case::Base));
    for (const View& view : views) {
        (list.*view.select)();
        EXPECT_EQ(grid.GetRowCount(), 0);
    }
}

// Every heading fits its cell whole, wrapped, in the bundle's grid font: the
// Japanese face is taller than the English one.
TEST_F(ModPartsList, HeadingsFitTheirRowInBothLanguages) {
    for (int language : {9, 17}) {
        App().SetLanguage(language);
        CDlgModPartsList& list = OpenList(Process(Case::Calculated));
        grid::GridView& grid = list.Grid();
        for (auto select : {&CDlgModPartsList::OnKindCavity, &CDlgModPartsList::OnKindPanel,
                            &CDlgModPartsList::OnKindLeak}) {
            (list.*select)();
            for (int c = 3; c <= grid.GetColCount(); ++c) {
                const QFontMetrics metrics(grid.GetStyle(0, c).font.value_or(QFont()));
                const QRect text = metrics.boundingRect(QRect(0, 0, grid.GetColWidth(c) - 4, 1000),
                                                        Qt::AlignCenter | Qt::TextWordWrap, grid.GetValue(0, c));
                EXPECT_LE(text.height(), grid.GetRowHeight(0)) << language << " " << grid.GetValue(0, c).toStdString();
            }
        }
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    App().SetLanguage(9);
}

// Opened from the main window after one automatic case, as a new user opens
// it: each view holds exactly the changed entries, every row numbered, none
// empty.
TEST_F(ModPartsList, EachViewHoldsExactlyTheChangedEntries) {
    MakeCurrent(Case::Calculated);
    App().GetMainWnd()->OnCmdMsg(323, nullptr);
    ASSERT_NE(CDlgModPartsList::Instance(), nullptr);
    CDlgModPartsList& list = *CDlgModPartsList::Instance();
    ASSERT_EQ(list.GetProcess(), Process(Case::Calculated));
    grid::GridView& grid = list.Grid();
    const ChangedRows rows = Expected(list);
    ASSERT_FALSE(rows.cavity.empty());
    ASSERT_FALSE(rows.pair.empty());

    EXPECT_EQ(Column0(grid), rows.cavity);
    list.OnKindLeak();
    EXPECT_EQ(Column0(grid), rows.leak);
    list.OnKindPanel();
    // Both lists from row 1; a row both write shows the input plate's number.
    std::vector<QString> panels = rows.pair;
    panels.resize(std::max(rows.pair.size(), rows.input.size()));
    for (std::size_t r = 0; r < rows.input.size(); ++r) panels[r] = rows.input[r];
    EXPECT_EQ(Column0(grid), panels);
}

TEST_F(ModPartsList, ViewSwitchesKeepTheAveragesAndABandRangeChangeRecomputes) {
    CDlgModPartsList& list = OpenList(Process(Case::Calculated));
    grid::GridView& grid = list.Grid();
    // The second box before the first: the range is taken ascending.
    auto* from = list.Item<QComboBox>(1108);
    auto* to = list.Item<QComboBox>(1109);
    ASSERT_GT(from->count(), 8);
    from->setCurrentIndex(8);
    to->setCurrentIndex(3);
    list.OnBandRangeChanged();
    int first = 0, last = 0;
    list.GetBandRange(first, last);
    EXPECT_EQ(first, to->itemData(3).toInt());
    EXPECT_EQ(last, from->itemData(8).toInt());

    // The first part's TL of the case rises by 20 dB over every band.
    CVmUnfixVecFunc* tl = Process(Case::Calculated)->FindTL();
    const int part = grid.GetValue(1, 1).isEmpty() ? 0 : project->FindPartIndex(grid.GetValue(1, 1).toStdString());
    ASSERT_GE(part, 0);
    const QString before = grid.GetValue(1, 3);
    for (int b = 0; b < tl->GetDataCount(); ++b) tl->DataValue(b, part) += 20.0;
    list.OnKindLeak();
    list.OnKindCavity();
    EXPECT_EQ(grid.GetValue(1, 3), before);  // no new computation
    list.OnBandRangeChanged();
    const double change = grid.GetValue(1, 3).toDouble() - before.toDouble();
    EXPECT_NEAR(change, 20.0, 0.11);
}

TEST_F(ModPartsList, IndexListsFollowTheProjectAndAStaleNumberHighlightsNothing) {
    CDlgModPartsList& list = OpenList(Process(Case::Calculated));
    list.OnKindLeak();
    // A parts group loses its plates (and with them its leaks) while the list is open.
    std::vector<int> leaks, groups;
    CProjectManager(project).GetLeakGroupPairs(leaks, groups);
    ASSERT_FALSE(groups.empty());
    project->GetPart(groups.front())->plates.clear();
    project->RebuildIndex();
    const size_t before = leaks.size();
    CProjectManager(project).GetLeakGroupPairs(leaks, groups);
    ASSERT_LT(leaks.size(), before);
    shell::Dialogs().SetModPartsListProcess(Process(Case::Calculated));
    EXPECT_EQ(Column0(list.Grid()), Expected(list).leak);

    // A number beyond the active entries (cavities view) selects nothing.
    list.OnKindCavity();
    list.Grid().SetReadOnlyLocked(false);
    list.Grid().SetValue(1, 0, QString::number(project->m_ActiveEntries.size() + 5));
    list.OnGridSelect(1, 1);
    list.OnGridSelect(1, 4);
    EXPECT_EQ(CDlgModPartsList::Instance(), &list);
}

TEST_F(ModPartsList, ADeletedCaseClosesTheList) {
    CProcess* child = Process(Case::Calculated)->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    CDlgModPartsList& list = OpenList(child);
    EXPECT_EQ(list.GetProcess(), child);
    child->GetParent()->DeleteChild(child);
    list.OnKindPanel();
    EXPECT_EQ(CDlgModPartsList::Instance(), nullptr);
}

// --- total result --------------------------------------------------------------

class TotalResult : public DialogsIv {
protected:
    CDlgTotalResult& OpenTotal(CProcess* process) {
        shell::Dialogs().OpenTotalResult(Owner(), Process(Case::Base), process);
        return *CDlgTotalResult::Instance();
    }
    static QString Text(CDlgTotalResult& dlg, int id) { return dlg.GetDlgItemText(id); }
};

TEST_F(TotalResult, ReadoutsGraphAndClipboardOfTheWeightedDifference) {
    CDlgTotalResult& dlg = OpenTotal(Process(Case::Calculated));
    const std::vector<double>& d = dlg.Spectrum();
    const std::vector<double>& f = dlg.Frequencies();
    ASSERT_EQ(d.size(), static_cast<size_t>(project->GetBandCount()));
    EXPECT_EQ(Text(dlg, IDC_PROCESS_NAME), QString::fromStdString(Process(Case::Calculated)->GetName()));
    EXPECT_TRUE(dlg.Item<QLabel>(IDC_PROCESS_NAME)->font().bold());
    // The calculated case lowers the SPL: the smallest difference is negative.
    size_t lo = 0, hi = 0;
    for (size_t i = 1; i < d.size(); ++i) {
        if (d[i] > d[hi]) hi = i;
        if (d[i] < d[lo]) lo = i;
    }
    EXPECT_LT(d[lo], 0.0);
    EXPECT_EQ(Text(dlg, 51101), QString::asprintf("%.1f", d[hi]));
    EXPECT_EQ(Text(dlg, 51102), QString::asprintf("%g", f[hi]));
    EXPECT_EQ(Text(dlg, 51103), QString::asprintf("%.1f", d[lo]));
    EXPECT_EQ(Text(dlg, 51104), QString::asprintf("%g", f[lo]));

    // The graph: one subset over the bands, the y range in whole decibels around the data.
    const auto lines = dlg.Graph()->Properties().LogLines();
    auto has = [&](const QString& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("2115 = 1"));
    EXPECT_TRUE(has(QString("2120 = %1").arg(d.size())));
    EXPECT_TRUE(has("2125[0] = \"SPL Diff.\""));
    EXPECT_TRUE(has("3000 = \"Freq [Hz]\""));
    EXPECT_TRUE(has("3005 = \"SPL Diff. [dB]\""));
    EXPECT_TRUE(has(QString("3055 = double{%1}").arg(std::trunc(d[lo]) - 1)));
    EXPECT_TRUE(has(QString("3060 = double{%1}").arg(std::trunc(d[hi]) + 1)));
    EXPECT_EQ(lines.back(), "regenerate");

    // The clipboard: the case, the visible selections (mode 0: two empty fields), the bands.
    Scripted().messages.shown.clear();
    dlg.OnEditCopy();
    QString expected = QString::fromStdString(Process(Case::Calculated)->GetName()) + "\nAll\t\t\n" +
                       "Freq.[Hz]\tdelta SPL [dB]\n";
    for (size_t i = 0; i < d.size(); ++i) expected += QString::asprintf("%g\t%g\n", f[i], d[i]);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    EXPECT_EQ(Shown(), std::vector<QString>{framework::MessageText(IDS_COPIED_TO_CLIPBOARD)});
    CDlgTotalResult::SetClipboardFailsForTesting(true);
    dlg.OnEditCopy();
    CDlgTotalResult::SetClipboardFailsForTesting(false);
    EXPECT_EQ(Shown().back(), framework::MessageText(IDS_CLIPBOARD_UNAVAILABLE));
}

TEST_F(TotalResult, ModesChooseTheirSelectionsBeforeComputing) {
    CDlgTotalResult& dlg = OpenTotal(Process(Case::Calculated));
    const std::vector<double> all = dlg.Spectrum();
    auto* first = dlg.Item<QComboBox>(51402);
    auto* second = dlg.Item<QComboBox>(51403);
    EXPECT_TRUE(first->isHidden());

    // Mode 1 clears the readouts and keeps the graph until a configuration is chosen.
    dlg.OnModeChange(1);
    EXPECT_EQ(Text(dlg, 51101), "");
    EXPECT_EQ(dlg.Spectrum(), all);
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(first->count(), 3);
    dlg.OnSelect1(first->findText("Wind"));
    EXPECT_NE(dlg.Spectrum(), all);
    EXPECT_NE(Text(dlg, 51101), "");

    // Mode 3: the second box is disabled until a configuration is chosen, then
    // lists the HBX projects that use it; only a project computes.
    dlg.OnModeChange(3);
    EXPECT_FALSE(second->isHidden());
    EXPECT_FALSE(second->isEnabled());
    const std::vector<double> kept = dlg.Spectrum();
    dlg.OnSelect1(first->findText("Road"));
    EXPECT_TRUE(second->isEnabled());
    ASSERT_EQ(second->count(), 1);
    EXPECT_EQ(second->itemText(0), "Front Seat");
    EXPECT_EQ(dlg.Spectrum(), kept);
    dlg.OnSelect2(0);
    EXPECT_NE(dlg.Spectrum(), kept);
    EXPECT_EQ(dlg.ClipboardText().section('\n', 1, 1),
              framework::MessageText(35124) + "\tRoad\tFront Seat");

    // A new pair returns to mode 0; an open dialog keeps its owner.
    shell::Dialogs().OpenTotalResult(nullptr, Process(Case::Base), Process(Case::Calculated));
    EXPECT_EQ(dlg.GetMode(), 0);
    EXPECT_EQ(dlg.Spectrum(), all);
    EXPECT_EQ(CDlgTotalResult::OpenDialog(Process(Case::Base), Process(Case::Base), nullptr), &dlg);
    EXPECT_EQ(dlg.Owner(), Owner());
}

TEST_F(TotalResult, ASpectrumWithoutBandsLeavesTheReadoutsEmpty) {
    project->SetTargetCavityName("No Such Cavity");
    CDlgTotalResult& dlg = OpenTotal(Process(Case::Calculated));
    EXPECT_TRUE(dlg.Spectrum().empty());
    for (int id : {51101, 51102, 51103, 51104}) EXPECT_EQ(Text(dlg, id), "") << id;
    EXPECT_EQ(dlg.ClipboardText(),
              QString::fromStdString(Process(Case::Calculated)->GetName()) + "\nAll\t\t\nFreq.[Hz]\tdelta SPL [dB]\n");
}

// --- TL/AC modification import -------------------------------------------------

class TlAcImport : public DialogsIv {
protected:
    void SetUp() override {
        DialogsIv::SetUp();
        start = Process(Case::Calculated);
        band = project->FindBand(1000.0);
        other = project->FindBand(2000.0);
        ASSERT_GE(band, 0);
        ASSERT_GE(other, 0);
        ChooseParts();
    }
    // The parts the workbook names: one with AC towards a cavity, an input plate.
    void ChooseParts() {
        for (size_t k = 0; k < project->m_ActiveEntries.size() && acPart < 0; ++k) {
            const auto e = static_cast<size_t>(project->m_ActiveEntries[k]);
            const int part = project->m_EntryParts[e];
            const std::string name = project->GetCavity(project->m_EntryCavities[e])->name;
            CVmUnfixVecFunc* ac = start->FindAC(name);
            CVmUnfixVecFunc* il = start->FindIL(name);
            if (!ac || !il || project->GetPart(part)->commonIndex != -1) continue;
            std::vector<int> columns;
            std::vector<double> areas;
            GetPartSubsystemColumns(columns, areas, *ac, part);
            if (columns.empty() || ac->DataValue(band, columns[0]) <= 0.0) continue;
            acPart = part;
            cavity = name;
        }
        ASSERT_GE(acPart, 0);
        std::vector<int> inputs;
        CProjectManager(project).GetInputPlates(inputs);
        ASSERT_FALSE(inputs.empty());
        inputPlate = inputs.front();
    }
    std::string PartId() const { return project->GetPart(acPart)->id; }
    std::string PlateName() const { return project->GetPlate(inputPlate)->name; }
    double F(int b) const { return project->GetFrequency(b); }

    // The workbook of the tests, as the user's spreadsheet saved it.
    fs::path WriteWorkbook() { return SavedBooks().at("TlAcMod"); }
    workbook::Workbook ModBook() {
        workbook::Workbook book;
        workbook::Sheet& tl = book.AddSheet("TLmod");
        int r = 1;
        auto row = [&](workbook::Sheet& s, const std::string& a, const std::string& b, const std::string& d = {}) {
            s.SetText(r, 1, a);
            if (!b.empty()) s.SetText(r, 2, b);
            if (!d.empty()) s.SetText(r, 4, d);
            ++r;
        };
        auto data = [&](workbook::Sheet& s, double f, const char* value) {
            s.SetNumber(r, 2, f);
            double v = 0.0;
            if (*value && workbook::ParseNumber(value, v)) s.SetNumber(r, 3, v);
            else if (*value) s.SetText(r, 3, value);
            ++r;
        };
        tl.SetText(r++, 1, "Tags in column A; frequency in B, value in C");
        row(tl, "#TL", PartId());
        data(tl, F(band), "50");
        data(tl, F(other), "");  // empty: skipped, not 0 dB
        data(tl, 1234.5, "70");  // no band
        ++r;                     // an empty frequency ends the block
        row(tl, "#AC", PartId(), cavity);
        data(tl, F(band), "0.5");
        data(tl, F(other), "0");  // changes nothing
        ++r;
        row(tl, "#SIP", "", PlateName());
        data(tl, F(band), "0.05");
        data(tl, F(other), "abc");  // not a number: skipped
        ++r;
        row(tl, "#SIP", "", "No Such Plate");
        data(tl, F(band), "0.5");
        ++r;
        row(tl, "#PANEL", PartId());
        data(tl, F(band), "-1");  // not above 0: skipped
        ++r;
        row(tl, "#tl", PartId());  // lower case: no tag
        row(tl, "#END", "");
        row(tl, "#IL", PartId(), cavity);  // after the end: not seen
        workbook::Sheet& il = book.AddSheet("ILmod");
        r = 1;
        row(il, "#TL", PartId());
        data(il, F(band), "90");
        ++r;
        row(il, "#IL", PartId(), cavity);
        data(il, F(band), "12");
        book.AddSheet("Copy").SetText(1, 5, "no tags here");
        return book;
    }
    // A workbook with a fault of every kind the check lists, and one with no tags.
    workbook::Workbook FaultBook() {
        workbook::Workbook book;
        workbook::Sheet& s = book.AddSheet("Faults");
        s.SetText(1, 1, "#TL");
        s.SetText(1, 2, PartId());
        s.SetNumber(2, 2, F(band));
        s.SetText(2, 3, "30,5");                       // C2: a decimal comma
        s.SetText(3, 2, "1,000");                      // B3: a frequency with a thousands separator
        s.SetNumber(3, 3, 40);
        s.SetNumber(4, 2, F(other));
        s.SetText(4, 3, "3e2x");                       // C4: a number with a tail
        s.SetNumber(6, 2, F(other));                   // B6: below the empty row 5 that ended the block
        s.SetNumber(6, 3, 50);
        s.SetText(7, 1, "#TL ");                       // A7: a tag with a trailing blank
        s.SetText(7, 2, PartId());
        s.SetNumber(8, 2, F(band));
        s.SetNumber(8, 3, 60);
        s.SetText(10, 1, "#TL");
        s.SetText(10, 2, "NO-SUCH-PART");              // B10: an unknown part
        s.SetNumber(11, 2, F(band));
        s.SetNumber(11, 3, 70);
        s.SetText(13, 1, "#SIP");
        s.SetText(13, 4, PlateName());
        s.SetNumber(14, 2, F(band));
        s.SetNumber(14, 3, 0.05);                      // the one value that can be imported
        return book;
    }
    // Every workbook of this program, saved by LibreOffice (as ods) in one run.
    const std::map<std::string, fs::path>& SavedBooks() {
        static std::map<std::string, fs::path> saved;
        if (saved.empty()) {
            std::vector<shelltest::UserEdit> books;
            books.push_back({"TlAcMod", ModBook(), {}});
            books.push_back({"TlAcFaults", FaultBook(), {}});
            workbook::Workbook empty;
            workbook::Sheet& notes = empty.AddSheet("Notes");
            notes.SetText(1, 1, "Changes for the next loop");
            notes.SetNumber(2, 2, 1000);
            notes.SetNumber(2, 3, 30);
            books.push_back({"TlAcNothing", std::move(empty), {}});
            saved = shelltest::SaveAsTheUser(books, "ods");
        }
        return saved;
    }
    std::vector<CProcess*> NewChildren() const {
        std::vector<CProcess*> children;
        for (int i = 0; i < start->GetChildCount(); ++i)
            if (auto* p = dynamic_cast<CProcess*>(start->GetChild(i));
                p && (p->GetKind() == ET_PROCESS_MANUAL_TL || p->GetKind() == ET_PROCESS_MANUAL_IL))
                children.push_back(p);
        return children;
    }

    CProcess* start = nullptr;
    int band = -1, other = -1;
    int acPart = -1;
    std::string cavity;
    int inputPlate = -1;
};

TEST_F(TlAcImport, EverySheetBecomesACalculatedManualCaseWithItsValues) {
    const fs::path file = WriteWorkbook();
    ASSERT_TRUE(fs::exists(file));
    Scripted().files.answers = {{QString::fromStdString(file.string())}};
    const double tlOtherBefore = start->FindTL()->DataValue(other, acPart);
    const double idlfOtherBefore = start->FindPlateIDLF()->DataValue(other, inputPlate);
    std::vector<CExcelTlAcMod::MODERROR> errors;
    bool ok = false;
    {
        CExcelTlAcMod import;
        ok = import.Import(start);
        errors = import.Errors();
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(CDlgProgress::GetProgress(), nullptr);
    EXPECT_EQ(Scripted().files.requests.back().title, "Open Excel File");
    const std::vector<CProcess*> children = NewChildren();
    ASSERT_EQ(children.size(), 3u);
    const std::vector<std::pair<std::string, int>> expected = {{"TLmod", 107}, {"ILmod", 110}, {"Copy", 107}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(children[i]->GetName(), "[" + std::to_string(children[i]->GetNumber()) + "]" + expected[i].first);
        EXPECT_EQ(children[i]->GetKind(), expected[i].second);
        EXPECT_TRUE(children[i]->IsCalculated());
        if (i > 0) {
            EXPECT_EQ(children[i]->GetNumber(), children[i - 1]->GetNumber() + 1);
        }
    }
    EXPECT_EQ(project->GetProcess(PROC_CURRENT), children[2]);

    // TL sheet: TL, AC (area-weighted mean of the part), Alpha of the cavity, IDLF.
    CProcess* tlCase = children[0];
    EXPECT_EQ(tlCase->FindTL()->DataValue(band, acPart), 50.0);
    EXPECT_EQ(tlCase->FindTL()->DataValue(other, acPart), tlOtherBefore);
    const CVmUnfixVecFunc* ac = tlCase->FindAC(cavity);
    std::vector<int> columns;
    std::vector<double> areas;
    GetPartSubsystemColumns(columns, areas, *ac, acPart);
    double sum = 0.0, area = 0.0;
    for (size_t k = 0; k < columns.size(); ++k) sum += areas[k] * ac->DataValue(band, columns[k]), area += areas[k];
    EXPECT_NEAR(sum / area, 0.5, 1e-12);
    double absorption = 0.0;
    for (int j = 0; j < ac->GetSubsystemCount(); ++j)
        if (ac->DataValue(band, j) > 0.0)
            if (const TAG_SUBSYSTEM* plate = project->FindSubsystem(ac->GetSubsystem(j), SUBSYSTEM_PLATE))
                absorption += ac->DataValue(band, j) * plate->area;
    const int c = project->FindSubsystemIndex(cavity, SUBSYSTEM_CAVITY);
    EXPECT_NEAR(tlCase->FindAlpha()->DataValue(band, c), absorption / project->GetCavity(c)->area, 1e-12);
    EXPECT_EQ(tlCase->FindPlateIDLF()->DataValue(band, inputPlate), 0.05);
    EXPECT_EQ(tlCase->FindPlateIDLF()->DataValue(other, inputPlate), idlfOtherBefore);

    // IL sheet: the part's plates in the cavity's IL.
    const CVmUnfixVecFunc* il = children[1]->FindIL(cavity);
    GetPartSubsystemColumns(columns, areas, *il, acPart);
    ASSERT_FALSE(columns.empty());
    for (int column : columns) EXPECT_EQ(il->DataValue(band, column), 12.0);

    // What was skipped, in sheet order: the empty TL, the unreadable and
    // unknown plates, the negative panel damping.
    std::vector<std::pair<int, std::string>> skipped;
    for (const auto& e : errors) skipped.emplace_back(e.code, e.text3.empty() ? e.text1 : e.text3);
    const std::vector<std::pair<int, std::string>> want = {
        {95, PartId()}, {119, PlateName()}, {119, "No Such Plate"}, {119, PartId()}};
    EXPECT_EQ(skipped, want);
}

TEST_F(TlAcImport, NoWorkbookOrAnUnreadableOneCreatesNoCase) {
    const fs::path bad = WorkDir() / "broken.xlsx";
    std::ofstream(bad) << "not a workbook";
    struct Case {
        QStringList chosen;
        bool message;
    };
    for (const Case& test : {Case{{}, false}, Case{{QString::fromStdString(bad.string())}, true}}) {
        Scripted().messages.shown.clear();
        Scripted().files.answers = {test.chosen};
        CExcelTlAcMod import;
        // No file chosen is the user's choice; an unreadable one a failure.
        EXPECT_EQ(import.Import(start), test.message ? 0 : CProjectManager::kDeclined);
        EXPECT_TRUE(NewChildren().empty());
        if (test.message)  // the import's headline naming the file, then why and what to do
            EXPECT_EQ(Shown(), std::vector<QString>{framework::MessageText(IDS_EXCEL_OPEN_FAILED, {bad.string()}) +
                                                    QStringLiteral("\n\n") +
                                                    framework::MessageText(IDS_WORKBOOK_REFUSAL,
                                                                           {framework::MessageText(IDS_WORKBOOK_WHY_NOT_WORKBOOK).toStdString(),
                                                                            framework::MessageText(IDS_WORKBOOK_DO_SAVE_AS).toStdString()})});
        else
            EXPECT_TRUE(Shown().empty());
    }
}

TEST_F(TlAcImport, SkippedCellsAreListedBeforeAnyCaseAndAWorkbookWithNothingMakesNone) {
    // Declining the list makes no case; the list names every cell that cannot be imported.
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDNO};
    Scripted().files.answers = {{QString::fromStdString(SavedBooks().at("TlAcFaults").string())}};
    {
        CExcelTlAcMod import;
        EXPECT_EQ(import.Import(start), CProjectManager::kDeclined);
    }
    EXPECT_TRUE(NewChildren().empty());
    const std::vector<QString> shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    for (const char* cell : {"C2", "B3", "C4", "B6", "A7", "B10"})
        EXPECT_TRUE(shown[0].contains(QString("\"Faults\", cell %1,").arg(cell)) ||
                    shown[0].contains(QString("「Faults」のセル %1").arg(cell)))
            << cell << "\n" << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("B14")) << "the damping row is imported";

    // A workbook without a tag is refused and makes no case.
    Scripted().messages.shown.clear();
    Scripted().files.answers = {{QString::fromStdString(SavedBooks().at("TlAcNothing").string())}};
    {
        CExcelTlAcMod import;
        EXPECT_EQ(import.Import(start), 0);
    }
    EXPECT_TRUE(NewChildren().empty());
    EXPECT_EQ(Shown(), std::vector<QString>{framework::MessageText(IDS_TLAC_NOTHING)});
}

// Each kind of cell another program writes, as a TL value of the import: a
// number is taken exactly; a cell that is no number is listed with the text
// the spreadsheet shows and, for a date, a time, a truth value, a formula
// error or a formula without its result, what it holds; an empty one is
// listed as an empty cell, with no text.
TEST_F(TlAcImport, EachKindOfCellIsTakenOrListedWithWhatItShows) {
    using rawbook::CellRead;
    // All cases stand in one workbook; those whose workbook asks to be
    // recalculated on opening need one of their own (read back as weights).
    std::vector<rawbook::CellCase> cases;
    for (const rawbook::CellCase& c : rawbook::CellCases())
        if (!c.recalculate) cases.push_back(c);
    // One block of the part per band count's worth of cases: where each case stands.
    struct Place {
        int part, band, row;
    };
    int otherPart = -1;
    for (int p = 0; p < project->GetPartCount() && otherPart < 0; ++p)
        if (p != acPart && project->GetPart(p)->commonIndex == -1) otherPart = p;
    ASSERT_GE(otherPart, 0);
    const int bands = project->GetBandCount();
    ASSERT_LE(static_cast<int>(cases.size()), 2 * bands);
    const auto inlineText = [](const std::string& ref, const std::string& text) {
        return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    std::string rows;
    std::vector<Place> places;
    int row = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const int band = static_cast<int>(k) % bands;
        const int part = static_cast<int>(k) < bands ? acPart : otherPart;
        if (band == 0) {
            row += 2;  // an empty row ends the block before
            const std::string r = std::to_string(row);
            rows += "<row r=\"" + r + "\">" + inlineText("A" + r, "#TL") +
                    inlineText("B" + r, project->GetPart(part)->id) + "</row>";
        }
        const std::string r = std::to_string(++row);
        rows += "<row r=\"" + r + "\"><c r=\"B" + r + "\"><v>" + workbook::FormatNumber(F(band)) + "</v></c>" +
                rawbook::XlsxCell(cases[k], "C" + r) + "</row>";
        places.push_back({part, band, row});
    }
    const fs::path file = WorkDir() / "cells.xlsx";
    rawbook::WriteZip(file, rawbook::Xlsx(rawbook::Text("", std::string(rawbook::kSheetHead) + rows + rawbook::kSheetTail),
                                          rawbook::Text("", rawbook::kCellStrings),
                                          rawbook::Text("", rawbook::kCellStyles)));
    std::vector<double> before;
    for (const Place& at : places) before.push_back(start->FindTL()->DataValue(at.band, at.part));
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDYES};
    Scripted().files.answers = {{QString::fromStdString(file.string())}};
    {
        CExcelTlAcMod import;
        ASSERT_TRUE(import.Import(start));
    }
    const std::vector<CProcess*> children = NewChildren();
    ASSERT_EQ(children.size(), 1u);
    const std::vector<QString> shown = Shown();
    ASSERT_FALSE(shown.empty());
    const QString& list = shown[0];
    using Held = workbook::Cell::Held;
    const std::map<Held, int> notes = {{Held::Date, IDS_CELL_HOLDS_DATE},
                                       {Held::Time, IDS_CELL_HOLDS_TIME},
                                       {Held::Boolean, IDS_CELL_HOLDS_BOOLEAN},
                                       {Held::Error, IDS_CELL_HOLDS_ERROR},
                                       {Held::Formula, IDS_CELL_HOLDS_FORMULA},
                                       {Held::Recalculate, IDS_CELL_HOLDS_FORMULA_TO_RECALCULATE}};
    for (size_t k = 0; k < cases.size(); ++k) {
        const rawbook::CellCase& c = cases[k];
        SCOPED_TRACE(c.label);
        const std::string cell = "C" + std::to_string(places[k].row);
        const double tl = children[0]->FindTL()->DataValue(places[k].band, places[k].part);
        const bool listed = list.contains(QString::fromStdString(" " + cell + ",")) ||
                            list.contains(QString::fromStdString(" " + cell + "「"));
        switch (c.read.kind) {
        case CellRead::IsNumber:
            EXPECT_EQ(tl, c.read.value);
            EXPECT_FALSE(listed);
            break;
        case CellRead::IsEmpty:  // listed as an empty cell is, with no text
            EXPECT_EQ(tl, before[k]);
            EXPECT_TRUE(list.contains(framework::MessageText(IDS_TLAC_NOT_A_NUMBER, {std::string("S"), cell, std::string()})));
            break;
        case CellRead::IsRefused: {
            EXPECT_EQ(tl, before[k]);
            QString line = framework::MessageText(IDS_TLAC_NOT_A_NUMBER, {std::string("S"), cell, c.read.text});
            if (const auto note = notes.find(c.read.held); note != notes.end())
                line += " " + framework::MessageText(note->second);
            EXPECT_TRUE(list.contains(line)) << line.toStdString() << "\n" << list.toStdString();
            break;
        }
        }
    }
}

TEST_F(TlAcImport, CancelKeepsTheEarlierCasesAndTheProjectWindowReportsTheFailure) {
    const fs::path file = WriteWorkbook();
    Scripted().files.answers = {{QString::fromStdString(file.string())}};
    auto* view = dynamic_cast<CTRELVAView*>(doc->FirstView());
    ASSERT_NE(view, nullptr);
    MakeCurrent(Case::Calculated);  // the project window imports under the current case
    bool pressed = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        CDlgProgress* progress = CDlgProgress::GetProgress();
        if (pressed || !progress || NewChildren().size() < 2) return;
        if (auto* cancel = framework::FindControlAs<QAbstractButton>(progress, IDCANCEL)) {
            pressed = true;
            // Leaving meanwhile asks about the import and what its cancel
            // leaves (No: it goes on).
            Scripted().messages.answers.push_front(IDNO);
            App().GetMainWnd()->close();
            cancel->click();
        }
    });
    timer.start();
    doc->SetModifiedFlag(false);
    view->OnCmdMsg(1144, nullptr);
    timer.stop();
    ASSERT_TRUE(pressed);
    const std::vector<CProcess*> children = NewChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_TRUE(children[0]->IsCalculated());
    EXPECT_FALSE(children[1]->IsCalculated());
    // The cases kept are the project's: closing asks to save them, and the tree shows them.
    EXPECT_TRUE(doc->IsModified());
    for (CProcess* child : children) EXPECT_NE(view->FindItem(static_cast<int>(child->GetNumber())), nullptr) << child->GetName();
    const std::vector<QString> shown = Shown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[shown.size() - 3], framework::MessageText(IDS_LEAVE_DURING_TLAC_IMPORT));
    EXPECT_EQ(shown[shown.size() - 2], framework::MessageText(2149));
    EXPECT_EQ(shown.back(), framework::MessageText(2151));
    EXPECT_EQ(CDlgProgress::GetProgress(), nullptr);
}

// From the project window: the file dialog cancelled, or No at the list of
// cells that cannot be imported, is the user's choice: no case, no failure
// message, the document not marked modified. A workbook that cannot be read
// or holds nothing to import is still reported as a failure.
TEST_F(TlAcImport, TheUsersNoOrCancelIsNoFailureWhileAnUnusableWorkbookIs) {
    auto* view = dynamic_cast<CTRELVAView*>(doc->FirstView());
    ASSERT_NE(view, nullptr);
    MakeCurrent(Case::Calculated);
    const fs::path broken = WorkDir() / "broken-from-window.xlsx";
    std::ofstream(broken) << "not a workbook";
    const auto file = [](const fs::path& path) { return QStringList{QString::fromStdString(path.string())}; };
    struct Row {
        const char* what;
        QStringList chosen;
        std::deque<int> answers;  // after Yes at the new-case question
        bool failed;
    };
    const Row rows[] = {
        {"file dialog cancelled", {}, {}, false},
        {"No at the skipped cells", file(SavedBooks().at("TlAcFaults")), {IDNO}, false},
        {"no workbook", file(broken), {}, true},
        {"nothing to import", file(SavedBooks().at("TlAcNothing")), {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scripted().messages.shown.clear();
        Scripted().messages.answers = {IDYES};
        Scripted().messages.answers.insert(Scripted().messages.answers.end(), row.answers.begin(), row.answers.end());
        Scripted().files.answers = {row.chosen};
        doc->SetModifiedFlag(false);
        view->OnCmdMsg(1144, nullptr);
        EXPECT_TRUE(NewChildren().empty());
        EXPECT_FALSE(doc->IsModified());
        const std::vector<QString> shown = Shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back() == framework::MessageText(2151), row.failed) << shown.back().toStdString();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), framework::MessageText(2151)), row.failed ? 1 : 0);
    }
}

// The project window saves the project after an import; when another program
// wrote the file meanwhile the save asks first, and Cancel there keeps the
// calculated cases in the open project, marked modified, the file as the
// other program left it, and says that the project was not saved (never that
// the operation completed as if it had been).
TEST_F(TlAcImport, CancelAtTheSaveQuestionKeepsTheCasesAndSaysTheProjectWasNotSaved) {
    const fs::path file = WriteWorkbook();
    Scripted().files.answers = {{QString::fromStdString(file.string())}};
    auto* view = dynamic_cast<CTRELVAView*>(doc->FirstView());
    ASSERT_NE(view, nullptr);
    MakeCurrent(Case::Calculated);
    const std::string project = doc->GetPathName().toStdString();
    std::ofstream(project, std::ios::binary | std::ios::app) << "another program";
    // A new case from the current one: Yes; the cells that will be skipped: Yes; the save: Cancel.
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDYES, IDYES, IDCANCEL};
    doc->SetModifiedFlag(false);
    view->OnCmdMsg(1144, nullptr);
    const std::vector<CProcess*> children = NewChildren();
    ASSERT_EQ(children.size(), 3u);
    for (CProcess* child : children) EXPECT_TRUE(child->IsCalculated()) << child->GetName();
    EXPECT_TRUE(doc->IsModified());
    const std::vector<QString> shown = Shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_TRUE(shown[shown.size() - 2].contains(QStringLiteral("was changed by another program")));
    EXPECT_EQ(shown.back(), framework::MessageText(IDS_DONE_NOT_SAVED));
    std::ifstream in(project, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(bytes.ends_with("another program")) << "the project was written";
}

// --- language switch -----------------------------------------------------------

class ToolDialogLanguage : public DialogsIv {
protected:
    void TearDown() override {
        dialogs::CloseAllToolDialogs();
        App().SetLanguage(9);
        DialogsIv::TearDown();
    }
    // What the user reads in a dialog: its title, the visible labels, buttons,
    // group boxes and list items, and the headings of its grids and lists.
    static std::vector<std::string> ShownTexts(QWidget& dialog) {
        QStringList texts{"title: " + dialog.windowTitle()};
        AppendShownTexts(dialog, texts, [&](QWidget& w, const QString& at) {
            if (auto* tree = qobject_cast<QTreeWidget*>(&w))
                for (int c = 0; c < tree->columnCount(); ++c) texts << at + tree->headerItem()->text(c);
            else if (auto* table = qobject_cast<QTableWidget*>(&w))
                for (int c = 0; c < table->columnCount(); ++c)
                    if (QTableWidgetItem* heading = table->horizontalHeaderItem(c)) texts << at + heading->text();
        });
        return Utf8(texts);
    }
    // The rows below the headings of the dialog's grid: what the program
    // filled in and the user typed.
    static std::vector<std::string> GridRows(QWidget& dialog) {
        std::vector<std::string> rows;
        if (auto* grid = dialog.findChild<grid::GridView*>())
            for (int r = 1; r <= grid->GetRowCount(); ++r)
                for (int c = 0; c <= grid->GetColCount(); ++c) rows.push_back(grid->GetValue(r, c).toStdString());
        return rows;
    }
    // Opens a tool dialog the way `open` does and returns its instance.
    template <class T>
    static std::function<QWidget*()> Opened(std::function<void()> open) {
        return [open] {
            open();
            return static_cast<QWidget*>(T::Instance());
        };
    }
    // Grabs a dialog to TRELVA_SCREENSHOT_DIR when it names a folder.
    static void Picture(QWidget& dialog, const std::string& name) {
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png"));
    }
};

TEST_F(ToolDialogLanguage, AnOpenToolDialogShowsTheTextsOfOneOpenedInTheNewLanguageAndKeepsItsState) {
    struct Dialog {
        std::string name;
        // Opens the dialog as the program does and returns it.
        std::function<QWidget*()> open;
        // What the user does in it before the switch (none: nothing).
        std::function<void(QWidget&)> use;
    };
    const std::vector<Dialog> dialogs = {
        {"mod-parts-panels",
         Opened<CDlgModPartsList>([&] { shell::Dialogs().OpenModPartsList(Owner(), Process(Case::Calculated)); }),
         [](QWidget& w) { static_cast<CDlgModPartsList&>(w).OnKindPanel(); }},
        {"total-result",
         Opened<CDlgTotalResult>(
             [&] { shell::Dialogs().OpenTotalResult(Owner(), Process(Case::Base), Process(Case::Calculated)); }),
         [](QWidget& w) { static_cast<CDlgTotalResult&>(w).OnModeChange(1); }},
        {"parts-weight",
         Opened<CDlgPartsWeight>([&] { shell::Dialogs().OpenPartsWeight(nullptr); }),
         // An edit not stored yet.
         [](QWidget& w) { Type(static_cast<CDlgPartsWeight&>(w).Grid(), 1, 3, "0.37"); }},
        {"st-parts-weight",
         Opened<CDlgStPartsWeight>([&] { shell::Dialogs().OpenStPartsWeight(nullptr); }), nullptr},
        {"leak-weight",
         Opened<CDlgLeakWeight>([&] { shell::Dialogs().OpenLeakWeight(nullptr); }), nullptr},
        {"leak-weight-of-case",
         Opened<CDlgLeakWeight>([&] { shell::Dialogs().OpenLeakWeight(Process(Case::Calculated)); }), nullptr},
        {"target-cavity-weight",
         Opened<CDlgTargetCavityWeight>([&] { shell::Dialogs().OpenTargetCavityWeight(nullptr); }), nullptr},
        {"parts-groups",
         Opened<CDlgSetPartsGroup>([&] { shell::Dialogs().OpenSetPartsGroup(*doc, true); }), nullptr},
        {"calc-parts",
         Opened<CDlgSelCalcParts>([&] { shell::Dialogs().OpenSelCalcParts(*doc); }), nullptr},
        {"subsystem-picker",
         [&]() -> QWidget* {
             ::CDlgSelectSubsystem* picker = ::CDlgSelectSubsystem::OpenDialog(Owner());
             if (picker) picker->SetListType(1);
             return picker;
         },
         nullptr},
    };
    const auto openUsed = [](const Dialog& d) {
        QWidget* w = d.open();
        if (w && d.use) d.use(*w);
        QApplication::processEvents();
        return w;
    };
    const auto closeAll = [] {
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (const Dialog& d : dialogs) {
        ASSERT_TRUE(App().SetLanguage(17));
        QWidget* fresh = openUsed(d);
        ASSERT_NE(fresh, nullptr) << d.name;
        const std::vector<std::string> japanese = ShownTexts(*fresh);
        closeAll();
        ASSERT_TRUE(App().SetLanguage(9));
        QWidget* w = openUsed(d);
        ASSERT_NE(w, nullptr) << d.name;
        const std::vector<std::string> english = ShownTexts(*w);
        const std::vector<std::string> rows = GridRows(*w);
        const bool modified = doc->IsModified();

        ASSERT_TRUE(App().SetLanguage(17));
        QApplication::processEvents();
        Picture(*w, d.name + "-switched-jpn");
        EXPECT_EQ(Differences(ShownTexts(*w), japanese), std::vector<std::string>()) << d.name << " in Japanese";
        EXPECT_EQ(GridRows(*w), rows) << d.name;
        EXPECT_EQ(doc->IsModified(), modified) << d.name;

        ASSERT_TRUE(App().SetLanguage(9));
        QApplication::processEvents();
        EXPECT_EQ(Differences(ShownTexts(*w), english), std::vector<std::string>()) << d.name << " in English";
        EXPECT_EQ(GridRows(*w), rows) << d.name;
        closeAll();
    }
}

// --- screenshots ---------------------------------------------------------------

class Screens : public DialogsIv {
protected:
    void SetUp() override {
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
        folder = QString::fromLocal8Bit(dir);
        DialogsIv::SetUp();
    }
    void Save(QWidget& w, const QString& name) {
        QApplication::processEvents();
        ASSERT_TRUE(w.grab().save(folder + "/" + name + ".png"));
    }
    void Grab(const QString& suffix) {
        project->m_InputKinds = {2, 0, 3};
        project->m_AveMatrix[0][1] = 0.5;
        Scripted().modals.script = [&](QDialog& d) {
            if (auto* kinds = dynamic_cast<CDlgRealIpSetting*>(&d)) {
                Save(*kinds, "input-kinds" + suffix);
                return IDCANCEL;
            }
            auto& dlg = dynamic_cast<CDlgAveMethod&>(d);
            Save(dlg, "averaging-method" + suffix);
            dlg.OnRealIpSetting();
            return IDCANCEL;
        };
        shell::Dialogs().ChooseAveragingMethod(Owner());
        shell::Dialogs().OpenModPartsList(Owner(), Process(Case::Calculated));
        CDlgModPartsList& list = *CDlgModPartsList::Instance();
        Save(list, "mod-parts-cavities" + suffix);
        list.OnKindPanel();
        Save(list, "mod-parts-panels" + suffix);
        list.OnKindLeak();
        Save(list, "mod-parts-leaks" + suffix);
        shell::Dialogs().OpenTotalResult(Owner(), Process(Case::Base), Process(Case::Calculated));
        CDlgTotalResult& total = *CDlgTotalResult::Instance();
        total.OnModeChange(3);
        total.OnSelect1(0);
        total.OnSelect2(0);
        Save(total, "total-result" + suffix);
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString folder;
};

TEST_F(Screens, DialogsInBothLanguages) {
    Grab("");
    App().SetLanguage(17);
    Grab("-jpn");
    App().SetLanguage(9);
}

// A window as the user sees it with the tooltip a hover at `at` (in the
// anchor's coordinates) shows.
void SaveWithToolTip(QWidget& window, QWidget& anchor, QPoint at, const QString& tip, const QString& path) {
    ASSERT_FALSE(tip.isEmpty()) << path.toStdString();
    // What the window still has to do (an activation, a focus change) would close the tooltip.
    QTest::qWait(200);
    QToolTip::showText(anchor.mapToGlobal(at), tip, &anchor);
    QApplication::processEvents();
    ASSERT_TRUE(QToolTip::isVisible()) << path.toStdString();
    QPixmap shot = window.grab();
    {
        // Below and right of the pointer, as the desktop places it (the
        // offscreen screen is too small to place it there itself).
        QPainter painter(&shot);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) {
                QPoint corner = anchor.mapTo(&window, at) + QPoint(2, 16);
                corner.setX(std::min(corner.x(), shot.width() - w->width()));
                painter.drawPixmap(corner, w->grab());
            }
    }
    QToolTip::hideText();
    // The next tooltip is a new one, not this one fading out.
    QTest::qWait(500);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(shot.save(path));
}

// The question before a negative averaging factor is stored, the message of
// the models' export, the two averages' tooltips (project window and per-part
// SPL window over 500-8000 Hz) and the weight grids' "f", in both languages.
TEST_F(Screens, QuestionsMessagesAndTooltipsInBothLanguages) {
    CTRELVAView* view = dynamic_cast<CTRELVAView*>(doc->FirstView());
    ASSERT_NE(view, nullptr);
    CProcess* calculated = Process(Case::Calculated);
    CVmVecFunc* partsWeight = project->GetPartsWeight();
    const std::vector<double> flat = [&] {
        std::vector<double> v;
        for (int b = 0; b < partsWeight->GetDataCount(); ++b) v.push_back(partsWeight->DataValue(b, 0));
        return v;
    }();
    framework::MainFrame* main = App().GetMainWnd();
    main->resize(1280, 800);
    main->show();
    for (const auto& [language, suffix] : {std::pair{9, QString("-eng")}, std::pair{17, QString("-jpn")}}) {
        ASSERT_TRUE(App().SetLanguage(language));
        view = dynamic_cast<CTRELVAView*>(doc->FirstView());
        Scripted().messages.shown.clear();
        Scripted().modals.script = [&](QDialog& d) {
            auto& dlg = dynamic_cast<CDlgAveMethod&>(d);
            Type(dlg.Grid(), 1, 3, "-2");
            Scripted().messages.answers = {IDNO};
            dlg.Item<QAbstractButton>(IDOK)->click();
            Save(dlg, "negative-factor-back-at-the-cell" + suffix);
            return IDCANCEL;
        };
        shell::Dialogs().ChooseAveragingMethod(Owner());
        ASSERT_EQ(Scripted().messages.shown.size(), 1u);
        ASSERT_TRUE(shelltest::SaveMessagePicture(Scripted().messages.shown[0], folder + "/negative-factor-question" + suffix + ".png"));

        project->SetCurrentProcessId(static_cast<unsigned>(calculated->GetNumber()));
        doc->UpdateAllViews(nullptr, 9216);
        Scripted().messages.shown.clear();
        Scripted().messages.answers = {IDYES};
        view->OnExportModels();
        ASSERT_EQ(Scripted().messages.shown.size(), 2u);
        ASSERT_TRUE(shelltest::SaveMessagePicture(Scripted().messages.shown[1], folder + "/export-models-message" + suffix + ".png"));

        // 500 to 8000 Hz in the project window and the per-part SPL window.
        const auto band = [&](double hz) {
            for (int b = 0; b < project->GetBandCount(); ++b)
                if (project->GetFrequency(b) == hz) return b;
            return -1;
        };
        const int lo = band(500.0), hi = band(8000.0);
        ASSERT_GE(lo, 0);
        ASSERT_GT(hi, lo);
        auto* from = view->Item<QComboBox>(1108);
        auto* to = view->Item<QComboBox>(1109);
        from->setCurrentIndex(from->findData(lo));
        to->setCurrentIndex(to->findData(hi));
        view->OnBandRangeChanged();
        QTreeWidget* tree = view->Tree();
        QTreeWidgetItem* item = view->FindItem(calculated->GetNumber());
        ASSERT_NE(item, nullptr);
        tree->setCurrentItem(item);
        view->OnTreeSelChanged();
        std::printf("project window %s..%s Hz: tree %s, readout %s\n", qPrintable(from->currentText()),
                    qPrintable(to->currentText()), qPrintable(item->text(1)), qPrintable(view->GetDlgItemText(1147)));
        const QPoint cell(tree->columnViewportPosition(1) + 20, tree->visualItemRect(item).center().y());
        SaveWithToolTip(*main, *tree->viewport(), cell, item->toolTip(1), folder + "/spl-change-tooltip" + suffix + ".png");

        framework::Document* parts = App().OpenSingletonWindow(IDR_PARTSSPL);
        ASSERT_NE(parts, nullptr);
        auto* frame = dynamic_cast<CResultFrame*>(parts->FirstFrame());
        auto* partsFrom = frame->findChild<QComboBox*>(QStringLiteral("1108"));
        auto* partsTo = frame->findChild<QComboBox*>(QStringLiteral("1109"));
        ASSERT_TRUE(partsFrom && partsTo);
        partsFrom->setCurrentIndex(partsFrom->findData(lo));
        partsTo->setCurrentIndex(partsTo->findData(hi));
        dynamic_cast<CPartsSPLGraphFrame*>(frame)->OnSelectBand();
        auto* table = dynamic_cast<CTRELVATableView*>(frame->GetTableView());
        grid::GridView& g = table->Grid();
        std::printf("per-part SPL %s..%s Hz: [Total] %s %s %s\n", qPrintable(g.GetValue(0, 3)), qPrintable(g.GetValue(0, 5)),
                    qPrintable(g.GetValue(1, 3)), qPrintable(g.GetValue(1, 4)), qPrintable(g.GetValue(1, 5)));
        QTableView* cellView = g.ViewShowingCell(1, 2);
        SaveWithToolTip(*main, *cellView->viewport(), cellView->visualRect(g.Model().index(1, 2)).center(),
                        g.Model().data(g.Model().index(1, 2), Qt::ToolTipRole).toString(),
                        folder + "/parts-spl-total-tooltip" + suffix + ".png");
        parts->OnCloseDocument();

        for (int b = 0; b < partsWeight->GetDataCount(); ++b) partsWeight->DataValue(b, 0) = 0.5 + 0.1 * b;
        shell::Dialogs().OpenPartsWeight(nullptr);
        auto* weights = CDlgPartsWeight::Instance();
        ASSERT_NE(weights, nullptr);
        grid::GridView& wg = weights->Grid();
        int fr = 0, fc = 0;
        for (int r = 1; r <= wg.GetRowCount() && !fr; ++r)
            for (int c = 1; c <= wg.GetColCount(); ++c)
                if (wg.GetValue(r, c) == "f") {
                    fr = r;
                    fc = c;
                    break;
                }
        ASSERT_GT(fr, 0) << "no weight differs by band";
        QTableView* fView = wg.ViewShowingCell(fr, fc);
        SaveWithToolTip(*weights, *fView->viewport(), fView->visualRect(wg.Model().index(fr, fc)).center(),
                        wg.Model().data(wg.Model().index(fr, fc), Qt::ToolTipRole).toString(),
                        folder + "/weight-f-tooltip" + suffix + ".png");
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int b = 0; b < partsWeight->GetDataCount(); ++b) partsWeight->DataValue(b, 0) = flat[static_cast<size_t>(b)];
    }
    ASSERT_TRUE(App().SetLanguage(9));
    main->hide();
}

}  // namespace
}  // namespace wintest
