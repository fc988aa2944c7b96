// The optimiser's own rules: convergence, oscillation, the three passes'
// steps and limits, the iteration settings, and the band log's bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "CalcFixture.h"
#include "engine/calc/BandPlan.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/elements/CVmVecFunc.h"

using calctest::FakeServers;
using calctest::FakeServices;

TEST(Optimiser, ConvergenceThresholdsAndOscillation)
{
    CTRELVACalc engine(nullptr);
    engine.DIFF_COMP = 0.01;
    struct Case {
        std::vector<double> errors;
        int convergedAt;      // step index, -1 for none
        bool resultCleared;   // by a threshold (result 0) or by oscillation (result kept)
    };
    const Case cases[] = {
        // Changes -2, +1, -2, +1, -1.5, +1: the sixth successive reversal.
        {{5.0, 3.0, 4.0, 2.0, 3.0, 1.5, 2.5}, 6, false},
        {{5.0, 3.0, 4.0, 2.0, 3.0, 1.5}, -1, false},
        {{0.005}, 0, true},                 // error below the threshold
        {{5.0, 4.0, 4.005}, 2, true},       // change below the threshold
        {{5.0, 3.0, 4.0, 3.5, 3.0, 3.2}, -1, false},  // a run without reversal resets the count
    };
    for (const Case& c : cases) {
        double result = 0.0, previous = 0.0, change = 0.0;
        int reversals = 0, at = -1;
        for (std::size_t i = 0; i < c.errors.size() && at < 0; ++i) {
            if (engine.IsConverged(c.errors[i], result, previous, change, reversals)) {
                at = static_cast<int>(i);
                break;
            }
            result = c.errors[i];
            previous = change;
        }
        EXPECT_EQ(at, c.convergedAt) << c.errors.size();
        if (at >= 0) {
            EXPECT_EQ(result == 0.0, c.resultCleared);
        }
    }
}

TEST(Optimiser, NoCandidateBelowTheSentinelSelectsNothing)
{
    CTRELVACalc engine(nullptr);
    engine.InitCandidates(3.0, 1.0);
    EXPECT_EQ(engine.SelectBestCandidate(), -1);
}

namespace {

struct World {
    calc::SyntheticModel model;
    FakeServices services;
    FakeServers servers;
    CTRELVACalc engine;

    explicit World(const calc::SyntheticSpec& spec, const std::string& dir)
        : model(spec), servers(model), engine(&model.Project())
    {
        engine.SetServices(&services);
        engine.SetModelServers(&servers);
        engine.SetLogDirectory(calctest::TempDir(dir));
    }
};

calc::SyntheticSpec OneBand()
{
    calc::SyntheticSpec spec;
    spec.seed = 11;
    spec.firstBand = 6;
    spec.bandCount = 1;
    return spec;
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-12; }

}  // namespace

TEST(Optimiser, ThreePassesStepSmallerAndStopAtTheirLimits)
{
    struct Case {
        std::uint32_t maxItn;
        std::size_t records;
    };
    // MAX_ITN 4: passes of 4, 1 and 1 steps; MAX_ITN 3: the later passes
    // get 3 / 4 = 0 steps and do nothing.
    for (const Case c : {Case{4, 6}, Case{3, 3}}) {
        World w(OneBand(), "passes");
        w.services.maxItn = c.maxItn;
        w.services.diffComp = "0";
        w.services.diffTl = "3.0";
        w.services.diffAc = "1.5";
        ASSERT_EQ(w.engine.Execute(&w.model.Process()), 1);
        ASSERT_EQ(w.engine.bands.size(), 1u);
        const auto& log = w.engine.bands[0]->log;
        ASSERT_EQ(log.size(), c.records);
        for (std::size_t i = 0; i < log.size(); ++i) {
            const double scale = i < 4 ? 1.0 : i == 4 ? 0.3333333333333333 : 0.08333333333333333;
            const double step = std::fabs(log[i].step);
            EXPECT_TRUE(Near(step, 3.0 * scale) || Near(step, 1.5 * scale)) << i << " " << step;
        }
    }
}

TEST(Optimiser, AnErrorBelowTheThresholdAtTheFirstStepEndsTheBandWithOneScaledMove)
{
    World w(OneBand(), "first-step");
    w.services.diffComp = "1e30";
    CProcess& process = w.model.Process();
    const CVmUnfixVecFunc* tl = process.FindTL();
    const std::vector<double> before = tl->GetValues();
    ASSERT_EQ(w.engine.Execute(&process), 1);
    const auto& log = w.engine.bands[0]->log;
    ASSERT_EQ(log.size(), 1u);
    if (log[0].kind == 0 || log[0].kind == 2) {
        // The step is scaled by the part's weight ratio.
        const int b = w.engine.bands[0]->band;
        const int part = log[0].part;
        const double moved = tl->DataValue(b, part) - before[static_cast<std::size_t>(b * tl->GetValueCount() + part)];
        double ratio = 0.0;
        for (const auto& p : w.engine.bands[0]->plan.parts)
            if (p.part == part) ratio = p.ratio;
        EXPECT_NEAR(moved, log[0].step * ratio, 1e-9);
        EXPECT_LT(std::fabs(moved), std::fabs(log[0].step));
    }
    std::ifstream in(w.engine.GetBandLogPath(0));
    std::string header, line, more;
    std::getline(in, header);
    std::getline(in, line);
    EXPECT_EQ(line.substr(0, 4), "001\t");
    EXPECT_FALSE(std::getline(in, more));
}

TEST(Optimiser, IterationSettingsAreParsedInTheCLocale)
{
    struct Case {
        std::optional<std::string> text;
        double expected;
    };
    for (const Case& c : {Case{"2.5", 2.5}, Case{" 4x", 4.0}, Case{"abc", 0.0}, Case{std::nullopt, 3.0}}) {
        FakeServices services;
        services.diffTl = c.text;
        services.minItn = 2;
        services.maxItn = 12;
        CTRELVACalc engine(nullptr);
        engine.SetServices(&services);
        engine.LoadSettings();
        EXPECT_EQ(engine.DIFF_TL, c.expected) << c.text.value_or("(none)");
        EXPECT_EQ(engine.MIN_ITN, 2);
        EXPECT_EQ(engine.MAX_ITN, 12);
        EXPECT_EQ(engine.DIFF_AC, 1.0);
        EXPECT_EQ(engine.DIFF_COMP, 0.01);
    }
}

TEST(Optimiser, BandLogIsWrittenByteForByte)
{
    setenv("TZ", "UTC", 1);
    tzset();
    calc::SyntheticSpec spec = OneBand();
    World w(spec, "log");
    CTRELVAProject& project = w.model.Project();
    const int band = spec.firstBand;  // 400 Hz
    w.engine.bands.push_back(std::make_unique<CTRELVACalcFreq>(band, project.GetFrequency(band), &project));
    auto& log = w.engine.bands[0]->log;
    const std::time_t t = 1700000000;  // 22:13:20 UTC
    auto rec = [&](int kind, double error, double step, int part, int cavity, int leak, int plate) {
        CTRELVACalcFreq::LOG r;
        r.time = t + static_cast<std::time_t>(log.size());
        r.kind = kind;
        r.error = error;
        r.step = step;
        r.part = part;
        r.cavity = cavity;
        r.leak = leak;
        r.subsystem = plate;
        log.push_back(r);
    };
    rec(0, 12.5, 3.0, 0, -1, -1, -1);
    rec(3, 0.000123456, -1.0, 1, 4, -1, -1);
    rec(4, 1e-7, 3.0, 2, -1, 0, -1);
    rec(9, 100000.0, -0.25, 3, -1, -1, 25);
    rec(7, 2.0, 0.05, -1, -1, -1, 24);
    rec(11, 1.5, -0.08333, 4, -1, -1, -1);
    rec(42, 3.25, 1.25, 5, -1, -1, -1);
    const std::string expected =
        "ITN.\tTIME\tERR.^2\tMod(dB)\t\tPARTS\tCAVITY\n"
        "001\t22:13:20\t12.5\t3.0\t(TL)\tPart00\n"
        "002\t22:13:21\t0.000123456\t-1.0\t(AC)\tPart01\tC04\n"
        "003\t22:13:22\t1e-07\t3.0\t(Leak)\tPart02\tP000<L0>\n"
        "004\t22:13:23\t100000\t-0.2\t(ST_TL)\tPart03\tP025\n"
        "005\t22:13:24\t2\t0.1\t(Source)\tP024\n"
        "006\t22:13:25\t1.5\t-0.1\t(Panel)\tPart04\n"
        "007\t22:13:26\t3.25\t1.2\t(TL)\tPart05\n";
    EXPECT_EQ(w.engine.FormatBandLog(0), expected);
    EXPECT_EQ(GetLeakDisplayName(*project.GetLeak(0), &project), "P000<L0>");
    w.engine.WriteBandLog(0);
    const std::string path = w.engine.GetBandLogPath(0);
    const std::string name = "/[" + std::to_string(w.model.Process().GetNumber()) + "]400Hz.log";
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), expected);
}

TEST(Optimiser, AbsorptionFactorCapsTheCavityMeanAtOneAndRowsAtTheirLimits)
{
    CVmUnfixVecFunc ac("AC[C00]", CVmSubsystemTable{"P000", "P001"}, 1);
    calc::AcCandidate cand;
    cand.ac = &ac;
    cand.rowArea = {2.0, 2.0};
    cand.rowInPart = {1, 0};
    cand.rowUpper = {1.0, 1.0};
    cand.surface = 2.0;
    CTRELVACalc engine(nullptr);
    struct Case {
        double dB;
        double upper;
        double factor;
        double written;
    };
    const double g = std::pow(10.0, 0.3);
    // mean 0.8; +3 dB on the part's row: mean 1.198 > 1, so the factor
    // brings the mean to exactly 1; with a row limit of 0.5: mean 0.9; -3 dB:
    // mean (0.4 / g + 0.4) / 1.
    for (const Case& c : {Case{3.0, 1.0, 1.0 / 0.8, 0.4 * g}, Case{3.0, 0.5, 0.9 / 0.8, 0.5},
                          Case{-3.0, 1.0, (0.4 / g + 0.4) / 0.8, 0.4 / g}}) {
        ac.DataValue(0, 0) = 0.4;
        ac.DataValue(0, 1) = 0.4;
        cand.rowUpper[0] = c.upper;
        EXPECT_NEAR(engine.CalcAcFactor(cand, 0, c.dB, false), c.factor, 1e-12);
        EXPECT_EQ(ac.DataValue(0, 0), 0.4);
        engine.CalcAcFactor(cand, 0, c.dB, true);
        EXPECT_NEAR(ac.DataValue(0, 0), c.written, 1e-12);
        EXPECT_EQ(ac.DataValue(0, 1), 0.4);
    }
    // No function, no absorbing row or no surface: no factor (no candidate).
    ac.SetAllValues(0.0);
    EXPECT_EQ(engine.CalcAcFactor(cand, 0, 3.0, false), 0.0);
    cand.ac = nullptr;
    EXPECT_EQ(engine.CalcAcFactor(cand, 0, 3.0, false), 0.0);
}

TEST(Optimiser, ALeakMovesWithItsMirrorOnlyWhenTheMirrorFollowsCommonChanges)
{
    // A leak "K" on a group's plate "M_L" and its partner "K" on "M_R": the
    // partner joins the leak's moves only when its own common flag is set.
    for (const int common : {0, 1}) {
        calc::SyntheticModel model(OneBand());
        CTRELVAProject& project = model.Project();
        const int left = project.GetPlateCount();
        for (const char* name : {"M_L", "M_R"}) {
            TAG_SUBSYSTEM plate = *project.GetPlate(project.GetPart(0)->plates[0]);
            plate.name = name;
            project.AddSubsystem(SUBSYSTEM_PLATE, plate);
        }
        project.GetPart(0)->plates.push_back(left);
        TAG_LEAK leak;
        leak.name = "K";
        leak.plate = left;
        leak.commonFlag = 1;
        project.AddLeak(leak);
        const int partner = project.GetLeakCount();
        leak.plate = left + 1;
        leak.commonFlag = common;
        project.AddLeak(leak);
        ASSERT_NE(project.GetProcess(2), nullptr);
        const calc::BandPlan plan = calc::BuildBandPlan(project, model.Process(), *project.GetProcess(2), 0);
        const calc::LeakCandidate* found = nullptr;
        for (const calc::PartPlan& p : plan.parts)
            if (p.part == 0)
                for (const calc::LeakCandidate& lc : p.leaks)
                    if (lc.leak == partner - 1) found = &lc;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->mirror, common ? partner : -1) << common;
    }
}
