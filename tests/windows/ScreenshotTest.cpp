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
#include "windows/base/CTRELVATableView.h"

#include <QAbstractButton>
#include <QApplication>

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
        const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
        folder = QString::fromLocal8Bit(dir);
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        if (!folder.isEmpty()) App().SetLanguage(9);
        WindowTest::TearDown();
    }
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
    main->resize(1280, 800);
    main->show();
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        MakeCurrent(Case::Base);
        framework::Document* tl = App().OpenDataWindow(IDR_TLDATA, group);
        ASSERT_NE(tl, nullptr);
        Save(main, "tl-base-" + tag);
        MakeCurrent(Case::Calculated);
        Save(main, "tl-calculated-" + tag);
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
    for (int c = 0; c < project->GetCavityCount(); ++c)
        if (project->GetCavity(c)->name == "Front Cabin-C") cavity = c;
    ASSERT_GE(cavity, 0);
    std::vector<int> plates, groups;
    ASSERT_GT(CProjectManager(project).GetPlateGroupPairs(plates, groups, 0), 0);
    framework::MainFrame* main = App().GetMainWnd();
    main->resize(1280, 800);
    main->show();
    MakeCurrent(Case::Calculated);
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        const QString tag = language == 9 ? "en" : "ja";
        auto* ac = dynamic_cast<CACDataGraphDoc*>(App().OpenDataWindow(IDR_ACDATA, -1));
        ASSERT_NE(ac, nullptr);
        ac->Calculate(0, cavity);
        Save(main, "ac-calculated-" + tag);
        auto* il = dynamic_cast<CILDataGraphDoc*>(App().OpenDataWindow(IDR_ILDATA, -1));
        ASSERT_NE(il, nullptr);
        il->SetPartSubsystem(0, cavity);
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
        auto* lw = dynamic_cast<CLWDataGraphDoc*>(App().OpenDataWindow(IDR_LWDATA, 0));
        ASSERT_NE(lw, nullptr);
        Save(main, "leak-width-calculated-" + tag);
        App().RouteCommand(IDC_LEAK_TL);
        Save(main, "leak-tl-calculated-" + tag);
        for (framework::Document* d : std::initializer_list<framework::Document*>{ac, il, st, panel, sip, lw})
            d->OnCloseDocument();
        // The comparison labels of the power contribution and the target editor
        // ("Target-[n]"), and the project window's readout, with the case current.
        Save(main, "project-window-calculated-" + tag);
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
    Process(Case::Calculated)->SetName("[1]Auto Ac(TL) and St (Leak Width) after the seats and the doors were optimised");
    framework::MainFrame* main = App().GetMainWnd();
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
        if (language == 17) continue;
        framework::Document* spl = App().OpenSingletonWindow(IDR_SPLDATA);
        ASSERT_NE(spl, nullptr);
        Save(main, "spl-calculated-" + tag);
        spl->OnCloseDocument();
        for (int key : {-1, 0}) {
            framework::Document* pc = App().OpenDataWindow(IDR_PCDATA, key);
            ASSERT_NE(pc, nullptr);
            Save(main, QStringLiteral("pc-%1-").arg(key < 0 ? QStringLiteral("total") : QStringLiteral("part")) + tag);
            pc->OnCloseDocument();
        }
        MakeCurrent(Case::Base);
        framework::Document* target = App().OpenSingletonWindow(IDR_TARGETSPL);
        ASSERT_NE(target, nullptr);
        auto* frame = dynamic_cast<CResultFrame*>(target->FirstFrame());
        auto* table = dynamic_cast<CTRELVATableView*>(frame->GetTableView());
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
        tlac->FirstFrame()->showMaximized();
        Save(main, "partstlac-base-" + tag);
        tlac->OnCloseDocument();
        MakeCurrent(Case::Calculated);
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
        if (!std::getenv("TRELVA_FIGURES")) GTEST_SKIP() << "TRELVA_FIGURES not set";
        WindowTest::SetUp();
    }
};

TEST_F(Figures, TlWindowOpenAndRefresh)
{
    MakeCurrent(Case::Calculated);
    using Clock = std::chrono::steady_clock;
    constexpr int kRuns = 20;
    double open = 0, refresh = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        framework::Document* tl = App().OpenDataWindow(IDR_TLDATA, i % 4);
        const auto t1 = Clock::now();
        Forward();
        const auto t2 = Clock::now();
        open += std::chrono::duration<double, std::milli>(t1 - t0).count();
        refresh += std::chrono::duration<double, std::milli>(t2 - t1).count();
        tl->OnCloseDocument();
    }
    std::printf("TL window open %.2f ms, refresh on 9216 %.2f ms (mean of %d)\n", open / kRuns, refresh / kRuns, kRuns);
}

}  // namespace
}  // namespace wintest
