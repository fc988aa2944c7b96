// The optimiser's band models against the models a case delivers, on the
// sample vehicle through the hbx-server process: the SPL the band models give
// for an automatic case's final state (the case's SPL cells as the band phase
// leaves them) equals the modeller's solve of the pushed-back models, and a
// single move of each kind changes the band models' SPL by what it changes
// the delivered models' SPL. Both with the leaks included in the adjustment
// and with them excluded, for a case of Base, and for a case calculated from a
// parent after a change of the leak setting, the adjust mode or the TL limits,
// or from a manual TL or IL parent.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SedanCalcFixture.h"
#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/HbxModelServers.h"
#include "engine/calc/PushThresholds.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/ProjectFile.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"

namespace projecttest {
namespace {

class SedanPredictionTest : public SedanCalcTest {
protected:
    // Every parts group that is shown (not sharing another's parts) is
    // selected for calculation.
    void SelectShownParts()
    {
        for (int g = 0; g < project->GetPartCount(); ++g) {
            TAG_PARTSGROUP& part = *project->GetPart(g);
            part.calcFlag = part.commonIndex == -1 ? 1 : 0;
        }
    }

    // An engine over the modeller's servers `servers`.
    std::unique_ptr<CTRELVACalc> MakeEngine(calc::HbxModelServers& servers)
    {
        auto engine = std::make_unique<CTRELVACalc>(project.get());
        engine->SetServices(&calcServices);
        engine->SetModelServers(&servers);
        engine->SetSolvePath(solvePath);
        return engine;
    }

    // An engine whose case `process` is prepared and whose bands are ready
    // for their band models.
    std::unique_ptr<CTRELVACalc> PrepareBandPhase(CProcess& process, calc::HbxModelServers& servers)
    {
        auto engine = MakeEngine(servers);
        EXPECT_EQ(engine->Prepare(&process, 1), 1);
        EXPECT_EQ(engine->PrepareBands(), 1);
        return engine;
    }

    // What the calculate step does: an automatic case below `from` with the
    // project's adjust mode and the parts groups selected for calculation,
    // run; its bands hold their optimiser logs in `moves`.
    CProcess* Calculate(CProcess& from, calc::HbxModelServers& servers)
    {
        CProcess* process = from.CreateChildProcess(ET_PROCESS_AUTO, project->GetAdjustMode());
        for (int g = 0; g < project->GetPartCount(); ++g)
            if (project->GetPart(g)->calcFlag) process->GetSelectedParts().push_back(g);
        const auto engine = MakeEngine(servers);
        EXPECT_EQ(engine->Execute(process), 1) << ::testing::PrintToString(calcServices.messages);
        moves.clear();
        logs.clear();
        for (const auto& band : engine->bands) {
            moves[band->frequency] = band->log.size();
            logs[band->frequency] = band->log;
        }
        process->SetCalculated(1);
        return process;
    }

    // Every band of a calculation made at least one move.
    void ExpectEveryBandMoved() const
    {
        ASSERT_FALSE(moves.empty());
        for (const auto& [frequency, count] : moves) EXPECT_GT(count, 0u) << frequency << " Hz made no move";
    }

    // Calls `check`(band, what, level of `process`) for every band, input
    // power, seat and target cavity.
    void ForEachLevel(const CProcess& process, const std::function<void(int, const std::string&, const CVmFunc&)>& check)
    {
        CVmSubsystemTable targets;
        project->GetTargetCavityTable(targets);
        for (const auto& [ip, seat] : Splits())
            for (int j = 0; j < targets.GetCount(); ++j) {
                const CVmFunc* spl = process.FindSPL(ip, seat, targets.At(j));
                ASSERT_TRUE(spl) << ip << " " << seat << " " << targets.At(j);
                for (int b = 0; b < project->GetBandCount(); ++b)
                    check(b, calc::CFormat("%g Hz ", project->GetFrequency(b)) + ip + " " + seat + " " + targets.At(j),
                          *spl);
            }
    }

    // The band models' final state and the delivered models agree within
    // `tolerance` dB (the changes below the push thresholds that the models
    // never see) at every band, input power, seat and target cavity.
    void ExpectPredictionDelivered(const PredictionServers& servers, const CProcess& process, double tolerance = 0.01)
    {
        ForEachLevel(process, [&](int b, const std::string& what, const CVmFunc& delivered) {
            const auto cells = servers.prediction.find(delivered.GetName());
            ASSERT_TRUE(cells != servers.prediction.end()) << what;
            EXPECT_NEAR(cells->second.at(static_cast<std::size_t>(b)), delivered.DataValue(b), tolerance) << what;
        });
    }

    E2eServices calcServices{services};
    calc::SolvePath solvePath = calc::SolvePath::Shared;
    std::map<double, std::size_t> moves;
    std::map<double, std::vector<CTRELVACalcFreq::LOG>> logs;
};

class SedanLeakModeTest : public SedanPredictionTest, public ::testing::WithParamInterface<bool> {
protected:
    // An automatic case of Base over every shown parts group, with the leaks
    // included or excluded, not yet run.
    CProcess* NewAutomaticCase()
    {
        project->SetIncludeLeaks(GetParam() ? 1 : 0);
        SelectShownParts();
        CProcess* process = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
        for (int g = 0; g < project->GetPartCount(); ++g)
            if (project->GetPart(g)->calcFlag) process->GetSelectedParts().push_back(g);
        return process;
    }
};

TEST_P(SedanLeakModeTest, AfterAnAutomaticCaseTheBandModelsPredictTheDeliveredModels)
{
    LowerTarget(3.0);
    // Structure-borne paths weigh much more than the parts, so the optimiser
    // moves the structure-borne TL and the sources' damping too.
    for (int q = 0; q < project->GetPlateCount(); ++q) {
        if (!project->GetPlate(q)->inputFlag) continue;
        project->SetPlateWeight(q, 20.0);
        for (int g = 0; g < project->GetPartCount(); ++g) project->SetPartPlateWeight(g, q, 20.0);
    }
    project->SetIncludeLeaks(GetParam() ? 1 : 0);
    SelectShownParts();
    PredictionServers servers;
    CProcess* process = Calculate(*base, servers);
    ExpectEveryBandMoved();
    ExpectPredictionDelivered(servers, *process);
}

// One move of the optimiser in one band of a case whose models were
// prepared from Base: what it moves, in which band, and its steps (applied in
// order) as the band log records them.
struct SingleMove {
    const char* what;
    double frequency;
    bool needsLeaks;  // a leak-width move: only with the leaks included
    std::function<bool(const CTRELVACalcFreq&, std::vector<CTRELVACalcFreq::LOG>&)> make;
};

CTRELVACalcFreq::LOG Step(int kind, double step, int part, int cavity = -1, int leak = -1, int subsystem = -1)
{
    return {0, kind, 0.0, step, part, cavity, leak, subsystem};
}

// The band's plan of the parts group named so (null when it is not planned).
const calc::PartPlan* PlannedPart(const CTRELVACalcFreq& band, const std::string& name)
{
    for (const calc::PartPlan& p : band.plan.parts)
        if (band.project->GetPart(p.part)->name == name) return &p;
    return nullptr;
}

int PlateNamed(const CTRELVACalcFreq& band, const std::string& name)
{
    return band.project->FindSubsystemIndex(name, SUBSYSTEM_PLATE);
}

// The dash insulator holds a leak and faces the engine mounts' structure-borne
// paths; the engine mounts are the sample's strongest structure-borne sources.
constexpr const char* kDash = "Dash Insulator";
constexpr const char* kMount = "Eng Mount_L";

TEST_P(SedanLeakModeTest, EachKindOfMoveChangesTheBandModelsAsItChangesTheDeliveredModels)
{
    using Steps = std::vector<CTRELVACalcFreq::LOG>;
    const std::vector<SingleMove> moveTable = {
        {"TL of a part with a leak", 800.0, false,
         [](const CTRELVACalcFreq& b, Steps& out) {
             const calc::PartPlan* p = PlannedPart(b, kDash);
             if (!p || p->leaks.empty()) return false;
             out.push_back(Step(2, -3.0, p->part));
             return true;
         }},
        {"TL of a part 19 dB down: the cabin's column capped for two cavity pairs", 200.0, false,
         [](const CTRELVACalcFreq& b, Steps& out) {
             // The dash insulator's plates face the cabin and two other
             // cavities (the plenum, the engine room): both pairs' entries in
             // the cabin's column grow past its edge, and the second is capped
             // after the first, in the push-back's order.
             const calc::PartPlan* p = PlannedPart(b, kDash);
             if (!p) return false;
             for (int i = 0; i < 6; ++i) out.push_back(Step(2, -3.0, p->part));
             out.push_back(Step(2, -1.0, p->part));
             return true;
         }},
        {"absorption", 500.0, false,
         [](const CTRELVACalcFreq& b, Steps& out) {
             const calc::PartPlan* p = PlannedPart(b, kDash);
             if (!p || p->cavities.empty()) return false;
             out.push_back(Step(1, 3.0, p->part, p->cavities.front().cavity));
             return true;
         }},
        {"leak width", 4000.0, true,
         [](const CTRELVACalcFreq& b, Steps& out) {
             const calc::PartPlan* p = PlannedPart(b, kDash);
             if (!p || p->leaks.empty()) return false;
             out.push_back(Step(4, 3.0, p->part, -1, p->leaks.front().leak));
             return true;
         }},
        {"ST(In) TL", 250.0, false,
         [](const CTRELVACalcFreq& b, Steps& out) {
             const calc::PartPlan* p = PlannedPart(b, kDash);
             if (!p || PlateNamed(b, kMount) < 0) return false;
             out.push_back(Step(9, -3.0, p->part, -1, -1, PlateNamed(b, kMount)));
             return true;
         }},
        {"Sip damping", 160.0, false,
         [](const CTRELVACalcFreq& b, Steps& out) {
             if (PlateNamed(b, kMount) < 0) return false;
             out.push_back(Step(7, 1.0, -1, -1, -1, PlateNamed(b, kMount)));
             return true;
         }},
        {"panel damping", 125.0, false,
         [](const CTRELVACalcFreq& b, Steps& out) {
             const calc::PartPlan* p = PlannedPart(b, kDash);
             if (!p) return false;
             out.push_back(Step(8, 1.0, p->part));
             return true;
         }},
        {"Sip damping, then ST(In) TL from the same source", 315.0, false,
         [](const CTRELVACalcFreq& b, Steps& out) {
             const calc::PartPlan* p = PlannedPart(b, kDash);
             if (!p || PlateNamed(b, kMount) < 0) return false;
             out.push_back(Step(7, 3.0, -1, -1, -1, PlateNamed(b, kMount)));
             out.push_back(Step(9, -3.0, p->part, -1, -1, PlateNamed(b, kMount)));
             return true;
         }},
    };

    CProcess* process = NewAutomaticCase();
    calc::HbxModelServers servers;
    const auto prepared = PrepareBandPhase(*process, servers);
    CTRELVACalc& engine = *prepared;

    // Per move: its band and the band models' SPL (the case's cells of the
    // band) before and after it, by the name of the SPL function.
    struct Applied {
        const SingleMove* move;
        int band;
        std::map<std::string, double> before, after;
    };
    CMElementList levels;
    process->FindResultsOfType(RT_SPL, levels);
    const auto cellsOf = [&](int b) {
        std::map<std::string, double> cells;
        for (const CMElement* e : levels) cells[e->GetName()] = static_cast<const CVmFunc*>(e)->DataValue(b);
        return cells;
    };
    std::vector<Applied> applied;
    for (const SingleMove& move : moveTable) {
        if (move.needsLeaks && !GetParam()) continue;
        int index = -1;
        for (std::size_t i = 0; i < engine.bands.size(); ++i)
            if (std::abs(engine.bands[i]->frequency - move.frequency) < 1.0) index = static_cast<int>(i);
        ASSERT_GE(index, 0) << move.what << ": no active band at " << move.frequency << " Hz";
        CTRELVACalcFreq& band = *engine.bands[static_cast<std::size_t>(index)];
        band.CreateModels(engine.sources, *engine.processes[PROC_CURRENT], *engine.processes[PROC_OWN_TARGET],
                          engine.GetSolvePath());
        std::vector<CTRELVACalcFreq::LOG> steps;
        ASSERT_TRUE(move.make(band, steps)) << move.what << ": the sample offers no such move";
        ASSERT_TRUE(band.StoreCavitySpl());
        Applied a{&move, band.band, cellsOf(band.band), {}};
        for (const CTRELVACalcFreq::LOG& step : steps) {
            band.log.push_back(step);
            engine.ApplyMove(index, static_cast<int>(band.log.size()) - 1, false);
        }
        ASSERT_TRUE(band.StoreCavitySpl());
        a.after = cellsOf(band.band);
        applied.push_back(std::move(a));
    }
    engine.Cleanup();
    ASSERT_EQ(engine.FinishBands(), 1) << ::testing::PrintToString(calcServices.messages);

    for (const Applied& a : applied) {
        SCOPED_TRACE(a.move->what);
        double largest = 0.0;
        ForEachLevel(*process, [&](int b, const std::string& what, const CVmFunc& delivered) {
            if (b != a.band) return;
            const std::string& name = delivered.GetName();
            // The band models start where the prepared models are: at Base.
            const double atBase = base->FindResult(name) ? static_cast<const CVmFunc*>(base->FindResult(name))->DataValue(b)
                                                         : std::nan("");
            EXPECT_NEAR(a.before.at(name), atBase, 1e-6) << what;
            EXPECT_NEAR(a.after.at(name) - a.before.at(name), delivered.DataValue(b) - atBase, 1e-4) << what;
            largest = std::max(largest, std::abs(delivered.DataValue(b) - atBase));
        });
        // The move reaches the target cavity, so the comparison shows something.
        EXPECT_GT(largest, 0.05);
    }
}

// A case whose own changes the margin rule caps: every shown group's TL 6 dB
// below Base at 100 Hz, which would leave cavities losing more by their
// couplings than in all. The preparing push-back caps the couplings; the
// band models, made from the case's values by the push-back's steps, must
// start from the very models it delivered (the case's levels after the
// preparing solve), the rule included.
TEST_P(SedanLeakModeTest, BandModelsStartFromTheModelsTheMarginRuleCapped)
{
    CProcess* process = NewAutomaticCase();
    CVmUnfixVecFunc* tl = process->FindTL();
    int band = -1;
    for (int b = 0; b < project->GetBandCount(); ++b)
        if (std::abs(project->GetFrequency(b) - 100.0) < 1.0) band = b;
    ASSERT_GE(band, 0);
    for (int g = 0; g < project->GetPartCount(); ++g)
        if (project->GetPart(g)->calcFlag) tl->DataValue(band, g) -= 6.0;
    calc::HbxModelServers servers;
    const auto prepared = PrepareBandPhase(*process, servers);
    CTRELVACalc& engine = *prepared;
    std::map<std::string, double> delivered;
    CMElementList levels;
    process->FindResultsOfType(RT_SPL, levels);
    for (const CMElement* e : levels) delivered[e->GetName()] = static_cast<const CVmFunc*>(e)->DataValue(band);

    int index = -1;
    for (std::size_t i = 0; i < engine.bands.size(); ++i)
        if (engine.bands[i]->band == band) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    CTRELVACalcFreq& freq = *engine.bands[static_cast<std::size_t>(index)];
    freq.CreateModels(engine.sources, *process, *engine.processes[PROC_OWN_TARGET], engine.GetSolvePath());
    // The rule acted: some column sums to 1 % of its diagonal entry.
    int capped = 0;
    for (const auto& m : freq.models)
        for (int c = 0; c < m->GetSize(); ++c) {
            double sum = 0.0;
            for (int r = 0; r < m->GetSize(); ++r) sum += m->GetEta(r, c);
            capped += std::abs(sum - 0.01 * m->GetEta(c, c)) < 1e-9 * m->GetEta(c, c) ? 1 : 0;
        }
    EXPECT_GT(capped, 0);
    ASSERT_TRUE(freq.StoreCavitySpl());
    for (const CMElement* e : levels)
        EXPECT_NEAR(static_cast<const CVmFunc*>(e)->DataValue(band), delivered[e->GetName()], 1e-6) << e->GetName();
    engine.Cleanup();
}

INSTANTIATE_TEST_SUITE_P(Leaks, SedanLeakModeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Included" : "Excluded");
                         });

// --- a case calculated from another case ---------------------------------------

// A parent case, then the user changes a setting and calculates a new case
// from the parent: the leak setting (both ways), the adjust mode, the TL
// limits, or the parent is a manual TL or IL case made with the leaks
// excluded and the child includes them.
struct FromParent {
    const char* situation;
    int parentKind;  // ET_PROCESS_AUTO, ET_PROCESS_MANUAL_TL or ET_PROCESS_MANUAL_IL
    bool parentIncludesLeaks;
    bool childIncludesLeaks;
    int childAdjustMode;      // the parent's is 0 (both)
    bool lowerTlLimits;       // the upper TL limits 1 dB below what the parent reached
    double tolerance;         // prediction against delivery, dB
    // Whether the widths the child shows are held to its delivered models.
    bool probeWidths;
    // The child's active bands (0, 0: every band); the others carry no
    // weight. Fewer bands run where the fault or the figure shows as well.
    double fromFrequency, toFrequency;
};

void PrintTo(const FromParent& row, std::ostream* os) { *os << row.situation; }

class SedanFromParentTest : public SedanPredictionTest, public ::testing::WithParamInterface<FromParent> {
protected:
    // The automatic parent of Base with the leaks excluded (Target 3 dB
    // below Base, every shown group), calculated once per test program: its
    // project file and working copies are kept and put in place for each
    // row that starts from it.
    CProcess* SharedAutomaticParent()
    {
        static std::map<std::string, std::string> files;
        static unsigned number = 0;
        const char* names[] = {"Sedan.trv", "[TRELVA]SedanFront.hbx", "[TRELVA]SedanRear.hbx"};
        if (files.empty()) {
            CProcess* parent = CalculateParent(ET_PROCESS_AUTO, false);
            model::SaveProjectFile(services.documentPath, *project);
            for (const char* name : names) files[name] = ReadBytes(TempPath(name));
            number = static_cast<unsigned>(parent->GetNumber());
            return parent;
        }
        for (const char* name : names) {
            std::ofstream out(TempPath(name), std::ios::binary | std::ios::trunc);
            out << files[name];
        }
        project = model::LoadProjectFile(services.documentPath).project;
        services.mainProject = project.get();
        base = project->GetProcess(PROC_BASE);
        return project->FindProcessById(number);
    }

    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A parent of Base made under the leak setting given. An automatic one is
    // calculated; a manual TL case raises the dash insulator's TL (a part
    // with a leak) by 5 dB, a manual IL case the IL of its plates towards its
    // front cavity by 3 dB, and is calculated as the manual editor does.
    CProcess* CalculateParent(int kind, bool includeLeaks)
    {
        LowerTarget(3.0);
        SelectShownParts();
        project->SetIncludeLeaks(includeLeaks ? 1 : 0);
        if (kind == ET_PROCESS_AUTO) {
            calc::HbxModelServers servers;
            CProcess* parent = Calculate(*base, servers);
            ExpectEveryBandMoved();
            return parent;
        }
        CProcess* parent = base->CreateChildProcess(kind, -1);
        parent->SetExcludeLeaks(project->GetExcludeLeaks());
        int group = -1;
        for (int g = 0; g < project->GetPartCount(); ++g)
            if (project->GetPart(g)->name == kDash) group = g;
        EXPECT_GE(group, 0);
        const TAG_PARTSGROUP& part = *project->GetPart(group);
        if (kind == ET_PROCESS_MANUAL_TL) {
            CVmUnfixVecFunc* tl = parent->FindTL();
            for (int b = 0; b < tl->GetDataCount(); ++b) tl->DataValue(b, group) += 5.0;
        } else {
            CVmUnfixVecFunc* il = parent->FindIL(project->GetCavity(part.frontCavities.front())->name);
            EXPECT_NE(il, nullptr);
            for (int plate : part.plates)
                if (const int row = il->GetIndex(project->GetPlate(plate)->name); row >= 0)
                    for (int b = 0; b < il->GetDataCount(); ++b) il->DataValue(b, row) += 3.0;
        }
        calc::HbxModelServers servers;
        const auto engine = MakeEngine(servers);
        EXPECT_EQ(engine->Execute(parent), 1) << ::testing::PrintToString(calcServices.messages);
        parent->SetCalculated(1);
        return parent;
    }

    // The child's shown leak widths are what its delivered models hold: a
    // probe case showing everything the child shows but Base's widths is
    // prepared, and its band models, given the child's widths, give the
    // child's delivered SPL. Returns the number of widths compared.
    int ExpectDeliveredModelsHoldTheShownWidths(CProcess& child)
    {
        CProcess* probe = child.CreateChildProcess(ET_PROCESS_AUTO, project->GetAdjustMode());
        probe->CopyResultsOfType(*base, RT_LEAK_WIDTH);
        calc::HbxModelServers servers;
        const auto prepared = PrepareBandPhase(*probe, servers);
        CTRELVACalc& engine = *prepared;
        const CVmUnfixVecFunc* shown = child.FindLeakWidth();
        const CVmUnfixVecFunc* atBase = base->FindLeakWidth();
        if (!shown || !atBase) {
            ADD_FAILURE() << "no Leak Width";
            return 0;
        }
        std::map<int, bool> compared;  // the bands whose widths were given
        int widths = 0;
        for (const auto& band : engine.bands) {
            const int b = band->band;
            std::vector<int> leaks;
            for (int l = 0; l < project->GetLeakCount(); ++l)
                if (calc::RatioMatters(shown->DataValue(b, l) / atBase->DataValue(b, l))) leaks.push_back(l);
            if (leaks.empty()) continue;
            band->CreateModels(engine.sources, *probe, *engine.processes[PROC_OWN_TARGET], engine.GetSolvePath());
            for (int l : leaks)
                EXPECT_EQ(band->ModifyLeak(l, atBase->DataValue(b, l), shown->DataValue(b, l), true), 1) << l;
            EXPECT_TRUE(band->StoreCavitySpl());
            widths += static_cast<int>(leaks.size());
            compared[b] = true;
        }
        engine.Cleanup();
        ForEachLevel(child, [&](int b, const std::string& what, const CVmFunc& delivered) {
            if (!compared.count(b)) return;
            const auto* given = static_cast<const CVmFunc*>(probe->FindResult(delivered.GetName()));
            ASSERT_TRUE(given) << what;
            EXPECT_NEAR(given->DataValue(b), delivered.DataValue(b), 0.01) << what;
        });
        return widths;
    }
};

TEST_P(SedanFromParentTest, ACaseCalculatedFromAnotherDeliversWhatItsOptimiserPredicted)
{
    const FromParent& row = GetParam();
    const bool shared = row.parentKind == ET_PROCESS_AUTO && !row.parentIncludesLeaks;
    CProcess* parent = shared ? SharedAutomaticParent() : CalculateParent(row.parentKind, row.parentIncludesLeaks);
    ASSERT_NE(parent, nullptr);

    project->SetIncludeLeaks(row.childIncludesLeaks ? 1 : 0);
    project->SetAdjustMode(row.childAdjustMode);
    if (row.lowerTlLimits) {
        // Where the parent raised a group's TL, the child may not keep it.
        CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
        const CVmUnfixVecFunc* tl = parent->FindTL();
        const CVmUnfixVecFunc* baseTl = base->FindTL();
        int lowered = 0;
        for (int g = 0; g < project->GetPartCount(); ++g)
            for (int b = 0; b < project->GetBandCount(); ++b)
                if (tl->DataValue(b, g) > baseTl->DataValue(b, g) + 0.5) {
                    upper->DataValue(b, g) = tl->DataValue(b, g) - 1.0;
                    ++lowered;
                }
        ASSERT_GT(lowered, 0) << "the parent raised no TL";
    }
    if (row.toFrequency > 0.0)
        for (int c = 0; c < project->GetIPConfigGroup()->GetConfigCount(); ++c)
            for (int b = 0; b < project->GetBandCount(); ++b)
                if (project->GetFrequency(b) < row.fromFrequency || project->GetFrequency(b) > row.toFrequency)
                    project->GetIPConfigGroup()->GetConfig(c)->SetBandWeight(b, 0.0);
    PredictionServers servers;
    CProcess* child = Calculate(*parent, servers);
    // The target is still 3 dB below Base: the child's optimiser works in every band.
    ExpectEveryBandMoved();
    ExpectPredictionDelivered(servers, *child, row.tolerance);
    // The widths moved by whichever case included the leaks.
    if (row.probeWidths) {
        EXPECT_GT(ExpectDeliveredModelsHoldTheShownWidths(*child), 0);
    }
}

// The rows of leaks and manual parents failed while a case took the
// project's leak setting only after its preparing push-back and its widths
// were pushed only with the leaks included: up to 3.0 dB in the leak rows,
// 4.6 and 2.8 dB at 8000 Hz with the manual parents. With the TL limits
// lowered the child's own moves left a cavity's absorption changed by a
// ratio below the push threshold, which the band models kept while the
// delivered models did not: 0.021 dB, until the band models were made from
// the case's values as the push-back makes them, thresholds included.
INSTANTIATE_TEST_SUITE_P(
    Situations, SedanFromParentTest,
    ::testing::Values(
        FromParent{"LeaksExcludedThenIncluded", ET_PROCESS_AUTO, false, true, 0, false, 0.01, true, 0, 0},
        FromParent{"LeaksIncludedThenExcluded", ET_PROCESS_AUTO, true, false, 0, false, 0.01, true, 0, 0},
        FromParent{"AdjustModeChanged", ET_PROCESS_AUTO, false, false, 2, false, 0.01, false, 250.0, 1000.0},
        FromParent{"TlLimitsLowered", ET_PROCESS_AUTO, false, false, 0, true, 0.01, false, 250.0, 1000.0},
        FromParent{"ManualTlParentThenLeaksIncluded", ET_PROCESS_MANUAL_TL, false, true, 0, false, 0.01, false, 5000.0, 8000.0},
        FromParent{"ManualIlParentThenLeaksIncluded", ET_PROCESS_MANUAL_IL, false, true, 0, false, 0.01, false, 5000.0, 8000.0}),
    [](const ::testing::TestParamInfo<FromParent>& info) { return std::string(info.param.situation); });

}  // namespace
}  // namespace projecttest

namespace projecttest {
namespace {

// --- moves the margin rule caps --------------------------------------------------

// Which of the shown parts groups (those sharing no other group's parts, in
// the project's order) a case selects.
enum class Pick { EveryOtherFromFirst, EveryOtherFromSecond, EveryThird, FrontTrims, BarePanels };

// A chain of cases: a case of Base, then children, each with the Target
// 1 dB lower than its parent's; every case's band-phase levels are compared
// with its delivered levels.
struct MarginCase {
    const char* name;
    Pick pick;
    bool includeLeaks;
    int generations;           // 1: a case of Base only; 2: and its child; 3: and a grandchild
    double targetFrequency;    // the Target is lowered at this band only (0: every band)
    double fromFrequency, toFrequency;  // the active bands (0, 0: every band)
    std::uint32_t maxItn;
    bool engineWeightZero;     // the Engine configuration weighs nothing
    double below = 3.0;        // the first case's Target below Base, dB (each child's 1 dB lower)
};

void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class SedanMarginTest : public SedanPredictionTest {
protected:
    void Pick(::projecttest::Pick pick)
    {
        static const char* const front[] = {"Front Carpet", "Door Trim", "Door Glass", "Headliner"};
        int shown = 0;
        std::map<std::string, bool> taken;
        for (int g = 0; g < project->GetPartCount(); ++g) {
            TAG_PARTSGROUP& part = *project->GetPart(g);
            part.calcFlag = 0;
            if (part.commonIndex != -1) continue;
            const int k = shown++;
            switch (pick) {
            case Pick::EveryOtherFromFirst: part.calcFlag = k % 2 == 0; break;
            case Pick::EveryOtherFromSecond: part.calcFlag = k % 2 == 1; break;
            case Pick::EveryThird: part.calcFlag = k % 3 == 0; break;
            case Pick::FrontTrims:
                // The first group of each name is the front one.
                for (const char* name : front)
                    if (part.name == name && !taken[name]) part.calcFlag = taken[name] = true;
                break;
            case Pick::BarePanels:
                // Both door glasses, the windshield and the backlight.
                part.calcFlag = part.name == "Door Glass" || part.name == "Windshield" || part.name == "Backlight";
                break;
            }
        }
    }

    // The Target `dB` below Base at the band of `frequency` (0: every band).
    void LowerTargetAt(double dB, double frequency)
    {
        SetTarget([&](double f) { return frequency == 0.0 || std::abs(f - frequency) < 1.0 ? -dB : 0.0; });
    }

    void Weigh(const MarginCase& c)
    {
        for (int i = 0; i < project->GetIPConfigGroup()->GetConfigCount(); ++i) {
            CIPConfig* config = project->GetIPConfigGroup()->GetConfig(i);
            for (int b = 0; b < project->GetBandCount(); ++b) {
                const double f = project->GetFrequency(b);
                const bool outside = c.toFrequency > 0.0 && (f < c.fromFrequency - 1.0 || f > c.toFrequency + 1.0);
                const bool engine = c.engineWeightZero && config->GetName().find("Engine") != std::string::npos;
                if (outside || engine) config->SetBandWeight(b, 0.0);
            }
        }
    }

    // The largest difference between the band models' final state and the
    // delivered levels over every band, input power, seat and target cavity,
    // and where it is.
    std::pair<double, std::string> LargestDifference(const PredictionServers& servers, const CProcess& process)
    {
        double largest = 0.0;
        std::string where;
        ForEachLevel(process, [&](int b, const std::string& what, const CVmFunc& delivered) {
            const auto cells = servers.prediction.find(delivered.GetName());
            ASSERT_TRUE(cells != servers.prediction.end()) << what;
            const double d = std::abs(cells->second.at(static_cast<std::size_t>(b)) - delivered.DataValue(b));
            if (d > largest) {
                largest = d;
                where = what;
            }
        });
        return {largest, where};
    }

    // Runs the chain; returns the largest difference of each generation.
    std::vector<std::pair<double, std::string>> RunChain(const MarginCase& c)
    {
        calcServices.maxItn = c.maxItn;
        project->SetIncludeLeaks(c.includeLeaks ? 1 : 0);
        Pick(c.pick);
        Weigh(c);
        std::vector<std::pair<double, std::string>> out;
        CProcess* from = base;
        for (int generation = 0; generation < c.generations; ++generation) {
            LowerTargetAt(c.below + generation, c.targetFrequency);
            PredictionServers servers;
            CProcess* process = Calculate(*from, servers);
            if (!process || !process->IsCalculated()) break;
            out.push_back(LargestDifference(servers, *process));
            from = process;
        }
        return out;
    }
};

// The smallest cases in which the margin rule capped a move: the front door
// glass gets two TL decreases at 8000 Hz, the second of which the rule caps
// on the window-to-cabin entries, and later raises; and a child of a case
// whose preparing push-back capped cavity-pair entries at 125 Hz. The band
// models delivered 0.38 dB (8000 Hz) and 230 dB (125 Hz, a trial's undo
// left a cavity without dissipation) away from what they predicted. And a
// case whose Target lies 3 dB above Base at 100 Hz: its parts' couplings
// grow until the rule caps them, and it ends in a capped state. It was
// refused ("no energy") while trials ran without the rule, and its
// prediction parts from its delivery when the band models skip the rule.
class SedanCappedMoveTest : public SedanMarginTest, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(SedanCappedMoveTest, ACappedMoveIsDeliveredAsPredicted)
{
    const MarginCase& c = GetParam();
    const auto differences = RunChain(c);
    ASSERT_EQ(static_cast<int>(differences.size()), c.generations) << ::testing::PrintToString(calcServices.messages);
    for (std::size_t g = 0; g < differences.size(); ++g)
        EXPECT_LT(differences[g].first, 0.01) << "generation " << g + 1 << ": " << differences[g].second;
}

INSTANTIATE_TEST_SUITE_P(
    Smallest, SedanCappedMoveTest,
    ::testing::Values(MarginCase{"FrontTrims8000Hz", Pick::FrontTrims, false, 1, 8000.0, 8000.0, 8000.0, 12, false},
                      MarginCase{"EveryOtherFromSecondChild125Hz", Pick::EveryOtherFromSecond, false, 2, 0.0, 125.0,
                                 125.0, 40, false},
                      MarginCase{"TargetAboveBase100Hz", Pick::EveryOtherFromFirst, false, 1, 0.0, 100.0, 100.0, 4,
                                 false, -3.0}),
    [](const ::testing::TestParamInfo<MarginCase>& info) { return std::string(info.param.name); });

// Bands whose best move's full step would leave them without energy (every
// other shown group from the 1st, leaks excluded, MAX_ITN 40).
// - Target 3 dB above Base, DIFF_TL 0.005: Front Carpet's panel damping moves
//   win at 100 and 125 Hz, and from the second step on their full -1 dB step
//   leaves the band without energy. Made with its trial's step (-0.0167 dB)
//   the band crawled through all 60 steps and ended at 5.24 and 11.3; cut and
//   kept, the item rocked at the edge until the error stopped changing (3.49
//   and 4.23 after 10 steps). Left once a cut move of it raises the error,
//   the absorption and source moves bring the bands below what the full
//   steps reached through states without energy (0.228 and 0.349).
// - Target 6 dB above Base at 100 Hz: Front Carpet's panel damping is left
//   in the first pass, which ends at 0.07; taken up again by the second pass
//   at its full step it threw the band to 76 and the band ended at 11.3.
// Each case is delivered as predicted and says which bands were cut.
struct CrawlingCase {
    const char* name;
    const char* diffTl;  // nullptr: the program's own
    double aboveBase;    // the Target above Base in every band, dB
    double from, to;     // the active bands
    std::map<double, double> bound;  // the weighted error each band ends below
    const char* cut;
};

void PrintTo(const CrawlingCase& c, std::ostream* os) { *os << c.name; }

class SedanCrawlingBandTest : public SedanMarginTest, public ::testing::WithParamInterface<CrawlingCase> {};

TEST_P(SedanCrawlingBandTest, ABandWhoseFullStepLeavesItWithoutEnergyEndsNearItsTarget)
{
    const CrawlingCase& c = GetParam();
    const MarginCase m{c.name, Pick::EveryOtherFromFirst, false, 1, 0.0, c.from, c.to, 40, false, -c.aboveBase};
    if (c.diffTl) calcServices.diffTl = c.diffTl;
    calcServices.maxItn = m.maxItn;
    project->SetIncludeLeaks(0);
    Pick(m.pick);
    Weigh(m);
    LowerTargetAt(m.below, m.targetFrequency);
    PredictionServers servers;
    CProcess* process = Calculate(*base, servers);
    ASSERT_TRUE(process && process->GetOwnTarget());
    ExpectPredictionDelivered(servers, *process);
    for (const auto& [frequency, bound] : c.bound) {
        ASSERT_EQ(moves.count(frequency), 1u) << frequency;
        EXPECT_LT(moves.at(frequency), 60u) << frequency;
        int band = -1;
        for (int b = 0; b < project->GetBandCount(); ++b)
            if (std::abs(project->GetFrequency(b) - frequency) < 1.0) band = b;
        EXPECT_LT(Error(band, *process->GetOwnTarget(), *process), bound) << frequency << " Hz";
    }
    EXPECT_EQ(calcServices.messages, std::vector<std::string>{c.cut});
}

INSTANTIATE_TEST_SUITE_P(
    Sample, SedanCrawlingBandTest,
    ::testing::Values(CrawlingCase{"SmallTlSteps100And125Hz", "0.005", 3.0, 100.0, 125.0,
                                   {{100.0, 0.228}, {125.0, 0.349}}, "cut 100, 125"},
                      CrawlingCase{"SixAbove100Hz", nullptr, 6.0, 100.0, 100.0, {{100.0, 1.0}}, "cut 100"}),
    [](const ::testing::TestParamInfo<CrawlingCase>& info) { return std::string(info.param.name); });

// Bands whose optimiser reached states in which a subsystem gives out more
// power through its couplings than it takes in: the Target above Base on
// every other group from the 1st (Front Carpet's panel damping lowered below
// what Tunnel's couplings take out of it: Tunnel's column of the Engine
// sources' solve matrices summed to -0.24 of its diagonal at 125 Hz), and 6
// dB above Base on every third group from the 1st with the leaks in and the
// TL's lower limit 1 dB below Base (the front suspension's source damping
// lowered to 0.04: its column at -23.8 of its diagonal). Their delivered
// models now dissipate in every column of every source's solve matrix, and
// the bands still deliver what their optimiser predicted. With MAX_ITN 4 the
// first band's Front Carpet item, cut in the first pass, was taken up by the
// later passes at their full step into such states: its error, 1.87 in the
// second pass, was 7.75 in the third; now no later pass leaves the band
// above where its first pass left it.
struct EdgeCase {
    const char* name;
    ::projecttest::Pick pick;
    bool includeLeaks;
    double aboveBase;
    double frequency;  // the one active band
    std::uint32_t maxItn;
    bool tlLowerLimitBelowBase;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class SedanEdgeTest : public SedanMarginTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(SedanEdgeTest, NoDeliveredModelHasASubsystemThatCreatesEnergy)
{
    const EdgeCase& c = GetParam();
    const MarginCase m{c.name, c.pick, c.includeLeaks, 1, 0.0, c.frequency, c.frequency, c.maxItn, false, -c.aboveBase};
    calcServices.maxItn = m.maxItn;
    project->SetIncludeLeaks(c.includeLeaks ? 1 : 0);
    Pick(m.pick);
    Weigh(m);
    LowerTargetAt(m.below, 0.0);
    if (c.tlLowerLimitBelowBase) {
        CVmUnfixVecFunc* lower = project->GetPartsTlLimits(0);
        const CVmUnfixVecFunc* tl = base->FindTL();
        for (int g = 0; g < project->GetPartCount(); ++g)
            for (int b = 0; b < project->GetBandCount(); ++b) lower->DataValue(b, g) = tl->DataValue(b, g) - 1.0;
    }
    PredictionServers servers;
    CProcess* process = Calculate(*base, servers);
    ASSERT_TRUE(process && process->GetOwnTarget());
    ExpectPredictionDelivered(servers, *process);
    const EdgeCount edge = CountNonDissipating(*process);
    EXPECT_EQ(edge.nonDissipating, 0) << edge.bands << "; lowest " << edge.lowest << ": " << edge.where;
    const std::vector<CTRELVACalcFreq::LOG>& log = logs.at(c.frequency);
    for (std::size_t i = c.maxItn; i < log.size(); ++i) {
        EXPECT_LT(log[i].error, log[c.maxItn - 1].error) << "step " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sample, SedanEdgeTest,
    ::testing::Values(EdgeCase{"PanelDampingAbove125Hz", Pick::EveryOtherFromFirst, false, 3.0, 125.0, 4, false},
                      EdgeCase{"SourceDampingAbove125Hz", Pick::EveryThird, true, 6.0, 125.0, 40, true}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(SedanMarginTest, AChildOfACaseLeftCreatingEnergyStartsAtTheEdgeAndSaysSo)
{
    // A calculated parent whose values have subsystems create energy, as an
    // older build left them: Front Carpet's plates' damping a fifth of Base's
    // at 125 Hz. Its child (every other group, Target 3 dB above Base, that
    // band only) is calculated: its push-back limits the inherited damping
    // at the edge, the child shows the damping used and says so, and its
    // delivered models create no energy. Without the edge the child started
    // from the parent's state and delivered Tunnel's column below zero.
    const MarginCase m{"child of an older build's case", Pick::EveryOtherFromFirst, false, 1, 0.0, 125.0, 125.0,
                       4, false, -3.0};
    calcServices.maxItn = m.maxItn;
    project->SetIncludeLeaks(0);
    Pick(m.pick);
    Weigh(m);
    LowerTargetAt(m.below, 0.0);
    const int band = 1;
    CProcess* parent = base->CreateChildProcess(ET_PROCESS_AUTO, project->GetAdjustMode());
    std::vector<int> carpet;
    for (int g = 0; g < project->GetPartCount(); ++g)
        if (project->GetPart(g)->name == "Front Carpet") carpet = project->GetPart(g)->plates;
    ASSERT_FALSE(carpet.empty());
    for (int q : carpet) {
        parent->FindPlateIDLF()->DataValue(band, q) *= 0.2;
        parent->FindPlateTDLF()->DataValue(band, q) *= 0.2;
    }
    parent->SetCalculated(1);
    PredictionServers servers;
    CProcess* child = Calculate(*parent, servers);
    ASSERT_TRUE(child && child->IsCalculated());
    ExpectPredictionDelivered(servers, *child);
    const EdgeCount edge = CountNonDissipating(*child);
    EXPECT_EQ(edge.nonDissipating, 0) << edge.bands << "; lowest " << edge.lowest << ": " << edge.where;
    for (int q : carpet) {
        const double shown = child->FindPlateIDLF()->DataValue(band, q);
        EXPECT_GT(shown, parent->FindPlateIDLF()->DataValue(band, q)) << project->GetPlate(q)->name;
        EXPECT_DOUBLE_EQ(child->FindPlateTDLF()->DataValue(band, q) / base->FindPlateTDLF()->DataValue(band, q),
                         shown / base->FindPlateIDLF()->DataValue(band, q));
    }
    ASSERT_FALSE(calcServices.messages.empty());
    EXPECT_EQ(calcServices.messages.back().rfind(calcServices.LanguageString(IDS_EDGE_NOTES).substr(0, 5), 0), 0u)
        << ::testing::PrintToString(calcServices.messages);
}

// The bare panels (both door glasses, the windshield, the backlight), Target
// 3 dB below Base, at 400 and 1000 Hz with the program's iteration limit.
// Their absorption moves raise a cabin's absorption by less than the push
// threshold: taken for moves, they changed nothing the case delivers and the
// next identical trial looked like convergence, so the bands stopped about
// 2.96 dB above the Target. Each band ends no further above its Target than
// with the thresholds off on both sides (every change pushed and modelled).
class SedanBarePanelTest : public SedanMarginTest {
protected:
    // Per active band, the largest excess of a delivered level over the Target.
    std::map<double, double> LargestExcess(const CProcess& process)
    {
        std::map<double, double> excess;
        const CProcess& target = *project->GetProcess(PROC_TARGET);
        ForEachLevel(process, [&](int b, const std::string&, const CVmFunc& delivered) {
            const double f = project->GetFrequency(b);
            if (!moves.count(f)) return;
            const auto* aim = static_cast<const CVmFunc*>(target.FindResult(delivered.GetName()));
            ASSERT_TRUE(aim);
            const double over = delivered.DataValue(b) - aim->DataValue(b);
            excess[f] = excess.count(f) ? std::max(excess[f], over) : over;
        });
        return excess;
    }
};

TEST_F(SedanBarePanelTest, BandsGoOnAndEndNoFurtherFromTheTargetThanWithoutThresholds)
{
    calcServices.maxItn = 40;
    project->SetIncludeLeaks(0);
    Pick(Pick::BarePanels);
    for (int i = 0; i < project->GetIPConfigGroup()->GetConfigCount(); ++i)
        for (int b = 0; b < project->GetBandCount(); ++b) {
            const double f = project->GetFrequency(b);
            if (std::abs(f - 400.0) > 1.0 && std::abs(f - 1000.0) > 1.0)
                project->GetIPConfigGroup()->GetConfig(i)->SetBandWeight(b, 0.0);
        }
    LowerTarget(3.0);
    PredictionServers servers;
    const CProcess* withThresholds = Calculate(*base, servers);
    ExpectPredictionDelivered(servers, *withThresholds);
    const std::map<double, double> on = LargestExcess(*withThresholds);
    const std::map<double, std::size_t> stepsOn = moves;

    struct Off {
        Off() { calc::SetPushThresholds(false); }
        ~Off() { calc::SetPushThresholds(true); }
    } off;
    calc::HbxModelServers plain;
    const std::map<double, double> without = LargestExcess(*Calculate(*base, plain));
    ASSERT_EQ(on.size(), 2u);
    for (const auto& [f, excess] : on) {
        EXPECT_LE(excess, without.at(f) + 1e-9) << f << " Hz after " << stepsOn.at(f) << " moves";
        EXPECT_LT(excess, 2.0) << f << " Hz";
    }
}

// The measurement behind the figures of docs/engine.md: the classes of cases
// with the program's own iteration settings, every band. Too long for CI;
// run by hand with TRELVA_MEASURE_PREDICTION=1.
class SedanMarginMeasure : public SedanMarginTest, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(SedanMarginMeasure, PredictionAgainstDelivery)
{
    if (!std::getenv("TRELVA_MEASURE_PREDICTION")) GTEST_SKIP() << "set TRELVA_MEASURE_PREDICTION=1 to measure";
    const MarginCase& c = GetParam();
    const auto differences = RunChain(c);
    for (std::size_t g = 0; g < differences.size(); ++g)
        std::printf("MEASURE %s generation %zu: %.3g dB at %s\n", c.name, g + 1, differences[g].first,
                    differences[g].second.c_str());
    EXPECT_EQ(static_cast<int>(differences.size()), c.generations) << ::testing::PrintToString(calcServices.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, SedanMarginMeasure,
    ::testing::Values(
        MarginCase{"OtherFromSecondExcluded", Pick::EveryOtherFromSecond, false, 3, 0.0, 0.0, 0.0, 40, false},
        MarginCase{"OtherFromFirstExcluded", Pick::EveryOtherFromFirst, false, 3, 0.0, 0.0, 0.0, 40, false},
        MarginCase{"OtherFromFirstExcludedEngine0", Pick::EveryOtherFromFirst, false, 1, 0.0, 0.0, 0.0, 40, true},
        MarginCase{"OtherFromFirstIncluded", Pick::EveryOtherFromFirst, true, 2, 0.0, 0.0, 0.0, 40, false},
        MarginCase{"OtherFromSecondIncluded", Pick::EveryOtherFromSecond, true, 2, 0.0, 0.0, 0.0, 40, false},
        MarginCase{"EveryThirdExcluded", Pick::EveryThird, false, 2, 0.0, 0.0, 0.0, 40, false},
        MarginCase{"EveryThirdIncluded", Pick::EveryThird, true, 2, 0.0, 0.0, 0.0, 40, false}),
    [](const ::testing::TestParamInfo<MarginCase>& info) { return std::string(info.param.name); });


// The fast and shared solve paths make the same moves with the same errors as
// the literal one (within docs/engine.md's bound) on the child at 125 Hz whose
// parent's push-back capped cavity-pair entries; the literal run comes first
// and the others compare with it. Run by hand with the measurement.
class SedanMarginPaths : public SedanMarginTest, public ::testing::WithParamInterface<calc::SolvePath> {};

TEST_P(SedanMarginPaths, SolvePathsMakeTheSameMovesOnACappedModel)
{
    if (!std::getenv("TRELVA_MEASURE_PREDICTION")) GTEST_SKIP() << "set TRELVA_MEASURE_PREDICTION=1 to measure";
    static std::map<double, std::vector<CTRELVACalcFreq::LOG>> literal;
    const MarginCase c{"EveryOtherFromSecondChild125Hz", Pick::EveryOtherFromSecond, false, 2, 0.0, 125.0, 125.0, 40, false};
    solvePath = GetParam();
    ASSERT_EQ(RunChain(c).size(), 2u);
    if (solvePath == calc::SolvePath::Literal) {
        literal = logs;
        return;
    }
    ASSERT_FALSE(literal.empty()) << "run the literal path first";
    double largest = 0.0;
    for (const auto& [frequency, log] : logs) {
        ASSERT_EQ(log.size(), literal[frequency].size()) << frequency;
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].kind, literal[frequency][i].kind) << i;
            EXPECT_EQ(log[i].part, literal[frequency][i].part) << i;
            largest = std::max(largest, std::abs(log[i].error / literal[frequency][i].error - 1.0));
        }
    }
    std::printf("MEASURE %s against literal: %zu moves, largest relative error difference %.3g\n",
                solvePath == calc::SolvePath::Fast ? "fast" : "shared", logs.begin()->second.size(), largest);
    EXPECT_LT(largest, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Paths, SedanMarginPaths,
                         ::testing::Values(calc::SolvePath::Literal, calc::SolvePath::Fast, calc::SolvePath::Shared),
                         [](const ::testing::TestParamInfo<calc::SolvePath>& info) {
                             return std::string(info.param == calc::SolvePath::Literal ? "Literal"
                                                : info.param == calc::SolvePath::Fast  ? "Fast"
                                                                                       : "Shared");
                         });

}  // namespace
}  // namespace projecttest
