// Calculation cases: creation of a derived case, its names, copies of
// results, own target and weights, and the leak-width name migration.

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "model/CProcess.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace modeltest {
namespace {

using ProcessTest = ModelTest;

TEST_F(ProcessTest, DerivedCaseTakesTheNextNumberAndItsName) {
  struct Case {
    int kind, mode;
    const char* name;
  };
  const Case cases[] = {{ET_PROCESS_AUTO, 2, "[7]Auto St"},
                        {ET_PROCESS_AUTO, 1, "[7]Auto Ac(TL)"},
                        {ET_PROCESS_AUTO, 0, "[7]Auto Ac(TL) and St"},
                        {ET_PROCESS_AUTO, -1, "[7]Auto Ac(TL) and St"},
                        {ET_PROCESS_MANUAL_TL, -1, "[7]Manual Ac(TL) & St"},
                        {ET_PROCESS_MANUAL_IL, -1, "[7]Manual Ac(IL) & St"}};
  for (const Case& c : cases) {
    auto p = MakeNewProject();
    model::Context().SetProcessCounter(6);
    CProcess* base = p->GetProcess(PROC_BASE);
    base->SetExcludeLeaks(0);
    CProcess* child = base->CreateChildProcess(c.kind, c.mode);
    EXPECT_EQ(child->GetNumber(), 7);
    EXPECT_EQ(child->GetName(), c.name);
    EXPECT_EQ(child->GetParent(), base);
    EXPECT_EQ(child->GetAutoMode(), c.mode);
    EXPECT_EQ(child->GetExcludeLeaks(), 0);
    EXPECT_EQ(child->IsCalculated(), 0);
    EXPECT_TRUE(child->GetSelectedParts().empty());
    EXPECT_EQ(model::Context().ProcessCounter(), 7);
  }
}

TEST_F(ProcessTest, DerivedCaseHoldsCopiesNotSharedObjects) {
  auto p = MakeRichProject();
  CProcess* base = p->GetProcess(PROC_BASE);
  base->GetPartsWeight()->DataValue(0, 0) = 2.0;
  CProcess* child = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
  ASSERT_EQ(child->GetResults().GetSize(), base->GetResults().GetSize());
  const double before = base->FindTL()->DataValue(3, 1);
  child->FindTL()->DataValue(3, 1) = before + 1.0;
  EXPECT_EQ(base->FindTL()->DataValue(3, 1), before);
  EXPECT_EQ(child->FindTL()->GetParent(), child);

  EXPECT_EQ(child->GetPartsWeightValue(0, 0), 2.0);
  base->GetPartsWeight()->DataValue(0, 0) = 3.0;
  EXPECT_EQ(child->GetPartsWeightValue(0, 0), 2.0);

  CProcess* grandChild = child->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
  EXPECT_EQ(grandChild->GetPartsWeightValue(0, 0), 3.0) << "weights come from the Base, not the parent";
  EXPECT_EQ(grandChild->FindTL()->DataValue(3, 1), before + 1.0) << "results come from the parent";

  // The copies follow the order of result types 99, 100, 98, 101, 102, 103, 109, 117, 119, 120, 121.
  std::vector<int> types;
  for (const CMElement* result : child->GetResults()) types.push_back(result->GetType());
  EXPECT_EQ(types, (std::vector<int>{RT_TL, RT_ALPHA, RT_SPL, RT_SPL, RT_PC, RT_PARTS_SPL, RT_AC,
                                     RT_IL, RT_LEAK_WIDTH, RT_PLATE_IDLF, RT_PLATE_TDLF,
                                     RT_SIP_PLATE_GCLF}));
}

TEST_F(ProcessTest, OwnTargetIsFrozenWhenTheCaseIsMade) {
  auto p = MakeRichProject();
  CProcess* target = p->GetProcess(PROC_TARGET);
  auto* spl = dynamic_cast<CVmFunc*>(target->FindResult("SPL[IP1]-Front Seat-Cabin"));
  ASSERT_NE(spl, nullptr);
  spl->DataValue(2) = 70.0;
  CProcess* child = p->GetProcess(PROC_BASE)->CreateChildProcess(ET_PROCESS_AUTO, 0);
  spl->DataValue(2) = 80.0;
  CProcess* own = child->PeekOwnTarget();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetNumber(), child->GetNumber());
  EXPECT_EQ(own->GetName(), "");
  EXPECT_EQ(own->GetKind(), ET_PROCESS_TARGET);
  EXPECT_EQ(own->GetParent(), nullptr);
  auto* frozen = dynamic_cast<CVmFunc*>(own->FindResult("SPL[IP1]-Front Seat-Cabin"));
  ASSERT_NE(frozen, nullptr);
  EXPECT_EQ(frozen->DataValue(2), 70.0);
}

TEST_F(ProcessTest, CopyAndAddMissingResults) {
  auto p = MakeRichProject();
  CProcess* base = p->GetProcess(PROC_BASE);
  CProcess empty(ET_PROCESS_AUTO, nullptr);
  CProcess copy(ET_PROCESS_AUTO, nullptr);
  copy.CopyResultsOfType(*base, RT_SPL);
  CMElementList spls;
  EXPECT_EQ(copy.FindResultsOfType(RT_SPL, spls), 2);
  copy.CopyResultsOfType(empty, RT_SPL);
  CMElementList none;
  EXPECT_EQ(copy.FindResultsOfType(RT_SPL, none), 0);

  CProcess target(ET_PROCESS_TARGET, nullptr);
  target.CopyResultsOfType(*base, RT_SPL);
  target.RemoveResult(target.FindResult("SPL[IP2]-Front Seat-Cabin"));
  auto* ip1 = dynamic_cast<CVmFunc*>(target.FindResult("SPL[IP1]-Front Seat-Cabin"));
  ip1->DataValue(0) = -5.0;
  target.AddMissingResultsOfType(*base, RT_SPL);
  EXPECT_EQ(target.GetResults().GetSize(), 2);
  EXPECT_EQ(ip1->DataValue(0), -5.0);
  EXPECT_NE(target.FindResult("SPL[IP2]-Front Seat-Cabin"), nullptr);
  EXPECT_EQ(target.RemoveResult(base->FindTL()), 0) << "not a result of this case";
}

TEST_F(ProcessTest, FindOrCreateReturnsAnExistingResultUnchanged) {
  auto p = MakeRichProject();
  CProcess* base = p->GetProcess(PROC_BASE);
  CVmUnfixVecFunc* tl = base->FindTL();
  p->AddPart({0, "103", "Seal", -1, {}, {}, {}});
  EXPECT_EQ(base->FindOrCreateTL(p->m_PartsGroups, 11), tl);
  EXPECT_EQ(tl->GetSubsystemCount(), 3);
  CVmUnfixVecFunc* ac = base->FindOrCreateAC("Trunk", {"Floor"}, 4);
  EXPECT_EQ(ac->GetName(), "AC[Trunk]");
  EXPECT_EQ(ac->GetDataCount(), 4);
  EXPECT_EQ(ac->GetType(), RT_AC);
  EXPECT_EQ(base->FindAC("Trunk"), ac);
  EXPECT_EQ(base->FindLeakWidth()->GetSubsystem(1), "Dash_R<Slit_R>");
  EXPECT_EQ(base->FindSipPlateGCLF("Floor")->GetName(), "Sip->Plate GCLF[Floor]");
  EXPECT_NE(base->FindPC("IP1", "Row 3", "Cabin"), nullptr);
  EXPECT_EQ(base->FindPartsSPL("IP1", "Front Seat", "Cabin")->GetSubsystem(0), "101 Dash Insulator");
}

TEST_F(ProcessTest, FindOrCreateLeavesAResultOfAnotherKindHoldingTheNameInPlace) {
  // A damaged or foreign file: the name is held by a result of another type
  // id, or of another class altogether.
  auto p = MakeNewProject();
  CProcess process(ET_PROCESS_AUTO, p.get());
  auto* tl = static_cast<CVmUnfixVecFunc*>(process.AddResult(
      std::make_unique<CVmUnfixVecFunc>("TL", CVmSubsystemTable{"a"}, 2, nullptr, RT_ALPHA)));
  tl->DataValue(1, 0) = 17.5;
  auto* il = static_cast<CVmFunc*>(process.AddResult(std::make_unique<CVmFunc>("IL[Cabin]", 3, nullptr, RT_IL)));
  il->DataValue(2) = 4.0;
  auto* spl = static_cast<CVmUnfixVecFunc*>(process.AddResult(std::make_unique<CVmUnfixVecFunc>(
      "SPL[IP1]-Front Seat-Cabin", CVmSubsystemTable{"x"}, 1, nullptr, RT_SPL)));
  spl->DataValue(0, 0) = 80.0;

  EXPECT_EQ(process.FindOrCreateTL(p->m_PartsGroups, 9), tl);
  EXPECT_EQ(process.FindOrCreateIL("Cabin", CVmSubsystemTable{"Dash"}, 9), nullptr);
  EXPECT_EQ(process.FindOrCreateSPL("IP1", "Front Seat", "Cabin", 9), nullptr);
  ASSERT_EQ(process.GetResults().GetSize(), 3);
  EXPECT_EQ(process.GetResults()[0], tl);
  EXPECT_EQ(process.GetResults()[1], il);
  EXPECT_EQ(process.GetResults()[2], spl);
  EXPECT_EQ(tl->GetType(), RT_ALPHA);
  EXPECT_EQ(tl->GetDataCount(), 2);
  EXPECT_EQ(tl->DataValue(1, 0), 17.5);
  EXPECT_EQ(il->DataValue(2), 4.0);
  EXPECT_EQ(spl->DataValue(0, 0), 80.0);
}

TEST_F(ProcessTest, LeakWidthNamesOfVersionTenAreFixed) {
  auto p = MakeRichProject();
  p->GetLeak(1)->name = "Slit";
  p->GetLeak(0)->name = "Slit";
  CProcess process(ET_PROCESS_AUTO, p.get());
  auto* widths = static_cast<CVmUnfixVecFunc*>(process.AddResult(std::make_unique<CVmUnfixVecFunc>(
      "Leak Width", CVmSubsystemTable{"Slit", "Slit"}, 2, nullptr, RT_LEAK_WIDTH)));
  widths->DataValue(0, 0) = 0.004;
  widths->DataValue(1, 0) = 0.005;
  process.FixLeakWidthNames();
  EXPECT_EQ(widths->GetSubsystem(0), "Dash_L<Slit>");
  EXPECT_EQ(widths->GetSubsystem(1), "Dash_R<Slit>");
  EXPECT_EQ(widths->DataValue(0, 1), 0.004);
  EXPECT_EQ(widths->DataValue(1, 1), 0.005);

  // Rows that no longer match the leaks are left alone.
  p->AddLeak({0, "Extra", 0, 2, 0, 0, 0});
  widths->SetSubsystem(0, "Slit");
  process.FixLeakWidthNames();
  EXPECT_EQ(widths->GetSubsystem(0), "Slit");
}

TEST_F(ProcessTest, LegacyWeightsOfACaseWithoutAGroupGoIntoACopyOfTheBaseWeights) {
  auto p = MakeRichProject();
  p->SetPartsWeight(0, 5.0);
  CProcess* child = p->FindProcessById(7);
  child->m_pWeights.reset();
  child->ConvertLegacyWeights({1.0, 2.0, 3.0, 4.0}, {{}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}});
  ASSERT_NE(child->GetWeightElement(), nullptr);
  EXPECT_NE(child->GetWeightElement(), p->GetWeightElement());
  EXPECT_EQ(child->GetWeightElement()->GetChildCount(), 13);
  EXPECT_EQ(child->GetPartsWeightValue(3, 2), 3.0);
  EXPECT_EQ(child->GetPartCavityWeightValue(3, 1, 3), 0.5);
  EXPECT_EQ(child->GetPartCavityWeightValue(3, 0, 3), 1.0);
  EXPECT_EQ(p->GetPartsWeightValue(3, 0), 5.0) << "the Base keeps its own";

  CProcess* base = p->GetProcess(PROC_BASE);
  base->m_pWeights.reset();
  base->ConvertLegacyWeights({0.5}, {});
  EXPECT_EQ(p->GetPartsWeightValue(0, 0), 0.5);
  EXPECT_EQ(p->GetPartsWeightValue(0, 1), 1.0) << "a new group for the Base";
}

TEST_F(ProcessTest, CounterAtTheLargestIntDoesNotOverflow) {
  auto p = MakeNewProject();
  model::Context().SetProcessCounter(2147483647);
  CProcess* child = p->GetProcess(PROC_BASE)->CreateChildProcess(ET_PROCESS_AUTO, 0);
  EXPECT_EQ(child->GetNumber(), -2147483647 - 1);
}

TEST_F(ProcessTest, DuplicateOfAProcessIsDeep) {
  auto p = MakeRichProject();
  CProcess* autoCase = p->FindProcessById(7);
  std::unique_ptr<CProcess> copy = autoCase->DuplicateAs<CProcess>(nullptr);
  EXPECT_EQ(copy->GetName(), autoCase->GetName());
  EXPECT_EQ(copy->GetComment(), autoCase->GetComment());
  EXPECT_EQ(copy->GetChildCount(), autoCase->GetChildCount());
  ASSERT_NE(copy->PeekOwnTarget(), nullptr);
  EXPECT_NE(copy->PeekOwnTarget(), autoCase->PeekOwnTarget());
  EXPECT_NE(copy->GetWeightElement(), autoCase->GetWeightElement());
  EXPECT_EQ(copy->FindTL()->GetParent(), copy.get());
}

}  // namespace
}  // namespace modeltest
