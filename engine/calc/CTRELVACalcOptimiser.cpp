// The optimiser of one band: the three passes with their convergence rules,
// the twelve move kinds, their trials (scored on the band models), limits and
// weights, and the moves applied to the current process and the models.

#include <algorithm>
#include <cmath>

#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/CalcServices.h"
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

// --- passes --------------------------------------------------------------------

int CTRELVACalc::IterateFreq(int index)
{
    CTRELVACalcFreq& band = *bands[static_cast<std::size_t>(index)];
    band.state.store(CTRELVACalcFreq::kRunning);
    band.totalWeight = band.plan.totalWeight;
    band.targetWeights = band.plan.targetWeights;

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
    // prediction, until the push-back's solve replaces them.
    band.StoreCavitySpl();
    WriteBandLog(index);
    return 1;
}

int CTRELVACalc::IteratePass(double& result, int index, double tlStep, double acStep, int limit)
{
    if (limit < 1) return 1;
    CTRELVACalcFreq& band = *bands[static_cast<std::size_t>(index)];
    const int mode = band.plan.adjustMode;
    double previousChange = 0.0;
    int reversals = 0;
    for (int i = 0; i < limit; ++i) {
        InitCandidates(tlStep, acStep);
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
        if (best < 0) return 0;
        const int record = RecordStep(index, best);
        const double error = band.log[static_cast<std::size_t>(record)].error;
        double change = 0.0;
        if (IsConverged(error, result, previousChange, change, reversals)) {
            ApplyMove(index, record, result == 0.0);
            return 1;
        }
        ApplyMove(index, record, false);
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

void CTRELVACalc::Offer(int kind, double cost, double step, int part, int cavity, int leak, int subsystem)
{
    Candidate& c = candidates_[kind];
    if (!(cost < c.cost)) return;
    c.cost = cost;
    c.step = step;
    c.part = part;
    c.cavity = cavity;
    c.leak = leak;
    c.subsystem = subsystem;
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

// Runs one trial: edit, store, and undo by playing the band's journal back,
// which restores every value the edit changed exactly (an undo by the
// inverse edit would rebuild cavity-pair entries from their CLF totals and
// could leave a capped entry changed).
template <class Edit>
static bool RunTrial(CTRELVACalc& engine, CTRELVACalcFreq& freq, Edit edit, bool& scored, double& cost,
                     bool (CTRELVACalc::*store)(CTRELVACalcFreq&, bool&, double&))
{
    freq.BeginEdit();
    try {
        if (!edit()) {
            freq.EndEdit(false);
            return false;
        }
        (engine.*store)(freq, scored, cost);
    } catch (...) {
        freq.EndEdit(false);
        throw;
    }
    freq.EndEdit(false);
    return true;
}

int CTRELVACalc::EvalTlCandidate(int index, int kind)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const calc::BandPlan& plan = freq.plan;
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : plan.parts) {
        const double d = p.ratio * s;
        if (d == 0.0) continue;
        const double tl = Cell(plan.tl, plan.band, p.part);
        // A group whose TL is missing (it faces no cavity) offers no TL move.
        if (!std::isfinite(tl) || tl <= model::kMissingLevel) continue;
        const double delta = Clamp(tl + d, p.tlUpper, p.tlLower) - tl;
        bool scored = false;
        double cost = kNoCandidate;
        double applied = 0.0;
        const bool ok = RunTrial(
            *this, freq, [&] { return freq.ModifyPartTl(applied, p.part, -delta, false) != 0; }, scored, cost,
            &CTRELVACalc::TrialStore);
        if (!ok) return 0;
        if (scored) Offer(kind, cost, s, p.part, -1, -1, -1);
        if (StopRequested()) throw CTRELVACalc::BandStopped{};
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
    const calc::BandPlan& plan = freq.plan;
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : plan.parts) {
        for (const calc::AcCandidate& ac : p.cavities) {
            const double d = ac.ratio * s;
            if (d == 0.0) continue;
            const double f = CalcAcFactor(ac, plan.band, d, false);
            if (!(f > 0.0) || !std::isfinite(f)) continue;
            bool scored = false;
            double cost = kNoCandidate;
            const bool ok = RunTrial(
                *this, freq, [&] { return freq.ScaleCavityDamping(ac.cavity, f) != 0; }, scored, cost,
                &CTRELVACalc::TrialStore);
            if (!ok) return 0;
            if (scored) Offer(kind, cost, s, p.part, ac.cavity, -1, -1);
            if (StopRequested()) throw CTRELVACalc::BandStopped{};
        }
    }
    return 1;
}

int CTRELVACalc::EvalLeakCandidate(int index, int kind)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const calc::BandPlan& plan = freq.plan;
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : plan.parts) {
        for (const calc::LeakCandidate& lc : p.leaks) {
            const double d = lc.ratio * s;
            if (d == 0.0) continue;
            const double g = std::sqrt(std::pow(10.0, 0.1 * d));
            const double w = Cell(plan.leakWidth, plan.band, lc.column);
            const double wm = lc.mirror >= 0 ? Cell(plan.leakWidth, plan.band, lc.mirrorColumn) : 0.0;
            if (!std::isfinite(w) || !std::isfinite(wm)) continue;
            bool scored = false;
            double cost = kNoCandidate;
            const bool ok = RunTrial(
                *this, freq,
                [&] {
                    return freq.ModifyLeak(lc.leak, w, w * g, false) != 0 &&
                           (lc.mirror < 0 || freq.ModifyLeak(lc.mirror, wm, wm * g, false) != 0);
                },
                scored, cost, &CTRELVACalc::TrialStore);
            if (!ok) return 0;
            if (scored) Offer(kind, cost, s, p.part, -1, lc.leak, -1);
            if (StopRequested()) throw CTRELVACalc::BandStopped{};
        }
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
    const calc::BandPlan& plan = freq.plan;
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : plan.parts) {
        for (const calc::StTlCandidate& st : p.stPlates) {
            const double d = st.ratio * s;
            if (d == 0.0) continue;
            const double cur = CalcStTlAt(freq, p, st);
            if (!std::isfinite(cur)) continue;
            const double delta = Clamp(cur + d, p.stUpper, p.stLower) - cur;
            bool scored = false;
            double cost = kNoCandidate;
            const bool ok = RunTrial(
                *this, freq, [&] { return freq.ModifyPartStTl(p.part, st.plate, -delta) != 0; }, scored, cost,
                &CTRELVACalc::TrialStore);
            if (!ok) return 0;
            if (scored) Offer(kind, cost, s, p.part, -1, -1, st.plate);
            if (StopRequested()) throw CTRELVACalc::BandStopped{};
        }
    }
    return 1;
}

int CTRELVACalc::EvalSipDlfCandidate(int index, int kind)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const calc::BandPlan& plan = freq.plan;
    const double s = candidates_[kind].step;
    for (const calc::SipPlan& src : plan.sources) {
        const double d = src.ratio * s;
        if (d == 0.0) continue;
        const double g = std::pow(10.0, 0.1 * d);
        const double cur = Cell(plan.idlf, plan.band, src.plate);
        // A zero or missing damping value gives no factor: no candidate.
        if (!(cur > 0.0) || !std::isfinite(cur)) continue;
        const double f = Clamp(cur * g, plan.sipUpper, plan.sipLower) / cur;
        if (!(f > 0.0) || !std::isfinite(f)) continue;
        bool scored = false;
        double cost = kNoCandidate;
        const bool ok = RunTrial(
            *this, freq, [&] { return freq.ScaleSubsystemDamping(src.plate, f) != 0; }, scored, cost,
            &CTRELVACalc::TrialStore);
        if (!ok) return 0;
        if (scored) Offer(kind, cost, s, -1, -1, -1, src.plate);
        if (StopRequested()) throw CTRELVACalc::BandStopped{};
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
    const calc::BandPlan& plan = freq.plan;
    const double s = candidates_[kind].step;
    for (const calc::PartPlan& p : plan.parts) {
        const double d = p.panelRatio * s;
        if (d == 0.0) continue;
        const std::vector<double> f = CalcPanelDlfFactors(freq, p, std::pow(10.0, 0.1 * d));
        if (!std::all_of(f.begin(), f.end(), [](double x) { return x > 0.0 && std::isfinite(x); })) continue;
        const std::vector<int>& plates = project->GetPart(p.part)->plates;
        bool scored = false;
        double cost = kNoCandidate;
        const bool ok = RunTrial(
            *this, freq,
            [&] {
                for (std::size_t i = 0; i < plates.size(); ++i)
                    if (!freq.ScaleSubsystemDamping(plates[i], f[i])) return false;
                return true;
            },
            scored, cost, &CTRELVACalc::TrialStore);
        if (!ok) return 0;
        if (scored) Offer(kind, cost, s, p.part, -1, -1, -1);
        if (StopRequested()) throw CTRELVACalc::BandStopped{};
    }
    return 1;
}

// --- applying the chosen move ----------------------------------------------------
// The move changes the case's values; the models are then remade from them
// (CTRELVACalcFreq::Rebuild). Only a structure-borne TL move edits a model
// directly: the source's global CLFs, which the push-back changes by the
// same factor.

void CTRELVACalc::ApplyMove(int index, int recordIndex, bool scale)
{
    CTRELVACalcFreq& freq = *bands[static_cast<std::size_t>(index)];
    const calc::BandPlan& plan = freq.plan;
    const CTRELVACalcFreq::LOG& rec = freq.log[static_cast<std::size_t>(recordIndex)];
    const int b = plan.band;
    const calc::PartPlan* part = FindPart(plan, rec.part);
    freq.BeginEdit();
    switch (rec.kind) {
    case 0:
    case 2:
        if (part) {
            const double step = rec.step * (scale ? part->ratio : 1.0);
            double* tl = CellPtr(plan.tl, b, part->part);
            if (!tl) break;
            *tl = Clamp(*tl + step, part->tlUpper, part->tlLower);
        }
        break;
    case 1:
    case 3:
        if (part)
            for (const calc::AcCandidate& ac : part->cavities) {
                if (ac.cavity != rec.cavity) continue;
                const double f = CalcAcFactor(ac, b, rec.step * (scale ? ac.ratio : 1.0), true);
                if (f > 0.0 && std::isfinite(f))
                    if (double* alpha = CellPtr(plan.alpha, b, ac.cavity)) *alpha *= f;
                break;
            }
        break;
    case 4:
    case 5:
        if (part)
            for (const calc::LeakCandidate& lc : part->leaks) {
                if (lc.leak != rec.leak) continue;
                const double g = std::sqrt(std::pow(10.0, 0.1 * rec.step * (scale ? lc.ratio : 1.0)));
                for (auto [leak, column] : {std::pair{lc.leak, lc.column}, std::pair{lc.mirror, lc.mirrorColumn}}) {
                    double* width = leak >= 0 ? CellPtr(plan.leakWidth, b, column) : nullptr;
                    if (!width) continue;
                    *width *= g;
                }
                break;
            }
        break;
    case 6:
    case 9:
        if (part)
            for (const calc::StTlCandidate& st : part->stPlates) {
                if (st.plate != rec.subsystem) continue;
                const double cur = CalcStTlAt(freq, *part, st);
                if (!std::isfinite(cur)) break;
                const double delta =
                    Clamp(cur + rec.step * (scale ? st.ratio : 1.0), part->stUpper, part->stLower) - cur;
                freq.ModifyPartStTl(part->part, st.plate, -delta);
                const double k = std::pow(10.0, -0.1 * delta);
                for (int r : project->GetPart(part->part)->plates)
                    if (double* g = CellPtr(st.gclf, b, r)) *g *= k;
                break;
            }
        break;
    case 7:
    case 10:
        if (plan.idlf && plan.tdlf)
            for (const calc::SipPlan& src : plan.sources) {
                if (src.plate != rec.subsystem) continue;
                double* idlf = CellPtr(plan.idlf, b, src.plate);
                double* tdlf = CellPtr(plan.tdlf, b, src.plate);
                if (!idlf || !tdlf || !(*idlf > 0.0)) break;
                const double g = std::pow(10.0, 0.1 * rec.step * (scale ? src.ratio : 1.0));
                const double f = Clamp(*idlf * g, plan.sipUpper, plan.sipLower) / *idlf;
                *idlf *= f;
                *tdlf *= f;
                break;
            }
        break;
    case 8:
    case 11:
        if (part && plan.idlf && plan.tdlf) {
            const double g = std::pow(10.0, 0.1 * rec.step * (scale ? part->panelRatio : 1.0));
            const std::vector<double> f = CalcPanelDlfFactors(freq, *part, g);
            if (!std::all_of(f.begin(), f.end(), [](double x) { return x > 0.0 && std::isfinite(x); })) break;
            const std::vector<int>& plates = project->GetPart(part->part)->plates;
            for (std::size_t i = 0; i < plates.size(); ++i) {
                *CellPtr(plan.idlf, b, plates[i]) *= f[i];
                *CellPtr(plan.tdlf, b, plates[i]) *= f[i];
            }
        }
        break;
    default:
        break;
    }
    // The models follow the case's values as the push-back will send them:
    // each change against Base once, with the margin rule and the push
    // thresholds, so what the optimiser predicts is what the case delivers.
    freq.Rebuild();
    freq.EndEdit(true);
}
