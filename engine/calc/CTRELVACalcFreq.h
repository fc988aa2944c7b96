#pragma once
// One active band of an automatic calculation: its worker thread and state,
// its optimiser log, its band models (one per HBX project), its resolved plan
// and the fan-out of every edit to all its models.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/calc/BandPlan.h"
#include "engine/calc/CTRELVACalcFreqModel.h"

class CProcess;
class CTRELVAProject;

class CTRELVACalcFreq {
public:
    // Band states.
    enum : int { kNew = 0, kThreadCreated = 1, kTaken = 2, kRunning = 3, kFailed = 4 };

    // One optimiser step.
    struct LOG {
        std::time_t time = 0;
        int kind = 0;
        double error = 0.0;
        double step = 0.0;
        int part = -1;
        int cavity = -1;
        int leak = -1;
        int subsystem = -1;
        // The step the move's trial scored (0: the step times the item's
        // weight ratio).
        double trial = 0.0;
    };

    CTRELVACalcFreq(int band, double frequency, CTRELVAProject* project);
    ~CTRELVACalcFreq();
    CTRELVACalcFreq(const CTRELVACalcFreq&) = delete;
    CTRELVACalcFreq& operator=(const CTRELVACalcFreq&) = delete;

    // Builds the plan and one band model per source (user-interface thread).
    // `stopCheck` is asked by the models between factorisations.
    void CreateModels(const std::vector<const calc::BandModelSource*>& sources, CProcess& process, CProcess& target,
                      calc::SolvePath path, const std::function<bool()>& stopCheck = {});
    // 1 when the band has no worker or its worker ended (then its thread is
    // joined and its models are freed), 0 while it runs.
    int CheckFinished();
    // Asks the worker to stop after its current trial and waits for it.
    void TerminateWorker();
    // The models' admission estimate while the band runs (state 3), else 0.
    std::uint64_t GetModelMemory() const;

    // --- fan-out to every model ------------------------------------------------
    int ModifyPartTl(double& applied, int part, double dB, bool marginRule);
    int ScaleCavityDamping(int cavity, double factor);
    int ScaleSubsystemDamping(int plate, double factor);
    int ModifyLeak(int leak, double oldWidth, double newWidth, bool marginRule);
    int ModifyPartStTl(int part, int plate, double dB);
    // Every model remade from the base model with the case's values (the
    // way an applied move reaches the models).
    void Rebuild();
    // The same for the given columns (table indices) only.
    void RebuildColumns(const std::vector<int>& columns);
    // Whether the running edit changed a solve matrix of any model.
    bool EditChangesMatrix() const;
    // Whether the running edit reached the edge in any model (a damping or
    // absorption change capped so that its subsystem keeps dissipating).
    bool EditReachesEdge() const;
    // False when a model's solve fails (nothing is then scored).
    bool StoreCavitySpl();
    void BeginEdit();
    void EndEdit(bool fold);

    int band;
    double frequency;
    double omega;
    CTRELVAProject* project;
    std::jthread thread;
    std::atomic<int> state{kNew};
    std::atomic<bool> ended{false};
    int exitCode = 0;
    std::vector<LOG> log;
    std::vector<std::unique_ptr<CTRELVACalcFreqModel>> models;
    calc::BandPlan plan;
    double totalWeight = 0.0;
    std::vector<double> targetWeights;
    // Why the worker failed, when it raised an error (reported by the
    // user-interface thread).
    std::string error;
    // Whether the band models' present state gives levels; where it gave no
    // energy when the band started; and, when no state the band can reach
    // gives any, the model (its index) and why.
    bool hasLevels = true;
    // The weighted SPL error of the present state (while it has levels).
    double stateError = 0.0;
    std::optional<calc::NoEnergyError> noEnergyAt;
    int noEnergyModel = -1;
    std::optional<calc::NoEnergyCause> noEnergyCause;
    // The items whose full step would have left the band without levels in
    // the pass that runs (a move of the item, with the size of the step it
    // was made with, which is the item's step in either direction for the
    // rest of the pass, halved whenever the item moves back the other way),
    // and those left in an earlier pass; and how many moves the band made
    // with a cut step.
    struct CutStep {
        LOG item;
        double step = 0.0;
        double direction = 0.0;  // the last step made (its sign)
        // A later move of the item raised the band's error: the item is left
        // alone for the rest of the band, every later pass included.
        bool left = false;
    };
    std::vector<CutStep> cutSteps;
    int cutMoves = 0;

private:
    std::atomic<std::uint64_t> memory_{0};
    // The working matrix of the models' factorisations.
    calc::WorkingMemory working_;
};

// The engine's owning list of bands.
class CTRELVACalcFreqList : public std::vector<std::unique_ptr<CTRELVACalcFreq>> {
public:
    int CountStarting() const;
    int CountRunning() const;
    std::uint64_t GetMaxModelMemory() const;
};
