// The automatic calculation end to end on the sample vehicle: the sample is
// initialised through the hbx-server process, an automatic case of Base with
// some parts groups selected is optimised towards a target 3 dB below Base,
// and the result is checked against the modeller's own solve of the working
// copy the run saved.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "SedanCalcFixture.h"
#include "SedanWorld.h"
#include "TestEnv.h"
#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/CalcServices.h"
#include "engine/calc/HbxModelServers.h"
#include "engine/project/CProjectManager.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/ProjectFile.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "servers/hbx/HbxDocument.h"
#include "servers/hbx/SeaNetwork.h"
#include "servers/hbx/Solver.h"

namespace projecttest {
namespace {

TEST_F(SedanCalcTest, AnAutomaticCaseLowersTheErrorAndItsChangesReachTheModeller)
{
    LowerTarget(3.0);
    // Half of the parts groups that are shown (not sharing another's parts).
    std::vector<int> selected;
    for (int g = 0; g < project->GetPartCount(); ++g)
        if (project->GetPart(g)->commonIndex == -1 && g % 2 == 0) selected.push_back(g);
    ASSERT_GE(selected.size(), 2u);
    for (int g = 0; g < project->GetPartCount(); ++g) project->GetPart(g)->calcFlag = 0;
    for (int g : selected) project->GetPart(g)->calcFlag = 1;
    CProcess* process = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
    process->GetSelectedParts() = selected;

    E2eServices calcServices(services);
    calc::HbxModelServers servers;
    int result = 0;
    // The models' exports are read into memory and removed: the run leaves
    // nothing in $TMPDIR.
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    {
        const testenv::ScopedEnv tmpdir("TMPDIR", tmp.string());
        CTRELVACalc engine(project.get());
        engine.SetServices(&calcServices);
        engine.SetModelServers(&servers);
        result = engine.Execute(process);
    }
    EXPECT_TRUE(fs::is_empty(tmp));
    ASSERT_EQ(result, 1) << ::testing::PrintToString(calcServices.messages) << ::testing::PrintToString(services.messages);
    process->SetCalculated(1);  // what the calculate step does on success
    EXPECT_TRUE(process->IsCalculated());
    EXPECT_EQ(project->GetCurrentProcessId(), static_cast<unsigned>(process->GetNumber()));
    EXPECT_EQ(calcServices.saves, 1);

    // The weighted error against the case's own target: never above Base's,
    // below it in most active bands.
    CProcess& ownTarget = *process->GetOwnTarget();
    int active = 0, lower = 0;
    for (int b = 0; b < project->GetBandCount(); ++b) {
        if (!project->IsBandActive(b)) continue;
        ++active;
        const double before = Error(b, ownTarget, *base), after = Error(b, ownTarget, *process);
        EXPECT_LE(after, before * (1.0 + 1e-9)) << "band " << b;
        if (after < 0.9 * before) ++lower;
    }
    ASSERT_GT(active, 0);
    EXPECT_GT(2 * lower, active) << lower << " of " << active << " bands improved";

    ExpectModellerSolvesTheCase(*process, true);

    // One band log per active band, opening with its header line.
    for (int b = 0; b < project->GetBandCount(); ++b) {
        if (!project->IsBandActive(b)) continue;
        const fs::path log =
            dir / "Log" / calc::CFormat("[%d]%gHz.log", process->GetNumber(), project->GetFrequency(b));
        std::ifstream in(log);
        ASSERT_TRUE(in) << log;
        std::string header;
        std::getline(in, header);
        EXPECT_EQ(header, "ITN.\tTIME\tERR.^2\tMod(dB)\t\tPARTS\tCAVITY");
        std::string first;
        EXPECT_TRUE(std::getline(in, first) && first.rfind("001\t", 0) == 0) << log;
    }
}

}  // namespace
}  // namespace projecttest
