// The per-part TL/AC (112) and TL/damping (118) windows on the calculated
// sample: every quantity against the engine's own band averages, the layouts
// and the text, the leak row, the band range, the rows the bar's boxes show,
// the windows a click opens, the 3D highlights, and the faults the windows
// must survive (no active band, a parts group deleted while they are open,
// values that cannot be formed).

#include "WindowsWorld.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/MainFrame.h"
#include "platform/graph/PropertyStore.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/Model3DWindow.h"
#include "windows/parts/CPartsTlAcGraphDoc.h"
#include "windows/parts/CPartsTlAcGraphFrame.h"
#include "windows/parts/CPartsTlAcViews.h"
#include "windows/results/CACDataGraphDoc.h"
#include "windows/results/CILDataGraphDoc.h"
#include "windows/results/CStTlDataGraphDoc.h"
#include "TestEnv.h"
#include "platform/system/NumberText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <qcustomplot.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace wintest {
namespace {

using Q = windows::PartsQuantity;

// Every quantity the two per-part windows show; TemplateOf and RowOf below place Tl, Ac, Il and
// Leak in the TL/AC window and StTl, Sip and Panel in the TL/damping window.
constexpr Q kAll[] = {Q::Tl, Q::Ac, Q::Il, Q::Leak, Q::StTl, Q::Sip, Q::Panel};

// Counts the documents a template holds, so a test can check that a window opened once, or that a
// click opened nothing new.
std::size_t OpenCount(int templateId) { return App().FindDocTemplate(templateId)->Documents().size(); }

std::string TlAcText(const CPartsTlAcGraphDoc* doc)
{
    // The document's copy text is written into an in-memory archive and returned byte for byte, so
    // the tests can search it or compare it against a golden file.
    archive::Archive ar;
    doc->WriteTlAcText(ar);
    return std::string(ar.Buffer().begin(), ar.Buffer().end());
}

class PartsTlAcWindow : public WindowTest {
protected:
    CPartsTlAcGraphDoc* Open(int templateId = IDR_PARTSTLAC)
    {
        // The singleton opener hands back the open document when one exists, which is how the
        // first test finds the same pointer on a second Open.
        return dynamic_cast<CPartsTlAcGraphDoc*>(App().OpenSingletonWindow(templateId));
    }
    // Frame, Table and GraphView reach one row's table or graph through the document's first
    // frame; they expect the window to be open and the row to exist.
    static CPartsRowsFrame* Frame(CPartsTlAcGraphDoc* doc) { return dynamic_cast<CPartsRowsFrame*>(doc->FirstFrame()); }
    static CPartsRowTableView* Table(CPartsTlAcGraphDoc* doc, int row)
    {
        return dynamic_cast<CPartsRowTableView*>(Frame(doc)->GetTable(row));
    }
    static CPartsRowGraphView* GraphView(CPartsTlAcGraphDoc* doc, int row)
    {
        return dynamic_cast<CPartsRowGraphView*>(Frame(doc)->GetGraph(row));
    }
    static grid::GridView& Grid(CPartsTlAcGraphDoc* doc, int row) { return Table(doc, row)->Grid(); }
    static const graph::PropertyStore& Store(CPartsTlAcGraphDoc* doc, int row)
    {
        return GraphView(doc, row)->Graph()->Properties();
    }
    static float Y(CPartsTlAcGraphDoc* doc, int row, int subset, int point)
    {
        // A missing cell records a failure and leaves 0, so a bar that was never set shows up as a
        // failure rather than as a crash; subset 0 is Base and subset 1 the current case.
        float y = 0;
        EXPECT_TRUE(Store(doc, row).GetFloatCell(graph::prop::YData, subset, point, y)) << subset << "/" << point;
        return y;
    }
    // The row of a quantity in its window, and that window.
    static int TemplateOf(Q q) { return q == Q::StTl || q == Q::Sip || q == Q::Panel ? IDR_PARTSTLDAMP : IDR_PARTSTLAC; }
    // Row 0 of each window shows TL; the other rows pair up across the two windows, e.g. Ac in the
    // TL/AC window and StTl in the TL/damping window both sit in row 1.
    static int RowOf(Q q)
    {
        switch (q) {
        case Q::Tl: return 0;
        case Q::Ac: case Q::StTl: return 1;
        case Q::Il: case Q::Sip: return 2;
        case Q::Leak: case Q::Panel: return 3;
        }
        // Reached only for a value that no case of the switch names.
        return -1;
    }

    // The engine's band averages of one slot, from lists fetched here.
    std::vector<double> EngineValues(Q q, CProcess* process, int lo, int hi) const
    {
        // Calc and manager are built on the project as it stands at the call, so the lists follow
        // any edit made earlier in a test, such as a deleted parts group.
        CTRELVACalc calc(project);
        CProjectManager manager(project);
        // The manager fills these lists; Leak and Sip pass on only the first, while StTl passes
        // both, plate then part.
        std::vector<int> a, b;
        std::vector<double> out;
        switch (q) {
        case Q::Tl: calc.GetBandAverageTl(out, process, lo, hi); break;
        case Q::Ac: calc.GetBandAverageAc(out, process, lo, hi); break;
        case Q::Il: calc.GetBandAverageIl(out, process, lo, hi); break;
        case Q::Leak:
            manager.GetLeakGroupPairs(a, b);
            calc.CalcLeakTl(out, a, process, lo, hi);
            break;
        case Q::StTl:
            // The same call with the same argument 1 that the ST(In) test checks the window's own
            // pair lists against.
            manager.GetPlateGroupPairs(a, b, 1);
            calc.GetBandAverageStTl(out, a, b, process, lo, hi);
            break;
        case Q::Sip:
            manager.GetInputPlates(a);
            calc.GetBandAverageSipDlf(out, a, process, lo, hi);
            break;
        case Q::Panel:
            // Panel takes every parts-group index from 0 to the count, whether or not a group is
            // selected for calculation.
            for (int g = 0; g < project->GetPartCount(); ++g) a.push_back(g);
            calc.GetBandAveragePanelDlf(out, a, process, lo, hi);
            break;
        }
        // The result is indexed by the position in the list passed in; Tl, Ac and Il have no list,
        // and ExpectEngineValues maps Ac and Il rows onto it through GetEntry.
        return out;
    }
    // Every value of the document against the engine, for Base and the current slot.
    void ExpectEngineValues(CPartsTlAcGraphDoc* doc, Q q)
    {
        int lo = 0, hi = 0;
        // The engine is asked about exactly the bands the window uses, so a changed band range is
        // compared correctly.
        doc->GetBandRange(lo, hi);
        for (int slot : {PROC_BASE, PROC_CURRENT}) {
            // The document's own process for each slot is used, so when Base is current the
            // current slot is compared against Base as well.
            const std::vector<double> expected = EngineValues(q, doc->GetProcess(slot), lo, hi);
            ASSERT_GT(doc->RowCount(q), 0) << static_cast<int>(q);
            for (int r = 0; r < doc->RowCount(q); ++r) {
                // Ac and Il rows are a selection of the engine's list, and GetEntry gives each
                // row's position in it; for the other quantities row r is entry r.
                const int index = q == Q::Ac || q == Q::Il ? doc->GetEntry(r) : r;
                ASSERT_LT(index, static_cast<int>(expected.size()));
                const double e = expected[static_cast<std::size_t>(index)];
                const windows::Value v = doc->GetValue(q, slot, r);
                // A non-finite or -307 engine result is a value that cannot be formed, and the
                // document must then hold no value; -307 is also what the graph gets for a gap
                // (see the Y checks).
                if (!std::isfinite(e) || e == -307.0) {
                    EXPECT_FALSE(v) << static_cast<int>(q) << " row " << r;
                    continue;
                }
                ASSERT_TRUE(v) << static_cast<int>(q) << " row " << r;
                // Exact equality: the document must keep the engine's double unchanged, with no
                // rounding to the shown format.
                EXPECT_DOUBLE_EQ(*v, e) << static_cast<int>(q) << " slot " << slot << " row " << r;
            }
        }
    }
    // Makes the current case include or exclude leaks (the project says the opposite).
    void CaseIncludesLeaks(bool include)
    {
        // The project flag is set to the opposite of the case's, so a window that read the project
        // instead of the case would show the wrong leak row.
        project->SetIncludeLeaks(include ? 0 : 1);
        CProcess* current = project->GetProcess(PROC_CURRENT);
        ASSERT_NE(current, nullptr);
        current->SetExcludeLeaks(include ? 0 : 1);
    }
};

TEST_F(PartsTlAcWindow, OpensOnceAndShowsTheEnginesBandAveragesInEveryLayout)
{
    // The sample has 22 parts groups, and the TL table's row count below depends on that.
    ASSERT_EQ(project->GetPartCount(), 22);
    // Base first with no leak row, then the calculated case with leaks included, each pass opening
    // both windows afresh.
    for (const Case which : {Case::Base, Case::Calculated}) {
        MakeCurrent(which);
        if (which == Case::Calculated) CaseIncludesLeaks(true);
        CPartsTlAcGraphDoc* tlac = Open();
        ASSERT_NE(tlac, nullptr);
        // A second Open must give the same document and leave one document under the template.
        EXPECT_EQ(Open(), tlac);
        EXPECT_EQ(OpenCount(IDR_PARTSTLAC), 1u);
        CPartsTlAcGraphDoc* damp = Open(IDR_PARTSTLDAMP);
        ASSERT_NE(damp, nullptr);
        const bool current = which == Case::Calculated;
        // The calculated case supplies the header names; it is read only on the calculated pass.
        const CProcess* process = Process(Case::Calculated);

        grid::GridView& tl = Grid(tlac, 0);
        EXPECT_EQ(tl.GetRowCount(), 22);
        // Base alone gives 3 columns; a current case adds its own column and a difference column,
        // e.g. header 4 holds the case name and header 5 reads "[n]-Base", while the damping panel
        // row uses "[n]/Base".
        EXPECT_EQ(tl.GetColCount(), current ? 5 : 3);
        EXPECT_EQ(tl.GetValue(0, 0), "No.");
        EXPECT_EQ(tl.GetValue(0, 3), "Base");
        // The title carries the band range in whole hertz; the default range of this sample runs
        // from 100 to 8000.
        EXPECT_EQ(Store(tlac, 0).GetText(graph::prop::MainTitle), "TL(dB) (100~8000Hz)");
        EXPECT_EQ(Store(tlac, 0).GetInt(graph::prop::SubsetCount), current ? 2 : 1);
        if (current) {
            EXPECT_EQ(tl.GetValue(0, 4), QString::fromStdString(process->GetName()));
            EXPECT_EQ(tl.GetValue(0, 5), QStringLiteral("[%1]-Base").arg(process->GetNumber()));
            EXPECT_EQ(Grid(damp, 3).GetValue(0, 5), QStringLiteral("[%1]/Base").arg(process->GetNumber()));
            EXPECT_EQ(Store(tlac, 0).GetTextElement(graph::prop::SubsetLabels, 1),
                      QString::fromStdString(process->GetName()));
        }

        for (const Q q : kAll) {
            CPartsTlAcGraphDoc* doc = TemplateOf(q) == IDR_PARTSTLAC ? tlac : damp;
            const int row = RowOf(q);
            if (q == Q::Leak && !current) continue;  // Base leaves leaks out
            ExpectEngineValues(doc, q);
            // The table and the graph show what the document holds.
            grid::GridView& g = Grid(doc, row);
            // The Base column is the last one with Base alone and two before the last with a
            // current case, e.g. 5 columns put Base at 3, matching its header above.
            const int valueCol = g.GetColCount() - (current ? 2 : 0);
            // AC is shown with two decimals, Sip and Panel in exponent form, and the other
            // quantities with one decimal.
            const char* format = q == Q::Ac ? "%.2f" : q == Q::Sip || q == Q::Panel ? "%.2e" : "%.1f";
            ASSERT_EQ(g.GetRowCount(), doc->RowCount(q));
            EXPECT_EQ(Store(doc, row).GetInt(graph::prop::PointCount), doc->RowCount(q));
            for (int r = 0; r < doc->RowCount(q); ++r) {
                const windows::Value b = doc->GetValue(q, PROC_BASE, r);
                // Table row r+1 holds data row r, since row 0 is the header; a missing value is an
                // empty cell.
                EXPECT_EQ(g.GetValue(r + 1, valueCol), b ? QString::fromStdString(text::FormatShown(format, *b)) : QString())
                    << static_cast<int>(q) << " row " << r;
                // A missing value is plotted as -307, so it shows as a gap and not as a bar at
                // zero.
                EXPECT_FLOAT_EQ(Y(doc, row, 0, r), static_cast<float>(b.value_or(-307.0)));
                if (current) {
                    const windows::Value c = doc->GetValue(q, PROC_CURRENT, r);
                    EXPECT_FLOAT_EQ(Y(doc, row, 1, r), static_cast<float>(c.value_or(-307.0)));
                }
            }
        }
        // The TL axis runs to the next ten above the largest bar.
        double lo = 0, hi = 0;
        // hi returns the largest plotted value; the single YMax is 10·trunc(hi/10+1), e.g. hi 43.2
        // gives trunc(5.32)=5 and so 50, and hi exactly 40 also gives 50.
        GraphView(tlac, 0)->GetDataRange(lo, hi);
        ASSERT_EQ(Store(tlac, 0).GetDoubleArray(graph::prop::YMax).size(), 1u);
        EXPECT_EQ(Store(tlac, 0).GetDoubleArray(graph::prop::YMax)[0], 10.0 * std::trunc(0.1 * hi + 1.0));
        // Both windows are closed so the next pass opens them under the new current case.
        tlac->OnCloseDocument();
        damp->OnCloseDocument();
    }
}

// Both per-part windows follow a change of the current case made in the
// project window: the project window passes its hint on to each.
TEST_F(PartsTlAcWindow, BothWindowsFollowTheCaseTheProjectWindowMakesCurrent)
{
    // Opened once, before any case change, so following the change must come from the forwarded
    // hints and not from reopening.
    CPartsTlAcGraphDoc* tlac = Open();
    CPartsTlAcGraphDoc* damp = Open(IDR_PARTSTLDAMP);
    ASSERT_TRUE(tlac && damp);
    const CProcess* calculated = Process(Case::Calculated);
    for (const Case which : {Case::Calculated, Case::Base}) {
        MakeCurrent(which);
        const bool current = which == Case::Calculated;
        for (CPartsTlAcGraphDoc* d : {tlac, damp}) {
            SCOPED_TRACE(d == tlac ? "TL/AC" : "TL/damping");
            // The current slot follows the project's current case, and becomes Base itself when
            // Base is made current.
            EXPECT_EQ(d->GetProcess(PROC_CURRENT), Process(which));
            grid::GridView& tl = Grid(d, 0);
            EXPECT_EQ(tl.GetColCount(), current ? 5 : 3);
            if (current) {
                EXPECT_EQ(tl.GetValue(0, 4), QString::fromStdString(calculated->GetName()));
            }
            ExpectEngineValues(d, Q::Tl);
        }
    }
}

// The golden text masks the numbers, which the sample's solve decides.
TEST_F(PartsTlAcWindow, ManualChildWritesTheTwoProcessText)
{
    MakeCurrent(Case::Calculated);
    // Leaks are included so that the leak section is part of the golden text.
    Process(Case::Calculated)->SetExcludeLeaks(0);
    // After this the manual case is current and the calculated case its parent, which the next two
    // assertions require.
    ASSERT_NE(doc->AddManualProcess(Process(Case::Calculated), 0), nullptr);
    CProcess* manual = project->GetProcess(PROC_CURRENT);
    ASSERT_EQ(manual->GetKind(), ET_PROCESS_MANUAL_TL);
    ASSERT_EQ(project->GetProcess(PROC_PARENT), Process(Case::Calculated));
    CPartsTlAcGraphDoc* tlac = Open();
    ASSERT_NE(tlac, nullptr);
    QString text = QString::fromStdString(TlAcText(tlac));
    // Each tab-led number that ends at a tab or newline becomes "\t#", e.g. "\t12.3\n" becomes
    // "\t#\n", so only labels and layout are compared.
    text.replace(QRegularExpression("\t-?[0-9][0-9.e+-]*(?=[\t\n])"), "\t#");
    const std::string path = (testenv::SourceDir() / "tests/windows/parts_tlac_manual.txt").string();
    // With the variable set, the golden file is first rewritten from this output, and the
    // comparison below then passes by construction.
    if (std::getenv("TRELVA_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text.toStdString();
    std::ifstream golden(path, std::ios::binary);
    ASSERT_TRUE(golden) << path;
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(text.toStdString(), expected.str());
}

TEST_F(PartsTlAcWindow, LeakRowAndSectionFollowTheCurrentCasesOption)
{
    // The cases below depend on the sample holding at least one leak.
    ASSERT_GT(project->GetLeakCount(), 0);
    struct Row {
        const char* what;
        bool makeCurrent;  // the calculated case; otherwise a number that names no case
        bool include;
    };
    // Leaks must follow the current case's option in both directions whatever the project says,
    // and must be left out when no case is current.
    for (const Row& c : {Row{"case includes, project excludes", true, true},
                         Row{"case excludes, project includes", true, false},
                         Row{"no current case", false, false}}) {
        if (c.makeCurrent) {
            MakeCurrent(Case::Calculated);
            CaseIncludesLeaks(c.include);
        } else {
            // The project includes leaks but the id names no case; after the hint the leak row
            // must still be missing, so the project flag alone never adds it.
            project->SetIncludeLeaks(1);
            project->SetCurrentProcessId(999);
            Forward();
        }
        CPartsTlAcGraphDoc* tlac = Open();
        ASSERT_NE(tlac, nullptr) << c.what;
        auto* frame = dynamic_cast<CPartsTlAcGraphFrame*>(Frame(tlac));
        // The leak row is the fourth row, and its bar box is hidden whenever the row is absent.
        EXPECT_EQ(frame->HasLeakRow(), c.include) << c.what;
        EXPECT_EQ(frame->GetRowCount(), c.include ? 4 : 3) << c.what;
        EXPECT_EQ(frame->BarControl(IDC_ROW_LEAK)->isVisibleTo(frame), c.include) << c.what;
        const std::string text = TlAcText(tlac);
        // The leak section of the text starts with its own heading line.
        EXPECT_EQ(text.find("\nLeak TL\n") != std::string::npos, c.include) << c.what;
        if (c.include) {
            std::vector<int> leaks, parts;
            CProjectManager(project).GetLeakGroupPairs(leaks, parts);
            // One table row per leak in the pair list, with column 3 holding that leak's display
            // name.
            ASSERT_EQ(Grid(tlac, 3).GetRowCount(), static_cast<int>(leaks.size()));
            EXPECT_EQ(Grid(tlac, 3).GetValue(1, 3),
                      QString::fromStdString(GetLeakDisplayName(*project->GetLeak(leaks[0]), project)));
        }
        if (!c.makeCurrent) {
            EXPECT_EQ(Grid(tlac, 0).GetColCount(), 3) << "Base alone";
            EXPECT_EQ(Store(tlac, 0).GetInt(graph::prop::SubsetCount), 1);
        }
        // Closed so that the next row opens a window under its own settings.
        tlac->OnCloseDocument();
    }
}

TEST_F(PartsTlAcWindow, StInRowsTakeEveryPartsGroupAndCopyTheTlText)
{
    MakeCurrent(Case::Calculated);
    CPartsTlAcGraphDoc* damp = Open(IDR_PARTSTLDAMP);
    ASSERT_NE(damp, nullptr);
    std::vector<int> plates, parts;
    CProjectManager(project).GetPlateGroupPairs(plates, parts, 1);
    EXPECT_EQ(damp->GetPairPlates(), plates);
    EXPECT_EQ(damp->GetPairParts(), parts);
    bool unselected = false;
    // At least one paired group has calcFlag unset, so ST(In) rows are not limited to groups
    // selected for calculation.
    for (int part : damp->GetPairParts()) unselected = unselected || !project->GetPart(part)->calcFlag;
    EXPECT_TRUE(unselected) << "a group not selected for calculation has ST(In) rows";

    // The ST(In)-panel TL and panel tables copy the band range and TL; the
    // ST(In) dissipation table every section.
    for (const auto& [row, full] : {std::pair{1, false}, {2, true}, {3, false}}) {
        archive::Archive ar;
        Table(damp, row)->WriteText(ar);
        const std::string text(ar.Buffer().begin(), ar.Buffer().end());
        // rfind with position 0 matches only at the start, so the text must begin with the
        // frequency header.
        EXPECT_EQ(text.rfind("Freq.[Hz]\t", 0), 0u) << row;
        EXPECT_NE(text.find("\nTL (Transmission Loss)\n"), std::string::npos) << row;
        EXPECT_EQ(text.find("\nAC (Absorption Coefficient)\n") != std::string::npos, full) << row;
    }
    // The runs of one parts group show its id once.
    grid::GridView& sttl = Grid(damp, 1);
    // Table row r belongs to parts[r-1]; when it repeats the group of the row above, column 1 of
    // that row lies in a merged range that starts higher up. Rows start at 2 because row 1 has
    // nothing above it.
    for (int r = 2; r <= sttl.GetRowCount(); ++r) {
        if (parts[static_cast<std::size_t>(r - 1)] == parts[static_cast<std::size_t>(r - 2)]) {
            EXPECT_LT(sttl.GetCoveredRange(r, 1).top, r) << r;
        }
    }
}

TEST_F(PartsTlAcWindow, BandRangeFromTheListsOneBandAndNoActiveBand)
{
    MakeCurrent(Case::Calculated);
    CPartsTlAcGraphDoc* tlac = Open();
    ASSERT_NE(tlac, nullptr);
    CPartsRowsFrame* frame = Frame(tlac);
    auto* from = frame->BarCombo(IDC_BAND_FROM);
    auto* to = frame->BarCombo(IDC_BAND_TO);
    // One list entry per band.
    ASSERT_EQ(from->count(), project->GetBandCount());
    int lo = 0, hi = 0;
    // The upper list below the lower one gives the same range.
    from->setCurrentIndex(10);
    to->setCurrentIndex(4);
    emit to->activated(4);
    tlac->GetBandRange(lo, hi);
    EXPECT_EQ(lo, 4);
    EXPECT_EQ(hi, 10);
    // The title truncates each bound's frequency to a whole number.
    EXPECT_EQ(Store(tlac, 0).GetText(graph::prop::MainTitle),
              QStringLiteral("TL(dB) (%1~%2Hz)")
                  .arg(static_cast<int>(project->GetFrequency(4)))
                  .arg(static_cast<int>(project->GetFrequency(10))));
    ExpectEngineValues(tlac, Q::Tl);

    // One band: that band's values.
    tlac->SetBandRange(5, 5);
    const CVmUnfixVecFunc* tl = Process(Case::Calculated)->FindTL();
    for (int g = 0; g < project->GetPartCount(); ++g)
        EXPECT_NEAR(*tlac->GetValue(Q::Tl, PROC_CURRENT, g), tl->DataValue(5, g), 1e-9) << g;
    // Table column 4 is the current case's value, shown with one decimal.
    EXPECT_EQ(Grid(tlac, 0).GetValue(1, 4), QString::fromStdString(calc::CFormat("%.1f", tl->DataValue(5, 0))));

    // No positive band weight: no active band, every band.
    tlac->OnCloseDocument();
    for (int c = 0; c < project->GetIPConfigGroup()->GetConfigCount(); ++c)
        project->GetIPConfigGroup()->GetConfig(c)->SetWeight(0.0);
    tlac = Open();
    ASSERT_NE(tlac, nullptr);
    tlac->GetBandRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, project->GetBandCount() - 1);
    EXPECT_EQ(Store(tlac, 0).GetText(graph::prop::MainTitle), "TL(dB) (100~8000Hz)");
    // The text opens with the range bounds and a blank line, which is exactly these 20 characters.
    EXPECT_EQ(TlAcText(tlac).substr(0, 20), "Freq.[Hz]\t100\t8000\n\n");
}

TEST_F(PartsTlAcWindow, CheckedRowsShareTheHeightAndAResizeResetsTheTables)
{
    MakeCurrent(Case::Calculated);
    CaseIncludesLeaks(true);
    CPartsTlAcGraphDoc* tlac = Open();
    ASSERT_NE(tlac, nullptr);
    CPartsRowsFrame* frame = Frame(tlac);
    // A shown, sized main window gives the rows real heights, and processEvents lets the layout
    // settle before they are measured.
    App().GetMainWnd()->resize(1400, 900);
    App().GetMainWnd()->show();
    frame->resize(1200, 800);
    QApplication::processEvents();
    // By default TL and AC are shown and IL is not.
    EXPECT_TRUE(frame->IsRowShown(0) && frame->IsRowShown(1) && !frame->IsRowShown(2));

    auto click = [&](int id) {
        auto* box = qobject_cast<QAbstractButton*>(frame->BarControl(id));
        ASSERT_NE(box, nullptr) << id;
        box->click();
        QApplication::processEvents();
    };
    // With IL checked, the three shown rows share the height within one pixel; the leak row stays
    // hidden even though leaks are included.
    click(IDC_ROW_IL);
    const int h0 = frame->GetRowWidget(0)->height();
    for (int row : {1, 2}) EXPECT_NEAR(frame->GetRowWidget(row)->height(), h0, 1) << row;
    EXPECT_FALSE(frame->IsRowShown(3));
    // Together the three rows fill the parent to within 30 pixels.
    EXPECT_GT(3 * h0, frame->GetRowWidget(0)->parentWidget()->height() - 30);

    // Unchecking the last checked box leaves the rows as they were: IL alone.
    for (int id : {IDC_ROW_TL, IDC_ROW_AC, IDC_ROW_IL}) click(id);
    EXPECT_TRUE(!frame->IsRowShown(0) && !frame->IsRowShown(1) && frame->IsRowShown(2));
    EXPECT_GT(frame->GetRowWidget(2)->height(), 2 * h0);
    EXPECT_FALSE(frame->IsRowChecked(0));
    // The idle update keeps the boxes as the frame has them.
    frame->UpdateBar();
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(frame->BarControl(IDC_ROW_TL))->isChecked());

    // A resize gives every table the column's width again: at least 580, and
    // as wide as the shown IL table's columns (no sideways scrolling).
    frame->GetTable(0)->resize(100, frame->GetTable(0)->height());
    frame->resize(1100, 700);
    QApplication::processEvents();
    EXPECT_GE(frame->GetTable(0)->width(), 580);
    EXPECT_EQ(frame->GetTable(0)->width(), frame->GetTable(2)->width());
    // A scroll maximum of 0 means nothing can scroll sideways.
    EXPECT_EQ(Grid(tlac, 2).horizontalScrollBar()->maximum(), 0);
}

TEST_F(PartsTlAcWindow, ClicksAndDoubleClicksOpenTheKeyedWindows)
{
    MakeCurrent(Case::Calculated);
    CaseIncludesLeaks(true);
    CPartsTlAcGraphDoc* tlac = Open();
    CPartsTlAcGraphDoc* damp = Open(IDR_PARTSTLDAMP);
    ASSERT_TRUE(tlac && damp);
    // Two AC rows are needed to see the one AC window re-targeted.
    ASSERT_GE(tlac->RowCount(Q::Ac), 2);
    // The last document in the template's list, or null when there is none.
    auto newest = [](int templateId) -> framework::Document* {
        const auto& docs = App().FindDocTemplate(templateId)->Documents();
        return docs.empty() ? nullptr : docs.back().get();
    };

    // A real click on the first TL bar.
    Frame(tlac)->resize(1200, 800);
    Frame(tlac)->show();
    QApplication::processEvents();
    graph::GraphControl& control = *GraphView(tlac, 0)->Graph();
    auto* bars = qobject_cast<QCPBars*>(control.Plot()->plottable(0));
    ASSERT_NE(bars, nullptr);
    // A point halfway up the first Base bar, so the click lands inside it.
    const QPoint at(static_cast<int>(bars->keyAxis()->coordToPixel(0.0)),
                    static_cast<int>(bars->valueAxis()->coordToPixel(*tlac->GetValue(Q::Tl, PROC_BASE, 0) / 2)));
    QTest::mouseClick(control.Plot(), Qt::LeftButton, {}, at);
    auto* tlDoc = dynamic_cast<CTRELVADataGraphDoc*>(newest(IDR_TLDATA));
    ASSERT_NE(tlDoc, nullptr);
    EXPECT_EQ(tlDoc->GetKey(), 0);

    // The header row opens nothing.
    const std::size_t before = OpenCount(IDR_LWDATA);
    // Row 0 of the leak table is the header.
    emit Grid(tlac, 3).CellDoubleClicked(0, 1);
    EXPECT_EQ(OpenCount(IDR_LWDATA), before);

    struct Open {
        Q quantity;
        int row;    // position in the quantity's rows
        bool table; // a double click, else a bar
    };
    for (const Open& o : {Open{Q::Tl, 3, true}, Open{Q::Ac, 0, false}, Open{Q::Ac, 1, true}, Open{Q::Il, 1, false},
                          Open{Q::Leak, 0, true}, Open{Q::StTl, 0, false}, Open{Q::Sip, 0, true},
                          Open{Q::Panel, 2, false}}) {
        CPartsTlAcGraphDoc* doc = TemplateOf(o.quantity) == IDR_PARTSTLAC ? tlac : damp;
        // A table double click uses row o.row+1 because of the header row; a bar click takes the
        // data row directly.
        if (o.table)
            emit Grid(doc, RowOf(o.quantity)).CellDoubleClicked(o.row + 1, 2);
        else
            GraphView(doc, RowOf(o.quantity))->OnBarClicked(o.row);
        // The windows each action opens must be keyed on this row's part and subsystem.
        const int part = doc->RowPart(o.quantity, o.row);
        const int sub = doc->RowSubsystem(o.quantity, o.row);
        const std::string what = std::to_string(static_cast<int>(o.quantity)) + " row " + std::to_string(o.row);
        switch (o.quantity) {
        case Q::Tl: EXPECT_EQ(dynamic_cast<CTRELVADataGraphDoc*>(newest(IDR_TLDATA))->GetKey(), o.row) << what; break;
        case Q::Ac: {
            // One AC window, re-targeted.
            EXPECT_EQ(OpenCount(IDR_ACDATA), 1u) << what;
            auto* ac = dynamic_cast<CACDataGraphDoc*>(newest(IDR_ACDATA));
            EXPECT_EQ(ac->GetGroup(), part) << what;
            EXPECT_EQ(ac->GetCavity(), sub) << what;
            break;
        }
        case Q::Il: {
            auto* il = dynamic_cast<CILDataGraphDoc*>(newest(IDR_ILDATA));
            EXPECT_EQ(il->GetGroup(), part) << what;
            EXPECT_EQ(il->GetCavity(), sub) << what;
            break;
        }
        case Q::Leak:
            // The leak window is keyed on the leak index from the document's list, not on the row
            // number.
            EXPECT_EQ(dynamic_cast<CTRELVADataGraphDoc*>(newest(IDR_LWDATA))->GetKey(), doc->GetLeakList()[0]) << what;
            break;
        case Q::StTl: {
            auto* keys = dynamic_cast<CStTlDataKeys*>(newest(IDR_STTLDATA));
            ASSERT_NE(keys, nullptr);
            EXPECT_EQ(keys->GetPartIndex(), part) << what;
            EXPECT_EQ(keys->GetPlateIndex(), sub) << what;
            break;
        }
        case Q::Sip:
            // The Sip window selects the row's subsystem, while the Panel window below selects the
            // row position itself.
            EXPECT_EQ(dynamic_cast<CDlfDataGraphDoc*>(newest(IDR_SIPDATA))->GetSelection(), sub) << what;
            break;
        case Q::Panel:
            EXPECT_EQ(dynamic_cast<CDlfDataGraphDoc*>(newest(IDR_PANELDATA))->GetSelection(), o.row) << what;
            break;
        }
    }
}

TEST_F(PartsTlAcWindow, CurrentCellHighlightsPartsCavitiesAndPlatesUntilClosed)
{
    MakeCurrent(Case::Calculated);
    CaseIncludesLeaks(true);
    // The 3D window is opened before the table so that its highlights can be read after each move.
    auto* model = dynamic_cast<CTRELVA3DModelDoc*>(App().Show3DModelWindow());
    ASSERT_NE(model, nullptr);
    CPartsTlAcGraphDoc* tlac = Open();
    ASSERT_NE(tlac, nullptr);
    auto plateName = [&](int plate) { return project->GetPlate(plate)->name; };
    struct Move {
        Q quantity;
        int col;
    };
    // Columns 1 and 2 light the part's plates; further columns light the row's cavity for Ac and
    // Il, and for Leak the plate its subsystem names.
    for (const Move& m : {Move{Q::Tl, 1}, Move{Q::Ac, 2}, Move{Q::Ac, 3}, Move{Q::Il, 3}, Move{Q::Leak, 4}}) {
        Grid(tlac, RowOf(m.quantity)).SetCurrentCell(1, m.col);
        const std::set<std::string>& lit = model->Highlighted();
        const std::string what = std::to_string(static_cast<int>(m.quantity)) + " col " + std::to_string(m.col);
        // For the part columns, only the first plate is checked to be among the lit names.
        if (m.col <= 2) {
            const TAG_PARTSGROUP* part = project->GetPart(tlac->RowPart(m.quantity, 0));
            ASSERT_FALSE(part->plates.empty());
            EXPECT_TRUE(lit.count(plateName(part->plates[0]))) << what;
        } else if (m.quantity == Q::Leak) {
            EXPECT_EQ(lit, std::set<std::string>{plateName(tlac->RowSubsystem(Q::Leak, 0))}) << what;
        } else {
            EXPECT_EQ(lit, std::set<std::string>{project->GetCavity(tlac->RowSubsystem(m.quantity, 0))->name}) << what;
        }
        Grid(tlac, RowOf(m.quantity)).SetCurrentCell(2, 0);  // moves again next time
    }
    tlac->OnCloseDocument();
    // Closing the window clears every highlight.
    EXPECT_TRUE(model->Highlighted().empty());
}

TEST_F(PartsTlAcWindow, DeletingAPartsGroupThenTheHintRowsFollow)
{
    MakeCurrent(Case::Calculated);
    CaseIncludesLeaks(true);
    CPartsTlAcGraphDoc* tlac = Open();
    ASSERT_NE(tlac, nullptr);
    // The text before any change; a hint that changes nothing must leave it the same.
    const std::string unchanged = TlAcText(tlac);
    Forward();
    EXPECT_EQ(TlAcText(tlac), unchanged) << "nothing changed, nothing moves";

    // The first group holding a leak goes, as the parts-group editor removes it.
    const int gone = tlac->GetLeakParts().front();
    // As the editor does: links to the removed group become -1 and later links shift down, e.g.
    // with gone 5, a 5 becomes -1, a 7 becomes 6 and a 3 stays.
    auto& groups = project->m_PartsGroups;
    groups.erase(groups.begin() + gone);
    for (auto& part : groups)
        if (part->commonIndex == gone) part->commonIndex = -1;
        else if (part->commonIndex > gone) --part->commonIndex;
    // The manager rebuilds its group data, then the hint tells the open window.
    CProjectManager(project).UpdatePartsGroups();
    Forward();

    // 22 groups less the deleted one, with each row showing the id now at its position.
    EXPECT_EQ(Grid(tlac, 0).GetRowCount(), 21);
    for (int r = 1; r <= 21; ++r)
        EXPECT_EQ(Grid(tlac, 0).GetValue(r, 1), QString::fromStdString(project->GetPart(r - 1)->id)) << r;
    std::vector<int> leaks, parts;
    CProjectManager(project).GetLeakGroupPairs(leaks, parts);
    // The leak list is rebuilt from the project's new pairs and not kept from before.
    EXPECT_EQ(tlac->GetLeakList(), leaks);
    ASSERT_EQ(Grid(tlac, 3).GetRowCount(), static_cast<int>(leaks.size()));
    for (int r = 1; r <= Grid(tlac, 3).GetRowCount(); ++r)
        EXPECT_EQ(Grid(tlac, 3).GetValue(r, 3),
                  QString::fromStdString(GetLeakDisplayName(*project->GetLeak(leaks[static_cast<std::size_t>(r - 1)]), project)));
    // Ac, Il and Leak rows are keyed by group indexes, which the deletion shifted.
    for (const Q q : {Q::Ac, Q::Il, Q::Leak}) ExpectEngineValues(tlac, q);
}

TEST_F(PartsTlAcWindow, ValuesThatCannotBeFormedAreEmptyCellsAndGaps)
{
    MakeCurrent(Case::Calculated);
    CaseIncludesLeaks(true);
    CProcess* base = Process(Case::Base);
    CProcess* current = Process(Case::Calculated);
    // The current case's first listed leak is shut (every width 0) and the
    // Base's first input plate loses its damping.
    std::vector<int> leaks, parts, inputs;
    CProjectManager(project).GetLeakGroupPairs(leaks, parts);
    CProjectManager(project).GetInputPlates(inputs);
    ASSERT_FALSE(leaks.empty());
    ASSERT_FALSE(inputs.empty());
    CVmUnfixVecFunc* widths = current->FindLeakWidth();
    ASSERT_NE(widths, nullptr);
    const int column = widths->GetIndex(GetLeakDisplayName(*project->GetLeak(leaks[0]), project));
    ASSERT_GE(column, 0);
    // Every band's width in the leak's column of the current case is set to zero.
    for (int b = 0; b < widths->GetDataCount(); ++b) widths->DataValue(b, column) = 0.0;
    CVmUnfixVecFunc* idlf = base->FindPlateIDLF();
    ASSERT_NE(idlf, nullptr);
    // Every band of the first input plate's column in Base is set to zero.
    for (int b = 0; b < idlf->GetDataCount(); ++b) idlf->DataValue(b, inputs[0]) = 0.0;

    CPartsTlAcGraphDoc* tlac = Open();
    CPartsTlAcGraphDoc* damp = Open(IDR_PARTSTLDAMP);
    ASSERT_TRUE(tlac && damp);
    // The current leak value is empty, its case and difference cells (columns 5 and 6) are blank,
    // and its bar is the -307 gap.
    EXPECT_FALSE(tlac->GetValue(Q::Leak, PROC_CURRENT, 0));
    EXPECT_EQ(Grid(tlac, 3).GetValue(1, 5), QString());
    EXPECT_EQ(Grid(tlac, 3).GetValue(1, 6), QString());
    EXPECT_EQ(Y(tlac, 3, 1, 0), -307.0f);
    const std::string text = TlAcText(tlac);
    // The copied text holds neither inf nor nan.
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);

    // A Base of exactly 0 is still a formed value and shows as zero; only the ratio over it cannot
    // be formed.
    ASSERT_EQ(damp->GetValue(Q::Sip, PROC_BASE, 0).value_or(-1.0), 0.0);
    EXPECT_EQ(Grid(damp, 2).GetValue(1, 2), "0.00e+00");
    EXPECT_EQ(Grid(damp, 2).GetValue(1, 4), QString()) << "a ratio over a Base of 0";
}

// An IL of exactly 0 in every band comes out of the band average as -0; the
// copied text writes it as 0, as the table shows it, never "-0".
TEST_F(PartsTlAcWindow, TheTextWritesNoSignedZero)
{
    MakeCurrent(Case::Calculated);
    CPartsTlAcGraphDoc* tlac = Open();
    ASSERT_NE(tlac, nullptr);
    ASSERT_GT(tlac->RowCount(Q::Il), 0);
    // The group and cavity of the first IL row supply the columns to zero.
    const TAG_PARTSGROUP* part = project->GetPart(tlac->RowPart(Q::Il, 0));
    const std::string cavity = tlac->RowSubsystemName(Q::Il, 0);
    for (const Case which : {Case::Base, Case::Calculated}) {
        // In both cases, each plate of the group that the cavity's IL table lists is zeroed in
        // every band; plates it does not list are skipped.
        CVmUnfixVecFunc* il = Process(which)->FindIL(cavity);
        ASSERT_NE(il, nullptr) << cavity;
        for (int p : part->plates)
            if (const int column = il->GetIndex(project->GetPlate(p)->name); column >= 0)
                for (int b = 0; b < il->GetDataCount(); ++b) il->DataValue(b, column) = 0.0;
    }
    // The hint makes the window form its values again from the edited tables.
    Forward();
    for (int slot : {PROC_BASE, PROC_CURRENT}) {
        const windows::Value v = tlac->GetValue(Q::Il, slot, 0);
        // The check below means something only if both slots really hold a -0.
        ASSERT_TRUE(v && *v == 0.0 && std::signbit(*v)) << "slot " << slot << ": the case needs a -0";
    }
    const std::string text = TlAcText(tlac);
    // The text is split at tabs and newlines and each field is compared with "-0"; npos is clamped
    // to the size so the last field is also checked.
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\t\n", from), text.size());
        EXPECT_NE(text.substr(from, end - from), "-0") << "at " << from;
        from = end + 1;
    }
    // The cavity followed by two plain zeros, one for Base and one for the current case.
    EXPECT_NE(text.find("\t" + cavity + "\t0\t0\t"), std::string::npos) << text;
}

}  // namespace
}  // namespace wintest
