// Every comparison a window shows is labelled by what it holds, the same way
// in the table header, the graph legend and the copied text: "[n]-Base" for
// the case minus Base, "[n]/Base" for the case over Base, "Target-[n]" for
// the Target minus the case. Checked on the calculated sample with the case
// current, one row per window, against the values the table itself shows.

#include "WindowsWorld.h"

#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/graph/GraphControl.h"
#include "platform/graph/PropertyStore.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/grid/GridView.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/ShellIds.h"
#include "windows/base/CResultFrame.h"
#include "windows/base/CTRELVAGraphView.h"
#include "windows/base/CTRELVATableView.h"
#include "windows/results/CACDataGraphDoc.h"
#include "windows/results/CDlfCurvesDoc.h"
#include "windows/results/CILDataGraphDoc.h"
#include "windows/results/CLWDataGraphDoc.h"

#include <QApplication>
#include <qcustomplot.h>

#include <cmath>
#include <functional>

namespace wintest {
namespace {

enum class Holds { Difference, Ratio, TargetMinusCase };

class Labels : public WindowTest {
protected:
    static CResultFrame* Frame(framework::Document* d) { return dynamic_cast<CResultFrame*>(d->FirstFrame()); }
    static grid::GridView& Grid(framework::Document* d)
    {
        return dynamic_cast<CTRELVATableView*>(Frame(d)->GetTableView())->Grid();
    }
    static graph::PropertyStore& Store(framework::Document* d)
    {
        return dynamic_cast<CTRELVAGraphView*>(Frame(d)->GetGraphView())->Graph()->Properties();
    }
    static std::string Text(framework::Document* d)
    {
        archive::Archive ar;
        if (auto* result = dynamic_cast<CTRELVADataGraphDoc*>(d)) result->WriteText(ar);
        if (auto* dissipation = dynamic_cast<CDlfCurvesDoc*>(d)) dissipation->WriteText(ar);
        return std::string(ar.Buffer().begin(), ar.Buffer().end());
    }
    // The leak window of the first leak in a mode.
    static CLWDataGraphDoc* LeakIn(CLWDataGraphDoc::Mode mode)
    {
        auto* lw = dynamic_cast<CLWDataGraphDoc*>(App().OpenDataWindow(IDR_LWDATA, 0));
        if (lw) {
            lw->SetMode(mode);
            lw->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        }
        return lw;
    }
    int CavityIndex(const std::string& name) const
    {
        for (int c = 0; c < project->GetCavityCount(); ++c)
            if (project->GetCavity(c)->name == name) return c;
        return -1;
    }
};

TEST_F(Labels, EveryComparisonIsLabelledByWhatItHoldsInTableGraphAndText)
{
    MakeCurrent(Case::Calculated);
    const int n = Process(Case::Calculated)->GetNumber();
    const int cavity = CavityIndex("Front Cabin-C");
    ASSERT_GE(cavity, 0);
    ASSERT_GT(project->GetLeakCount(), 0);
    std::vector<int> plates, groups;
    ASSERT_GT(CProjectManager(project).GetPlateGroupPairs(plates, groups, 0), 0);
    // A group whose TL the case changed (the case optimised every other group).
    int group = -1;
    for (int g = 0; g < project->GetPartCount() && group < 0; ++g)
        for (int b = 0; b < project->GetBandCount() && group < 0; ++b)
            if (std::abs(Process(Case::Calculated)->FindTL()->DataValue(b, g) - Process(Case::Base)->FindTL()->DataValue(b, g)) > 1.0 &&
                !project->GetPart(g)->frontCavities.empty())
                group = g;
    ASSERT_GE(group, 0);
    const int facing = project->GetPart(group)->frontCavities.front();
    struct Window {
        const char* name;
        std::function<framework::Document*()> open;
        int column;          // the comparison column of the table
        int base, other;     // the table columns it compares (other - base, other / base)
        Holds holds;
        QString label;
        bool legend;         // the graph draws the comparison as subset 2
        bool text;           // the window copies a text of its own
        bool changes;        // the case changes what it shows (the sign of the label shows)
    };
    const QString diff = QStringLiteral("[%1]-Base").arg(n), ratio = QStringLiteral("[%1]/Base").arg(n);
    const std::vector<Window> windows = {
        {"TL", [&] { return App().OpenDataWindow(IDR_TLDATA, group); }, 3, 1, 2, Holds::Difference, diff, true, true, true},
        {"ST(In)-panel TL", [&] { return App().OpenStTlDataWindow(groups.front(), plates.front()); }, 3, 1, 2,
         Holds::Difference, diff, true, true, false},
        {"AC",
         [&] { return OpenAc(group, facing); },
         3, 1, 2, Holds::Difference, diff, true, true, false},
        {"IL",
         [&] { return OpenIl(group, facing); },
         3, 1, 2, Holds::Difference, diff, true, true, true},
        {"power contribution", [&] { return App().OpenDataWindow(IDR_PCDATA, -1); }, 3, 1, 2, Holds::Difference, diff,
         true, true, true},
        {"leak width", [&] { return LeakIn(CLWDataGraphDoc::LeakWidth); }, 3, 1, 2, Holds::Ratio, ratio, true, true, false},
        {"leak TL", [&] { return LeakIn(CLWDataGraphDoc::LeakTl); }, 3, 1, 2, Holds::Difference, diff, true, true, false},
        {"panel dissipation", [&] { return App().OpenDlfDataWindow(IDR_PANELDATA, group); }, 3, 1, 2, Holds::Ratio, ratio,
         true, true, false},
        {"target editor", [&] { return App().OpenSingletonWindow(IDR_TARGETSPL); }, 4, 2, 3, Holds::TargetMinusCase,
         QStringLiteral("Target-[%1]").arg(n), false, false, true},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        framework::Document* d = w.open();
        ASSERT_NE(d, nullptr);
        grid::GridView& grid = Grid(d);
        EXPECT_EQ(grid.GetValue(0, w.column), w.label);
        if (w.legend) {
            EXPECT_EQ(Store(d).GetTextElement(graph::prop::SubsetLabels, 2), w.label);
        }
        if (w.text) {
            EXPECT_NE(Text(d).find("\t" + w.label.toStdString()), std::string::npos) << Text(d);
        }
        // What the column holds, from the values beside it.
        int compared = 0;
        for (int r = 1; r <= grid.GetRowCount(); ++r) {
            bool ok = false, okBase = false, okOther = false;
            const double shown = grid.GetValue(r, w.column).toDouble(&ok);
            const double base = grid.GetValue(r, w.base).toDouble(&okBase);
            const double other = grid.GetValue(r, w.other).toDouble(&okOther);
            if (!ok || !okBase || !okOther) continue;
            if (w.holds == Holds::Ratio) {
                if (!(base > 0.0)) continue;
                EXPECT_NEAR(shown, other / base, 0.02 * std::abs(other / base) + 1e-300) << "row " << r;
            } else {
                // Values written to one decimal differ from the difference of
                // the written values by at most a rounding step.
                EXPECT_NEAR(shown, other - base, 0.11) << "row " << r;
            }
            compared += std::abs(other - base) > 0.5 || (w.holds == Holds::Ratio && std::abs(other / base - 1) > 0.05);
        }
        if (w.changes) {
            EXPECT_GT(compared, 0) << "no row shows a change";
        }
    }
}

// Every band graph names what its level axis shows and its unit, in the
// language of the moment, and the axis of the comparison says its unit where
// the comparison is a difference; a ratio's axis is "Mag.".
TEST_F(Labels, EveryBandGraphTitlesBothAxesWithQuantityAndUnit)
{
    MakeCurrent(Case::Calculated);
    const int cavity = CavityIndex("Front Cabin-C");
    ASSERT_GE(cavity, 0);
    std::vector<int> plates, groups;
    ASSERT_GT(CProjectManager(project).GetPlateGroupPairs(plates, groups, 0), 0);
    struct Window {
        const char* name;
        std::function<framework::Document*()> open;
        QString title;   // the main axis in English
        int titleId;     // its string, or 0 where it is the same in every language
        QString second;  // the comparison's axis
    };
    const QString dB = QStringLiteral("Diff. [dB]");
    const std::vector<Window> windows = {
        {"TL", [&] { return App().OpenDataWindow(IDR_TLDATA, groups.front()); }, "dB", 0, dB},
        {"ST(In)-panel TL", [&] { return App().OpenStTlDataWindow(groups.front(), plates.front()); }, "dB", 0, dB},
        {"power contribution", [&] { return App().OpenDataWindow(IDR_PCDATA, -1); }, "dB", 0, dB},
        {"SPL",
         [&] {
             App().RouteCommand(ID_SPL_DATA);
             return App().GetOpenDocument(IDR_SPLDATA);
         },
         "dB(ref=2E-5Pa)", 0, dB},
        {"AC",
         [&] { return OpenAc(0, cavity); },
         "Absorption Coefficient [-]", IDS_AXIS_ABSORPTION, "Diff. [-]"},
        {"IL",
         [&] { return OpenIl(0, cavity); },
         "Insertion Loss [dB]", IDS_AXIS_INSERTION_LOSS, dB},
        {"panel dissipation", [&] { return App().OpenDlfDataWindow(IDR_PANELDATA, 0); }, "Loss Factor [-]",
         IDS_AXIS_LOSS_FACTOR, "Mag."},
        {"ST(In) dissipation", [&] { return App().OpenDlfDataWindow(IDR_SIPDATA, plates.front()); }, "Loss Factor [-]",
         IDS_AXIS_LOSS_FACTOR, "Mag."},
        {"leak width", [&] { return LeakIn(CLWDataGraphDoc::LeakWidth); }, "Leak Width [m]", IDS_AXIS_LEAK_WIDTH, "Mag."},
        {"leak TL", [&] { return LeakIn(CLWDataGraphDoc::LeakTl); }, "Leak TL [dB]", IDS_AXIS_LEAK_TL, dB},
    };
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(w.name) + (language == 9 ? " en" : " ja"));
            framework::Document* d = w.open();
            ASSERT_NE(d, nullptr);
            const graph::PropertyStore& store = Store(d);
            const QString title = store.GetTextOnAxis(graph::prop::YAxisLabel, 0);
            if (language == 9 || w.titleId == 0) {
                EXPECT_EQ(title.toStdString(), w.title.toStdString());
            } else {
                EXPECT_EQ(title.toStdString(), framework::LoadString(w.titleId).toStdString());
                EXPECT_NE(title, w.title);
            }
            EXPECT_EQ(store.GetTextOnAxis(graph::prop::YAxisLabel, 1).toStdString(), w.second.toStdString());
            d->OnCloseDocument();
        }
    }
    App().SetLanguage(9);
}

// A long case name shows whole in the graph legend: the entries take as many
// rows as the graph's width needs, none reaches past the graph's edge.
TEST_F(Labels, LongCaseNamesShowWholeInTheGraphLegend)
{
    MakeCurrent(Case::Calculated);
    Process(Case::Calculated)->SetName("[1]Auto Ac(TL) and St (Leak Width) after the seats and the doors were optimised");
    const int cavity = CavityIndex("Front Cabin-C");
    ASSERT_GE(cavity, 0);
    struct Window {
        const char* name;
        std::function<framework::Document*()> open;
        int entries;  // of the legend
    };
    const std::vector<Window> windows = {
        {"TL", [&] { return App().OpenDataWindow(IDR_TLDATA, 0); }, 3},
        {"SPL",
         [&] {
             App().RouteCommand(ID_SPL_DATA);
             return App().GetOpenDocument(IDR_SPLDATA);
         },
         4},
        {"AC",
         [&] { return OpenAc(0, cavity); },
         3},
        {"leak width", [&] { return LeakIn(CLWDataGraphDoc::LeakWidth); }, 3},
    };
    framework::MainFrame* main = App().GetMainWnd();
    for (int width : {1280, 1000, 900}) {
        main->resize(width, 700);
        main->show();
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(width));
            framework::Document* d = w.open();
            ASSERT_NE(d, nullptr);
            QApplication::processEvents();
            QCustomPlot* plot = dynamic_cast<CTRELVAGraphView*>(Frame(d)->GetGraphView())->Graph()->Plot();
            int entries = 0;
            for (QCPLayoutElement* e : plot->plotLayout()->elements(true)) {
                auto* legend = qobject_cast<QCPLegend*>(e);
                for (int k = 0; legend && k < legend->itemCount(); ++k) {
                    if (!legend->item(k)) continue;  // an empty cell of the last row
                    ++entries;
                    // Every entry has the room its text needs, within the graph.
                    const QRect r = legend->item(k)->outerRect();
                    EXPECT_GE(r.width(), legend->item(k)->minimumOuterSizeHint().width()) << k;
                    EXPECT_GE(r.left(), 0) << k;
                    EXPECT_LE(r.right(), plot->width()) << k;
                }
            }
            EXPECT_EQ(entries, w.entries);
            d->OnCloseDocument();
        }
    }
    main->hide();
}

}  // namespace
}  // namespace wintest
