// The AC, IL, ST(In)-panel TL, dissipation and leak windows on the calculated
// sample: each against an independent computation from the processes'
// results, their layouts, following a change of the current case, and the
// faults they must survive (a missing level, a damaged function, a deleted case).

#include "WindowsWorld.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/SlitTransmission.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/MainFrame.h"
#include "platform/graph/PropertyStore.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ShellIds.h"
#include "windows/results/CACDataGraphDoc.h"
#include "windows/results/CACDataGraphFrame.h"
#include "windows/results/CDlfCurvesDoc.h"
#include "windows/results/CDlfDataGraphFrame.h"
#include "windows/results/CILDataGraphDoc.h"
#include "windows/results/CILDataGraphFrame.h"
#include "windows/results/CLWDataGraphDoc.h"
#include "windows/results/CLWDataGraphFrame.h"
#include "windows/results/CStTlDataGraphDoc.h"
#include "windows/results/CTLDataGraphFrame.h"
#include "windows/results/CTLDataGraphView.h"
#include "windows/results/CTLDataTableView.h"
#include "shell/widgets/CDlgProgress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemDelegate>
#include <QClipboard>
#include <QJsonObject>
#include <QPointer>
#include <QShortcut>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace wintest {
namespace {

// Every AC and IL check targets this cavity by name. When the sample has no such cavity,
// CavityIndex gives -1 and the tests stop at their first ASSERT.
constexpr const char* kCavity = "Front Cabin-C";

// As the windows format: the C library's printf, a negative zero as zero.
QString Format(const char* format, double v) { return QString::fromStdString(calc::CFormat(format, v + 0.0)); }

// Renders the document's text export (what Copy writes) into a string through an in-memory
// Archive. Tests compare its head with rfind(head, 0) == 0, which is a starts-with test because
// the search may only begin at position 0.
std::string Text(CTRELVADataGraphDoc& doc)
{
    archive::Archive ar;
    doc.WriteText(ar);
    // The whole buffer is copied, so the string holds exactly the bytes WriteText wrote, tabs and
    // newlines included.
    return std::string(ar.Buffer().begin(), ar.Buffer().end());
}

// Fixture helpers that reach from a result document to its frame, its table grid and its graph
// property store, and that compute expected values on their own from the processes' functions,
// apart from the windows.
class ResultWindows : public WindowTest {
protected:
    // Tables have one row per band. Band b is row b + 1 because row 0 holds the column headers
    // (see GetValue(0, 3) below).
    int Bands() const { return project->GetBandCount(); }
    // Linear search by cavity name. The first match wins, and -1 means the project has no such
    // cavity.
    int CavityIndex(const std::string& name) const
    {
        for (int c = 0; c < project->GetCavityCount(); ++c)
            if (project->GetCavity(c)->name == name) return c;
        return -1;
    }
    // The document's first frame as a result frame. dynamic_cast gives null when the frame is of
    // another kind.
    static CResultFrame* Frame(framework::Document* doc) { return dynamic_cast<CResultFrame*>(doc->FirstFrame()); }
    // Goes through the result frame's table view to the grid that the window fills.
    static grid::GridView& Grid(framework::Document* doc)
    {
        return dynamic_cast<CTRELVATableView*>(Frame(doc)->GetTableView())->Grid();
    }
    // Every value shows whole: the cell's own size hint fits its column.
    static void ExpectValuesShowWhole(grid::GridView& grid)
    {
        // Row 0 holds headers and column 0 is not checked, so data cells run from 1 to the counts
        // inclusive.
        for (int c = 1; c <= grid.GetColCount(); ++c)
            for (int r = 1; r <= grid.GetRowCount(); ++r) {
                // The delegate's size hint with a default style option measures the cell as the
                // grid's delegate lays it out, whatever the column's current width.
                const int needed = grid.itemDelegate()->sizeHint(QStyleOptionViewItem(), grid.model()->index(r, c)).width();
                // On failure the message names the row, the column and the shown text.
                EXPECT_LE(needed, grid.GetColWidth(c)) << r << "/" << c << " " << grid.GetValue(r, c).toStdString();
            }
    }
    // The graph's property store holds the titles, axis scales, subset labels and the plotted Y
    // data that the tests read back.
    static graph::PropertyStore& Store(framework::Document* doc)
    {
        return dynamic_cast<CTRELVAGraphView*>(Frame(doc)->GetGraphView())->Graph()->Properties();
    }
    // Reads one plotted value. Subset 0 is Base and subset 2 is the case-against-Base curve, as
    // the IL test uses them. Point is the band.
    static float Y(framework::Document* doc, int subset, int point)
    {
        float y = 0;
        // A missing cell is reported here, and the function then returns 0.
        EXPECT_TRUE(Store(doc).GetFloatCell(graph::prop::YData, subset, point, y)) << subset << "/" << point;
        return y;
    }
    // The independent composite: the area-weighted energy mean of the
    // group's plates' rows of the case's IL towards the cavity.
    std::vector<double> ExpectedIl(Case which, int group, const std::string& cavity) const
    {
        // The case's IL towards the cavity, looked up by cavity name. Its rows are found by plate
        // name and DataValue(b, row) gives band b.
        const CVmUnfixVecFunc* il = Process(which)->FindIL(cavity);
        // -307 marks a band to which no plate contributes. When the case has no IL at all, every
        // band stays -307.
        std::vector<double> out(static_cast<std::size_t>(Bands()), -307.0);
        if (!il) return out;
        for (int b = 0; b < Bands(); ++b) {
            double energy = 0, area = 0;
            for (int p : project->GetPart(group)->plates) {
                const int row = il->GetIndex(project->GetPlate(p)->name);
                // A plate with no row in the function adds neither energy nor area, so it does not
                // dilute the mean.
                if (row < 0) continue;
                // Converts dB to an energy ratio, 10^(-IL/10), weighted by plate area. For
                // example, IL 10 dB gives 0.1, so a plate of area 2 adds 0.2.
                energy += project->GetPlate(p)->area * std::pow(10.0, -il->DataValue(b, row) / 10.0);
                area += project->GetPlate(p)->area;
            }
            // Back to dB from the area mean. With plates of area 1 at 10 dB and 20 dB, energy is
            // 0.1 + 0.01, the mean is 0.055, and -10·log10(0.055) ≈ 12.6 dB. A band whose total
            // area is 0 keeps -307.
            if (area > 0) out[static_cast<std::size_t>(b)] = -10.0 * std::log10(energy / area);
        }
        return out;
    }
    // A parts group none of whose plates has a row in the function.
    int GroupOutside(const CVmVecFunc& f) const
    {
        // Returns the first group that has plates but no plate with a row in f, or -1 when there
        // is none. Empty groups are passed over because they would count as outside with nothing
        // to show.
        for (int g = 0; g < project->GetPartCount(); ++g) {
            bool facing = false;
            // GetIndex >= 0 means the plate has a row. One facing plate is enough to rule the
            // group out.
            for (int p : project->GetPart(g)->plates) facing = facing || f.GetIndex(project->GetPlate(p)->name) >= 0;
            if (!facing && !project->GetPart(g)->plates.empty()) return g;
        }
        return -1;
    }
};

// The AC window's slots must equal CalcPartAc exactly. Opening AC again for another group and
// cavity must re-aim the one existing window rather than add a second one.
TEST_F(ResultWindows, AcEqualsThePartCompositePerSlotAndARepickRetargetsTheWindow)
{
    const int cavity = CavityIndex(kCavity);
    ASSERT_GE(cavity, 0);
    MakeCurrent(Case::Calculated);
    CACDataGraphDoc* ac = OpenAc(0, cavity);
    ASSERT_NE(ac, nullptr);
    CTRELVACalc calc(project);
    std::vector<double> expected;
    // Five slots are probed. A slot without a process is skipped. Each filled slot is compared
    // with EXPECT_EQ on the whole vector, so the values must match bit for bit.
    for (int k = 0; k < 5; ++k) {
        if (!ac->GetProcess(k)) continue;
        calc.CalcPartAc(expected, ac->GetProcess(k), 0, cavity);
        EXPECT_EQ(ac->GetValues(k), expected) << "slot " << k;
    }
    const QString group = QString::fromStdString(project->GetPart(0)->name);
    // The window title carries both group and cavity. The graph splits them: the group goes into
    // the main title and the cavity into the subtitle.
    EXPECT_EQ(ac->GetTitle(), QStringLiteral("AC[%1]-[%2]").arg(group, kCavity));
    EXPECT_EQ(Store(ac).GetText(graph::prop::MainTitle), QStringLiteral("AC[%1]").arg(group));
    EXPECT_EQ(Store(ac).GetText(graph::prop::SubTitle), kCavity);
    // These are references into the window's own storage, read before any re-pick reloads it.
    const std::vector<double>& base = ac->GetValues(PROC_BASE);
    const std::vector<double>& current = ac->GetValues(PROC_CURRENT);
    ASSERT_EQ(static_cast<int>(base.size()), Bands());
    grid::GridView& grid = Grid(ac);
    // There are three columns: Base, the current case, and column 3 as current minus Base.
    ASSERT_EQ(grid.GetColCount(), 3);
    for (int b = 0; b < Bands(); ++b) {
        // AC is formatted with two decimals, through the same printf path the window uses.
        EXPECT_EQ(grid.GetValue(b + 1, 1), Format("%.2f", base[b]));
        EXPECT_EQ(grid.GetValue(b + 1, 3), Format("%.2f", current[b] - base[b]));
    }
    // The AC graph's upper Y bound is fixed at 1.0 rather than derived from the data.
    EXPECT_EQ(Store(ac).GetDoubleArray(graph::prop::YMax), std::vector<double>{1.0});
    const std::string text = Text(*ac);
    // The export must begin with the title line, the group id, group name and cavity, and then the
    // column header. That header names the case and its difference as "[number]-Base".
    EXPECT_EQ(text.rfind("AC (Absorption Coefficient)\n" + project->GetPart(0)->id + "\t" + project->GetPart(0)->name +
                             "\t" + kCavity + "\nFreq.[Hz]\tBase\t" + Process(Case::Calculated)->GetName() + "\t[" +
                             std::to_string(Process(Case::Calculated)->GetNumber()) + "]-Base\n",
                         0),
              0u);

    // Another pick re-targets the same window.
    const TAG_PARTSGROUP* second = nullptr;
    int secondIndex = -1;
    // Finds the first group after group 0 that has a front cavity. secondIndex is set inside the
    // assignment, so it always matches second.
    for (int g = 1; g < project->GetPartCount() && !second; ++g)
        if (!project->GetPart(g)->frontCavities.empty()) second = project->GetPart(secondIndex = g);
    ASSERT_NE(second, nullptr);
    const int otherCavity = second->frontCavities.front();
    // The same template with another group and cavity has to return the window already open.
    CACDataGraphDoc* again = OpenAc(secondIndex, otherCavity);
    EXPECT_EQ(again, ac);
    // Base is recomputed for the new group and cavity, and the window must now hold that.
    calc.CalcPartAc(expected, ac->GetProcess(PROC_BASE), secondIndex, otherCavity);
    EXPECT_EQ(ac->GetValues(PROC_BASE), expected);
    EXPECT_EQ(ac->GetTitle(), QStringLiteral("AC[%1]-[%2]")
                                  .arg(QString::fromStdString(second->name),
                                       QString::fromStdString(project->GetCavity(otherCavity)->name)));
    // Only one AC document exists after the re-pick.
    EXPECT_EQ(App().FindDocTemplate(IDR_ACDATA)->Documents().size(), 1u);
}

// The IL window's composite must match ExpectedIl for Base and the case. A group with no plate
// facing the cavity shows -307 everywhere. An all-zero IL must come out as 0, never -0.
TEST_F(ResultWindows, IlIsTheAreaWeightedEnergyMeanAndAGroupNotFacingTheCavityIsMissing)
{
    const int cavity = CavityIndex(kCavity);
    ASSERT_GE(cavity, 0);
    MakeCurrent(Case::Calculated);
    CILDataGraphDoc* il = OpenIl(0, cavity);
    ASSERT_NE(il, nullptr);
    // The window computed whatever IL the cases lacked before reading it.
    ASSERT_NE(Process(Case::Base)->FindIL(kCavity), nullptr);
    ASSERT_NE(Process(Case::Calculated)->FindIL(kCavity), nullptr);
    // Base is shown in the PROC_BASE slot and the calculated case in PROC_CURRENT.
    for (const Case which : {Case::Base, Case::Calculated}) {
        const std::vector<double> expected = ExpectedIl(which, 0, kCavity);
        const std::vector<double>& shown = il->GetValues(which == Case::Base ? PROC_BASE : PROC_CURRENT);
        ASSERT_EQ(shown.size(), expected.size());
        // The tolerance of 1e-9 allows for the two computations summing and taking logs in
        // different orders.
        for (int b = 0; b < Bands(); ++b) EXPECT_NEAR(shown[b], expected[b], 1e-9) << b;
    }
    // This guard makes sure band 0 is real data, so the -307 checks below prove a change and not a
    // constant.
    EXPECT_NE(il->GetValues(PROC_BASE).front(), -307.0);
    // IL shows one decimal, where AC shows two.
    EXPECT_EQ(Grid(il).GetValue(1, 1), Format("%.1f", il->GetValues(PROC_BASE)[0]));
    EXPECT_EQ(il->GetTitle(), QStringLiteral("IL[%1]-[%2]").arg(QString::fromStdString(project->GetPart(0)->name), kCavity));

    // A group none of whose plates faces the cavity: -307 in every band and
    // slot, shown as such, a gap in the graph and no difference.
    const int outside = GroupOutside(*Process(Case::Base)->FindIL(kCavity));
    ASSERT_GE(outside, 0);
    // Opening the outside group has to re-aim the same window.
    ASSERT_EQ(OpenIl(outside, cavity), il);
    for (int k : {PROC_BASE, PROC_CURRENT})
        for (double v : il->GetValues(k)) EXPECT_EQ(v, -307.0);
    // The missing value is shown as -307.0, but the difference of two missing values is left
    // blank.
    EXPECT_EQ(Grid(il).GetValue(1, 1), "-307.0");
    EXPECT_EQ(Grid(il).GetValue(1, 3), "");
    EXPECT_EQ(Y(il, 0, 0), -307.0f);
    // Subset 2, the difference curve, holds -307, which the graph draws as a gap.
    EXPECT_EQ(Y(il, 2, 0), -307.0f) << "the difference is a gap, not 0 dB";
    // The exported row that begins 100 carries both missing values and an empty difference field.
    EXPECT_NE(Text(*il).find("\n100\t-307\t-307\t\n"), std::string::npos);

    // An IL of exactly 0 in every member comes out of the composite as -0: it
    // is shown and copied as 0.
    ASSERT_EQ(OpenIl(0, cavity), il);
    // Sets band 0 of every group-0 row to 0 in both cases. The composite is then energy = area·1,
    // a mean of 1, and -10·log10(1), which is -0.0.
    for (const Case which : {Case::Base, Case::Calculated}) {
        CVmUnfixVecFunc* f = Process(which)->FindIL(kCavity);
        for (int p : project->GetPart(0)->plates)
            if (const int row = f->GetIndex(project->GetPlate(p)->name); row >= 0) f->DataValue(0, row) = 0.0;
    }
    // The window's values are read after Forward().
    Forward();
    // ASSERT_EQ treats -0.0 and 0.0 as equal, so only the grid and the text below show the sign.
    ASSERT_EQ(il->GetValues(PROC_BASE)[0], 0.0);
    // All three columns read 0.0, the difference column included, since 0 − 0 is formatted through
    // Format.
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(Grid(il).GetValue(1, c), "0.0") << c;
    // The text export also writes plain 0, with no minus sign.
    EXPECT_NE(Text(*il).find("\n100\t0\t0\t0\n"), std::string::npos) << Text(*il);
}

// The panel window shows the area-weighted arithmetic mean of the plates' IDLF. Its third column
// is the case divided by Base, not a difference.
TEST_F(ResultWindows, PanelDissipationIsTheAreaWeightedPlateIdlfComparedByRatio)
{
    MakeCurrent(Case::Calculated);
    const int group = 0;
    // The group index is the window's key. The cast gives null if the template opened another kind
    // of document.
    auto* panel = dynamic_cast<CPanelDataGraphDoc*>(App().OpenDlfDataWindow(IDR_PANELDATA, group));
    ASSERT_NE(panel, nullptr);
    const CVmUnfixVecFunc* baseIdlf = Process(Case::Base)->FindPlateIDLF();
    const CVmUnfixVecFunc* caseIdlf = Process(Case::Calculated)->FindPlateIDLF();
    ASSERT_NE(baseIdlf, nullptr);
    ASSERT_NE(caseIdlf, nullptr);
    // A plate's IDLF is read at column p, the plate index itself, unlike the IL, which is looked
    // up by plate name. The sum is divided by the group's total area.
    const auto mean = [&](const CVmUnfixVecFunc& f, int b) {
        double sum = 0, area = 0;
        for (int p : project->GetPart(group)->plates) {
            sum += f.DataValue(b, p) * project->GetPlate(p)->area;
            area += project->GetPlate(p)->area;
        }
        return sum / area;
    };
    grid::GridView& grid = Grid(panel);
    ASSERT_EQ(grid.GetColCount(), 3);
    const int n = Process(Case::Calculated)->GetNumber();
    // The ratio's header is "[number]/Base" in the grid, and the same string appears as graph
    // subset label 2.
    EXPECT_EQ(grid.GetValue(0, 3), QStringLiteral("[%1]/Base").arg(n));
    for (int b = 0; b < Bands(); ++b) {
        // The absolute tolerance is 1e-15 because the summation order may differ from the window's
        // own.
        EXPECT_NEAR(panel->GetValues(PROC_BASE)[b], mean(*baseIdlf, b), 1e-15) << b;
        EXPECT_NEAR(panel->GetValues(PROC_CURRENT)[b], mean(*caseIdlf, b), 1e-15) << b;
        EXPECT_EQ(grid.GetValue(b + 1, 1), Format("%.2e", panel->GetValues(PROC_BASE)[b]));
        // Column 3 is the ratio in %.2e. For example, 2.0e-2 over 1.0e-2 is shown as "2.00e+00".
        EXPECT_EQ(grid.GetValue(b + 1, 3), Format("%.2e", panel->GetValues(PROC_CURRENT)[b] / panel->GetValues(PROC_BASE)[b]));
    }
    ExpectValuesShowWhole(grid);
    const graph::PropertyStore& store = Store(panel);
    // Axis 1 is labelled "Mag.", and axis 0 is logarithmic so that ratios and small losses stay
    // readable.
    EXPECT_EQ(store.GetTextOnAxis(graph::prop::YAxisLabel, 1), "Mag.");
    EXPECT_EQ(store.GetIntOnAxis(graph::prop::YScale, 0), graph::ScaleLog);
    EXPECT_EQ(store.GetTextElement(graph::prop::SubsetLabels, 2), QStringLiteral("[%1]/Base").arg(n));
    const QString name = QString::fromStdString(project->GetPart(group)->name);
    EXPECT_EQ(panel->GetTitle(), "Dissipation of Panel [" + name + "]");
    // This is the same in-memory export as Text(), read through the panel's own WriteText.
    archive::Archive ar;
    panel->WriteText(ar);
    const std::string text(ar.Buffer().begin(), ar.Buffer().end());
    // The export's header names the group by id and name, then the Base column.
    EXPECT_EQ(text.rfind("Dissipation of Panel\n" + project->GetPart(group)->id + "\t" + project->GetPart(group)->name +
                             "\nFreq.[Hz]\tBase\t",
                         0),
              0u);
}

// The ST(In) curve takes the smaller of the function's points and the bands,
// and a plate the function has no column for shows nothing.
TEST_F(ResultWindows, SipDissipationReadsOnlyWhatTheFunctionHolds)
{
    std::vector<int> inputs;
    // Collects the input plates. The first one is the plate whose ST(In) window is opened.
    CProjectManager(project).GetInputPlates(inputs);
    ASSERT_FALSE(inputs.empty());
    const int plate = inputs.front();
    CVmUnfixVecFunc* idlf = Process(Case::Base)->FindPlateIDLF();
    // Band 0 and band 1 of the original Base IDLF are kept, to be written back into the reshaped
    // function.
    const std::vector<double> expected = {idlf->DataValue(0, plate), idlf->DataValue(1, plate)};
    struct Row {
        int points;  // of the damaged function (the project has 20 bands)
        std::size_t shown;
    };
    // Each row gives the point count of the damaged function and the length the window must show,
    // min(points, bands). For example, 2 points show 2, and 26 points show the project's 20.
    for (const Row& r : {Row{2, 2}, Row{26, 20}}) {
        CVmUnfixVecFunc& f = *Process(Case::Base)->FindPlateIDLF();
        const CVmSubsystemTable columns = f.GetSubsystemTable();
        // Rebuilds the Base plate IDLF over the same columns with r.points points. The columns
        // were copied first.
        f.Reset(columns, r.points);
        // The first two points are the original values. Any point beyond them is 0.5, so a wrongly
        // read extra point would show.
        for (int i = 0; i < r.points; ++i) f.DataValue(i, plate) = i < 2 ? expected[i] : 0.5;
        // The window is opened afresh each round because it is closed at the end of the round.
        auto* sip = dynamic_cast<CSipDataGraphDoc*>(App().OpenDlfDataWindow(IDR_SIPDATA, plate));
        ASSERT_NE(sip, nullptr);
        ASSERT_EQ(sip->GetValues(PROC_BASE).size(), r.shown) << r.points;
        EXPECT_EQ(sip->GetValues(PROC_BASE)[1], expected[1]);
        EXPECT_EQ(Grid(sip).GetValue(2, 1), Format("%.2e", expected[1]));
        // Row 3 (band 2) is blank exactly when the function holds only 2 points.
        EXPECT_EQ(Grid(sip).GetValue(3, 1).isEmpty(), r.shown == 2);
        sip->OnCloseDocument();
    }
    // Plate 100000 has no column in the function. The window still opens, with no values and a
    // blank first cell.
    auto* outside = dynamic_cast<CSipDataGraphDoc*>(App().OpenDlfDataWindow(IDR_SIPDATA, 100000));
    ASSERT_NE(outside, nullptr);
    EXPECT_TRUE(outside->GetValues(PROC_BASE).empty());
    EXPECT_EQ(Grid(outside).GetValue(1, 1), "");
}

// Uses the first input-plate/group pair for key 0. Reopening with the same pair must return the
// same document, and the case and Base TL must equal CalcStTl band by band.
TEST_F(ResultWindows, StInPanelTlOfAnInputPlateAndAConnectedGroup)
{
    std::vector<int> plates, groups;
    ASSERT_GT(CProjectManager(project).GetPlateGroupPairs(plates, groups, 0), 0);
    const int plate = plates.front(), group = groups.front();
    MakeCurrent(Case::Calculated);
    CTRELVADataGraphDoc* opened = App().OpenStTlDataWindow(group, plate);
    auto* st = dynamic_cast<CStTlDataGraphDoc*>(opened);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(App().OpenStTlDataWindow(group, plate), opened);
    EXPECT_EQ(st->GetKey(), 0);
    CTRELVACalc calc(project);
    std::vector<double> expected;
    // The lowest and highest TL are gathered over every filled slot, not only Base and the current
    // case. That is how the Y range below is checked.
    double lo = 308, hi = -307;
    for (int k = 0; k < 5; ++k) {
        if (!st->GetProcess(k)) continue;
        calc.CalcStTl(expected, st->GetProcess(k), group, plate);
        for (double v : expected) lo = std::min(lo, v), hi = std::max(hi, v);
        // Value-by-value checks are made only for the two slots the table shows.
        if (k != PROC_BASE && k != PROC_CURRENT) continue;
        for (int b = 0; b < Bands(); ++b) EXPECT_EQ(st->GetTl(k, b), expected[b]) << k << "/" << b;
    }
    const std::string plateName = project->GetPlate(plate)->name, groupName = project->GetPart(group)->name;
    // The Base curve's subsystem is named group[plate].
    EXPECT_EQ(st->GetCurve(PROC_BASE)->GetSubsystem(0), groupName + "[" + plateName + "]");
    const graph::PropertyStore& store = Store(st);
    // The range widens to the next multiple of ten beyond the data, with trunc. For example, lo
    // 25.3 gives trunc(1.53) = 1, so 10, and hi 58.2 gives trunc(6.82) = 6, so 60.
    EXPECT_EQ(store.GetDoubleArray(graph::prop::YMin), std::vector<double>{10.0 * std::trunc(lo / 10.0 - 1.0)});
    EXPECT_EQ(store.GetDoubleArray(graph::prop::YMax), std::vector<double>{10.0 * std::trunc(hi / 10.0 + 1.0)});
    EXPECT_EQ(store.GetText(graph::prop::MainTitle), QString::fromStdString("ST(In)-Panel TL[" + plateName + "]"));
    EXPECT_EQ(store.GetText(graph::prop::SubTitle), QString::fromStdString(groupName));
    // The window title nests the group inside the plate bracket, while the graph puts the plate in
    // the main title and the group in the subtitle.
    EXPECT_EQ(st->GetTitle(), QString::fromStdString("ST(In)-Panel TL[" + plateName + "(" + groupName + ")]"));
    const int n = Process(Case::Calculated)->GetNumber();
    EXPECT_EQ(Text(*st).rfind("ST(In)-Panel TL\n" + project->GetPart(group)->id + "\t" + groupName + "\t" + plateName +
                                  "\nFreq.[Hz]\tBase[dB]\t" + Process(Case::Calculated)->GetName() + "[dB]\t[" +
                                  std::to_string(n) + "]-Base[dB]\n",
                              0),
              0u);
    // Column 2 is the current case's TL at band 0, in one decimal.
    EXPECT_EQ(Grid(st).GetValue(1, 2), Format("%.1f", *st->GetTl(PROC_CURRENT, 0)));
}

// Checks GetYMin alone. Probe derives from the document only to set its protected tlMin directly.
TEST(StTlRange, LowerLimitIsTheMultipleOfTenBelowTheLowestValue)
{
    struct Probe : CStTlDataGraphDoc {
        double Bottom(double min)
        {
            tlMin = min;
            return GetYMin();
        }
    };
    struct Row {
        double min, bottom;
    };
    Probe probe;
    // 25.3 gives trunc(1.53) = 1, so 10. 0 gives -10. 308 gives trunc(29.8) = 29, so 290. An
    // infinite minimum gives 0.
    for (const Row& r : {Row{25.3, 10}, Row{0.0, -10}, Row{308.0, 290}, Row{INFINITY, 0}})
        EXPECT_EQ(probe.Bottom(r.min), r.bottom) << r.min;
}

// Helpers for the leak window. They drive its width/TL mode buttons and compute expected widths
// and slit TLs straight from each case's leak width function.
class LeakWindow : public ResultWindows {
protected:
    // The leak index is the window's key.
    CLWDataGraphDoc* OpenLeak(int leak) { return dynamic_cast<CLWDataGraphDoc*>(App().OpenDataWindow(IDR_LWDATA, leak)); }
    static void Click(CLWDataGraphDoc* lw, int id)
    {
        // The mode buttons on the frame's bar are found by object name, which is the control id
        // written in decimal.
        auto* button = Frame(lw)->GetBar()->findChild<QAbstractButton*>(QString::number(id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    static bool Checked(CLWDataGraphDoc* lw, int id)
    {
        return Frame(lw)->GetBar()->findChild<QAbstractButton*>(QString::number(id))->isChecked();
    }
    // Looks up the leak's width in the case's function. The column is found by the leak's display
    // name and the row by band.
    double Width(Case which, int band, int leak) const
    {
        const CVmUnfixVecFunc* f = Process(which)->FindLeakWidth();
        return f->DataValue(band, f->GetIndex(GetLeakDisplayName(*project->GetLeak(leak), project)));
    }
    double SlitTl(Case which, int band, int leak) const
    {
        const TAG_LEAK& l = *project->GetLeak(leak);
        // The slit's transmission at angular frequency 2πf, with 1.0, the leak's depth, its width
        // for the band and its flow resistance, turned into dB. For example, a transmission of
        // 0.01 gives 20 dB.
        return -10.0 * std::log10(CalcSlitTransmission(2.0 * std::numbers::pi * project->GetFrequency(band), 1.0, l.depth,
                                                       Width(which, band, leak), l.flowResistance));
    }
};

TEST_F(LeakWindow, WidthModeFirstThenTheTlOfTheSlit)
{
    ASSERT_GT(project->GetLeakCount(), 0);
    // The last leak is used, so the width column lookup is not simply index 0.
    const int leak = project->GetLeakCount() - 1;
    MakeCurrent(Case::Calculated);
    CLWDataGraphDoc* lw = OpenLeak(leak);
    ASSERT_NE(lw, nullptr);
    const int n = Process(Case::Calculated)->GetNumber();
    const std::string name = GetLeakDisplayName(*project->GetLeak(leak), project);
    const std::string caseName = Process(Case::Calculated)->GetName();
    // The window opens in width mode.
    EXPECT_TRUE(Checked(lw, IDC_LEAK_WIDTH));
    EXPECT_FALSE(Checked(lw, IDC_LEAK_TL));
    // Each mode's expected number format, Y scale, difference header, text head and value source,
    // checked in the same way for both modes.
    struct Mode {
        int button;
        const char* format;
        int yScale;
        QString header;
        std::string textHead;
        std::function<double(Case, int)> value;
    };
    // TL comes first, so the test switches away from the initial width mode and then back. TL is a
    // linear dB difference; width is a logarithmic ratio.
    const std::vector<Mode> modes = {
        {IDC_LEAK_TL, "%.1f", graph::ScaleLinear, QStringLiteral("[%1]-Base").arg(n),
         "Leak TL\n" + name + "\nFreq.[Hz]\tBase[dB]\t" + caseName + "[dB]\t[" + std::to_string(n) + "]-Base\n",
         [&](Case c, int b) { return SlitTl(c, b, leak); }},
        {IDC_LEAK_WIDTH, "%10.2e", graph::ScaleLog, QStringLiteral("[%1]/Base").arg(n),
         "Leak Width\n" + name + "\nFreq.[Hz]\tBase[m]\t" + caseName + "[m]\t[" + std::to_string(n) + "]/Base\n",
         [&](Case c, int b) { return Width(c, b, leak); }},
    };
    for (const Mode& m : modes) {
        Click(lw, m.button);
        EXPECT_TRUE(Checked(lw, m.button));
        grid::GridView& grid = Grid(lw);
        EXPECT_EQ(grid.GetValue(0, 3), m.header);
        for (int b = 0; b < Bands(); ++b) {
            // Columns 1 and 2 are Base and the case, formatted exactly as that mode's printf
            // format would render them.
            EXPECT_EQ(grid.GetValue(b + 1, 1), Format(m.format, m.value(Case::Base, b))) << b;
            EXPECT_EQ(grid.GetValue(b + 1, 2), Format(m.format, m.value(Case::Calculated, b))) << b;
        }
        // Width values in %10.2e carry leading spaces and must still fit their columns.
        ExpectValuesShowWhole(grid);
        EXPECT_EQ(Store(lw).GetIntOnAxis(graph::prop::YScale, 0), m.yScale);
        EXPECT_EQ(Store(lw).GetTextElement(graph::prop::SubsetLabels, 2), m.header);
        EXPECT_EQ(Text(*lw).rfind(m.textHead, 0), 0u);
    }
}

// A function with fewer columns or points than the project's leaks and bands
// is read only where it holds values; a slit that lets nothing through has an
// infinite TL, shown missing in the table and the text and drawn as a gap.
TEST_F(LeakWindow, AFunctionsShapeBoundsWhatIsReadAndAnInfiniteTlIsAGap)
{
    // At least two leaks are needed, so the reduced table built below still keeps the columns of
    // the leaks before the last one.
    ASSERT_GT(project->GetLeakCount(), 1);
    const int leak = project->GetLeakCount() - 1;
    CVmUnfixVecFunc* base = Process(Case::Base)->FindLeakWidth();
    const int column = base->GetIndex(GetLeakDisplayName(*project->GetLeak(leak), project));
    ASSERT_GE(column, 0);
    // A width of 0 at band 1 lets nothing through the slit, so that band's TL is infinite.
    base->DataValue(1, column) = 0.0;
    CLWDataGraphDoc* lw = OpenLeak(leak);
    ASSERT_NE(lw, nullptr);
    Click(lw, IDC_LEAK_TL);
    // In the table, the infinite TL shows as a blank Base cell in row 2.
    EXPECT_EQ(Grid(lw).GetValue(2, 1), "");
    // In the graph, the point is -307, which is drawn as a gap.
    EXPECT_EQ(Y(lw, 0, 1), -307.0f);
    // The text export never writes the printf spelling of infinity.
    EXPECT_EQ(Text(*lw).find("inf"), std::string::npos);

    // Fewer points and no column for the leak.
    CVmSubsystemTable fewer;
    // Copies only the columns before the leak's, so its display name finds no column.
    for (int c = 0; c < column; ++c) fewer.Add(base->GetSubsystem(c));
    // Two shapes are tried: the original columns with 3 points, and the reduced columns with every
    // band.
    for (const auto& [table, points] : {std::pair{base->GetSubsystemTable(), 3}, std::pair{fewer, Bands()}}) {
        const CVmSubsystemTable columns = table;
        base->Reset(columns, points);
        // Every held value is 1e-3, so any cell that is read has a finite width and TL.
        base->SetAllValues(1e-3);
        // The window is told of the change with the project hint before its cells are read.
        lw->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        for (int mode : {IDC_LEAK_TL, IDC_LEAK_WIDTH}) {
            Click(lw, mode);
            // Row 3 (band 2) has a value with 3 points, but is blank when the leak has no column.
            // Row 4 (band 3) is blank in both cases.
            EXPECT_EQ(Grid(lw).GetValue(3, 1).isEmpty(), points == Bands()) << points;
            EXPECT_EQ(Grid(lw).GetValue(4, 1), "") << points;
        }
    }
}

// The main window shown again after windows were opened while it was hidden
// (their activation swaps the keyboard shortcuts while Qt shows the children).
TEST_F(ResultWindows, TheMainWindowShowsAgainAfterWindowsOpenedWhileHidden)
{
    // The main window starts hidden. It is resized here so that showing it lays the windows out at
    // a known size.
    framework::MainFrame* main = App().GetMainWnd();
    main->resize(1000, 700);
    // The frame's shortcuts outlive every swap of the table (a freed one may
    // be the child Qt reads next) and carry the keys of the table in force.
    std::vector<QPointer<QShortcut>> seen;
    // Records every direct-child shortcut ever seen as a QPointer. A QPointer becomes null once
    // its object is deleted, so a freed shortcut is caught later.
    const auto shortcuts = [&] {
        const QList<QShortcut*> now = main->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly);
        for (QShortcut* s : now)
            if (std::find(seen.begin(), seen.end(), s) == seen.end()) seen.emplace_back(s);
        return now;
    };
    // Records the shortcuts that exist before any window opens.
    shortcuts();
    const auto checkShortcuts = [&] {
        for (const QPointer<QShortcut>& s : seen) EXPECT_FALSE(s.isNull()) << "a shortcut was freed";
        std::vector<QString> keys;
        for (QShortcut* s : shortcuts())
            if (!s->key().isEmpty()) keys.push_back(s->key().toString(QKeySequence::PortableText));
        // The keys must be those of the active child's template accelerator table.
        const framework::ChildFrame* active = main->MDIGetActive();
        ASSERT_NE(active, nullptr);
        ASSERT_TRUE(active->GetDocTemplate()->HasMenu());
        std::vector<QString> table;
        // Each table key is passed through QKeySequence's portable text, so both lists use the
        // same spelling.
        for (const QJsonValue& v : active->GetDocTemplate()->Accelerators())
            table.push_back(QKeySequence(v.toObject().value("key").toString()).toString(QKeySequence::PortableText));
        // Both lists are sorted, which compares them as multisets regardless of creation order.
        std::sort(keys.begin(), keys.end());
        std::sort(table.begin(), table.end());
        EXPECT_EQ(keys, table);
    };
    // Three rounds, each with another TL window index. The parts TL/AC singleton is reopened while
    // the main window is hidden, and only the TL window is closed at the end of the round.
    for (int round = 0; round < 3; ++round) {
        framework::Document* tl = App().OpenDataWindow(IDR_TLDATA, round);
        framework::Document* tlac = App().OpenSingletonWindow(IDR_PARTSTLAC);
        ASSERT_NE(tl, nullptr);
        ASSERT_NE(tlac, nullptr);
        main->show();
        // Lets the show and the activations run before visibility and the shortcuts are checked.
        QApplication::processEvents();
        EXPECT_TRUE(main->isVisible());
        checkShortcuts();
        main->hide();
        tl->OnCloseDocument();
    }
}

// After a calculation makes its case current, the windows opened with Base
// current show the case's own values, not Base's relabelled.
TEST_F(ResultWindows, WindowsOpenedWithBaseCurrentShowTheCaseMadeCurrentLater)
{
    // The AC, IL, leak and panel windows are all opened while Base is current. After the case
    // becomes current, each must show that case's own values.
    const int cavity = CavityIndex(kCavity);
    ASSERT_GE(cavity, 0);
    CACDataGraphDoc* ac = OpenAc(0, cavity);
    CILDataGraphDoc* il = OpenIl(0, cavity);
    ASSERT_GT(project->GetLeakCount(), 0);
    auto* lw = dynamic_cast<CLWDataGraphDoc*>(App().OpenDataWindow(IDR_LWDATA, 0));
    auto* panel = dynamic_cast<CPanelDataGraphDoc*>(App().OpenDlfDataWindow(IDR_PANELDATA, 0));
    ASSERT_TRUE(ac && il && lw && panel);
    // The leak window is put in TL mode, so its column 2 holds a TL in dB.
    lw->SetMode(CLWDataGraphDoc::LeakTl);
    // The case's IL exists once any window asked for it with the case current.
    CProjectManager(project).GetOrCalcIL(*Process(Case::Calculated), kCavity);
    // Makes the calculated case current only after every window is already open.
    MakeCurrent(Case::Calculated);
    // The panel template's views are updated explicitly with the project hint.
    App().UpdateTemplateViews(IDR_PANELDATA, nullptr, shell::HINT_PROJECT_CHANGED, nullptr);
    CTRELVACalc calc(project);
    std::vector<double> expected;
    calc.CalcPartAc(expected, Process(Case::Calculated), 0, cavity);
    EXPECT_EQ(ac->GetValues(PROC_CURRENT), expected);
    // Column 2 of the AC grid is the case's band 0, with two decimals.
    EXPECT_EQ(Grid(ac).GetValue(1, 2), Format("%.2f", expected[0]));
    const std::vector<double> il0 = ExpectedIl(Case::Calculated, 0, kCavity);
    EXPECT_NEAR(il->GetValues(PROC_CURRENT)[0], il0[0], 1e-9);
    // GetWeightedAverage over group 0's plates of the case's IDLF is the panel's expected current
    // slot.
    calc.GetWeightedAverage(expected, project->GetPart(0)->plates, Process(Case::Calculated)->FindPlateIDLF());
    EXPECT_EQ(panel->GetValues(PROC_CURRENT), expected);
    const CVmUnfixVecFunc* widths = Process(Case::Calculated)->FindLeakWidth();
    const TAG_LEAK& leak = *project->GetLeak(0);
    const int column = widths->GetIndex(GetLeakDisplayName(leak, project));
    const double tl = -10.0 * std::log10(CalcSlitTransmission(2.0 * std::numbers::pi * project->GetFrequency(5), 1.0, leak.depth,
                                                              widths->DataValue(5, column), leak.flowResistance));
    // Band 5 is grid row 6. The expected TL is built from the case's own width for leak 0.
    EXPECT_EQ(Grid(lw).GetValue(6, 2), Format("%.1f", tl));
}

// A case deleted while a dissipation window holds it in a slot: Copy reloads
// the slots before it writes, so nothing of the deleted case is read.
TEST_F(ResultWindows, CopyInADissipationWindowAfterItsCaseWasDeleted)
{
    // Opens a panel window and an ST(In) window while the case is current, then removes the case
    // and copies from each window.
    MakeCurrent(Case::Calculated);
    std::vector<int> inputs;
    CProjectManager(project).GetInputPlates(inputs);
    ASSERT_FALSE(inputs.empty());
    framework::Document* panel = App().OpenDlfDataWindow(IDR_PANELDATA, 0);
    framework::Document* sip = App().OpenDlfDataWindow(IDR_SIPDATA, inputs.front());
    ASSERT_TRUE(panel && sip);
    CProcess* gone = Process(Case::Calculated);
    // The current process id is moved off the case before the case is removed from its parent.
    project->SetCurrentProcessId(0);
    gone->GetParent()->DeleteChild(gone);
    for (framework::Document* doc : {panel, sip}) {
        // Activating the window's frame makes ID_EDIT_COPY go to that window.
        App().GetMainWnd()->ActivateFrame(doc->FirstFrame());
        // The clipboard is cleared first, so the text read back comes only from this copy.
        QApplication::clipboard()->clear();
        App().RouteCommand(ID_EDIT_COPY);
        const QString text = QApplication::clipboard()->text();
        // The header ends right after Base, so the export has no column for the deleted case.
        EXPECT_NE(text.indexOf("\nFreq.[Hz]\tBase\n"), -1) << text.toStdString();
    }
}

// A Base without the IL of a cavity (a project file of an older kind): a
// window that needs it has the modeller compute it, under the progress
// window. Every slot, part and cavity of a window looks the IL up, and every
// window reloads on the project's hint: the modeller is asked once for all of
// them, so a cancel the user was told of is done (the IL stays missing) and a
// failure is said once.
TEST_F(ResultWindows, AMissingBaseIlIsAskedOnceSoThatItsCancelIsDone)
{
    CProcess* base = Process(Case::Base);
    // The last cavity is the one whose Base IL is removed before each action.
    const int cavity = project->GetCavityCount() - 1;
    const std::string name = project->GetCavity(cavity)->name;
    // The text of message 2149, the one the user must see after cancelling.
    const QString cancelled = framework::MessageText(2149);
    // Within this test, Case names this struct and no longer the fixture's Case.
    struct Case {
        const char* what;
        std::function<void()> open;
        const char* fault;  // the modeller refuses the IL
    };
    // Five actions are tried: the IL window, the parts TL/AC window, the manual editor, and the
    // project hint twice. The second hint run has the modeller refuse the IL through an
    // environment variable.
    const Case cases[] = {
        {"the IL window", [&] { OpenIl(0, cavity); }, nullptr},
        {"the parts TL/AC window", [] { App().OpenSingletonWindow(IDR_PARTSTLAC); }, nullptr},
        {"the manual editor", [&] { doc->AddManualProcess(base, 0); }, nullptr},
        {"every open window on the project's hint", [&] { Forward(); }, nullptr},
        {"every open window on the project's hint, the modeller refusing", [&] { Forward(); },
         "GetCavityILData=false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each is an action of its own: the program ran its event loop before it.
        QApplication::processEvents();
        // Removes Base's IL for the cavity, so each action finds it missing afresh.
        if (CMElement* il = base->FindIL(name)) base->RemoveResult(il);
        // The environment variable is set only for the refusing action and unset right after the
        // action.
        if (c.fault) ::setenv("TRELVA_HBX_FAULT", c.fault, 1);
        // Shown messages are cleared, so the count below belongs to this action alone.
        Scripted().messages.shown.clear();
        int progressWindows = 0;
        QPointer<CDlgProgress> last;
        QTimer cancel;
        // The timer can only fire while the action runs an event loop, such as the one under the
        // progress window. It polls every 2 ms.
        cancel.setInterval(2);
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            CDlgProgress* progress = CDlgProgress::GetProgress();
            if (!progress || progress == last || progress->Text(1).isEmpty()) return;
            last = progress;
            ++progressWindows;
            // In the cancel cases the timer presses Cancel. In the refusing case the computation
            // is left to fail by itself.
            if (!c.fault) framework::FindControlAs<QAbstractButton>(progress, IDCANCEL)->click();
        });
        cancel.start();
        c.open();
        cancel.stop();
        ::unsetenv("TRELVA_HBX_FAULT");
        // Every lookup and reload within the action shares one progress window.
        EXPECT_EQ(progressWindows, 1);
        const std::vector<QString> shown = Shown();
        // Exactly one message must appear. On failure, the last message shown is printed.
        ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? std::string() : shown.back().toStdString());
        if (!c.fault) {
            // A cancel must produce the cancellation message. In the refusing case the one message
            // is counted but its text is not compared.
            EXPECT_EQ(shown[0], cancelled);
        }
        // After a cancel or a refusal, Base still lacks the IL.
        EXPECT_EQ(base->FindIL(name), nullptr);
    }
}

}  // namespace
}  // namespace wintest
