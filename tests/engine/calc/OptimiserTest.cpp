// The optimiser's own rules: convergence, oscillation, the three passes'
// steps and limits, the iteration settings, the band log's bytes, the band's
// weight ratios and target weights, and the applied moves of every kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "CalcFixture.h"
#include "engine/calc/BandPlan.h"
#include "engine/calc/PushThresholds.h"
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
    for (const Case& c : {Case{"2.5", 2.5}, Case{" 4x", 0.0}, Case{"0,5", 0.0}, Case{" 4 ", 4.0},
                          Case{"abc", 0.0}, Case{std::nullopt, 3.0}}) {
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

TEST(Optimiser, BandWeightRatiosAndTargetWeightsFollowTheAdjustMode)
{
    calc::SyntheticModel model(OneBand());
    CTRELVAProject& project = model.Project();
    const int b = 6;
    // Weights by hand: part 1, part-cavity 0.5, part-leak 0.25, panel 2,
    // part-plate 0.125, plate 4; target cavities 1 and 3.
    for (int g = 0; g < project.GetPartCount(); ++g) {
        project.SetPartsWeight(g, 1.0);
        project.SetPanelWeight(g, 2.0);
        for (int c = 0; c < project.GetCavityCount(); ++c) project.SetPartCavityWeight(g, c, 0.5);
        for (int l = 0; l < project.GetLeakCount(); ++l) project.SetPartLeakWeight(g, l, 0.25);
        for (int q = 0; q < project.GetPlateCount(); ++q) project.SetPartPlateWeight(g, q, 0.125);
        project.GetPart(g)->calcFlag = g < 3;
    }
    project.GetPart(2)->commonIndex = 0;  // selected and weighted, but no candidate of its own
    for (int q = 0; q < project.GetPlateCount(); ++q) project.SetPlateWeight(q, 4.0);
    std::vector<int> targets;
    project.GetTargetCavities(targets);
    ASSERT_EQ(targets.size(), 2u);
    project.SetTargetCavityWeight(targets[0], 1.0);
    project.SetTargetCavityWeight(targets[1], 3.0);

    // What each selected group brings: cavities of both lists, leaks on its
    // plates, input plates connected to it.
    double cavities = 0.0, leaks = 0.0, connected = 0.0, inputs = 0.0;
    for (int q = 0; q < project.GetPlateCount(); ++q) inputs += project.GetPlate(q)->inputFlag ? 1.0 : 0.0;
    for (int g = 0; g < 3; ++g) {
        const TAG_PARTSGROUP& part = *project.GetPart(g);
        cavities += static_cast<double>(part.frontCavities.size() + part.backCavities.size());
        std::vector<int> seen;
        for (int plate : part.plates) {
            for (int l = 0; l < project.GetLeakCount(); ++l) leaks += project.GetLeak(l)->plate == plate ? 1.0 : 0.0;
            for (int q = 0; q < project.GetPlateCount(); ++q)
                if (project.GetPlate(q)->inputFlag && project.m_PlateConnections[static_cast<std::size_t>(plate)][static_cast<std::size_t>(q)] &&
                    std::find(seen.begin(), seen.end(), q) == seen.end())
                    seen.push_back(q);
        }
        connected += static_cast<double>(seen.size());
    }
    ASSERT_GT(leaks, 0.0);
    ASSERT_GT(connected, 0.0);

    struct Case {
        int mode;
        int includeLeaks;
        double total;
    };
    const double ac = 3.0 + 0.5 * cavities, st = 3.0 * 2.0 + 0.125 * connected + 4.0 * inputs;
    for (const Case& c : {Case{0, 1, ac + 0.25 * leaks + st}, Case{0, 0, ac + st}, Case{1, 1, ac + 0.25 * leaks},
                          Case{2, 1, 3.0 + st}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " leaks " << c.includeLeaks);
        project.SetAdjustMode(c.mode);
        project.SetIncludeLeaks(c.includeLeaks);
        const calc::BandPlan plan = calc::BuildBandPlan(project, model.Process(), *project.GetProcess(PROC_OWN_TARGET), b);
        EXPECT_NEAR(plan.totalWeight, c.total, 1e-12);
        ASSERT_EQ(plan.parts.size(), 2u);
        const calc::PartPlan& part = plan.parts[0];
        EXPECT_NEAR(part.ratio, 1.0 / c.total, 1e-15);
        EXPECT_NEAR(part.panelRatio, 2.0 / c.total, 1e-15);
        EXPECT_NEAR(part.cavities.at(0).ratio, 0.5 / c.total, 1e-15);
        for (const calc::LeakCandidate& l : part.leaks) EXPECT_NEAR(l.ratio, 0.25 / c.total, 1e-15);
        for (const calc::StTlCandidate& s : part.stPlates) EXPECT_NEAR(s.ratio, 0.125 / c.total, 1e-15);
        EXPECT_NEAR(plan.sources.at(0).ratio, 4.0 / c.total, 1e-15);
        EXPECT_EQ(plan.targetWeights, (std::vector<double>{0.25, 0.75}));
    }

    // No weight at all: every ratio and target weight is 0.
    for (int g = 0; g < project.GetPartCount(); ++g) project.SetPartsWeight(g, 0.0);
    project.SetAdjustMode(1);
    project.SetIncludeLeaks(0);
    for (int g = 0; g < project.GetPartCount(); ++g)
        for (int c = 0; c < project.GetCavityCount(); ++c) project.SetPartCavityWeight(g, c, 0.0);
    for (int t : targets) project.SetTargetCavityWeight(t, 0.0);
    const calc::BandPlan none = calc::BuildBandPlan(project, model.Process(), *project.GetProcess(PROC_OWN_TARGET), b);
    EXPECT_EQ(none.totalWeight, 0.0);
    EXPECT_EQ(none.parts.at(0).ratio, 0.0);
    EXPECT_EQ(none.targetWeights, (std::vector<double>{0.0, 0.0}));
}

TEST(Optimiser, AppliedMovesOfLeakStructureBorneAndDampingKindsChangeTheCaseByTheirSteps)
{
    calc::SyntheticModel model(OneBand());
    CTRELVAProject& project = model.Project();
    CProcess& process = model.Process();
    for (int g = 0; g < project.GetPartCount(); ++g) project.GetPart(g)->calcFlag = 1;
    CTRELVACalc engine(&project);
    const int b = 6;
    engine.bands.push_back(std::make_unique<CTRELVACalcFreq>(b, project.GetFrequency(b), &project));
    CTRELVACalcFreq& band = *engine.bands[0];
    band.CreateModels(model.Sources(), process, *engine.processes[PROC_OWN_TARGET], calc::SolvePath::Literal);
    const calc::BandPlan& plan = band.plan;

    // A part with a leak and a connected input plate.
    const calc::PartPlan* part = nullptr;
    for (const calc::PartPlan& p : plan.parts)
        if (!part && !p.leaks.empty() && !p.stPlates.empty()) part = &p;
    ASSERT_NE(part, nullptr);
    const int leak = part->leaks[0].leak, source = part->stPlates[0].plate;
    const std::vector<int>& plates = project.GetPart(part->part)->plates;
    CVmUnfixVecFunc* width = process.FindLeakWidth();
    CVmUnfixVecFunc* idlf = process.FindPlateIDLF();
    CVmUnfixVecFunc* tdlf = process.FindPlateTDLF();

    struct Case {
        int kind;
        double step;
        bool scale;
    };
    for (const Case& c : {Case{4, 3.0, false}, Case{5, -3.0, false}, Case{4, 3.0, true}, Case{6, 2.0, false},
                          Case{9, -2.0, true}, Case{7, 1.0, false}, Case{10, -1.0, true}, Case{8, 1.0, false},
                          Case{11, -1.0, false}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " step " << c.step << (c.scale ? " scaled" : ""));
        const double ratio = !c.scale                      ? 1.0
                             : c.kind == 4 || c.kind == 5 ? part->leaks[0].ratio
                             : c.kind == 6 || c.kind == 9 ? part->stPlates[0].ratio
                             : c.kind == 7 || c.kind == 10
                                 ? plan.sources[0].ratio
                                 : part->panelRatio;
        const double step = c.step * ratio;
        const double w0 = width->DataValue(b, leak);
        const double st0 = engine.CalcStTlAt(&process, b, part->part, source);
        const double sip0 = idlf->DataValue(b, plan.sources[0].plate), sipT0 = tdlf->DataValue(b, plan.sources[0].plate);
        std::vector<double> panel0, panelT0;
        for (int q : plates) {
            panel0.push_back(idlf->DataValue(b, q));
            panelT0.push_back(tdlf->DataValue(b, q));
        }
        CTRELVACalcFreq::LOG record{};
        record.kind = c.kind;
        record.step = c.step;
        record.part = part->part;
        record.leak = leak;
        record.subsystem = c.kind == 7 || c.kind == 10 ? plan.sources[0].plate : source;
        band.log.push_back(record);
        engine.ApplyMove(0, static_cast<int>(band.log.size()) - 1, c.scale);

        const double g = std::pow(10.0, 0.1 * step);
        // A change whose ratio to Base the push-back would not send shows
        // Base's value: the models hold that.
        const auto shown = [](double value, double atBase) {
            return calc::RatioMatters(value / atBase) ? value : atBase;
        };
        const CProcess& base = *project.GetProcess(PROC_BASE);
        switch (c.kind) {
        case 4:
        case 5:
            // Widths change by the square root of the energy factor.
            EXPECT_NEAR(width->DataValue(b, leak), shown(w0 * std::sqrt(g), base.FindLeakWidth()->DataValue(b, leak)),
                        1e-15);
            break;
        case 6:
        case 9:
            // The couplings of the part's plates scale so that its
            // structure-borne TL rises by the step (no limits set).
            EXPECT_NEAR(engine.CalcStTlAt(&process, b, part->part, source), st0 + step, 1e-9);
            break;
        case 7:
        case 10: {
            const int q = plan.sources[0].plate;
            const double atBase = base.FindPlateIDLF()->DataValue(b, q);
            EXPECT_NEAR(idlf->DataValue(b, q), shown(sip0 * g, atBase), 1e-15);
            EXPECT_NEAR(tdlf->DataValue(b, q),
                        calc::RatioMatters(sip0 * g / atBase) ? sipT0 * g : base.FindPlateTDLF()->DataValue(b, q), 1e-15);
            break;
        }
        default:
            for (std::size_t i = 0; i < plates.size(); ++i) {
                const double atBase = base.FindPlateIDLF()->DataValue(b, plates[i]);
                EXPECT_NEAR(idlf->DataValue(b, plates[i]), shown(panel0[i] * g, atBase), 1e-15);
                EXPECT_NEAR(tdlf->DataValue(b, plates[i]),
                            calc::RatioMatters(panel0[i] * g / atBase) ? panelT0[i] * g
                                                                      : base.FindPlateTDLF()->DataValue(b, plates[i]),
                            1e-15);
            }
            break;
        }
    }
}

namespace {

// Every group selected, and only the first structure-borne input plate's
// damping weighs anything; that plate, or -1 without one.
int WeighOneSourcePlateOnly(CTRELVAProject& project)
{
    for (int g = 0; g < project.GetPartCount(); ++g) {
        project.GetPart(g)->calcFlag = 1;
        project.SetPartsWeight(g, 0.0);
        project.SetPanelWeight(g, 0.0);
        for (int c = 0; c < project.GetCavityCount(); ++c) project.SetPartCavityWeight(g, c, 0.0);
        for (int l = 0; l < project.GetLeakCount(); ++l) project.SetPartLeakWeight(g, l, 0.0);
        for (int q = 0; q < project.GetPlateCount(); ++q) project.SetPartPlateWeight(g, q, 0.0);
    }
    int source = -1;
    for (int q = 0; q < project.GetPlateCount(); ++q) {
        project.SetPlateWeight(q, 0.0);
        if (source < 0 && project.GetPlate(q)->inputFlag) source = q;
    }
    if (source >= 0) project.SetPlateWeight(source, 1.0);
    return source;
}

}  // namespace

TEST(Optimiser, AStepWhoseEveryTrialLeavesTheBandWithoutEnergyHasConverged)
{
    // Only one source plate weighs anything, and its damping limits lie far
    // below its damping: either trial (raise or lower) clamps its damping
    // down to them, and its column no longer dissipates. From a state with
    // levels nothing the band can reach improves: the pass has converged and
    // the band ends as calculated, without a move. Counted as failures, such
    // trials failed the band.
    World w(OneBand(), "no-energy-trials");
    CTRELVAProject& project = w.model.Project();
    const int source = WeighOneSourcePlateOnly(project);
    ASSERT_GE(source, 0);
    for (int upper : {0, 1}) project.GetSipDlfLimits(upper)->SetAllValues(1e-30);
    ASSERT_EQ(w.engine.Execute(&w.model.Process()), 1);
    ASSERT_EQ(w.engine.bands.size(), 1u);
    EXPECT_EQ(w.engine.bands[0]->state.load(), CTRELVACalcFreq::kRunning) << w.engine.bands[0]->error;
    EXPECT_TRUE(w.engine.bands[0]->log.empty());
}

namespace {

// One band of the synthetic vehicle with its models built, driven move by
// move through ApplyMove.
struct MovedBand {
    calc::SyntheticModel model;
    CTRELVACalc engine;
    CTRELVACalcFreq* band = nullptr;

    explicit MovedBand(const calc::SyntheticSpec& spec) : model(spec), engine(&model.Project())
    {
        CTRELVAProject& project = model.Project();
        for (int g = 0; g < project.GetPartCount(); ++g) project.GetPart(g)->calcFlag = 1;
        const int b = spec.firstBand;
        engine.bands.push_back(std::make_unique<CTRELVACalcFreq>(b, project.GetFrequency(b), &project));
        band = engine.bands[0].get();
        band->CreateModels(model.Sources(), model.Process(), *engine.processes[PROC_OWN_TARGET],
                           calc::SolvePath::Literal);
        band->hasLevels = band->StoreCavitySpl();
    }

    // The damping factor (dB) at which the source plate's column of the
    // whole network would sum to zero: its loss beside the diagonal against
    // the diagonal.
    double EdgeDb(int plate)
    {
        const CTRELVACalcFreqModel& m = *band->models[0];
        const int q = model.Project().GetPlate(plate)->hseaIndex;
        double others = m.GlobalClfSum(q);
        for (int r = 0; r < m.GetSize(); ++r)
            if (r != q) others += m.GetEta(r, q);
        return 10.0 * std::log10(-others / m.GetEta(q, q));
    }

    // Applies a source-damping move of `step` dB (its trial's step a
    // thousandth of it) and gives the plate's damping against Base, in dB.
    double Move(int plate, double step)
    {
        CTRELVACalcFreq::LOG record{};
        record.kind = step > 0.0 ? 7 : 10;
        record.step = step;
        record.trial = step / 1000.0;
        record.subsystem = plate;
        band->log.push_back(record);
        EXPECT_EQ(engine.ApplyMove(0, static_cast<int>(band->log.size()) - 1, false), 1);
        const int b = band->band;
        return 10.0 * std::log10(model.Process().FindPlateIDLF()->DataValue(b, plate) /
                                 model.Project().GetProcess(PROC_BASE)->FindPlateIDLF()->DataValue(b, plate));
    }
};

}  // namespace

TEST(Optimiser, ACutItemHalvesItsStepMovingBackAndKeepsItForThePass)
{
    // A source plate's damping whose full step of 1.5 e (e the edge, in dB
    // below its damping) would leave its column summing below zero: the move
    // is made with the half step that keeps it dissipating, which is then
    // the item's step for the pass. Moved back it halves (0.375 e); moved on
    // the same way it keeps that step instead of the pass's; moved back
    // again it halves again.
    MovedBand w(OneBand());
    const int plate = w.band->plan.sources.at(0).plate;
    const double e = w.EdgeDb(plate);
    ASSERT_LT(e, -0.4) << "the plate's edge lies too close to its damping";
    struct Step {
        const char* what;
        double step;  // in units of e
        double net;   // the damping against Base afterwards, in units of e
    };
    for (const Step& s : {Step{"down: cut to half the step", 1.5, 0.75}, Step{"back up: halved", -1.5, 0.375},
                          Step{"up again: the cut step", -1.5, 0.0}, Step{"down again: halved", 1.5, 0.1875}}) {
        SCOPED_TRACE(s.what);
        EXPECT_NEAR(w.Move(plate, s.step * e), s.net * e, 1e-9);
    }
    ASSERT_EQ(w.band->cutSteps.size(), 1u);
    EXPECT_EQ(w.band->cutMoves, 4);
}

TEST(Optimiser, AStepWhoseOnlyCandidatesAreLeftHasConverged)
{
    // Only one source plate weighs anything and its item was left at the
    // edge: no trial of it runs. Nothing reachable improves the band, which
    // ends as calculated without a move; counted as a failure of the step,
    // it failed the band.
    World w(OneBand(), "left-item");
    CTRELVAProject& project = w.model.Project();
    const int source = WeighOneSourcePlateOnly(project);
    ASSERT_GE(source, 0);
    const int b = w.model.Spec().firstBand;
    w.engine.bands.push_back(std::make_unique<CTRELVACalcFreq>(b, project.GetFrequency(b), &project));
    CTRELVACalcFreq& band = *w.engine.bands[0];
    band.CreateModels(w.model.Sources(), w.model.Process(), *w.engine.processes[PROC_OWN_TARGET],
                      calc::SolvePath::Literal);
    CTRELVACalcFreq::CutStep left;
    left.item.kind = 7;
    left.item.subsystem = source;
    left.step = 0.5;
    left.left = true;
    band.cutSteps.push_back(left);
    EXPECT_EQ(w.engine.IterateFreq(0), 1);
    EXPECT_EQ(band.state.load(), CTRELVACalcFreq::kRunning);
    EXPECT_TRUE(band.log.empty());
}
