// The HBX manager on the tiny SEA model, with the modeller in this process:
// connection errors, import, solve and capture, part TL, cavity absorption and
// insertion loss on values checked by hand, the HSEA model and input powers in
// memory, temporary files, the 3D export, and the model edits with the HSEA
// round trip before and after each kind.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "HbxBalance.h"
#include "TestEnv.h"
#include "HbxTestWorld.h"
#include "engine/clients/CopyDataFromIDispatch.h"
#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHBXModelProjectEx.h"
#include "engine/hbx/CHBXSEAData.h"
#include "engine/hbx/CHSEAModelData.h"
#include "model/CHBXProject.h"
#include "model/CProcess.h"
#include "model/CommonUtil.h"
#include "model/Progress.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/automation/OleException.h"
#include "platform/model3d/CModelData.h"
#include "servers/hbx/server/HbxObjects.h"

namespace {

namespace fs = std::filesystem;
using hbxtest::ServerKind;
using hbxtest::World;

using testenv::ScopedEnv;

// Injected faults of the in-process modeller for one scope.
struct ScopedFaults {
    explicit ScopedFaults(const std::string& spec) { hbx::server::setFaults(spec); }
    ~ScopedFaults() { hbx::server::setFaults(""); }
};

// Progress windows of a test, installed for one scope.
struct ScopedProgress {
    ScopedProgress() { model::SetProgressWindows(&windows); }
    ~ScopedProgress() { model::SetProgressWindows(nullptr); }
    model::NullProgressWindows windows;
};

std::vector<std::string> Listing(const fs::path& dir, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            out.push_back(entry.path().filename().string());
    return out;
}

class TinyModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        shaker_ = (world.Scratch().Path() / "Shaker.txt").string();
        std::ofstream(shaker_) << "# HBX input power, W per band\nTitle\tShaker\nFreq.[Hz]\tMount\tOut\n"
                                  "500\t0.001\t0.02\n630\t0.001\t0.02\n800\t0.002\t0.01\n";
        CVmStringList files;
        files.Add(shaker_);
        world.HbxProject().SetInputPowerFiles(files);
        manager = world.MakeManager();
        world.ImportRecords(*manager);
    }

    // The modeller's own function of a cavity read as the element library reads it.
    std::unique_ptr<CVmVecFunc> CavityData(const char* member, const std::string& cavity)
    {
        CHBXModelProjectEx model;
        EXPECT_TRUE(manager->GetModelProject(&model));
        CVmCOM_VecFunc data;
        if (std::string(member) == "TL")
            EXPECT_TRUE(model.GetCavityTLData(cavity, 1, 0, &data));
        else if (std::string(member) == "AC")
            EXPECT_TRUE(model.GetCavityACData(cavity, 1, &data));
        else
            EXPECT_TRUE(model.GetCavityILData(cavity, 1, &data));
        auto values = std::make_unique<CVmVecFunc>();
        EXPECT_TRUE(CopyDataFromIDispatch(*values, data.GetDispatch()));
        return values;
    }

    // One entry of the modeller's loss-factor matrix, by names.
    double Eta(int band, const std::string& row, const std::string& column)
    {
        CHBXHSEAData hsea;
        CVmCOM_MatFunc eta;
        EXPECT_TRUE(manager->GetHSEAData(&hsea));
        EXPECT_TRUE(hsea.GetEtaMatrixData(&eta));
        long r = -1, c = -1;
        for (long i = 0; i < eta.GetRowCount(); ++i) {
            if (eta.GetRowName(i) == row)
                r = i;
            if (eta.GetRowName(i) == column)
                c = i;
        }
        EXPECT_TRUE(r >= 0 && c >= 0) << row << " / " << column;
        return eta.GetValue(band, r, c);
    }

    // The modeller's SPL of a cavity after a fresh solve.
    std::vector<double> SolvedSPL(const std::string& cavity)
    {
        CHBXModelProjectEx model;
        EXPECT_TRUE(manager->GetModelProject(&model));
        CHBXResultData result;
        EXPECT_TRUE(model.Solve(world.HbxProject().GetInputPowerDataName(0), 0, true, false, true, &result));
        CVmFunc spl;
        EXPECT_TRUE(result.CalcSPL(cavity, &spl));
        std::vector<double> out;
        for (int b = 0; b < spl.GetDataCount(); ++b)
            out.push_back(spl.DataValue(b));
        return out;
    }

    // Exports and loads the model again and compares its power balance with
    // the modeller's SPL at the cabin, band by band.
    // Returns the modeller's SPL; a changed SPL shows that the edit mattered.
    std::vector<double> ExpectRoundTrip(const char* what)
    {
        SCOPED_TRACE(what);
        const std::vector<double> spl = SolvedSPL("Cab-C");
        EXPECT_TRUE(manager->LoadHSEAModel());
        EXPECT_TRUE(manager->LoadInputPowers());
        if (manager->GetInputPowers().size() != 1u || !manager->GetHSEAModelData()) {
            ADD_FAILURE() << "nothing loaded";
            return spl;
        }
        const CTRELVAProject& project = world.Project();
        const TAG_SUBSYSTEM* cabin = project.FindSubsystem("Cab-C", SUBSYSTEM_CAVITY);
        for (int b = 0; b < project.GetBandCount(); ++b)
            EXPECT_NEAR(hbxtest::BalanceSPL(*manager->GetHSEAModelData(), *manager->GetInputPowers()[0], b, "Cab-C",
                                            cabin->size, &project),
                        spl[static_cast<std::size_t>(b)], 1e-9)
                << "band " << b;
        return spl;
    }

    World world{hbxtest::TinyPath(), ServerKind::InProcess};
    std::string shaker_;
    std::unique_ptr<CHBXManager> manager;
};

TEST(HbxManagerConnection, ServerThatCannotStartShows2125AndUnwinds)
{
    World world(hbxtest::TinyPath(), ServerKind::Process);
    fs::create_directories(world.Scratch().Path() / "none");
    ScopedEnv path("TRELVA_AUTOMATION_PATH", (world.Scratch().Path() / "none").string());
    auto manager = world.MakeManager();
    EXPECT_THROW(manager->GetApp(), model::UserCancelled);
    EXPECT_EQ(world.Services().messages, std::vector<std::string>{"#2125"});
    EXPECT_FALSE(manager->IsConnected());
}

TEST(HbxManagerConnection, WorkingCopyThatCannotBeOpenedShows2101WithThePath)
{
    World world(hbxtest::TinyPath(), ServerKind::InProcess);
    ScopedProgress progress;
    auto manager = world.MakeManager();
    EXPECT_EQ(manager->GetModelPath(), world.WorkingCopy());
    const std::string absent = (world.Scratch().Path() / "absent.hbx").string();
    manager->SetProjectFile(absent);
    EXPECT_THROW(manager->GetApp(), model::UserCancelled);
    EXPECT_TRUE(world.Services().Saw("Cannot open the file.\n[" + absent + "]"));
    EXPECT_EQ(progress.windows.MessageOpened(), 1);
    EXPECT_EQ(progress.windows.Message(), "absent.hbx");
    EXPECT_FALSE(progress.windows.MessageOpen());
}

TEST(HbxManagerConnection, SamePathKeepsTheServerAndAnotherEndsIt)
{
    World world(hbxtest::TinyPath(), ServerKind::InProcess);
    auto manager = world.MakeManager();
    manager->GetApp();
    ASSERT_TRUE(manager->IsConnected());
    manager->SetProjectFile(world.WorkingCopy());
    EXPECT_TRUE(manager->IsConnected());
    manager->SetProjectFile(world.WorkingCopy() + ".other");
    EXPECT_FALSE(manager->IsConnected());
}

TEST(HbxManagerImport, ChosenModelMovesLastAndTheManagerFollowsIt)
{
    World world(hbxtest::SamplePath("SedanFront.hbx"), ServerKind::InProcess);
    world.HbxProject().SetModelIndex(2);
    auto manager = world.MakeManager();
    auto calculation = world.MakeManager(true);
    EXPECT_EQ(calculation->GetModelIndex(), 3);
    CHBXWrapper& app = manager->GetApp();
    ASSERT_GE(app.GetModelProjectCount(), 4);
    const std::string chosen = app.GetModelProjectName(2);
    const std::string base = app.GetModelProjectName(0);
    ASSERT_TRUE(manager->InitProjectFile(true));
    EXPECT_EQ(app.GetModelProjectCount(), 2);
    EXPECT_EQ(app.GetModelProjectName(0), base);
    EXPECT_EQ(world.HbxProject().GetModelIndex(), 1);
    EXPECT_EQ(world.HbxProject().GetModelName(), chosen);
    EXPECT_EQ(manager->GetModelIndex(), 1);
    CHBXModelProjectEx model;
    ASSERT_TRUE(manager->GetModelProject(&model));
    EXPECT_EQ(model.GetName(), chosen);
}

TEST_F(TinyModel, ImportStripsEveryModelToItsNetworkAndHseaData)
{
    CHBXModelProjectEx model;
    ASSERT_TRUE(manager->GetModelProject(&model));
    ASSERT_EQ(model.GetChildCount(), 4);
    {
        // A child that cannot be read fails the import and removes nothing.
        ScopedFaults faults("Child=null");
        EXPECT_FALSE(manager->ImportIPFiles());
        EXPECT_EQ(world.Services().messages,
                  (std::vector<std::string>{"VM_COM:Null Dispatch",
                                            "ERR:importIPFiles\n[" + world.HbxProject().GetName() + "]"}));
    }
    ASSERT_EQ(model.GetChildCount(), 4);
    ASSERT_TRUE(manager->ImportIPFiles());
    ASSERT_EQ(model.GetChildCount(), 2);
    EXPECT_EQ(model.GetChildId(0), 1);
    EXPECT_EQ(model.GetChildId(1), 48);
}

TEST_F(TinyModel, ImportSolveAndCaptureIntoTheBaseCase)
{
    ScopedProgress progress;
    progress.windows.OpenProgress();
    ASSERT_TRUE(manager->ImportIPFiles());
    EXPECT_EQ(world.HbxProject().GetInputPowerDataName(0), "Shaker");
    EXPECT_EQ(world.HbxProject().GetModelIndex(), 0);
    EXPECT_EQ(manager->GetModelIndex(), 0);

    const CVmSubsystemTable targets{"Cab-C"};
    ASSERT_TRUE(manager->InitProcessData(world.Base(), targets));
    EXPECT_EQ(progress.windows.Null()->Text1(), "Shaker");
    EXPECT_EQ(progress.windows.Null()->StepCount(), 1);

    const std::string seat = GetSeatLocationKeyName(world.HbxProject());
    const CVmFunc* spl = world.Base().FindSPL("Shaker", seat, "Cab-C");
    ASSERT_NE(spl, nullptr);
    const std::vector<double> expected = SolvedSPL("Cab-C");
    ASSERT_EQ(spl->GetDataCount(), 3);
    for (int b = 0; b < 3; ++b) {
        EXPECT_DOUBLE_EQ(spl->DataValue(b), expected[static_cast<std::size_t>(b)]);
        EXPECT_EQ(spl->DataIndex(b), world.Project().GetFrequency(b));
    }

    // The power contributions: one column per shell, "Value"(band, shell, 0).
    const CVmUnfixVecFunc* pc = world.Base().FindPC("Shaker", seat, "Cab-C");
    ASSERT_NE(pc, nullptr);
    CHBXModelProjectEx model;
    ASSERT_TRUE(manager->GetModelProject(&model));
    CHBXResultData result;
    ASSERT_TRUE(model.GetResultData("Shaker", 0, &result));
    CHBXCavityPowerContribution direct;
    ASSERT_TRUE(result.CalcCavityPowerContribution("Cab-C", &direct));
    ASSERT_EQ(pc->GetSubsystemCount(), direct.GetShellCount());
    ASSERT_GT(pc->GetSubsystemCount(), 0);
    for (int j = 0; j < pc->GetSubsystemCount(); ++j) {
        EXPECT_EQ(pc->GetSubsystem(j), direct.GetShell(j));
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(pc->DataValue(b, j), direct.GetValue(b, j, 0));
    }

    // Without solving, from the results HBX holds.
    CProcess* target = world.Project().GetProcess(4);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(manager->CalcAllCavityPCs(*target, targets));
    EXPECT_NE(target->FindPC("Shaker", seat, "Cab-C"), nullptr);
    EXPECT_EQ(target->FindSPL("Shaker", seat, "Cab-C"), nullptr);

    // A cancel ends the step without an error text of its own.
    world.Services().messages.clear();
    progress.windows.Null()->RequestCancel();
    EXPECT_FALSE(manager->InitProcessData(world.Base(), targets));
    EXPECT_TRUE(world.Services().messages.empty());
}

TEST_F(TinyModel, InputPowerImportFailures)
{
    struct Case {
        const char* name;
        std::string file;
        const char* faults;
        std::vector<std::string> messages;
    };
    const std::string missing = (world.Scratch().Path() / "Missing.txt").string();
    const std::string importError = "ERR:importIPFiles\n[" + world.HbxProject().GetName() + "]";
    const Case cases[] = {
        {"missing file", missing, "", {"Input-power file not found.\n[" + missing + "]", importError}},
        {"empty data name", shaker_, "ImportInputPowerFile=false", {importError}},
        {"server error", shaker_, "ImportInputPowerFile=error", {"injected fault in ImportInputPowerFile", importError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVmStringList files;
        files.Add(c.file);
        world.HbxProject().SetInputPowerFiles(files);
        world.Services().messages.clear();
        ScopedFaults faults(c.faults);
        EXPECT_FALSE(manager->ImportIPFiles());
        EXPECT_EQ(world.Services().messages, c.messages);
        EXPECT_EQ(world.HbxProject().GetInputPowerDataName(0), "");
    }
}

TEST_F(TinyModel, EveryErrorPathOfTheStepsReportsItsText)
{
    ASSERT_TRUE(manager->ImportIPFiles());
    const CVmSubsystemTable targets{"Cab-C"};
    CVmUnfixVecFunc tl("TL", CVmSubsystemTable{"P1", "P2"}, 3);
    CVmUnfixVecFunc alpha("Alpha", CVmSubsystemTable{"Cab-C", "Out", "Under"}, 3);
    CVmUnfixVecFunc plates("AC", CVmSubsystemTable{"Panel_L", "Panel_R", "Floor"}, 3);
    struct Case {
        const char* fault;
        std::function<bool()> step;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"Solve=null", [&] { return manager->InitProcessData(world.Base(), targets); }, {"ERR:initProcessData"}},
        {"Solve=error", [&] { return manager->InitProcessData(world.Base(), targets); },
         {"injected fault in Solve", "ERR:initProcessData"}},
        {"CalcSPL=null", [&] { return manager->InitProcessData(world.Base(), targets); }, {"ERR:initProcessData"}},
        {"CalcCavityPowerContribution=null", [&] { return manager->InitProcessData(world.Base(), targets); },
         {"ERR:initProcessData"}},
        {"HSEAData=null", [&] { return manager->InitProcessData(world.Base(), targets); }, {"ERR:initProcessData"}},
        {"GetResultData=null", [&] { return manager->CalcAllCavityPCs(world.Base(), targets); },
         {"ERR:calcAllCavityPCs"}},
        {"GetResultData=error", [&] { return manager->CalcAllCavityPCs(world.Base(), targets); },
         {"injected fault in GetResultData", "ERR:calcAllCavityPCs"}},
        {"GetCavityTLData=null", [&] { return manager->CalcGroupTL(tl, 0); },
         {"ERR:calcCavityTL", "ERR:calcCavitySumTc"}},
        {"GetCavityACData=null", [&] { return manager->CalcCavityAlpha(alpha, plates, 0); }, {"ERR:calcCavityAC"}},
        {"GetCavityILData=null", [&] { return manager->CalcCavityIL(plates, 0); }, {"ERR:calcCavityIL"}},
        {"EtaMatrixData=null",
         [&] { return manager->ScaleDLF(0, *world.Project().GetPlate(0), 2.0); }, {"ERR:getHSEAEtaMatrix"}},
        {"EtaMatrixData=null",
         [&] {
             double applied = 0;
             return manager->AdjustGroupTL(applied, 0, *world.Project().GetPart(0), 3.0, true);
         },
         {"ERR:getHSEAEtaMatrix"}},
        {"ModalDensityData=null",
         [&] {
             double a = 0, b = 0;
             return manager->AdjustPairTL(a, b, 0, 0, 1, *world.Project().GetPart(0), 1.0, 1.0, true);
         },
         {"ERR:getHSEAEtaMatrix"}},
        {"ModelProjectCount=error", [&] { return manager->InitProjectFile(false); },
         {"ERR:initHBXProjectFile\ninjected fault in ModelProjectCount"}},
        {"ExportHSEAModel=false", [&] { return manager->LoadHSEAModel(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        world.Services().messages.clear();
        ScopedFaults faults(c.fault);
        EXPECT_FALSE(c.step());
        EXPECT_EQ(world.Services().messages, c.messages);
    }
}

TEST_F(TinyModel, PartTransmissionLossIsTheAreaWeightedTransmissionTowardsTheCabin)
{
    // Panel_L and Panel_R face the C cavity "Cab-C" and "Out": only the C
    // cavity counts. Floor faces "Cab-C" too; Bracket faces nothing and
    // only adds its area.
    const auto tlData = CavityData("TL", "Cab-C");
    const CVmVecFunc& data = *tlData;
    auto tau = [&](const char* plate, int b) {
        return std::pow(10.0, -0.1 * data.DataValue(b, data.GetIndex(std::string(plate) + "-F")));
    };
    CVmUnfixVecFunc tl("TL", CVmSubsystemTable{"P1", "P2", "Empty", "Bracket only"}, 3);
    tl.SetAllValues(99.0);
    ASSERT_TRUE(manager->CalcGroupTL(tl, 0));
    ASSERT_TRUE(manager->CalcGroupTL(tl, 1));
    for (int b = 0; b < 3; ++b) {
        EXPECT_NEAR(tl.DataValue(b, 0), -10 * std::log10((tau("Panel_L", b) * 0.8 + tau("Panel_R", b) * 0.8) / 1.6),
                    1e-12);
        const double floorOnly = -10 * std::log10(tau("Floor", b));
        EXPECT_NEAR(tl.DataValue(b, 1), floorOnly + 10 * std::log10(1.3 / 1.2), 1e-12);
        EXPECT_GT(tl.DataValue(b, 0), 0.0);
    }

    // A group without plates keeps its values; one whose plates transmit
    // nothing in a band fails rather than storing an infinite TL.
    TAG_PARTSGROUP empty;
    empty.id = "#UP01";
    world.Project().AddPart(empty);
    TAG_PARTSGROUP bracket;
    bracket.id = "#UP02";
    bracket.plates = {world.Project().FindSubsystemIndex("Bracket", SUBSYSTEM_PLATE)};
    world.Project().AddPart(bracket);
    EXPECT_TRUE(manager->CalcGroupTL(tl, 2));
    EXPECT_FALSE(manager->CalcGroupTL(tl, 3));
    EXPECT_EQ(world.Services().messages, std::vector<std::string>{"ERR:calcCavitySumTc"});
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(tl.DataValue(b, 2), 99.0);
        EXPECT_EQ(tl.DataValue(b, 3), 99.0);
    }

    // A plate the cavity's data does not list.
    world.Services().messages.clear();
    world.Project().AddCavityFace({bracket.plates[0], world.Project().FindSubsystemIndex("Under", SUBSYSTEM_CAVITY), -1});
    EXPECT_FALSE(manager->CalcGroupTL(tl, 3));
    EXPECT_EQ(world.Services().messages,
              (std::vector<std::string>{"ERR:Plate not found [Bracket-F].", "ERR:calcCavityTL", "ERR:calcCavitySumTc"}));
}

TEST_F(TinyModel, PlateTransmissionFollowsTheKindsOfItsFaceCavities)
{
    // Floor alone in a group, its face set to each combination of cavities:
    // two of one kind give the mean, otherwise the C cavity (or the one
    // present) counts.
    // The model is changed so that Floor transmits differently towards its
    // two outer cavities: its face with Under shrinks to a quarter of the
    // floor (the TL towards a cavity is the plate's own, through the share
    // of its area that cavity faces).
    manager->Close();
    {
        std::ifstream in(world.WorkingCopy(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string face = "{\"cavity\": \"Under\", \"side\": 1, \"fraction\": 0.5}";
        const std::size_t at = text.find(face);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, face.size(), "{\"cavity\": \"Under\", \"side\": 1, \"fraction\": 0.25}");
        std::ofstream(world.WorkingCopy(), std::ios::binary | std::ios::trunc) << text;
    }
    CTRELVAProject& project = world.Project();
    const int cabin = project.FindSubsystemIndex("Cab-C", SUBSYSTEM_CAVITY);
    const int out = project.FindSubsystemIndex("Out", SUBSYSTEM_CAVITY);
    const int under = project.FindSubsystemIndex("Under", SUBSYSTEM_CAVITY);
    const int floor = project.FindSubsystemIndex("Floor", SUBSYSTEM_PLATE);
    TAG_PARTSGROUP floorOnly;
    floorOnly.id = "#UP01";
    floorOnly.plates = {floor};
    project.AddPart(floorOnly);
    const int group = project.GetPartCount() - 1;
    std::map<int, std::vector<double>> tau;
    for (int cavity : {cabin, out, under}) {
        const auto data = CavityData("TL", project.GetCavity(cavity)->name);
        for (int b = 0; b < 3; ++b)
            tau[cavity].push_back(std::pow(10.0, -0.1 * data->DataValue(b, data->GetIndex("Floor-F"))));
    }
    ASSERT_NE(tau[out], tau[under]);
    struct Case {
        const char* name;
        int c1, c2;
        std::function<double(int)> transmission;
    };
    auto only = [&](int cavity) { return [&tau, cavity](int b) { return tau[cavity][static_cast<std::size_t>(b)]; }; };
    const Case cases[] = {
        {"two cavities of one kind", out, under,
         [&](int b) { return (tau[out][static_cast<std::size_t>(b)] + tau[under][static_cast<std::size_t>(b)]) / 2; }},
        {"C cavity first", cabin, out, only(cabin)},
        {"C cavity second", out, cabin, only(cabin)},
        {"first cavity only", under, -1, only(under)},
        {"second cavity only", -1, under, only(under)},
    };
    TAG_CAVITYFACE& face = *project.FindCavityFace(floor);
    CVmUnfixVecFunc tl("TL", CVmSubsystemTable{"P1", "P2", "Floor only"}, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        face.cavity = c.c1;
        face.cavity2 = c.c2;
        tl.SetAllValues(99.0);
        ASSERT_TRUE(manager->CalcGroupTL(tl, group));
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(tl.DataValue(b, group), -10 * std::log10(c.transmission(b)), 1e-12) << "band " << b;
    }
}

TEST_F(TinyModel, CavityAbsorptionIsTheAreaWeightedMeanOverTheSurfaceAndInsertionLossIsCopied)
{
    const int cabin = world.Project().FindSubsystemIndex("Cab-C", SUBSYSTEM_CAVITY);
    const auto acData = CavityData("AC", "Cab-C");
    const auto ilData = CavityData("IL", "Cab-C");
    const CVmVecFunc& ac = *acData;
    const CVmVecFunc& il = *ilData;
    CVmUnfixVecFunc alpha("Alpha", CVmSubsystemTable{"Cab-C", "Out", "Under"}, 3);
    alpha.SetAllValues(7.0);
    CVmUnfixVecFunc plates("AC", CVmSubsystemTable{"Panel_L", "Panel_R", "Floor", "Bracket"}, 3);
    plates.SetAllValues(7.0);
    ASSERT_TRUE(manager->CalcCavityAlpha(alpha, plates, cabin));
    const char* faced[] = {"Panel_L", "Panel_R", "Floor"};
    const double areas[] = {0.8, 0.8, 1.2};
    for (int b = 0; b < 3; ++b) {
        double sum = 0;
        for (int p = 0; p < 3; ++p) {
            const double a = ac.DataValue(b, ac.GetIndex(std::string(faced[p]) + "-F"));
            sum += a * areas[p];
            EXPECT_EQ(plates.DataValue(b, p), a);
        }
        EXPECT_NEAR(alpha.DataValue(b, cabin), sum / 11.0, 1e-15);
        EXPECT_EQ(plates.DataValue(b, 3), 0.0);
        EXPECT_EQ(alpha.DataValue(b, 1), 7.0);
    }

    CVmUnfixVecFunc insertion("IL", CVmSubsystemTable{"Panel_L", "Floor", "Bracket"}, 3);
    insertion.SetAllValues(7.0);
    ASSERT_TRUE(manager->CalcCavityIL(insertion, cabin));
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(insertion.DataValue(b, 0), il.DataValue(b, il.GetIndex("Panel_L-F")));
        EXPECT_EQ(insertion.DataValue(b, 1), il.DataValue(b, il.GetIndex("Floor-F")));
        EXPECT_EQ(insertion.DataValue(b, 2), 0.0);
    }

    // No surface area, or functions of another band count: refused, nothing
    // written, no infinity.
    CVmUnfixVecFunc shortAlpha("Alpha", CVmSubsystemTable{"Cab-C", "Out", "Under"}, 2);
    alpha.SetAllValues(7.0);
    EXPECT_FALSE(manager->CalcCavityAlpha(shortAlpha, plates, cabin));
    world.Project().GetCavity(cabin)->area = 0.0;
    EXPECT_FALSE(manager->CalcCavityAlpha(alpha, plates, cabin));
    CVmUnfixVecFunc longIL("IL", CVmSubsystemTable{"Panel_L"}, 4);
    EXPECT_FALSE(manager->CalcCavityIL(longIL, cabin));
    EXPECT_EQ(world.Services().messages,
              (std::vector<std::string>{"ERR:calcCavityAC", "ERR:calcCavityAC", "ERR:calcCavityIL"}));
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(alpha.DataValue(b, cabin), 7.0);
}

TEST_F(TinyModel, HseaModelAndInputPowersInMemory)
{
    ScopedEnv tmp("TMPDIR", world.Scratch().Path().string());
    TAG_SUBSYSTEM ghost;
    ghost.name = "Ghost";
    ghost.hseaIndex = 5;
    world.Project().AddSubsystem(SUBSYSTEM_PLATE, ghost);
    ASSERT_TRUE(manager->ImportIPFiles());
    ASSERT_TRUE(manager->InitProcessData(world.Base(), CVmSubsystemTable{"Cab-C"}));
    // The export is made in $TMPDIR and removed once read, also when the
    // export or its reading fails.
    for (const char* fault : {"", "ExportHSEAModel=false", "ExportHSEAModel=error"}) {
        SCOPED_TRACE(fault);
        ScopedFaults faults(fault);
        EXPECT_EQ(manager->LoadHSEAModel(), *fault == '\0');
        EXPECT_TRUE(Listing(world.Scratch().Path(), "trelva-hsea-").empty());
    }
    world.Services().messages.clear();
    ASSERT_TRUE(manager->LoadHSEAModel());

    const CHSEAModelData* data = manager->GetHSEAModelData();
    ASSERT_NE(data, nullptr);
    const CVmSubsystemTable& table = data->GetSubsystemTable();
    const CTRELVAProject& project = world.Project();
    EXPECT_EQ(project.FindSubsystem("Floor", SUBSYSTEM_PLATE)->hseaIndex, table.GetIndex("Floor-F"));
    EXPECT_EQ(project.FindSubsystem("Out", SUBSYSTEM_CAVITY)->hseaIndex, table.GetIndex("Out-"));
    EXPECT_GE(table.GetIndex("Out-"), 0);
    EXPECT_EQ(project.FindSubsystem("Ghost", SUBSYSTEM_PLATE)->hseaIndex, -1);
    EXPECT_EQ(manager->GetModelSubsystemIndex("Floor-F"), table.GetIndex("Floor-F"));

    ASSERT_TRUE(manager->LoadInputPowers());
    ASSERT_EQ(manager->GetInputPowers().size(), 1u);
    const CVmVecFunc& power = *manager->GetInputPowers()[0];
    EXPECT_EQ(power.GetName(), "Shaker");
    EXPECT_EQ(power.GetType(), 3);
    EXPECT_EQ(power.GetSubsystemTable(), table);
    // "InputPower" holds P / ω (the matrix carries no ω).
    const double omega = 2 * 3.14159265358979323846 * 630;
    EXPECT_NEAR(power.DataValue(1, table.GetIndex("Mount-F")), 0.001 / omega, 1e-18);
    EXPECT_NEAR(power.DataValue(1, table.GetIndex("Out-")), 0.02 / omega, 1e-18);
    EXPECT_EQ(power.DataValue(1, table.GetIndex("Floor-F")), 0.0);

    // An edit of the subsystem missing from the model fails cleanly.
    world.Services().messages.clear();
    const double before = Eta(0, "Floor-F", "Floor-F");
    EXPECT_FALSE(manager->ScaleDLF(0, *project.FindSubsystem("Ghost", SUBSYSTEM_PLATE), 2.0));
    ASSERT_EQ(world.Services().messages.size(), 1u);
    EXPECT_EQ(world.Services().messages[0].rfind("ERR:scaleDLF\n", 0), 0u);
    EXPECT_EQ(Eta(0, "Floor-F", "Floor-F"), before);

    // So does a group edit whose plate the model lacks: nothing of the
    // group changes, not even the cached CLFs of its other plates.
    manager->LoadAACLFData();
    TAG_PARTSGROUP group = *project.GetPart(0);
    group.plates.push_back(project.FindSubsystemIndex("Ghost", SUBSYSTEM_PLATE));
    const CHBXManager::TAG_AACLFDATA* pair = manager->FindAACLFData(*project.FindSubsystem("Cab-C", SUBSYSTEM_CAVITY),
                                                                    *project.FindSubsystem("Out", SUBSYSTEM_CAVITY));
    ASSERT_NE(pair, nullptr);
    const std::vector<double> cached = pair->massLaw->GetValues();
    world.Services().messages.clear();
    double applied = 0;
    EXPECT_FALSE(manager->AdjustGroupTL(applied, 0, group, 3.0, true));
    EXPECT_EQ(world.Services().messages, std::vector<std::string>{"ERR:adjustGroupTL\n\"Ghost-F\" is not in the model"});
    EXPECT_EQ(pair->massLaw->GetValues(), cached);
}

TEST_F(TinyModel, ThreeDExportLeavesNoFileBehind)
{
    ScopedEnv tmp("TMPDIR", world.Scratch().Path().string());
    std::unique_ptr<CModelData> model = manager->Export3DModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetType(), ET_CMODELDATA);
    EXPECT_TRUE(Listing(world.Scratch().Path(), "trelva-3d-").empty());
    for (const char* fault : {"ExportASEAModel=false", "ExportASEAModel=error", "ModelFileType=false"}) {
        SCOPED_TRACE(fault);
        ScopedFaults faults(fault);
        try {
            // "ModelFileType=false" answers type 0, whose export still works.
            manager->Export3DModel();
        } catch (const automation::DispatchException&) {
        }
        EXPECT_TRUE(Listing(world.Scratch().Path(), "trelva-3d-").empty());
    }
}

TEST(HbxManager3D, ExportOfEveryFileTypeIsReadInMetres)
{
    // Type 1 writes XML in metres and type 2 XML in millimetres: read with
    // the right units flag, both give the geometry of the type 0 export.
    World world(hbxtest::SamplePath("SedanFront.hbx"), ServerKind::InProcess);
    ScopedEnv tmp("TMPDIR", world.Scratch().Path().string());
    auto manager = world.MakeManager();
    const std::unique_ptr<CModelData> reference = manager->Export3DModel();
    ASSERT_NE(reference, nullptr);
    const model3d::Bounds expected = reference->GetBounds();
    ASSERT_FALSE(expected.empty);
    std::string original;
    {
        std::ifstream in(world.WorkingCopy(), std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Model 0's type is the first in the file.
    const std::string typeZero = "\"fileType\": 0";
    const std::size_t at = original.find("\"fileType\"");
    ASSERT_EQ(original.compare(at, typeZero.size(), typeZero), 0);
    for (const char* type : {"1", "2"}) {
        SCOPED_TRACE(type);
        manager->Close();
        std::string text = original;
        text.replace(at, typeZero.size(), "\"fileType\": " + std::string(type));
        std::ofstream(world.WorkingCopy(), std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ(manager->GetApp().GetModelFileType(0), std::stol(type));
        const std::unique_ptr<CModelData> model = manager->Export3DModel();
        ASSERT_NE(model, nullptr);
        const model3d::Bounds bounds = model->GetBounds();
        for (const auto& [got, want] : {std::pair{bounds.min, expected.min}, std::pair{bounds.max, expected.max}}) {
            EXPECT_NEAR(got.x, want.x, 1e-6);
            EXPECT_NEAR(got.y, want.y, 1e-6);
            EXPECT_NEAR(got.z, want.z, 1e-6);
        }
        EXPECT_TRUE(Listing(world.Scratch().Path(), "trelva-3d-").empty());
    }
}

TEST_F(TinyModel, ArraysOfAnotherBandCountThanTheProjectsAreRefused)
{
    ASSERT_TRUE(manager->ImportIPFiles());
    world.Project().SetBands(3, 500, 630);  // two bands; the model has three
    ASSERT_EQ(world.Project().GetBandCount(), 2);
    EXPECT_FALSE(manager->InitProcessData(world.Base(), CVmSubsystemTable{"Cab-C"}));
    const std::string seat = GetSeatLocationKeyName(world.HbxProject());
    EXPECT_EQ(world.Base().FindSPL("Shaker", seat, "Cab-C"), nullptr);
    CVmUnfixVecFunc tl("TL", CVmSubsystemTable{"P1"}, 2);
    tl.SetAllValues(99.0);
    EXPECT_FALSE(manager->CalcGroupTL(tl, 0));
    EXPECT_EQ(tl.GetValues(), std::vector<double>(2, 99.0));
    EXPECT_EQ(world.Services().messages, (std::vector<std::string>{"ERR:initProcessData", "ERR:calcCavitySumTc"}));
}

TEST_F(TinyModel, LeakWidthsFromTheTrimDatabase)
{
    CVmUnfixVecFunc width("Leak Width", CVmSubsystemTable{"Panel_L<Seal_L>", "Panel_L<Other>"}, 3);
    width.SetAllValues(-1.0);
    ASSERT_TRUE(manager->GetLeakValues("Panel_L", width));
    const double expected[] = {0.001, 0.0009, 0.0008};
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(width.DataValue(b, 0), expected[b]);
        EXPECT_EQ(width.DataValue(b, 1), -1.0);
    }
    EXPECT_FALSE(manager->GetLeakValues("No Such Trim", width));
}

TEST_F(TinyModel, EditsChangeTheModelAsTheBandModelWouldAndKeepTheRoundTrip)
{
    ASSERT_TRUE(manager->ImportIPFiles());
    ASSERT_TRUE(manager->InitProcessData(world.Base(), CVmSubsystemTable{"Cab-C"}));
    manager->LoadAACLFData();
    CTRELVAProject& project = world.Project();
    const int n = project.GetCavityCount();
    EXPECT_LE(manager->GetAACLFCache().size(), static_cast<std::size_t>(n * (n - 1)));
    const TAG_SUBSYSTEM& cabin = *project.FindSubsystem("Cab-C", SUBSYSTEM_CAVITY);
    const TAG_SUBSYSTEM& out = *project.FindSubsystem("Out", SUBSYSTEM_CAVITY);
    CHBXManager::TAG_AACLFDATA* pair = manager->FindAACLFData(cabin, out);
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(manager->FindAACLFData(out, cabin), nullptr);
    EXPECT_EQ(pair->massLaw->GetCavity(0), "Cab-C");
    std::vector<double> spl = ExpectRoundTrip("as loaded");
    auto changed = [&](const char* what, int band) {
        const std::vector<double> now = ExpectRoundTrip(what);
        EXPECT_NE(now[static_cast<std::size_t>(band)], spl[static_cast<std::size_t>(band)]) << what;
        spl = now;
    };
    manager->MapCavityPairs();
    EXPECT_EQ(pair->modelA, manager->GetModelSubsystemIndex("Cab-C-"));
    EXPECT_EQ(pair->modelB, manager->GetModelSubsystemIndex("Out-"));

    // Group TL +3 dB on P1 in band 1: the (Cab-C, Out) mass-law CLF of both
    // panels grows by 10^0.3, the pair's matrix entry follows the cache, and
    // the panels' entries with the C cavity grow by the same energy factor.
    const double k = std::pow(10.0, 0.3);
    const double massLaw = pair->massLaw->DataValue(1, pair->massLaw->GetIndex("Panel_L"));
    const double panelCabin = Eta(1, "Cab-C-", "Panel_L-F");
    const double panelOut = Eta(1, "Out-", "Panel_L-F");
    double applied = 0;
    ASSERT_TRUE(manager->AdjustGroupTL(applied, 1, *project.GetPart(0), 3.0, false));
    EXPECT_EQ(applied, 3.0);
    EXPECT_DOUBLE_EQ(pair->massLaw->DataValue(1, pair->massLaw->GetIndex("Panel_L")), massLaw * k);
    EXPECT_EQ(pair->modified[1], 1);
    EXPECT_DOUBLE_EQ(Eta(1, "Cab-C-", "Panel_L-F"), panelCabin * k);
    EXPECT_EQ(Eta(1, "Out-", "Panel_L-F"), panelOut);
    const double total = pair->massLaw->GetTotal(1) + (pair->leak ? pair->leak->GetTotal(1) : 0.0);
    CHBXHSEAData hsea;
    ASSERT_TRUE(manager->GetHSEAData(&hsea));
    CVmCOM_VecFunc density;
    ASSERT_TRUE(hsea.GetModalDensityData(&density));
    EXPECT_DOUBLE_EQ(Eta(1, "Out-", "Cab-C-"), -total * density.GetValue(1, density.GetColumnIndex("Cab-C-")));
    changed("after a group TL change", 1);

    // Pair TL change given as (Out, Cab-C): a still goes to the face's first
    // cavity (Cab-C) and b to its second (Out); the mass-law CLF of both
    // directions takes a + b.
    const TAG_CAVITYFACE& panelFace = *project.FindCavityFace(project.FindSubsystemIndex("Panel_L", SUBSYSTEM_PLATE));
    ASSERT_EQ(project.GetCavity(panelFace.cavity), &cabin);
    ASSERT_EQ(project.GetCavity(panelFace.cavity2), &out);
    const CHBXManager::TAG_AACLFDATA* back = manager->FindAACLFData(out, cabin);
    const double pairBefore[] = {Eta(0, "Cab-C-", "Panel_L-F"), Eta(0, "Panel_L-F", "Cab-C-"),
                                 Eta(0, "Out-", "Panel_L-F"), Eta(0, "Panel_L-F", "Out-")};
    const double massLawThere = pair->massLaw->DataValue(0, pair->massLaw->GetIndex("Panel_L"));
    const double massLawBack = back->massLaw->DataValue(0, back->massLaw->GetIndex("Panel_L"));
    double a = 0, b = 0;
    ASSERT_TRUE(manager->AdjustPairTL(a, b, 0, project.FindSubsystemIndex("Out", SUBSYSTEM_CAVITY),
                                      project.FindSubsystemIndex("Cab-C", SUBSYSTEM_CAVITY), *project.GetPart(0), -2.0,
                                      1.0, true));
    EXPECT_EQ(a, -2.0);
    EXPECT_EQ(b, 1.0);
    const double ka = std::pow(10.0, -0.2), kb = std::pow(10.0, 0.1);
    EXPECT_DOUBLE_EQ(Eta(0, "Cab-C-", "Panel_L-F"), pairBefore[0] * ka);
    EXPECT_DOUBLE_EQ(Eta(0, "Panel_L-F", "Cab-C-"), pairBefore[1] * ka);
    EXPECT_DOUBLE_EQ(Eta(0, "Out-", "Panel_L-F"), pairBefore[2] * kb);
    EXPECT_DOUBLE_EQ(Eta(0, "Panel_L-F", "Out-"), pairBefore[3] * kb);
    EXPECT_DOUBLE_EQ(pair->massLaw->DataValue(0, pair->massLaw->GetIndex("Panel_L")), massLawThere * ka * kb);
    EXPECT_DOUBLE_EQ(back->massLaw->DataValue(0, back->massLaw->GetIndex("Panel_L")), massLawBack * ka * kb);
    changed("after a pair TL change", 0);

    // The modeller's matrix is addressed by the record's name, never by its
    // in-memory index (which is the reduced table's and may differ).
    TAG_SUBSYSTEM& floor = *project.FindSubsystem("Floor", SUBSYSTEM_PLATE);
    floor.hseaIndex = 0;
    const double damping = Eta(2, "Floor-F", "Floor-F");
    const double first = Eta(2, "Panel_L-F", "Panel_L-F");
    ASSERT_TRUE(manager->ScaleDLF(2, floor, 1.5));
    EXPECT_DOUBLE_EQ(Eta(2, "Floor-F", "Floor-F"), damping * 1.5);
    EXPECT_EQ(Eta(2, "Panel_L-F", "Panel_L-F"), first);
    changed("after a damping change", 2);

    const TAG_LEAK& seal = *project.GetLeak(project.FindLeakIndex("Seal_L"));
    EXPECT_TRUE(manager->AdjustLeak(0, seal, cabin, out, 0.001, 0.002, true));
    EXPECT_TRUE(manager->AdjustLeak(0, seal, out, cabin, 0.001, 0.002, true));
    EXPECT_FALSE(manager->AdjustLeak(0, seal, cabin, out, 0.001, 0.0, true));
    changed("after a leak change", 0);

    ASSERT_TRUE(manager->ScaleJunctionCLF(1, floor, *project.FindSubsystem("Panel_L", SUBSYSTEM_PLATE), 2.0));
    changed("after a junction change", 1);
}

TEST_F(TinyModel, ADampingFallStopsAtTheEdgeTheGlobalClfsCounted)
{
    // Floor's column of the whole network: its entries and what its global
    // CLFs (to Panel_L at the top level, to Panel_R in the common group) add.
    // Damping cut to none stops where the column sums to 1 % of the diagonal;
    // a further fall changes nothing; both are told. Without the global CLFs
    // counted the fall stopped where the loss-factor matrix alone kept 1 %,
    // and the column of every solve matrix summed below zero.
    ASSERT_TRUE(manager->ImportIPFiles());
    ASSERT_TRUE(manager->LoadHSEAModel());
    CTRELVAProject& project = world.Project();
    const TAG_SUBSYSTEM& floor = *project.FindSubsystem("Floor", SUBSYSTEM_PLATE);
    const int band = 1;
    std::vector<double> global;
    manager->GetHSEAModelData()->GetGlobalClfColumnSums(band, global);
    const double floorGlobal = global.at(static_cast<std::size_t>(floor.hseaIndex));
    ASSERT_LT(floorGlobal, 0.0);
    const CVmSubsystemTable& table = manager->GetHSEAModelData()->GetSubsystemTable();
    const auto columnSum = [&] {
        double sum = floorGlobal;
        for (int r = 0; r < table.GetCount(); ++r) sum += Eta(band, table.At(r), "Floor-F");
        return sum;
    };
    ASSERT_GT(columnSum(), 0.0);
    manager->ForgetEdits();
    double edge = 0.0, applied = 0.0;
    ASSERT_TRUE(manager->GetEdgeDampingFactor(band, floor, 0.0, edge));
    EXPECT_GT(edge, 0.0);
    EXPECT_LT(edge, 1.0);
    const double diagonal = Eta(band, "Floor-F", "Floor-F");
    ASSERT_TRUE(manager->ScaleDLF(band, floor, 0.0, &applied));
    EXPECT_EQ(applied, edge);
    EXPECT_DOUBLE_EQ(Eta(band, "Floor-F", "Floor-F"), diagonal * edge);
    EXPECT_NEAR(columnSum(), 0.01 * Eta(band, "Floor-F", "Floor-F"), 1e-12 * diagonal);
    ASSERT_TRUE(manager->ScaleDLF(band, floor, 0.5, &applied));
    EXPECT_EQ(applied, 1.0);
    const std::vector<std::pair<int, std::string>> capped{{band, "Floor-F"}, {band, "Floor-F"}};
    EXPECT_EQ(manager->TakeCappedColumns(), capped);
    ASSERT_TRUE(manager->ScaleDLF(band, floor, 2.0, &applied));
    EXPECT_EQ(applied, 2.0);
    EXPECT_TRUE(manager->TakeCappedColumns().empty());

    // The global CLFs cannot be read: the edit that needs them fails.
    manager->ForgetEdits();
    world.Services().messages.clear();
    ScopedFaults faults("ExportHSEAModel=false");
    EXPECT_FALSE(manager->ScaleDLF(band, floor, 0.1));
    EXPECT_EQ(world.Services().messages,
              std::vector<std::string>{"ERR:scaleDLF\nthe global CLFs of the model cannot be read"});
}

TEST_F(TinyModel, EditsRememberTheBaseValuesOfWhatTheyChange)
{
    // The band models of a calculation start from the base model: every
    // entry the edits change is remembered with its value before the first
    // change since ForgetEdits, and the cavity pairs keep their CLFs as the
    // modeller gave them.
    ASSERT_TRUE(manager->ImportIPFiles());
    ASSERT_TRUE(manager->LoadHSEAModel());
    manager->LoadAACLFData();
    manager->ForgetEdits();
    CTRELVAProject& project = world.Project();
    const TAG_SUBSYSTEM& cabin = *project.FindSubsystem("Cab-C", SUBSYSTEM_CAVITY);
    const TAG_SUBSYSTEM& out = *project.FindSubsystem("Out", SUBSYSTEM_CAVITY);
    const CHBXManager::TAG_AACLFDATA* pair = manager->FindAACLFData(cabin, out);
    ASSERT_NE(pair, nullptr);
    const int column = pair->massLaw->GetIndex("Panel_L");
    const double massLaw = pair->massLaw->DataValue(1, column);
    const CVmSubsystemTable& table = manager->GetHSEAModelData()->GetSubsystemTable();
    std::map<std::pair<std::string, std::string>, double> before;
    for (int r = 0; r < table.GetCount(); ++r)
        for (int c = 0; c < table.GetCount(); ++c) before[{table.At(r), table.At(c)}] = Eta(1, table.At(r), table.At(c));

    double applied = 0;
    ASSERT_TRUE(manager->AdjustGroupTL(applied, 1, *project.GetPart(0), 3.0, true));
    ASSERT_TRUE(manager->AdjustGroupTL(applied, 1, *project.GetPart(0), 4.0, true));
    ASSERT_TRUE(manager->ScaleDLF(1, cabin, 1.5));
    EXPECT_NE(pair->massLaw->DataValue(1, column), massLaw);
    EXPECT_EQ(pair->unscaledMassLaw.at(1).at(static_cast<std::size_t>(column)), massLaw);

    std::vector<CHBXManager::UneditedEntry> unedited;
    manager->GetUneditedEntries(1, unedited);
    std::set<std::pair<std::string, std::string>> listed;
    for (const auto& e : unedited) {
        const std::pair<std::string, std::string> at{table.At(e.row), table.At(e.column)};
        listed.insert(at);
        EXPECT_EQ(e.value, before.at(at)) << at.first << " / " << at.second;
    }
    int changed = 0;
    for (const auto& [at, value] : before)
        if (Eta(1, at.first, at.second) != value) {
            ++changed;
            EXPECT_TRUE(listed.count(at)) << at.first << " / " << at.second << " changed unlisted";
        }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(static_cast<int>(unedited.size()), changed);
    manager->GetUneditedEntries(0, unedited);
    EXPECT_TRUE(unedited.empty());
    manager->ForgetEdits();
    manager->GetUneditedEntries(1, unedited);
    EXPECT_TRUE(unedited.empty());
}

TEST_F(TinyModel, LeakCachedWithoutScalingWhenTheFlagIsOff)
{
    ASSERT_TRUE(manager->ImportIPFiles());
    manager->SetScaleLeakCLF(false);
    manager->LoadAACLFData();
    const CTRELVAProject& project = world.Project();
    const TAG_SUBSYSTEM& cabin = *project.FindSubsystem("Cab-C", SUBSYSTEM_CAVITY);
    const TAG_SUBSYSTEM& out = *project.FindSubsystem("Out", SUBSYSTEM_CAVITY);
    CHBXManager::TAG_AACLFDATA* pair = manager->FindAACLFData(cabin, out);
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->leak, nullptr);
    const std::vector<double> leaks = pair->leak->GetValues();
    double applied = 0;
    ASSERT_TRUE(manager->AdjustGroupTL(applied, 0, *project.GetPart(0), 3.0, true));
    EXPECT_EQ(pair->leak->GetValues(), leaks);
    manager->SetScaleLeakCLF(true);
    ASSERT_TRUE(manager->AdjustGroupTL(applied, 0, *project.GetPart(0), 3.0, true));
    EXPECT_NE(pair->leak->GetValues(), leaks);
}

TEST_F(TinyModel, LeakChangeThatCannotBeMadeChangesNothing)
{
    ASSERT_TRUE(manager->ImportIPFiles());
    manager->LoadAACLFData();
    const CTRELVAProject& project = world.Project();
    const TAG_SUBSYSTEM& cabin = *project.FindSubsystem("Cab-C", SUBSYSTEM_CAVITY);
    const TAG_SUBSYSTEM& out = *project.FindSubsystem("Out", SUBSYSTEM_CAVITY);
    const CHBXManager::TAG_AACLFDATA* pair = manager->FindAACLFData(cabin, out);
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->leak, nullptr);
    const TAG_LEAK& seal = *project.GetLeak(project.FindLeakIndex("Seal_L"));
    TAG_LEAK unknown = seal;
    unknown.name = "Nowhere";
    struct Case {
        const char* name;
        const TAG_LEAK& leak;
        double w1, w2;
    };
    const Case cases[] = {
        {"no column in the pair's leak CLF", unknown, 0.001, 0.002},
        {"width from 0", seal, 0.0, 0.002},
        {"width to 0", seal, 0.001, 0.0},
    };
    const std::vector<double> leaks = pair->leak->GetValues();
    const double entry = Eta(1, "Out-", "Cab-C-");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(manager->AdjustLeak(1, c.leak, cabin, out, c.w1, c.w2, true));
        EXPECT_EQ(pair->leak->GetValues(), leaks);
        EXPECT_EQ(Eta(1, "Out-", "Cab-C-"), entry);
    }
    // The same change with both widths set scales the leak column by
    // (tau2 w2) / (tau1 w1) and rewrites the pair's entry.
    EXPECT_TRUE(manager->AdjustLeak(1, seal, cabin, out, 0.001, 0.002, true));
    EXPECT_NE(pair->leak->GetValues(), leaks);
    EXPECT_NE(Eta(1, "Out-", "Cab-C-"), entry);
}

}  // namespace
