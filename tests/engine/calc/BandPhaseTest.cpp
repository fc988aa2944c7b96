// The band phase as a whole: the three solve paths choose the same moves, the run
// ends as the driver says (success, failure, cancel), admission and the status
// line, and errors of a worker.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "CalcFixture.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/Progress.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "resources/resource.h"

using calctest::FakeServers;
using calctest::FakeServices;

namespace {

calc::SyntheticSpec SmallSpec()
{
    calc::SyntheticSpec spec;
    spec.seed = 7;
    spec.projects = 2;
    spec.bandCount = 3;
    spec.firstBand = 8;
    return spec;
}

struct CalcRun {
    std::unique_ptr<calc::SyntheticModel> model;
    FakeServices services;
    std::unique_ptr<FakeServers> servers;
    std::unique_ptr<CTRELVACalc> engine;
    int result = -1;

    CalcRun(const calc::SyntheticSpec& spec, calc::SolvePath path, int maxItn, const std::string& dir)
    {
        model = std::make_unique<calc::SyntheticModel>(spec);
        servers = std::make_unique<FakeServers>(*model);
        services.maxItn = static_cast<std::uint32_t>(maxItn);
        engine = std::make_unique<CTRELVACalc>(&model->Project());
        engine->SetServices(&services);
        engine->SetModelServers(servers.get());
        engine->SetSolvePath(path);
        engine->SetLogDirectory(calctest::TempDir(dir));
    }
    int Execute() { return result = engine->Execute(&model->Process()); }
    // A new engine and servers over the same world (a second Calculate).
    void Restart(calc::SolvePath path)
    {
        const std::string dir = engine->GetLogDirectory();
        engine.reset();
        servers = std::make_unique<FakeServers>(*model);
        services.messages.clear();
        engine = std::make_unique<CTRELVACalc>(&model->Project());
        engine->SetServices(&services);
        engine->SetModelServers(servers.get());
        engine->SetSolvePath(path);
        engine->SetLogDirectory(dir);
    }
};

}  // namespace

TEST(BandPhase, FastSharedAndLiteralPathsChooseTheSameMovesWithTheSameErrors)
{
    for (int mode : {0, 1, 2}) {
        calc::SyntheticSpec spec = SmallSpec();
        spec.adjustMode = mode;
        spec.bandCount = 2;
        // Sources without own global CLFs, with one column and with three.
        spec.groupedSources = 2;
        CalcRun literal(spec, calc::SolvePath::Literal, 6, "paths-literal");
        ASSERT_EQ(literal.Execute(), 1) << "mode " << mode;
        for (calc::SolvePath path : {calc::SolvePath::Fast, calc::SolvePath::Shared}) {
            CalcRun fast(spec, path, 6, path == calc::SolvePath::Fast ? "paths-fast" : "paths-shared");
            ASSERT_EQ(fast.Execute(), 1) << "mode " << mode;
            ASSERT_EQ(fast.engine->bands.size(), literal.engine->bands.size());
            std::set<int> kinds;
            for (std::size_t b = 0; b < fast.engine->bands.size(); ++b) {
                const auto& a = fast.engine->bands[b]->log;
                const auto& l = literal.engine->bands[b]->log;
                ASSERT_EQ(a.size(), l.size()) << "band " << b << " mode " << mode;
                ASSERT_FALSE(a.empty());
                for (std::size_t i = 0; i < a.size(); ++i) {
                    EXPECT_EQ(a[i].kind, l[i].kind) << "band " << b << " step " << i;
                    EXPECT_EQ(a[i].part, l[i].part);
                    EXPECT_EQ(a[i].cavity, l[i].cavity);
                    EXPECT_EQ(a[i].leak, l[i].leak);
                    EXPECT_EQ(a[i].subsystem, l[i].subsystem);
                    EXPECT_NEAR(a[i].error, l[i].error, 1e-9 * std::fabs(l[i].error));
                    kinds.insert(a[i].kind);
                    if (mode == 1) {
                        EXPECT_LE(a[i].kind, 5);
                    }
                    if (mode == 2) {
                        EXPECT_TRUE(a[i].kind == 0 || a[i].kind == 2 || a[i].kind >= 6) << a[i].kind;
                    }
                }
                EXPECT_EQ(fast.engine->bands[b]->state.load(), CTRELVACalcFreq::kRunning);
            }
            // The results the optimiser wrote agree as well.
            const CVmUnfixVecFunc* tlFast = fast.model->Process().FindTL();
            const CVmUnfixVecFunc* tlLiteral = literal.model->Process().FindTL();
            for (int b = 0; b < tlFast->GetDataCount(); ++b)
                for (int g = 0; g < tlFast->GetSubsystemCount(); ++g)
                    EXPECT_NEAR(tlFast->DataValue(b, g), tlLiteral->DataValue(b, g), 1e-9 * 40.0);
        }
    }
}

namespace {

calc::SyntheticSpec FourBands()
{
    calc::SyntheticSpec spec = SmallSpec();
    spec.projects = 1;
    spec.bandCount = 4;
    return spec;
}

int CountLogFiles(const std::string& dir)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) count += entry.path().extension() == ".log";
    return count;
}

}  // namespace

TEST(BandPhase, AdmissionRunsOneBandAtATimeWithoutMemoryStatusOrWithOneProcessor)
{
    struct Case {
        bool memoryKnown;
        unsigned processors;
        std::string refusedLine;
    };
    for (const Case& c : {Case{false, 8, "Threads: 1/1 (Memory - Free: 0K Required: 0K)"},
                          Case{true, 1, "Threads: 1/1 (Memory - Free: "}}) {
        calctest::RecordingWindows windows;
        CalcRun run(FourBands(), calc::SolvePath::Fast, 2, "admission");
        run.services.memory.valid = c.memoryKnown;
        run.services.processors = c.processors;
        int maxRunning = 0;
        std::atomic<int> refusals{0};
        int maxWithModels = 0;
        run.services.onSleep = [&] {
            maxRunning = std::max(maxRunning, run.engine->bands.CountRunning());
            // Models exist only for the band that runs: built when it is
            // admitted, freed when its worker was seen ended.
            int withModels = 0;
            for (const auto& band : run.engine->bands) withModels += band->models.empty() ? 0 : 1;
            maxWithModels = std::max(maxWithModels, withModels);
            if (run.engine->threadsAtLastRefusal == 1) ++refusals;
        };
        // The first worker holds its first step until the user-interface
        // thread has refused the next band while it ran (a worker that has
        // not yet taken its band, or has already ended, gives no refusal).
        run.services.onNow = [&] {
            for (int i = 0; i < 10000 && refusals.load() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        ASSERT_EQ(run.Execute(), 1);
        EXPECT_EQ(maxRunning, 1);
        EXPECT_EQ(maxWithModels, 1);
        EXPECT_EQ(run.engine->threadsAtLastRefusal, 1);
        const auto& lines = windows.progress->lines;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().substr(0, 15), "Threads: 0/--- ");
        bool refused = false;
        for (const std::string& line : lines) refused = refused || line.rfind(c.refusedLine, 0) == 0;
        EXPECT_TRUE(refused) << c.refusedLine;
        for (const auto& band : run.engine->bands) {
            EXPECT_EQ(band->state.load(), CTRELVACalcFreq::kRunning);
            EXPECT_TRUE(band->models.empty());  // freed when its worker was seen ended
        }
        EXPECT_EQ(CountLogFiles(run.engine->GetLogDirectory()), 4);
        EXPECT_EQ(run.servers->releases.back(), 1);
    }
}

TEST(BandPhase, MemoryStatusGivesFreeAboveTheReserveAndTheLargestRunningBand)
{
    CalcRun run(FourBands(), calc::SolvePath::Fast, 2, "memory");
    run.services.memory = {10000000, 5000000, true};
    std::uint64_t freeKB = 0, requiredKB = 0;
    run.engine->GetMemoryStatus(freeKB, requiredKB);
    EXPECT_EQ(freeKB, 3000000u);
    EXPECT_EQ(requiredKB, CTRELVACalc::kWorkerReserveKB);
    run.services.memory = {10000000, 1000000, true};
    run.engine->GetMemoryStatus(freeKB, requiredKB);
    EXPECT_EQ(freeKB, 0u);
}

TEST(BandPhase, CancelWhileBandsWaitOrRunEndsTheRunAsFailedWithEveryWorkerJoined)
{
    for (auto [cancelAfterSleeps, path] : {std::pair{1, calc::SolvePath::Fast}, std::pair{3, calc::SolvePath::Fast},
                                           std::pair{3, calc::SolvePath::Shared}}) {
        calctest::RecordingWindows windows;
        CalcRun run(FourBands(), path, 40, "cancel");
        run.services.processors = 1;  // the later bands wait
        int sleeps = 0;
        run.services.onSleep = [&] {
            if (++sleeps == cancelAfterSleeps) windows.progress->RequestCancel();
        };
        run.servers->preparedLevel = 99.0;
        const auto before = calctest::CaseValues(run.model->Process());
        EXPECT_EQ(run.Execute(), 0);
        // The moves the bands made before the cancel, and the preparing
        // solve's levels, are gone: the case shows what it showed before.
        EXPECT_EQ(calctest::CaseValues(run.model->Process()), before);
        for (const auto& band : run.engine->bands) {
            EXPECT_FALSE(band->thread.joinable());
            const int state = band->state.load();
            EXPECT_TRUE(state == CTRELVACalcFreq::kNew || state == CTRELVACalcFreq::kFailed) << state;
        }
        // Bands that never started wrote no log; nothing was saved.
        EXPECT_LT(CountLogFiles(run.engine->GetLogDirectory()), 4);
        for (int save : run.servers->releases) EXPECT_EQ(save, 0);
        EXPECT_EQ(windows.progress->CancelsReported(), 1);
    }
}

TEST(BandPhase, AFailedFinalPhaseEndsTheRunAsFailedWithoutSaving)
{
    for (int which : {0, 1}) {
        CalcRun run(FourBands(), calc::SolvePath::Fast, 2, "final");
        (which == 0 ? run.servers->initializeResult : run.servers->partsSplResult) = 0;
        EXPECT_EQ(run.Execute(), 0);
        for (int save : run.servers->releases) EXPECT_EQ(save, 0);
    }
}

TEST(BandPhase, AWorkerErrorFailsItsBandAndIsReported)
{
    CalcRun run(FourBands(), calc::SolvePath::Fast, 2, "worker-error");
    // A plate whose index lies outside the models' matrices: every TL trial
    // of its part raises an edit error in the worker.
    run.model->Project().GetPlate(run.model->Project().GetPart(0)->plates[0])->hseaIndex = 100000;
    EXPECT_EQ(run.Execute(), 1);
    ASSERT_EQ(run.engine->workerErrors.size(), run.engine->bands.size());
    EXPECT_NE(run.engine->workerErrors[0].find("loss-factor matrix edit"), std::string::npos);
    EXPECT_EQ(run.services.messages.size(), run.engine->bands.size());
    for (const auto& band : run.engine->bands) EXPECT_EQ(band->state.load(), CTRELVACalcFreq::kFailed);
}

TEST(BandPhase, ATargetCavityWithoutARowGivesNoCandidateAndNoLevel)
{
    CalcRun run(FourBands(), calc::SolvePath::Fast, 2, "no-row");
    CProcess& process = run.model->Process();
    CMElementList spls;
    process.FindResultsOfType(RT_SPL, spls);
    std::vector<std::vector<double>> before;
    for (CMElement* e : spls) before.push_back(static_cast<CVmFunc*>(e)->GetValues());
    // The cavity's row in the models is looked up by name: rename it.
    run.model->Project().GetCavity(0)->name = "Elsewhere";
    EXPECT_EQ(run.Execute(), 1);
    for (const auto& band : run.engine->bands) {
        EXPECT_EQ(band->state.load(), CTRELVACalcFreq::kFailed);
        EXPECT_TRUE(band->log.empty());
    }
    for (int i = 0; i < spls.GetSize(); ++i)
        EXPECT_EQ(static_cast<CVmFunc*>(spls[i])->GetValues(), before[static_cast<std::size_t>(i)]);
}

TEST(BandPhase, ZeroDampingOfASourcePlateGivesNoSourceMove)
{
    calc::SyntheticSpec spec = FourBands();
    spec.adjustMode = 2;
    CalcRun run(spec, calc::SolvePath::Fast, 6, "zero-damping");
    CProcess& process = run.model->Process();
    CVmUnfixVecFunc* idlf = process.FindPlateIDLF();
    const int input = run.model->Project().GetPlateCount() - 1;
    for (int b = 0; b < idlf->GetDataCount(); ++b) idlf->DataValue(b, input) = 0.0;
    EXPECT_EQ(run.Execute(), 1);
    for (const auto& band : run.engine->bands)
        for (const auto& rec : band->log) {
            if (rec.kind == 7 || rec.kind == 10) {
                EXPECT_NE(rec.subsystem, input);
            }
        }
    for (double v : idlf->GetValues()) EXPECT_TRUE(std::isfinite(v));
    for (double v : process.FindPlateTDLF()->GetValues()) EXPECT_TRUE(std::isfinite(v));
}

TEST(Driver, ExportWritesNumberedCopiesOrSavesTheWorkingCopies)
{
    CalcRun run(FourBands(), calc::SolvePath::Fast, 2, "export");
    const int number = run.model->Process().GetNumber();
    EXPECT_EQ(run.engine->ExportModels(number), 1);
    EXPECT_EQ(run.servers->savedAs, std::vector<int>{number});
    EXPECT_EQ(run.servers->releases.back(), 0);
    EXPECT_EQ(run.engine->ExportModels(-1), 1);
    EXPECT_EQ(run.servers->savedAs.size(), 1u);
    EXPECT_EQ(run.servers->releases.back(), 1);
}

TEST(Driver, KindsOtherThanTheCalculatedOnesFail)
{
    CalcRun run(FourBands(), calc::SolvePath::Fast, 2, "kinds");
    EXPECT_EQ(run.engine->Execute(run.model->Project().GetProcess(PROC_BASE)), 0);
    EXPECT_EQ(run.engine->Execute(nullptr), 0);
}

TEST(BandPhase, ACaseThatNoBandStateGivesEnergyIsRefusedUnchangedAndCalculatesOnceTheModelIsMended)
{
    // A model whose first target cavity gains energy on its own (its
    // diagonal negated): no state any move of the optimiser reaches gives
    // energy there. The case ends with a message naming the cavity as the
    // project knows it and the column that does not dissipate, nothing is
    // pushed back or saved, and the case shows what it showed before
    // Calculate, though the preparing solve had written its levels. Once the
    // model is mended, the same case calculates.
    for (calc::SolvePath path : {calc::SolvePath::Literal, calc::SolvePath::Shared}) {
        SCOPED_TRACE(path == calc::SolvePath::Literal ? "literal" : "shared");
        CalcRun run(FourBands(), path, 2, "no-energy");
        run.servers->preparedLevel = 99.0;
        run.services.strings = {{IDS_NO_ENERGY_GLOBAL_CLF, "clf|%s|%s|%s|%s|%s|%s|%s|%s"},
                                {IDS_NO_ENERGY_LOSS_MATRIX, "loss|%s|%s|%s|%s|%s|%s|%s"},
                                {IDS_NO_ENERGY, "none|%s|%s|%s|%s"}};
        std::vector<int> targets;
        run.model->Project().GetTargetCavities(targets);
        const std::string cavity = run.model->Project().GetCavity(targets[0])->name;
        run.model->SetCavityWithoutLoss(targets[0], true);
        CProcess& process = run.model->Process();
        const auto before = calctest::CaseValues(process);

        EXPECT_EQ(run.Execute(), 0);
        EXPECT_EQ(calctest::CaseValues(process), before);
        EXPECT_FALSE(process.IsCalculated());
        EXPECT_EQ(run.servers->initializeCalls, 1);  // no final push-back
        for (int save : run.servers->releases) EXPECT_EQ(save, 0);
        ASSERT_FALSE(run.services.messages.empty());
        const std::string& message = run.services.messages.front();
        EXPECT_EQ(message.rfind("loss|", 0), 0u) << message;
        EXPECT_NE(message.find("|" + cavity + "|" + cavity + "|"), std::string::npos) << message;
        EXPECT_EQ(message.find(cavity + "-"), std::string::npos) << message;

        run.model->SetCavityWithoutLoss(targets[0], false);
        run.Restart(path);
        EXPECT_EQ(run.Execute(), 1) << ::testing::PrintToString(run.services.messages);
        EXPECT_NE(calctest::CaseValues(process), before);
    }
}
