// Files of older programs: every project body version and every process
// record version, with the migrations each one needs.

#include <gtest/gtest.h>

#include "LegacyWriter.h"
#include "ModelFixture.h"
#include "model/CProcess.h"
#include "model/ProjectFile.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace modeltest {
namespace {

using LegacyTest = ModelTest;

struct ProjectCase {
  int version;
  int common;           // common index of #UP01 after reading
  double partsWeight;   // Base "Parts Weight", part 1, band 0
  std::size_t rows;     // averaging-matrix rows
  int leaks;
  double leakDepth;
  std::size_t connections;
  std::vector<int> userFront, userBack;
  bool suffixed;        // SPL, PC and parts SPL names carry the target cavity
};

TEST_F(LegacyTest, ProjectBodiesOfEveryVersionReadWithTheirMigrations) {
  // 3.5: the legacy project weights converted into the Base; 6.5: the Base's stored value.
  const ProjectCase cases[] = {
      {1, -1, 6.5, 0, 0, 0.0, 0, {0}, {1}, true},
      {2, -1, 3.5, 0, 0, 0.0, 0, {0}, {1}, true},
      {3, -1, 3.5, 0, 0, 0.0, 0, {0}, {1}, true},
      {4, -1, 3.5, 0, 0, 0.0, 0, {0}, {1}, true},
      {5, -1, 3.5, 1, 0, 0.0, 0, {0}, {1}, true},
      {6, 0, 3.5, 1, 0, 0.0, 0, {0}, {1}, true},
      {7, 0, 6.5, 1, 0, 0.0, 0, {0}, {1}, true},
      {8, 0, 6.5, 1, 0, 0.0, 0, {2}, {3}, true},
      {9, 0, 6.5, 1, 2, 0.0, 0, {2}, {3}, true},
      {10, 0, 6.5, 1, 2, 0.02, 0, {2}, {3}, false},
      {11, 0, 6.5, 1, 2, 0.02, 5, {2}, {3}, false},
  };
  for (const ProjectCase& c : cases) {
    SCOPED_TRACE("project version " + std::to_string(c.version));
    model::ProjectFileContents read = model::ReadProjectFile(WriteLegacyFile({c.version, 12, 12}));
    const CTRELVAProject& p = *read.project;
    const TAG_PARTSGROUP& user = *p.GetPart(2);
    EXPECT_EQ(user.commonIndex, c.common);
    EXPECT_EQ(user.frontCavities, c.userFront);
    EXPECT_EQ(user.backCavities, c.userBack);
    EXPECT_EQ(p.GetPartsWeightValue(0, 1), c.partsWeight);
    EXPECT_EQ(p.GetPartsWeightValue(10, 0), 1.0);
    EXPECT_TRUE(p.m_LegacyPartWeights.empty());
    EXPECT_EQ(p.m_AveMatrix.size(), c.rows);
    if (c.rows) {
      EXPECT_EQ(p.m_AveMatrix[0], (std::vector<double>{1.0, 0.5}));
      EXPECT_EQ(p.m_InputKinds, (std::vector<int>{1}));
    }
    ASSERT_EQ(p.GetLeakCount(), c.leaks);
    if (c.leaks) {
      const TAG_LEAK& leak = *p.GetLeak(1);
      EXPECT_EQ(leak.name, "Slit_R");
      EXPECT_EQ(leak.plate, 1);
      EXPECT_EQ(leak.depth, c.leakDepth);
      EXPECT_EQ(leak.length, c.leakDepth > 0 ? 0.25 : 0.0);
      EXPECT_EQ(leak.flowResistance, c.leakDepth > 0 ? 1500.0 : 0.0);
    }
    // The records field by field, as older programs stored them.
    const TAG_SUBSYSTEM& plate = *p.GetPlate(1);
    EXPECT_EQ(plate.name, "Dash_R");
    EXPECT_EQ(plate.hseaIndex, 11);
    EXPECT_EQ(plate.size, 3.0);
    EXPECT_EQ(plate.area, 1.5);
    EXPECT_EQ(p.GetCavity(3)->name, "Under");
    EXPECT_EQ(p.GetCavity(3)->area, 12.0);
    EXPECT_EQ(p.GetCavityFace(1)->plate, 1);
    EXPECT_EQ(p.GetCavityFace(1)->cavity, 1);
    EXPECT_EQ(p.GetCavityFace(2)->cavity2, 3);
    EXPECT_EQ(p.GetPart(1)->name, "Carpet");
    EXPECT_EQ(p.GetPart(1)->calcFlag, 1);
    EXPECT_EQ(p.GetPart(1)->plates, std::vector<int>{2});
    EXPECT_EQ(p.m_PlateConnections.size(), c.connections);

    const std::string spl = c.suffixed ? "SPL[IP1]-Front Seat-Cabin" : "SPL[IP1]-Front Seat";
    const CProcess* base = p.GetProcess(PROC_BASE);
    EXPECT_NE(base->FindResult(spl), nullptr);
    EXPECT_NE(p.GetProcess(PROC_TARGET)->FindResult(spl), nullptr);
    const CProcess* child = p.FindProcessById(3);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->FindResult(spl), nullptr);
    ASSERT_NE(child->PeekOwnTarget(), nullptr);
    EXPECT_NE(child->PeekOwnTarget()->FindResult(spl), nullptr);
    std::vector<int> targets;
    p.GetTargetCavities(targets);
    EXPECT_EQ(targets, (c.suffixed ? std::vector<int>{0} : std::vector<int>{}));
    if (c.version >= 2 && c.version <= 6) {
      // Only the columns that exist take legacy values (4 parts and 5 cavities were stored).
      EXPECT_EQ(p.GetPartCavityWeightValue(7, 0, 2), 0.25);
      EXPECT_EQ(p.GetPartsWeight()->GetSubsystemCount(), 3);
    }
    EXPECT_GE(model::Context().ProcessCounter(), 3);
  }
}

TEST_F(LegacyTest, OldProjectWhoseBaseHasNoWeightsGetsThemBuilt) {
  model::ProjectFileContents read = model::ReadProjectFile(WriteLegacyFile({4, 12, 2}));
  const CTRELVAProject& p = *read.project;
  ASSERT_NE(p.GetWeightElement(), nullptr);
  EXPECT_EQ(p.GetWeightElement()->GetChildCount(), 10);  // a version-4 file has no leaks
  EXPECT_EQ(p.GetPartsWeightValue(5, 1), 3.5);
  EXPECT_EQ(p.GetPartCavityWeightValue(5, 0, 2), 0.25);
}

TEST_F(LegacyTest, TargetCavityNameThatIsNoCavityLeavesNoTargetCavity) {
  model::ProjectFileContents read =
      model::ReadProjectFile(WriteLegacyFile({9, 12, 12, "Nowhere"}));
  std::vector<int> targets;
  EXPECT_EQ(read.project->GetTargetCavities(targets), 0);
  EXPECT_NE(read.project->GetProcess(PROC_BASE)->FindResult("SPL[IP1]-Front Seat-Nowhere"),
            nullptr);
}

struct ProcessCase {
  int version;
  bool selected;
  bool ownTarget;
  bool comment;
  bool options;
  double partsWeight;  // -1: no weights group
  bool leakNamesFixed;
};

TEST_F(LegacyTest, ProcessRecordsOfEveryVersionReadWithTheirConversions) {
  // 4.5: the legacy process weights converted; 6.5: the stored group's value.
  const ProcessCase cases[] = {
      {1, false, false, false, false, -1, false}, {2, true, false, false, false, -1, false},
      {3, true, false, false, false, 4.5, false}, {4, true, false, false, false, 4.5, false},
      {5, true, true, false, false, 4.5, false},  {6, true, true, true, false, 4.5, false},
      {7, true, true, true, true, 4.5, false},    {8, true, true, true, true, 6.5, false},
      {9, true, true, true, true, 6.5, false},    {10, true, true, true, true, 6.5, true},
      {11, true, true, true, true, 6.5, false},   {12, true, true, true, true, 6.5, false},
  };
  for (const ProcessCase& c : cases) {
    SCOPED_TRACE("process version " + std::to_string(c.version));
    model::ProjectFileContents read =
        model::ReadProjectFile(WriteLegacyFile({11, c.version, 12}));
    const CTRELVAProject& p = *read.project;
    const CProcess* child = p.FindProcessById(3);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetSelectedParts(), (c.selected ? std::vector<int>{2, 0} : std::vector<int>{}));
    EXPECT_EQ(child->PeekOwnTarget() != nullptr, c.ownTarget);
    EXPECT_EQ(child->GetComment(), c.comment ? "legacy comment" : "");
    EXPECT_EQ(child->GetAutoMode(), c.options ? 2 : -1);
    EXPECT_EQ(child->GetExcludeLeaks(), c.options ? 0 : 1);
    if (c.partsWeight < 0) {
      EXPECT_EQ(child->GetWeightElement(), nullptr);
    } else {
      ASSERT_NE(child->GetWeightElement(), nullptr);
      EXPECT_EQ(child->GetWeightElement()->GetChildCount(), 13);
      EXPECT_EQ(child->GetPartsWeightValue(0, 1), c.partsWeight);
      EXPECT_EQ(child->GetPlateWeightValue(10, 4), 1.0);
      EXPECT_EQ(child->GetPartLeakWeightValue(0, 2, 1), 1.0);
    }
    const CVmUnfixVecFunc* widths = child->FindLeakWidth();
    ASSERT_NE(widths, nullptr);
    EXPECT_EQ(widths->GetSubsystem(0), c.leakNamesFixed ? "Dash_L<Slit_L>" : "Slit_L");
    EXPECT_EQ(widths->GetSubsystem(1), c.leakNamesFixed ? "Dash_R<Slit_R>" : "Slit_R");
  }
}

}  // namespace
}  // namespace modeltest
