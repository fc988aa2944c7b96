#pragma once
// The calculation engine: built on the stack for one run of one calculation
// case, or by dialogs and result windows for composite values and band
// averages. The band phase of an automatic case runs one std::jthread worker
// per active band under the admission rule (memory, processors, one starting
// worker at a time), each optimising its band on in-memory band models
// (CTRELVACalcFreqModel) with the greedy three-pass search; the user-interface
// thread waits, pumps, shows the status line and watches for a cancel.
// No thread is ever killed: a worker reads its stop token and the progress
// window's cancel request after every trial and every step.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/calc/CTRELVACalcFreq.h"
#include "engine/calc/EdgeNotes.h"
#include "engine/calc/ModelServers.h"

class CHBXProject;
class CMElement;
class CProcess;
class CTRELVAProject;
class CVmUnfixVecFunc;
class CVmFunc;
struct TAG_LEAK;
struct TAG_SUBSYSTEM;

namespace calc {
class CalcServices;
}
namespace model {
class Progress;
}

class CTRELVACalc {
public:
    // The cost that means "no candidate".
    static constexpr double kNoCandidate = 3.4028234663852886e38;
    // The memory every worker needs beside its band's models, in KB.
    static constexpr std::uint64_t kWorkerReserveKB = 195312;
    static constexpr int kMoveKinds = 12;

    // Unwinds a band's worker that was asked to stop (cancel or stop token).
    struct BandStopped {};

    // One candidate of a move kind in an optimiser step.
    struct Candidate {
        double cost = kNoCandidate;
        double step = 0.0;
        int part = -1;
        int cavity = -1;
        int leak = -1;
        int subsystem = -1;
        // The step its trial scored (the pass's step times the item's
        // weight ratio, doubled while the push-back sent nothing new).
        double trial = 0.0;
    };

    // Binds to the main document's project (model::MainProject()).
    CTRELVACalc();
    explicit CTRELVACalc(CTRELVAProject* project);
    virtual ~CTRELVACalc();
    CTRELVACalc(const CTRELVACalc&) = delete;
    CTRELVACalc& operator=(const CTRELVACalc&) = delete;

    // --- wiring (our own) ----------------------------------------------------
    void SetServices(calc::CalcServices* services) { services_ = services; }
    calc::CalcServices& Services() const;
    // The HBX side of a run (null: a run fails at its first HBX step).
    void SetModelServers(calc::ModelServers* servers) { servers_ = servers; }
    void SetSolvePath(calc::SolvePath path) { solvePath_ = path; }
    calc::SolvePath GetSolvePath() const { return solvePath_; }
    void SetOpenProgress(int open) { openProgress = open; }
    // Directory of the band logs (default: the project directory's "Log").
    void SetLogDirectory(std::string directory) { logDirectory_ = std::move(directory); }
    const std::string& GetLogDirectory() const { return logDirectory_; }

    // --- driver ------------------------------------------------------------------
    int Execute(CProcess* process);
    int Prepare(CProcess* process, int update);
    void LoadSettings();
    int FinishBands();
    int FinishProcess();
    // Copies the base models, pushes the current process's changes and saves
    // them: with a number >= 1 as "[number]<file>" in the Work folder (the
    // working copies unsaved), otherwise into the working copies.
    int ExportModels(int processNumber);

    // --- band phase --------------------------------------------------------------
    int CalculateBands();
    int PrepareBands();
    void StartBandThread(int index);
    int CanStartThread();
    int WaitForThreads();
    void GetMemoryStatus(std::uint64_t& freeKB, std::uint64_t& requiredKB);
    int TakeNextBand();
    void TerminateThreads();
    void Cleanup();
    void WriteBandLog(int index);
    // The band log's text (what WriteBandLog writes).
    std::string FormatBandLog(int index) const;
    std::string GetBandLogPath(int index) const;

    // --- optimiser -----------------------------------------------------------
    int IterateFreq(int index);
    int IteratePass(double& result, int index, double tlStep, double acStep, int limit);
    void InitCandidates(double tlStep, double acStep);
    int SelectBestCandidate() const;
    int RecordStep(int index, int kind);
    int IsConverged(double error, double& result, double& previousChange, double& change, int& reversals) const;
    // 1 when the move was made (0: no state with levels could be made).
    int ApplyMove(int index, int record, bool scale);
    void StepProgress(int index);
    // Stores the trial state's SPL and scores it; false (no candidate) when
    // the store failed or the error is not finite.
    bool TrialStore(CTRELVACalcFreq& freq, bool& scored, double& cost);
    // Evaluations (1, or 0 when a band-model edit failed).
    int EvalTlCandidate(int index, int kind);
    int EvalAcCandidate(int index, int kind);
    int EvalLeakCandidate(int index, int kind);
    int EvalStTlCandidate(int index, int kind);
    int EvalSipDlfCandidate(int index, int kind);
    int EvalPanelDlfCandidate(int index, int kind);
    double CalcAcFactor(const calc::AcCandidate& ac, int band, double dB, bool write) const;
    std::vector<double> CalcPanelDlfFactors(const CTRELVACalcFreq& freq, const calc::PartPlan& part, double g) const;
    double CalcStTlAt(const CTRELVACalcFreq& freq, const calc::PartPlan& part, const calc::StTlCandidate& st) const;

    // --- composites, band averages and manual kinds -------------------------------
    double CalcModFromBase(const std::string& cavity, CProcess* process, int lo, int hi);
    double CalcModFromParent(const std::string& cavity, CProcess* process, int lo, int hi);
    double CalcMod(const std::string& cavity, CProcess* reference, CProcess* process, int lo, int hi);
    void GetModSpectrum(const std::string& cavity, CProcess* reference, CProcess* process,
                        std::vector<double>& spectrum, std::vector<double>& frequencies);
    void GetModSpectrumOfConfig(const std::string& configName, const std::string& cavity, CProcess* reference,
                                CProcess* process, std::vector<double>& spectrum, std::vector<double>& frequencies);
    void GetModSpectrumOfProjects(const std::string& cavity, const CHBXProject* hbxProject, CProcess* reference,
                                  CProcess* process, std::vector<double>& spectrum, std::vector<double>& frequencies);
    void GetModSpectrumOfProject(const std::string& configName, const std::string& seat, const std::string& cavity,
                                 CProcess* reference, CProcess* process, std::vector<double>& spectrum,
                                 std::vector<double>& frequencies);
    void SumTotalSplEnergy(const std::string& cavity, std::vector<double>& out, CProcess* process);
    void SumPartSplEnergy(const std::string& cavity, std::vector<double>& out, CProcess* process, int part);
    static double AverageBands(const double* values, int count, int lo, int hi);
    void CalcPartAc(std::vector<double>& out, CProcess* process, int group, int cavity);
    void GetBandAverageAc(std::vector<double>& out, CProcess* process, int lo, int hi);
    void GetBandAverageTl(std::vector<double>& out, CProcess* process, int lo, int hi);
    double GetMaxTl(int lo, int hi);
    void CalcPartIl(std::vector<double>& out, CProcess* process, int group, int cavity);
    void GetBandAverageIl(std::vector<double>& out, CProcess* process, int lo, int hi);
    void CalcLeakTl(std::vector<double>& out, const std::vector<int>& leaks, CProcess* process, int lo, int hi);
    void CalcListIl(std::vector<double>& out, CProcess* process, int kind, int group);
    void CalcAcOfLists(std::vector<double>& out, CProcess* process, int kind, int group);
    void CalcIlLimits(std::vector<double>& out, int kind, int group, int upper);
    void CalcAcUpperLimits(std::vector<double>& out, int kind, int group);
    int CalcTlLimitsFromIl(int upper);
    void CalcGroupCavityIlSpectrum(std::vector<double>& out, double& weight, int group, const CVmUnfixVecFunc* f);
    void CalcGroupCavityAcSpectrum(std::vector<double>& out, double& weight, int group, const CVmUnfixVecFunc* f);
    TAG_SUBSYSTEM* GetListEntry(int kind, int index);
    void CalcIlShares(CProcess* process);
    void CalcTlFromIlChange(CProcess* process);
    CProcess* GetOwnerProcess(CMElement* element);
    // Structure-borne composites and damping averages.
    void GetWeightedAverage(std::vector<double>& out, const std::vector<int>& plates, const CVmUnfixVecFunc* f);
    double GetWeightedAverageAt(int band, const std::vector<int>& plates, const CVmUnfixVecFunc* f);
    void CalcStTl(std::vector<double>& out, CProcess* process, int group, int source);
    double CalcStTlAt(CProcess* process, int band, int group, int source);
    void GetBandAverageStTl(std::vector<double>& out, const std::vector<int>& sources, const std::vector<int>& groups,
                            CProcess* process, int lo, int hi);
    void GetBandAverageSipDlf(std::vector<double>& out, const std::vector<int>& plates, CProcess* process, int lo,
                              int hi);
    void GetBandAveragePanelDlf(std::vector<double>& out, const std::vector<int>& groups, CProcess* process, int lo,
                                int hi);

    // --- state ---------------------------------------------------------------
    CTRELVAProject* project = nullptr;
    model::Progress* progress = nullptr;
    int MIN_ITN = 1;
    int MAX_ITN = 40;
    double DIFF_TL = 3.0;
    double DIFF_AC = 1.0;
    double DIFF_COMP = 0.01;
    CProcess* processes[5] = {};
    int openProgress = 1;
    int maxSignReversals = 5;
    int threadsAtLastRefusal = -1;
    int processors = 1;
    std::atomic<int> stepCounter{0};
    std::atomic<int> nextBand{0};
    CTRELVACalcFreqList bands;
    int adjustMode = 0;
    // The band models' sources (one per HBX project), set by the HBX side
    // or by a caller that brings its own models.
    std::vector<const calc::BandModelSource*> sources;
    // Bands whose worker ended with an error, with its text, once reported.
    std::vector<std::string> workerErrors;
    // Whether the end-of-run save of an automatic case wrote the project file
    // (FinishBands): the run is finished also when it did not.
    int projectSaved = 0;
    // The values of the case the push-back limited at the edge in this run
    // (told to the user once the case is calculated).
    std::vector<calc::EdgeNote> edgeNotes;
    // Whether the engine runs a case (Execute): only then does the push-back
    // write the values it limited at the edge back into the current case.
    // A model export pushes them limited and leaves the case as it is.
    bool RunsCase() const { return runsCase_; }

private:
    int Run(CProcess* process);
    void ReadSlots();
    void SumSplEnergy(const std::string& cavity, std::vector<double>& out, CProcess* process, int part);
    void CalcListIlOf(std::vector<double>& out, int group, const std::vector<const CVmUnfixVecFunc*>& functions);
    void CalcAcOfListsOf(std::vector<double>& out, int group, const std::vector<const CVmUnfixVecFunc*>& functions);
    void Offer(int kind, double cost, double step, int part, int cavity, int leak, int subsystem, double trial);
    void EvaluateMove(CTRELVACalcFreq& freq, int kind, const CTRELVACalcFreq::LOG& move, double d);
    static CTRELVACalcFreq::LOG MoveOf(int kind, int part, int cavity, int leak, int subsystem);
    [[noreturn]] void EndWithoutEnergy(CTRELVACalcFreq& band);
    void BandThreadProc(std::stop_token stop);
    std::string NoEnergyMessage(const CTRELVACalcFreq& band) const;
    std::string StatusLine(int running, std::uint64_t freeKB, std::uint64_t requiredKB) const;
    bool StopRequested() const;

    calc::CalcServices* services_ = nullptr;
    calc::ModelServers* servers_ = nullptr;
    std::unique_ptr<calc::ModelServers> defaultServers_;
    calc::SolvePath solvePath_ = calc::SolvePath::Shared;
    bool ownsProgress_ = false;
    bool runsCase_ = false;
    // A band model gave no energy: the case ends, every worker stops.
    std::atomic<bool> caseEnded_{false};
    std::string logDirectory_;
    // The candidate table of the step a worker is in: one per worker thread.
    static thread_local Candidate candidates_[kMoveKinds];
    static thread_local std::stop_token* stopToken_;
};
