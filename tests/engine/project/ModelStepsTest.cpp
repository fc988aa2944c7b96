// The steps of the initialisation and the updates that need no HBX server:
// parts SPL from power contributions, input-power configurations, face
// records, back cavities, the sorted part list and the working copies.

#include <cmath>
#include <filesystem>

#include "ProjectManagerFixture.h"
#include "engine/project/CProjectManager.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace projecttest {
namespace {

namespace fs = std::filesystem;
using Ints = std::vector<int>;

using ModelStepsTest = SmallProjectTest;

// Power reaching the cabin per band: columns of plates, a leak, a plate whose
// name merely begins with "Dash", and a plate of no part.
std::unique_ptr<CVmUnfixVecFunc> MakeContributions() {
  auto made = std::make_unique<CVmUnfixVecFunc>(
      "PC", CVmSubsystemTable{"Dash", "Dash<S1>", "Floor", "Roof", "Dashboard"}, 3);
  CVmUnfixVecFunc& pc = *made;
  const double rows[3][5] = {{1e-6, 1e-6, 2e-6, 4e-6, 8e-6},
                             {-1e-6, 0.0, 0.0, 5e-6, 5e-6},
                             {0.0, 0.0, 1e-6, 0.0, 0.0}};
  for (int band = 0; band < 3; ++band) {
    pc.SetDataIndex(band, 100.0 * (band + 1));
    for (int c = 0; c < 5; ++c) pc.DataValue(band, c) = rows[band][c];
  }
  return made;
}

TEST_F(ModelStepsTest, PartsSplIsTheCavityLevelScaledByEachPartsShareOfThePower) {
  const CProjectManager manager;
  const auto contributions = MakeContributions();
  const CVmUnfixVecFunc& pc = *contributions;
  const std::vector<double> dash = manager.CalcTotalPower(pc, "Dash");
  EXPECT_EQ(dash, (std::vector<double>{2e-6, 0.0, 0.0}));  // own and leak columns, positive only

  CVmFunc spl("SPL", 3);
  for (int band = 0; band < 3; ++band) {
    spl.DataValue(band) = 70.0;
    spl.SetDataIndex(band, 100.0 * (band + 1));
  }
  CVmUnfixVecFunc parts("Parts SPL", CVmSubsystemTable{"10 Insulator", "20 Carpet", "30 Empty"}, 3);
  parts.SetAllValues(5.0);
  manager.SumPartsContributions(parts, spl, pc);
  // Band 0: Insulator 4e-6 (Dash 2e-6 + Floor 2e-6), Carpet 2e-6; Floor counts
  // in both parts and twice in the total of 6e-6.
  EXPECT_NEAR(parts.DataValue(0, 0), 70.0 + 10.0 * std::log10(4.0 / 6.0), 1e-12);
  EXPECT_NEAR(parts.DataValue(0, 1), 70.0 + 10.0 * std::log10(2.0 / 6.0), 1e-12);
  EXPECT_EQ(parts.DataValue(0, 2), -307.0);  // a part without plates
  for (int part = 0; part < 3; ++part) EXPECT_EQ(parts.DataValue(1, part), -307.0);  // no power
  EXPECT_NEAR(parts.DataValue(2, 0), 70.0 - 10.0 * std::log10(2.0), 1e-12);
  EXPECT_NEAR(parts.DataValue(2, 1), 70.0 - 10.0 * std::log10(2.0), 1e-12);
  EXPECT_EQ(parts.DataIndex(2), 300.0);
}

TEST_F(ModelStepsTest, FunctionsOfOtherLengthsThanTheBandsAreNeverWrittenPast) {
  const CProjectManager manager;
  const auto contributions = MakeContributions();
  const CVmUnfixVecFunc& pc = *contributions;
  CVmFunc shortSpl("SPL", 2);
  shortSpl.DataValue(0) = 50.0;
  CVmUnfixVecFunc parts("Parts SPL", CVmSubsystemTable{"a", "b", "c"}, 3);
  manager.SumPartsContributions(parts, shortSpl, pc);
  EXPECT_NEAR(parts.DataValue(0, 0), 50.0 + 10.0 * std::log10(4.0 / 6.0), 1e-12);
  EXPECT_EQ(parts.DataValue(2, 0), -307.0);
  CVmUnfixVecFunc narrow("Parts SPL", CVmSubsystemTable{"a"}, 1);  // fewer rows and bands
  manager.SumPartsContributions(narrow, shortSpl, pc);
  EXPECT_NEAR(narrow.DataValue(0, 0), 50.0 + 10.0 * std::log10(4.0 / 6.0), 1e-12);
}

TEST_F(ModelStepsTest, PartsSplIsMadePerInputPowerSeatAndTargetCavityWhereTheSolveLeftLevels) {
  CHBXProject* a = project->GetHbxProjectGroup()->AddProject("/cars/A.hbx");
  a->SetSeatLocationNumber(1);
  a->SetInputPowerFiles({"/ip/Engine.txt", "/ip/Road.txt"});
  CProcess* base = project->GetProcess(PROC_BASE);
  CVmFunc* spl = base->FindOrCreateSPL("Engine", "Front Seat", "Cabin-C", 3);
  spl->SetAllValues(70.0);
  const auto contributions = MakeContributions();
  CVmUnfixVecFunc* pc = base->FindOrCreatePC("Engine", "Front Seat", "Cabin-C",
                                             contributions->GetSubsystemTable(), 3);
  for (int band = 0; band < 3; ++band)
    for (int c = 0; c < 5; ++c) pc->DataValue(band, c) = contributions->DataValue(band, c);
  // A parts SPL left from a list of two parts gets the three current rows.
  project->m_PartsGroups.pop_back();
  base->FindOrCreatePartsSPL("Engine", "Front Seat", "Cabin-C", project->m_PartsGroups, 3);
  project->AddPart({0, "30", "Empty", -1, {}, {}, {}});
  base->FindOrCreateSPL("Road", "Front Seat", "Cabin-C", 3);  // a level without contributions

  CProjectManager manager;
  ASSERT_EQ(manager.CalcPartsSPL(*base, CVmSubsystemTable{"Cabin-C", "Trunk"}), 1);
  const CVmUnfixVecFunc* parts = base->FindPartsSPL("Engine", "Front Seat", "Cabin-C");
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->GetSubsystemCount(), 3);
  EXPECT_NEAR(parts->DataValue(0, 0), 70.0 + 10.0 * std::log10(4.0 / 6.0), 1e-12);
  EXPECT_EQ(parts->DataValue(0, 2), -307.0);
  EXPECT_EQ(base->FindPartsSPL("Road", "Front Seat", "Cabin-C"), nullptr);
  EXPECT_EQ(base->FindPartsSPL("Engine", "Front Seat", "Trunk"), nullptr);
}

TEST_F(ModelStepsTest, InputPowerConfigurationsAreRebuiltFromTheFileTitles) {
  project->GetIPConfigGroup()->FindOrAddConfig("Old", 4);
  CHBXProjectGroup* group = project->GetHbxProjectGroup();
  group->AddProject("/cars/A.hbx")->SetInputPowerFiles({"/ip/Engine.txt", "/ip/Road.txt"});
  group->AddProject("/cars/B.hbx");  // no input powers
  group->AddProject("/cars/C.hbx")->SetInputPowerFiles({"/other/Engine.txt"});
  CProjectManager manager;
  ASSERT_EQ(manager.RebuildIPConfigs(), 1);
  const CIPConfigGroup* configs = project->GetIPConfigGroup();
  ASSERT_EQ(configs->GetConfigCount(), 2);
  const CIPConfig* engine = configs->GetConfig(0);
  EXPECT_EQ(engine->GetName(), "Engine");
  ASSERT_EQ(engine->GetProjectCount(), 2);
  EXPECT_EQ(engine->GetProjectIndex(0), 0);
  EXPECT_EQ(engine->GetProjectIndex(1), 2);
  EXPECT_EQ(engine->GetProjectWeight(1), 1.0);
  EXPECT_EQ(engine->GetBandCount(), 4);
  EXPECT_EQ(configs->GetConfig(1)->GetName(), "Road");
  EXPECT_EQ(configs->GetConfig(1)->GetProjectCount(), 1);
}

TEST_F(ModelStepsTest, FacesKeepTheFirstCavityAndTheLatestOtherOne) {
  project->m_CavityFaces.clear();
  CProjectManager manager;
  manager.AddCavityFaces(CVmSubsystemTable{"Dash", "Floor", "NoPlate", "Cabin-C"}, 0);
  manager.AddCavityFaces(CVmSubsystemTable{"Dash"}, 1);
  manager.AddCavityFaces(CVmSubsystemTable{"Dash", "Roof"}, 2);
  ASSERT_EQ(project->GetCavityFaceCount(), 3);
  const TAG_CAVITYFACE* dash = project->FindCavityFace(0);
  EXPECT_EQ(dash->cavity, 0);
  EXPECT_EQ(dash->cavity2, 2);
  EXPECT_EQ(project->FindCavityFace(1)->cavity2, -1);
  EXPECT_EQ(project->FindCavityFace(2)->cavity, 2);
  CVmSubsystemTable plates;
  manager.GetCavityFacePlates(2, plates);
  EXPECT_EQ(plates.Names(), (std::vector<std::string>{"Dash", "Roof"}));
}

TEST_F(ModelStepsTest, BackCavitiesComeFromThePlatesFacesAcrossTheFrontCavities) {
  const CProjectManager manager;
  struct Case {
    Ints plates;
    Ints front;
    Ints back;
  };
  // Faces: Dash Cabin-C/Engine, Floor Cabin-C/Trunk, Roof Cabin-C only; Motor none.
  const Case cases[] = {
      {{0, 1, 2, 3, 0}, {0}, {1, 2}},
      {{0}, {1}, {0}},
      {{2}, {0}, {}},
      {{0, 1}, {}, {}},
      {{0, 1}, {1, 2}, {0}},
  };
  for (const Case& c : cases) {
    TAG_PARTSGROUP part;
    part.plates = c.plates;
    part.frontCavities = c.front;
    part.backCavities = {9};
    manager.DeriveBackCavities(part);
    EXPECT_EQ(part.backCavities, c.back);
  }
}

TEST_F(ModelStepsTest, PartsAreInsertedByNameAndEqualNamesKeepTheirImportOrder) {
  project->m_PartsGroups.clear();
  CProjectManager manager;
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
           {"1", "Mat"}, {"2", "Carpet"}, {"3", "Mat"}, {"4", "dash"}, {"5", "Apron"}, {"6", "Mat"}}) {
    auto part = std::make_unique<TAG_PARTSGROUP>();
    part->id = id;
    part->name = name;
    manager.InsertPartSorted(std::move(part));
  }
  std::string ids;
  for (const auto& part : project->m_PartsGroups) ids += part->id;
  EXPECT_EQ(ids, "521364");
}

class WorkingCopyTest : public ModelStepsTest {
 protected:
  void SetUp() override {
    ModelStepsTest::SetUp();
    services.documentPath = TempPath("Car.trv");
    fs::create_directories(dir / "models");
    fs::create_directories(dir / "other");
  }
  CHBXProject* Add(const std::string& path) {
    return project->GetHbxProjectGroup()->AddProject(path);
  }
};

TEST_F(WorkingCopyTest, CopiesThatWouldReplaceAUsersFileOrEachOtherAreRefused) {
  CProjectManager manager;
  Add(TempPath("models/Front.hbx"));
  Add(TempPath("models/Rear.hbx"));
  EXPECT_EQ(manager.CheckWorkingCopies(), 1);
  EXPECT_TRUE(services.messages.empty());

  Add(TempPath("other/../other/Front.hbx"));
  EXPECT_EQ(manager.CheckWorkingCopies(), 0);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].find("same file name"), std::string::npos);

  project->GetHbxProjectGroup()->RemoveAllProjects();
  Add(TempPath("models/Rear.hbx"));
  Add(TempPath("[TRELVA]Rear.hbx"));  // the user's file sits where a copy would go
  EXPECT_EQ(manager.CheckWorkingCopies(), 0);
  EXPECT_NE(services.messages.back().find("[TRELVA]Rear.hbx"), std::string::npos);

  services.documentPath.clear();  // an untitled project has no directory for copies
  project->GetHbxProjectGroup()->RemoveAllProjects();
  Add(TempPath("models/Front.hbx"));
  EXPECT_EQ(manager.CheckWorkingCopies(), 0);
  EXPECT_EQ(services.messages.size(), 3u);
}

TEST_F(WorkingCopyTest, InitialisationRefusesCollidingCopiesBeforeWritingAnything) {
  Add(TempPath("models/Front.hbx"))->SetInputPowerFiles({TempPath("Engine.txt")});
  Add(TempPath("other/Front.hbx"));
  WriteFile(TempPath("models/Front.hbx"), "front");
  WriteFile(TempPath("other/Front.hbx"), "other");
  WriteFile(TempPath("[TRELVA]Front.hbx"), "old copy");
  CProjectManager manager;
  EXPECT_EQ(manager.InitProject(), 0);
  EXPECT_EQ(ReadFile(TempPath("[TRELVA]Front.hbx")), "old copy");
  EXPECT_EQ(windows.ProgressOpened(), 0);
  EXPECT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(project->GetBandCount(), 4);  // nothing imported
}

TEST_F(WorkingCopyTest, ACopyReplacesTheOlderOneOnlyWhenComplete) {
  CProjectManager manager;
  const std::string source = TempPath("models/Front.hbx");
  const std::string copy = TempPath("[TRELVA]Front.hbx");
  WriteFile(source, "new model");
  WriteFile(copy, "old model");
  EXPECT_EQ(manager.CopyToWorkingCopy(source, copy), 1);
  EXPECT_EQ(ReadFile(copy), "new model");
  EXPECT_FALSE(fs::exists(copy + ".part"));

  EXPECT_EQ(manager.CopyToWorkingCopy(TempPath("models/Gone.hbx"), copy), 0);
  EXPECT_EQ(ReadFile(copy), "new model");
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0], "Cannot copy [" + TempPath("models/Gone.hbx") + "] to [" + copy + "].");
  EXPECT_FALSE(fs::exists(copy + ".part"));
}

}  // namespace
}  // namespace projecttest
