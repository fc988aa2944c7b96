// The band model's edits: what each edit changes in the loss-factor and
// global-CLF matrices (the journal against the dense difference), and the fast
// and shared paths' SPL after an edit against the literal solve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "CalcFixture.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/CTRELVACalcFreq.h"
#include "engine/calc/CTRELVACalcFreqModel.h"
#include "engine/calc/SyntheticModel.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/elements/CCGMSolver.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

using Dense = std::vector<double>;

Dense Snapshot(const CTRELVACalcFreqModel& m)
{
    Dense d;
    for (int r = 0; r < m.GetSize(); ++r)
        for (int c = 0; c < m.GetSize(); ++c) d.push_back(m.GetEta(r, c));
    return d;
}

struct Pair {
    std::unique_ptr<CTRELVACalcFreqModel> literal;
    std::unique_ptr<CTRELVACalcFreqModel> fast;
    std::unique_ptr<CTRELVACalcFreqModel> shared;
};

// Every path's last stored SPL equals the literal one.
void ExpectSameSpl(const Pair& p, const std::string& what)
{
    for (const auto* m : {p.fast.get(), p.shared.get()})
        for (int i = 0; i < m->GetInputPowerCount(); ++i)
            for (int t = 0; t < m->GetTargetCount(); ++t)
                EXPECT_NEAR(m->GetStoredSpl(i, t), p.literal->GetStoredSpl(i, t), 1e-9)
                    << what << (m == p.fast.get() ? " fast" : " shared");
}

std::vector<int> Touchable(const CTRELVAProject& project)
{
    std::vector<int> touchable;
    for (int q = 0; q < project.GetPlateCount(); ++q) touchable.push_back(project.GetPlate(q)->hseaIndex);
    for (int c = 0; c < project.GetCavityCount(); ++c) touchable.push_back(project.GetCavity(c)->hseaIndex);
    return touchable;
}

Pair MakeModels(const calc::BandModelSource& source, CTRELVAProject& project, int band)
{
    Pair p;
    for (auto [model, path] : {std::pair{&p.literal, calc::SolvePath::Literal}, std::pair{&p.fast, calc::SolvePath::Fast},
                               std::pair{&p.shared, calc::SolvePath::Shared}}) {
        *model = std::make_unique<CTRELVACalcFreqModel>(band, project.GetFrequency(band));
        (*model)->Init(source, project, nullptr, path, Touchable(project));
    }
    // The fast and shared paths factor on their first store.
    EXPECT_TRUE(p.fast->StoreCavitySpl());
    EXPECT_TRUE(p.shared->StoreCavitySpl());
    return p;
}

class BandModelEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        spec.seed = 3;
        spec.cavities = 7;
        spec.groups = 9;
        spec.plates = 18;
        spec.leaks = 4;
        spec.firstBand = 10;
        spec.bandCount = 1;
        // Sources whose own global CLFs are none (cavity), one column (input
        // plates) and three columns (cavities with a named group).
        spec.groupedSources = 2;
        world = std::make_unique<calc::SyntheticModel>(spec);
    }
    Pair Models() { return MakeModels(*world->Sources()[0], world->Project(), spec.firstBand); }
    // Runs one edit on both models: the journal must list exactly the
    // changed entries with their old values, and both paths must agree on
    // the SPL of the edited state.
    void Check(const std::string& what, const std::function<void(CTRELVACalcFreqModel&)>& edit, int expectChanged = -1)
    {
        Pair p = Models();
        const Dense before = Snapshot(*p.fast);
        for (auto* m : {p.fast.get(), p.shared.get(), p.literal.get()}) {
            m->BeginEdit();
            edit(*m);
        }
        const Dense after = Snapshot(*p.fast);
        std::map<std::pair<int, int>, double> journal;
        for (const auto& e : p.fast->GetJournal())
            if (e.source.empty()) journal[{e.row, e.column}] = e.before;
        int changed = 0;
        const int n = p.fast->GetSize();
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const std::size_t i = static_cast<std::size_t>(r * n + c);
                if (after[i] != before[i]) {
                    ++changed;
                    const auto key = std::make_pair(r, c);
                    ASSERT_TRUE(journal.count(key)) << what << ": (" << r << "," << c << ") changed unjournaled";
                    EXPECT_EQ(journal[key], before[i]) << what;
                }
            }
        for (const auto& [rc, old] : journal) {
            EXPECT_EQ(old, before[static_cast<std::size_t>(rc.first * n + rc.second)]);
        }
        if (expectChanged >= 0) {
            EXPECT_EQ(changed, expectChanged) << what;
        }
        // An edit this large without the margin rule can leave a column
        // without dissipation: then every path refuses to score it alike.
        int refused = 0;
        for (auto* m : {p.fast.get(), p.shared.get(), p.literal.get()}) {
            try {
                ASSERT_TRUE(m->StoreCavitySpl()) << what;
            } catch (const calc::NoEnergyError&) {
                ++refused;
            }
        }
        if (refused) {
            EXPECT_EQ(refused, 3) << what;
            return;
        }
        ExpectSameSpl(p, what);
        // After the fold the kept inverses still answer the literal solve.
        for (auto* m : {p.fast.get(), p.shared.get(), p.literal.get()}) {
            m->EndEdit(true);
            ASSERT_TRUE(m->StoreCavitySpl()) << what;
        }
        ExpectSameSpl(p, what + " folded");
    }

    calc::SyntheticSpec spec;
    std::unique_ptr<calc::SyntheticModel> world;
};

}  // namespace

TEST_F(BandModelEdits, PartTlChangesExactlyTheJournaledEntriesForEveryKindOfFace)
{
    CTRELVAProject& project = world->Project();
    // Which face kinds the groups cover: both cavities of one kind, one of
    // the C kind, a single cavity.
    std::set<std::string> kinds;
    for (int g = 0; g < project.GetPartCount(); ++g) {
        for (int plate : project.GetPart(g)->plates) {
            const TAG_CAVITYFACE* face = project.FindCavityFace(plate);
            auto kind = [&](int c) { return c < 0 ? -1 : IsCSubsystemName(project.GetCavity(c)->name); };
            const int a = kind(face->cavity), b = kind(face->cavity2);
            kinds.insert(a == b ? "same" : a == 1 ? "first C" : b == 1 ? "second C" : "single plain");
        }
        for (double d : {3.0, -3.0, 30.0}) {
            for (bool margin : {false, true}) {
                const std::string what = "group " + std::to_string(g) + " d " + std::to_string(d) + (margin ? " margin" : "");
                Check(what, [&](CTRELVACalcFreqModel& m) {
                    double applied = 0.0;
                    m.ModifyPartTl(applied, *project.GetPart(g), d, margin);
                    EXPECT_EQ(applied, d);
                });
            }
        }
    }
    EXPECT_TRUE(kinds.count("same"));
    EXPECT_TRUE(kinds.count("first C"));
    EXPECT_TRUE(kinds.count("second C"));
}

TEST_F(BandModelEdits, MarginRuleCapsAGrowingCouplingAtOnePercentOfTheDiagonal)
{
    CTRELVAProject& project = world->Project();
    const TAG_PARTSGROUP& group = *project.GetPart(0);
    const int plate = project.GetPlate(group.plates[0])->hseaIndex;
    // k < 1 and a moderate k > 1 leave every column sum positive: the
    // entries scale in full with or without the rule; a large k drives
    // the plate's column of the whole network (its global CLFs counted)
    // below zero, which the rule stops at 1 % of the diagonal.
    int full = 0, capped = 0;
    for (double d : {-6.0, 0.2, 40.0}) {
        Pair p = Models();
        Pair q = Models();
        double applied = 0.0;
        p.fast->ModifyPartTl(applied, group, d, true);
        q.fast->ModifyPartTl(applied, group, d, false);
        double withRule = p.fast->GlobalClfSum(plate), without = q.fast->GlobalClfSum(plate);
        for (int r = 0; r < p.fast->GetSize(); ++r) {
            withRule += p.fast->GetEta(r, plate);
            without += q.fast->GetEta(r, plate);
        }
        if (without > 0.0) {
            ++full;
            EXPECT_DOUBLE_EQ(withRule, without) << d;
        } else {
            ++capped;
            EXPECT_GT(d, 0.0);
            EXPECT_NEAR(withRule, 0.01 * p.fast->GetEta(plate, plate), 1e-12 * p.fast->GetEta(plate, plate));
        }
    }
    EXPECT_EQ(full, 2);
    EXPECT_EQ(capped, 1);
}

TEST_F(BandModelEdits, DampingLeakAndStructureBorneEditsAreJournaled)
{
    CTRELVAProject& project = world->Project();
    Check("cavity damping", [&](CTRELVACalcFreqModel& m) { m.ScaleDamping(*project.GetCavity(3), 1.7); }, 1);
    Check("plate damping", [&](CTRELVACalcFreqModel& m) { m.ScaleDamping(*project.GetPlate(1), 0.6); }, 1);
    ASSERT_GT(project.GetLeakCount(), 0);
    const TAG_LEAK& leak = *project.GetLeak(0);
    const TAG_CAVITYFACE* face = project.FindCavityFace(leak.plate);
    // A leak couples its cavities both ways: both entries of the pair change.
    Check("leak", [&](CTRELVACalcFreqModel& m) { m.ModifyLeak(0, face->cavity, face->cavity2, 1.8, true); }, 2);

    // Structure-borne TL: the source's global CLFs to the group's plates.
    int input = -1;
    for (int q = 0; q < project.GetPlateCount(); ++q)
        if (project.GetPlate(q)->inputFlag) input = q;
    ASSERT_GE(input, 0);
    int group = -1;
    for (int g = 0; g < project.GetPartCount() && group < 0; ++g)
        for (int plate : project.GetPart(g)->plates)
            if (project.m_PlateConnections[static_cast<std::size_t>(plate)][static_cast<std::size_t>(input)]) group = g;
    ASSERT_GE(group, 0);
    const TAG_SUBSYSTEM& source = *project.GetPlate(input);
    Pair p = Models();
    const int row = project.GetPlate(project.GetPart(group)->plates[0])->hseaIndex;
    const double before = p.fast->GetGlobalClf(source.name, row, source.hseaIndex);
    ASSERT_NE(before, 0.0);
    double cut = 0.0;  // what the group's CLFs out of the source lose (-eta n)
    for (int plate : project.GetPart(group)->plates)
        cut += (1.0 - std::pow(10.0, -0.2)) * p.fast->GetGlobalClf(source.name, project.GetPlate(plate)->hseaIndex,
                                                                    source.hseaIndex);
    const double loss = p.fast->GetEta(source.hseaIndex, source.hseaIndex);
    for (auto* m : {p.fast.get(), p.shared.get(), p.literal.get()}) {
        m->BeginEdit();
        m->ModifyStTl(*project.GetPart(group), source, -2.0);
    }
    EXPECT_NEAR(p.fast->GetGlobalClf(source.name, row, source.hseaIndex), before * std::pow(10.0, -0.2), 1e-18);
    // The source's own loss on the diagonal holds its CLFs out: it loses the same.
    EXPECT_NEAR(p.fast->GetEta(source.hseaIndex, source.hseaIndex), loss + cut, 1e-12 * loss);
    bool journaled = false;
    for (const auto& e : p.fast->GetJournal())
        if (e.source == source.name && e.row == row && e.column == source.hseaIndex) journaled = e.before == before;
    EXPECT_TRUE(journaled);
    for (auto* m : {p.fast.get(), p.shared.get(), p.literal.get()}) ASSERT_TRUE(m->StoreCavitySpl());
    ExpectSameSpl(p, "structure-borne TL");
    for (auto* m : {p.fast.get(), p.shared.get(), p.literal.get()}) {
        m->EndEdit(true);
        ASSERT_TRUE(m->StoreCavitySpl());
    }
    ExpectSameSpl(p, "structure-borne TL folded");
}

TEST_F(BandModelEdits, SharedPathFactorsOnceForEverySourceShape)
{
    // Sources without own global CLFs, with one column and with three share
    // the band model's one factorisation; the fast path factors per source.
    Pair p = Models();
    EXPECT_EQ(p.shared->GetFactorCount(), 1);
    EXPECT_EQ(p.shared->GetOwnInverseCount(), 0);
    EXPECT_EQ(p.fast->GetFactorCount(), p.fast->GetOwnInverseCount());
    EXPECT_GT(p.fast->GetOwnInverseCount(), 3);
}

namespace {

// A synthetic model whose loss-factor matrix is made nearly singular at one
// subsystem j, a target cavity (its diagonal lowered to within 1e-9 of singularity), while
// every source's own global CLFs raise that diagonal again by a different
// amount: each source's solve matrix is well-conditioned, but the shared base
// (the loss-factor matrix and the top-level global CLFs) is not, so a correction of it would cancel
// about nine digits.
class LiftedSource : public calc::BandModelSource {
public:
    LiftedSource(const calc::BandModelSource& base, int band, int j) : base_(base), j_(j)
    {
        // The base as the shared path builds it: the loss-factor matrix plus
        // the global CLFs every source has (the top-level ones).
        std::vector<double> eta;
        base_.CopyEta(band, eta);
        const int n = base_.GetTable().GetCount();
        std::vector<calc::SparseEntry> top;
        base_.GetGlobalClfs("", band, top);
        for (const calc::SparseEntry& e : top) eta[static_cast<std::size_t>(e.row * n + e.column)] += e.value;
        std::vector<double> rhs(static_cast<std::size_t>(n), 0.0), x(static_cast<std::size_t>(n), 0.0);
        rhs[static_cast<std::size_t>(j)] = 1.0;
        CCGMSolver solver(n, eta.data(), rhs.data(), x.data());
        solver.SetMethod(CCGMSolver::Method::Dense);
        EXPECT_NE(solver.Solve(), 0);
        lift_ = (1.0 - 1e-9) / x[static_cast<std::size_t>(j)];
    }
    const CVmSubsystemTable& GetTable() const override { return base_.GetTable(); }
    std::string GetSeatKeyName() const override { return base_.GetSeatKeyName(); }
    void CopyEta(int band, std::vector<double>& eta) const override
    {
        base_.CopyEta(band, eta);
        eta[static_cast<std::size_t>(j_) * base_.GetTable().GetCount() + static_cast<std::size_t>(j_)] -= lift_;
    }
    void CopyModalDensity(int band, std::vector<double>& d) const override { base_.CopyModalDensity(band, d); }
    void CopyInputPowers(int band, std::vector<calc::InputPowerBand>& p) const override { base_.CopyInputPowers(band, p); }
    void CopyCavityPairs(int band, std::vector<calc::CavityPairBand>& p) const override { base_.CopyCavityPairs(band, p); }
    void GetGlobalClfs(const std::string& group, int band, std::vector<calc::SparseEntry>& entries) const override
    {
        base_.GetGlobalClfs(group, band, entries);
        entries.push_back({j_, j_, lift_ * (0.9 + 0.01 * static_cast<double>(std::hash<std::string>{}(group) % 9))});
    }
    bool ScalesLeakClf() const override { return base_.ScalesLeakClf(); }

private:
    const calc::BandModelSource& base_;
    int j_;
    double lift_ = 0.0;
};

}  // namespace

TEST_F(BandModelEdits, ASourceWhoseCorrectionLosesTooManyDigitsKeepsItsOwnInverse)
{
    CTRELVAProject& project = world->Project();
    std::vector<int> targets;
    project.GetTargetCavities(targets);
    ASSERT_FALSE(targets.empty());
    const LiftedSource lifted(*world->Sources()[0], spec.firstBand, project.GetCavity(targets[0])->hseaIndex);
    Pair p = MakeModels(lifted, project, spec.firstBand);
    EXPECT_EQ(p.shared->GetOwnInverseCount(), p.fast->GetOwnInverseCount());
    ASSERT_TRUE(p.literal->StoreCavitySpl());
    ExpectSameSpl(p, "lifted");
    // Edits and folds on their own inverses agree as well.
    for (auto* m : {p.fast.get(), p.shared.get(), p.literal.get()}) {
        m->BeginEdit();
        double applied = 0.0;
        m->ModifyPartTl(applied, *project.GetPart(1), 4.0, true);
        m->EndEdit(true);
        ASSERT_TRUE(m->StoreCavitySpl());
    }
    ExpectSameSpl(p, "lifted, after a move");
}

TEST_F(BandModelEdits, AStopBetweenFactorisationBlocksLeavesNoHalfInverseBehind)
{
    // More than 64 kept indices: the kept columns are solved in two blocks
    // and the stop request is asked for before the factorisation and between
    // the blocks. A store stopped between them raises; the next store
    // factors afresh and agrees with the literal solve.
    spec.plates = 80;
    spec.groups = 20;
    world = std::make_unique<calc::SyntheticModel>(spec);
    CTRELVAProject& project = world->Project();
    auto literal = std::make_unique<CTRELVACalcFreqModel>(spec.firstBand, project.GetFrequency(spec.firstBand));
    literal->Init(*world->Sources()[0], project, nullptr, calc::SolvePath::Literal, Touchable(project));
    ASSERT_TRUE(literal->StoreCavitySpl());
    for (calc::SolvePath path : {calc::SolvePath::Fast, calc::SolvePath::Shared}) {
        CTRELVACalcFreqModel m(spec.firstBand, project.GetFrequency(spec.firstBand));
        m.Init(*world->Sources()[0], project, nullptr, path, Touchable(project));
        int asked = 0;
        m.SetStopCheck([&asked] { return ++asked == 2; });
        EXPECT_THROW(m.StoreCavitySpl(), calc::SolveInterrupted);
        EXPECT_EQ(asked, 2);
        m.SetStopCheck([] { return false; });
        ASSERT_TRUE(m.StoreCavitySpl());
        for (int i = 0; i < m.GetInputPowerCount(); ++i)
            for (int t = 0; t < m.GetTargetCount(); ++t)
                EXPECT_NEAR(m.GetStoredSpl(i, t), literal->GetStoredSpl(i, t), 1e-9);
    }
}

TEST_F(BandModelEdits, NonFiniteEditsAreRefusedAndTheMatrixKeepsItsValues)
{
    CTRELVAProject& project = world->Project();
    Pair p = Models();
    const Dense before = Snapshot(*p.fast);
    EXPECT_THROW(p.fast->ScaleDamping(*project.GetCavity(0), std::nan("")), hbx::EtaEditError);
    TAG_SUBSYSTEM outside = *project.GetPlate(0);
    outside.hseaIndex = 100000;
    EXPECT_THROW(p.fast->ScaleDamping(outside, 2.0), hbx::EtaEditError);
    EXPECT_EQ(Snapshot(*p.fast), before);
}

TEST_F(BandModelEdits, ConstantsAndMemoryEstimateIn64Bits)
{
    EXPECT_EQ(calc::kRhoC2OverP02, 355888224999999.94);
    Pair p = Models();
    const auto n = static_cast<std::uint64_t>(p.fast->GetSize());
    // Every path holds the loss-factor matrix and a working matrix; the
    // literal path the solver's copy besides, the fast path one kept inverse
    // per source, the shared path one for all.
    for (const auto* m : {p.literal.get(), p.fast.get(), p.shared.get()}) EXPECT_GT(m->GetMemorySize(), 16 * n * n);
    EXPECT_GT(p.literal->GetMemorySize(), 24 * n * n);
    EXPECT_LT(p.shared->GetMemorySize(), p.fast->GetMemorySize());
}

TEST_F(BandModelEdits, NoEnergyAtATargetGivesTheLevel308OnBothPaths)
{
    // Without any source subsystem carrying power, the energy is 0 and the
    // level is the "no energy" value 308 dB (not -307 and not NaN).
    spec.sources = 0;
    spec.inputPlates = 0;
    world = std::make_unique<calc::SyntheticModel>(spec);
    Pair p = Models();
    ASSERT_TRUE(p.literal->StoreCavitySpl());
    ASSERT_GT(p.fast->GetTargetCount(), 0);
    ASSERT_GT(p.fast->GetInputPowerCount(), 0);
    for (const auto* m : {p.fast.get(), p.literal.get()})
        for (int i = 0; i < m->GetInputPowerCount(); ++i)
            for (int t = 0; t < m->GetTargetCount(); ++t) EXPECT_EQ(m->GetStoredSpl(i, t), 308.0);
}

TEST_F(BandModelEdits, TheBandFansEditsOutAndLeavesNullEditsAlone)
{
    // Two HBX projects give two models; a TL change of 0 dB reports 0 and
    // edits nothing, as does a damping factor of exactly 1; a real change
    // reports the dB every model applied.
    spec.projects = 2;
    world = std::make_unique<calc::SyntheticModel>(spec);
    CTRELVAProject& project = world->Project();
    ASSERT_NE(project.GetProcess(2), nullptr);
    CTRELVACalcFreq band(0, project.GetFrequency(0), &project);
    band.CreateModels(world->Sources(), world->Process(), *project.GetProcess(2), calc::SolvePath::Literal, [] { return false; });
    ASSERT_EQ(band.models.size(), 2u);
    std::vector<Dense> before;
    for (const auto& m : band.models) before.push_back(Snapshot(*m));
    double applied = -1.0;
    EXPECT_EQ(band.ModifyPartTl(applied, 0, 0.0, true), 1);
    EXPECT_EQ(applied, 0.0);
    EXPECT_EQ(band.ScaleCavityDamping(0, 1.0), 1);
    EXPECT_EQ(band.ScaleSubsystemDamping(project.GetPart(0)->plates[0], 1.0), 1);
    EXPECT_EQ(band.ModifyPartStTl(0, 0, 0.0), 1);
    for (std::size_t i = 0; i < band.models.size(); ++i) EXPECT_EQ(Snapshot(*band.models[i]), before[i]) << i;
    EXPECT_EQ(band.ModifyPartTl(applied, 0, 2.5, false), 1);
    EXPECT_EQ(applied, 2.5);
    for (std::size_t i = 0; i < band.models.size(); ++i) EXPECT_NE(Snapshot(*band.models[i]), before[i]) << i;
}

// The optimiser's trials on a band whose models hold a capped coupling: an
// applied move drove a plate's couplings so high that the margin rule capped
// them (the cavity-pair entries included, whose CLF totals stay uncapped).
// Trials rebuild such an entry from the totals without the rule; once they
// are over, the matrix, the kept inverses and the SPL are bit for bit what
// they were, on every solve path. An undo by the inverse edit rebuilt the
// capped entry from the uncapped totals and left the cavity without
// dissipation.
namespace {

// A band of a synthetic world whose case starts from a state the margin
// rule caps: a group with a plate between two cavities has its TL 30 dB
// below Base, every group selected, the structure-borne paths weighted.
struct CappedBand {
    calc::SyntheticModel model;
    std::unique_ptr<CTRELVACalc> engine;
    CTRELVACalcFreq* band = nullptr;
    int group = -1;

    static calc::SyntheticSpec Spec()
    {
        calc::SyntheticSpec spec;
        spec.seed = 11;
        spec.firstBand = 6;
        spec.bandCount = 1;
        return spec;
    }
    // With `othersChanged`, every other group's TL lies 2 dB below Base and
    // every leak is 1.5 times as wide as in Base too, so that the columns of
    // a change are also written by items of other columns.
    explicit CappedBand(calc::SolvePath path, bool othersChanged = false) : model(Spec())
    {
        CTRELVAProject& project = model.Project();
        for (int g = 0; g < project.GetPartCount(); ++g) project.GetPart(g)->calcFlag = 1;
        const int b = Spec().firstBand;
        for (int g = 0; g < project.GetPartCount() && group < 0; ++g)
            for (int plate : project.GetPart(g)->plates) {
                const TAG_CAVITYFACE* face = project.FindCavityFace(plate);
                if (face && face->cavity >= 0 && face->cavity2 >= 0) group = g;
            }
        model.Process().FindTL()->DataValue(b, group) -= 30.0;
        if (othersChanged) {
            for (int g = 0; g < project.GetPartCount(); ++g)
                if (g != group) model.Process().FindTL()->DataValue(b, g) -= 2.0;
            CVmUnfixVecFunc* widths = model.Process().FindLeakWidth();
            for (int l = 0; l < widths->GetSubsystemCount(); ++l) widths->DataValue(b, l) *= 1.5;
        }
        engine = std::make_unique<CTRELVACalc>(&project);
        engine->bands.push_back(std::make_unique<CTRELVACalcFreq>(b, project.GetFrequency(b), &project));
        band = engine->bands[0].get();
        band->CreateModels(model.Sources(), model.Process(), *engine->processes[PROC_OWN_TARGET], path);
    }
    CTRELVACalcFreqModel& Model() { return *band->models[0]; }
    // Columns whose sum the margin rule set to 1 % of their diagonal entry.
    int CappedColumns()
    {
        int capped = 0;
        CTRELVACalcFreqModel& m = Model();
        for (int c = 0; c < m.GetSize(); ++c) {
            double sum = 0.0;
            for (int r = 0; r < m.GetSize(); ++r) sum += m.GetEta(r, c);
            capped += std::abs(sum - 0.01 * m.GetEta(c, c)) <= 1e-9 * m.GetEta(c, c) ? 1 : 0;
        }
        return capped;
    }
    // Everything of the model a later edit or solve reads: the matrix, the
    // cavity pairs' CLFs, the sources' global CLFs on the diagonal of the
    // structure-borne inputs' columns.
    std::vector<double> State()
    {
        CTRELVACalcFreqModel& m = Model();
        std::vector<double> state = Snapshot(m);
        const CTRELVAProject& project = model.Project();
        for (int a = 0; a < project.GetCavityCount(); ++a)
            for (int b = 0; b < project.GetCavityCount(); ++b)
                if (const calc::CavityPairBand* pair = m.FindPair(a, b)) {
                    state.insert(state.end(), pair->mass.begin(), pair->mass.end());
                    state.insert(state.end(), pair->leak.begin(), pair->leak.end());
                }
        for (int q = 0; q < project.GetPlateCount(); ++q) {
            if (!project.GetPlate(q)->inputFlag) continue;
            for (int r = 0; r < project.GetPlateCount(); ++r)
                state.push_back(m.GetGlobalClf(project.GetPlate(q)->name, project.GetPlate(r)->hseaIndex,
                                               project.GetPlate(q)->hseaIndex));
        }
        return state;
    }
    std::vector<double> Levels()
    {
        std::vector<double> spl;
        CTRELVACalcFreqModel& m = Model();
        for (int i = 0; i < m.GetInputPowerCount(); ++i)
            for (int t = 0; t < m.GetTargetCount(); ++t) spl.push_back(m.GetStoredSpl(i, t));
        return spl;
    }
};

}  // namespace

TEST(BandModelTrials, RemakingAMovesColumnsGivesTheMatrixOfTheWholeRebuild)
{
    // A trial remakes only the columns its change reaches; each change of
    // the case below, made on a capped model, must give exactly the matrix,
    // pairs and couplings that remaking every column gives (margin rule and
    // thresholds included), and leave the model as it was when undone; also
    // when the other groups' TL and the leaks' widths differ from Base, so
    // that items outside a change's first column write its other columns (a
    // trial that remade only the first column's groups and leaks scored a
    // state the push-back never sends).
    for (bool othersChanged : {false, true}) {
    SCOPED_TRACE(othersChanged ? "other values changed" : "only the capped group changed");
    CappedBand capped(calc::SolvePath::Fast, othersChanged);
    ASSERT_GT(capped.CappedColumns(), 0) << "the margin rule capped nothing";
    CTRELVACalcFreq& band = *capped.band;
    const calc::BandPlan& plan = band.plan;
    const int b = plan.band;
    const CTRELVAProject& project = capped.model.Project();
    const calc::PartPlan* withLeak = nullptr;
    const calc::PartPlan* withSource = nullptr;
    for (const calc::PartPlan& p : plan.parts) {
        if (!withLeak && !p.leaks.empty()) withLeak = &p;
        if (!withSource && !p.stPlates.empty()) withSource = &p;
    }
    ASSERT_TRUE(withLeak && withSource && !plan.parts.front().cavities.empty());
    const calc::PartPlan& cappedPart = *std::find_if(plan.parts.begin(), plan.parts.end(),
                                                     [&](const calc::PartPlan& p) { return p.part == capped.group; });
    const calc::PartPlan& other = *std::find_if(plan.parts.begin(), plan.parts.end(),
                                                [&](const calc::PartPlan& p) { return p.part != capped.group; });
    struct Change {
        const char* what;
        std::vector<std::pair<double*, double>> cells;  // cell, factor or offset
        bool offset;
        std::vector<int> columns;
    };
    const auto cell = [b](CVmUnfixVecFunc* f, int column) { return &f->DataValue(b, column); };
    const int plate = project.GetPart(withSource->part)->plates[0];
    const calc::StTlCandidate& st = withSource->stPlates[0];
    std::vector<std::pair<double*, double>> couplings;
    for (int r : project.GetPart(withSource->part)->plates) couplings.push_back({cell(st.gclf, r), 0.5});
    const std::vector<Change> changes = {
        {"TL of the capped group further down", {{cell(plan.tl, capped.group), -6.0}}, true, cappedPart.tlColumns},
        {"TL of the capped group back up", {{cell(plan.tl, capped.group), 20.0}}, true, cappedPart.tlColumns},
        {"TL below the push threshold", {{cell(plan.tl, other.part), -0.005}}, true, other.tlColumns},
        {"absorption", {{cell(plan.alpha, plan.parts.front().cavities[0].cavity), 1.5}}, false,
         {plan.parts.front().cavities[0].column}},
        {"leak width", {{cell(plan.leakWidth, withLeak->leaks[0].column), 2.0}}, false, withLeak->leaks[0].cavities},
        {"panel damping", {{cell(plan.idlf, plate), 1.5}, {cell(plan.tdlf, plate), 1.5}}, false, withSource->plateColumns},
        {"structure-borne couplings", couplings, false, {st.column}},
    };
    const std::vector<double> start = capped.State();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const auto remake = [&](bool some) {
            std::vector<double> before;
            for (auto [c, by] : change.cells) {
                before.push_back(*c);
                *c = change.offset ? *c + by : *c * by;
            }
            band.BeginEdit();
            if (some)
                band.RebuildColumns(change.columns);
            else
                band.Rebuild();
            const std::vector<double> state = capped.State();
            band.EndEdit(false);
            for (std::size_t i = 0; i < change.cells.size(); ++i) *change.cells[i].first = before[i];
            return state;
        };
        const std::vector<double> some = remake(true);
        EXPECT_EQ(some, remake(false));
        EXPECT_EQ(capped.State(), start);
        // A change of 0.005 dB is sent when it moves a TL already 2 dB
        // below Base: the threshold holds the change from Base.
        if (std::string(change.what) == "TL below the push threshold" && !othersChanged) {
            EXPECT_EQ(some, start);
        } else {
            EXPECT_NE(some, start);
        }
    }
    }
}

TEST(BandModelTrials, TrialsLeaveNothingThatALaterMoveOrSolveSees)
{
    // Two like bands of a capped case; every kind of trial runs on the first
    // only. Both must then hold the same matrix, pairs, couplings, levels and
    // case values, and stay alike through the same later moves of every
    // kind and the same later edits (a structure-borne edit reads the
    // damping factors, a TL edit the pairs' CLFs), on the three paths.
    for (calc::SolvePath path : {calc::SolvePath::Literal, calc::SolvePath::Fast, calc::SolvePath::Shared}) {
        SCOPED_TRACE(path == calc::SolvePath::Literal ? "literal" : path == calc::SolvePath::Fast ? "fast" : "shared");
        CappedBand tried(path), untouched(path);
        ASSERT_GT(tried.CappedColumns(), 0);
        ASSERT_TRUE(tried.band->StoreCavitySpl());
        ASSERT_TRUE(untouched.band->StoreCavitySpl());
        const std::vector<double> inverses = tried.Model().GetKeptInverses();
        const int factors = tried.Model().GetFactorCount();

        CTRELVACalc& engine = *tried.engine;
        engine.InitCandidates(3.0, 1.0);
        for (int kind : {0, 2}) EXPECT_EQ(engine.EvalTlCandidate(0, kind), 1);
        for (int kind : {1, 3}) EXPECT_EQ(engine.EvalAcCandidate(0, kind), 1);
        for (int kind : {4, 5}) EXPECT_EQ(engine.EvalLeakCandidate(0, kind), 1);
        for (int kind : {6, 9}) EXPECT_EQ(engine.EvalStTlCandidate(0, kind), 1);
        for (int kind : {7, 10}) EXPECT_EQ(engine.EvalSipDlfCandidate(0, kind), 1);
        for (int kind : {8, 11}) EXPECT_EQ(engine.EvalPanelDlfCandidate(0, kind), 1);
        ASSERT_GE(engine.SelectBestCandidate(), 0);

        EXPECT_EQ(tried.State(), untouched.State());
        EXPECT_EQ(tried.Model().GetKeptInverses(), inverses);
        EXPECT_EQ(tried.Model().GetFactorCount(), factors);
        // The trials' levels are in the case's SPL cells until the state is
        // stored again; every other value is as it was.
        ASSERT_TRUE(tried.band->StoreCavitySpl());
        EXPECT_EQ(tried.Levels(), untouched.Levels());
        EXPECT_EQ(calctest::CaseValues(tried.model.Process()), calctest::CaseValues(untouched.model.Process()));

        const calc::BandPlan& plan = tried.band->plan;
        const calc::PartPlan& part = plan.parts.front();
        const calc::PartPlan* withLeak = nullptr;
        const calc::PartPlan* withSource = nullptr;
        for (const calc::PartPlan& p : plan.parts) {
            if (!withLeak && !p.leaks.empty()) withLeak = &p;
            if (!withSource && !p.stPlates.empty()) withSource = &p;
        }
        ASSERT_TRUE(withLeak && withSource);
        // Edits that read the damping factors (a structure-borne edit adds
        // its loss scaled by them) and the pairs' CLFs (a TL edit rebuilds
        // the pairs' entries from their totals) see the same on both.
        const CTRELVAProject& project = tried.model.Project();
        const auto edits = [&](CappedBand& b) {
            b.band->BeginEdit();
            b.Model().ModifyStTl(*project.GetPart(withSource->part), *project.GetPlate(plan.sources[0].plate), -2.0);
            double applied = 0.0;
            b.Model().ModifyPartTl(applied, *project.GetPart(part.part), 2.0, true);
            std::vector<double> state = b.State();
            b.band->EndEdit(false);
            return state;
        };
        EXPECT_EQ(edits(tried), edits(untouched));
        const std::vector<CTRELVACalcFreq::LOG> moves = {
            {0, 2, 0.0, -3.0, part.part},
            {0, 1, 0.0, 1.0, part.part, part.cavities[0].cavity},
            {0, 4, 0.0, 3.0, withLeak->part, -1, withLeak->leaks[0].leak},
            {0, 9, 0.0, -3.0, withSource->part, -1, -1, withSource->stPlates[0].plate},
            {0, 10, 0.0, -1.0, -1, -1, -1, plan.sources[0].plate},
            {0, 11, 0.0, -1.0, withSource->part},
        };
        for (CappedBand* b : {&tried, &untouched})
            for (const CTRELVACalcFreq::LOG& move : moves) {
                b->band->log.push_back(move);
                b->engine->ApplyMove(0, static_cast<int>(b->band->log.size()) - 1, false);
            }
        EXPECT_EQ(tried.State(), untouched.State());
        EXPECT_EQ(tried.Levels(), untouched.Levels());
        EXPECT_EQ(calctest::CaseValues(tried.model.Process()), calctest::CaseValues(untouched.model.Process()));
        EXPECT_EQ(edits(tried), edits(untouched));
    }
}

TEST(BandModelTrials, PushThresholdsApplyToTheChangeFromBaseNotToTheStep)
{
    // Every group's TL lies 2 dB or more below Base: a trial step of 0.005
    // dB (below the push threshold) changes what the push-back sends, so it
    // is scored at its own step, and a move of it shows and holds the new
    // value. Judged by the step, the trial looked like no change and was
    // doubled, and the move showed the value it had.
    CappedBand capped(calc::SolvePath::Fast, true);
    CTRELVACalc& engine = *capped.engine;
    CTRELVACalcFreq& band = *capped.band;
    ASSERT_TRUE(band.StoreCavitySpl());
    const calc::PartPlan& part = *std::find_if(band.plan.parts.begin(), band.plan.parts.end(),
                                               [&](const calc::PartPlan& p) { return p.part != capped.group; });
    ASSERT_GT(part.ratio, 0.0);
    const double step = 0.005 / part.ratio;
    engine.InitCandidates(step, 1.0);
    ASSERT_EQ(engine.EvalTlCandidate(0, 2), 1);
    ASSERT_EQ(engine.SelectBestCandidate(), 2);
    const CTRELVACalcFreq::LOG& tried = band.log[static_cast<std::size_t>(engine.RecordStep(0, 2))];
    const calc::PartPlan& chosen = *std::find_if(band.plan.parts.begin(), band.plan.parts.end(),
                                                 [&](const calc::PartPlan& p) { return p.part == tried.part; });
    EXPECT_DOUBLE_EQ(tried.trial, -step * chosen.ratio);

    const int b = band.plan.band;
    const double before = band.plan.tl->DataValue(b, part.part);
    const std::vector<double> state = capped.State();
    CTRELVACalcFreq::LOG move = tried;
    move.part = part.part;
    move.step = -step;
    move.trial = -0.005;
    band.log.push_back(move);
    ASSERT_EQ(engine.ApplyMove(0, static_cast<int>(band.log.size()) - 1, true), 1);
    EXPECT_DOUBLE_EQ(band.plan.tl->DataValue(b, part.part), before - 0.005);
    EXPECT_NE(capped.State(), state);
}

TEST(BandModelTrials, AWidenedLeakIsCappedByTheMarginRule)
{
    // A leak widened so far that its cavities' columns would lose more by
    // their couplings than in all: the margin rule holds each at 1 % of its
    // diagonal entry, as the push-back's AdjustLeak does, and the state has
    // levels. Without the rule the columns' sums fall far below zero.
    CappedBand capped(calc::SolvePath::Fast);
    CTRELVACalcFreq& band = *capped.band;
    const calc::BandPlan& plan = band.plan;
    const calc::LeakCandidate* leak = nullptr;
    for (const calc::PartPlan& p : plan.parts)
        if (!leak && !p.leaks.empty()) leak = &p.leaks[0];
    ASSERT_TRUE(leak && !leak->cavities.empty());
    double& width = plan.leakWidth->DataValue(plan.band, leak->column);
    const double before = width;
    width *= 1e4;
    band.BeginEdit();
    band.RebuildColumns(leak->cavities);
    CTRELVACalcFreqModel& m = capped.Model();
    for (int c : leak->cavities) {
        double sum = 0.0;
        for (int r = 0; r < m.GetSize(); ++r) sum += m.GetEta(r, c);
        EXPECT_NEAR(sum, 0.01 * m.GetEta(c, c), 1e-9 * m.GetEta(c, c)) << "column " << c;
    }
    EXPECT_TRUE(band.StoreCavitySpl());
    band.EndEdit(false);
    width = before;
}
