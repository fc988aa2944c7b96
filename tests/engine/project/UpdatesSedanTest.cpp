// The updates of an initialised sample project through the hbx-server
// process: a reconfiguration solving every process again, missing target
// levels, IL on demand, a parts-group edit and the 3D model re-import.

#include <filesystem>

#include "SedanWorld.h"
#include "engine/hbx/CHBXManager.h"
#include "engine/project/CProjectManager.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/ModelContext.h"
#include "model/Progress.h"
#include "model/ProjectFile.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/model3d/CModelData.h"

namespace projecttest {
namespace {


// The engine's model export as the driver makes it for a process without
// changes: in each working copy the base model is copied under the process's
// name right after the base model.
class CopyingHooks : public project::CalcHooks {
 public:
  // Counts each call, then walks every HBX project of the group and opens it through its own
  // manager; returns 0 at the first copy that fails, so the working copies before it stay saved
  // and those after it are left unchanged.
  int ExportModels(CTRELVAProject& project, CProcess& process) override {
    ++exports;
    CHBXProjectGroup* group = project.GetHbxProjectGroup();
    for (int i = 0; i < group->GetProjectCount(); ++i) {
      CHBXManager manager(group->GetProject(i), false);
      CHBXWrapper& app = manager.GetApp();
      // Removes from the last model project down to the one after the base model, so the indices
      // still to remove do not shift; with 4 model projects and model index 1, 3 then 2 go. A
      // second export for the same working copy therefore replaces the earlier copy instead of
      // adding another.
      for (long m = app.GetModelProjectCount() - 1; m > manager.GetModelIndex(); --m) app.RemoveModelProject(m);
      // The copy lands right after the base model because everything behind it was just removed.
      if (!app.CopyModelProject(manager.GetModelIndex(), process.GetName(), true, true)) return 0;
      manager.SaveProject();
    }
    return 1;
  }
  // Computes nothing: it only records which process the engine was asked about and reports
  // success, so the tests can check which processes reach the engine.
  int CalcIlShares(CTRELVAProject&, CProcess& process) override {
    ilProcesses.push_back(&process);
    return 1;
  }
  // Counts calls to ExportModels, not the working copies each call touches.
  int exports = 0;
  std::vector<CProcess*> ilProcesses;
};

// Names in the order GetResults gives them, duplicates kept, so comparing two lists shows results
// that were added, dropped or reordered by an update.
std::vector<std::string> ResultNames(const CProcess& process) {
  std::vector<std::string> names;
  for (const CMElement* result : process.GetResults()) names.push_back(result->GetName());
  return names;
}

class UpdatesSedanTest : public SedanTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so base and target stay null only
  // in a test that never runs.
  void SetUp() override {
    SedanTest::SetUp();
    project = LoadInitialisedCopy();
    ASSERT_TRUE(project);
    base = project->GetProcess(PROC_BASE);
    target = project->GetProcess(PROC_TARGET);
  }
  // The hooks are locals of the test bodies; clearing them here keeps a later test from calling
  // into a destroyed object.
  void TearDown() override {
    project::SetCalcHooks(nullptr);
    SedanTest::TearDown();
  }

  // Owns the project; base and target point into it and are valid only while it lives.
  std::unique_ptr<CTRELVAProject> project;
  CProcess* base = nullptr;
  CProcess* target = nullptr;
};

// Two numbered processes are derived from the Base, the first loses a level it must get back, the
// Target carries an edit that must survive, and the rear HBX project gains a third input power
// file.
TEST_F(UpdatesSedanTest, AReconfigurationSolvesEveryProcessAndTheTargetKeepsItsCurves) {
  CopyingHooks hooks;
  project::SetCalcHooks(&hooks);
  CProcess* first = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
  CProcess* second = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
  // Without this level the first numbered process has something that only a new solve can restore.
  first->RemoveResult(first->FindSPL("Engine", "Front Seat", kTarget));
  target->FindSPL("Engine", "Front Seat", kTarget)->DataValue(0) = 1.0;
  CHBXProject* rear = project->GetHbxProjectGroup()->GetProject(1);
  // Keeps the rear project's two existing files and adds Road.txt, so the Road input power now
  // exists in both HBX projects.
  rear->SetInputPowerFiles({rear->GetInputPowerFilePath(0), rear->GetInputPowerFilePath(1),
                            InitialisedSedan(services).string() + "/models/Road.txt"});

  // The scripted progress records the lines of the update; the fixture's windows are put back
  // right after it so the later checks see them.
  ScriptedProgress progress;
  model::SetProgressWindows(&progress);
  CProjectManager manager;
  ASSERT_EQ(manager.UpdateAllProcesses(), 1) << ::testing::PrintToString(services.messages);
  model::SetProgressWindows(&windows);
  // Each process named once in brackets: its name carries its number in its own.
  EXPECT_EQ(progress.record.projectLines,
            (std::vector<std::string>{"Updating process [0]Base...", "Updating process " + first->GetName() + "...",
                                      "Updating process " + second->GetName() + "..."}));
  // Three processes are updated but the export hook runs twice, once for each of the two numbered
  // processes.
  EXPECT_EQ(hooks.exports, 2);
  // The current process ends on the last process updated.
  EXPECT_EQ(project->GetCurrentProcessId(), static_cast<unsigned>(second->GetNumber()));
  // One modification notice with a single hint for the whole reconfiguration.
  EXPECT_EQ(projectServices.modified, 1);
  EXPECT_EQ(projectServices.hints, (std::vector<int>{9216}));
  // No progress window is left open once the update returns.
  EXPECT_EQ(windows.GetProgress(), nullptr);
  ASSERT_NE(project->GetIPConfigGroup()->FindConfig("Road"), nullptr);
  EXPECT_EQ(project->GetIPConfigGroup()->FindConfig("Road")->GetProjectCount(), 2);
  // One averaging column for each of the two HBX projects.
  EXPECT_EQ(project->GetAveMatrixColCount(), 2);
  EXPECT_EQ(project->GetAveragingValue(1, 1), 1.0);  // Road now also at the rear seat

  const CVmFunc* newBase = base->FindSPL("Road", "Rear Seat", kTarget);
  const CVmFunc* newTarget = target->FindSPL("Road", "Rear Seat", kTarget);
  ASSERT_TRUE(newBase && newTarget);
  // The Target's new Road level is taken over from the Base, while its edited Engine level is kept
  // as typed.
  EXPECT_EQ(newTarget->GetValues(), newBase->GetValues());
  EXPECT_EQ(target->FindSPL("Engine", "Front Seat", kTarget)->DataValue(0), 1.0);
  EXPECT_NE(base->FindPartsSPL("Road", "Rear Seat", kTarget), nullptr);
  // A numbered process without changes is solved on its copy of the base
  // model: the same levels as the Base.
  for (CProcess* process : {first, second}) {
    const CVmFunc* level = process->FindSPL("Engine", "Front Seat", kTarget);
    ASSERT_NE(level, nullptr);
    // Compared band by band within 1e-9 against the Base's level.
    for (int band = 0; band < project->GetBandCount(); ++band)
      EXPECT_NEAR(level->DataValue(band), base->FindSPL("Engine", "Front Seat", kTarget)->DataValue(band), 1e-9);
    EXPECT_NE(process->FindSPL("Road", "Rear Seat", kTarget), nullptr);
  }
}

// No hooks are installed here, so a numbered process cannot be solved and the update must fail for
// it.
TEST_F(UpdatesSedanTest, ANumberedProcessIsNotSolvedWithoutTheEngine) {
  CProcess* child = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
  child->RemoveResult(child->FindSPL("Engine", "Front Seat", kTarget));
  // Kept so the check below shows that the failed update does not move the current process.
  const unsigned current = project->GetCurrentProcessId();
  CVmSubsystemTable targets;
  project->GetTargetCavityTable(targets);
  CProjectManager manager;
  // Returns 0 with a single message naming the process, and the removed level stays missing.
  EXPECT_EQ(manager.UpdateProcess(*child, targets), 0);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].find(child->GetName()), std::string::npos) << services.messages[0];
  EXPECT_EQ(child->FindSPL("Engine", "Front Seat", kTarget), nullptr);
  EXPECT_EQ(project->GetCurrentProcessId(), current);
}

// The front project's only input power file points at a path that does not exist.
TEST_F(UpdatesSedanTest, AnInputPowerFileThatIsGoneFailsTheReconfigurationBeforeAnySolve) {
  CHBXProject* front = project->GetHbxProjectGroup()->GetProject(0);
  front->SetInputPowerFiles({TempPath("models/Gone.txt")});
  // Removed so that any solve would bring the level back; the null check below shows that none
  // ran.
  base->RemoveResult(base->FindSPL("Wind", "Rear Seat", kTarget));
  CProjectManager manager;
  EXPECT_EQ(manager.UpdateAllProcesses(), 0);
  EXPECT_EQ(windows.GetProgress(), nullptr);
  EXPECT_EQ(base->FindSPL("Wind", "Rear Seat", kTarget), nullptr);
  // The failed reconfiguration sends no modification notice.
  EXPECT_EQ(projectServices.modified, 0);
  EXPECT_FALSE(services.messages.empty());
}

// First with only the existing target cavity: nothing is missing, so no progress window opens and
// the typed value stays.
TEST_F(UpdatesSedanTest, MissingTargetLevelsAreSolvedAndEarlierTargetsStay) {
  CProjectManager manager;
  target->FindSPL("Engine", "Front Seat", kTarget)->DataValue(0) = 1.0;
  EXPECT_EQ(manager.CalcMissingSPL(CVmSubsystemTable{kTarget}), 1);
  EXPECT_EQ(windows.ProgressOpened(), 0);  // nothing was missing
  EXPECT_EQ(target->FindSPL("Engine", "Front Seat", kTarget)->DataValue(0), 1.0);

  CVmSubsystemTable missing;
  // Chosen cavities: the existing target and one that has no levels yet.
  const CVmSubsystemTable chosen{kTarget, "Rear Cabin-C"};
  // Fills missing with the chosen cavities that lack levels and returns 1 when there are any; here
  // only Rear Cabin-C.
  EXPECT_EQ(manager.CalcMissingSPLOfProject(missing, chosen), 1);
  EXPECT_EQ(missing.Names(), (std::vector<std::string>{"Rear Cabin-C"}));
  // Taken before the solve to show that the edited function object itself is kept, not replaced.
  const CVmFunc* edited = target->FindSPL("Engine", "Front Seat", kTarget);
  ASSERT_EQ(manager.CalcMissingSPL(chosen), 1);
  for (const auto& [ip, seat] : std::vector<std::pair<std::string, std::string>>{
           {"Engine", "Front Seat"}, {"Road", "Front Seat"}, {"Engine", "Rear Seat"}, {"Wind", "Rear Seat"}}) {
    EXPECT_NE(base->FindSPL(ip, seat, "Rear Cabin-C"), nullptr) << ip << " " << seat;
    EXPECT_NE(base->FindPartsSPL(ip, seat, "Rear Cabin-C"), nullptr) << ip << " " << seat;
    EXPECT_NE(target->FindSPL(ip, seat, "Rear Cabin-C"), nullptr) << ip << " " << seat;
  }
  // Only the new cavity's functions are added: the typed target and the
  // function a window points at stay.
  EXPECT_EQ(target->FindSPL("Engine", "Front Seat", kTarget), edited);
  EXPECT_EQ(edited->DataValue(0), 1.0);
  CMElementList spls, baseSpls;
  // FindResultsOfType returns the count, so Base and Target end with the same number of SPL
  // results.
  EXPECT_EQ(target->FindResultsOfType(RT_SPL, spls), base->FindResultsOfType(RT_SPL, baseSpls));
  // After the solve nothing chosen is missing, so it returns 0.
  EXPECT_EQ(manager.CalcMissingSPLOfProject(missing, chosen), 0);
}

// Levels for a new target cavity that are cancelled after the first HBX
// project was solved leave the Base as it was: no cavity with the levels of
// some input powers only, and the Target untouched.
TEST_F(UpdatesSedanTest, MissingTargetLevelsThatAreCancelledLeaveTheBaseAsItWas) {
  // Result names of both processes, to prove the cancelled solve adds and removes nothing.
  const std::vector<std::string> before = ResultNames(*base), targetBefore = ResultNames(*target);
  // The first input power of the second HBX project (two in each).
  ScriptedProgress cancelling(std::string(), 3);
  model::SetProgressWindows(&cancelling);
  CProjectManager manager;
  const int result = manager.CalcMissingSPL(CVmSubsystemTable{kTarget, "Rear Cabin-C"});
  // The fixture's windows are back before any check.
  model::SetProgressWindows(&windows);
  EXPECT_EQ(result, 0);
  // The cancel is reported once, and two project lines show it came during the second HBX project.
  EXPECT_EQ(cancelling.record.cancelsReported, 1);
  EXPECT_EQ(cancelling.record.projectLines.size(), 2u) << "cancelled in the second HBX project";
  EXPECT_EQ(ResultNames(*base), before);
  EXPECT_EQ(ResultNames(*target), targetBefore);
}

// Every IL of the Base is saved by name and then removed, so GetOrCalcIL has to compute them
// again.
TEST_F(UpdatesSedanTest, InsertionLossIsComputedOnDemand) {
  std::map<std::string, std::vector<double>> before;
  CMElementList ils;
  base->FindResultsOfType(RT_IL, ils);
  // One IL per cavity.
  ASSERT_EQ(ils.GetSize(), project->GetCavityCount());
  for (CMElement* il : ils) before[il->GetName()] = static_cast<CVmUnfixVecFunc*>(il)->GetValues();
  for (CMElement* il : ils) base->RemoveResult(il);

  CProjectManager manager;
  // The Base's IL is computed without the engine hooks and without leaving a progress window.
  const CVmUnfixVecFunc* rear = manager.GetOrCalcIL(*base, "Rear Cabin-C");
  ASSERT_NE(rear, nullptr);
  EXPECT_EQ(windows.GetProgress(), nullptr);
  CMElementList again;
  // Asking for one cavity recomputed the IL of every cavity.
  EXPECT_EQ(base->FindResultsOfType(RT_IL, again), project->GetCavityCount());  // every cavity in one go
  // The recomputed values equal those that were removed.
  for (CMElement* il : again) EXPECT_EQ(static_cast<CVmUnfixVecFunc*>(il)->GetValues(), before[il->GetName()]);
  // A second request returns the stored function, not a new one.
  EXPECT_EQ(manager.GetOrCalcIL(*base, "Rear Cabin-C"), rear);

  // A numbered process: through the engine, which gets prepared functions.
  CProcess* child = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
  ils.Clear();
  child->FindResultsOfType(RT_IL, ils);
  for (CMElement* il : ils) child->RemoveResult(il);
  // A numbered process needs the engine; with no hooks nothing is computed and nothing is stored.
  EXPECT_EQ(manager.GetOrCalcIL(*child, "Rear Cabin-C"), nullptr);  // no engine installed
  EXPECT_EQ(child->FindIL("Rear Cabin-C"), nullptr);
  CopyingHooks hooks;
  project::SetCalcHooks(&hooks);
  const CVmUnfixVecFunc* made = manager.GetOrCalcIL(*child, "Rear Cabin-C");
  ASSERT_NE(made, nullptr);
  // The engine was asked exactly once, for the child.
  EXPECT_EQ(hooks.ilProcesses, (std::vector<CProcess*>{child}));
  CVmSubsystemTable plates;
  project->GetCavityFacePlates(project->FindSubsystemIndex("Rear Cabin-C", SUBSYSTEM_CAVITY), plates);
  // CalcIlShares writes no values, so the rows and the frequency axis checked here come from the
  // function prepared before the engine is called.
  EXPECT_EQ(made->GetSubsystemTable(), plates);
  EXPECT_EQ(made->DataIndex(0), project->GetFrequency(0));
}

TEST_F(UpdatesSedanTest, APartsGroupEditRecomputesTheBaseTlAndPartsSpl) {
  const CVmUnfixVecFunc* tl = base->FindTL();
  // The kept part is tracked by id because removing the first group shifts every row index.
  const std::string keptId = project->GetPart(1)->id;
  const double keptTl = tl->DataValue(5, 1);
  project->m_PartsGroups.erase(project->m_PartsGroups.begin());
  CProjectManager manager;
  // Rebuilds the Base's TL, parts SPL and weights for the remaining groups.
  ASSERT_EQ(manager.UpdatePartsGroups(), 1) << ::testing::PrintToString(services.messages);
  EXPECT_EQ(windows.GetProgress(), nullptr);
  // Every wait begun during the update was ended.
  EXPECT_EQ(projectServices.waitDepth, 0);
  tl = base->FindTL();
  ASSERT_NE(tl, nullptr);
  EXPECT_EQ(tl->GetSubsystemCount(), project->GetPartCount());
  // The kept part's TL at band 5 moves to its new row unchanged.
  EXPECT_NEAR(tl->DataValue(5, project->FindPartIndex(keptId)), keptTl, 1e-12);
  const CVmUnfixVecFunc* parts = base->FindPartsSPL("Engine", "Front Seat", kTarget);
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->GetSubsystemCount(), project->GetPartCount());
  EXPECT_EQ(project->GetPartsWeight()->GetSubsystemCount(), project->GetPartCount());
}

// A parts-group update that does not complete (cancelled before its TL, in
// the middle of it, or failed) changes nothing of the Base: it keeps the TL,
// parts SPL and weights of the groups as they were, and no half-filled TL.
TEST_F(UpdatesSedanTest, APartsGroupUpdateThatDoesNotCompleteLeavesTheBaseAsItWas) {
  // Snapshots of the Base's results, TL rows and values, one parts SPL and the weight count, taken
  // before the groups change.
  const std::vector<std::string> before = ResultNames(*base);
  const CVmUnfixVecFunc* tl = base->FindTL();
  ASSERT_NE(tl, nullptr);
  const CVmSubsystemTable tlRows = tl->GetSubsystemTable();
  const std::vector<double> tlValues = tl->GetValues();
  const std::vector<double> partsSpl = base->FindPartsSPL("Engine", "Front Seat", kTarget)->GetValues();
  const int weights = project->GetPartsWeight()->GetSubsystemCount();
  // The group is removed once: since every case must leave the Base untouched, each starts from
  // the same state.
  project->m_PartsGroups.erase(project->m_PartsGroups.begin());
  const struct {
    const char* what;
    int cancelItem;  // -1: the modeller refuses the TL
  } cases[] = {{"cancelled before the first part", 0}, {"cancelled at the second part", 2}, {"failed", -1}};
  // Two cancellations at different items and one refusal by the modeller; each must end the same
  // way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fault is set only for the failing case and unset right after the call, so it reaches no
    // later case or test.
    if (c.cancelItem < 0) ::setenv("TRELVA_HBX_FAULT", "GetCavityTLData=false", 1);
    ScriptedProgress progress(c.cancelItem < 0 ? std::string() : "Calculating Initial TL of Each Part...",
                              c.cancelItem);
    model::SetProgressWindows(&progress);
    CProjectManager manager;
    const int result = manager.UpdatePartsGroups();
    model::SetProgressWindows(&windows);
    ::unsetenv("TRELVA_HBX_FAULT");
    EXPECT_EQ(result, 0);
    // A refusal is not a cancel, so it reports none.
    EXPECT_EQ(progress.record.cancelsReported, c.cancelItem < 0 ? 0 : 1);
    // The progress window is closed again.
    EXPECT_EQ(progress.window, nullptr);
    EXPECT_EQ(projectServices.waitDepth, 0);
    EXPECT_EQ(ResultNames(*base), before);
    // The same TL object, not a copy with the old values.
    ASSERT_EQ(base->FindTL(), tl) << "the Base's own TL";
    EXPECT_EQ(tl->GetSubsystemTable(), tlRows);
    EXPECT_EQ(tl->GetValues(), tlValues);
    EXPECT_EQ(base->FindPartsSPL("Engine", "Front Seat", kTarget)->GetValues(), partsSpl);
    EXPECT_EQ(project->GetPartsWeight()->GetSubsystemCount(), weights);
  }
}

// Failures and edges of the model leave a result missing, never a made-up number.

TEST_F(UpdatesSedanTest, AnIlTheModellerRefusesStaysMissingInTheBaseAndTheTarget) {
  // All Base ILs are removed, then the modeller is made to refuse the IL data.
  CMElementList ils;
  base->FindResultsOfType(RT_IL, ils);
  for (CMElement* il : ils) base->RemoveResult(il);
  ::setenv("TRELVA_HBX_FAULT", "GetCavityILData=false", 1);
  CProjectManager manager;
  EXPECT_EQ(manager.GetOrCalcIL(*base, "Rear Cabin-C"), nullptr);
  EXPECT_EQ(windows.GetProgress(), nullptr);
  // Exactly one message, and no IL is stored in place of the refused one.
  EXPECT_EQ(services.messages, std::vector<std::string>{"ERR:calcCavityIL"});
  ils.Clear();
  EXPECT_EQ(base->FindResultsOfType(RT_IL, ils), 0);  // nothing to save
  ::unsetenv("TRELVA_HBX_FAULT");

  // The Target has no TL, so no share can be formed: an IL window asking for
  // it stores nothing there.
  ASSERT_EQ(target->FindTL(), nullptr);
  // The hooks are installed so that the check below shows the engine is never asked for the
  // Target.
  CopyingHooks hooks;
  project::SetCalcHooks(&hooks);
  EXPECT_EQ(manager.GetOrCalcIL(*target, "Rear Cabin-C"), nullptr);
  EXPECT_EQ(target->FindResultsOfType(RT_IL, ils), 0);
  EXPECT_TRUE(hooks.ilProcesses.empty());
}

// Collects every plate with no cavity face, or whose face has no cavity on either side, into a new
// group.
TEST_F(UpdatesSedanTest, AGroupOfMountsOnlyHasAMissingTlAndEveryOtherGroupIsComputed) {
  TAG_PARTSGROUP mounts;
  mounts.id = "MNT";
  mounts.name = "Mounts";
  for (int plate = 0; plate < project->GetPlateCount(); ++plate) {
    const TAG_CAVITYFACE* face = project->FindCavityFace(plate);
    if (!face || (face->cavity < 0 && face->cavity2 < 0)) mounts.plates.push_back(plate);
  }
  // The sample project has eight such plates.
  ASSERT_EQ(mounts.plates.size(), 8u);
  // A computed TL value of another group, to show it is unchanged after the update.
  const double kept = base->FindTL()->DataValue(5, 1);
  project->AddPart(mounts);
  CProjectManager manager;
  // The update still succeeds, with a single message naming the group by its id and name.
  ASSERT_EQ(manager.UpdatePartsGroups(), 1) << ::testing::PrintToString(services.messages);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].find("[MNT Mounts]"), std::string::npos) << services.messages[0];
  const CVmUnfixVecFunc* tl = base->FindTL();
  ASSERT_NE(tl, nullptr);
  const int row = project->FindPartIndex("MNT");
  // The group's row holds the same fixed value in every band instead of a computed TL.
  for (int band = 0; band < project->GetBandCount(); ++band) EXPECT_EQ(tl->DataValue(band, row), -307.0);
  EXPECT_NEAR(tl->DataValue(5, 1), kept, 1e-12);
  EXPECT_NE(base->FindPartsSPL("Engine", "Front Seat", kTarget), nullptr);
}

// With the rear cavity's area set to zero its absorption cannot be computed; the others must be.
TEST_F(UpdatesSedanTest, ACavityWithoutSurfaceHasNoAbsorptionAndTheOthersAreComputed) {
  const int rear = project->FindSubsystemIndex("Rear Cabin-C", SUBSYSTEM_CAVITY);
  const std::vector<double> front = base->FindAC(kTarget)->GetValues();
  project->GetCavity(rear)->area = 0.0;
  CHBXManager hbx(project->GetHbxProjectGroup()->GetProject(0), false);
  CProjectManager manager;
  // Succeeds for the Base with the first HBX project, reporting the rear cavity in a single
  // message.
  EXPECT_EQ(manager.CalcInitialAlpha(PROC_BASE, hbx), 1);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].find("[Rear Cabin-C]"), std::string::npos) << services.messages[0];
  EXPECT_EQ(base->FindAC("Rear Cabin-C"), nullptr);
  ASSERT_NE(base->FindAC(kTarget), nullptr);
  // The other cavity's absorption is computed with the same values as before.
  EXPECT_EQ(base->FindAC(kTarget)->GetValues(), front);
}

// An empty directory as the automation path leaves the modeller unable to start.
TEST_F(UpdatesSedanTest, AModellerThatWillNotStartEndsTheModelImportWithItsOwnMessage) {
  const std::filesystem::path none = TempPath("no-registrations");
  std::filesystem::create_directories(none);
  ::setenv("TRELVA_AUTOMATION_PATH", none.c_str(), 1);
  CProjectManager manager;
  // The import ends by throwing UserCancelled after showing exactly one message, and no wait is
  // left open.
  EXPECT_THROW(manager.ReimportModelData(), model::UserCancelled);
  EXPECT_EQ(services.messages, std::vector<std::string>{"#2125"});
  EXPECT_EQ(projectServices.waitDepth, 0);
}

// Deleted model data is rebuilt from the first HBX project.
TEST_F(UpdatesSedanTest, TheModelIsReimportedFromTheFirstHbxProject) {
  CProjectManager manager;
  project->DeleteChild(project->FindOneChild(ET_CMODELDATA));
  ASSERT_EQ(project->FindOneChild(ET_CMODELDATA), nullptr);
  EXPECT_EQ(manager.ReimportModelData(), 1);
  EXPECT_NE(project->FindOneChild(ET_CMODELDATA), nullptr);
  EXPECT_EQ(projectServices.waitDepth, 0);

  // With no HBX projects the reimport returns 0 and leaves the existing model data in place.
  project->GetHbxProjectGroup()->RemoveAllProjects();
  EXPECT_EQ(manager.ReimportModelData(), 0);
  EXPECT_NE(project->FindOneChild(ET_CMODELDATA), nullptr);  // nothing happened
}

}  // namespace
}  // namespace projecttest
