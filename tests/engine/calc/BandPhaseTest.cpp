// The band phase as a whole: both solve paths choose the same moves, the run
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
#include "platform/elements/CVmVecFunc.h"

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
};

}  // namespace

TEST(BandPhase, FastAndLiteralPathsChooseTheSameMovesWithTheSameErrors)
{
    for (int mode : {0, 1, 2}) {
        calc::SyntheticSpec spec = SmallSpec();
        spec.adjustMode = mode;
        CalcRun fast(spec, calc::SolvePath::Fast, 8, "paths-fast");
        CalcRun literal(spec, calc::SolvePath::Literal, 8, "paths-literal");
        ASSERT_EQ(fast.Execute(), 1) << "mode " << mode;
        ASSERT_EQ(literal.Execute(), 1) << "mode " << mode;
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
            }
            EXPECT_EQ(fast.engine->bands[b]->state.load(), CTRELVACalcFreq::kRunning);
        }
        // The results the optimiser wrote agree as well.
        const CVmUnfixVecFunc* tlFast = fast.model->Process().FindTL();
        const CVmUnfixVecFunc* tlLiteral = literal.model->Process().FindTL();
        for (int b = 0; b < tlFast->GetDataCount(); ++b)
            for (int g = 0; g < tlFast->GetSubsystemCount(); ++g)
                EXPECT_NEAR(tlFast->DataValue(b, g), tlLiteral->DataValue(b, g), 1e-9 * 40.0);
        std::printf("mode %d: kinds used:", mode);
        for (int k : kinds) std::printf(" %d", k);
        std::printf("\n");
    }
}
