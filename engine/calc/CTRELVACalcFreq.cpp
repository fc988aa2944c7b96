/*
 * Holds one frequency band's models and sends each edit to all of them. CreateModels must run
 * first: it builds the band plan, one model per source, and the shared working memory, and later
 * Rebuild calls reuse that stored plan. Edit methods look up project records by index, return 0
 * when a record is missing, and otherwise apply the change to every model. A worker thread's end
 * is handled by CheckFinished or TerminateWorker. The list type counts starting and running bands
 * and reports their peak model memory.
 */
#include "engine/calc/CTRELVACalcFreq.h"

#include <algorithm>
#include <cmath>

#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/SlitTransmission.h"

namespace {
// Used only to turn the band frequency into angular frequency, so 1000 Hz gives an omega of about
// 6283.19 rad/s.
constexpr double kTwoPi = 6.28318530717959;
}

CTRELVACalcFreq::CTRELVACalcFreq(int bandIndex, double bandFrequency, CTRELVAProject* owner)
    : band(bandIndex), frequency(bandFrequency), omega(kTwoPi * bandFrequency), project(owner)
{
}

CTRELVACalcFreq::~CTRELVACalcFreq() { TerminateWorker(); }

void CTRELVACalcFreq::CreateModels(const std::vector<const calc::BandModelSource*>& sources, CProcess& process,
                                   CProcess& target, calc::SolvePath path, const std::function<bool()>& stopCheck)
{
    // The plan is built before any model because Init needs plan.touchable. It is kept as a member
    // so Rebuild and RebuildColumns use the same plan.
    plan = calc::BuildBandPlan(*project, process, target, band);
    models.clear();
    std::uint64_t memory = 0;
    for (const calc::BandModelSource* source : sources) {
        auto model = std::make_unique<CTRELVACalcFreqModel>(band, frequency);
        model->Init(*source, *project, &process, path, plan.touchable);
        // The models start from the matrix the push-back makes of the case's
        // values, the one every applied move remakes.
        model->Rebuild(plan);
        model->SetStopCheck(stopCheck);
        // Every model points at this one working-memory object, which CheckFinished releases after
        // the models are cleared.
        model->SetWorkingMemory(&working_);
        memory += model->GetMemorySize();
        models.push_back(std::move(model));
    }
    // This total is published atomically, but GetModelMemory reports it only while the state is
    // kRunning.
    memory_.store(memory);
}

int CTRELVACalcFreq::CheckFinished()
{
    // Returns 1 when no worker is joinable or the worker has ended, and 0 while it still runs.
    // Reaping a finished worker also drops all models and memory.
    if (!thread.joinable()) return 1;
    if (!ended.load()) return 0;
    thread.join();
    models.clear();
    working_.Release();
    memory_.store(0);
    return 1;
}

void CTRELVACalcFreq::TerminateWorker()
{
    if (!thread.joinable()) return;
    thread.request_stop();
    thread.join();
    // A nonzero exit code after the join turns the state into kFailed.
    if (state.load() != kFailed && exitCode != 0) state.store(kFailed);
}

std::uint64_t CTRELVACalcFreq::GetModelMemory() const
{
    return state.load() == kRunning ? memory_.load() : 0;
}

int CTRELVACalcFreq::ModifyPartTl(double& applied, int part, double dB, bool marginRule)
{
    // A zero change counts as success and reports 0 as applied.
    if (dB == 0.0) {
        applied = 0.0;
        return 1;
    }
    applied = model::kNoUpperLossFactor;
    const TAG_PARTSGROUP* group = project->GetPart(part);
    if (!group) return 0;
    for (auto& m : models) {
        double reported = 0.0;
        m->ModifyPartTl(reported, *group, dB, marginRule);
        // The reported value is the smallest over the models. If there are no models, or the part
        // is missing, applied stays at kNoUpperLossFactor.
        applied = std::min(applied, reported);
    }
    return 1;
}

int CTRELVACalcFreq::ScaleCavityDamping(int cavity, double factor)
{
    // A factor of 1 changes nothing, so it succeeds without checking the record.
    if (factor == 1.0) return 1;
    const TAG_SUBSYSTEM* record = project->GetCavity(cavity);
    if (!record) return 0;
    for (auto& m : models) m->ScaleDamping(*record, factor);
    return 1;
}

int CTRELVACalcFreq::ScaleSubsystemDamping(int plate, double factor)
{
    if (factor == 1.0) return 1;
    const TAG_SUBSYSTEM* record = project->GetPlate(plate);
    if (!record) return 0;
    for (auto& m : models) m->ScaleDamping(*record, factor);
    return 1;
}

int CTRELVACalcFreq::ModifyLeak(int leakIndex, double oldWidth, double newWidth, bool marginRule)
{
    const TAG_LEAK* leak = project->GetLeak(leakIndex);
    if (!leak) return 0;
    const TAG_CAVITYFACE* face = project->FindCavityFace(leak->plate);
    // The leak must sit on a face that joins two real cavities, so both indices must be
    // non-negative.
    if (!face || face->cavity < 0 || face->cavity2 < 0) return 0;
    // Models receive the ratio t1/t0 of width-weighted transmissions. If both calls gave the same
    // transmission, widening from 1 to 2 would give a ratio of 2.
    const double t0 = CalcSlitTransmission(omega, 1.0, leak->depth, oldWidth, leak->flowResistance) * oldWidth;
    const double t1 = CalcSlitTransmission(omega, 1.0, leak->depth, newWidth, leak->flowResistance) * newWidth;
    // The negated tests also reject NaN values.
    if (!(t0 > 0.0) || !(t1 > 0.0) || !std::isfinite(t1 / t0)) return 0;
    for (auto& m : models) m->ModifyLeak(leakIndex, face->cavity, face->cavity2, t1 / t0, marginRule);
    return 1;
}

int CTRELVACalcFreq::ModifyPartStTl(int part, int plate, double dB)
{
    if (dB == 0.0) return 1;
    const TAG_PARTSGROUP* group = project->GetPart(part);
    const TAG_SUBSYSTEM* source = project->GetPlate(plate);
    if (!group || !source) return 0;
    for (auto& m : models) m->ModifyStTl(*group, *source, dB);
    return 1;
}

void CTRELVACalcFreq::Rebuild()
{
    for (auto& m : models) m->Rebuild(plan);
}

void CTRELVACalcFreq::RebuildColumns(const std::vector<int>& columns)
{
    for (auto& m : models) m->RebuildColumns(plan, columns);
}

bool CTRELVACalcFreq::EditChangesMatrix() const
{
    for (const auto& m : models)
        if (m->EditChangesMatrix()) return true;
    return false;
}

bool CTRELVACalcFreq::EditReachesEdge() const
{
    for (const auto& m : models)
        if (m->EditReachesEdge()) return true;
    return false;
}

bool CTRELVACalcFreq::StoreCavitySpl()
{
    // Stops at the first failure, and models before it have already stored.
    for (auto& m : models)
        if (!m->StoreCavitySpl()) return false;
    return true;
}

void CTRELVACalcFreq::BeginEdit()
{
    for (auto& m : models) m->BeginEdit();
}

void CTRELVACalcFreq::EndEdit(bool fold)
{
    for (auto& m : models) m->EndEdit(fold);
}

int CTRELVACalcFreqList::CountStarting() const
{
    int count = 0;
    for (const auto& b : *this) {
        const int s = b->state.load();
        if (s == CTRELVACalcFreq::kThreadCreated || s == CTRELVACalcFreq::kTaken) ++count;
    }
    return count;
}

int CTRELVACalcFreqList::CountRunning() const
{
    int count = 0;
    // Counting a band here runs CheckFinished, which joins and clears any band whose worker has
    // ended.
    for (const auto& b : *this)
        if (b->CheckFinished() == 0) ++count;
    return count;
}

std::uint64_t CTRELVACalcFreqList::GetMaxModelMemory() const
{
    std::uint64_t largest = 0;
    for (const auto& b : *this) largest = std::max(largest, b->GetModelMemory());
    return largest;
}
