#pragma once
// The in-memory copy of one HBX project's SEA model at one band, edited and
// solved by the optimiser on its band's worker: the loss-factor matrix, the
// modal densities, the input powers, the cavity-pair CLFs of the band and the
// global-CLF matrix of each source (sparse). Edits are the same arithmetic as
// the HBX manager's (engine/hbx/EtaEdits.h).
//
// Three solve paths give the same SPL:
// - literal: every SPL store solves, per source, the dense power balance
//   (eta + global CLFs of the source) x = e_source afresh (the test oracle);
// - fast: per source, the inverse of its solve matrix is kept on the index set
//   that edits can reach (plus targets and sources), refreshed by a
//   factorisation only when it is missing or has drifted; a trial is scored
//   by the Sherman-Morrison-Woodbury identity from the journal of the entries
//   the trial changed (Golub & Van Loan, "Matrix Computations", 4th ed.,
//   sec. 2.1.4), and an applied move is folded into the kept inverse the same
//   way;
// - shared (default): one kept inverse per band model, of the loss-factor
//   matrix plus the global CLFs every source has alike; a source's solve
//   matrix differs from it by its own global CLFs (the source's named group),
//   which join the trial's journal in one low-rank correction. A source whose
//   correction is wide, or would lose too many digits to cancellation, keeps
//   its own inverse as on the fast path.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/calc/BandModelSource.h"
#include "engine/hbx/EtaEdits.h"

class CProcess;
class CTRELVAProject;
class CTRELVACalcFreqModel;
class CVmFunc;
struct TAG_LEAK;
namespace calc {
struct BandPlan;
}
struct TAG_PARTSGROUP;
struct TAG_SUBSYSTEM;

namespace calc {

enum class SolvePath { Literal, Fast, Shared };

// A store stopped by the band's stop check (a cancel or a stop request).
struct SolveInterrupted : std::runtime_error {
    SolveInterrupted() : std::runtime_error("solve interrupted") {}
};

// rho c^2 / p0^2 with rho = 1.21 kg/m^3, c = 343 m/s, p0 = 2e-5 Pa, multiplied
// in this order; p^2 = rho c^2 E / V (Lyon & DeJong, sec. 2.3).
inline constexpr double kRhoC2OverP02 = 343.0 * 343.0 * 1.21 * 2499999999.9999995;
// SPL of a solve that gives no positive energy.
inline constexpr double kNoEnergySpl = 308.0;

// A band model whose power balance, solved with power at its sources, gives
// no positive energy at a target cavity: its solve matrix no longer
// dissipates. No level can be scored from such a state: a trial reaching it
// is no candidate, a move reaching it is not applied, and a band that can
// reach no state with energy ends the case (the model describes why,
// DescribeNoEnergy).
struct NoEnergyError : std::runtime_error {
    NoEnergyError(const std::string& what, const CTRELVACalcFreqModel* from, int inputIndex, int targetIndex)
        : std::runtime_error(what), model(from), input(inputIndex), target(targetIndex)
    {
    }
    const CTRELVACalcFreqModel* model;
    int input;
    int target;
};

// Why a band model gives no energy, in the names the user knows: the input
// power, the target cavity (the project's name) and the subsystem whose
// column of the solve matrix sums lowest against its diagonal entry.
struct NoEnergyCause {
    std::string seat;  // the seat-location key name of the model's HBX project
    std::string input;
    std::string cavity;
    // The subsystem (the project's plate or cavity name, else the model's
    // name without its wave sign), empty when every column dissipates.
    std::string subsystem;
    // The source whose global CLFs the solve matrix holds.
    std::string source;
    // That column's sum over its diagonal entry, global CLFs included.
    double ratio = 0.0;
    // Whether the column of the loss-factor matrix alone sums above zero.
    bool lossMatrixDissipates = false;
};

// The working matrix of a band's factorisations (N x N, decomposed in
// place), shared by the band's models: one worker factors them one after
// another. It is mapped from the system for the band and given back with the
// band's models. Taken from the heap for each factorisation instead, a freed
// block of this size (11.5 MB at N = 1200) stayed with the allocator's arena
// of the worker that freed it (the allocator raises its bar for mapping
// blocks once a mapped one is freed): eight workers peaked some 60 MB above
// what they used. Should the system refuse the mapping, the heap serves.
class WorkingMemory {
public:
    WorkingMemory() = default;
    ~WorkingMemory() { Release(); }
    WorkingMemory(const WorkingMemory&) = delete;
    WorkingMemory& operator=(const WorkingMemory&) = delete;
    // At least `count` doubles, uninitialised; kept for the next call.
    double* Get(std::size_t count);
    void Release();

private:
    double* data_ = nullptr;
    std::size_t count_ = 0;
    std::vector<double> heap_;
};

// Applied moves folded into a kept inverse before it is factored afresh.
inline constexpr int kFoldsBeforeRefactor = 24;
// A source whose own global CLFs reach more columns than this keeps its own
// inverse on the shared path (the correction's cost grows with its square).
inline constexpr int kMaxSharedColumns = 16;
// A source on the shared path whose correction loses more than this factor to
// cancellation or to the capacitance matrix's condition (about six of sixteen
// digits) keeps its own inverse.
inline constexpr double kMaxSharedGrowth = 1e6;

}  // namespace calc

class CTRELVACalcFreqModel {
public:
    CTRELVACalcFreqModel(int band, double frequency);
    virtual ~CTRELVACalcFreqModel();
    CTRELVACalcFreqModel(const CTRELVACalcFreqModel&) = delete;
    CTRELVACalcFreqModel& operator=(const CTRELVACalcFreqModel&) = delete;

    // Copies the band of the source's model and resolves, on the calling
    // (user-interface) thread, everything a worker will look up: the
    // current process's SPL functions, target rows and volumes, the
    // cavity-pair columns of every plate and leak, and the index set of the
    // fast and shared paths. `touchable` lists the table indices that edits may reach.
    void Init(const calc::BandModelSource& source, const CTRELVAProject& project, CProcess* process,
              calc::SolvePath path, const std::vector<int>& touchable);
    void Clear();

    // Admission estimate in bytes (64-bit).
    std::uint64_t GetMemorySize() const;

    // --- edits (throw hbx::EtaEditError when an index is outside the matrix) -
    // d dB decrease of the group's TL; applied := d.
    int ModifyPartTl(double& applied, const TAG_PARTSGROUP& group, double d, bool marginRule);
    void ScaleDamping(const TAG_SUBSYSTEM& record, double factor);
    void ModifyLeak(int leak, int firstCavity, int secondCavity, double ratio, bool marginRule);
    void ModifyStTl(const TAG_PARTSGROUP& group, const TAG_SUBSYSTEM& source, double d);
    // Remakes the matrix as the push-back makes it from the base model with
    // the case's values in the plan's functions (TL, absorption, leak widths,
    // damping against Base's; the structure-borne inputs' global CLFs as the
    // moves left them), writing the entries that change through the journal.
    // The optimiser applies every chosen move this way.
    void Rebuild(const calc::BandPlan& plan);
    // The same for the entries of the given columns (table indices) only: a
    // change of the case's values reaches only the columns its edits write
    // (a group's plates and the cavities they face, a cavity, a leak's two
    // cavities, a plate), and every edit of a column reads only that column,
    // so remaking those columns gives, bit for bit, the matrix Rebuild gives.
    // The optimiser scores its trials and applies its moves this way.
    void RebuildColumns(const calc::BandPlan& plan, const std::vector<int>& columns);
    // Whether the running edit changed a solve matrix (the loss-factor
    // matrix or a source's global CLFs): a change of the case's values
    // below the push thresholds changes nothing the push-back sends.
    bool EditChangesMatrix() const;
    // Whether the running edit reached the edge: a damping or absorption
    // change had to be capped so that its subsystem keeps dissipating (its
    // column of the whole network, global CLFs included, would have summed
    // to zero or below). The case's value then is not what the model holds.
    bool EditReachesEdge() const;
    // The sum of the global CLFs' entries in a column of the whole network
    // (every group; at most 0), as the structure-borne TL moves left them.
    double GlobalClfSum(int column) const;

    // --- solving -----------------------------------------------------------
    // Solves and writes every input power's SPL at every target cavity into
    // the resolved SPL functions at this band. False (nothing written) when a
    // solve fails or a target cavity has no row in the model; raises
    // calc::NoEnergyError (nothing written) when an input power with sources
    // gives no positive energy at a target.
    bool StoreCavitySpl();
    // SPL of input power i at target j from the last store (308 when none).
    double GetStoredSpl(int input, int target) const;
    // Why input power i gives no energy at target j in the present state.
    calc::NoEnergyCause DescribeNoEnergy(int input, int target) const;

    // --- the journal of the fast and shared paths ----------------------------
    // Starts recording the entries the next edits change.
    void BeginEdit();
    // Stops recording; with `fold` the recorded change becomes part of the
    // kept inverses (an applied move), otherwise every value the edits
    // changed (matrix entries, global CLFs, cavity-pair CLFs, damping
    // factors) gets back its value from before BeginEdit, bit for bit (a
    // trial), and the kept inverses still belong to the matrix.
    void EndEdit(bool fold);

    // The entries the running edit changed: the loss-factor matrix (empty
    // source) or a source's global-CLF matrix, with the value before it.
    struct JournalEntry {
        std::string source;
        int row;
        int column;
        double before;
    };
    std::vector<JournalEntry> GetJournal() const;

    int GetBand() const { return band_; }
    double GetFrequency() const { return frequency_; }
    const std::string& GetSeat() const { return seat_; }
    int GetSize() const { return n_; }
    calc::SolvePath GetSolvePath() const { return path_; }
    double GetEta(int row, int column) const { return eta_[Offset(row, column)]; }
    // Entry of a source's global-CLF matrix (0 when it has none there).
    double GetGlobalClf(const std::string& source, int row, int column) const;
    const calc::CavityPairBand* FindPair(int cavityA, int cavityB) const;
    int GetInputPowerCount() const { return static_cast<int>(inputs_.size()); }
    const std::string& GetInputPowerName(int input) const { return inputs_[static_cast<std::size_t>(input)].name; }
    int GetTargetCount() const { return static_cast<int>(targetRows_.size()); }
    // A test the fast and shared paths make before every factorisation and
    // between its blocks; when it answers true the store stops by raising
    // calc::SolveInterrupted.
    void SetStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
    // The working matrix the model's factorisations use (not owned; null:
    // each factorisation maps its own).
    void SetWorkingMemory(calc::WorkingMemory* memory) { working_ = memory; }
    // Factorisations done by the fast and shared paths so far (for the tests and the benchmark).
    int GetFactorCount() const { return factorCount_; }
    // Sources that keep their own inverse (every source on the fast path).
    int GetOwnInverseCount() const;
    // The values of every kept inverse that is up to date, the shared one
    // first (for the tests: an inverse must change only with a fold).
    std::vector<double> GetKeptInverses() const;

private:
    class JournalView;
    class ColumnsView;
    struct Journal;
    struct SourceSlot;
    struct KeptInverse;
    struct GlobalClf;
    struct PairColumns;

    std::size_t Offset(int row, int column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(column);
    }
    GlobalClf& GetGClfMatrix(const std::string& name);
    int FindPairIndex(int cavityA, int cavityB) const;
    void ScalePartCouplings(const TAG_PARTSGROUP& group, double k1, double k2, bool marginRule);
    // A plate of a parts group as its TL change edits it.
    struct GroupPlate {
        int plate = -1;
        int index = -1;  // its table index
        int first = -1;  // its face's cavities (project indices, -1 for none)
        int second = -1;
        hbx::FaceCavities face;
    };
    std::vector<GroupPlate> ResolvePlates(const TAG_PARTSGROUP& group) const;
    void ScalePartCouplings(hbx::EtaMatrixView& view, const std::vector<GroupPlate>& plates, double k1, double k2,
                            bool marginRule);
    void ModifyLeak(hbx::EtaMatrixView& view, int leak, int firstCavity, int secondCavity, double ratio,
                    bool marginRule);
    void ScaleCavityPairClfOneWay(int plate, int cavityA, int cavityB, double k);
    void UpdateCavityPairEta(hbx::EtaMatrixView& view, bool marginRule);
    void RebuildOn(const calc::BandPlan& plan, const std::vector<int>* columns);
    void WriteEta(int row, int column, double value);
    void SumColumn(int column);
    void SumColumns();
    bool ColumnDissipates(int column) const;
    bool ColumnSumAbove(int column, double change) const;
    void Capped(int row, int column);
    void EndColumnSums(bool fold);
    void RemakeColumns(const calc::BandPlan& plan, hbx::EtaMatrixView& view, const std::vector<int>* columns);
    void RebuildCouplings(const calc::BandPlan& plan, hbx::EtaMatrixView& view);
    // Whether the running rebuild remakes the column (every column without a restriction).
    bool Rewrites(int column) const
    {
        return !rebuildOnly_ ||
               (column >= 0 && column < n_ && (*rebuildOnly_)[static_cast<std::size_t>(column)] != 0);
    }
    void InitRebuildIndex(const CTRELVAProject& project);
    void Keep(int index);
    void InitDampingFactors(const CTRELVAProject& project, const CProcess* process);
    void InitCouplingBase(const CTRELVAProject& project, const CProcess* process);
    void ShareGlobalClfs();
    void BuildSolveMatrix(const SourceSlot& slot, std::vector<double>& matrix) const;
    bool SolveLiteral(const SourceSlot& slot, std::vector<double>& response) const;
    bool SolveLiteralAtTargets(const SourceSlot& slot, std::vector<double>& atTargets) const;
    bool SolveOwn(SourceSlot& slot, std::vector<double>& atTargets);
    bool SolveShared(SourceSlot& slot, std::vector<double>& atTargets);
    bool Factor(SourceSlot& slot);
    bool FactorShared();
    bool InvertOnKept(int gclf, KeptInverse& inverse);
    void Fold(KeptInverse& inverse, int gclf);
    void CheckSharedSource(SourceSlot& slot);
    void DropStaleInverses();
    void CollectDelta(int gclf, std::vector<calc::SparseEntry>& delta) const;
    void AddSourceDifference(const SourceSlot& slot, std::vector<calc::SparseEntry>& delta) const;
    void AddSourceDifference(const SourceSlot& slot, std::vector<calc::SparseEntry>& delta, std::size_t before) const;
    bool WriteSpl(const std::vector<std::vector<double>>& responses);
    std::string NoEnergyText(int input, int target) const;

    int band_;
    double frequency_;
    calc::SolvePath path_ = calc::SolvePath::Fast;
    const calc::BandModelSource* source_ = nullptr;
    const CTRELVAProject* project_ = nullptr;
    std::string seat_;
    int n_ = 0;
    std::vector<double> eta_;
    // The entries edits can reach (the diagonal, the plate-cavity entries of
    // the groups' plates, the cavity-pair entries) with their values in the
    // base model; every other entry is the base model's already. Rebuild
    // keeps their values from before it in previous_.
    std::vector<calc::SparseEntry> base_;
    std::vector<double> previous_;
    // Per column: the positions in base_ of its entries.
    std::vector<std::vector<int>> baseByColumn_;
    // Per column: the cavity pairs whose entry lies in it and that a rebuild
    // can change (a group's plate or a leak lies between its two cavities).
    std::vector<std::vector<int>> columnPairs_;
    // Per plate: the global-CLF matrix of its name when it is a
    // structure-borne input (-1 otherwise).
    std::vector<int> couplingMatrix_;
    // Per parts group: its plates as its TL change edits them. Per column:
    // the groups whose TL change writes it (its plate, or a cavity their
    // plates face), in order, and the leaks between its cavity and another.
    std::vector<std::vector<GroupPlate>> groupPlates_;
    std::vector<std::vector<int>> columnGroups_;
    std::vector<std::vector<int>> columnLeaks_;
    // Per leak: the two cavities of its plate's face (-1 without both).
    std::vector<std::pair<int, int>> leakFaces_;
    // Per cavity and per plate: its table index (-1 outside the table); per
    // table index: the plate or cavity it is (-1 for none).
    std::vector<int> cavityIndex_;
    std::vector<int> plateIndex_;
    std::vector<int> plateOfIndex_;
    std::vector<int> cavityOfIndex_;
    // Scratch of a rebuild of some columns: the columns, and the items found.
    std::vector<int> columns_;
    std::vector<int> items_;
    // Per column: its sum and the sum of its entries' magnitudes, kept with
    // every write; within an edit, those before its first write.
    std::vector<double> columnSum_;
    std::vector<double> columnMagnitude_;
    // Per column: the global CLFs' entries of the whole network as built.
    std::vector<double> gclfSum_;
    // The running edit capped a damping or absorption change at the edge.
    bool dampingCapped_ = false;
    // Scratch of a store on the shared path: the running edit's change.
    std::vector<calc::SparseEntry> storeDelta_;
    struct SavedSum {
        int column;
        double sum;
        double magnitude;
    };
    std::vector<char> sumSaved_;
    std::vector<SavedSum> savedSums_;
    // While a rebuild remakes some columns only: which (null: all).
    const std::vector<char>* rebuildOnly_ = nullptr;
    bool rebuilding_ = false;
    std::vector<char> only_;
    // Scratch of a journaled rebuild: the pairs it reset with their cells
    // before, and the damping factors before.
    std::vector<int> resetPairs_;
    std::vector<double> resetPairCells_;
    std::vector<std::pair<int, double>> resetDamping_;
    std::vector<double> density_;
    std::vector<calc::InputPowerBand> inputs_;
    std::vector<calc::CavityPairBand> pairs_;
    // Per pair: its mass-law and leak CLFs in the base model.
    std::vector<std::pair<std::vector<double>, std::vector<double>>> basePairs_;
    std::vector<PairColumns> pairColumns_;
    std::unordered_map<std::int64_t, int> pairIndex_;
    std::vector<int> modifiedPairs_;
    std::vector<char> cavityIsC_;
    // Whether a TL change also scales the plate's leak CLFs (the source's flag).
    bool scaleLeakClf_ = true;
    // Per table index: the factor by which damping changes have scaled the
    // diagonal against the Base model (what the prepared models carry for the
    // structure-borne input plates, times every damping change since).
    std::vector<double> dampingFactor_;
    std::vector<std::unique_ptr<GlobalClf>> gclfs_;
    std::vector<std::unique_ptr<SourceSlot>> slots_;
    // Per input power: (subsystem, power, slot) of every source with power.
    struct SourceTerm {
        int subsystem;
        double power;
        int slot;
    };
    std::vector<std::vector<SourceTerm>> terms_;
    std::vector<int> targetRows_;
    std::vector<double> targetVolumes_;
    // Per input power and target: the process's SPL function (null: not stored).
    std::vector<std::vector<CVmFunc*>> splFunctions_;
    std::vector<std::vector<double>> storedSpl_;
    std::unique_ptr<Journal> journal_;
    std::unique_ptr<JournalView> view_;
    // Fast and shared paths: table index -> position in the kept index set, or -1.
    std::vector<int> keptPos_;
    std::vector<int> kept_;
    // Per target: the position of its row in the kept set.
    std::vector<int> targetKept_;
    int factorCount_ = 0;
    // Shared path: the global CLFs every source has alike, and the one kept inverse.
    std::vector<calc::SparseEntry> common_;
    std::unique_ptr<KeptInverse> shared_;
    std::function<bool()> stopCheck_;
    calc::WorkingMemory* working_ = nullptr;
    int cavityCount_ = 0;
};
