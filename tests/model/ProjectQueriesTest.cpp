// The project's settings, bands, record lookups, process slots, index lists,
// averaging matrix, limit functions, target cavities and Base weights.

#include <cmath>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"

namespace modeltest {
namespace {

using ProjectQueriesTest = ModelTest;

// RaiseStage returns 1 only when it stores a higher stage, and 0 for a lower or equal one.
// SetStage returns 0 and stores nothing while no stage item exists yet. Once RaiseStage has
// created the item, SetStage may lower the stage (40 to 22), after which raising to 40 succeeds
// again.
TEST_F(ProjectQueriesTest, StageIsOnlyEverRaised) {
  CTRELVAProject p(0);
  EXPECT_EQ(p.SetStage(30), 0) << "SetStage must not create the item";
  EXPECT_EQ(p.GetStage(), 0u);
  EXPECT_EQ(p.RaiseStage(40), 1);
  EXPECT_EQ(p.RaiseStage(20), 0);
  EXPECT_EQ(p.GetStage(), 40u);
  EXPECT_EQ(p.RaiseStage(40), 0);
  EXPECT_EQ(p.SetStage(22), 1);
  EXPECT_EQ(p.RaiseStage(40), 1);
  EXPECT_EQ(p.GetStage(), 40u);
}

TEST_F(ProjectQueriesTest, SettingsReadTheirDefaultsUntilSet) {
  CTRELVAProject p(0);
  // GetExcludeLeaks and IsIncludeLeaks always read as opposites, and a new project starts with
  // leaks excluded.
  EXPECT_EQ(p.GetExcludeLeaks(), 1);
  EXPECT_EQ(p.IsIncludeLeaks(), 0);
  EXPECT_EQ(p.GetCurrentProcessId(), 0u);
  EXPECT_EQ(p.GetTargetCavityName(), "");
  EXPECT_EQ(p.GetAdjustMode(), 0);
  // Setting include-leaks flips both readers together, and clearing it brings back exclusion.
  p.SetIncludeLeaks(1);
  EXPECT_EQ(p.GetExcludeLeaks(), 0);
  EXPECT_EQ(p.IsIncludeLeaks(), 1);
  p.SetIncludeLeaks(0);
  EXPECT_EQ(p.GetExcludeLeaks(), 1);
  // Only the last cavity name written is kept, and the list ends with one item for each setting
  // used.
  p.SetTargetCavityName("Cabin");
  p.SetTargetCavityName("Trunk");
  EXPECT_EQ(p.GetTargetCavityName(), "Trunk");
  EXPECT_EQ(p.GetVmStdDataList().GetCount(), 2) << "a setter reuses its item";
}

TEST_F(ProjectQueriesTest, FindBandUsesTheSinglePrecisionTolerance) {
  CTRELVAProject p(0);
  // Before SetBands there are no bands, so every lookup gives -1.
  EXPECT_EQ(p.FindBand(1000.0), -1);
  p.SetBands(3, 100.0, 1000.0);
  // With 3 and the range 100 to 1000 the project has 11 bands, the last at index 10. A probe 1e-7
  // away from a band still matches, while one off by 1e-3 falls outside the tolerance.
  EXPECT_EQ(p.FindBand(1000.0000001), 10);
  EXPECT_EQ(p.FindBand(1000.001), -1);
  EXPECT_EQ(p.FindBand(100.0), 0);
}

TEST_F(ProjectQueriesTest, ActiveBandRangeCountsEnabledConfigurationsOnly) {
  CTRELVAProject p(1);
  // With 1 and the range 125 to 1000 there are four bands.
  p.SetBands(1, 125.0, 1000.0);
  ASSERT_EQ(p.GetBandCount(), 4);
  int lo = 0, hi = 0;
  p.GetActiveBandRange(lo, hi);
  // With no configurations the range is empty, reported as lo 999 above hi 0.
  EXPECT_EQ(lo, 999);
  EXPECT_EQ(hi, 0);
  CIPConfig* a = p.GetIPConfigGroup()->FindOrAddConfig("A", 4);
  a->SetBandWeight(0, 0.0);
  a->SetBandWeight(3, 0.0);
  CIPConfig* b = p.GetIPConfigGroup()->FindOrAddConfig("B", 4);
  // B's zero overall weight removes it completely, so only A's nonzero band weights count: bands 1
  // and 2 stay, while A's zeroed bands 0 and 3 drop out.
  b->SetWeight(0.0);
  p.GetActiveBandRange(lo, hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);
  EXPECT_EQ(p.IsBandActive(0), 0);
  EXPECT_EQ(p.IsBandActive(1), 1);
  EXPECT_EQ(p.IsBandActive(3), 0);
}

TEST_F(ProjectQueriesTest, ProcessSlotsFollowTheCurrentProcess) {
  // The rich fixture makes process 7 current, a child of the Base.
  auto p = MakeRichProject();
  CProcess* base = p->GetProcess(PROC_BASE);
  CProcess* autoCase = p->FindProcessById(7);
  ASSERT_NE(autoCase, nullptr);
  EXPECT_EQ(p->GetProcess(PROC_CURRENT), autoCase);
  EXPECT_EQ(p->GetProcess(PROC_PARENT), base);
  EXPECT_EQ(p->GetProcess(PROC_OWN_TARGET), autoCase->PeekOwnTarget());
  // GetProcess takes slot constants, not process ids, so 7 finds nothing.
  EXPECT_EQ(p->GetProcess(7), nullptr);

  p->SetCurrentProcessId(8);  // the manual case below the automatic one
  EXPECT_EQ(p->GetProcess(PROC_PARENT), autoCase);

  // Current id 0 selects the Base itself.
  p->SetCurrentProcessId(0);
  EXPECT_EQ(p->GetProcess(PROC_CURRENT), base);
  EXPECT_EQ(p->GetProcess(PROC_PARENT), nullptr) << "the Base's parent is the project";

  // An unknown id empties the current, own-target and parent slots, yet PROC_TARGET still yields a
  // process, whose own target is null.
  p->SetCurrentProcessId(77);
  for (int slot : {PROC_CURRENT, PROC_OWN_TARGET, PROC_PARENT})
    EXPECT_EQ(p->GetProcess(slot), nullptr) << "slot " << slot;
  EXPECT_EQ(p->GetProcess(PROC_TARGET)->GetOwnTarget(), nullptr);
}

TEST_F(ProjectQueriesTest, FaceBetweenTwoCavitiesMatchesTheUnorderedPairExactly) {
  auto p = MakeRichProject();  // faces: (0,1) (1,0) (0,3) (0,-1) (0,-1)
  struct Case {
    int a, b, face;
  };
  // The pair's order is ignored. (1,0) finds face 0 although face 1 stores exactly (1,0), so the
  // first face holding the pair wins. -1 is matched like any cavity, so (0,-1) finds face 3 before
  // face 4. Pairs that no face joins, such as (0,2), give nullptr.
  const Case cases[] = {{0, 1, 0}, {1, 0, 0}, {0, 3, 2}, {3, 0, 2},
                        {0, -1, 3}, {0, 2, -1}, {2, 3, -1}, {1, 3, -1}};
  for (const Case& c : cases) {
    const TAG_CAVITYFACE* found = p->FindCavityFaceByCavities(c.a, c.b);
    EXPECT_EQ(found, c.face < 0 ? nullptr : p->GetCavityFace(c.face)) << c.a << "," << c.b;
  }
}

TEST_F(ProjectQueriesTest, RecordLookups) {
  auto p = MakeRichProject();
  // The kind filters the search: "Floor" is plate 2 and no cavity, while SUBSYSTEM_NONE searches
  // every kind.
  EXPECT_EQ(p->FindSubsystemIndex("Floor", SUBSYSTEM_PLATE), 2);
  EXPECT_EQ(p->FindSubsystemIndex("Floor", SUBSYSTEM_CAVITY), -1);
  EXPECT_EQ(p->FindSubsystem("Trunk", SUBSYSTEM_NONE), p->GetCavity(2));
  EXPECT_EQ(p->FindCavityFace(2), p->GetCavityFace(2));
  EXPECT_EQ(p->FindPartIndex("#UP01"), 2);
  EXPECT_EQ(p->FindPart("nope"), nullptr);
  // The fixture already holds a leak named Slit_L, so this appends a second one and the lookup
  // returns the earlier index.
  p->AddLeak({0, "Slit_L", 0, 3, 0, 0, 0});
  EXPECT_EQ(p->FindLeakIndex("Slit_L"), 0) << "the first of two leaks of one name";
  std::vector<int> common{9};
  // GetPartsOfCommon appends to what the vector already holds, keeping the 9, unlike
  // GetTargetCavities, which replaces the contents.
  EXPECT_EQ(p->GetPartsOfCommon(0, common), 2);
  EXPECT_EQ(common, (std::vector<int>{9, 2}));
  CVmSubsystemTable plates;
  p->GetCavityFacePlates(1, plates);
  EXPECT_EQ(plates.Names(), (std::vector<std::string>{"Dash_L", "Dash_R"}));
}

TEST_F(ProjectQueriesTest, RebuildIndexKeepsEntriesWithAbsorption) {
  auto p = MakeRichProject();
  // There is one band average per entry. Only entries with a positive average (0.2, 0.1 and 0.5 at
  // entries 0, 2 and 4) become active, while 0.0 and -1.0 drop out.
  services.bandAverages = {0.2, 0.0, 0.1, -1.0, 0.5};
  EXPECT_EQ(p->RebuildIndex(), 1);
  EXPECT_EQ(p->m_EntryParts, (std::vector<int>{0, 0, 1, 1, 2}));
  EXPECT_EQ(p->m_EntryCavities, (std::vector<int>{0, 1, 0, 3, 0}));
  EXPECT_EQ(p->m_ActiveEntries, (std::vector<int>{0, 2, 4}));
  // The averages are requested over the full band range, 0 to 10.
  EXPECT_EQ(services.lastRange, (std::pair<int, int>{0, 10}));

  // Without an engine the entry lists are still rebuilt and the call succeeds, but no entry is
  // active.
  services.haveEngine = false;
  EXPECT_EQ(p->RebuildIndex(), 1);
  EXPECT_TRUE(p->m_ActiveEntries.empty());

  // Without a Base, RebuildIndex fails with 0 and leaves the previous five entries in place.
  p->DeleteChild(p->GetProcess(PROC_BASE));
  EXPECT_EQ(p->RebuildIndex(), 0);
  EXPECT_EQ(p->m_EntryParts.size(), 5u);
}

TEST_F(ProjectQueriesTest, AveragingMatrixDefaultsEditsAndText) {
  CTRELVAProject p(1);
  p.SetBands(1, 125.0, 250.0);
  CHBXProject* a = p.GetHbxProjectGroup()->AddProject("/d/A.prj");
  a->SetInputPowerFiles({"/ip/IP1.txt"});
  a->SetSeatLocationNumber(1);
  p.GetHbxProjectGroup()->AddProject("/d/B.prj")->SetUserSeatLocationName("Row 3");
  p.GetIPConfigGroup()->FindOrAddConfig("IP1", 2);
  p.GetIPConfigGroup()->FindOrAddConfig("IP2", 2);
  // Rows follow the configurations IP1 and IP2, and columns the HBX projects A and B. A cell
  // starts at 1.0 when the project has that configuration's input power file, and at -1.0
  // (excluded) otherwise.
  p.InitAveragingMatrix(0);
  ASSERT_EQ(p.m_AveMatrix.size(), 2u);
  EXPECT_EQ(p.m_AveMatrix[0], (std::vector<double>{1.0, -1.0}));
  EXPECT_EQ(p.m_AveMatrix[1], (std::vector<double>{-1.0, -1.0}));
  EXPECT_EQ(p.GetAveMatrixColCount(), 2);

  archive::Archive text;
  // The header labels A by its seat location number and B by its user seat name. A cell of 1.0
  // prints as V and -1.0 as an empty cell.
  p.WriteAveragingMatrix(text);
  const std::string written(text.Buffer().begin(), text.Buffer().end());
  EXPECT_EQ(written, "Averaging Matrix\tS2133\tRow 3\nIP1\tV\t\nIP2\t\t\n");

  // The total adds only nonnegative cells: 1.0 + 0.5 + 2.0 = 3.5.
  p.m_AveMatrix[1] = {0.5, 2.0};
  EXPECT_DOUBLE_EQ(p.GetAveragingTotal(), 3.5);
  archive::Archive weighted;
  p.WriteAveragingMatrix(weighted);
  EXPECT_EQ(std::string(weighted.Buffer().begin(), weighted.Buffer().end()),
            "Averaging Matrix\tS2133\tRow 3\nIP1\tV\t\nIP2\t0.5\t2\n")
      << "a partial weight is written as its number, not left blank like an excluded project";
  // Row 1 gets input kind 3, and that kind's flag is cleared. Row 1 then reads as 0 everywhere,
  // drops out of the total (leaving 1.0) and is left out of the written text.
  p.m_InputKinds[1] = 3;
  p.m_InputKindFlags[3] = 0;
  EXPECT_EQ(p.GetAveragingValue(1, 1), 0.0);
  EXPECT_EQ(p.GetAveragingValue(0, 1), 0.0) << "negative values do not take part";
  EXPECT_DOUBLE_EQ(p.GetAveragingTotal(), 1.0);
  archive::Archive hidden;
  p.WriteAveragingMatrix(hidden);
  EXPECT_EQ(std::string(hidden.Buffer().begin(), hidden.Buffer().end()),
            "Averaging Matrix\tS2133\tRow 3\nIP1\tV\t\n");

  p.InitAveragingMatrix(0);
  EXPECT_EQ(p.m_AveMatrix[1], (std::vector<double>{0.5, 2.0})) << "the user's edits stay";
  // Mode 1 restores the default cells and also sets all four kind flags back to 1 and every row's
  // kind to 0.
  p.InitAveragingMatrix(1);
  EXPECT_EQ(p.m_AveMatrix[1], (std::vector<double>{-1.0, -1.0}));
  EXPECT_EQ(p.m_InputKindFlags, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(p.m_InputKinds, (std::vector<int>{0, 0}));
}

TEST_F(ProjectQueriesTest, PartsGroupPlatesBringAndTakeTheirCavities) {
  CTRELVAProject p(1);
  for (const char* name : {"P0", "P1", "P2"}) p.AddSubsystem(SUBSYSTEM_PLATE, {0, 0, name, 0, 1.0, 1.0});
  for (const char* name : {"C0", "C1", "C2"}) p.AddSubsystem(SUBSYSTEM_CAVITY, {0, 0, name, 0, 1.0, 1.0});
  p.AddCavityFace({0, 0, 1});
  p.AddCavityFace({1, 1, 0});
  p.AddCavityFace({2, 2, -1});
  p.AddPart({1, "101", "Dash", -1, {}, {}, {}});

  // Each step adds or removes one plate in part group 0 (or the missing group 1) and lists the
  // expected return and the group's plates, front cavities and back cavities afterwards. Plate 0
  // brings cavity 0 in front and 1 behind. Plate 2 brings only cavity 2, since -1 is skipped.
  // Plate 1 reaches cavities already present, so it changes nothing. A repeated add, a missing
  // group or an absent plate returns false. A cavity is dropped only once no remaining plate
  // reaches it.
  const struct {
    bool add;
    int group, plate;
    bool done;
    std::vector<int> plates, front, back;
  } steps[] = {
      {true, 0, 0, true, {0}, {0}, {1}},
      {true, 0, 0, false, {0}, {0}, {1}},
      {true, 0, 2, true, {0, 2}, {0, 2}, {1}},
      {true, 1, 1, false, {0, 2}, {0, 2}, {1}},
      {false, 0, 1, false, {0, 2}, {0, 2}, {1}},
      {true, 0, 1, true, {0, 2, 1}, {0, 2}, {1}},
      {false, 0, 0, true, {2, 1}, {0, 2}, {1}},  // plate 1 still reaches both cavities
      {false, 0, 1, true, {2}, {2}, {}},
      {false, 0, 2, true, {}, {}, {}},
  };
  for (const auto& c : steps) {
    const bool done = c.add ? p.AddPartPlate(c.group, c.plate) : p.RemovePartPlate(c.group, c.plate);
    const TAG_PARTSGROUP& g = *p.GetPart(0);
    EXPECT_EQ(done, c.done) << c.add << " " << c.plate;
    EXPECT_EQ(g.plates, c.plates) << c.add << " " << c.plate;
    EXPECT_EQ(g.frontCavities, c.front) << c.add << " " << c.plate;
    EXPECT_EQ(g.backCavities, c.back) << c.add << " " << c.plate;
  }
}

TEST_F(ProjectQueriesTest, AveragingEditsStayInsideTheMatrixAndTheConfigurations) {
  CTRELVAProject p(1);
  p.SetBands(1, 125.0, 250.0);
  CHBXProject* a = p.GetHbxProjectGroup()->AddProject("/d/A.prj");
  a->SetInputPowerFiles({"/ip/IP1.txt"});
  p.GetHbxProjectGroup()->AddProject("/d/B.prj");
  p.GetIPConfigGroup()->FindOrAddConfig("IP1", 2);
  p.GetIPConfigGroup()->FindOrAddConfig("IP2", 2);
  p.InitAveragingMatrix(0);
  // Only A has IP1's file, so only cell [0][0] starts included.
  ASSERT_EQ(p.m_AveMatrix, (std::vector<std::vector<double>>{{1.0, -1.0}, {-1.0, -1.0}}));

  // A factor is stored only in an existing cell that isn't -1. Excluded cells and any row or
  // column outside 0..1 are refused.
  const struct {
    int row, column;
    bool stored;
  } factors[] = {{0, 0, true}, {0, 1, false}, {1, 0, false}, {2, 0, false}, {-1, 0, false}, {0, 2, false}, {0, -1, false}};
  for (const auto& c : factors)
    EXPECT_EQ(p.SetAveragingFactor(c.row, c.column, 0.5), c.stored) << c.row << "," << c.column;
  EXPECT_EQ(p.m_AveMatrix, (std::vector<std::vector<double>>{{0.5, -1.0}, {-1.0, -1.0}}))
      << "a project outside its configuration stays out";

  // SetInputKind returns true only when it changes a row's kind. Kinds 3 and 2 are accepted, 4 and
  // -1 refused, and rows outside 0..1 refused. Setting row 0 to 3 a second time reports no change.
  const struct {
    int row, kind;
    bool changed;
  } kinds[] = {{0, 3, true}, {0, 3, false}, {1, 4, false}, {1, -1, false}, {2, 0, false}, {-1, 0, false}, {1, 2, true}};
  for (const auto& c : kinds) EXPECT_EQ(p.SetInputKind(c.row, c.kind), c.changed) << c.row << "," << c.kind;
  EXPECT_EQ(p.m_InputKinds, (std::vector<int>{3, 2}));

  // The flag list is stored exactly as given.
  p.SetInputKindFlags({1, 0, 1, 0});
  EXPECT_EQ(p.m_InputKindFlags, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(ProjectQueriesTest, PerPartLimitsFollowThePartsAndKeepSurvivingRows) {
  auto p = MakeRichProject();
  // A fresh request on a project without limits yet.
  p->DeleteChild(p->GetPartsTlLimits(1));
  // A lower-limit cell of part 1 is edited so later rebuilds can show whether it survives.
  p->GetPartsTlLimits(0)->DataValue(0, 1) = -10.0;
  // A new upper limit function has one row per band (11) and one column per part. Each column is
  // labelled by part number and name, and every value starts at 308.
  CVmUnfixVecFunc* upper = p->GetPartsTlLimits(1);
  ASSERT_EQ(upper->GetDataCount(), 11);
  ASSERT_EQ(upper->GetSubsystemCount(), 3);
  EXPECT_EQ(upper->GetSubsystem(2), "#UP01 User Trim");
  for (double v : upper->GetValues()) EXPECT_EQ(v, 308.0);
  EXPECT_EQ(upper->DataIndex(10), 1000.0);
  // A second request returns the same function instead of building another.
  EXPECT_EQ(p->GetPartsTlLimits(1), upper);
  upper->DataValue(4, 1) = 40.0;
  upper->DataValue(4, 2) = 41.0;
  CVmUnfixVecFunc* il = p->GetIlLimits(0, 1);

  p->AddPart({0, "103", "Seal", -1, {4}, {0}, {}});
  // Adding a part makes the stored function stale, so it is rebuilt with four columns. Values of
  // existing parts are carried over, and the new part's column starts from the default.
  CVmUnfixVecFunc* rebuilt = p->GetPartsTlLimits(1);
  ASSERT_EQ(rebuilt->GetSubsystemCount(), 4);
  EXPECT_EQ(rebuilt->DataValue(4, 1), 40.0);
  EXPECT_EQ(rebuilt->DataValue(4, 2), 41.0);
  EXPECT_EQ(rebuilt->DataValue(4, 3), 308.0);
  EXPECT_EQ(p->GetIlLimits(0, 1), il) << "per-cavity limits are not rebuilt";
  int named = 0;
  for (int i = 0; i < p->GetChildCount(); ++i) named += p->GetChild(i)->GetName() == "Parts TL Limits";
  EXPECT_EQ(named, 1) << "the old function is deleted";

  // A renamed part is another part: its row starts from the default.
  p->GetPart(1)->name = "Felt";
  // Columns are matched by label, so part 1 loses its 40, part 2 keeps its 41, and part 1's -10
  // lower-limit edit goes back to -307.
  rebuilt = p->GetPartsTlLimits(1);
  EXPECT_EQ(rebuilt->DataValue(4, 1), 308.0);
  EXPECT_EQ(rebuilt->DataValue(4, 2), 41.0);
  EXPECT_EQ(p->GetPartsTlLimits(0)->DataValue(0, 1), -307.0);
}

TEST_F(ProjectQueriesTest, LimitFunctionsHaveTheirNamesRowsAndDefaults) {
  auto p = MakeRichProject();
  struct Case {
    CVmFuncElement* function;
    const char* name;
    int type;
    int columns;
    double value;
  };
  // Upper and lower limits of each kind have distinct names, several ending in a space. IL and AC
  // names carry the cavity name in brackets, and the IL column count differs between cavity 1 (5)
  // and cavity 0 (2).
  const Case cases[] = {
      {p->GetPartsTlLimits(0), "Parts TL Lower Limits", LT_PARTS_TL, 3, -307.0},
      {p->GetStTlLimits(1), "StTl Upper Limits ", LT_STTL, 3, 308.0},
      {p->GetStTlLimits(0), "StTl Lower Limits ", LT_STTL, 3, -307.0},
      {p->GetPanelDlfLimits(1), "Panel Dlf Upper Limits ", LT_PANEL_DLF, 3, 3.4028234663852886e38},
      {p->GetPanelDlfLimits(0), "Panel Dlf Lower Limits ", LT_PANEL_DLF, 3, 1e-20},
      {p->GetSipDlfLimits(1), "Sip Dlf Upper Limits ", LT_SIP_DLF, 1, 3.4028234663852886e38},
      {p->GetSipDlfLimits(0), "Sip Dlf Lower Limits ", LT_SIP_DLF, 1, 1e-20},
      {p->GetIlLimits(0, 1), "IL Upper Limits [Cabin]", LT_IL, 5, 308.0},
      {p->GetIlLimits(1, 0), "IL Lower Limits [Engine-C]", LT_IL, 2, -307.0},
      {p->GetAcLimits(3), "AC Upper Limits [Under]", LT_AC, 1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.function, nullptr);
    EXPECT_EQ(c.function->GetName(), c.name);
    EXPECT_EQ(c.function->GetType(), c.type);
    EXPECT_EQ(c.function->GetValueCount(), c.columns);
    EXPECT_EQ(c.function->GetValues().back(), c.value);  // the last band: never edited by the fixture
    // Each function is added as a direct child of the project.
    EXPECT_EQ(c.function->GetParent(), p.get());
  }
  EXPECT_EQ(p->GetIlLimits(4, 1), nullptr) << "no such cavity";
}

TEST_F(ProjectQueriesTest, ALimitOfAnotherClassIsNeitherReusedNorMultiplied) {
  auto p = MakeRichProject();
  p->DeleteChild(p->GetStTlLimits(1));
  // A plain CVmFunc with the same name and type takes the place of the deleted limits.
  CMElement* other = p->AddChild(std::make_unique<CVmFunc>("StTl Upper Limits ", 11, nullptr, LT_STTL));
  const int children = p->GetChildCount();
  // The lookup does not accept the CVmFunc, so it adds a new function. The second call finds that
  // one, so the child count grows by only one.
  CVmUnfixVecFunc* first = p->GetStTlLimits(1);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(static_cast<CMElement*>(first), other);
  EXPECT_EQ(p->GetStTlLimits(1), first);
  EXPECT_EQ(p->GetChildCount(), children + 1);
}

TEST_F(ProjectQueriesTest, TargetCavitiesSkipMinusOne) {
  auto p = MakeRichProject();
  // Entries of -1 are skipped, so {3, -1, 1} yields two cavities. The vector's old 7 and the
  // table's stale name are replaced, not appended to.
  p->SetTargetCavities({3, -1, 1});
  std::vector<int> cavities{7};
  EXPECT_EQ(p->GetTargetCavities(cavities), 2);
  EXPECT_EQ(cavities, (std::vector<int>{3, 1}));
  CVmSubsystemTable table{"stale"};
  EXPECT_EQ(p->GetTargetCavityTable(table), 2);
  EXPECT_EQ(table.Names(), (std::vector<std::string>{"Under", "Engine-C"}));
}

TEST_F(ProjectQueriesTest, BaseWeightsAreBuiltWithEveryKind) {
  auto p = MakeRichProject();
  auto names = [&] {
    std::vector<std::string> out;
    const CMElement* group = p->GetWeightElement();
    for (int i = 0; i < group->GetChildCount(); ++i) out.push_back(group->GetChild(i)->GetName());
    return out;
  };
  // Base weights are built in a fixed order. First comes the parts weight with one element per
  // part number, then leak weights per part, then the target cavity and panel weights. Plate
  // weights per part and the overall plate weight come last.
  p->InitBaseWeights();
  EXPECT_EQ(names(), (std::vector<std::string>{
                         "Parts Weight", "101", "102", "#UP01", "Parts Leak Weights [101]",
                         "Parts Leak Weights [102]", "Parts Leak Weights [#UP01]",
                         "Target Cavity Weight", "Parts Panel Weight",
                         "Parts Plate Weights [101]", "Parts Plate Weights [102]",
                         "Parts Plate Weights [#UP01]", "Plate Weight"}));
  EXPECT_EQ(p->GetPartLeakWeights(0)->GetSubsystemCount(), 2);
  EXPECT_EQ(p->GetPartPlateWeights(2)->GetSubsystemCount(), 5);
  EXPECT_EQ(p->GetTargetCavityWeight()->GetSubsystemCount(), 4);
  for (double v : p->GetPlateWeight()->GetValues()) EXPECT_EQ(v, 1.0);

  // With no leaks, the three per-part leak weight functions are not built, leaving ten children.
  p->m_Leaks.clear();
  p->InitBaseWeights();
  EXPECT_EQ(names().size(), 10u) << "no leak weights without leaks";
}

TEST_F(ProjectQueriesTest, WeightSettersWriteEveryBandAndFlatnessIsExact) {
  auto p = MakeRichProject();
  p->InitBaseWeights();
  // SetPartsWeight writes the value into all 11 bands of the column, so the column becomes flat.
  p->SetPartsWeight(2, 0.5);
  EXPECT_EQ(p->IsPartsWeightFlat(2), 1);
  for (int band = 0; band < 11; ++band) EXPECT_EQ(p->GetPartsWeightValue(band, 2), 0.5);
  // Flatness is an exact comparison across bands: changing only the last band to 1.5 makes the
  // panel column not flat.
  p->GetPanelWeight()->DataValue(10, 1) = 1.5;
  EXPECT_EQ(p->IsPanelWeightFlat(1), 0);
  p->SetPartCavityWeight(1, 3, 0.0);
  EXPECT_EQ(p->GetPartCavityWeightValue(6, 1, 3), 0.0);
  p->SetTargetCavityWeight(2, 4.0);
  EXPECT_EQ(p->IsTargetCavityWeightFlat(2), 1);
  p->SetPlateWeight(4, -1.0);  // stored unchanged: the dialogs clamp
  EXPECT_EQ(p->GetPlateWeightValue(0, 4), -1.0);
  // A column index past the last part throws std::out_of_range; it is not ignored.
  EXPECT_THROW(p->SetPartsWeight(3, 1.0), std::out_of_range);
  EXPECT_THROW(p->GetPartCavityWeightValue(0, 5, 0), std::out_of_range);

  CTRELVAProject oneBand(1);
  oneBand.SetBands(1, 125.0, 125.0);
  oneBand.AddPart({0, "1", "P", -1, {}, {}, {}});
  oneBand.InitBaseWeights();
  // With a single band there is nothing to compare against, so any value counts as flat.
  oneBand.GetPartsWeight()->DataValue(0, 0) = 7.0;
  EXPECT_EQ(oneBand.IsPartsWeightFlat(0), 1);
}

TEST_F(ProjectQueriesTest, WeightAccessorsRequireTheBase) {
  CTRELVAProject p(0);
  // A project built with 0 has no Base. Weight getters throw std::logic_error, while
  // GetWeightElement returns nullptr instead.
  EXPECT_THROW(p.GetPartsWeight(), std::logic_error);
  EXPECT_EQ(p.GetWeightElement(), nullptr);
}

}  // namespace
}  // namespace modeltest
