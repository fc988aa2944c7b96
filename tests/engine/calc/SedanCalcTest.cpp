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

#include "SedanWorld.h"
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

namespace fs = std::filesystem;

// Few optimiser steps per band keep the run short; the program's own pump,
// pause and save otherwise.
class E2eServices : public calc::CalcServices {
public:
    explicit E2eServices(FakeAppServices& app) : app_(app) {}
    std::optional<std::uint32_t> ReadSettingDword(const std::string& name) override
    {
        if (name == "MAX_ITN") return 4u;
        if (name == "MIN_ITN") return 1u;
        return std::nullopt;
    }
    std::optional<std::string> ReadSettingString(const std::string&) override { return std::nullopt; }
    void Sleep(std::chrono::milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int SaveMainDocument() override
    {
        model::SaveProjectFile(app_.documentPath, *app_.mainProject);
        ++saves;
        return 1;
    }
    std::vector<std::string> messages;
    int saves = 0;

private:
    FakeAppServices& app_;
};

class SedanCalcTest : public SedanTest {
protected:
    void SetUp() override
    {
        SedanTest::SetUp();
        const fs::path& world = InitialisedSedan(services);
        for (const char* name : {"Sedan.trv", "[TRELVA]SedanFront.hbx", "[TRELVA]SedanRear.hbx"})
            fs::copy_file(world / name, dir / name);
        services.documentPath = TempPath("Sedan.trv");
        project = model::LoadProjectFile(services.documentPath).project;
        ASSERT_TRUE(project);
        services.mainProject = project.get();
        base = project->GetProcess(PROC_BASE);
        ASSERT_TRUE(base);
    }

    // The user's target: every level of the Target case `dB` below Base.
    void LowerTarget(double dB)
    {
        CProcess* target = project->GetProcess(PROC_TARGET);
        CVmSubsystemTable targets;
        project->GetTargetCavityTable(targets);
        for (const auto& [ip, seat] : Splits())
            for (int m = 0; m < targets.GetCount(); ++m) {
                CVmFunc* spl = target->FindSPL(ip, seat, targets.At(m));
                const CVmFunc* from = base->FindSPL(ip, seat, targets.At(m));
                ASSERT_TRUE(spl && from) << ip << " " << seat;
                for (int b = 0; b < spl->GetDataCount(); ++b) spl->DataValue(b) = from->DataValue(b) - dB;
            }
    }

    // Input power and seat of every solve of the sample.
    static std::vector<std::pair<std::string, std::string>> Splits()
    {
        return {{"Engine", "Front Seat"}, {"Road", "Front Seat"}, {"Engine", "Rear Seat"}, {"Wind", "Rear Seat"}};
    }

    double Error(int band, const CProcess& ownTarget, const CProcess& process) const
    {
        CVmSubsystemTable targets;
        project->GetTargetCavityTable(targets);
        std::vector<double> weights;
        for (int m = 0; m < targets.GetCount(); ++m) weights.push_back(project->GetTargetCavityWeightValue(band, m));
        return CProjectManager(project.get()).CalcWeightedSPLDiff(band, ownTarget, process, targets, weights);
    }

    std::unique_ptr<CTRELVAProject> project;
    CProcess* base = nullptr;
};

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
    {
        CTRELVACalc engine(project.get());
        engine.SetServices(&calcServices);
        engine.SetModelServers(&servers);
        result = engine.Execute(process);
    }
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

    // The modeller's own solve of the case's model in each saved working copy
    // gives the case's levels.
    const std::map<std::string, std::string> copies = {{"Front Seat", "[TRELVA]SedanFront.hbx"},
                                                       {"Rear Seat", "[TRELVA]SedanRear.hbx"}};
    CVmSubsystemTable targets;
    project->GetTargetCavityTable(targets);
    for (const auto& [ip, seat] : Splits()) {
        SCOPED_TRACE(ip + " " + seat);
        hbx::HbxDocument doc;
        doc.open(TempPath(copies.at(seat)));
        int index = -1;
        for (int m = 0; m < doc.modelCount(); ++m)
            if (doc.model(m).name == process->GetName()) index = m;
        ASSERT_GE(index, 1) << "no model " << process->GetName();
        const hbx::SolveResult solved = doc.solve(index, ip);
        const int entry = doc.network(index).cavityEntry(kTarget);
        ASSERT_GE(entry, 0);
        double volume = 0.0;
        for (const hbx::Cavity& k : doc.model(index).cavities)
            if (k.name == kTarget) volume = k.volume;
        const CVmFunc* spl = process->FindSPL(ip, seat, kTarget);
        const CVmFunc* baseSpl = base->FindSPL(ip, seat, kTarget);
        ASSERT_TRUE(spl && baseSpl);
        // The base model, just before the case's copy, is left as it was.
        const int baseIndex = index - 1;
        const hbx::SolveResult solvedBase = doc.solve(baseIndex, ip);
        bool changed = false;
        for (int b = 0; b < project->GetBandCount(); ++b) {
            const auto k = static_cast<std::size_t>(b);
            const auto e = static_cast<std::size_t>(entry);
            const double level =
                hbx::soundPressureLevel(doc.band(index, b).modalDensity[e], solved.modalEnergy[k][e], volume);
            const double baseLevel =
                hbx::soundPressureLevel(doc.band(baseIndex, b).modalDensity[e], solvedBase.modalEnergy[k][e], volume);
            EXPECT_NEAR(spl->DataValue(b), level, 0.01) << "band " << b;
            EXPECT_NEAR(baseSpl->DataValue(b), baseLevel, 0.01) << "band " << b;
            changed = changed || std::abs(spl->DataValue(b) - baseSpl->DataValue(b)) > 0.01;
        }
        EXPECT_TRUE(changed);
    }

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
