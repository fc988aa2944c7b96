// The common utility functions: names, paths, strict parsing, face sides,
// mirrored lookups and the slit-leak formula.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "model/CommonUtil.h"
#include "model/Progress.h"
#include "platform/elements/CVmVecFunc.h"

namespace modeltest {
namespace {

using CommonUtilTest = ModelTest;

TEST_F(CommonUtilTest, ParseStrictDoubleAcceptsFiniteDecimalNumbersOnly) {
  struct Case {
    const char* text;
    bool accepted;
    double value;
  };
  const Case cases[] = {
      {" 12.5\t ", true, 12.5}, {"0", true, 0.0},      {".5", true, 0.5},
      {"0.0", true, 0.0},       {"-1.5e3", true, -1500}, {"+3", true, 3.0},
      {"7.", true, 7.0},        {"12a", false, 0},       {"abc", false, 0},
      {"-0", false, 0},         {".0", false, 0},        {"", false, 0},
      {" \t", false, 0},        {"inf", false, 0},       {"-infinity", false, 0},
      {"nan", false, 0},        {"1e999", false, 0},     {"1e-400", false, 0},
      {"0x10", false, 0},       {"1,5", false, 0},       {"- 1", false, 0},
      {"+-1", false, 0},        {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    double value = -99.0;
    EXPECT_EQ(ParseStrictDouble(c.text, value), c.accepted ? 1 : 0) << '"' << c.text << '"';
    EXPECT_EQ(value, c.accepted ? c.value : -99.0) << '"' << c.text << '"';
  }
}

TEST_F(CommonUtilTest, ParseVersionStringFillsWhatThePatternHolds) {
  struct Case {
    const char* text;
    int major, minor, revision, build;
  };
  const Case cases[] = {{"4.3.22 build(11080)", 4, 3, 22, 11080},
                        {"2.6 build(2550)", 2, 6, 0, 2550},
                        {"2.6.1", 2, 6, 1, -1},
                        {"", -1, -1, -1, -1},
                        {"2.6.1 release(5)", 2, 6, 1, -1},
                        {"x.y build(12)", 0, 0, 0, 12}};
  for (const Case& c : cases) {
    int v[4] = {9, 9, 9, 9};
    ParseVersionString(c.text, v[0], v[1], v[2], v[3]);
    EXPECT_EQ(v[0], c.major) << c.text;
    EXPECT_EQ(v[1], c.minor) << c.text;
    EXPECT_EQ(v[2], c.revision) << c.text;
    EXPECT_EQ(v[3], c.build) << c.text;
  }
}

TEST_F(CommonUtilTest, FaceCavitiesEndOnOppositeSides) {
  TAG_PARTSGROUP group;
  AssignSubsystemSide(group, {0, 4, 7});
  EXPECT_EQ(group.frontCavities, std::vector<int>{4});
  EXPECT_EQ(group.backCavities, std::vector<int>{7});
  AssignSubsystemSide(group, {1, 7, 9});
  EXPECT_EQ(group.frontCavities, (std::vector<int>{4, 9}));
  AssignSubsystemSide(group, {2, 3, -1});
  EXPECT_EQ(group.frontCavities, (std::vector<int>{4, 9, 3}));
  TAG_PARTSGROUP reversed;
  reversed.frontCavities = {5};
  AssignSubsystemSide(reversed, {0, 6, 5});
  EXPECT_EQ(reversed.backCavities, std::vector<int>{6});
}

TEST_F(CommonUtilTest, PathsAndNames) {
  const std::pair<const char*, const char*> titles[] = {
      {"C:\\Data\\Car A.prj", "Car A"}, {"/a/b.c/d", "d"}, {"x.tar.gz", "x.tar"}, {"", ""}};
  for (const auto& [path, title] : titles) EXPECT_EQ(GetFileBaseName(path), title) << path;

  services.documentPath = "C:\\Work\\Car.trv";
  EXPECT_EQ(GetProjectDirectory(), "C:\\Work");
  EXPECT_EQ(GetTrelvaFilePath("D:\\Models\\Car.prj"), "C:\\Work\\[TRELVA]Car.prj");
  services.documentPath = "/home/u/cars/p.trv";
  EXPECT_EQ(GetTrelvaFilePath("/m/Car.prj"), "/home/u/cars/[TRELVA]Car.prj");
  // A project file in a root directory: the copy goes into that root.
  const std::pair<const char*, const char*> roots[] = {{"/p.trv", "/[TRELVA]Car.prj"},
                                                       {"C:\\p.trv", "C:\\[TRELVA]Car.prj"}};
  for (const auto& [document, copy] : roots) {
    services.documentPath = document;
    EXPECT_EQ(GetTrelvaFilePath("/m/Car.prj"), copy) << document;
  }
  EXPECT_EQ(MakeTaggedName("Slit", "Dash"), "Dash<Slit>");
  EXPECT_EQ(IsCSubsystemName("Engine-C"), 1);
  EXPECT_EQ(IsCSubsystemName("Cabin"), 0);
}

// Two combo boxes held as (text, data) lists with a selection each.
class FakeCombos : public model::BandRangeCombos {
 public:
  struct Box {
    std::vector<std::pair<std::string, int>> items;
    int selected = -1;
  };
  bool HasCombo(int id) const override { return boxes.count(id) != 0; }
  void ResetContent(int id) override { boxes.at(id) = Box{}; }
  void AddItem(int id, const std::string& text, int data) override {
    boxes.at(id).items.emplace_back(text, data);
  }
  int GetCount(int id) const override { return static_cast<int>(boxes.at(id).items.size()); }
  int GetItemData(int id, int index) const override {
    return boxes.at(id).items.at(static_cast<std::size_t>(index)).second;
  }
  int GetCurSel(int id) const override { return boxes.at(id).selected; }
  void SetCurSel(int id, int index) override {
    boxes.at(id).selected = index >= 0 && index < GetCount(id) ? index : -1;
  }
  std::vector<std::string> Texts(int id) const {
    std::vector<std::string> texts;
    for (const auto& item : boxes.at(id).items) texts.push_back(item.first);
    return texts;
  }

  std::map<int, Box> boxes{{kFromCombo, {}}, {kToCombo, {}}};
};

TEST_F(CommonUtilTest, BandRangeCombosShowWholeHertzAndReadBackInOrder) {
  constexpr int kFrom = model::BandRangeCombos::kFromCombo;
  constexpr int kTo = model::BandRangeCombos::kToCombo;
  auto p = MakeNewProject();
  p->SetBands(3, 31.5, 1000.0);  // 31.5, 40, 50, ... 1000 Hz
  services.mainProject = p.get();

  FakeCombos combos;
  combos.boxes[kFrom].items = {{"stale", 99}};
  FillBandRangeCombos(combos, 0, 2);
  EXPECT_EQ(combos.Texts(kFrom), (std::vector<std::string>{"31", "40", "50"}));
  EXPECT_EQ(combos.Texts(kTo), combos.Texts(kFrom));
  EXPECT_EQ(combos.GetItemData(kTo, 2), 2);
  EXPECT_EQ(combos.GetCurSel(kFrom), 0);
  EXPECT_EQ(combos.GetCurSel(kTo), 2);

  FillBandRangeCombos(combos, 3, 15);
  ASSERT_EQ(combos.GetCount(kFrom), 13);
  combos.SetCurSel(kFrom, 8);  // band 11
  combos.SetCurSel(kTo, 3);    // band 6
  int first = -1, last = -1;
  EXPECT_EQ(GetBandRangeSelection(combos, first, last), 1);
  EXPECT_EQ(first, 6);
  EXPECT_EQ(last, 11);

  SelectBandRange(combos, 5, 40);  // band 40 is not listed: the last item stays selected
  EXPECT_EQ(combos.GetCurSel(kFrom), 2);
  EXPECT_EQ(combos.GetCurSel(kTo), 12);

  // More bands asked for than the project has: only those it has.
  FillBandRangeCombos(combos, 15, 40);
  EXPECT_EQ(combos.Texts(kTo), (std::vector<std::string>{"1000"}));

  combos.SetCurSel(kTo, -1);
  EXPECT_EQ(GetBandRangeSelection(combos, first, last), 0);
  combos.boxes.erase(kTo);
  EXPECT_EQ(GetBandRangeSelection(combos, first, last), 0);
  FillBandRangeCombos(combos, 0, 2);  // a missing box: nothing is touched
  EXPECT_EQ(combos.GetCount(kFrom), 1);

  FakeCombos noProject;
  services.mainProject = nullptr;
  FillBandRangeCombos(noProject, 0, 2);
  EXPECT_EQ(noProject.GetCount(kFrom), 0);
}

TEST_F(CommonUtilTest, WorkDirectoryIsCreatedOrTheOperationEnds) {
  const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "model-work";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  services.documentPath = (root / "p.trv").string();
  EXPECT_EQ(GetWorkDirectory(), (root / "Work").string());
  EXPECT_TRUE(std::filesystem::is_directory(root / "Work"));

  std::ofstream(root / "file") << "x";
  services.documentPath = (root / "file" / "p.trv").string();
  EXPECT_THROW(GetWorkDirectory(), model::UserCancelled);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0], "Failed to create the directory.\n[" + (root / "file" / "Work").string() + "]");
  EXPECT_EQ(CreateDirectoryChecked((root / "file" / "x").string(), 0), 0);
  EXPECT_EQ(services.messages.size(), 1u);
  std::filesystem::remove_all(root);
}

TEST_F(CommonUtilTest, MirroredPlatesAndLeaks) {
  auto p = MakeRichProject();
  services.mainProject = p.get();
  EXPECT_EQ(FindSymmetricIndex(0, SUBSYSTEM_PLATE), 1);
  EXPECT_EQ(FindSymmetricIndex(1, SUBSYSTEM_PLATE, p.get()), 0);
  EXPECT_EQ(FindSymmetricIndex(4, SUBSYSTEM_PLATE), -1) << "Door_R is not a plate";
  EXPECT_EQ(FindSymmetricIndex(2, SUBSYSTEM_PLATE), -1);
  EXPECT_EQ(FindSymmetricIndex(-1, SUBSYSTEM_PLATE), -1);
  EXPECT_EQ(FindSymmetricIndex(9, SUBSYSTEM_PLATE), -1);
  EXPECT_EQ(FindSymmetricLeak(*p->GetLeak(0)), 1);
  EXPECT_EQ(FindSymmetricLeak(*p->GetLeak(1)), 0);
  p->GetLeak(1)->name = "Gap";
  EXPECT_EQ(FindSymmetricLeak(*p->GetLeak(0)), -1);
  EXPECT_EQ(GetLeakDisplayName(*p->GetLeak(0)), "Dash_L<Slit_L>");
  EXPECT_EQ(GetSubsystemInputFlag("Floor"), 1);
  EXPECT_EQ(GetSubsystemInputFlag("Cabin"), 0);
  EXPECT_EQ(GetCurrentProjectStage(), 50u);
  services.mainProject = nullptr;
  EXPECT_EQ(GetCurrentProjectStage(), 0u);
  EXPECT_EQ(NotifyClientWindow(9222), 1);
  EXPECT_EQ(services.notified, std::vector<int>{9222});
}

TEST_F(CommonUtilTest, PartColumnsAndConstancy) {
  auto p = MakeRichProject();
  services.mainProject = p.get();
  CVmVecFunc function("f", CVmSubsystemTable{"Roof", "x", "Door_L"}, 3);
  std::vector<int> columns{5};
  std::vector<double> areas{5.0};
  GetPartSubsystemColumns(columns, areas, function, 2);
  EXPECT_EQ(columns, (std::vector<int>{0, 2}));
  EXPECT_EQ(areas, (std::vector<double>{p->GetPlate(3)->area, p->GetPlate(4)->area}));
  EXPECT_EQ(IsConstantOverBands(function, 1), 1);
  function.DataValue(2, 1) = 1e-300;
  EXPECT_EQ(IsConstantOverBands(function, 1), 0);
}

TEST_F(CommonUtilTest, SlitTransmission) {
  const double omega = 2.0 * M_PI * 1000.0;
  EXPECT_EQ(CalcSlitTransmission(omega, 1.0, 0.02, 0.0, 0.0), 0.0);
  EXPECT_EQ(CalcSlitTransmission(omega, 1.0, -0.02, 0.001, 0.0), 0.0);
  EXPECT_EQ(CalcSlitTransmission(std::nan(""), 1.0, 0.02, 0.001, 0.0), 0.0);
  EXPECT_EQ(CalcSlitTransmission(0.0, 1.0, 0.02, 0.001, 0.0), 0.0);
  const double open = CalcSlitTransmission(omega, 1.0, 0.02, 0.001, 0.0);
  const double damped = CalcSlitTransmission(omega, 1.0, 0.02, 0.001, 1e3);
  EXPECT_TRUE(std::isfinite(open));
  EXPECT_GT(open, 0.0);
  EXPECT_GT(open, damped) << "flow resistance lowers the transmission";
  EXPECT_GT(damped, 0.0);
  EXPECT_DOUBLE_EQ(CalcSlitTransmission(omega, 2.0, 0.02, 0.001, 1e3), damped / 2.0);
  EXPECT_EQ(CalcSlitTransmission(omega, 0.0, 0.02, 0.001, 1e3), 0.0) << "no infinite result";
}

}  // namespace
}  // namespace modeltest
