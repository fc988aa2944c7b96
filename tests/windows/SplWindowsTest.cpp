// The SPL, power contribution and per-part SPL windows and the target SPL
// editor on the calculated sample: what they select and show against
// independent computations from the project's own functions, the averaging-
// method seam, the per-part window's clicks and highlights, the Target edits
// and the faults they must survive (no target cavity, no positive band
// weight, text that is no number).

#include "WindowsWorld.h"

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/graph/PropertyStore.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/Model3DWindow.h"
#include "shell/ShellSeams.h"
#include "shell/widgets/CColorButton.h"
#include "windows/base/GraphIds.h"
#include "windows/parts/CPartsSPLGraphDoc.h"
#include "windows/parts/CPartsSPLGraphFrame.h"
#include "windows/parts/CPartsSPLGraphView.h"
#include "windows/parts/CPartsSPLTableView.h"
#include "windows/results/CPCDataGraphDoc.h"
#include "windows/results/CPCDataGraphFrame.h"
#include "windows/results/CSPLDataDoc.h"
#include "windows/results/CSPLDataFrame.h"
#include "windows/results/CSPLDataGraphView.h"
#include "windows/target/CDlgSelTargetCavity.h"
#include "windows/target/CTargetSPLDoc.h"
#include "windows/target/CTargetSPLFrame.h"
#include "windows/target/CTargetSPLViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <qcustomplot.h>

#include <cmath>
#include <cstdlib>

namespace wintest {
namespace {

// Counts the documents open under the template with this id. Tests use it to check that a second
// command reuses the one window, or that a closed editor leaves none behind.
std::size_t OpenCount(int templateId) { return App().FindDocTemplate(templateId)->Documents().size(); }

// Writes the window's copied text into a fresh archive and returns the archive's bytes as one
// string, so tests can split it with Lines and Fields.
std::string Text(CSPLDataDoc& doc)
{
    archive::Archive ar;
    doc.WriteText(ar);
    return std::string(ar.Buffer().begin(), ar.Buffer().end());
}

// The same for any document with a WriteText(archive::Archive&) member, taken by pointer: the
// contribution, per-part SPL and target editor documents.
template <class Doc>
std::string Text(Doc* doc)
{
    archive::Archive ar;
    doc->WriteText(ar);
    return std::string(ar.Buffer().begin(), ar.Buffer().end());
}

// One decimal, the form the grid cells show, so a cell can be compared with the model value it
// comes from; 42.06 gives "42.1".
QString F1(double v) { return QString::asprintf("%.1f", v); }

// Splits at '\n' and keeps only newline-terminated lines: "a\nb\n" gives {"a","b"}, but "a\nb"
// gives {"a"}. The expected line counts below (Bands() + 3, the "---" lines) rest on the text
// ending each line with a newline.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

// Splits at tabs and always keeps the piece after the last tab. A line without a tab is one field,
// "a\t\tb" is {"a","","b"}, and "\t\t[Total]\t\t\t" is six fields, the last empty.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

void ClickButton(QWidget* root, int id)
{
    auto* button = root->findChild<QAbstractButton*>(QString::number(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// The averaging-method dialog as the seam sees it: it edits the matrix as
// told and answers OK or Cancel.
class FakeAveMethod : public shell::DialogServices {
public:
    explicit FakeAveMethod(CTRELVAProject& project) : project_(project), previous_(&shell::Dialogs())
    {
        shell::SetDialogServices(this);
    }
    ~FakeAveMethod() override { shell::SetDialogServices(previous_); }
    // Records the parent and edits the matrix whether it answers OK or Cancel: every positive
    // weight becomes `next`, and [0][0] is forced to 1.0 so at least one weight stays positive. A
    // Cancel test therefore proves the windows ignore an edited matrix, not merely an unchanged
    // one.
    bool EditAveMethod(QWidget* parent) override
    {
        parents.push_back(parent);
        for (auto& row : project_.m_AveMatrix)
            for (double& v : row)
                if (v > 0.0) v = next;
        project_.m_AveMatrix[0][0] = 1.0;
        return answer;
    }
    // The value given to each positive matrix weight on the next call.
    double next = 0.5;
    // What EditAveMethod returns: true stands for OK, false for Cancel.
    bool answer = true;
    // Each parent passed in, in call order, so a test can check the dialog was owned by the
    // clicked window's frame.
    std::vector<QWidget*> parents;

private:
    CTRELVAProject& project_;
    shell::DialogServices* previous_;
};

class SplWindows : public WindowTest {
protected:
    // Routes the menu command, then looks up the one open SPL document. A second call must find
    // the same document, not a new one.
    CSPLDataGraphDoc* OpenSpl()
    {
        App().RouteCommand(ID_SPL_DATA);
        return dynamic_cast<CSPLDataGraphDoc*>(App().GetOpenDocument(IDR_SPLDATA));
    }
    static CSPLDataFrame* SplFrame(framework::Document* d) { return dynamic_cast<CSPLDataFrame*>(d->FirstFrame()); }
    static CResultFrame* Frame(framework::Document* d) { return dynamic_cast<CResultFrame*>(d->FirstFrame()); }
    // The table sits in the document's first frame, as a CTRELVATableView. The casts are
    // unchecked, so only documents shown in a CResultFrame may be passed.
    static grid::GridView& Grid(framework::Document* d)
    {
        return dynamic_cast<CTRELVATableView*>(Frame(d)->GetTableView())->Grid();
    }
    static graph::GraphControl& Graph(framework::Document* d)
    {
        return *dynamic_cast<CTRELVAGraphView*>(Frame(d)->GetGraphView())->Graph();
    }
    // Bands are numbered 0 to Bands() - 1. Grid rows are one higher: row b + 1 shows band b.
    int Bands() const { return project->GetBandCount(); }

    // The energy mean at the target cavity, band by band, over the
    // configurations and HBX projects with the matrix weights, from the
    // project's own functions (the total, or column `part` of the parts SPL).
    std::vector<double> MatrixMean(const CProcess* process, int part) const
    {
        // Works in energy, not dB. Pass one skips rows whose input kind is unchecked and drops
        // negative weights, while the total sums every weight of 0 or more. Pass two adds
        // 10^(L/10) * a / total for each positive weight. Two pairs of weight 1 at 60 and 70 dB
        // give (1e6 + 1e7) / 2 = 5.5e6, about 67.4 dB. A pair without a function adds no energy
        // but still counts in the total. With no positive weight, nothing is divided and every
        // band stays 0.
        const std::string cavity = project->GetTargetCavityName();
        std::vector<double> energy(static_cast<std::size_t>(Bands()), 0.0);
        double total = 0.0;
        std::vector<std::tuple<double, const CIPConfig*, const CHBXProject*>> pairs;
        for (std::size_t r = 0; r < project->m_AveMatrix.size(); ++r) {
            // m_InputKinds maps a matrix row to its input kind, and m_InputKindFlags says whether
            // that kind is checked. Row r is also configuration r.
            if (!project->m_InputKindFlags[static_cast<std::size_t>(project->m_InputKinds[r])]) continue;
            for (std::size_t h = 0; h < project->m_AveMatrix[r].size(); ++h) {
                const double a = project->m_AveMatrix[r][h];
                if (a < 0.0) continue;
                total += a;
                pairs.emplace_back(a, project->GetIPConfigGroup()->GetConfig(static_cast<int>(r)),
                                   project->GetHbxProjectGroup()->GetProject(static_cast<int>(h)));
            }
        }
        // The total is complete only after pass one, so the weights are divided here, in a second
        // loop.
        for (const auto& [a, config, hbx] : pairs) {
            if (a <= 0.0) continue;
            const std::string seat = GetSeatLocationKeyName(*hbx);
            for (int b = 0; b < Bands(); ++b) {
                double level = 0.0;
                if (part < 0) {
                    const CVmFunc* f = process->FindSPL(config->GetName(), seat, cavity);
                    if (!f) continue;
                    level = f->DataValue(b);
                } else {
                    const CVmUnfixVecFunc* f = process->FindPartsSPL(config->GetName(), seat, cavity);
                    if (!f) continue;
                    level = f->DataValue(b, part);
                }
                // Adds this pair's share of energy to the band. A caller turns the sum back into
                // dB, with -307 standing for zero energy.
                energy[static_cast<std::size_t>(b)] += std::pow(10.0, level / 10.0) * a / total;
            }
        }
        return energy;
    }
    // Averages the energies of bands lo to hi, both included, taking a non-positive energy as 0,
    // and returns the mean in dB. Energies 1e6 and 1e7 over bands 0..1 give 10 * log10(5.5e6),
    // about 67.4. A zero sum returns the -307 mark.
    static double BandMeanLevel(const std::vector<double>& energy, int lo, int hi)
    {
        double sum = 0.0;
        for (int b = lo; b <= hi; ++b) sum += energy[static_cast<std::size_t>(b)] > 0.0 ? energy[static_cast<std::size_t>(b)] : 0.0;
        sum /= hi - lo + 1;
        return sum > 0.0 ? 10.0 * std::log10(sum) : -307.0;
    }
};

// --- SPL window -------------------------------------------------------------------------

TEST_F(SplWindows, Command315OpensOneWindowOnTheSampleSelection)
{
    CSPLDataGraphDoc* spl = OpenSpl();
    ASSERT_NE(spl, nullptr);
    // The command run again must bring back the open window, not add a second one.
    EXPECT_EQ(OpenSpl(), spl);
    EXPECT_EQ(OpenCount(IDR_SPLDATA), 1u);
    CSPLDataFrame* frame = SplFrame(spl);
    EXPECT_EQ(frame->Combo(IDC_SPL_IPCONFIG)->currentText(), "Engine");
    EXPECT_EQ(frame->Combo(IDC_SPL_SEAT)->currentText(), "Front Seat");
    EXPECT_EQ(frame->Combo(IDC_SPL_CAVITY)->currentText(), "Front Cabin-C");
    EXPECT_EQ(spl->GetCavityName(), "Front Cabin-C");
    EXPECT_EQ(spl->GetSeatKey(), "Front Seat");
    EXPECT_EQ(Graph(spl).Properties().GetText(graph::prop::MainTitle), "SPL[dB] Engine(Front Seat) - Front Cabin-C");

    // Road's first HBX project is chosen again, whatever was chosen before.
    QComboBox* seats = frame->Combo(IDC_SPL_SEAT);
    // The seat switch needs a second entry, so a sample with one seat skips it.
    if (seats->count() > 1) {
        seats->setCurrentIndex(1);
        // setCurrentIndex alone does not emit activated, which Qt raises only for user choices.
        // The signal is sent by hand so the frame reacts as it would to a click.
        emit seats->activated(1);
        EXPECT_EQ(spl->GetSeatKey(), seats->itemText(1).toStdString());
    }
    QComboBox* configs = frame->Combo(IDC_SPL_IPCONFIG);
    const int road = configs->findText("Road");
    ASSERT_GE(road, 0);
    configs->setCurrentIndex(road);
    emit configs->activated(road);
    EXPECT_EQ(spl->GetConfigName(), "Road");
    // Changing the configuration resets the seat list to its first entry, dropping the seat chosen
    // above.
    EXPECT_EQ(seats->currentIndex(), 0);
    const CIPConfig* roadConfig = project->GetIPConfigGroup()->FindConfig("Road");
    EXPECT_EQ(spl->GetSeatKey(),
              GetSeatLocationKeyName(*project->GetHbxProjectGroup()->GetProject(roadConfig->GetProjectIndex(0))));
    // The Base curve follows the new selection: the Base process's function for Road, the new seat
    // and the cavity.
    EXPECT_EQ(spl->GetSpl(PROC_BASE), Process(Case::Base)->FindSPL("Road", spl->GetSeatKey(), "Front Cabin-C"));
}

TEST_F(SplWindows, CalculatedCaseShowsBaseTargetCaseAndDifference)
{
    CSPLDataGraphDoc* spl = OpenSpl();
    ASSERT_NE(spl, nullptr);
    // The window is already open when the case becomes current, so the checks below show it
    // follows the switch.
    MakeCurrent(Case::Calculated);
    CProcess* current = Process(Case::Calculated);
    const std::string cavity = "Front Cabin-C";
    const CVmFunc* base = Process(Case::Base)->FindSPL("Engine", "Front Seat", cavity);
    const CVmFunc* mine = current->FindSPL("Engine", "Front Seat", cavity);
    const CVmFunc* ownTarget = current->GetOwnTarget()->FindSPL("Engine", "Front Seat", cavity);
    // The case's own Target is preferred, and the Target process serves when the case has none.
    // The window must pick the same curve.
    const CVmFunc* target = ownTarget ? ownTarget : Process(Case::Target)->FindSPL("Engine", "Front Seat", cavity);
    ASSERT_TRUE(base && mine && target);
    EXPECT_EQ(spl->GetSpl(PROC_OWN_TARGET), target);

    const QString n = QStringLiteral("[%1]-Target").arg(current->GetNumber());
    grid::GridView& grid = Grid(spl);
    // Four columns: Base, Target, the case under its own name, and the case minus Target, headed
    // "[number]-Target".
    ASSERT_EQ(grid.GetColCount(), 4);
    EXPECT_EQ(grid.GetValue(0, 1), "Base");
    EXPECT_EQ(grid.GetValue(0, 2), "Target");
    EXPECT_EQ(grid.GetValue(0, 3), QString::fromStdString(current->GetName()));
    EXPECT_EQ(grid.GetValue(0, 4), n);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(grid.GetColWidth(c), 70);
    for (int b = 0; b < Bands(); ++b) {
        EXPECT_EQ(grid.GetValue(b + 1, 1), F1(base->DataValue(b)));
        EXPECT_EQ(grid.GetValue(b + 1, 2), F1(target->DataValue(b)));
        EXPECT_EQ(grid.GetValue(b + 1, 3), F1(mine->DataValue(b)));
        EXPECT_EQ(grid.GetValue(b + 1, 4), F1(mine->DataValue(b) - target->DataValue(b)));
    }

    const graph::PropertyStore& store = Graph(spl).Properties();
    // Four subsets: the three levels on the first axis and the difference alone on the second.
    EXPECT_EQ(store.GetInt(graph::prop::SubsetCount), 4);
    EXPECT_EQ(store.GetIntArray(graph::prop::SubsetsPerAxis), (std::vector<int>{3, 1}));
    EXPECT_EQ(store.GetColorArray(graph::prop::SubsetColors)[1], windows::gid::kTargetColour);
    EXPECT_EQ(store.GetTextElement(graph::prop::SubsetLabels, 1), "Target");
    EXPECT_EQ(store.GetTextElement(graph::prop::SubsetLabels, 3), n);
    float y = 0;
    // YData is addressed by subset and then point. Subset 1 (Target) at point 4 must hold Target's
    // band 4 value exactly, as a float.
    ASSERT_TRUE(store.GetFloatCell(graph::prop::YData, 1, 4, y));
    EXPECT_EQ(y, static_cast<float>(target->DataValue(4)));

    const std::vector<std::string> lines = Lines(Text(*spl));
    // Bands() + 3 lines: the title, the "config - seat" line, the header and one line per band.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Bands() + 3));
    EXPECT_EQ(lines[0], "SPL\tFront Cabin-C");
    EXPECT_EQ(lines[1], "Engine - Front Seat");
    EXPECT_EQ(lines[2], "Freq.[Hz]\tBase[dB]\tTarget[dB]\t" + current->GetName() + "[dB]\t" + n.toStdString() + "[dB]");
    // The copied text uses %g, with full precision, where the grid shows one decimal.
    EXPECT_EQ(lines[3], QString::asprintf("%g\t%g\t%g\t%g\t%g", project->GetFrequency(0), base->DataValue(0),
                                          target->DataValue(0), mine->DataValue(0),
                                          mine->DataValue(0) - target->DataValue(0))
                            .toStdString());
}

TEST_F(SplWindows, NoTargetCavityNameOpensWithNothingSelected)
{
    // An empty target cavity name must match no cavity, so nothing is selected.
    project->SetTargetCavityName("");
    CSPLDataGraphDoc* spl = OpenSpl();
    ASSERT_NE(spl, nullptr);
    EXPECT_EQ(SplFrame(spl)->Combo(IDC_SPL_CAVITY)->currentIndex(), -1);
    // All five curve slots, 0 to 4, are empty when no cavity is chosen.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(spl->GetSpl(k), nullptr) << k;
    grid::GridView& grid = Grid(spl);
    EXPECT_EQ(grid.GetValue(1, 1), "");
    // Missing curves: empty fields, one per column, on every line.
    for (const std::string& line : Lines(Text(*spl))) {
        // Skips the "SPL…" title line and the "config - seat" line. Each remaining line must split
        // into exactly two fields.
        if (line.rfind("SPL", 0) == 0 || line.find(" - ") != std::string::npos) continue;
        EXPECT_EQ(Fields(line).size(), 2u) << line;
    }
    float y = 0;
    ASSERT_TRUE(Graph(spl).Properties().GetFloatCell(graph::prop::YData, 0, 0, y));
    // The graph keeps -307 as the value of a missing point, while the table cell stays empty.
    EXPECT_EQ(y, -307.0f);

    // A cavity whose name only begins like another's is not selected for it.
    project->SetTargetCavityName("Front");
    // Closed and reopened so the cavity is chosen afresh from the new name.
    spl->OnCloseDocument();
    spl = OpenSpl();
    ASSERT_NE(spl, nullptr);
    EXPECT_EQ(SplFrame(spl)->Combo(IDC_SPL_CAVITY)->currentIndex(), -1);
}

// --- power contribution window ----------------------------------------------------------

TEST_F(SplWindows, ContributionsAreTheMatrixWeightedEnergyMean)
{
    MakeCurrent(Case::Calculated);
    // Key -1 opens the total's contribution window; any other key opens that part's window.
    const int part = 1;
    for (int key : {-1, part}) {
        auto* pc = dynamic_cast<CPCDataGraphDoc*>(App().OpenDataWindow(IDR_PCDATA, key));
        ASSERT_NE(pc, nullptr);
        // The expected levels come from the project's functions and matrix through MatrixMean,
        // independent of the window's own computation.
        const std::vector<double> base = MatrixMean(Process(Case::Base), key);
        const std::vector<double> mine = MatrixMean(Process(Case::Calculated), key);
        grid::GridView& grid = Grid(pc);
        ASSERT_EQ(grid.GetColCount(), 3);
        for (int b = 0; b < Bands(); ++b) {
            // Zero energy maps to the -307 mark, as in BandMeanLevel.
            const double b0 = base[b] > 0 ? 10 * std::log10(base[b]) : -307.0;
            const double b1 = mine[b] > 0 ? 10 * std::log10(mine[b]) : -307.0;
            // GetLevel answers something that is dereferenced for a level and tested as false when
            // there is none (see the all-zero test).
            EXPECT_NEAR(*pc->GetLevel(PROC_BASE, b), b0, 1e-9) << key << " " << b;
            EXPECT_NEAR(*pc->GetLevel(PROC_CURRENT, b), b1, 1e-9) << key << " " << b;
            EXPECT_EQ(grid.GetValue(b + 1, 1), F1(*pc->GetLevel(PROC_BASE, b)));
        }
        const std::string text = Text(pc);
        // The text must start with this title block and then "Averaging Matrix\t". rfind(…, 0) ==
        // 0 tests for a prefix.
        const std::string title = key == -1 ? "Total SPL\n\n"
                                            : "Parts SPL\n" + project->GetPart(part)->id + "\t" +
                                                  project->GetPart(part)->name + "\n";
        EXPECT_EQ(text.rfind(title + "Averaging Matrix\t", 0), 0u) << text.substr(0, 200);
        EXPECT_EQ(pc->GetTitle(), key == -1 ? QString("Total SPL")
                                            : QString("SPL[%1]").arg(QString::fromStdString(project->GetPart(part)->name)));
    }
}

TEST_F(SplWindows, AveragingMethodOkRefreshesEveryContributionWindowCancelNone)
{
    // Installed before any window opens, and removed as the test ends.
    FakeAveMethod dialog(*project);
    auto* total = dynamic_cast<CPCDataGraphDoc*>(App().OpenDataWindow(IDR_PCDATA, -1));
    auto* part = dynamic_cast<CPCDataGraphDoc*>(App().OpenDataWindow(IDR_PCDATA, 0));
    ASSERT_TRUE(total && part);
    ASSERT_NE(total, part);
    // Band 5 serves as a sample band for both windows.
    const double total0 = *total->GetLevel(PROC_BASE, 5);
    const double part0 = *part->GetLevel(PROC_BASE, 5);

    dialog.answer = false;
    // Clicked on the part window's bar, yet both windows must react to the answer.
    ClickButton(Frame(part)->GetBar(), IDC_AVE_METHOD);
    ASSERT_EQ(dialog.parents.size(), 1u);
    EXPECT_EQ(dialog.parents[0], Frame(part));
    // The fake has already edited the matrix here, so unchanged levels show that Cancel starts no
    // recomputation.
    EXPECT_EQ(*total->GetLevel(PROC_BASE, 5), total0) << "cancelled: nothing is refreshed";
    EXPECT_EQ(*part->GetLevel(PROC_BASE, 5), part0);

    dialog.answer = true;
    // The weights are 0.5 after the cancelled run, so 0.25 gives levels that differ again.
    dialog.next = 0.25;
    ClickButton(Frame(part)->GetBar(), IDC_AVE_METHOD);
    EXPECT_NE(*total->GetLevel(PROC_BASE, 5), total0);
    EXPECT_NE(*part->GetLevel(PROC_BASE, 5), part0);
    // The total window, which was not clicked, now matches the mean from the edited matrix.
    EXPECT_NEAR(*total->GetLevel(PROC_BASE, 5), 10 * std::log10(MatrixMean(Process(Case::Base), -1)[5]), 1e-9);
}

// --- per-part SPL window ----------------------------------------------------------------

class PartsSplWindow : public SplWindows {
protected:
    // Routes the per-part SPL command and returns the one open document of that template.
    CPartsSPLGraphDoc* OpenParts()
    {
        App().RouteCommand(ID_PARTS_SPL);
        return dynamic_cast<CPartsSPLGraphDoc*>(App().GetOpenDocument(IDR_PARTSSPL));
    }
};

TEST_F(PartsSplWindow, RanksThePartsWithTheTotalFirst)
{
    // The same checks run on the Base case and on the calculated case, each opened fresh.
    for (const Case which : {Case::Base, Case::Calculated}) {
        MakeCurrent(which);
        CPartsSPLGraphDoc* parts = OpenParts();
        ASSERT_NE(parts, nullptr);
        int lo = 0, hi = 0;
        // The levels are band means over the window's band range, so the expected values use the
        // same lo..hi.
        parts->GetBandRange(lo, hi);
        EXPECT_NEAR(parts->GetTotal(PROC_BASE), BandMeanLevel(MatrixMean(Process(Case::Base), -1), lo, hi), 1e-9);
        for (int g = 0; g < project->GetPartCount(); ++g)
            EXPECT_NEAR(parts->GetContribution(PROC_BASE, g), BandMeanLevel(MatrixMean(Process(Case::Base), g), lo, hi),
                        1e-9)
                << g;
        const int shown = parts->GetPositiveCount();
        ASSERT_GT(shown, 0);
        grid::GridView& grid = Grid(parts);
        // A total row plus one row for each part with a positive contribution.
        ASSERT_EQ(grid.GetRowCount(), shown + 1);
        // The Base case shows only Base; the calculated case adds its own columns.
        EXPECT_EQ(grid.GetColCount(), which == Case::Base ? 3 : 5);
        EXPECT_EQ(grid.GetValue(1, 2), "[Total]");
        EXPECT_EQ(grid.GetValue(1, 3), F1(parts->GetTotal(PROC_BASE)));
        // Rows 2 onward follow the sorted order, each contribution no greater than the one above.
        // Column 0 holds the rank, starting at 1.
        for (int r = 2; r <= shown + 1; ++r) {
            const double b = parts->GetContribution(PROC_BASE, parts->GetSortedPart(r - 2));
            EXPECT_GE(b, 0.0);
            EXPECT_EQ(grid.GetValue(r, 0), QString::number(r - 1));
            EXPECT_EQ(grid.GetValue(r, 3), F1(b));
            if (r > 2) {
                EXPECT_LE(b, parts->GetContribution(PROC_BASE, parts->GetSortedPart(r - 3)));
            }
        }
        const graph::PropertyStore& store = Graph(parts).Properties();
        // Point 0 of the graph is the total, and points 1 onward are the sorted parts.
        EXPECT_EQ(store.GetInt(graph::prop::PointCount), shown + 1);
        EXPECT_EQ(store.GetInt(graph::prop::SubsetCount), which == Case::Base ? 1 : 2);
        EXPECT_EQ(store.GetTextElement(graph::prop::PointLabels, 0), "[Total]");
        EXPECT_EQ(store.GetTextElement(graph::prop::PointLabels, 1),
                  QString::fromStdString(project->GetPart(parts->GetSortedPart(0))->name));

        // The text lists every part by its sorted position; a part without
        // contribution gets "---" when it faces the target cavity, else no line.
        const std::vector<std::string> lines = Lines(Text(parts));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Parts Contribution (SPL)");
        EXPECT_EQ(Fields(lines[3])[2], "[Total]");
        std::size_t next = 4;
        for (int p = 0; p < project->GetPartCount(); ++p) {
            const int g = parts->GetSortedPart(p);
            const double b = parts->GetContribution(PROC_BASE, g);
            // A part is listed when it has a level above the -307 mark, or when it touches the
            // target cavity even without one.
            const bool listed = b > -307.0 || parts->TouchesTargetCavity(*project->GetPart(g));
            if (!listed) continue;
            ASSERT_LT(next, lines.size());
            const std::vector<std::string> f = Fields(lines[next++]);
            // The rank is the position among all sorted parts. An unlisted part leaves a gap in
            // the numbers.
            EXPECT_EQ(f[0], std::to_string(p + 1));
            EXPECT_EQ(f[1], project->GetPart(g)->id);
            if (b <= -307.0) {
                EXPECT_EQ(f[3], "---");
            }
        }
        // No line may follow the last listed part.
        EXPECT_EQ(next, lines.size());
        // Closed so the next pass opens the window under the newly current case.
        parts->OnCloseDocument();
    }
}

// With every averaging factor 0 the matrix gives no weight: the per-part
// SPL window and the total's contribution window show no level (empty cells
// and fields, never the missing-level mark -307 as a level) and say why in
// the graph, in English and Japanese; a factor above 0 brings the levels back.
// Pictures when TRELVA_SCREENSHOT_DIR names a folder.
TEST_F(PartsSplWindow, EveryFactorZeroShowsNoLevelAndSaysWhy)
{
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    framework::MainFrame* main = App().GetMainWnd();
    // The main window is shown at a fixed size so a screenshot has content and a steady layout.
    main->resize(1280, 800);
    main->show();
    MakeCurrent(Case::Calculated);
    // Only positive factors are zeroed; negative ones, left out of the mean, stay as they are.
    for (auto& row : project->m_AveMatrix)
        for (double& v : row)
            if (v > 0.0) v = 0.0;
    // Checks header row 0 and column 0 as well, so the -307 mark appears nowhere in the grid.
    const auto expectNoMark = [](grid::GridView& grid) {
        for (int r = 0; r <= grid.GetRowCount(); ++r)
            for (int c = 0; c <= grid.GetColCount(); ++c)
                EXPECT_FALSE(grid.GetValue(r, c).contains("-307")) << r << "," << c;
    };
    // Each language reopens both windows, and the note must be the string loaded in that language.
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString why = framework::LoadString(IDS_NO_AVERAGING_WEIGHT);
        ASSERT_FALSE(why.isEmpty());
        CPartsSPLGraphDoc* parts = OpenParts();
        ASSERT_NE(parts, nullptr);
        grid::GridView& grid = Grid(parts);
        // Only the total row is left, and its level cells are empty.
        ASSERT_EQ(grid.GetRowCount(), 1);
        EXPECT_EQ(grid.GetValue(1, 2), "[Total]");
        for (int c = 3; c <= 5; ++c) EXPECT_EQ(grid.GetValue(1, c), "") << c;
        expectNoMark(grid);
        EXPECT_EQ(Graph(parts).Properties().GetText(graph::prop::SubTitle), why);
        const std::vector<std::string> lines = Lines(Text(parts));
        ASSERT_GE(lines.size(), 4u);
        // The total line keeps its six fields, all empty but the label.
        EXPECT_EQ(lines[3], "\t\t[Total]\t\t\t");
        for (const std::string& line : lines) EXPECT_EQ(line.find("-307"), std::string::npos) << line;
        if (dir && *dir) {
            // Pending events run first, so the grabbed picture shows the finished layout.
            QApplication::processEvents();
            ASSERT_TRUE(main->grab().save(QStringLiteral("%1/partsspl-no-weight-%2.png")
                                              .arg(QString::fromLocal8Bit(dir), language == 9 ? "en" : "ja")));
        }
        auto* pc = dynamic_cast<CPCDataGraphDoc*>(App().OpenDataWindow(IDR_PCDATA, -1));
        ASSERT_NE(pc, nullptr);
        // No level at all, not a -307 level. Row 6 of the grid is band 5.
        EXPECT_FALSE(pc->GetLevel(PROC_BASE, 5));
        EXPECT_EQ(Grid(pc).GetValue(6, 1), "");
        expectNoMark(Grid(pc));
        EXPECT_EQ(Graph(pc).Properties().GetText(graph::prop::SubTitle), why);
        EXPECT_EQ(Text(pc).find("-307"), std::string::npos);
        if (dir && *dir) {
            QApplication::processEvents();
            ASSERT_TRUE(main->grab().save(QStringLiteral("%1/pc-no-weight-%2.png")
                                              .arg(QString::fromLocal8Bit(dir), language == 9 ? "en" : "ja")));
        }
        // Both are closed so the next language opens them anew.
        pc->OnCloseDocument();
        parts->OnCloseDocument();
    }
    ASSERT_TRUE(App().SetLanguage(9));

    // Every input kind unchecked as well: no factor would help, the note says
    // to check a kind, in the language in force: the open window follows a
    // switch. Pictures of it in both languages.
    const std::vector<int> shownKinds = project->m_InputKindFlags;
    // One factor is positive again, so only the unchecked kinds leave no level and the note must
    // name that cause.
    project->m_AveMatrix[0][0] = 1.0;
    project->SetInputKindFlags(std::vector<int>(shownKinds.size(), 0));
    CPartsSPLGraphDoc* unchecked = OpenParts();
    ASSERT_NE(unchecked, nullptr);
    // The window stays open through both switches and must retranslate its note itself.
    for (int language : {17, 9}) {
        ASSERT_TRUE(App().SetLanguage(language));
        EXPECT_EQ(Graph(unchecked).Properties().GetText(graph::prop::SubTitle),
                  framework::LoadString(IDS_NO_INPUT_KIND_SHOWN))
            << "the note after the switch to " << language;
        if (dir && *dir) {
            QApplication::processEvents();
            ASSERT_TRUE(main->grab().save(QStringLiteral("%1/partsspl-no-kind-%2.png")
                                              .arg(QString::fromLocal8Bit(dir), language == 9 ? "en" : "ja")));
        }
    }
    unchecked->OnCloseDocument();
    // The flags are put back before the last check. The factor set above is still 1.0, so levels
    // can return.
    project->SetInputKindFlags(shownKinds);

    // One factor above 0: the levels and the parts are back, the note gone.
    CPartsSPLGraphDoc* parts = OpenParts();
    ASSERT_NE(parts, nullptr);
    EXPECT_GT(parts->GetPositiveCount(), 0);
    EXPECT_EQ(Grid(parts).GetValue(1, 3), F1(parts->GetTotal(PROC_BASE)));
    // With levels shown, the graph has no note.
    EXPECT_EQ(Graph(parts).Properties().GetText(graph::prop::SubTitle), "");
    main->hide();
}

TEST_F(PartsSplWindow, ClicksOpenTheContributionWindows)
{
    CPartsSPLGraphDoc* parts = OpenParts();
    ASSERT_NE(parts, nullptr);
    auto* frame = dynamic_cast<CPartsSPLGraphFrame*>(parts->FirstFrame());
    // The frame must be shown with a size so the plot has geometry and axis coordinates map to
    // real pixels.
    frame->resize(1200, 700);
    frame->show();
    QApplication::processEvents();
    graph::GraphControl& control = Graph(parts);
    auto* bars = qobject_cast<QCPBars*>(control.Plot()->plottable(0));
    ASSERT_NE(bars, nullptr);
    const double value = parts->GetContribution(PROC_BASE, parts->GetSortedPart(0));
    // Halfway up the bar at key 1.0: point 0 is the total, so key 1 is the first sorted part's
    // bar.
    const QPoint at(static_cast<int>(bars->keyAxis()->coordToPixel(1.0)),
                    static_cast<int>(bars->valueAxis()->coordToPixel(value / 2)));
    QTest::mouseClick(control.Plot(), Qt::LeftButton, {}, at);
    // The contribution windows open, newest last.
    auto newest = [] {
        const auto& docs = App().FindDocTemplate(IDR_PCDATA)->Documents();
        return docs.empty() ? -2 : dynamic_cast<CPCDataGraphDoc*>(docs.back().get())->GetKey();
    };
    EXPECT_EQ(newest(), parts->GetSortedPart(0)) << "a click on the first part's bar opens its contribution window";

    grid::GridView& grid = Grid(parts);
    // Row 1 of the grid is the total row, so a double click there opens the key -1 window.
    emit grid.CellDoubleClicked(1, 2);
    EXPECT_EQ(newest(), -1) << "the total row opens the total";
    // Row 3 is the second sorted part (rows 2 onward follow GetSortedPart).
    emit grid.CellDoubleClicked(3, 1);
    EXPECT_EQ(newest(), parts->GetSortedPart(1));
}

TEST_F(PartsSplWindow, CurrentRowHighlightsThePartUntilTheWindowCloses)
{
    // The 3D model window is open first, so it has a view in which to show the highlight.
    auto* model = dynamic_cast<CTRELVA3DModelDoc*>(App().Show3DModelWindow());
    ASSERT_NE(model, nullptr);
    CPartsSPLGraphDoc* parts = OpenParts();
    ASSERT_NE(parts, nullptr);
    const TAG_PARTSGROUP* part = project->GetPart(parts->GetSortedPart(1));
    // Making row 3 current selects sorted part 1, whose plates the model must highlight.
    Grid(parts).SetCurrentCell(3, 2);
    ASSERT_FALSE(part->plates.empty());
    EXPECT_TRUE(model->Highlighted().count(project->GetPlate(part->plates[0])->name)) << part->name;
    parts->OnCloseDocument();
    // Closing the window clears the highlight it set.
    EXPECT_TRUE(model->Highlighted().empty());
}

TEST_F(PartsSplWindow, NoPositiveBandWeightShowsEveryBand)
{
    // Every configuration weight becomes 0, so no band has positive weight and the range falls
    // back to all bands.
    for (int c = 0; c < project->GetIPConfigGroup()->GetConfigCount(); ++c)
        project->GetIPConfigGroup()->GetConfig(c)->SetWeight(0.0);
    CPartsSPLGraphDoc* parts = OpenParts();
    ASSERT_NE(parts, nullptr);
    int lo = -1, hi = -1;
    parts->GetBandRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, Bands() - 1);
    // The title and the text's frequency line both show the first and last band of the sample.
    EXPECT_EQ(Graph(parts).Properties().GetText(graph::prop::MainTitle), "SPL(dB) (100~8000Hz)");
    EXPECT_EQ(Lines(Text(parts))[1], "Freq.[Hz]\t100\t8000");

    // A choice in the lists applies the lists' range, in either order.
    auto* frame = dynamic_cast<CPartsSPLGraphFrame*>(parts->FirstFrame());
    // The from and to lists are found by the object names of their ids.
    auto* from = frame->GetBar()->findChild<QComboBox*>("1108");
    auto* to = frame->GetBar()->findChild<QComboBox*>("1109");
    // "From" set above "to": the window must order the pair, giving 4..10 rather than an empty
    // range.
    from->setCurrentIndex(10);
    to->setCurrentIndex(4);
    // Only the "to" list signals the choice; the frame reads both lists when it reacts.
    emit to->activated(4);
    parts->GetBandRange(lo, hi);
    EXPECT_EQ(lo, 4);
    EXPECT_EQ(hi, 10);
}

// --- target SPL editor ------------------------------------------------------------------

class TargetEditor : public SplWindows {
protected:
    CTargetSPLDoc* OpenEditor()
    {
        // The editor is a single window, and opening it again returns the open one.
        return dynamic_cast<CTargetSPLDoc*>(App().OpenSingletonWindow(IDR_TARGETSPL));
    }
    static CTargetSPLTableView* Table(CTargetSPLDoc* d)
    {
        return dynamic_cast<CTargetSPLTableView*>(Frame(d)->GetTableView());
    }
    static CTargetSPLFormView* Form(CTargetSPLDoc* d)
    {
        return dynamic_cast<CTargetSPLFormView*>(Frame(d)->GetBelowTableView());
    }
    // Column 4 holds the difference from Base. Setting the text and sending CellEdited acts as a
    // user edit: the view parses the text and stores Base plus the difference as Target.
    void Type(CTargetSPLDoc* d, int row, const QString& text)
    {
        grid::GridView& grid = Table(d)->Grid();
        grid.SetValue(row, 4, text);
        emit grid.CellEdited(row, 4);
    }
    // Target and Base curves at the cavity the tests use, for any configuration and seat.
    CVmFunc* TargetSpl(const std::string& config = "Engine", const std::string& seat = "Front Seat") const
    {
        return Process(Case::Target)->FindSPL(config, seat, "Front Cabin-C");
    }
    CVmFunc* BaseSpl(const std::string& config = "Engine", const std::string& seat = "Front Seat") const
    {
        return Process(Case::Base)->FindSPL(config, seat, "Front Cabin-C");
    }
};

TEST_F(TargetEditor, TypedDifferenceSetsThatBandOnly)
{
    CSPLDataGraphDoc* spl = OpenSpl();
    CTargetSPLDoc* editor = OpenEditor();
    ASSERT_TRUE(spl && editor);
    ASSERT_NE(Form(editor), nullptr);
    // Cleared so the edit alone must set the project's modified flag.
    doc->SetModifiedFlag(false);
    std::vector<double> before;
    for (int b = 0; b < Bands(); ++b) before.push_back(TargetSpl()->DataValue(b));
    // Row 6 is band 5, so only that band's Target may change.
    Type(editor, 6, "-3");
    const CVmFunc* target = TargetSpl();
    for (int b = 0; b < Bands(); ++b)
        EXPECT_EQ(target->DataValue(b), b == 5 ? BaseSpl()->DataValue(5) - 3.0 : before[b]) << b;
    EXPECT_TRUE(doc->IsModified());
    // Column 3 shows Target and column 4 the difference, both reformatted to one decimal.
    EXPECT_EQ(Table(editor)->Grid().GetValue(6, 3), F1(target->DataValue(5)));
    EXPECT_EQ(Table(editor)->Grid().GetValue(6, 4), "-3.0");
    Forward();
    // The SPL window is checked after Forward(): its Base column stays, and it must report the new
    // Target level.
    EXPECT_EQ(Grid(spl).GetValue(6, 1), F1(BaseSpl()->DataValue(5)));
    EXPECT_EQ(spl->GetTargetLevel(5), target->DataValue(5)) << "the SPL window shows the edit after the hint";

    // Text that is not a complete finite number is not stored and is put back.
    for (const char* bad : {"nan", "inf", "", "Hz", "-3dB", "1e999"}) {
        Type(editor, 7, bad);
        EXPECT_EQ(target->DataValue(6), before[6]) << bad;
        EXPECT_EQ(Table(editor)->Grid().GetValue(7, 4), F1(before[6] - BaseSpl()->DataValue(6))) << bad;
    }
    // Typed into the cell's editor, a number out of range closes the editor on Return or
    // Escape and is refused by the grid: the cell and the Target keep their values.
    for (const auto& [typed, key] : std::vector<std::pair<QString, Qt::Key>>{
             {"1e400", Qt::Key_Return}, {"-1e400", Qt::Key_Return}, {"nan", Qt::Key_Return},
             {"inf", Qt::Key_Return}, {"1e400", Qt::Key_Escape}}) {
        SCOPED_TRACE(typed.toStdString());
        const QString shown = Table(editor)->Grid().GetValue(7, 4);
        // TypeInCellEditor is expected to report true, meaning the editor closed. The cell text
        // and the Target value must then be what they were.
        EXPECT_TRUE(TypeInCellEditor(Table(editor)->Grid(), 7, 4, typed, key)) << "the editor stayed open";
        EXPECT_EQ(Table(editor)->Grid().GetValue(7, 4), shown);
        EXPECT_EQ(target->DataValue(6), before[6]);
        EXPECT_TRUE(std::isfinite(target->DataValue(6)));
    }
    // A pasted block stores only the rows whose text changed.
    Table(editor)->Grid().ClearCellSelection();
    Table(editor)->Grid().SetCurrentCell(8, 4);
    Table(editor)->Grid().PasteText("-1\n" + Table(editor)->Grid().GetValue(9, 4) + "\nx\n");
    // Pasted text is stored only when the edits are applied.
    Table(editor)->ApplyEdits();
    EXPECT_EQ(target->DataValue(7), BaseSpl()->DataValue(7) - 1.0);
    EXPECT_EQ(target->DataValue(8), before[8]);
    EXPECT_EQ(target->DataValue(9), before[9]);
}

TEST_F(TargetEditor, ApplyToAllConfigurationsShiftsEveryTargetByTheSelectionsDifference)
{
    CTargetSPLDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    // A -5 edit at row 3 gives the selection a Target that differs from Base, so the shift is
    // visible elsewhere.
    Type(editor, 3, "-5");
    std::vector<double> diff;
    // The shift per band is the selection's Target minus its Base.
    for (int b = 0; b < Bands(); ++b) diff.push_back(TargetSpl()->DataValue(b) - BaseSpl()->DataValue(b));
    doc->SetModifiedFlag(false);
    // Run twice: each run sets Base plus the shift, so a second run must not add the shift again.
    for (int run = 0; run < 2; ++run) {
        ClickButton(Form(editor), IDC_TARGET_ALL_CONFIGS);
        for (const auto& [config, seat] : {std::pair{"Road", "Front Seat"}, {"Engine", "Rear Seat"}})
            for (int b = 0; b < Bands(); ++b)
                EXPECT_NEAR(TargetSpl(config, seat)->DataValue(b), BaseSpl(config, seat)->DataValue(b) + diff[b], 1e-12)
                    << config << seat << b;
    }
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TargetEditor, ChosenCavityWithoutSplIsComputedAndEarlierTargetsStay)
{
    CTargetSPLDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    Type(editor, 2, "-4");
    // The edited band 1 must survive the cavity change below.
    const double edited = TargetSpl()->DataValue(1);
    // A cavity that is not an input subsystem and has no SPL yet.
    int fresh = -1;
    // Takes the first cavity that is neither an input subsystem nor has a Base SPL, so choosing it
    // must compute one.
    for (int c = 0; c < project->GetCavityCount() && fresh < 0; ++c)
        if (!project->GetCavity(c)->inputFlag &&
            !Process(Case::Base)->FindSPL("Engine", "Front Seat", project->GetCavity(c)->name))
            fresh = c;
    ASSERT_GE(fresh, 0);
    std::vector<int> targets;
    project->GetTargetCavities(targets);
    // The scripted modal ticks the fresh cavity in the selection dialog and answers 1. Any other
    // dialog, or a tick that does not take, gets 2.
    Scripted().modals.script = [&](QDialog& d) {
        auto* dialog = dynamic_cast<CDlgSelTargetCavity*>(&d);
        if (!dialog || !dialog->SetTicked(fresh, true)) return 2;
        return 1;
    };
    ClickButton(dynamic_cast<CTargetSPLFrame*>(editor->FirstFrame())->GetBar(), IDC_TARGET_BUTTON);
    // Cleared at once, so later modals in the test are not scripted.
    Scripted().modals.script = nullptr;
    const std::string name = project->GetCavity(fresh)->name;
    // Choosing the cavity must compute its SPL in both Base and Target.
    EXPECT_NE(Process(Case::Base)->FindSPL("Engine", "Front Seat", name), nullptr);
    EXPECT_NE(Process(Case::Target)->FindSPL("Engine", "Front Seat", name), nullptr);
    EXPECT_EQ(TargetSpl()->DataValue(1), edited) << "the earlier Target edit is kept";
    EXPECT_EQ(editor->GetSpl(PROC_TARGET), TargetSpl());
    std::vector<int> now;
    project->GetTargetCavities(now);
    // The target cavities must be the old ones plus the fresh one. Both lists are sorted, since
    // their order is not checked.
    targets.push_back(fresh);
    std::sort(targets.begin(), targets.end());
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, targets);
    // The editor's cavity list must now offer the new cavity.
    EXPECT_GE(SplFrame(editor)->Combo(IDC_SPL_CAVITY)->findText(QString::fromStdString(name)), 0);
}

TEST_F(TargetEditor, OkAtTheTargetStepRaisesTheStageAndCloses)
{
    // Stage 40 is the stage at which this test expects the OK button to raise the stage.
    project->SetStage(40);
    CTargetSPLDoc* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    auto* ok = Form(editor)->findChild<CColorButton*>("1");
    ASSERT_NE(ok, nullptr);
    // Updates the OK button's face so its colour can be compared before the click.
    Form(editor)->OnUpdateOK();
    EXPECT_EQ(ok->FaceColor(), QColor(204, 153, 255));
    ClickButton(Form(editor), 1);
    // OK raises the stage to 42, and the button takes its colour for a finished step.
    EXPECT_EQ(project->GetStage(), 42u);
    EXPECT_EQ(ok->FaceColor(), QColor(158, 160, 238)) << "the step is done";
    QApplication::processEvents();
    // Deferred deletes are flushed so the closed editor's document is gone before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenCount(IDR_TARGETSPL), 0u);
}

}  // namespace
}  // namespace wintest
