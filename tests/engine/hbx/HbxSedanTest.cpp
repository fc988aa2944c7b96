// The HBX manager against the real hbx-server process on the sample sedan's
// front-seat model: the whole road of a project (import, solve, capture into
// the Base case, the in-memory model and an edit) with every value checked
// against an independent power balance, and a server killed in the middle.

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "HbxBalance.h"
#include "HbxTestWorld.h"
#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHBXModelProjectEx.h"
#include "engine/hbx/CHBXSEAData.h"
#include "engine/hbx/CHSEAModelData.h"
#include "engine/hbx/EtaEdits.h"
#include "model/CHBXProject.h"
#include "model/CProcess.h"
#include "model/CommonUtil.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/model3d/CModelData.h"

namespace {

using hbxtest::SamplePath;
using hbxtest::ServerKind;
using hbxtest::World;

const char* const kInputPowers[] = {"Engine", "Road", "Wind", "Exhaust"};
const char* const kTarget = "Front Cabin-C";

std::vector<std::string> InputPowerFiles()
{
    std::vector<std::string> files;
    for (const char* ip : kInputPowers)
        files.push_back(SamplePath(std::string(ip) + ".txt"));
    return files;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Sedan : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = world.MakeManager();
        world.ImportRecords(*manager);
        ASSERT_GT(world.Project().GetBandCount(), 10);
        ASSERT_NE(world.Project().FindSubsystem(kTarget, SUBSYSTEM_CAVITY), nullptr);
    }

    // The in-memory band balance of every input power against the SPL the
    // Base case holds for it.
    void ExpectBalanceMatchesBase(const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(manager->LoadHSEAModel());
        ASSERT_TRUE(manager->LoadInputPowers());
        ASSERT_EQ(manager->GetInputPowers().size(), std::size(kInputPowers));
        const CTRELVAProject& project = world.Project();
        const double volume = project.FindSubsystem(kTarget, SUBSYSTEM_CAVITY)->size;
        const std::string seat = GetSeatLocationKeyName(world.HbxProject());
        for (std::size_t i = 0; i < std::size(kInputPowers); ++i) {
            const CVmFunc* spl = world.Base().FindSPL(kInputPowers[i], seat, kTarget);
            ASSERT_NE(spl, nullptr) << kInputPowers[i];
            ASSERT_EQ(spl->GetDataCount(), project.GetBandCount());
            for (int b = 0; b < project.GetBandCount(); ++b) {
                const double balance = hbxtest::BalanceSPL(*manager->GetHSEAModelData(), *manager->GetInputPowers()[i],
                                                           b, kTarget, volume, &project);
                EXPECT_NEAR(balance, spl->DataValue(b), 1e-9) << kInputPowers[i] << " band " << b;
                EXPECT_GT(spl->DataValue(b), 0.0);
                EXPECT_LT(spl->DataValue(b), 150.0);
            }
        }
    }

    World world{SamplePath("SedanFront.hbx"), ServerKind::Process, InputPowerFiles()};
    std::unique_ptr<CHBXManager> manager;
};

TEST_F(Sedan, FrontSeatModelFromImportToAnEditedInMemoryModel)
{
    ASSERT_TRUE(manager->ImportIPFiles());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(world.HbxProject().GetInputPowerDataName(i), kInputPowers[i]);
    const CVmSubsystemTable targets{kTarget};
    ASSERT_TRUE(manager->InitProcessData(world.Base(), targets));
    EXPECT_TRUE(world.Services().messages.empty());

    // Power contributions: per band, the shells' values as the modeller
    // reports them, and they carry power into the cabin.
    const std::string seat = GetSeatLocationKeyName(world.HbxProject());
    CHBXModelProjectEx model;
    ASSERT_TRUE(manager->GetModelProject(&model));
    for (const char* ip : kInputPowers) {
        const CVmUnfixVecFunc* pc = world.Base().FindPC(ip, seat, kTarget);
        ASSERT_NE(pc, nullptr);
        CHBXResultData result;
        ASSERT_TRUE(model.GetResultData(ip, 0, &result));
        CHBXCavityPowerContribution direct;
        ASSERT_TRUE(result.CalcCavityPowerContribution(kTarget, &direct));
        ASSERT_EQ(pc->GetSubsystemCount(), direct.GetShellCount());
        for (int j = 0; j < pc->GetSubsystemCount(); ++j)
            for (int b = 0; b < pc->GetDataCount(); ++b)
                ASSERT_EQ(pc->DataValue(b, j), direct.GetValue(b, j, 0)) << ip << " " << j << " " << b;
        double total = 0;
        for (int j = 0; j < pc->GetSubsystemCount(); ++j)
            total += std::fabs(pc->DataValue(0, j));
        EXPECT_GT(total, 0.0);
    }

    ExpectBalanceMatchesBase("as imported");
    // The records' in-memory indices are the loaded table's.
    const CVmSubsystemTable& table = manager->GetHSEAModelData()->GetSubsystemTable();
    for (const auto& cavity : world.Project().GetSubsystemList(SUBSYSTEM_CAVITY))
        EXPECT_EQ(cavity->hseaIndex, table.GetIndex(cavity->name + "-")) << cavity->name;

    // A damping edit made to the in-memory model with the shared arithmetic
    // and the same edit made in the modeller give the same SPL.
    {
        const int band = 3;
        TAG_SUBSYSTEM& cabin = *world.Project().FindSubsystem(kTarget, SUBSYSTEM_CAVITY);
        CHSEAModelData& data = *manager->GetHSEAModelData();
        hbx::FuncEtaView view(*data.GetEtaMatrix(1), band, *data.GetModalDensity(1), band);
        hbx::ScaleDiagonal(view, cabin.hseaIndex, 2.0);
        ASSERT_TRUE(manager->ScaleDLF(band, cabin, 2.0));
        ASSERT_TRUE(manager->InitProcessData(world.Base(), targets));
        for (std::size_t i = 0; i < std::size(kInputPowers); ++i)
            EXPECT_NEAR(hbxtest::BalanceSPL(data, *manager->GetInputPowers()[i], band, kTarget, cabin.size,
                                            &world.Project()),
                        world.Base().FindSPL(kInputPowers[i], seat, kTarget)->DataValue(band), 1e-9)
                << kInputPowers[i];
    }

    // One edit: the first part's coupling down by 3 dB (its TL up) in band 5
    // of the model. The cabin gets quieter there and the loaded model still
    // balances.
    const int band = 5;
    const CVmFunc* engine = world.Base().FindSPL("Engine", seat, kTarget);
    const double before = engine->DataValue(band);
    manager->LoadAACLFData();
    double applied = 0;
    ASSERT_TRUE(manager->AdjustGroupTL(applied, band, *world.Project().GetPart(0), -3.0, true));
    ASSERT_TRUE(manager->InitProcessData(world.Base(), targets));
    EXPECT_LT(engine->DataValue(band), before);
    ExpectBalanceMatchesBase("after a group TL change");
}

TEST_F(Sedan, ThreeDModelOfTheSample)
{
    hbxtest::ScratchDir tmp;
    ::setenv("TMPDIR", tmp.Path().c_str(), 1);
    std::unique_ptr<CModelData> data = manager->Export3DModel();
    ::unsetenv("TMPDIR");
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->IsEmpty());
    int found = 0;
    for (const auto& plate : world.Project().GetSubsystemList(SUBSYSTEM_PLATE))
        found += data->FindSubsystems(plate->name).empty() ? 0 : 1;
    EXPECT_GT(found, 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
}

TEST_F(Sedan, KilledServerFailsTheStepCleanlyAndSavesNothing)
{
    ASSERT_TRUE(manager->ImportIPFiles());
    const std::string saved = FileBytes(world.WorkingCopy());
    const int pid = automation::ServerProcessId(manager->GetApp().GetApplication().GetIDispatch());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    world.Services().messages.clear();
    EXPECT_FALSE(manager->InitProcessData(world.Base(), CVmSubsystemTable{kTarget}));
    ASSERT_FALSE(world.Services().messages.empty());
    EXPECT_EQ(world.Services().messages.back(), "ERR:initProcessData");
    EXPECT_FALSE(manager->LoadHSEAModel());
    EXPECT_EQ(manager->GetHSEAModelData(), nullptr);
    EXPECT_FALSE(manager->ScaleDLF(0, *world.Project().GetPlate(0), 2.0));
    EXPECT_EQ(world.Services().messages.back(), "ERR:getHSEAEtaMatrix");
    const std::string seat = GetSeatLocationKeyName(world.HbxProject());
    EXPECT_EQ(world.Base().FindSPL("Engine", seat, kTarget), nullptr);

    // Ending the dead connection is quiet; the file is as it was, and the
    // next connection starts a fresh server on it.
    manager->Close();
    EXPECT_EQ(FileBytes(world.WorkingCopy()), saved);
    EXPECT_EQ(::kill(pid, 0), -1);
    ASSERT_TRUE(manager->InitProjectFile(false));
    EXPECT_NE(automation::ServerProcessId(manager->GetApp().GetApplication().GetIDispatch()), pid);
}

TEST(HbxServerProcess, InjectedFaultReachesTheStepAcrossTheProcessBoundary)
{
    World world(hbxtest::TinyPath(), ServerKind::Process);
    ::setenv("TRELVA_HBX_FAULT", "CalcCavityPowerContribution=error", 1);
    auto manager = world.MakeManager();
    manager->GetApp();
    ::unsetenv("TRELVA_HBX_FAULT");
    world.ImportRecords(*manager);
    // The tiny project file holds an input power "Test" already.
    CVmStringList files;
    files.Add("Test.txt");
    world.HbxProject().SetInputPowerFiles(files);
    world.HbxProject().SetInputPowerDataName(0, "Test");
    world.Services().messages.clear();
    EXPECT_FALSE(manager->InitProcessData(world.Base(), CVmSubsystemTable{"Cab-C"}));
    EXPECT_EQ(world.Services().messages,
              (std::vector<std::string>{"injected fault in CalcCavityPowerContribution", "ERR:initProcessData"}));
}

TEST_F(Sedan, DestroyingTheManagerEndsItsServer)
{
    manager->GetApp();
    const int pid = automation::ServerProcessId(manager->GetApp().GetApplication().GetIDispatch());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, 0), 0);
    manager.reset();
    EXPECT_EQ(::kill(pid, 0), -1);
}

}  // namespace
