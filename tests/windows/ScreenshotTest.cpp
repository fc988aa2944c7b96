// Pictures of the result windows on the sample, Base alone and with the calculated
// case, in English and Japanese, for a person to look at: written only when
// TRELVA_SCREENSHOT_DIR names a folder (nothing is checked here).

#include "WindowsWorld.h"

#include "model/CProcess.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/MainFrame.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADataDoc.h"
#include "shell/CTRELVADoc.h"
#include "engine/project/CProjectManager.h"
#include "model/CTRELVAProject.h"
#include "windows/results/CACDataGraphDoc.h"
#include "windows/results/CILDataGraphDoc.h"
#include "windows/results/CLWDataGraphDoc.h"
#include "platform/grid/GridView.h"
#include "windows/base/CResultFrame.h"
#include "windows/base/CRowFrame.h"
#include "windows/base/CTRELVAGraphView.h"
#include "windows/base/CTRELVATableView.h"
#include "windows/parts/CPartsTlAcGraphFrame.h"
#include "model/ProjectTypes.h"
#include "platform/graph/GraphControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSet>
#include <qcustomplot.h>

#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace wintest {
namespace {

class Screenshots : public WindowTest {
protected:
    void SetUp() override
    {
        // Reads the variable before WindowTest::SetUp, so a run without it skips without building
        // the base fixture; an empty value counts as unset, and `folder` then stays empty, which
        // TearDown reads as "this test did not run".
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
        folder = QString::fromLocal8Bit(dir);
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        // Only a test that ran can have switched languages; this puts back language 9, the one
        // saved with the tag "en", so the next test starts in it.
        if (!folder.isEmpty()) App().SetLanguage(9);
        WindowTest::TearDown();
    }
    // Pending events are processed first so queued layout and repaints reach the grab; the picture
    // goes to folder/name.png. A failed write is a fatal failure that leaves only Save, so the
    // calling test goes on to its next picture.
    void Save(QWidget* w, const QString& name)
    {
        QApplication::processEvents();
        ASSERT_TRUE(w->grab().save(folder + "/" + name + ".png"));
    }
    QString folder;
};

TEST_F(Screenshots, TlWindow)
{
    // The group the calculated case changed most.
    const CVmUnfixVecFunc* base = Process(Case::Base)->FindTL();
    const CVmUnfixVecFunc* changed = Process(Case::Calculated)->FindTL();
    int group = 0;
    double most = -1;
    for (int g = 0; g < changed->GetSubsystemCount(); ++g)
        for (int b = 0; b < changed->GetDataCount(); ++b)
            if (std::abs(changed->DataValue(b, g) - base->DataValue(b, g)) > most) {
                most = std::abs(changed->DataValue(b, g) - base->DataValue(b, g));
                group = g;
            }
    framework::MainFrame* main = App().GetMainWnd();
    // A fixed size, so pictures from one run to the next match in layout.
    main->resize(1280, 800);
    main->show();
    // Language 9 is saved as "en" and 17 as "ja"; a refused switch stops the test before any
    // picture of the wrong language.
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        MakeCurrent(Case::Base);
        framework::Document* tl = App().OpenDataWindow(IDR_TLDATA, group);
        ASSERT_NE(tl, nullptr);
        Save(main, "tl-base-" + tag);
        // The window opened with Base current is not reopened: the second picture shows that same
        // window after the calculated case becomes current.
        MakeCurrent(Case::Calculated);
        Save(main, "tl-calculated-" + tag);
        // Closed for each language, so the next pass opens a fresh window in the new language.
        tl->OnCloseDocument();
    }
    main->hide();
}

// The AC, IL, ST(In)-panel TL, dissipation and leak windows with the
// calculated case current (the leak window in both modes), in English and
// Japanese.
TEST_F(Screenshots, ResultWindowsII)
{
    int cavity = -1;
    // Every cavity is compared, so when names repeat the last match wins; no match leaves -1 and
    // the assertion below stops the test.
    for (int c = 0; c < project->GetCavityCount(); ++c)
        if (project->GetCavity(c)->name == "Front Cabin-C") cavity = c;
    ASSERT_GE(cavity, 0);
    std::vector<int> plates, groups;
    // At least one pair is required; the first entries of both vectors are used together as one
    // pair below.
    ASSERT_GT(CProjectManager(project).GetPlateGroupPairs(plates, groups, 0), 0);
    framework::MainFrame* main = App().GetMainWnd();
    main->resize(1280, 800);
    main->show();
    // Made current once, for both languages and every window below.
    MakeCurrent(Case::Calculated);
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        CACDataGraphDoc* ac = OpenAc(0, cavity);
        ASSERT_NE(ac, nullptr);
        Save(main, "ac-calculated-" + tag);
        CILDataGraphDoc* il = OpenIl(0, cavity);
        ASSERT_NE(il, nullptr);
        Save(main, "il-calculated-" + tag);
        framework::Document* st = App().OpenStTlDataWindow(groups.front(), plates.front());
        ASSERT_NE(st, nullptr);
        Save(main, "sttl-calculated-" + tag);
        framework::Document* panel = App().OpenDlfDataWindow(IDR_PANELDATA, 0);
        ASSERT_NE(panel, nullptr);
        Save(main, "panel-calculated-" + tag);
        framework::Document* sip = App().OpenDlfDataWindow(IDR_SIPDATA, plates.front());
        ASSERT_NE(sip, nullptr);
        Save(main, "sip-calculated-" + tag);
        // The cast is null both when no window opens and when the document is of another kind, so
        // either stops the test here.
        auto* lw = dynamic_cast<CLWDataGraphDoc*>(App().OpenDataWindow(IDR_LWDATA, 0));
        ASSERT_NE(lw, nullptr);
        Save(main, "leak-width-calculated-" + tag);
        // Routed while the leak window is open, so the next picture shows that window in its other
        // mode.
        App().RouteCommand(IDC_LEAK_TL);
        Save(main, "leak-tl-calculated-" + tag);
        // All six are closed before the project window's picture, so it shows with no result
        // window open.
        for (framework::Document* d : std::initializer_list<framework::Document*>{ac, il, st, panel, sip, lw})
            d->OnCloseDocument();
        // The comparison labels of the power contribution and the target editor
        // ("Target-[n]"), and the project window's readout, with the case current.
        Save(main, "project-window-calculated-" + tag);
        // Key -1, which SplWindows saves under the name "total".
        framework::Document* pc = App().OpenDataWindow(IDR_PCDATA, -1);
        ASSERT_NE(pc, nullptr);
        Save(main, "pc-total-calculated-" + tag);
        framework::Document* target = App().OpenSingletonWindow(IDR_TARGETSPL);
        ASSERT_NE(target, nullptr);
        Save(main, "target-calculated-" + tag);
        target->OnCloseDocument();
        pc->OnCloseDocument();
    }
    main->hide();
}


// A case name longer than the graph's legend row has room for, in a narrow
// main window: the legend takes a second row.
TEST_F(Screenshots, LongCaseNameInTheLegend)
{
    MakeCurrent(Case::Calculated);
    // Set after the case is made current and kept for both languages, so both pictures carry the
    // long name.
    Process(Case::Calculated)->SetName("[1]Auto Ac(TL) and St (Leak Width) after the seats and the doors were optimised");
    framework::MainFrame* main = App().GetMainWnd();
    // Narrower than the 1280 x 800 of the other tests, so the legend row runs short of room for
    // the name.
    main->resize(1000, 700);
    main->show();
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        framework::Document* tl = App().OpenDataWindow(IDR_TLDATA, 0);
        ASSERT_NE(tl, nullptr);
        Save(main, "tl-long-case-name-" + tag);
        tl->OnCloseDocument();
    }
    main->hide();
}

TEST_F(Screenshots, SplWindows)
{
    framework::MainFrame* main = App().GetMainWnd();
    main->resize(1280, 800);
    main->show();
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        MakeCurrent(Case::Base);
        framework::Document* parts = App().OpenSingletonWindow(IDR_PARTSSPL);
        ASSERT_NE(parts, nullptr);
        Save(main, "partsspl-base-" + tag);
        MakeCurrent(Case::Calculated);
        Save(main, "partsspl-calculated-" + tag);
        parts->OnCloseDocument();
        framework::Document* spl = App().OpenSingletonWindow(IDR_SPLDATA);
        ASSERT_NE(spl, nullptr);
        Save(main, "spl-calculated-" + tag);
        spl->OnCloseDocument();
        // The Japanese pass ends after the SPL pictures; power contribution and the edited target
        // are taken in English only.
        if (language == 17) continue;
        // Key -1 is saved as "pc-total-…" and 0 as "pc-part-…".
        for (int key : {-1, 0}) {
            framework::Document* pc = App().OpenDataWindow(IDR_PCDATA, key);
            ASSERT_NE(pc, nullptr);
            Save(main, QStringLiteral("pc-%1-").arg(key < 0 ? QStringLiteral("total") : QStringLiteral("part")) + tag);
            pc->OnCloseDocument();
        }
        // Base is current again before the target editor opens, unlike the calculated case the SPL
        // picture was taken with.
        MakeCurrent(Case::Base);
        framework::Document* target = App().OpenSingletonWindow(IDR_TARGETSPL);
        ASSERT_NE(target, nullptr);
        auto* frame = dynamic_cast<CResultFrame*>(target->FirstFrame());
        auto* table = dynamic_cast<CTRELVATableView*>(frame->GetTableView());
        // The value is written straight into cell (6, 4), then CellEdited is emitted by hand for
        // that cell, so what listens to a user's edit runs on it before the picture.
        table->Grid().SetValue(6, 4, "-3");
        emit table->Grid().CellEdited(6, 4);
        Save(main, "target-edited-" + tag);
        target->OnCloseDocument();
    }
    main->hide();
}

TEST_F(Screenshots, PartsTlAcWindows)
{
    framework::MainFrame* main = App().GetMainWnd();
    main->resize(1400, 900);
    main->show();
    // Clicks each listed row box that is visible, whatever its state; a click toggles, so a row
    // that was already on would go off.
    auto checkAll = [](framework::Document* doc) {
        auto* frame = dynamic_cast<CRowFrame*>(doc->FirstFrame());
        for (int id : {IDC_ROW_IL, IDC_ROW_LEAK, IDC_ROW_SIP_DLF, IDC_ROW_PANEL_DLF})
            if (auto* box = qobject_cast<QAbstractButton*>(frame->BarControl(id)); box && box->isVisible())
                box->click();
    };
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        MakeCurrent(Case::Base);
        framework::Document* tlac = App().OpenSingletonWindow(IDR_PARTSTLAC);
        ASSERT_NE(tlac, nullptr);
        // The child frame is maximised inside the main window before the grab, so the rows have
        // the room the frame can give.
        tlac->FirstFrame()->showMaximized();
        Save(main, "partstlac-base-" + tag);
        tlac->OnCloseDocument();
        MakeCurrent(Case::Calculated);
        // Set before the window is reopened, so it opens with the calculated case and this setting
        // in place.
        Process(Case::Calculated)->SetExcludeLeaks(0);
        tlac = App().OpenSingletonWindow(IDR_PARTSTLAC);
        ASSERT_NE(tlac, nullptr);
        tlac->FirstFrame()->showMaximized();
        checkAll(tlac);
        Save(main, "partstlac-calculated-" + tag);
        tlac->OnCloseDocument();
        framework::Document* damp = App().OpenSingletonWindow(IDR_PARTSTLDAMP);
        ASSERT_NE(damp, nullptr);
        damp->FirstFrame()->showMaximized();
        checkAll(damp);
        Save(main, "partstldamp-calculated-" + tag);
        damp->OnCloseDocument();
    }
    main->hide();
}

// The per-part windows with every pane on, at the program's own window size,
// after the automatic case and after a manual case made from it, in English
// and Japanese: what a reader needs at a glance. Pictures are written when
// TRELVA_SCREENSHOT_DIR names a folder; the checks run always.
class PartsWindowsAtAGlance : public WindowTest {
protected:
    // The bottom axis's tick labels as a map from tick position to text. An axis whose ticker is
    // not a text ticker gives an empty map, and the label checks below then find nothing to test.
    static QMap<double, QString> DrawnLabels(graph::GraphControl& g)
    {
        auto ticker = g.Plot()->axisRect()->axis(QCPAxis::atBottom)->ticker().dynamicCast<QCPAxisTickerText>();
        return ticker ? ticker->ticks() : QMap<double, QString>();
    }

    // Every checked row of a per-part window.
    void ExpectReadable(CPartsRowsFrame* frame)
    {
        // Only checked rows are examined; a row that is off has no pane to read.
        for (int row = 0; row < frame->GetRowCount(); ++row) {
            if (!frame->IsRowChecked(row)) continue;
            SCOPED_TRACE(testing::Message() << "row " << row);
            // The table's columns are all in view: nothing to scroll sideways.
            auto* table = dynamic_cast<CTRELVATableView*>(frame->GetTable(row));
            ASSERT_NE(table, nullptr);
            // A maximum of 0 means the horizontal scroll bar has no range: every column fits in
            // the table's width.
            EXPECT_EQ(table->Grid().horizontalScrollBar()->maximum(), 0);

            auto* view = dynamic_cast<CTRELVAGraphView*>(frame->GetGraph(row));
            ASSERT_TRUE(view && view->Graph());
            graph::GraphControl& g = *view->Graph();
            const graph::PropertyStore& store = g.Properties();
            const int points = store.GetInt(graph::prop::PointCount);
            // Every bar tells its part apart.
            QSet<QString> labels;
            for (int p = 0; p < points; ++p) labels.insert(store.GetTextElement(graph::prop::PointLabels, p));
            // The set drops duplicates, so equal sizes mean every label is distinct: 12 points
            // with "Door" twice give 11 and fail.
            EXPECT_EQ(labels.size(), points);
            // Drawn labels never run into each other, and a label cut short
            // means the bars were already down to their least height.
            const QFontMetrics metrics(g.Plot()->axisRect()->axis(QCPAxis::atBottom)->tickLabelFont());
            // The width of one bar's slot; max(points, 1) keeps zero points from dividing by zero.
            // Example: a 600 px plot area with 20 points gives 30 px.
            const double slot = g.PlotArea(0).width() / static_cast<double>(std::max(points, 1));
            // A label rotation other than 0 counts as upright labels; only those must be spaced by
            // at least one line height.
            const bool upright = g.Plot()->axisRect()->axis(QCPAxis::atBottom)->tickLabelRotation() != 0.0;
            // Far below any tick, so the first label always passes the spacing check.
            double last = -1e9;
            for (auto it = DrawnLabels(g).cbegin(); it != DrawnLabels(g).cend(); ++it) {
                // Empty labels are not drawn and leave `last` where it was.
                if (it.value().isEmpty()) continue;
                if (upright) {
                    // The gap is the tick distance times the slot width. Example: ticks 3 and 5
                    // with 30 px slots give 60 px against a font height of, say, 15 px.
                    EXPECT_GE((it.key() - last) * slot, metrics.height() - 0.5) << it.key();
                }
                last = it.key();
                // U+2026 is the ellipsis that marks a shortened label; then the plot area must be
                // no higher than 75 px.
                if (it.value().contains(QChar(0x2026))) {
                    EXPECT_LE(g.PlotArea(0).height(), 75) << it.value().toStdString();
                }
            }
            // Hovering a bar names it whole.
            for (int p = 0; p < points; ++p) {
                float y = 0;
                // Points with no first-series value, or with y equal to -307, are skipped and not
                // hovered.
                if (!store.GetFloatCell(graph::prop::YData, 0, p, y) || y == -307.0f) continue;
                QCPAxisRect* rect = g.Plot()->axisRect();
                // Aims one pixel left of the bar's x position and halfway up its value, inside the
                // bar itself.
                const QPoint at(static_cast<int>(rect->axis(QCPAxis::atBottom)->coordToPixel(p)) - 1,
                                static_cast<int>(rect->axis(QCPAxis::atLeft)->coordToPixel(y / 2.0)));
                const QString tip = g.ToolTipAt(at);
                if (tip.isEmpty()) continue;  // a bar too low to point at
                // The tip must begin with the point's whole label followed by a line break, so a
                // shortened axis label can still be read in full.
                EXPECT_TRUE(tip.startsWith(store.GetTextElement(graph::prop::PointLabels, p) + "\n"))
                    << p << ": " << tip.toStdString();
            }
        }
    }
};

TEST_F(PartsWindowsAtAGlance, EveryPaneShowsWholeColumnsAndTellsEveryPartApart)
{
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    // With the variable unset the folder stays empty: no pictures are written, but every check
    // still runs.
    const QString folder = dir && *dir ? QString::fromLocal8Bit(dir) : QString();
    framework::MainFrame* main = App().GetMainWnd();
    // 1200 x 820, the size ScreenFit gives the main window on a screen large enough.
    main->resize(1200, 820);
    main->show();
    MakeCurrent(Case::Calculated);
    Process(Case::Calculated)->SetExcludeLeaks(0);
    for (const char* which : {"auto", "manual"}) {
        if (std::string(which) == "manual") {
            // The manual case is made from the calculated one and must become current; it stays
            // current for both languages and both templates of this pass.
            ASSERT_NE(doc->AddManualProcess(Process(Case::Calculated), 0), nullptr);
            ASSERT_EQ(project->GetProcess(PROC_CURRENT)->GetKind(), ET_PROCESS_MANUAL_TL);
        }
        for (int language : {9, 17}) {
            ASSERT_TRUE(App().SetLanguage(language));
            for (int templateId : {IDR_PARTSTLAC, IDR_PARTSTLDAMP}) {
                // For example "parts-tlac-manual-ja".
                const QString name = QStringLiteral("parts-%1-%2-%3")
                                         .arg(templateId == IDR_PARTSTLAC ? "tlac" : "tldamp", which,
                                              language == 9 ? "en" : "ja");
                SCOPED_TRACE(name.toStdString());
                framework::Document* parts = App().OpenSingletonWindow(templateId);
                ASSERT_NE(parts, nullptr);
                auto* frame = dynamic_cast<CPartsRowsFrame*>(parts->FirstFrame());
                ASSERT_NE(frame, nullptr);
                // Only unchecked boxes are clicked, so every row ends up on whatever its state was
                // when the window opened.
                for (int row = 0; row < frame->GetRowCount(); ++row)
                    if (auto* box = qobject_cast<QAbstractButton*>(frame->BarControl(frame->RowBox(row)));
                        box && !box->isChecked())
                        box->click();
                QApplication::processEvents();
                // Exactly four rows are expected, all of them checked, before the readability
                // checks.
                ASSERT_EQ(frame->GetRowCount(), 4);
                for (int row = 0; row < 4; ++row) EXPECT_TRUE(frame->IsRowChecked(row)) << row;
                ExpectReadable(frame);
                if (!folder.isEmpty()) {
                    // EXPECT rather than ASSERT, so a failed write still lets the window close and
                    // the loop go on.
                    EXPECT_TRUE(main->grab().save(folder + "/" + name + ".png"));
                }
                parts->OnCloseDocument();
            }
        }
    }
    // This fixture has no TearDown, so the language is put back here; a fatal failure above leaves
    // it switched.
    App().SetLanguage(9);
    main->hide();
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

// The figures of docs/performance.md: opening the TL window (document,
// frame, both views filled) and one refresh on the project-changed hint.
// Printed only when TRELVA_FIGURES is set; nothing is checked.
class Figures : public WindowTest {
protected:
    void SetUp() override
    {
        // Only whether the variable exists is tested, so even an empty value turns the figures on.
        if (!std::getenv("TRELVA_FIGURES")) GTEST_SKIP() << "TRELVA_FIGURES not set";
        WindowTest::SetUp();
    }
};

TEST_F(Figures, TlWindowOpenAndRefresh)
{
    MakeCurrent(Case::Calculated);
    using Clock = std::chrono::steady_clock;
    // Mean over 20 runs to smooth out timing noise.
    constexpr int kRuns = 20;
    double open = 0, refresh = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        // i % 4 cycles through groups 0 to 3, each opened five times.
        framework::Document* tl = App().OpenDataWindow(IDR_TLDATA, i % 4);
        const auto t1 = Clock::now();
        // The span from t1 to t2 around Forward() is the refresh time; the span from t0 to t1 is
        // the opening time.
        Forward();
        const auto t2 = Clock::now();
        open += std::chrono::duration<double, std::milli>(t1 - t0).count();
        refresh += std::chrono::duration<double, std::milli>(t2 - t1).count();
        // Closing falls outside both timed spans.
        tl->OnCloseDocument();
    }
    // Both sums are divided by kRuns to print the means.
    std::printf("TL window open %.2f ms, refresh on 9216 %.2f ms (mean of %d)\n", open / kRuns, refresh / kRuns, kRuns);
}

}  // namespace
}  // namespace wintest
