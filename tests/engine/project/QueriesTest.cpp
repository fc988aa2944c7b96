// Leak, connection and pair queries, the name collections behind the 3D
// highlighting, and the weighted SPL difference the optimiser minimises.

#include <thread>

#include "ProjectManagerFixture.h"
#include "engine/project/CProjectManager.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "platform/elements/CVmFunc.h"

namespace projecttest {
namespace {

using Ints = std::vector<int>;
using Names = std::vector<std::string>;

using QueriesTest = SmallProjectTest;

TEST_F(QueriesTest, LeaksOfPlatesPartsAndTheirPairs) {
  const CProjectManager manager;
  Ints list{42};
  EXPECT_EQ(manager.GetLeaksOfPlate(0, list, 0), 3);
  EXPECT_EQ(list, (Ints{42, 0, 2}));
  EXPECT_EQ(manager.AddPlateLeaks(list, 1, 1), 1);
  EXPECT_EQ(list, (Ints{1}));
  EXPECT_EQ(manager.GetLeaksOfPartsGroup(0, list), 3);
  EXPECT_EQ(list, (Ints{0, 2, 1}));  // plate order, then leak order
  // The leak on the plate both parts hold is listed for both.
  EXPECT_EQ(manager.GetLeaksOfGroup(list, 1), 1);
  EXPECT_EQ(list, (Ints{1}));
  EXPECT_EQ(manager.GetLeaksOfGroup(list, 2), 0);
  EXPECT_EQ(manager.GetLeaksOfGroup(list, 9), 0);
  EXPECT_EQ(manager.GetLeakPlateIds(list), 2);
  EXPECT_EQ(list, (Ints{0, 1}));
  // ... but paired only with the first part.
  Ints leaks{5}, parts{5};
  EXPECT_EQ(manager.GetLeakGroupPairs(leaks, parts), 3);
  EXPECT_EQ(leaks, (Ints{0, 2, 1}));
  EXPECT_EQ(parts, (Ints{0, 0, 0}));
}

TEST_F(QueriesTest, ConnectedPlatesAndPlatePartPairs) {
  const CProjectManager manager;
  struct Case {
    int plate;
    int inputsOnly;
    Ints expected;
  };
  const Case cases[] = {
      {0, 0, {1, 3}}, {0, 1, {3}}, {1, 0, {0, 4}}, {1, 1, {4}}, {2, 0, {}}, {7, 0, {}}, {-1, 0, {}}};
  for (const Case& c : cases) {
    Ints list;
    manager.GetConnectedPlates(c.plate, list, c.inputsOnly);
    EXPECT_EQ(list, c.expected) << "plate " << c.plate << " inputs only " << c.inputsOnly;
  }
  Ints list{3};
  EXPECT_EQ(manager.GetConnectedPlatesOfGroup(0, list), 2);  // not emptied, 3 not repeated
  EXPECT_EQ(list, (Ints{3, 4}));
  Ints inputs;
  EXPECT_EQ(manager.GetInputPlates(inputs), 2);
  EXPECT_EQ(inputs, (Ints{3, 4}));

  Ints plates, parts;
  EXPECT_EQ(manager.GetPlateGroupPairs(plates, parts, 0), 3);
  EXPECT_EQ(plates, (Ints{3, 4, 4}));
  EXPECT_EQ(parts, (Ints{0, 0, 1}));
  project->GetPart(1)->calcFlag = 0;
  EXPECT_EQ(manager.GetPlateGroupPairs(plates, parts, 0), 2);
  EXPECT_EQ(manager.GetPlateGroupPairs(plates, parts, 1), 3);

  // A matrix shorter than the plate list (a file from before the matrix).
  project->m_PlateConnections.resize(1);
  project->m_PlateConnections[0].resize(2);
  EXPECT_EQ(manager.GetConnectedPlates(0, list = {}, 0), 1);
  EXPECT_EQ(manager.GetConnectedPlates(1, list = {}, 0), 0);
}

TEST_F(QueriesTest, HighlightingNamesPartsPlatesAndCavitiesInTheOpenModelWindowOnly) {
  CProjectManager manager;
  manager.HighlightPartsGroups({0});
  manager.ResetHighlight();
  EXPECT_TRUE(projectServices.model.selections.empty());  // no window: nothing
  EXPECT_EQ(projectServices.model.defaultColors, 0);

  projectServices.modelOpen = true;
  manager.HighlightPartsGroups({0, 1});
  manager.HighlightPlates({2, 0, 99});
  manager.HighlightCavities({2});
  manager.ResetHighlight();
  const auto& selections = projectServices.model.selections;
  ASSERT_EQ(selections.size(), 3u);
  EXPECT_EQ(selections[0], (Names{"Dash", "Floor", "Cabin-C", "Engine", "Trunk", "Motor", "Pump"}));
  EXPECT_EQ(selections[1], (Names{"Roof", "Dash"}));
  EXPECT_EQ(selections[2], (Names{"Trunk"}));
  EXPECT_EQ(projectServices.model.defaultColors, 1);
  EXPECT_EQ(projectServices.model.hints, (Ints{0}));
}

class WeightedDiffTest : public QueriesTest {
 protected:
  void SetUp() override {
    QueriesTest::SetUp();
    CHBXProjectGroup* group = project->GetHbxProjectGroup();
    CHBXProject* a = group->AddProject("/cars/A.hbx");
    a->SetSeatLocationNumber(1);
    a->SetInputPowerFiles({"/ip/Engine.txt", "/ip/Road.txt"});
    CHBXProject* b = group->AddProject("/cars/B.hbx");
    b->SetSeatLocationNumber(2);
    b->SetInputPowerFiles({"/ip2/Engine.txt"});
    CProjectManager manager;
    ASSERT_EQ(manager.RebuildIPConfigs(), 1);
    CIPConfigGroup* configs = project->GetIPConfigGroup();
    configs->FindConfig("Engine")->SetWeight(1.0);
    configs->FindConfig("Road")->SetWeight(3.0);
    configs->FindConfig("Engine")->SetProjectWeight(1, 3.0);
    base = project->GetProcess(PROC_BASE);
    other = project->GetProcess(PROC_TARGET);
    // Every level of the other case is 2 dB above the Base's, except Road at
    // the front seat in the trunk: 4 dB.
    const char* combos[][2] = {{"Engine", "Front Seat"}, {"Engine", "Rear Seat"}, {"Road", "Front Seat"}};
    for (const auto& combo : combos) {
      for (const char* cavity : {"Cabin-C", "Trunk"}) {
        CVmFunc* mine = base->FindOrCreateSPL(combo[0], combo[1], cavity, 4);
        CVmFunc* theirs = other->FindOrCreateSPL(combo[0], combo[1], cavity, 4);
        const bool four = std::string(combo[0]) == "Road" && std::string(cavity) == "Trunk";
        for (int band = 0; band < 4; ++band) {
          mine->DataValue(band) = 60.0 + band;
          theirs->DataValue(band) = 60.0 + band + (four ? 4.0 : 2.0);
        }
      }
    }
  }

  const CVmSubsystemTable targets{"Cabin-C", "Trunk"};
  const std::vector<double> weights{1.0, 0.5};
  CProcess* base = nullptr;
  CProcess* other = nullptr;
};

TEST_F(WeightedDiffTest, SumsSquaredDifferencesWithConfigurationProjectAndCavityWeights) {
  const CProjectManager manager;
  // Engine (0.25): 4 * 1.5 over both projects; Road (0.75): 4 * 1 + 16 * 0.5.
  EXPECT_DOUBLE_EQ(manager.CalcWeightedSPLDiff(0, *base, *other, targets, weights), 0.25 * 6 + 0.75 * 12);
  EXPECT_DOUBLE_EQ(manager.CalcWeightedSPLDiff(0, *other, *base, targets, weights), 10.5);
  EXPECT_EQ(manager.CalcWeightedSPLDiff(2, *base, *base, targets, weights), 0.0);
  // A configuration whose band weight is 0 in that band is left out.
  project->GetIPConfigGroup()->FindConfig("Engine")->SetBandWeight(1, 0.0);
  EXPECT_DOUBLE_EQ(manager.CalcWeightedSPLDiff(1, *base, *other, targets, weights), 9.0);
  project->GetIPConfigGroup()->FindConfig("Road")->SetBandWeight(1, 0.0);
  EXPECT_EQ(manager.CalcWeightedSPLDiff(1, *base, *other, targets, weights), 0.0);
  // A combination without a level in one case is skipped; a band outside the functions too.
  other->RemoveResult(other->FindSPL("Road", "Front Seat", "Trunk"));
  EXPECT_DOUBLE_EQ(manager.CalcWeightedSPLDiff(0, *base, *other, targets, weights), 1.5 + 0.75 * 4);
  EXPECT_EQ(manager.CalcWeightedSPLDiff(9, *base, *other, targets, weights), 0.0);
  // Fewer weights than target cavities: only the weighted cavities count.
  EXPECT_DOUBLE_EQ(manager.CalcWeightedSPLDiff(0, *base, *other, targets, {1.0}), 0.25 * 4 + 0.75 * 4);
}

TEST_F(WeightedDiffTest, BandWorkersQueryConcurrentlyWithoutChangingAnything) {
  const CProjectManager manager;
  const double expected = manager.CalcWeightedSPLDiff(3, *base, *other, targets, weights);
  std::vector<std::thread> workers;
  std::vector<int> failures(8, 0);
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 200; ++i) {
        Ints leaks, parts, plates;
        if (manager.CalcWeightedSPLDiff(3, *base, *other, targets, weights) != expected ||
            manager.GetLeakGroupPairs(leaks, parts) != 3 || manager.GetPlateGroupPairs(plates, parts, 1) != 3)
          ++failures[static_cast<std::size_t>(w)];
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace projecttest
