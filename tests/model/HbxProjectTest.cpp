// HBX project references and input-power configurations.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CommonUtil.h"

namespace modeltest {
namespace {

using HbxProjectTest = ModelTest;
using IPConfigTest = ModelTest;

TEST_F(HbxProjectTest, FilePathNamesTheElementAndSeatNamesFollowTheNumber) {
  CHBXProjectGroup group(nullptr);
  CHBXProject* p = group.AddProject("C:\\Data\\Car A.prj");
  EXPECT_EQ(p->GetName(), "Car A");
  EXPECT_EQ(p->GetModelName(), "Base Model");
  struct Case {
    int number;
    const char* text;
    const char* display;
    const char* key;
  };
  const Case cases[] = {{0, nullptr, "S2109", "All Seats"}, {2, nullptr, "S2153", "Rear Seat"},
                        {4, nullptr, "S2148", "Passenger's Seat"}, {7, nullptr, "N/A", "N/A"},
                        {-1, "Row 3", "Row 3", "Row 3"}};
  for (const Case& c : cases) {
    if (c.text)
      p->SetUserSeatLocationName(c.text);
    else
      p->SetSeatLocationNumber(c.number);
    EXPECT_EQ(p->GetSeatLocationNumber(), c.number);
    EXPECT_EQ(p->GetSeatLocationName(), c.display);
    EXPECT_EQ(GetSeatLocationKeyName(*p), c.key);
  }
  EXPECT_EQ(group.FindBySeatLocationName("Row 3"), p);
  EXPECT_EQ(group.FindBySeatLocationName("S2109"), nullptr);
}

TEST_F(HbxProjectTest, InputPowerFilesKeepTheirDataNames) {
  CHBXProject p(nullptr);
  p.SetInputPowerFiles({"/ip/a.txt", "/ip/b.txt"});
  p.SetInputPowerDataName(0, "A");
  p.SetInputPowerDataName(1, "B");
  p.SetInputPowerFiles({"/ip/a.txt", "/ip/b.txt", "D:\\ip\\Engine.txt"});
  EXPECT_EQ(p.GetInputPowerCount(), 3);
  EXPECT_EQ(p.GetInputPowerDataName(1), "B");
  EXPECT_EQ(p.GetInputPowerDataName(2), "");
  EXPECT_EQ(p.GetInputPowerFileName(2), "Engine");
  EXPECT_EQ(p.HasInputPowerFile("Engine"), 1);
  EXPECT_EQ(p.HasInputPowerFile("Engine.txt"), 0);
  p.SetInputPowerFiles({"/ip/c.txt"});
  EXPECT_EQ(p.GetInputPowerDataNames().GetCount(), 1);
  EXPECT_EQ(p.GetInputPowerDataName(0), "A");
  EXPECT_THROW(p.GetInputPowerFilePath(1), std::out_of_range);
}

TEST_F(HbxProjectTest, CopyFromAndAutomationLock) {
  {
    CHBXProjectGroup group(nullptr);
    CHBXProject* a = group.AddProject("/x/A.prj");
    a->SetModelIndex(3);
    a->SetUserSeatLocationName("Back");
    CHBXProject* b = group.AddProject(nullptr);
    EXPECT_EQ(b->GetName(), "");
    b->CopyFrom(*a);
    EXPECT_EQ(b->GetName(), "A");
    EXPECT_EQ(b->GetModelIndex(), 3);
    EXPECT_EQ(b->GetSeatLocationName(), "Back");
    EXPECT_EQ(services.locks, 3);
    group.RemoveAllProjects();
    EXPECT_EQ(services.locks, 1);
  }
  EXPECT_EQ(services.locks, 0);
}

TEST_F(IPConfigTest, WeightsAreNeverNegative) {
  CIPConfig config("IP1", 4, nullptr);
  EXPECT_EQ(config.GetBandCount(), 4);
  for (double bad : {-2.0, std::nan(""), 0.0}) {
    config.SetWeight(bad);
    EXPECT_EQ(config.GetWeight(), 0.0);
    EXPECT_EQ(config.IsEnabled(), 0);
  }
  config.SetWeight(0.3);
  EXPECT_EQ(config.IsEnabled(), 1);
  config.SetBandWeight(1, -1.0);
  EXPECT_EQ(config.GetBandWeight(1), 0.0);
  config.SetBandCount(2);
  EXPECT_EQ(config.GetBandCount(), 2);
  EXPECT_EQ(config.GetBandWeight(1), 1.0);
}

TEST_F(IPConfigTest, NormalisedBandWeights) {
  CIPConfig config("IP", 4, nullptr);
  const double weights[] = {1, 2, 1, 0};
  for (int i = 0; i < 4; ++i) config.SetBandWeight(i, weights[i]);
  struct Case {
    int band, from, to;
    double expected;
  };
  const Case cases[] = {{1, 0, 3, 0.5}, {1, 1, 10, 2.0 / 3.0}, {0, 1, 3, 0.0}, {3, -5, 3, 0.0},
                        {0, -5, 0, 1.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(config.GetNormalizedBandWeight(c.band, c.from, c.to), c.expected)
        << c.band << " in " << c.from << ".." << c.to;
  for (int i = 0; i < 4; ++i) config.SetBandWeight(i, 0.0);
  EXPECT_EQ(config.GetNormalizedBandWeight(1, 0, 3), 0.0);
}

TEST_F(IPConfigTest, ProjectsAndGroupWeights) {
  CIPConfigGroup group(nullptr);
  CIPConfig* a = group.FindOrAddConfig("A", 2);
  a->AddProject(2, 0.7);
  a->AddProject(2, 0.1);
  a->AddProject(0, 2.1);
  EXPECT_EQ(a->GetProjectCount(), 2);
  EXPECT_EQ(a->FindProject(2), 0);
  EXPECT_EQ(a->GetProjectWeight(0), 0.7);
  EXPECT_DOUBLE_EQ(a->GetNormalizedProjectWeight(1), 0.75);
  a->SetProjectWeight(1, -3.0);
  EXPECT_EQ(a->GetNormalizedProjectWeight(0), 1.0);
  a->m_ProjectIndexes[1] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(a->GetProjectIndex(1), -1) << "no project for a value no int holds";

  EXPECT_EQ(group.FindOrAddConfig("A", 9), a);
  group.FindOrAddConfig("B", 2)->SetWeight(0.0);
  group.FindOrAddConfig("C", 2)->SetWeight(3.0);
  EXPECT_DOUBLE_EQ(group.GetNormalizedWeight(0), 0.25);
  EXPECT_EQ(group.GetNormalizedWeight(1), 0.0);
  EXPECT_DOUBLE_EQ(group.GetNormalizedWeight(2), 0.75);
  EXPECT_EQ(group.FindConfig("D"), nullptr);

  CIPConfig copy("other", 0, nullptr);
  copy = *a;
  EXPECT_EQ(copy.GetName(), "A");
  EXPECT_EQ(copy.GetProjectCount(), 2);
}

}  // namespace
}  // namespace modeltest
