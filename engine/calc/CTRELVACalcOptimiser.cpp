// The optimiser of one band: the three passes with their convergence rules,
// the twelve move kinds, their trials (scored on the band models), limits and
// weights, and the moves applied to the current process and the models.
//
// A move is a change of the case's values (its TL, absorption, widths,
// couplings or damping at the band); the band models follow the case's values
// as the push-back sends them (CTRELVACalcFreqModel::RebuildColumns). A trial
// makes the move's change, remakes the columns it reaches, scores the state
// and puts everything back; the move applied makes the same change for good.
// So the state a trial scores is the state the push-back would send, margin
// rule and push thresholds included.

#include <algorithm>
#include <cmath>

#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/CalcServices.h"
#include "engine/calc/PushThresholds.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/Progress.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

constexpr double kTwoPi = 6.28318530717959;

// First x := upper when x >= upper, then x := lower when x <= lower.
double Clamp(double x, double upper, double lower)
{
    if (x >= upper) x = upper;
    if (x <= lower) x = lower;
    return x;
}

double Cell(const CVmUnfixVecFunc* f, int band, int column)
{
    if (!f || band < 0 || band >= f->GetDataCount() || column < 0 || column >= f->GetSubsystemCount())
        return std::nan("");
    return f->DataValue(band, column);
}

double* CellPtr(CVmUnfixVecFunc* f, int band, int column)
{
    if (!f || band < 0 || band >= f->GetDataCount() || column < 0 || column >= f->GetSubsystemCount())
        return nullptr;
    return &f->DataValue(band, column);
}

const calc::PartPlan* FindPart(const calc::BandPlan& plan, int part)
{
    for (const calc::PartPlan& p : plan.parts)
        if (p.part == part) return &p;
    return nullptr;
}

}  // namespace


// --- one change of the case ------------------------------------------------------

namespace {

// A move's change of the case's values at one band: the cells it writes with
// their values before (put back after a trial), the values it aimed at
// before the push thresholds (to tell a step that no longer moves anything,
// at a limit), and the table indices of the band models' columns it reaches.
struct CaseEdit {
    std::vector<std::pair<double*, double>> cells;
    std::vector<double> aimed;
    std::vector<int> columns;
    // Some cell aimed at another value than it held.
    bool moved = false;

    // Empty again, its storage kept (a worker makes thousands a step).
    void Reset()
    {
        cells.clear();
        aimed.clear();
        columns.clear();
        moved = false;
    }

    void Set(double* cell, double aim, double value)
    {
        aimed.push_back(aim);
        moved = moved || aim != *cell;
        cells.emplace_back(cell, *cell);
        *cell = value;
    }
    void Undo()
    {
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) *it->first = it->second;
        cells.clear();
    }
    // Whether a value the case shows changed: a change the push-back sends
    // shows, one it does not shows Base's value, so when nothing shows
    // changed the push-back sends nothing new.
    bool Shows() const
    {
        for (const auto& [cell, old] : cells)
            if (*cell != old) return true;
        return false;
    }
};

// What a case shows for a value whose change against Base the push-back does
// not send: Base's value, which is what its models hold.
double ShownDb(double value, double base)
{
    return std::isfinite(base) && !calc::DbMatters(value - base) ? base : value;
}

double ShownRatio(double value, double base)
{
    return base > 0.0 && value > 0.0 && !calc::RatioMatters(value / base) ? base : value;
}

// Base's absorption of row `row` of a cavity's "AC[...]" function (NaN when
// Base has none).
double BaseAcRow(const calc::AcCandidate& ac, int band, int row)
{
    const CVmUnfixVecFunc* base = ac.baseAc;
    if (!base || band >= base->GetDataCount()) return std::nan("");
    int at = row < base->GetSubsystemCount() && base->GetSubsystem(row) == ac.ac->GetSubsystem(row)
                 ? row
                 : base->GetIndex(ac.ac->GetSubsystem(row));
    return at >= 0 ? base->DataValue(band, at) : std::nan("");
}

// The item of a plan's list whose key is the given index (null for none).
template <class Item>
const Item* FindBy(const std::vector<Item>& items, int Item::*key, int value)
{
    for (const Item& item : items)
        if (item.*key == value) return &item;
    return nullptr;
}

// The weight ratio of a move's item.
double ItemRatio(const calc::BandPlan& plan, const CTRELVACalcFreq::LOG& move)
{
    const calc::PartPlan* part = FindPart(plan, move.part);
    switch (move.kind) {
    case 0:
    case 2: return part ? part->ratio : 0.0;
    case 1:
    case 3: {
        const calc::AcCandidate* ac = part ? FindBy(part->cavities, &calc::AcCandidate::cavity, move.cavity) : nullptr;
        return ac ? ac->ratio : 0.0;
    }
    case 4:
    case 5: {
        const calc::LeakCandidate* lc = part ? FindBy(part->leaks, &calc::LeakCandidate::leak, move.leak) : nullptr;
        return lc ? lc->ratio : 0.0;
    }
    case 6:
    case 9: {
        const calc::StTlCandidate* st =
            part ? FindBy(part->stPlates, &calc::StTlCandidate::plate, move.subsystem) : nullptr;
        return st ? st->ratio : 0.0;
    }
    case 7:
    case 10: {
        const calc::SipPlan* src = FindBy(plan.sources, &calc::SipPlan::plate, move.subsystem);
        return src ? src->ratio : 0.0;
    }
    case 8:
    case 11: return part ? part->panelRatio : 0.0;
    default: return 0.0;
    }
}

// Makes the move's change of the case's values with `step` dB, as the move
// applied makes it, values whose change against Base the push-back would not
// send showing Base's; false (nothing changed) when the move cannot be
// formed (a function or value it needs is missing).
bool MakeMove(const CTRELVACalc& engine, const CTRELVACalcFreq& freq, const CTRELVACalcFreq::LOG& move,
              double step, CaseEdit& edit)
{
    const calc::BandPlan& plan = freq.plan;
    const int b = plan.band;
    const calc::PartPlan* part = FindPart(plan, move.part);
    switch (move.kind) {
    case 0:
    case 2: {
        double* tl = part ? CellPtr(plan.tl, b, part->part) : nullptr;
        // A group whose TL is missing (it faces no cavity) offers no TL move.
        if (!tl || !std::isfinite(*tl) || *tl <= model::kMissingLevel) return false;
        const double aim = Clamp(*tl + step, part->tlUpper, part->tlLower);
        edit.Set(tl, aim, ShownDb(aim, Cell(plan.baseTl, b, part->part)));
        edit.columns.assign(part->tlColumns.begin(), part->tlColumns.end());
        return true;
    }
    case 1:
    case 3: {
        const calc::AcCandidate* ac = part ? FindBy(part->cavities, &calc::AcCandidate::cavity, move.cavity) : nullptr;
        if (!ac) return false;
        const double f = engine.CalcAcFactor(*ac, b, step, false);
        double* alpha = CellPtr(plan.alpha, b, ac->cavity);
        if (!(f > 0.0) || !std::isfinite(f) || !alpha) return false;
        const double aim = *alpha * f;
        const double base = Cell(plan.baseAlpha, b, ac->cavity);
        const bool sent = !(base > 0.0) || calc::RatioMatters(aim / base);
        const double g = std::pow(10.0, 0.1 * step);
        for (int row = 0; row < ac->ac->GetSubsystemCount(); ++row) {
            double* cell = &ac->ac->DataValue(b, row);
            const double a = *cell;
            const bool raised = a > 0.0 && ac->rowInPart[static_cast<std::size_t>(row)];
            const double rowAim = raised ? std::min(g * a, ac->rowUpper[static_cast<std::size_t>(row)]) : a;
            const double baseRow = BaseAcRow(*ac, b, row);
            // A cavity whose absorption the push-back does not change shows
            // Base's absorption in every row.
            if (!sent && std::isfinite(baseRow))
                edit.Set(cell, rowAim, baseRow);
            else if (raised)
                edit.Set(cell, rowAim, rowAim);
        }
        edit.Set(alpha, aim, sent ? aim : base);
        edit.columns.push_back(ac->column);
        return true;
    }
    case 4:
    case 5: {
        const calc::LeakCandidate* lc = part ? FindBy(part->leaks, &calc::LeakCandidate::leak, move.leak) : nullptr;
        if (!lc) return false;
        const double g = std::sqrt(std::pow(10.0, 0.1 * step));
        double* width = CellPtr(plan.leakWidth, b, lc->column);
        double* mirror = lc->mirror >= 0 ? CellPtr(plan.leakWidth, b, lc->mirrorColumn) : nullptr;
        if (!width || !std::isfinite(*width) || (lc->mirror >= 0 && (!mirror || !std::isfinite(*mirror)))) return false;
        edit.Set(width, *width * g, ShownRatio(*width * g, Cell(plan.baseLeakWidth, b, lc->column)));
        if (mirror) edit.Set(mirror, *mirror * g, ShownRatio(*mirror * g, Cell(plan.baseLeakWidth, b, lc->mirrorColumn)));
        edit.columns.assign(lc->cavities.begin(), lc->cavities.end());
        return true;
    }
    case 6:
    case 9: {
        const calc::StTlCandidate* st =
            part ? FindBy(part->stPlates, &calc::StTlCandidate::plate, move.subsystem) : nullptr;
        if (!st || !st->gclf) return false;
        const double cur = engine.CalcStTlAt(freq, *part, *st);
        if (!std::isfinite(cur)) return false;
        const double delta = Clamp(cur + step, part->stUpper, part->stLower) - cur;
        const double k = std::pow(10.0, -0.1 * delta);
        for (int r : engine.project->GetPart(part->part)->plates)
            if (double* g = CellPtr(st->gclf, b, r)) edit.Set(g, *g * k, ShownRatio(*g * k, Cell(st->baseGclf, b, r)));
        edit.columns.push_back(st->column);
        return true;
    }
    case 7:
    case 10: {
        const calc::SipPlan* src = FindBy(plan.sources, &calc::SipPlan::plate, move.subsystem);
        double* idlf = src ? CellPtr(plan.idlf, b, src->plate) : nullptr;
        double* tdlf = src ? CellPtr(plan.tdlf, b, src->plate) : nullptr;
        // A zero or missing damping value gives no factor: no move.
        if (!idlf || !tdlf || !(*idlf > 0.0) || !std::isfinite(*idlf)) return false;
        const double g = std::pow(10.0, 0.1 * step);
        const double f = Clamp(*idlf * g, plan.sipUpper, plan.sipLower) / *idlf;
        if (!(f > 0.0) || !std::isfinite(f)) return false;
        const double base = Cell(plan.baseIdlf, b, src->plate);
        const bool sent = !(base > 0.0) || calc::RatioMatters(*idlf * f / base);
        const double baseT = Cell(plan.baseTdlf, b, src->plate);
        edit.Set(tdlf, *tdlf * f, sent || !std::isfinite(baseT) ? *tdlf * f : baseT);
        edit.Set(idlf, *idlf * f, sent ? *idlf * f : base);
        edit.columns.push_back(src->column);
        return true;
    }
    case 8:
    case 11: {
        if (!part || !plan.idlf || !plan.tdlf) return false;
        const std::vector<double> f = engine.CalcPanelDlfFactors(freq, *part, std::pow(10.0, 0.1 * step));
        if (!std::all_of(f.begin(), f.end(), [](double x) { return x > 0.0 && std::isfinite(x); })) return false;
        const std::vector<int>& plates = engine.project->GetPart(part->part)->plates;
        for (std::size_t i = 0; i < plates.size(); ++i) {
            double* idlf = CellPtr(plan.idlf, b, plates[i]);
            double* tdlf = CellPtr(plan.tdlf, b, plates[i]);
            if (!idlf || !tdlf) continue;
            const double base = Cell(plan.baseIdlf, b, plates[i]), baseT = Cell(plan.baseTdlf, b, plates[i]);
            const bool sent = !(base > 0.0) || calc::RatioMatters(*idlf * f[i] / base);
            edit.Set(tdlf, *tdlf * f[i], sent || !std::isfinite(baseT) ? *tdlf * f[i] : baseT);
            edit.Set(idlf, *idlf * f[i], sent ? *idlf * f[i] : base);
        }
        edit.columns.assign(part->plateColumns.begin(), part->plateColumns.end());
        return true;
    }
    default:
        return false;
    }
}

// What a trial of a move found.
enum class TrialResult {
    Unformed,  // the move cannot be made
    Scored,    // the state has levels, and its cost
    Nil,       // the push-back would send nothing new: no candidate
    NoEnergy,  // the state has no energy: no candidate
    Failed,    // a solve failed or an edit was refused: no candidate
};

// Whether a trial of the step a worker is in reached a state that changes
// nothing the push-back sends, or one without energy: a step that finds no
// candidate after such trials has converged (nothing reachable improves);
// one without them (no move, or only solves that failed) fails.
thread_local bool reachedNothing = false;

// The item a move changes, in either direction: a raise and a lower of the
// same value are moves of one item.
int ItemKind(int kind)
{
    switch (kind) {
    case 2: return 0;
    case 3: return 1;
    case 5: return 4;
    case 9: return 6;
    case 10: return 7;
    case 11: return 8;
    default: return kind;
    }
}

bool SameItem(const CTRELVACalcFreq::LOG& a, const CTRELVACalcFreq::LOG& b)
{
    return ItemKind(a.kind) == ItemKind(b.kind) && a.part == b.part && a.cavity == b.cavity && a.leak == b.leak &&
           a.subsystem == b.subsystem;
}

// Whether a state stores levels; false for no energy or a failed solve.
bool Stores(CTRELVACalcFreq& freq)
{
    try {
        return freq.StoreCavitySpl();
    } catch (const calc::NoEnergyError&) {
        return false;
    }
}

}  // namespace

// Tries a move with `step` dB on the band models: its change of the case's
// values made, the columns it reaches remade as the push-back makes them,
// the state scored, then everything put back bit for bit.
static TrialResult TryMove(CTRELVACalc& engine, CTRELVACalcFreq& freq, const CTRELVACalcFreq::LOG& move,
                           double step, double& cost, CaseEdit& edit)
{
    if (!MakeMove(engine, freq, move, step, edit)) return TrialResult::Unformed;
    if (!edit.Shows()) {
        edit.Undo();
        reachedNothing = true;
        return TrialResult::Nil;
    }
    TrialResult result = TrialResult::Failed;
    freq.BeginEdit();
    try {
        freq.RebuildColumns(edit.columns);
        if (freq.EditReachesEdge()) {
            // A damping or absorption change the edge had to cap: the state
            // the case's values describe would have a subsystem create
            // energy. It is no state with energy.
            result = TrialResult::NoEnergy;
        } else if (!freq.EditChangesMatrix()) {
            result = TrialResult::Nil;
        } else {
            bool scored = false;
            engine.TrialStore(freq, scored, cost);
            result = scored ? TrialResult::Scored : TrialResult::Failed;
        }
    } catch (const calc::NoEnergyError&) {
        result = TrialResult::NoEnergy;
    } catch (...) {
        freq.EndEdit(false);
        edit.Undo();
        throw;
    }
    freq.EndEdit(false);
    edit.Undo();
    if (result == TrialResult::Nil || result == TrialResult::NoEnergy) reachedNothing = true;
    return result;
}

// Doublings of a trial's step while the push-back would send nothing new.
static constexpr int kMaxStepDoublings = 16;

void CTRELVACalc::EvaluateMove(CTRELVACalcFreq& freq, int kind, const CTRELVACalcFreq::LOG& move, double d)
{
    // A trial whose change the push-back would not send leaves the state as
    // it is: no improvement, and taken for one it would end the pass as if
    // converged. It is tried again with twice the step, until it changes
    // what the push-back sends or stops moving anything (a limit). Its cost
    // then counts the change of error per its own step d, as every other
    // trial's does: (error of the larger step's state - error now) d / step.
    //
    // An item left at the edge of the states with energy is not tried
    // again: nothing it can reach improves the band.
    CTRELVACalcFreq::LOG item = move;
    item.kind = kind;
    for (const CTRELVACalcFreq::CutStep& c : freq.cutSteps)
        if (c.left && SameItem(c.item, item)) {
            reachedNothing = true;
            return;
        }
    thread_local CaseEdit edit;
    thread_local std::vector<double> before;
    before.clear();
    double step = d;
    for (int doubled = 0;; ++doubled) {
        edit.Reset();
        double cost = kNoCandidate;
        const TrialResult result = TryMove(*this, freq, move, step, cost, edit);
        if (result == TrialResult::Scored) {
            if (doubled > 0 && freq.hasLevels) cost = freq.stateError + (cost - freq.stateError) * (d / step);
            Offer(kind, cost, candidates_[kind].step, move.part, move.cavity, move.leak, move.subsystem, step);
            break;
        }
        if (result != TrialResult::Nil || !edit.moved || edit.aimed == before || doubled == kMaxStepDoublings) break;
        before.swap(edit.aimed);
        step *= 2.0;
    }
    if (StopRequested()) throw CTRELVACalc::BandStopped{};
}

CTRELVACalcFreq::LOG CTRELVACalc::MoveOf(int kind, int part, int cavity, int leak, int subsystem)
{
    CTRELVACalcFreq::LOG move;
    move.kind = kind;
    move.part = part;
    move.cavity = cavity;
    move.leak = leak;
    move.subsystem = subsystem;
    return move;
}

// --- passes --------------------------------------------------------------------

int CTRELVACalc::IterateFreq(int index)
{
    CTRELVACalcFreq& band = *bands[static_cast<std::size_t>(index)];
    band.state.store(CTRELVACalcFreq::kRunning);
    band.totalWeight = band.plan.totalWeight;
    band.targetWeights = band.plan.targetWeights;
    // The state the band starts from: a state without energy (inherited, or
    // a model that does not dissipate) must be left by the first move.
    band.noEnergyAt.reset();
    try {
        band.hasLevels = band.StoreCavitySpl();
        if (band.hasLevels) band.stateError = calc::WeightedSplError(band.plan);
    } catch (const calc::NoEnergyError& e) {
        band.hasLevels = false;
        band.noEnergyAt = e;
    }

    double result = 0.0;
    if (!IteratePass(result, index, DIFF_TL, DIFF_AC, MAX_ITN)) {
        band.state.store(CTRELVACalcFreq::kFailed);
        return 0;
    }
    if (result != 0.0) {
        result = 0.0;
        if (!IteratePass(result, index, DIFF_TL * 0.3333333333333333, DIFF_AC * 0.3333333333333333, MAX_ITN / 4)) {
            band.state.store(CTRELVACalcFreq::kFailed);
            return 0;
        }
        if (result != 0.0) {
            result = 0.0;
            if (!IteratePass(result, index, DIFF_TL * 0.08333333333333333, DIFF_AC * 0.08333333333333333,
                             MAX_ITN / 4)) {
                band.state.store(CTRELVACalcFreq::kFailed);
                return 0;
            }
        }
    }
    // The case's cells of the band show the final state, the optimiser's
    // prediction, until the push-back's solve replaces them. (A band that
    // made no step, in a state without energy, ends the case here.)
    try {
        band.StoreCavitySpl();
    } catch (const calc::NoEnergyError& e) {
        band.noEnergyAt = e;
        EndWithoutEnergy(band);
    }
    WriteBandLog(index);
    return 1;
}

// A band whose state has no energy and whose every move leaves it without:
// no state it can reach gives a level, and the case ends, saying why.
void CTRELVACalc::EndWithoutEnergy(CTRELVACalcFreq& band)
{
    if (!band.noEnergyAt) throw calc::NoEnergyError("no energy", nullptr, -1, -1);
    const calc::NoEnergyError& at = *band.noEnergyAt;
    for (std::size_t m = 0; m < band.models.size(); ++m)
        if (band.models[m].get() == at.model) {
            band.noEnergyModel = static_cast<int>(m);
            band.noEnergyCause = band.models[m]->DescribeNoEnergy(at.input, at.target);
        }
    throw at;
}

int CTRELVACalc::IteratePass(double& result, int index, double tlStep, double acStep, int limit)
{
    if (limit < 1) return 1;
    CTRELVACalcFreq& band = *bands[static_cast<std::size_t>(index)];
    const int mode = band.plan.adjustMode;
    // Cut steps hold for one pass; an item left at the edge stays left.
    band.cutSteps.erase(std::remove_if(band.cutSteps.begin(), band.cutSteps.end(),
                                       [](const CTRELVACalcFreq::CutStep& c) { return !c.left; }),
                        band.cutSteps.end());
    double previousChange = 0.0;
    int reversals = 0;
    for (int i = 0; i < limit; ++i) {
        InitCandidates(tlStep, acStep);
        reachedNothing = false;
        if (!EvalTlCandidate(index, 0) || !EvalTlCandidate(index, 2)) return 0;
        if (mode != 2 && (!EvalAcCandidate(index, 1) || !EvalAcCandidate(index, 3))) return 0;
        if (band.plan.includeLeaks && mode != 2 && (!EvalLeakCandidate(index, 4) || !EvalLeakCandidate(index, 5)))
            return 0;
        if (mode != 1) {
            if (!EvalStTlCandidate(index, 6) || !EvalStTlCandidate(index, 9)) return 0;
            if (!EvalSipDlfCandidate(index, 7) || !EvalSipDlfCandidate(index, 10)) return 0;
            if (!EvalPanelDlfCandidate(index, 8) || !EvalPanelDlfCandidate(index, 11)) return 0;
        }
        const int best = SelectBestCandidate();
        if (best < 0) {
            if (!band.hasLevels && band.noEnergyAt) EndWithoutEnergy(band);
            // Moves were tried from a state with levels, but none changes
            // what the push-back sends into another state with levels:
            // nothing reachable improves, the band has converged. Otherwise
            // (no move at all, or only solves that failed) the band fails.
            if (!band.hasLevels || !reachedNothing) return 0;
            result = 0.0;
            return 1;
        }
        const int record = RecordStep(index, best);
        const double error = band.log[static_cast<std::size_t>(record)].error;
        double change = 0.0;
        if (IsConverged(error, result, previousChange, change, reversals)) {
            ApplyMove(index, record, result == 0.0);
            return 1;
        }
        // A move that can be made neither with its step nor with its trial's
        // (which had levels) leaves the band where it is; the pass ends.
        if (!ApplyMove(index, record, false)) return 1;
        StepProgress(index);
        WriteBandLog(index);
        result = error;
        previousChange = change;
        stepCounter.fetch_add(1);
    }
    return 1;
}

int CTRELVACalc::IsConverged(double error, double& result, double& previousChange, double& change,
                             int& reversals) const
{
    if (error < DIFF_COMP) {
        result = 0.0;
        return 1;
    }
    change = error - result;
    if (std::fabs(change) < DIFF_COMP) {
        result = 0.0;
        return 1;
    }
    if (previousChange * change < 0.0) {
        if (++reversals > maxSignReversals) return 1;
    } else {
        reversals = 0;
    }
    return 0;
}

void CTRELVACalc::InitCandidates(double tlStep, double acStep)
{
    for (int kind = 0; kind < kMoveKinds; ++kind) candidates_[kind] = Candidate{};
    for (int kind : {0, 4, 6}) candidates_[kind].step = tlStep;
    for (int kind : {2, 5, 9}) candidates_[kind].step = -tlStep;
    for (int kind : {1, 7, 8}) candidates_[kind].step = acStep;
    for (int kind : {3, 10, 11}) candidates_[kind].step = -acStep;
}

int CTRELVACalc::SelectBestCandidate() const
{
    int best = -1;
    double cost = kNoCandidate;
    for (int kind = 0; kind < kMoveKinds; ++kind)
        if (candidates_[kind].cost < cost) {
            cost = candidates_[kind].cost;
            best = kind;
        }
    return best;
}

int CTRELVACalc::RecordStep(int index, int kind)
{
    CTRELVACalcFreq& band = *bands[static_cast<std::size_t>(index)];
    const Candidate& c = candidates_[kind];
    CTRELVACalcFreq::LOG record;
    record.time = Services().Now();
    record.kind = kind;
    record.error = c.cost;
    record.step = c.step;
    record.part = c.part;
    record.cavity = c.cavity;
    record.leak = c.leak;
    record.subsystem = c.subsystem;
    record.trial = c.trial;
    band.log.push_back(record);
    return static_cast<int>(band.log.size()) - 1;
}

void CTRELVACalc::StepProgress(int index)
{
    (void)index;
    if (progress) {
        const long long denominator =
            static_cast<long long>(static_cast<int>(bands.size()) - nextBand.load() + 1) * ((MIN_ITN + MAX_ITN) / 2) +
            stepCounter.load();
        if (denominator > 0) progress->SetPos(static_cast<int>(stepCounter.load() * 100LL / denominator));
    }
    if (StopRequested()) throw CTRELVACalc::BandStopped{};
}

// --- scoring -------------------------------------------------------------------

void CTRELVACalc::Offer(int kind, double cost, double step, int part, int cavity, int leak, int subsystem,
                        double trial)
{
    Candidate& c = candidates_[kind];
    if (!(cost < c.cost)) return;
    c.cost = cost;
    c.step = step;
    c.part = part;
    c.cavity = cavity;
    c.leak = leak;
    c.subsystem = subsystem;
    c.trial = trial;
}

bool CTRELVACalc::TrialStore(CTRELVACalcFreq& freq, bool& scored, double& cost)
{
    // A failed solve or a target cavity without a row scores nothing: the
    // trial is no candidate rather than a silently low error.
    scored = freq.StoreCavitySpl();
    cost = scored ? calc::WeightedSplError(freq.plan) : kNoCandidate;
    if (!std::isfinite(cost)) scored = false;
    return scored;
}

int CTRELVACalc::EvalTlCandidate(int index, int kind)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : freq.plan.parts) {
        const double d = p.ratio * s;
        if (d == 0.0) continue;
        EvaluateMove(freq, kind, MoveOf(kind, p.part, -1, -1, -1), d);
    }
    return 1;
}

double CTRELVACalc::CalcAcFactor(const calc::AcCandidate& ac, int band, double dB, bool write) const
{
    if (!ac.ac || band < 0 || band >= ac.ac->GetDataCount() || !(ac.surface > 0.0)) return 0.0;
    const double g = std::pow(10.0, 0.1 * dB);
    double all = 0.0, changed = 0.0;
    for (int row = 0; row < ac.ac->GetSubsystemCount(); ++row) {
        const double a = ac.ac->DataValue(band, row);
        if (!(a > 0.0)) continue;
        const double area = ac.rowArea[static_cast<std::size_t>(row)];
        all += area * a;
        if (ac.rowInPart[static_cast<std::size_t>(row)]) {
            const double raised = std::min(g * a, ac.rowUpper[static_cast<std::size_t>(row)]);
            changed += area * raised;
            if (write) const_cast<CVmUnfixVecFunc*>(ac.ac)->DataValue(band, row) = raised;
        } else {
            changed += area * a;
        }
    }
    if (all == 0.0) return 0.0;
    // The cavity's mean absorption is capped at 1.
    const double mean = all / ac.surface;
    const double newMean = changed / ac.surface;
    return newMean <= 1.0 ? newMean / mean : 1.0 / mean;
}


int CTRELVACalc::EvalAcCandidate(int index, int kind)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : freq.plan.parts)
        for (const calc::AcCandidate& ac : p.cavities) {
            const double d = ac.ratio * s;
            if (d == 0.0) continue;
            EvaluateMove(freq, kind, MoveOf(kind, p.part, ac.cavity, -1, -1), d);
        }
    return 1;
}

int CTRELVACalc::EvalLeakCandidate(int index, int kind)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : freq.plan.parts)
        for (const calc::LeakCandidate& lc : p.leaks) {
            const double d = lc.ratio * s;
            if (d == 0.0) continue;
            EvaluateMove(freq, kind, MoveOf(kind, p.part, -1, lc.leak, -1), d);
        }
    return 1;
}

double CTRELVACalc::CalcStTlAt(const CTRELVACalcFreq& freq, const calc::PartPlan& part,
                               const calc::StTlCandidate& st) const
{
    const calc::BandPlan& plan = freq.plan;
    if (!st.gclf || !plan.tdlf) return 0.0;
    const TAG_PARTSGROUP* group = project->GetPart(part.part);
    double weighted = 0.0, area = 0.0, sum = 0.0;
    for (int r : group->plates) {
        const double t = Cell(plan.tdlf, plan.band, r);
        const double a = project->GetPlate(r)->area;
        weighted += t * a;
        area += a;
        sum += Cell(st.gclf, plan.band, r) / t;
    }
    const double mean = area != 0.0 ? weighted / area : 0.0;
    const double x = kTwoPi * plan.frequency * sum * mean;
    if (std::isnan(x)) return x;
    return x > 0.0 ? -10.0 * std::log10(x) : 0.0;
}


int CTRELVACalc::EvalStTlCandidate(int index, int kind)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : freq.plan.parts)
        for (const calc::StTlCandidate& st : p.stPlates) {
            const double d = st.ratio * s;
            if (d == 0.0) continue;
            EvaluateMove(freq, kind, MoveOf(kind, p.part, -1, -1, st.plate), d);
        }
    return 1;
}

int CTRELVACalc::EvalSipDlfCandidate(int index, int kind)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const double s = candidates_[kind].step;
    for (const calc::SipPlan& src : freq.plan.sources) {
        const double d = src.ratio * s;
        if (d == 0.0) continue;
        EvaluateMove(freq, kind, MoveOf(kind, -1, -1, -1, src.plate), d);
    }
    return 1;
}

std::vector<double> CTRELVACalc::CalcPanelDlfFactors(const CTRELVACalcFreq& freq, const calc::PartPlan& part,
                                                     double g) const
{
    const calc::BandPlan& plan = freq.plan;
    std::vector<double> factors;
    for (int q : project->GetPart(part.part)->plates) {
        const double cur = Cell(plan.idlf, plan.band, q);
        double x = std::min(cur * g, part.panelUpper);
        if (x <= part.panelLower) x = part.panelLower;
        factors.push_back(x / cur);
    }
    return factors;
}


int CTRELVACalc::EvalPanelDlfCandidate(int index, int kind)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : freq.plan.parts) {
        const double d = p.panelRatio * s;
        if (d == 0.0) continue;
        EvaluateMove(freq, kind, MoveOf(kind, p.part, -1, -1, -1), d);
    }
    return 1;
}

// --- applying the chosen move ----------------------------------------------------

// Makes the move with `step` for good: the case's values change, the columns
// they reach are remade and folded into the kept inverses. A state without
// levels (no energy, or a failed solve) is not taken: everything is put back
// and false returned.
static bool MakeMoveForGood(CTRELVACalc& engine, CTRELVACalcFreq& freq, const CTRELVACalcFreq::LOG& move,
                            double step)
{
    CaseEdit edit;
    if (!MakeMove(engine, freq, move, step, edit)) return false;
    freq.BeginEdit();
    try {
        freq.RebuildColumns(edit.columns);
        if (freq.EditReachesEdge() || !Stores(freq)) {
            freq.EndEdit(false);
            edit.Undo();
            return false;
        }
    } catch (...) {
        freq.EndEdit(false);
        edit.Undo();
        throw;
    }
    freq.EndEdit(true);
    freq.hasLevels = true;
    freq.stateError = calc::WeightedSplError(freq.plan);
    freq.noEnergyAt.reset();
    return true;
}

// The chosen move takes the pass's full step (its trial's step when a
// doubled trial went past it), or, with `scale` (a convergence), the step
// its trial scored. A move whose step would leave the band without levels is
// made with the largest step that keeps them, halving from that step down to
// its trial's, whose state had them; the step it was made with is then the
// item's step, in either direction, for the rest of the pass, so that the
// band does not spend its passes on the trial's sliver (a -1 dB
// panel-damping step made as -0.0167 dB, 28 times of 33, left 100 and 125 Hz
// 1.7-2.4 dB below the Target after all 60 steps). Such an item moved back
// the other way halves its step (down to its trial's): the cut step went
// past the best state between, and made in full both ways it rocked the band
// between two states until the oscillation rule ended the pass (160 Hz of a
// child case at a weighted error of 2.65 against 0.056 with the sliver).
// A cut item whose later move raises the band's error is left for the rest
// of the band: at the edge of the states with energy its trial's sliver no
// longer tells what its steps do. Kept, it rocked there until the error
// between steps stopped changing and the band ended 100 and 125 Hz at 3.49
// and 4.23, where the other moves bring them to 0.03 and 0.07; and, taken
// up again by a later pass at that pass's full step, it threw a band that
// had reached 0.07 to 76 (100 Hz ended at 11.3 against 0.009 left).
// 1 when the move was made.
int CTRELVACalc::ApplyMove(int index, int recordIndex, bool scale)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const CTRELVACalcFreq::LOG rec = freq.log[static_cast<std::size_t>(recordIndex)];
    const double trial = rec.trial != 0.0 ? rec.trial : rec.step * ItemRatio(freq.plan, rec);
    double step = scale ? trial : rec.step;
    if (std::fabs(trial) > std::fabs(step)) step = trial;
    auto cut = std::find_if(freq.cutSteps.begin(), freq.cutSteps.end(),
                            [&](const CTRELVACalcFreq::CutStep& c) { return SameItem(c.item, rec); });
    const double full = step;
    const bool atEdge = cut != freq.cutSteps.end();
    const bool hadLevels = freq.hasLevels;
    const double errorBefore = freq.stateError;
    if (cut != freq.cutSteps.end()) {
        // A cut item moved back the other way: halved.
        if (std::signbit(cut->direction) != std::signbit(step))
            cut->step = std::max(0.5 * cut->step, std::fabs(trial));
        if (cut->step < std::fabs(step) && cut->step >= std::fabs(trial)) step = std::copysign(cut->step, step);
    }
    for (;;) {
        if (MakeMoveForGood(*this, freq, rec, step)) break;
        if (step == trial) return 0;
        step *= 0.5;
        if (std::fabs(step) <= std::fabs(trial)) step = trial;
    }
    if (cut != freq.cutSteps.end()) cut->direction = step;
    if (step != full) {
        if (cut == freq.cutSteps.end())
            freq.cutSteps.push_back({rec, std::fabs(step), step});
        else
            cut->step = std::fabs(step);
        ++freq.cutMoves;
    }
    if (atEdge && hadLevels && freq.stateError > errorBefore) cut->left = true;
    return 1;
}
