// The optimiser's band models against the models a case delivers, on the
// sample vehicle through the hbx-server process: the SPL the band models give
// for an automatic case's final state equals the modeller's solve of the
// pushed-back models, and a single move of each kind changes the band
// models' SPL by what it changes the delivered models' SPL. Both with the
// leaks included in the adjustment and with them excluded.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "SedanCalcFixture.h"
#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/HbxModelServers.h"
#include "model/CProcess.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace projecttest {
namespace {

class SedanPredictionTest : public SedanCalcTest, public ::testing::WithParamInterface<bool> {
protected:
    // An automatic case of Base over every parts group that is shown (not
    // sharing another's parts), with the leaks included or excluded.
    CProcess* NewAutomaticCase()
    {
        const bool include = GetParam();
        project->SetIncludeLeaks(include ? 1 : 0);
        std::vector<int> selected;
        for (int g = 0; g < project->GetPartCount(); ++g) {
            TAG_PARTSGROUP& part = *project->GetPart(g);
            part.calcFlag = part.commonIndex == -1 ? 1 : 0;
            if (part.calcFlag) selected.push_back(g);
        }
        CProcess* process = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
        process->SetExcludeLeaks(include ? 0 : 1);
        process->GetSelectedParts() = selected;
        return process;
    }

    // Calls `check`(prediction, target index, delivered SPL) for every
    // input power, seat and target cavity a band predicted.
    void ForEachPredicted(const CTRELVACalcFreq& band, const CProcess& process,
                          const std::function<void(const CTRELVACalcFreq::Prediction&, int, double)>& check)
    {
        CVmSubsystemTable targets;
        project->GetTargetCavityTable(targets);
        ASSERT_FALSE(band.prediction.empty()) << band.frequency << " Hz";
        for (const CTRELVACalcFreq::Prediction& p : band.prediction) {
            ASSERT_EQ(static_cast<int>(p.spl.size()), targets.GetCount());
            for (int j = 0; j < targets.GetCount(); ++j) {
                const CVmFunc* spl = process.FindSPL(p.inputPower, p.seat, targets.At(j));
                ASSERT_TRUE(spl) << p.inputPower << " " << p.seat;
                check(p, j, spl->DataValue(band.band));
            }
        }
    }

    E2eServices calcServices{services};
    calc::HbxModelServers servers;
};

std::string Describe(const CTRELVACalcFreq& band, const CTRELVACalcFreq::Prediction& p)
{
    return calc::CFormat("%g Hz ", band.frequency) + p.inputPower + " " + p.seat;
}

TEST_P(SedanPredictionTest, AfterAnAutomaticCaseTheBandModelsPredictTheDeliveredModels)
{
    LowerTarget(3.0);
    // Structure-borne paths weigh much more than the parts, so the optimiser
    // moves the structure-borne TL and the sources' damping too.
    for (int q = 0; q < project->GetPlateCount(); ++q) {
        if (!project->GetPlate(q)->inputFlag) continue;
        project->SetPlateWeight(q, 20.0);
        for (int g = 0; g < project->GetPartCount(); ++g) project->SetPartPlateWeight(g, q, 20.0);
    }
    CProcess* process = NewAutomaticCase();
    CTRELVACalc engine(project.get());
    engine.SetServices(&calcServices);
    engine.SetModelServers(&servers);
    ASSERT_EQ(engine.Execute(process), 1) << ::testing::PrintToString(calcServices.messages);
    ASSERT_FALSE(engine.bands.empty());
    for (const auto& band : engine.bands) {
        ASSERT_FALSE(band->log.empty()) << band->frequency << " Hz made no move";
        // The changes below the push thresholds that the models never see
        // stay within 0.01 dB.
        ForEachPredicted(*band, *process, [&](const CTRELVACalcFreq::Prediction& p, int j, double delivered) {
            EXPECT_NEAR(p.spl[static_cast<std::size_t>(j)], delivered, 0.01) << Describe(*band, p);
        });
    }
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

TEST_P(SedanPredictionTest, EachKindOfMoveChangesTheBandModelsAsItChangesTheDeliveredModels)
{
    using Steps = std::vector<CTRELVACalcFreq::LOG>;
    const std::vector<SingleMove> moves = {
        {"TL of a part with a leak", 800.0, false,
         [](const CTRELVACalcFreq& b, Steps& out) {
             const calc::PartPlan* p = PlannedPart(b, kDash);
             if (!p || p->leaks.empty()) return false;
             out.push_back(Step(2, -3.0, p->part));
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
        {"Sip damping, then ST(In) TL from the same source", 200.0, false,
         [](const CTRELVACalcFreq& b, Steps& out) {
             const calc::PartPlan* p = PlannedPart(b, kDash);
             if (!p || PlateNamed(b, kMount) < 0) return false;
             out.push_back(Step(10, -3.0, -1, -1, -1, PlateNamed(b, kMount)));
             out.push_back(Step(9, -3.0, p->part, -1, -1, PlateNamed(b, kMount)));
             return true;
         }},
    };

    CProcess* process = NewAutomaticCase();
    CTRELVACalc engine(project.get());
    engine.SetServices(&calcServices);
    engine.SetModelServers(&servers);
    ASSERT_EQ(engine.Prepare(process, 1), 1);
    ASSERT_EQ(engine.PrepareBands(), 1);

    // Per move: its band and the band models' SPL before it.
    struct Applied {
        const SingleMove* move;
        CTRELVACalcFreq* band;
        std::vector<CTRELVACalcFreq::Prediction> before;
    };
    std::vector<Applied> applied;
    for (const SingleMove& move : moves) {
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
        engine.StorePrediction(band);
        applied.push_back({&move, &band, band.prediction});
        for (const CTRELVACalcFreq::LOG& step : steps) {
            band.log.push_back(step);
            engine.ApplyMove(index, static_cast<int>(band.log.size()) - 1, false);
        }
        engine.StorePrediction(band);
    }
    engine.Cleanup();
    ASSERT_EQ(engine.FinishBands(), 1) << ::testing::PrintToString(calcServices.messages);

    CVmSubsystemTable targets;
    project->GetTargetCavityTable(targets);
    for (const Applied& a : applied) {
        SCOPED_TRACE(a.move->what);
        ASSERT_EQ(a.before.size(), a.band->prediction.size());
        double largest = 0.0;
        ForEachPredicted(*a.band, *process, [&](const CTRELVACalcFreq::Prediction& p, int j, double delivered) {
            const auto t = static_cast<std::size_t>(j);
            const double before = a.before[static_cast<std::size_t>(&p - a.band->prediction.data())].spl[t];
            // The band models start where the prepared models are: at Base.
            const double atBase = base->FindSPL(p.inputPower, p.seat, targets.At(j))->DataValue(a.band->band);
            EXPECT_NEAR(before, atBase, 1e-6) << Describe(*a.band, p);
            EXPECT_NEAR(p.spl[t] - before, delivered - atBase, 1e-4) << Describe(*a.band, p);
            largest = std::max(largest, std::abs(delivered - atBase));
        });
        // The move reaches the target cavity, so the comparison shows something.
        EXPECT_GT(largest, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Leaks, SedanPredictionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Included" : "Excluded");
                         });

}  // namespace
}  // namespace projecttest
