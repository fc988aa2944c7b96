// The TL window on the calculated sample: opened by key, its table, graph and
// copied text for Base alone and with a case current, the main document's
// commands, closing with the project, and the faults it must survive (no bar
// template, a stale current case, a group the case has no row for, a
// non-finite largest TL).

#include "WindowsWorld.h"

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/graph/PropertyStore.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "windows/base/GraphIds.h"
#include "windows/results/CTLDataGraphDoc.h"
#include "windows/results/CTLDataGraphFrame.h"
#include "windows/results/CTLDataGraphView.h"
#include "windows/results/CTLDataTableView.h"

#include <QApplication>
#include <QClipboard>
#include <QSplitter>

#include <cmath>
#include <filesystem>

namespace wintest {
namespace {

// Counts the documents held by the template with this id. Tests read it after an open or a close
// to check whether a TL window was created, reused or removed.
std::size_t OpenCount(int templateId) { return App().FindDocTemplate(templateId)->Documents().size(); }

// Builds expected cell text with the same printf-style formatting the table uses. For example,
// "%.1f" with 12.34 gives "12.3".
QString Format(const char* format, double v) { return QString::asprintf(format, v); }

// Each helper below reaches from a TL document to its frame, table, graph view or property store.
// Each one dereferences the result of the one before it, so callers first assert that the document
// they got is non-null.
class TlWindow : public WindowTest {
protected:
    // Opens, or finds, the TL data window keyed by group. The result is null when opening fails,
    // as the missing bar template test shows, or when the document is not a CTLDataGraphDoc.
    CTLDataGraphDoc* OpenTl(int group)
    {
        return dynamic_cast<CTLDataGraphDoc*>(App().OpenDataWindow(IDR_TLDATA, group));
    }
    static CTLDataGraphFrame* Frame(CTLDataGraphDoc* tl) { return dynamic_cast<CTLDataGraphFrame*>(tl->FirstFrame()); }
    static CTLDataTableView* Table(CTLDataGraphDoc* tl)
    {
        return dynamic_cast<CTLDataTableView*>(Frame(tl)->GetTableView());
    }
    static CTLDataGraphView* GraphView(CTLDataGraphDoc* tl)
    {
        return dynamic_cast<CTLDataGraphView*>(Frame(tl)->GetGraphView());
    }
    // The property store of the graph shown in the view. Its log records each property write,
    // which lets the tests compare the exact order of a rebuild.
    static graph::PropertyStore& Store(CTLDataGraphDoc* tl) { return GraphView(tl)->Graph()->Properties(); }
    // Writes the document's text export into an in-memory archive and returns its bytes. The copy
    // test checks that this is the same text the copy command puts on the clipboard.
    static std::string Text(CTLDataGraphDoc* tl)
    {
        archive::Archive ar;
        tl->WriteText(ar);
        return std::string(ar.Buffer().begin(), ar.Buffer().end());
    }
    // Reads the TL for one band and group straight from the case's process. This is the source
    // every table cell, graph point and text field is compared against.
    double Tl(Case which, int band, int group) const { return Process(which)->FindTL()->DataValue(band, group); }
    int Bands() const { return project->GetBandCount(); }
};

// A second open for the same group must return the same document without adding one. The title is
// built from the Base TL's subsystem name for group 0.
TEST_F(TlWindow, OpensOnceForAGroupAndAgainForAnother)
{
    CTLDataGraphDoc* tl = OpenTl(0);
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(OpenTl(0), tl);
    EXPECT_EQ(OpenCount(IDR_TLDATA), 1u);
    EXPECT_EQ(tl->GetKey(), 0);
    EXPECT_EQ(tl->GetTitle(), QStringLiteral("TL[%1]").arg(QString::fromStdString(Process(Case::Base)->FindTL()->GetSubsystem(0))));
    CTLDataGraphDoc* other = OpenTl(1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, tl);
    EXPECT_EQ(other->GetKey(), 1);
}

// Row 0 of the grid is the header row, and column 0 holds frequencies. GetColCount reports 1 while
// column 1 holds Base, so it counts only the data columns. The 20 band rows run from row 1 to row
// 20.
TEST_F(TlWindow, BaseAloneFillsTableGraphAndText)
{
    CTLDataGraphDoc* tl = OpenTl(0);
    ASSERT_NE(tl, nullptr);
    grid::GridView& grid = Table(tl)->Grid();
    ASSERT_EQ(Bands(), 20);
    ASSERT_EQ(grid.GetRowCount(), 20);
    ASSERT_EQ(grid.GetColCount(), 1);
    EXPECT_EQ(grid.GetValue(0, 1), "Base");
    EXPECT_EQ(grid.GetValue(0, 0), "Hz");
    EXPECT_EQ(grid.GetStyle(0, 0).alignment.value() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(grid.GetStyle(0, 1).alignment.value() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(grid.GetStyle(3, 0).alignment.value() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(grid.GetValue(1, 0), "100");
    EXPECT_EQ(grid.GetValue(20, 0), "8000");
    for (int b = 0; b < Bands(); ++b) EXPECT_EQ(grid.GetValue(b + 1, 1), Format("%.1f", Tl(Case::Base, b, 0))) << b;
    EXPECT_EQ(grid.GetColWidth(0), 50);
    EXPECT_EQ(grid.GetColWidth(1), 70);
    EXPECT_EQ(grid.GetRowHeight(0), 30);
    EXPECT_EQ(grid.GetRowHeight(5), 18);

    // The whole rebuild on the next hint, in order.
    Store(tl).ClearLog();
    Forward();
    // Expected upper limit of the graph range. For example, a largest TL of 47.3 gives 47.3/10+1 =
    // 5.73, which truncates to 5, times 10 gives 50.
    const double top = 10.0 * std::trunc(tl->GetTlMax() / 10.0 + 1.0);
    // The log lists property writes in order: id, optional indices, then value. Frequencies and TL
    // values are cast to float before formatting because that is how the graph receives them.
    QStringList expected = {"2155 = 1", "2120 = 20", "2115 = 1"};
    for (int b = 0; b < Bands(); ++b)
        expected << QStringLiteral("2135[0][%1] = %2").arg(b).arg(graph::FormatNumber(static_cast<float>(project->GetFrequency(b))))
                 << QStringLiteral("2140[0][%1] = %2").arg(b).arg(graph::FormatNumber(static_cast<float>(Tl(Case::Base, b, 0))));
    expected << "2105 = \"" + tl->GetGraphTitle() + "\"" << "2110 = \"\"" << "3610 = 2" << "3045 = 1"
             << "3000 = \"Freq.[Hz]\"" << "3005 = \"dB\"" << "3615 = 3" << "3620 = double{100}" << "3625 = double{10000}"
             << "3050 = 3" << "3055 = double{0}" << QStringLiteral("3060 = double{%1}").arg(graph::FormatNumber(top))
             << "3090 = 0" << "2190 = rgb{(0,128,255)}" << "3271 = int{6}" << "2125[0] = \"Base\"" << "3066 = 1"
             << "3268 = double{-307}";
    // The shared style and default tables are written after the document's own entries, each in
    // its table order. Then come the reinitialize and regenerate steps.
    for (const auto& s : windows::gid::kGraphStyle) expected << QStringLiteral("%1 = %2").arg(s.id).arg(s.value);
    for (const auto& s : windows::gid::kGraphDefaults) expected << QStringLiteral("%1 = %2").arg(s.id).arg(s.value);
    expected << "reinitialize" << "regenerate";
    EXPECT_EQ(Store(tl).LogLines(), expected);
    EXPECT_GE(top, tl->GetTlMax());

    // The graph's data range must equal the smallest and largest TL after rounding to float.
    // Because the comparison is exact, the expected values go through the same float conversion.
    double lo = 0, hi = 0;
    GraphView(tl)->GetDataRange(lo, hi);
    double want = 1e300, wantHi = -1e300;
    for (int b = 0; b < Bands(); ++b) {
        want = std::min(want, double(float(Tl(Case::Base, b, 0))));
        wantHi = std::max(wantHi, double(float(Tl(Case::Base, b, 0))));
    }
    EXPECT_EQ(lo, want);
    EXPECT_EQ(hi, wantHi);

    const CProcess* base = Process(Case::Base);
    // The expected text is a heading line, then the part id and name separated by a tab, then the
    // column header. After that comes one line per band with frequency and TL in %g. For example,
    // 100 and 23.45 give "100\t23.45\n".
    std::string text = "TL (Transmission Loss)\n" + project->GetPart(0)->id + "\t" + project->GetPart(0)->name +
                       "\nFreq.[Hz]\tBase[dB]\n";
    for (int b = 0; b < Bands(); ++b)
        text += QString::asprintf("%g\t%g\n", project->GetFrequency(b), base->FindTL()->DataValue(b, 0)).toStdString();
    EXPECT_EQ(Text(tl), text);
}

// Making a case current adds a column with the case's name and a difference column labelled
// "[n]-Base". It also adds two subsets to the graph.
TEST_F(TlWindow, ACaseMadeCurrentShowsBaseCaseAndDifference)
{
    CTLDataGraphDoc* tl = OpenTl(0);
    ASSERT_NE(tl, nullptr);
    {
        const Case which = Case::Calculated;
        MakeCurrent(which);
        const CProcess* current = Process(which);
        const QString name = QString::fromStdString(current->GetName());
        const int n = current->GetNumber();
        grid::GridView& grid = Table(tl)->Grid();
        ASSERT_EQ(grid.GetColCount(), 3);
        EXPECT_EQ(grid.GetValue(0, 1), "Base");
        EXPECT_EQ(grid.GetValue(0, 2), name);
        EXPECT_EQ(grid.GetValue(0, 3), QStringLiteral("[%1]-Base").arg(n));
        for (int b = 0; b < Bands(); ++b) {
            EXPECT_EQ(grid.GetValue(b + 1, 2), Format("%.1f", Tl(which, b, 0)));
            EXPECT_EQ(grid.GetValue(b + 1, 3), Format("%.1f", Tl(which, b, 0) - Tl(Case::Base, b, 0)));
        }
        const graph::PropertyStore& store = Store(tl);
        EXPECT_EQ(store.GetInt(graph::prop::SubsetCount), 3);
        EXPECT_EQ(store.GetTextElement(graph::prop::SubsetLabels, 1), name);
        EXPECT_EQ(store.GetTextElement(graph::prop::SubsetLabels, 2), QStringLiteral("[%1]-Base").arg(n));
        EXPECT_EQ(store.GetIntArray(graph::prop::SubsetsPerAxis), (std::vector<int>{2, 1}));
        EXPECT_EQ(store.GetIntArray(graph::prop::SubsetLineTypes), (std::vector<int>{6, 1, 0}));
        float diff = 0;
        // Subset 2 (the difference) at point 4 holds the difference of the two float values. It is
        // not the double difference rounded to float, so the expectation subtracts floats.
        ASSERT_TRUE(store.GetFloatCell(graph::prop::YData, 2, 4, diff));
        EXPECT_EQ(diff, float(Tl(which, 4, 0)) - float(Tl(Case::Base, 4, 0)));
        const std::string text = Text(tl);
        EXPECT_NE(text.find("Freq.[Hz]\tBase[dB]\t" + current->GetName() + "[dB]\t[" + std::to_string(n) + "]-Base[dB]\n"),
                  std::string::npos);
        EXPECT_NE(text.find(QString::asprintf("\n100\t%g\t%g\t%g\n", Tl(Case::Base, 0, 0), Tl(which, 0, 0),
                                              Tl(which, 0, 0) - Tl(Case::Base, 0, 0))
                                .toStdString()),
                  std::string::npos);
    }
    // Back to Base: one column again, one subset.
    MakeCurrent(Case::Base);
    // Once Base is current again, the same open window shrinks back to one column without being
    // reopened.
    EXPECT_EQ(Table(tl)->Grid().GetColCount(), 1);
    EXPECT_EQ(Store(tl).GetInt(graph::prop::SubsetCount), 1);
}

// The clipboard is cleared first, so a match proves that this copy wrote it. The text must keep
// "\n" line ends with no "\r". It must start with the heading for part 2.
TEST_F(TlWindow, CopyPutsTheDocumentTextOnTheClipboard)
{
    MakeCurrent(Case::Calculated);
    CTLDataGraphDoc* tl = OpenTl(2);
    ASSERT_NE(tl, nullptr);
    QApplication::clipboard()->clear();
    App().RouteCommand(ID_EDIT_COPY);
    const std::string text = Text(tl);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.rfind("TL (Transmission Loss)\n" + project->GetPart(2)->id + "\t" + project->GetPart(2)->name + "\n", 0), 0u);
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back(), framework::MessageText(IDS_COPIED_TO_CLIPBOARD));

    QApplication::clipboard()->setText("before");
    // The failure hook is static, so it is switched off right after the one copy and does not leak
    // into later tests. The clipboard must keep "before", and the unavailable message must be
    // shown.
    CTRELVATableView::SetClipboardFailsForTesting(true);
    App().RouteCommand(ID_EDIT_COPY);
    CTRELVATableView::SetClipboardFailsForTesting(false);
    EXPECT_EQ(Shown().back(), framework::MessageText(IDS_CLIPBOARD_UNAVAILABLE));
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

// The project file is removed first, so its existence afterwards proves the save wrote it. Saving
// leaves the TL window open. Closing from the TL window's commands closes the project and the
// window together.
TEST_F(TlWindow, SaveAndCloseActOnTheProject)
{
    CTLDataGraphDoc* tl = OpenTl(0);
    ASSERT_NE(tl, nullptr);
    const std::filesystem::path file = doc->GetPathName().toStdString();
    std::filesystem::remove(file);
    doc->SetModifiedFlag(true);
    App().RouteCommand(ID_FILE_SAVE);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(OpenCount(IDR_TLDATA), 1u);

    App().RouteCommand(ID_FILE_CLOSE);
    EXPECT_EQ(OpenCount(IDR_TLDATA), 0u);
    EXPECT_EQ(App().GetMainDocument(), nullptr);
}

// Closing the main document also closes the TL windows opened from it.
TEST_F(TlWindow, ClosingTheProjectClosesTheWindow)
{
    ASSERT_NE(OpenTl(0), nullptr);
    App().CloseMainDocument();
    EXPECT_EQ(OpenCount(IDR_TLDATA), 0u);
}

// Both failed opens must leave no document behind, or the second call would return a frameless
// one. Once the switch is off, an open succeeds and the document has a frame.
TEST_F(TlWindow, AMissingBarTemplateOpensNothingAndLeavesNoDocument)
{
    CResultFrame::SetBarTemplateMissingForTesting(true);
    EXPECT_EQ(OpenTl(0), nullptr);
    EXPECT_EQ(OpenTl(0), nullptr);
    CResultFrame::SetBarTemplateMissingForTesting(false);
    EXPECT_EQ(OpenCount(IDR_TLDATA), 0u);
    CTLDataGraphDoc* tl = OpenTl(0);
    ASSERT_NE(tl, nullptr);
    EXPECT_NE(tl->FirstFrame(), nullptr);
}

TEST_F(TlWindow, ACurrentNumberNamingNoCaseShowsBaseAlone)
{
    // The current process id is set to a number that names no case. The window must treat the
    // current case as absent and show Base alone in the table, graph and text.
    project->SetCurrentProcessId(977);
    CTLDataGraphDoc* tl = OpenTl(0);
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(tl->GetProcess(PROC_CURRENT), nullptr);
    EXPECT_EQ(Table(tl)->Grid().GetColCount(), 1);
    EXPECT_EQ(Store(tl).GetInt(graph::prop::SubsetCount), 1);
    EXPECT_NE(Text(tl).find("Freq.[Hz]\tBase[dB]\n100\t"), std::string::npos);
}

// A group added after the case was calculated has no row in the case's TL:
// its cells, points and fields are missing, the rest is shown as usual.
TEST_F(TlWindow, AGroupTheCaseHasNoRowForShowsNothingForTheCase)
{
    // The case's TL is reset to a subsystem table without its last group, keeping its data count.
    // Group last still has Base data, while 999 and -5 have neither Base nor case rows.
    CVmUnfixVecFunc* caseTl = Process(Case::Calculated)->FindTL();
    const int last = caseTl->GetSubsystemCount() - 1;
    CVmSubsystemTable fewer;
    for (int g = 0; g < last; ++g) fewer.Add(caseTl->GetSubsystem(g));
    caseTl->Reset(fewer, caseTl->GetDataCount());
    MakeCurrent(Case::Calculated);
    struct Key {
        int group;
        bool baseShown;
    };
    for (const Key& k : {Key{last, true}, Key{999, false}, Key{-5, false}}) {
        CTLDataGraphDoc* tl = OpenTl(k.group);
        ASSERT_NE(tl, nullptr) << k.group;
        grid::GridView& grid = Table(tl)->Grid();
        // The case stays current, so three columns remain even when its cells are empty. Each
        // document is closed before the next key is opened.
        ASSERT_EQ(grid.GetColCount(), 3);
        EXPECT_EQ(grid.GetValue(1, 1).isEmpty(), !k.baseShown) << k.group;
        EXPECT_EQ(grid.GetValue(1, 2), "") << k.group;
        EXPECT_EQ(grid.GetValue(1, 3), "") << k.group;
        EXPECT_EQ(grid.GetValue(1, 0), "100");
        float y = 0;
        ASSERT_TRUE(Store(tl).GetFloatCell(graph::prop::YData, 1, 0, y));
        // Point 0 of subset 1 holds the missing mark -307 rather than a value.
        EXPECT_EQ(y, -307.0f);
        EXPECT_NE(Text(tl).find(k.baseShown ? "\n100\t" : "\n100\t\t\t\n"), std::string::npos) << k.group;
        tl->OnCloseDocument();
    }
}

// A group that faces no cavity has no TL: its row holds the missing mark, shown
// as empty cells, gaps and empty fields, never "-307.0".
TEST_F(TlWindow, AGroupWithoutTlIsShownMissing)
{
    // Every band of Base group 0 is set to the missing mark. The difference cell is then empty
    // too, since one of its operands is missing, while the case's own cell still shows its value.
    CVmUnfixVecFunc* baseTl = Process(Case::Base)->FindTL();
    for (int b = 0; b < Bands(); ++b) baseTl->DataValue(b, 0) = -307.0;
    MakeCurrent(Case::Calculated);
    CTLDataGraphDoc* tl = OpenTl(0);
    ASSERT_NE(tl, nullptr);
    grid::GridView& grid = Table(tl)->Grid();
    ASSERT_EQ(grid.GetColCount(), 3);
    EXPECT_EQ(grid.GetValue(1, 1), "");
    EXPECT_EQ(grid.GetValue(1, 2), Format("%.1f", Tl(Case::Calculated, 0, 0)));
    EXPECT_EQ(grid.GetValue(1, 3), "");
    float y = 0;
    ASSERT_TRUE(Store(tl).GetFloatCell(graph::prop::YData, 0, 0, y));
    EXPECT_EQ(y, -307.0f);
    EXPECT_EQ(Text(tl).find("-307"), std::string::npos);
    // The screenshot is taken only when the variable is set and non-empty, so normal runs write no
    // file.
    if (const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR"); dir && *dir)
        tl->FirstFrame()->grab().save(QString::fromLocal8Bit(dir) + "/tl-missing-group-en.png");
}

TEST_F(TlWindow, ANonFiniteLargestTlSetsNoRange)
{
    // An infinite TL in band 3 makes the largest TL non-finite. GetYMax gives 0, and neither range
    // property is written. The band shows in grid row 4 because row 0 is the header.
    Process(Case::Base)->FindTL()->DataValue(3, 0) = INFINITY;
    CTLDataGraphDoc* tl = OpenTl(0);
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(tl->GetYMax(), 0.0);
    bool rangeSet = false;
    for (const QString& line : Store(tl).LogLines()) rangeSet = rangeSet || line.startsWith("3060") || line.startsWith("3050");
    EXPECT_FALSE(rangeSet);
    EXPECT_EQ(Table(tl)->Grid().GetValue(4, 1), "") << "shown missing, as the graph leaves a gap";
}

// After the window is shown, the splitter's first pane is 280 wide. A drag to 120 is undone by the
// next resize of the main window.
TEST_F(TlWindow, EveryResizeSetsTheTableColumnBack)
{
    CTLDataGraphDoc* tl = OpenTl(0);
    ASSERT_NE(tl, nullptr);
    framework::MainFrame* main = App().GetMainWnd();
    main->resize(1200, 800);
    main->show();
    QApplication::processEvents();
    QSplitter* splitter = Frame(tl)->GetSplitter();
    EXPECT_EQ(splitter->sizes().value(0), 280);
    splitter->setSizes({120, splitter->width() - 120});
    main->resize(1100, 760);
    QApplication::processEvents();
    EXPECT_EQ(splitter->sizes().value(0), 280);
    main->hide();
}

TEST_F(TlWindow, TheTableFontFollowsTheLanguage)
{
    struct Row {
        int language;
        int charSet;
    };
    // Each language id gives its own character set, while the face and the 9-point size come from
    // resources. Closing each document makes the next open build a fresh table. Ending on language
    // 9 leaves the app in the language later tests expect.
    for (const Row& r : {Row{17, 128}, Row{9, 0}}) {
        ASSERT_TRUE(App().SetLanguage(r.language));
        CTLDataGraphDoc* tl = OpenTl(0);
        ASSERT_NE(tl, nullptr);
        EXPECT_EQ(Table(tl)->GetLogFont().charSet, r.charSet);
        EXPECT_EQ(Table(tl)->GetLogFont().faceName, framework::LoadString(IDS_GRID_FONT_FACE));
        EXPECT_EQ(Table(tl)->GetLogFont().pointSizeTenths, 90);
        tl->OnCloseDocument();
    }
}

// The upper range is the next multiple of ten above the largest TL.
TEST(TlRange, UpperLimitIsTheNextMultipleOfTen)
{
    // Subclassing the document reaches the protected tlMax field, so GetYMax can be tested without
    // opening a window.
    struct Probe : CTLDataGraphDoc {
        double Top(double max)
        {
            tlMax = max;
            return GetYMax();
        }
    };
    struct Row {
        double max, top;
    };
    Probe probe;
    // A value already on a multiple of ten moves to the next one: 50 gives 60. Negative values
    // truncate toward zero: -12 gives -0.2, which becomes 0, and -25 gives -1.5, which becomes
    // -10. Infinity and NaN give 0.
    for (const Row& r : {Row{47.3, 50}, Row{50.0, 60}, Row{0.0, 10}, Row{-12.0, 0}, Row{-25.0, -10}, Row{1e300, 1e300},
                         Row{INFINITY, 0}, Row{NAN, 0}})
        EXPECT_EQ(probe.Top(r.max), r.top) << r.max;
}

}  // namespace
}  // namespace wintest
