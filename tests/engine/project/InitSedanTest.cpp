// The road of a new project on the sample vehicle through the real SEA
// modeller process: both seat models with their input powers and the front
// cabin as target cavity are initialised, saved, reloaded and checked against
// the modeller's own model data; faults injected into the modeller end the
// road with their message and change no file.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "ProjectManagerFixture.h"
#include "SedanWorld.h"
#include "engine/clients/ClientServices.h"
#include "engine/project/CProjectManager.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/ProjectFile.h"
#include "platform/automation/CreateObject.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/model3d/CModelData.h"
#include "servers/hbx/HbxDocument.h"
#include "servers/hbx/SeaNetwork.h"
#include "servers/hbx/Solver.h"
#include "TestEnv.h"

namespace projecttest {
namespace {

namespace fs = std::filesystem;

class InitSedanTest : public SedanTest {
 protected:
  void SetUp() override {
    SedanTest::SetUp();
    projectFile = TempPath("Sedan.trv");
    services.documentPath = projectFile;
    project = MakeSedanProject(dir);
    services.mainProject = project.get();
    // The configuration's OK saves the project before it is initialised.
    model::SaveProjectFile(projectFile, *project);
  }

  std::string projectFile;
  std::unique_ptr<CTRELVAProject> project;
};

// The modeller's own view of a working copy's model 0.
struct ModellerView {
  explicit ModellerView(const std::string& path) { doc.open(path); }
  const hbx::Model& Model() const { return doc.model(0); }
  hbx::HbxDocument doc;
};

// The part TL from the modeller's face TLs: per plate the transmission
// towards its first cavity, its second one or their mean (both of one kind,
// "-C" or not), area-weighted over the part's plates.
double IndependentPartTL(const hbx::HbxDocument& doc, const hbx::PartsGroup& group, std::size_t band) {
  const hbx::Model& m = doc.model(0);
  const hbx::SeaNetwork& net = doc.network(0);
  const hbx::BandNetwork& b = doc.band(0, static_cast<int>(band));
  auto tau = [&](const std::string& plate, const std::string& cavity) {
    for (const auto& term : b.cavityFaces.at(net.cavityEntry(cavity))) {
      std::string name = term.plate;
      if (name.size() > 2 && name.compare(name.size() - 2, 2, "-F") == 0) name.resize(name.size() - 2);
      if (name == plate) return std::pow(10.0, -0.1 * term.transmissionLoss);
    }
    ADD_FAILURE() << plate << " does not face " << cavity;
    return 0.0;
  };
  auto isC = [](const std::string& name) { return name.find("-C") != std::string::npos; };
  double sum = 0.0, area = 0.0;
  for (const std::string& plateName : group.plates) {
    const hbx::Plate* plate = nullptr;
    for (const hbx::Plate& p : m.plates)
      if (p.name == plateName) plate = &p;
    area += plate->area;
    std::vector<std::string> cavities;  // in the model's cavity order
    for (const hbx::Cavity& c : m.cavities)
      for (const hbx::Face& f : plate->faces)
        if (f.cavity == c.name && std::find(cavities.begin(), cavities.end(), c.name) == cavities.end())
          cavities.push_back(c.name);
    if (cavities.empty()) continue;
    const std::string c1 = cavities.front();
    const std::string c2 = cavities.size() > 1 ? cavities.back() : std::string();
    if (!c2.empty() && isC(c1) == isC(c2))
      sum += 0.5 * (tau(plateName, c1) + tau(plateName, c2)) * plate->area;
    else if (isC(c1) || c2.empty())
      sum += tau(plateName, c1) * plate->area;
    else
      sum += tau(plateName, c2) * plate->area;
  }
  return -10.0 * std::log10(sum / area);
}

TEST_F(InitSedanTest, TheSampleBecomesAnInitialisedSavedAndReloadableProject) {
  // The shared world is initialised through this test's services.
  const fs::path world = InitialisedSedan(services);
  EXPECT_TRUE(services.messages.empty()) << ::testing::PrintToString(services.messages);
  EXPECT_EQ(projectServices.waitDepth, 0);
  EXPECT_EQ(windows.GetProgress(), nullptr);  // closed on the way out
  const fs::path sample = testenv::SourceDir() / "samples" / "sedan";
  EXPECT_EQ(ReadFile((world / "models" / "SedanFront.hbx").string()), ReadFile((sample / "SedanFront.hbx").string()));
  ASSERT_TRUE(fs::exists(world / "[TRELVA]SedanFront.hbx"));
  ASSERT_TRUE(fs::exists(world / "[TRELVA]SedanRear.hbx"));

  // Every member the initialisation sent is one the modeller knows.
  const std::string calls = ReadFile((world / "hbx-calls.log").string());
  EXPECT_NE(calls.find("ImportInputPowerFile"), std::string::npos);
  EXPECT_EQ(calls.find("UNKNOWN"), std::string::npos)
      << calls.substr(calls.find("UNKNOWN"), 200);

  const std::unique_ptr<CTRELVAProject> loaded = model::LoadProjectFile((world / "Sedan.trv").string()).project;
  ASSERT_TRUE(loaded);
  CTRELVAProject& p = *loaded;
  services.mainProject = loaded.get();
  services.documentPath = (world / "Sedan.trv").string();
  ModellerView rear((world / "[TRELVA]SedanRear.hbx").string());  // the last HBX project supplies the model
  const hbx::Model& m = rear.Model();

  // The progress window: range input-power files + 9, one bar step per solve and
  // per result step, the step lines in the order of the road, the project lines
  // of both HBX projects and of the model information.
  const ScriptedProgress::Record& shown = InitialisationProgress();
  EXPECT_EQ(shown.lower, 0);
  EXPECT_EQ(shown.upper, 4 + 9);
  EXPECT_EQ(shown.steps, 4 + 8);
  EXPECT_EQ(shown.stepLines,
            (std::vector<std::string>{"Initializing HBX Project File [S2133]...",
                                      "Initializing HBX Project File [S2153]...",
                                      "Calculating Initial TL of Each Part...",
                                      "Calculating Initial Alpha of Each Cavity...",
                                      "Calculating Initial IL of Each Cavity...",
                                      "Importing leak width...",
                                      "Importing Plate Connection Information...",
                                      "Importing Plate ASEA IDLFs...",
                                      "Importing Plate HSEA TDLFs...",
                                      "Importing ST(IN)->Plate GCLFs..."}));
  EXPECT_EQ(shown.projectLines,
            (std::vector<std::string>{p.GetHbxProjectGroup()->GetProject(0)->GetName(),
                                      p.GetHbxProjectGroup()->GetProject(1)->GetName(),
                                      "Importing HBX Model Info..."}));
  EXPECT_EQ(shown.cancelsReported, 0);

  // Bands.
  ASSERT_EQ(p.GetBandCount(), static_cast<int>(m.frequencies.size()));
  for (int band = 0; band < p.GetBandCount(); ++band)
    EXPECT_NEAR(p.GetFrequency(band), m.frequencies[static_cast<std::size_t>(band)], 1e-6);

  // Records against the model the generator wrote.
  std::size_t facing = 0, slits = 0;
  for (const hbx::Plate& plate : m.plates) facing += plate.faces.empty() ? 0 : 1;
  for (const hbx::Trim& trim : m.trims)
    for (const hbx::Leak& leak : trim.leaks) slits += leak.type == 0 ? 1 : 0;
  EXPECT_EQ(p.GetPlateCount(), static_cast<int>(m.plates.size()));
  EXPECT_EQ(p.GetCavityCount(), static_cast<int>(m.cavities.size()));
  EXPECT_EQ(p.GetCavityFaceCount(), static_cast<int>(facing));
  EXPECT_EQ(p.GetPartCount(), static_cast<int>(m.partsGroups.size()));
  EXPECT_EQ(p.GetLeakCount(), static_cast<int>(slits));
  EXPECT_GT(slits, 0u);
  for (int i = 1; i < p.GetPartCount(); ++i)
    EXPECT_LE(p.GetPart(i - 1)->name, p.GetPart(i)->name);
  std::vector<int> targets;
  ASSERT_EQ(p.GetTargetCavities(targets), 1);
  EXPECT_EQ(p.GetCavity(targets[0])->name, kTarget);
  EXPECT_EQ(p.GetStage(), STAGE_IMPORTED);
  std::vector<int> inputs;
  EXPECT_GT(CProjectManager(&p).GetInputPlates(inputs), 0);
  EXPECT_EQ(p.m_PlateConnections.size(), m.plates.size());
  EXPECT_NE(p.FindOneChild(ET_CMODELDATA), nullptr);

  // Connections: the first type the modeller gives for each ordered pair of
  // plates, row "to", column "from"; the server answers the first junction
  // between the two names.
  for (int i = 0; i < p.GetPlateCount(); ++i) {
    for (int j = 0; j < p.GetPlateCount(); ++j) {
      int expected = 0;
      for (const hbx::Junction& junction : m.junctions) {
        const std::string& a = p.GetPlate(i)->name;
        const std::string& b = p.GetPlate(j)->name;
        if (i != j && expected == 0 && ((junction.a == a && junction.b == b) || (junction.a == b && junction.b == a)))
          expected = junction.oneWay ? 2 : 1;
      }
      EXPECT_EQ(p.m_PlateConnections[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)], expected)
          << p.GetPlate(i)->name << " -> " << p.GetPlate(j)->name;
    }
  }

  // Configurations: Engine is shared by both seats.
  const CIPConfigGroup* configs = p.GetIPConfigGroup();
  ASSERT_EQ(configs->GetConfigCount(), 3);
  EXPECT_EQ(configs->FindConfig("Engine")->GetProjectCount(), 2);

  CProcess* base = p.GetProcess(PROC_BASE);
  // TL of the parts against the modeller's face TLs.
  const CVmUnfixVecFunc* tl = base->FindTL();
  ASSERT_NE(tl, nullptr);
  int checked = 0;
  for (const hbx::PartsGroup& group : m.partsGroups) {
    const int part = p.FindPartIndex(group.no);
    ASSERT_GE(part, 0);
    if (group.plates.empty()) continue;
    for (std::size_t band : {std::size_t{0}, m.frequencies.size() / 2, m.frequencies.size() - 1})
      EXPECT_NEAR(tl->DataValue(static_cast<int>(band), part), IndependentPartTL(rear.doc, group, band), 1e-9)
          << group.no << " " << group.name << " band " << band;
    ++checked;
  }
  EXPECT_GT(checked, 3);

  // Absorption of the cabins: face absorption over the plates' areas, per
  // the cavity's surface area.
  const CVmUnfixVecFunc* alpha = base->FindAlpha();
  ASSERT_NE(alpha, nullptr);
  for (const char* cabin : {"Front Cabin-C", "Rear Cabin-C"}) {
    const int c = p.FindSubsystemIndex(cabin, SUBSYSTEM_CAVITY);
    ASSERT_GE(c, 0);
    const hbx::Cavity* cavity = nullptr;
    for (const hbx::Cavity& k : m.cavities)
      if (k.name == cabin) cavity = &k;
    for (int band = 0; band < p.GetBandCount(); ++band) {
      double absorption = 0.0;
      for (const auto& term : rear.doc.band(0, band).cavityFaces.at(rear.doc.network(0).cavityEntry(cabin))) {
        std::string name = term.plate;
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "-F") == 0) name.resize(name.size() - 2);
        for (const hbx::Plate& plate : m.plates)
          if (plate.name == name) absorption += term.absorption * plate.area;
      }
      EXPECT_NEAR(alpha->DataValue(band, c), absorption / cavity->surfaceArea, 1e-12) << cabin << " band " << band;
    }
  }

  // Leak widths per band as the trims give them; damping and the source plates' coupling.
  const CVmUnfixVecFunc* width = base->FindLeakWidth();
  ASSERT_NE(width, nullptr);
  ASSERT_EQ(width->GetSubsystemCount(), p.GetLeakCount());
  for (const hbx::Trim& trim : m.trims) {
    for (const hbx::Leak& leak : trim.leaks) {
      if (leak.type != 0) continue;
      int index = -1;
      for (int k = 0; k < p.GetLeakCount(); ++k)
        if (p.GetLeak(k)->name == leak.name && p.GetPlate(p.GetLeak(k)->plate)->name == trim.plate) index = k;
      ASSERT_GE(index, 0) << trim.plate << " " << leak.name;
      for (int band = 0; band < p.GetBandCount(); ++band)
        EXPECT_EQ(width->DataValue(band, index), leak.widthAt(static_cast<std::size_t>(band)));
    }
  }
  const CVmUnfixVecFunc* idlf = base->FindPlateIDLF();
  const CVmUnfixVecFunc* tdlf = base->FindPlateTDLF();
  ASSERT_TRUE(idlf && tdlf);
  for (int plate = 0; plate < p.GetPlateCount(); ++plate) {
    EXPECT_GT(idlf->DataValue(0, plate), 0.0);
    EXPECT_GT(tdlf->DataValue(0, plate), idlf->DataValue(0, plate));  // couplings out add to the own loss
  }
  for (int source : inputs) {
    const CVmUnfixVecFunc* gclf = base->FindSipPlateGCLF(p.GetPlate(source)->name);
    ASSERT_NE(gclf, nullptr);
    double sum = 0.0;
    for (int plate = 0; plate < p.GetPlateCount(); ++plate) sum += gclf->DataValue(0, plate);
    EXPECT_GT(sum, 0.0) << p.GetPlate(source)->name;
  }

  // Base SPL: the modeller's, in a realistic range; the Target starts from it;
  // the parts' shares add up to it.
  const std::map<std::string, std::pair<const char*, const char*>> solves = {
      {"Engine", {"SedanFront.hbx", "Front Seat"}}, {"Road", {"SedanFront.hbx", "Front Seat"}},
      {"Wind", {"SedanRear.hbx", "Rear Seat"}}};
  for (const auto& [ip, where] : solves) {
    SCOPED_TRACE(ip);
    ModellerView view((world / (std::string("[TRELVA]") + where.first)).string());
    const hbx::SolveResult result = view.doc.solve(0, ip);
    const int entry = view.doc.network(0).cavityEntry(kTarget);
    const hbx::Cavity* cavity = nullptr;
    for (const hbx::Cavity& k : view.Model().cavities)
      if (k.name == kTarget) cavity = &k;
    const CVmFunc* spl = base->FindSPL(ip, where.second, kTarget);
    const CVmFunc* target = p.GetProcess(PROC_TARGET)->FindSPL(ip, where.second, kTarget);
    const CVmUnfixVecFunc* parts = base->FindPartsSPL(ip, where.second, kTarget);
    ASSERT_TRUE(spl && target && parts);
    for (int band = 0; band < p.GetBandCount(); ++band) {
      const auto b = static_cast<std::size_t>(band);
      const double expected = hbx::soundPressureLevel(view.doc.band(0, band).modalDensity[static_cast<std::size_t>(entry)],
                                                      result.modalEnergy[b][static_cast<std::size_t>(entry)],
                                                      cavity->volume);
      EXPECT_NEAR(spl->DataValue(band), expected, 1e-9);
      EXPECT_GT(spl->DataValue(band), 20.0);
      EXPECT_LT(spl->DataValue(band), 120.0);
      EXPECT_EQ(target->DataValue(band), spl->DataValue(band));
      double energy = 0.0;
      for (int part = 0; part < p.GetPartCount(); ++part) energy += std::pow(10.0, 0.1 * parts->DataValue(band, part));
      EXPECT_NEAR(10.0 * std::log10(energy), spl->DataValue(band), 1e-9);
    }
  }
  EXPECT_EQ(base->FindSPL("Wind", "Front Seat", kTarget), nullptr);

  // The text files read back what they wrote.
  CProjectManager reloaded(&p);
  for (int part = 0; part < p.GetPartCount(); part += 2) p.GetPart(part)->calcFlag = 1;
  p.GetPartsWeight()->DataValue(3, 2) = 0.37;
  auto writeAll = [&](const std::string& prefix) {
    EXPECT_EQ(reloaded.WritePartsListFile(TempPath(prefix + "PartsList.txt")), 1);
    EXPECT_EQ(reloaded.WriteCalcPartsListFile(TempPath(prefix + "CalcPartsList.txt")), 1);
    EXPECT_EQ(reloaded.WritePartsWeightFile(TempPath(prefix + "PartsWeight.txt")), 1);
    EXPECT_EQ(reloaded.WriteLeakWeightFile(TempPath(prefix + "LeakWeight.txt")), 1);
    EXPECT_EQ(reloaded.WriteTargetCavityWeightFile(TempPath(prefix + "TargetCavityWeight.txt")), 1);
  };
  writeAll("a-");
  services.messages.clear();
  EXPECT_EQ(reloaded.ReadPartsListFile(TempPath("a-PartsList.txt")), 1);
  EXPECT_EQ(reloaded.ReadCalcPartsListFile(TempPath("a-CalcPartsList.txt")), 1);
  EXPECT_EQ(reloaded.ReadPartsWeightFile(TempPath("a-PartsWeight.txt")), 1);
  EXPECT_EQ(reloaded.ReadLeakWeightFile(TempPath("a-LeakWeight.txt")), 1);
  EXPECT_EQ(reloaded.ReadTargetCavityWeightFile(TempPath("a-TargetCavityWeight.txt")), 1);
  // The program's own files read as they stand; the calculation parts list,
  // read after the parts list has selected every part, names those it
  // deselects.
  std::string deselected;
  int count = 0;
  for (int part = 1; part < p.GetPartCount(); part += 2, ++count)
    deselected += (deselected.empty() ? "" : ", ") + p.GetPart(part)->id;
  EXPECT_EQ(services.messages, (std::vector<std::string>{TempPath("a-CalcPartsList.txt") + ":\n" +
                                                         std::to_string(count) + " deselected: " + deselected}));
  writeAll("b-");
  for (const char* name : {"CalcPartsList.txt", "PartsWeight.txt", "LeakWeight.txt", "TargetCavityWeight.txt"})
    EXPECT_EQ(ReadFile(TempPath(std::string("b-") + name)), ReadFile(TempPath(std::string("a-") + name))) << name;
  EXPECT_NE(ReadFile(TempPath("a-LeakWeight.txt")).find("<"), std::string::npos);
}

TEST_F(InitSedanTest, AFailingStepEndsTheRoadWithItsMessageAndLeavesTheFilesAsBefore) {
  struct Case {
    const char* fault;
    const char* message;  // the start of the step's message
  };
  const Case cases[] = {
      {"CavityIDlfData=error", "ERR:updateCavityFaceInfo\n"},
      {"IsInputSubsystem=error", "ERR:updateSubsystemInfo\n"},
      {"ExportASEAModel=false", "#2195"},
      {"Solve=error", "ERR:initProcessData"},
  };
  const std::string before = ReadFile(projectFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ::setenv("TRELVA_HBX_FAULT", c.fault, 1);
    services.messages.clear();
    CProjectManager manager;
    EXPECT_EQ(manager.InitProject(), 0);
    bool seen = false;
    for (const std::string& m : services.messages) seen = seen || m.rfind(c.message, 0) == 0;
    EXPECT_TRUE(seen) << ::testing::PrintToString(services.messages);
    std::vector<int> targets;
    EXPECT_EQ(project->GetTargetCavities(targets), 0);
    EXPECT_EQ(windows.GetProgress(), nullptr);
    EXPECT_EQ(projectServices.waitDepth, 0);
    EXPECT_EQ(ReadFile(projectFile), before);
  }
}

TEST_F(InitSedanTest, ATargetCavityThatIsNoCavityFailsAndIsNeverStored) {
  project->SetTargetCavityName("Front Cabin");
  CProjectManager manager;
  EXPECT_EQ(manager.InitProject(), 0);
  EXPECT_FALSE(services.messages.empty());
  std::vector<int> targets;
  EXPECT_EQ(project->GetTargetCavities(targets), 0);
}

TEST_F(InitSedanTest, ACancelDuringTheInitialTLIsReportedOnceAndFailsTheRoad) {
  ScriptedProgress cancelling("Calculating Initial TL of Each Part...", 0);
  model::SetProgressWindows(&cancelling);
  CHBXProjectGroup* group = project->GetHbxProjectGroup();
  group->DeleteChild(group->GetProject(0));  // one HBX project is enough here
  CProjectManager manager;
  EXPECT_EQ(manager.InitProject(), 0);
  model::SetProgressWindows(&windows);
  EXPECT_EQ(cancelling.record.cancelsReported, 1);
  EXPECT_EQ(cancelling.window, nullptr);
  EXPECT_GT(project->GetPartCount(), 0);  // what came before the cancel stays
  EXPECT_EQ(project->GetProcess(PROC_BASE)->FindTL(), nullptr);  // the step ended at its first check
  EXPECT_EQ(project->GetProcess(PROC_BASE)->FindAlpha(), nullptr);
  std::vector<int> targets;
  EXPECT_EQ(project->GetTargetCavities(targets), 0);
}

}  // namespace
}  // namespace projecttest
