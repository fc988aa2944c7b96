#include "engine/calc/CTRELVACalcFreqModel.h"

#include <Eigen/Dense>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/calc/BandPlan.h"
#include "engine/calc/PushThresholds.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/SlitTransmission.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CCGMSolver.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

using calc::SparseEntry;

// One source's global-CLF matrix: unique (row, column) entries.
struct CTRELVACalcFreqModel::GlobalClf {
    std::string name;
    std::vector<SparseEntry> entries;
    // Per entry, the value every source has there alike (the shared path's
    // base matrix holds it), else 0.
    std::vector<double> common;
    // Per entry, its value when the band model was built (the models as the
    // preparing push-back left them).
    std::vector<double> initial;
    // For the matrix of a structure-borne input: its entries in the input's
    // own column (its couplings to the plates), and each one's value in the
    // base model: the initial one without the ratio the preparing push-back
    // sent for it (a coupling that the case had changed).
    std::vector<std::size_t> sourceColumn;
    std::vector<double> sourceBase;

    SparseEntry* Find(int row, int column)
    {
        for (SparseEntry& e : entries)
            if (e.row == row && e.column == column) return &e;
        return nullptr;
    }
    double Common(std::size_t i) const { return i < common.size() ? common[i] : 0.0; }
};

// The inverse of a solve matrix on the kept index set, with its state.
struct CTRELVACalcFreqModel::KeptInverse {
    bool valid = false;   // computed and up to date with the folded moves
    bool failed = false;  // the factorisation failed: solve literally
    int folds = 0;
    Eigen::MatrixXd z;
};

// One solved source: the table column with unit power, the name its
// response and global CLFs go by, and, when it keeps one, its own inverse.
struct CTRELVACalcFreqModel::SourceSlot {
    std::string key;
    int column = -1;
    int gclf = -1;
    bool own = false;  // keeps its own inverse (every source on the fast path)
    KeptInverse inverse;
};

// Entries changed since BeginEdit, each with the value it had before: the
// loss-factor and global-CLF entries (which the fast and shared paths read to
// score and fold a change), and the cavity-pair CLFs and damping factors the
// edit changed, so that a trial can be played back exactly.
struct CTRELVACalcFreqModel::Journal {
    struct Entry {
        int matrix;  // -1: the loss-factor matrix, else a global-CLF matrix
        int row;
        int column;
        double old;
    };
    struct PairCell {
        int pair;
        bool leak;
        int column;
        double old;
    };
    struct Damping {
        int index;
        double old;
    };
    bool active = false;
    bool enabled = false;  // the fast and shared paths keep inverses the journal updates
    bool stale = false;    // a change outside an edit: the kept inverses are void
    std::vector<Entry> entries;
    std::vector<PairCell> pairCells;
    std::vector<Damping> damping;

    void Touch(int matrix, int row, int column, double old)
    {
        if (!active) {
            if (enabled) stale = true;
            return;
        }
        for (const Entry& e : entries)
            if (e.matrix == matrix && e.row == row && e.column == column) return;
        entries.push_back({matrix, row, column, old});
    }
    void TouchPair(int pair, bool leak, int column, double old)
    {
        if (!active) return;
        for (const PairCell& e : pairCells)
            if (e.pair == pair && e.leak == leak && e.column == column) return;
        pairCells.push_back({pair, leak, column, old});
    }
    void TouchDamping(int index, double old)
    {
        if (!active) return;
        for (const Damping& e : damping)
            if (e.index == index) return;
        damping.push_back({index, old});
    }
    void Clear()
    {
        entries.clear();
        pairCells.clear();
        damping.clear();
    }
};

// The loss-factor matrix as the shared edit functions see it, journaling
// every write.
class CTRELVACalcFreqModel::JournalView : public hbx::EtaMatrixView {
public:
    explicit JournalView(CTRELVACalcFreqModel& model) : m_(model) {}
    int GetSize() const override { return m_.n_; }
    double GetEntry(int row, int column) const override { return m_.eta_[m_.Offset(row, column)]; }
    void SetEntry(int row, int column, double value) override
    {
        m_.journal_->Touch(-1, row, column, m_.eta_[m_.Offset(row, column)]);
        m_.WriteEta(row, column, value);
    }
    double GetModalDensity(int index) const override { return m_.density_[static_cast<std::size_t>(index)]; }
    bool ColumnDissipates(int column) const override { return m_.ColumnDissipates(column); }
    bool ColumnSumAbove(int column, double change) const override { return m_.ColumnSumAbove(column, change); }
    double GlobalClfSum(int column) const override { return m_.GlobalClfSum(column); }
    void Capped(int row, int column) override { m_.Capped(row, column); }

private:
    CTRELVACalcFreqModel& m_;
};

// The columns of one cavity pair that plates and leaks address, resolved once.
struct CTRELVACalcFreqModel::PairColumns {
    std::vector<std::pair<int, int>> massByPlate;  // (plate index, mass column)
    std::vector<std::pair<int, int>> leakByPlate;  // (plate index, leak column "<plate><...")
    std::vector<std::pair<int, int>> leakByLeak;   // (leak index, leak column)
    bool modified = false;
};

CTRELVACalcFreqModel::CTRELVACalcFreqModel(int band, double frequency)
    : band_(band), frequency_(frequency), journal_(std::make_unique<Journal>()),
      view_(std::make_unique<JournalView>(*this))
{
}

CTRELVACalcFreqModel::~CTRELVACalcFreqModel() { Clear(); }

void CTRELVACalcFreqModel::Clear()
{
    source_ = nullptr;
    n_ = 0;
    eta_.clear();
    base_.clear();
    previous_.clear();
    columnSum_.clear();
    columnMagnitude_.clear();
    gclfSum_.clear();
    dampingCapped_ = false;
    sumSaved_.clear();
    savedSums_.clear();
    baseByColumn_.clear();
    columnPairs_.clear();
    couplingMatrix_.clear();
    groupPlates_.clear();
    columnGroups_.clear();
    columnLeaks_.clear();
    leakFaces_.clear();
    cavityIndex_.clear();
    plateIndex_.clear();
    cavityOfIndex_.clear();
    plateOfIndex_.clear();
    rebuildOnly_ = nullptr;
    only_.clear();
    basePairs_.clear();
    density_.clear();
    inputs_.clear();
    pairs_.clear();
    pairColumns_.clear();
    pairIndex_.clear();
    modifiedPairs_.clear();
    cavityIsC_.clear();
    gclfs_.clear();
    slots_.clear();
    terms_.clear();
    targetRows_.clear();
    targetVolumes_.clear();
    splFunctions_.clear();
    storedSpl_.clear();
    keptPos_.clear();
    kept_.clear();
    targetKept_.clear();
    common_.clear();
    shared_.reset();
    dampingFactor_.clear();
    scaleLeakClf_ = true;
    *journal_ = Journal{};
}

void CTRELVACalcFreqModel::Init(const calc::BandModelSource& source, const CTRELVAProject& project,
                                CProcess* process, calc::SolvePath path, const std::vector<int>& touchable)
{
    Clear();
    source_ = &source;
    project_ = &project;
    path_ = path;
    seat_ = source.GetSeatKeyName();
    const CVmSubsystemTable& table = source.GetTable();
    n_ = table.GetCount();
    source.CopyEta(band_, eta_);
    source.CopyModalDensity(band_, density_);
    if (eta_.size() != static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_) ||
        density_.size() != static_cast<std::size_t>(n_))
        throw std::runtime_error("band model: the loss-factor matrix does not fit the subsystem table");
    SumColumns();
    source.GetGlobalClfColumnSums(band_, gclfSum_);
    if (!gclfSum_.empty() && gclfSum_.size() != static_cast<std::size_t>(n_))
        throw std::runtime_error("band model: the global CLFs do not fit the subsystem table");
    source.CopyInputPowers(band_, inputs_);
    for (const calc::InputPowerBand& input : inputs_)
        if (input.power.size() != static_cast<std::size_t>(n_))
            throw std::runtime_error("band model: an input power does not fit the subsystem table");
    scaleLeakClf_ = source.ScalesLeakClf();
    InitDampingFactors(project, process);

    // Cavity pairs and the columns plates and leaks address in them.
    cavityCount_ = project.GetCavityCount();
    source.CopyCavityPairs(band_, pairs_);
    pairColumns_.resize(pairs_.size());
    for (std::size_t p = 0; p < pairs_.size(); ++p) {
        const calc::CavityPairBand& pair = pairs_[p];
        if (pair.cavityA < 0 || pair.cavityB < 0 || pair.cavityA >= cavityCount_ || pair.cavityB >= cavityCount_)
            continue;
        pairIndex_.emplace(static_cast<std::int64_t>(pair.cavityA) * cavityCount_ + pair.cavityB, static_cast<int>(p));
        PairColumns& columns = pairColumns_[p];
        for (int c = 0; c < pair.massColumns.GetCount(); ++c) {
            const int plate = project.FindSubsystemIndex(pair.massColumns.At(c), SUBSYSTEM_PLATE);
            if (plate >= 0) columns.massByPlate.emplace_back(plate, c);
        }
        if (!pair.hasLeak) continue;
        for (int c = 0; c < pair.leakColumns.GetCount(); ++c) {
            const std::string& name = pair.leakColumns.At(c);
            for (std::size_t at = name.find('<'); at != std::string::npos; at = name.find('<', at + 1)) {
                const int plate = project.FindSubsystemIndex(name.substr(0, at), SUBSYSTEM_PLATE);
                if (plate >= 0) columns.leakByPlate.emplace_back(plate, c);
            }
        }
        for (int l = 0; l < project.GetLeakCount(); ++l) {
            const int c = pair.leakColumns.GetIndex(GetLeakDisplayName(*project.GetLeak(l), &project));
            if (c >= 0) columns.leakByLeak.emplace_back(l, c);
        }
    }
    for (int c = 0; c < cavityCount_; ++c) cavityIsC_.push_back(IsCSubsystemName(project.GetCavity(c)->name) ? 1 : 0);

    // The band in the base model, from which every applied move rebuilds the
    // matrix (Rebuild). Only the entries that edits can reach differ from the
    // base model: the diagonal, the plate-cavity entries of the groups'
    // plates and the cavity-pair entries; base_ holds their base values (the
    // ones the case's changes altered as the source remembers them), and the
    // pairs keep their unscaled CLFs.
    std::vector<SparseEntry> unedited;
    source.CopyBaseEntries(band_, unedited);
    std::unordered_map<std::int64_t, double> baseValue;
    for (const SparseEntry& e : unedited)
        if (e.row >= 0 && e.row < n_ && e.column >= 0 && e.column < n_)
            baseValue[static_cast<std::int64_t>(e.row) * n_ + e.column] = e.value;
    std::vector<char> reached(eta_.size(), 0);
    base_.clear();
    const auto reach = [&](int row, int column) {
        if (row < 0 || row >= n_ || column < 0 || column >= n_) return;
        const std::size_t at = Offset(row, column);
        if (reached[at]) return;
        reached[at] = 1;
        const auto it = baseValue.find(static_cast<std::int64_t>(row) * n_ + column);
        base_.push_back({row, column, it != baseValue.end() ? it->second : eta_[at]});
    };
    for (int i = 0; i < n_; ++i) reach(i, i);
    for (int g = 0; g < project.GetPartCount(); ++g)
        for (int plate : project.GetPart(g)->plates) {
            const TAG_CAVITYFACE* face = project.FindCavityFace(plate);
            const TAG_SUBSYSTEM* record = project.GetPlate(plate);
            if (!face || !record) continue;
            for (int cavity : {face->cavity, face->cavity2})
                if (const TAG_SUBSYSTEM* c = cavity >= 0 ? project.GetCavity(cavity) : nullptr) {
                    reach(c->hseaIndex, record->hseaIndex);
                    reach(record->hseaIndex, c->hseaIndex);
                }
        }
    for (const calc::CavityPairBand& pair : pairs_) reach(pair.rowB, pair.rowA);
    for (const SparseEntry& e : unedited) reach(e.row, e.column);
    basePairs_.clear();
    for (const calc::CavityPairBand& pair : pairs_)
        basePairs_.emplace_back(pair.baseMass.size() == pair.mass.size() ? pair.baseMass : pair.mass,
                                pair.baseLeak.size() == pair.leak.size() ? pair.baseLeak : pair.leak);

    // Sources: one slot per name without wave sign; the first subsystem of
    // that name with power is the one solved for it.
    terms_.resize(inputs_.size());
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        for (int s = 0; s < n_; ++s) {
            const double power = inputs_[i].power[static_cast<std::size_t>(s)];
            if (power == 0.0) continue;
            std::string key = table.At(s);
            CGfxUtil::RemoveWaveSign(key);
            int slot = -1;
            for (std::size_t k = 0; k < slots_.size(); ++k)
                if (slots_[k]->key == key) slot = static_cast<int>(k);
            if (slot < 0) {
                auto added = std::make_unique<SourceSlot>();
                added->key = key;
                added->column = s;
                slots_.push_back(std::move(added));
                slot = static_cast<int>(slots_.size()) - 1;
            }
            terms_[i].push_back({s, power, slot});
        }
    }
    // Global CLFs of every source and of every structure-borne input plate
    // (the structure-borne TL moves edit them), built here so that a worker
    // never reads the model's element tree.
    for (auto& slot : slots_) {
        GetGClfMatrix(slot->key);
        for (std::size_t g = 0; g < gclfs_.size(); ++g)
            if (gclfs_[g]->name == slot->key) slot->gclf = static_cast<int>(g);
    }
    for (int p = 0; p < project.GetPlateCount(); ++p)
        if (project.GetPlate(p)->inputFlag) GetGClfMatrix(project.GetPlate(p)->name);
    InitRebuildIndex(project);
    InitCouplingBase(project, process);

    // Target cavities: rows, volumes and the SPL functions written.
    std::vector<int> targets;
    project.GetTargetCavities(targets);
    for (int cavity : targets) {
        const TAG_SUBSYSTEM* record = project.GetCavity(cavity);
        targetRows_.push_back(record ? table.GetIndex(record->name + "-") : -1);
        targetVolumes_.push_back(record ? record->size : 0.0);
    }
    splFunctions_.assign(inputs_.size(), std::vector<CVmFunc*>(targets.size(), nullptr));
    storedSpl_.assign(inputs_.size(), std::vector<double>(targets.size(), calc::kNoEnergySpl));
    for (std::size_t i = 0; i < inputs_.size() && process; ++i)
        for (std::size_t j = 0; j < targets.size(); ++j)
            if (const TAG_SUBSYSTEM* record = project.GetCavity(targets[j]))
                splFunctions_[i][j] = process->FindSPL(inputs_[i].name, seat_, record->name);

    // The kept index set of the fast and shared paths.
    journal_->enabled = path_ != calc::SolvePath::Literal;
    keptPos_.assign(static_cast<std::size_t>(n_), -1);
    for (int index : touchable) Keep(index);
    for (int row : targetRows_) Keep(row);
    for (auto& slot : slots_) {
        Keep(slot->column);
        slot->own = path_ == calc::SolvePath::Fast;
    }
    if (path_ == calc::SolvePath::Shared) ShareGlobalClfs();
    for (int row : targetRows_) targetKept_.push_back(row < 0 ? -1 : keptPos_[static_cast<std::size_t>(row)]);
}

// The factor by which each structure-borne input plate's diagonal entry
// stands scaled against the Base model: the models were prepared by pushing
// the case's damping ratio against Base (its "Plate IDLF" over Base's, when
// the ratio matters), and every damping move multiplies it further. A change
// of the plate's global CLFs reaches its diagonal scaled by this factor,
// because the push-back changes the global CLFs before it scales the damping.
void CTRELVACalcFreqModel::InitDampingFactors(const CTRELVAProject& project, const CProcess* process)
{
    dampingFactor_.assign(static_cast<std::size_t>(n_), 1.0);
    const CProcess* base = project.GetProcess(PROC_BASE);
    if (!process || !base || !base->FindPlateIDLF() || !base->FindPlateTDLF()) return;
    const CVmUnfixVecFunc* reference = base->FindPlateIDLF();
    const CVmUnfixVecFunc* own = process->FindPlateIDLF();
    const auto cell = [this](const CVmUnfixVecFunc* f, int column) {
        return f && band_ < f->GetDataCount() && column < f->GetSubsystemCount() ? f->DataValue(band_, column) : 0.0;
    };
    for (int q = 0; q < project.GetPlateCount(); ++q) {
        const TAG_SUBSYSTEM* plate = project.GetPlate(q);
        if (!plate->inputFlag || plate->hseaIndex < 0 || plate->hseaIndex >= n_) continue;
        const double r = cell(reference, q);
        if (!(r > 0.0)) continue;
        const double ratio = cell(own, q) / r;
        if (calc::RatioMatters(ratio)) dampingFactor_[static_cast<std::size_t>(plate->hseaIndex)] = ratio;
    }
}

// What a rebuild of some columns needs to find: the base entries of each
// column, the cavity pairs a rebuild can change (those between the two
// cavities of a group's plate or of a leak's plate), the columns each group's
// TL change writes, and the plate of each table index.
void CTRELVACalcFreqModel::InitRebuildIndex(const CTRELVAProject& project)
{
    const auto index = [this](const TAG_SUBSYSTEM* record) {
        return record && record->hseaIndex >= 0 && record->hseaIndex < n_ ? record->hseaIndex : -1;
    };
    cavityIndex_.clear();
    cavityOfIndex_.assign(static_cast<std::size_t>(n_), -1);
    for (int c = 0; c < project.GetCavityCount(); ++c) {
        cavityIndex_.push_back(index(project.GetCavity(c)));
        if (cavityIndex_.back() >= 0) cavityOfIndex_[static_cast<std::size_t>(cavityIndex_.back())] = c;
    }
    plateIndex_.clear();
    plateOfIndex_.assign(static_cast<std::size_t>(n_), -1);
    for (int q = 0; q < project.GetPlateCount(); ++q) {
        plateIndex_.push_back(index(project.GetPlate(q)));
        if (plateIndex_.back() >= 0) plateOfIndex_[static_cast<std::size_t>(plateIndex_.back())] = q;
    }
    std::vector<char> livePair(pairs_.size(), 0);
    const auto live = [this, &livePair](int a, int b) {
        for (int p : {FindPairIndex(a, b), FindPairIndex(b, a)})
            if (p >= 0) livePair[static_cast<std::size_t>(p)] = 1;
    };
    columnGroups_.assign(static_cast<std::size_t>(n_), {});
    groupPlates_.assign(static_cast<std::size_t>(project.GetPartCount()), {});
    for (int g = 0; g < project.GetPartCount(); ++g) {
        groupPlates_[static_cast<std::size_t>(g)] = ResolvePlates(*project.GetPart(g));
        const auto add = [&](int column) {
            if (column < 0 || column >= n_) return;
            std::vector<int>& groups = columnGroups_[static_cast<std::size_t>(column)];
            if (groups.empty() || groups.back() != g) groups.push_back(g);
        };
        for (const GroupPlate& plate : groupPlates_[static_cast<std::size_t>(g)]) {
            add(plate.face.cavity1);
            add(plate.face.cavity2);
            add(plate.index);
            if (plate.first >= 0 && plate.second >= 0) live(plate.first, plate.second);
        }
    }
    columnLeaks_.assign(static_cast<std::size_t>(n_), {});
    leakFaces_.assign(static_cast<std::size_t>(project.GetLeakCount()), {-1, -1});
    for (int l = 0; l < project.GetLeakCount(); ++l) {
        const TAG_CAVITYFACE* face = project.FindCavityFace(project.GetLeak(l)->plate);
        if (!face || face->cavity < 0 || face->cavity2 < 0) continue;
        leakFaces_[static_cast<std::size_t>(l)] = {face->cavity, face->cavity2};
        live(face->cavity, face->cavity2);
        for (int c : {face->cavity, face->cavity2}) {
            const int column = c < static_cast<int>(cavityIndex_.size()) ? cavityIndex_[static_cast<std::size_t>(c)] : -1;
            if (column < 0) continue;
            std::vector<int>& leaks = columnLeaks_[static_cast<std::size_t>(column)];
            if (leaks.empty() || leaks.back() != l) leaks.push_back(l);
        }
    }
    columnPairs_.assign(static_cast<std::size_t>(n_), {});
    std::vector<std::size_t> fixed;  // the entries of the pairs no edit changes, sorted
    for (std::size_t p = 0; p < pairs_.size(); ++p) {
        const calc::CavityPairBand& pair = pairs_[p];
        if (pair.rowA < 0 || pair.rowA >= n_ || pair.rowB < 0 || pair.rowB >= n_) continue;
        if (livePair[p])
            columnPairs_[static_cast<std::size_t>(pair.rowA)].push_back(static_cast<int>(p));
        else
            fixed.push_back(Offset(pair.rowB, pair.rowA));
    }
    std::sort(fixed.begin(), fixed.end());
    // Per column, the base entries a rebuild of it resets: not the entries
    // of the pairs no edit changes (most of a cavity's column), which hold
    // their base values for good, unless the model came with another value.
    baseByColumn_.assign(static_cast<std::size_t>(n_), {});
    for (std::size_t i = 0; i < base_.size(); ++i) {
        const SparseEntry& e = base_[i];
        const std::size_t at = Offset(e.row, e.column);
        if (e.row != e.column && eta_[at] == e.value && std::binary_search(fixed.begin(), fixed.end(), at)) continue;
        baseByColumn_[static_cast<std::size_t>(e.column)].push_back(static_cast<int>(i));
    }
}

// A group's plates as its TL change edits them: each plate with a face, its
// table index and its face's cavities (project and table indices, kinds).
std::vector<CTRELVACalcFreqModel::GroupPlate> CTRELVACalcFreqModel::ResolvePlates(const TAG_PARTSGROUP& group) const
{
    std::vector<GroupPlate> plates;
    for (int plate : group.plates) {
        const TAG_CAVITYFACE* face = project_->FindCavityFace(plate);
        const TAG_SUBSYSTEM* record = project_->GetPlate(plate);
        if (!face || !record) continue;
        GroupPlate g;
        g.plate = plate;
        g.index = record->hseaIndex;
        g.first = face->cavity;
        g.second = face->cavity2;
        if (const TAG_SUBSYSTEM* a = project_->GetCavity(g.first)) {
            g.face.cavity1 = a->hseaIndex;
            g.face.cavity1IsC = cavityIsC_[static_cast<std::size_t>(g.first)] != 0;
        }
        if (const TAG_SUBSYSTEM* b = project_->GetCavity(g.second)) {
            g.face.cavity2 = b->hseaIndex;
            g.face.cavity2IsC = cavityIsC_[static_cast<std::size_t>(g.second)] != 0;
        }
        plates.push_back(g);
    }
    return plates;
}

namespace {

double CellOf(const CVmUnfixVecFunc* f, int band, int column)
{
    if (!f || band < 0 || band >= f->GetDataCount() || column < 0 || column >= f->GetSubsystemCount()) return 0.0;
    return f->DataValue(band, column);
}

// The ratio the push-back sends for an input plate's coupling to a plate:
// the case's over Base's, when it matters; 1 otherwise.
double CouplingRatio(const CVmUnfixVecFunc* own, const CVmUnfixVecFunc* base, int band, int plate)
{
    if (!own || !base) return 1.0;
    const double r = CellOf(base, band, plate), p = CellOf(own, band, plate);
    return r > 0.0 && p > 0.0 && calc::RatioMatters(p / r) ? p / r : 1.0;
}

}  // namespace

// The base value of each coupling of an input plate to a plate: the models
// were prepared by pushing the case's ratio against Base where it mattered,
// so the band model's value holds it.
void CTRELVACalcFreqModel::InitCouplingBase(const CTRELVAProject& project, const CProcess* process)
{
    couplingMatrix_.assign(static_cast<std::size_t>(project.GetPlateCount()), -1);
    const CProcess* reference = project.GetProcess(PROC_BASE);
    for (int q = 0; q < project.GetPlateCount(); ++q) {
        const TAG_SUBSYSTEM& source = *project.GetPlate(q);
        if (!source.inputFlag || source.hseaIndex < 0 || source.hseaIndex >= n_) continue;
        const CVmUnfixVecFunc* own = process ? process->FindSipPlateGCLF(source.name) : nullptr;
        const CVmUnfixVecFunc* base = reference ? reference->FindSipPlateGCLF(source.name) : nullptr;
        for (std::size_t m = 0; m < gclfs_.size(); ++m) {
            GlobalClf& g = *gclfs_[m];
            if (g.name != source.name) continue;
            couplingMatrix_[static_cast<std::size_t>(q)] = static_cast<int>(m);
            g.sourceColumn.clear();
            g.sourceBase.clear();
            for (std::size_t i = 0; i < g.entries.size(); ++i) {
                if (g.entries[i].column != source.hseaIndex) continue;
                const int plate = plateOfIndex_[static_cast<std::size_t>(g.entries[i].row)];
                g.sourceColumn.push_back(i);
                g.sourceBase.push_back(plate >= 0 ? g.initial[i] / CouplingRatio(own, base, band_, plate)
                                                  : g.initial[i]);
            }
        }
    }
}

void CTRELVACalcFreqModel::Keep(int index)
{
    if (index >= 0 && index < n_ && keptPos_[static_cast<std::size_t>(index)] < 0) {
        keptPos_[static_cast<std::size_t>(index)] = static_cast<int>(kept_.size());
        kept_.push_back(index);
    }
}

// The shared path's base: the global CLFs that every source has with the same
// value (the top-level ones) join the loss-factor matrix; what a source has
// beyond them (its named group) is its correction, whose rows and columns the
// kept set must hold. A source whose correction spans too many columns keeps
// its own inverse instead.
void CTRELVACalcFreqModel::ShareGlobalClfs()
{
    shared_ = std::make_unique<KeptInverse>();
    common_.clear();
    if (slots_.empty()) return;
    const auto key = [this](const SparseEntry& e) {
        return static_cast<std::int64_t>(e.row) * n_ + e.column;
    };
    std::vector<std::unordered_map<std::int64_t, double>> values(slots_.size());
    for (std::size_t k = 0; k < slots_.size(); ++k)
        for (const SparseEntry& e : gclfs_[static_cast<std::size_t>(slots_[k]->gclf)]->entries)
            values[k].emplace(key(e), e.value);
    std::unordered_map<std::int64_t, double> common;
    for (const SparseEntry& e : gclfs_[static_cast<std::size_t>(slots_[0]->gclf)]->entries) {
        bool everywhere = true;
        for (const auto& v : values) {
            const auto it = v.find(key(e));
            everywhere = everywhere && it != v.end() && it->second == e.value;
        }
        if (everywhere) {
            common_.push_back(e);
            common.emplace(key(e), e.value);
        }
    }
    for (auto& g : gclfs_) {
        g->common.assign(g->entries.size(), 0.0);
        for (std::size_t i = 0; i < g->entries.size(); ++i)
            if (const auto it = common.find(key(g->entries[i])); it != common.end()) g->common[i] = it->second;
    }
    for (auto& slot : slots_) {
        std::vector<SparseEntry> difference;
        AddSourceDifference(*slot, difference);
        std::vector<int> columns;
        for (const SparseEntry& e : difference)
            if (std::find(columns.begin(), columns.end(), e.column) == columns.end()) columns.push_back(e.column);
        if (static_cast<int>(columns.size()) > calc::kMaxSharedColumns) {
            slot->own = true;
            continue;
        }
        for (const SparseEntry& e : difference) {
            Keep(e.row);
            Keep(e.column);
        }
    }
}

CTRELVACalcFreqModel::GlobalClf& CTRELVACalcFreqModel::GetGClfMatrix(const std::string& name)
{
    for (auto& g : gclfs_)
        if (g->name == name) return *g;
    auto g = std::make_unique<GlobalClf>();
    g->name = name;
    std::vector<SparseEntry> raw;
    if (source_) source_->GetGlobalClfs(name, band_, raw);
    for (const SparseEntry& e : raw) {
        if (e.row < 0 || e.row >= n_ || e.column < 0 || e.column >= n_) continue;
        if (SparseEntry* same = g->Find(e.row, e.column))
            same->value += e.value;
        else
            g->entries.push_back(e);
    }
    for (const SparseEntry& e : g->entries) g->initial.push_back(e.value);
    gclfs_.push_back(std::move(g));
    return *gclfs_.back();
}

std::uint64_t CTRELVACalcFreqModel::GetMemorySize() const
{
    // The admission estimate, in 64 bits: what the model holds while its
    // worker runs. The dense N x N loss-factor matrix and one working matrix
    // (the literal path: the solve matrix and the solver's copy of it; the
    // others: the matrix a factorisation decomposes in place); the kept
    // inverses (the shared one and every source's own); the sparse global
    // CLFs; the modal densities, input powers and responses.
    const auto n = static_cast<std::uint64_t>(n_);
    const auto k = static_cast<std::uint64_t>(kept_.size());
    std::uint64_t bytes = 8 * n * n * (path_ == calc::SolvePath::Literal ? 3 : 2);
    // The base values of the entries edits reach, and their values before a rebuild.
    bytes += (sizeof(SparseEntry) + sizeof(double)) * base_.size();
    if (path_ != calc::SolvePath::Literal)
        bytes += 8 * k * k * static_cast<std::uint64_t>(GetOwnInverseCount() + (shared_ ? 1 : 0));
    for (const auto& g : gclfs_)
        bytes += (sizeof(SparseEntry) + 2 * sizeof(double)) * g->entries.size() +
                 (sizeof(std::size_t) + sizeof(double)) * g->sourceColumn.size();
    // What a rebuild of some columns looks up per column, and the kept column sums.
    const auto lists = [](const std::vector<std::vector<int>>& byColumn) {
        std::uint64_t size = 0;
        for (const auto& list : byColumn) size += sizeof(list) + sizeof(int) * list.size();
        return size;
    };
    bytes += lists(baseByColumn_) + lists(columnPairs_) + lists(columnGroups_) + lists(columnLeaks_);
    for (const auto& plates : groupPlates_) bytes += sizeof(plates) + sizeof(GroupPlate) * plates.size();
    bytes += (2 * sizeof(double) + 1) * n;
    bytes += 8 * n * static_cast<std::uint64_t>(1 + inputs_.size() + slots_.size());
    return bytes;
}

int CTRELVACalcFreqModel::GetOwnInverseCount() const
{
    int count = 0;
    for (const auto& slot : slots_) count += slot->own ? 1 : 0;
    return count;
}

std::vector<double> CTRELVACalcFreqModel::GetKeptInverses() const
{
    std::vector<double> values;
    const auto add = [&values](const KeptInverse& inverse) {
        if (!inverse.valid || inverse.failed) return;
        values.insert(values.end(), inverse.z.data(), inverse.z.data() + inverse.z.size());
    };
    if (shared_) add(*shared_);
    for (const auto& slot : slots_) add(slot->inverse);
    return values;
}

double CTRELVACalcFreqModel::GetGlobalClf(const std::string& source, int row, int column) const
{
    for (const auto& g : gclfs_) {
        if (g->name != source) continue;
        for (const SparseEntry& e : g->entries)
            if (e.row == row && e.column == column) return e.value;
    }
    return 0.0;
}

int CTRELVACalcFreqModel::FindPairIndex(int cavityA, int cavityB) const
{
    if (cavityA < 0 || cavityB < 0 || cavityA >= cavityCount_ || cavityB >= cavityCount_) return -1;
    auto it = pairIndex_.find(static_cast<std::int64_t>(cavityA) * cavityCount_ + cavityB);
    return it == pairIndex_.end() ? -1 : it->second;
}

const calc::CavityPairBand* CTRELVACalcFreqModel::FindPair(int cavityA, int cavityB) const
{
    const int p = FindPairIndex(cavityA, cavityB);
    return p < 0 ? nullptr : &pairs_[static_cast<std::size_t>(p)];
}

// --- edits -------------------------------------------------------------------

int CTRELVACalcFreqModel::ModifyPartTl(double& applied, const TAG_PARTSGROUP& group, double d, bool marginRule)
{
    applied = d;
    ScalePartCouplings(group, hbx::EnergyFactor(d), hbx::AmplitudeFactor(d), marginRule);
    return 1;
}

void CTRELVACalcFreqModel::ScalePartCouplings(const TAG_PARTSGROUP& group, double k1, double k2, bool marginRule)
{
    ScalePartCouplings(*view_, ResolvePlates(group), k1, k2, marginRule);
}

void CTRELVACalcFreqModel::ScalePartCouplings(hbx::EtaMatrixView& view, const std::vector<GroupPlate>& plates, double k1,
                                              double k2, bool marginRule)
{
    for (int p : modifiedPairs_) pairColumns_[static_cast<std::size_t>(p)].modified = false;
    modifiedPairs_.clear();
    for (const GroupPlate& plate : plates) {
        if (plate.first >= 0 && plate.second >= 0) {
            ScaleCavityPairClfOneWay(plate.plate, plate.first, plate.second, k1);
            ScaleCavityPairClfOneWay(plate.plate, plate.second, plate.first, k1);
        }
        hbx::ScalePanelCavityCLF(view, plate.index, plate.face, k1, k2, marginRule);
    }
    UpdateCavityPairEta(view, marginRule);
}

void CTRELVACalcFreqModel::ScaleCavityPairClfOneWay(int plate, int cavityA, int cavityB, double k)
{
    const int p = FindPairIndex(cavityA, cavityB);
    if (p < 0) return;
    calc::CavityPairBand& pair = pairs_[static_cast<std::size_t>(p)];
    // A rebuild of some columns leaves the pairs whose entry lies elsewhere.
    if (rebuildOnly_ && (pair.rowA < 0 || pair.rowA >= n_ || !Rewrites(pair.rowA))) return;
    PairColumns& columns = pairColumns_[static_cast<std::size_t>(p)];
    for (const auto& [owner, column] : columns.massByPlate)
        if (owner == plate) {
            double& cell = pair.mass[static_cast<std::size_t>(column)];
            if (!rebuilding_) journal_->TouchPair(p, false, column, cell);
            cell *= k;
        }
    // The plate's leaks move with its TL only when the case excludes them
    // from the adjustment; otherwise their own width moves change them.
    if (pair.hasLeak && scaleLeakClf_)
        for (const auto& [owner, column] : columns.leakByPlate)
            if (owner == plate) {
                double& cell = pair.leak[static_cast<std::size_t>(column)];
                if (!rebuilding_) journal_->TouchPair(p, true, column, cell);
                cell *= k;
            }
    if (!columns.modified) {
        columns.modified = true;
        modifiedPairs_.push_back(p);
    }
}

void CTRELVACalcFreqModel::UpdateCavityPairEta(hbx::EtaMatrixView& view, bool marginRule)
{
    // In the HBX manager's cache order, as its push-back rewrites them: two
    // pairs whose entries lie in one column (a part's plates facing a cavity
    // and two others) cap that column one after the other, and the second
    // cap depends on the first. Rewritten in the order they were scaled, the
    // cabin's column at 200 Hz with the dash insulator 19 dB down was capped
    // the other way round: 0.16 dB between the prediction and the delivery.
    std::sort(modifiedPairs_.begin(), modifiedPairs_.end());
    for (int p : modifiedPairs_) {
        const calc::CavityPairBand& pair = pairs_[static_cast<std::size_t>(p)];
        double clf = 0.0;
        for (double v : pair.mass) clf += v;
        double leak = 0.0;
        if (pair.hasLeak)
            for (double v : pair.leak) leak += v;
        hbx::SetCavityPairEntry(view, pair.rowB, pair.rowA, clf + leak, marginRule);
    }
}

void CTRELVACalcFreqModel::ScaleDamping(const TAG_SUBSYSTEM& record, double factor)
{
    hbx::ScaleDiagonal(*view_, record.hseaIndex, factor);
    double& damping = dampingFactor_[static_cast<std::size_t>(record.hseaIndex)];
    journal_->TouchDamping(record.hseaIndex, damping);
    damping *= factor;
}

void CTRELVACalcFreqModel::ModifyLeak(int leak, int firstCavity, int secondCavity, double ratio, bool marginRule)
{
    ModifyLeak(*view_, leak, firstCavity, secondCavity, ratio, marginRule);
}

void CTRELVACalcFreqModel::ModifyLeak(hbx::EtaMatrixView& view, int leak, int firstCavity, int secondCavity,
                                      double ratio, bool marginRule)
{
    for (int p : modifiedPairs_) pairColumns_[static_cast<std::size_t>(p)].modified = false;
    modifiedPairs_.clear();
    // A leak couples its two cavities both ways: its CLF changes in the
    // record of each direction that holds its column, and each direction's
    // entry is rebuilt.
    for (const auto& [a, b] : {std::pair{firstCavity, secondCavity}, std::pair{secondCavity, firstCavity}}) {
        const int p = FindPairIndex(a, b);
        if (p < 0 || !pairs_[static_cast<std::size_t>(p)].hasLeak) continue;
        calc::CavityPairBand& pair = pairs_[static_cast<std::size_t>(p)];
        if (rebuildOnly_ && (pair.rowA < 0 || pair.rowA >= n_ || !Rewrites(pair.rowA))) continue;
        PairColumns& columns = pairColumns_[static_cast<std::size_t>(p)];
        for (const auto& [owner, column] : columns.leakByLeak) {
            if (owner != leak) continue;
            double& cell = pair.leak[static_cast<std::size_t>(column)];
            if (!rebuilding_) journal_->TouchPair(p, true, column, cell);
            cell *= ratio;
            if (!columns.modified) {
                columns.modified = true;
                modifiedPairs_.push_back(p);
            }
        }
    }
    UpdateCavityPairEta(view, marginRule);
}

// The matrix as a rebuild remakes it: all of it, or some columns only.
class CTRELVACalcFreqModel::ColumnsView : public hbx::EtaMatrixView {
public:
    ColumnsView(CTRELVACalcFreqModel& model, const std::vector<char>* only) : m_(model), only_(only) {}
    int GetSize() const override { return m_.n_; }
    double GetEntry(int row, int column) const override { return m_.eta_[m_.Offset(row, column)]; }
    void SetEntry(int row, int column, double value) override { m_.WriteEta(row, column, value); }
    double GetModalDensity(int index) const override { return m_.density_[static_cast<std::size_t>(index)]; }
    bool Writes(int column) const override { return !only_ || (*only_)[static_cast<std::size_t>(column)] != 0; }
    bool ColumnDissipates(int column) const override { return m_.ColumnDissipates(column); }
    bool ColumnSumAbove(int column, double change) const override { return m_.ColumnSumAbove(column, change); }
    double GlobalClfSum(int column) const override { return m_.GlobalClfSum(column); }
    void Capped(int row, int column) override { m_.Capped(row, column); }

private:
    CTRELVACalcFreqModel& m_;
    const std::vector<char>* only_;
};

// Every write of the loss-factor matrix keeps its column's sum (and the sum
// of its entries' magnitudes) up to date, so that the margin rule sums a
// column again only when its sum is not clearly above zero. Within an edit
// the sums a column had before its first write are kept: a trial puts them
// back with the entries, bit for bit, and a move applied sums its columns
// afresh, so no rounding gathers over a run.
void CTRELVACalcFreqModel::WriteEta(int row, int column, double value)
{
    double& cell = eta_[Offset(row, column)];
    const auto c = static_cast<std::size_t>(column);
    if (journal_->active && !sumSaved_[c]) {
        sumSaved_[c] = 1;
        savedSums_.push_back({column, columnSum_[c], columnMagnitude_[c]});
    }
    columnSum_[c] += value - cell;
    columnMagnitude_[c] += std::fabs(value) - std::fabs(cell);
    cell = value;
}

void CTRELVACalcFreqModel::SumColumn(int column)
{
    double sum = 0.0, magnitude = 0.0;
    for (int r = 0; r < n_; ++r) {
        const double v = eta_[Offset(r, column)];
        sum += v;
        magnitude += std::fabs(v);
    }
    columnSum_[static_cast<std::size_t>(column)] = sum;
    columnMagnitude_[static_cast<std::size_t>(column)] = magnitude;
}

void CTRELVACalcFreqModel::SumColumns()
{
    columnSum_.assign(static_cast<std::size_t>(n_), 0.0);
    columnMagnitude_.assign(static_cast<std::size_t>(n_), 0.0);
    for (int r = 0; r < n_; ++r)
        for (int c = 0; c < n_; ++c) {
            const double v = eta_[Offset(r, c)];
            columnSum_[static_cast<std::size_t>(c)] += v;
            columnMagnitude_[static_cast<std::size_t>(c)] += std::fabs(v);
        }
    sumSaved_.assign(static_cast<std::size_t>(n_), 0);
    savedSums_.clear();
}

// A kept sum is within some dozen roundings of the magnitudes of the exact
// one, far inside the 1e-9 by which it must clear zero here. The column is
// the whole network's: its global CLFs count.
bool CTRELVACalcFreqModel::ColumnDissipates(int column) const { return ColumnSumAbove(column, 0.0); }

bool CTRELVACalcFreqModel::ColumnSumAbove(int column, double change) const
{
    const auto c = static_cast<std::size_t>(column);
    const double global = GlobalClfSum(column);
    return columnSum_[c] + global + change >
           1e-9 * (columnMagnitude_[c] + std::fabs(global) + std::fabs(change));
}

// The global CLFs' entries in a column of the whole network: as the model
// was built, and, in a structure-borne input's own column, their change since.
double CTRELVACalcFreqModel::GlobalClfSum(int column) const
{
    if (column < 0 || column >= static_cast<int>(gclfSum_.size())) return 0.0;
    double sum = gclfSum_[static_cast<std::size_t>(column)];
    const int plate = plateOfIndex_.empty() ? -1 : plateOfIndex_[static_cast<std::size_t>(column)];
    const int m = plate >= 0 && plate < static_cast<int>(couplingMatrix_.size())
                      ? couplingMatrix_[static_cast<std::size_t>(plate)]
                      : -1;
    if (m >= 0) {
        const GlobalClf& g = *gclfs_[static_cast<std::size_t>(m)];
        for (std::size_t i : g.sourceColumn) sum += g.entries[i].value - g.initial[i];
    }
    return sum;
}

void CTRELVACalcFreqModel::Capped(int row, int column)
{
    if (row == column) dampingCapped_ = true;
}

// Ends the keeping of an edit's column sums: put back (a trial) or summed afresh (a move).
void CTRELVACalcFreqModel::EndColumnSums(bool fold)
{
    for (const SavedSum& saved : savedSums_) {
        const auto c = static_cast<std::size_t>(saved.column);
        sumSaved_[c] = 0;
        if (fold) {
            SumColumn(saved.column);
        } else {
            columnSum_[c] = saved.sum;
            columnMagnitude_[c] = saved.magnitude;
        }
    }
    savedSums_.clear();
}

// The matrix the push-back makes from the base model with the case's values
// as they stand: the same edits, in the same order, with the margin rule
// applied once to each change against the base model and the push
// thresholds, so that the band model is a function of what the case records
// and the final push-back delivers what the band model predicted. Per band:
// the TL of every group, the absorption of every cavity, the leak widths,
// the structure-borne inputs' couplings and losses and the plates' damping.
// The entries that differ from the matrix as it was are written through the
// journal, so that an applied move folds exactly the change it made, and a
// trial is played back exactly.
void CTRELVACalcFreqModel::Rebuild(const calc::BandPlan& plan) { RebuildOn(plan, nullptr); }

void CTRELVACalcFreqModel::RebuildColumns(const calc::BandPlan& plan, const std::vector<int>& columns)
{
    only_.resize(static_cast<std::size_t>(n_), 0);
    columns_.clear();
    for (int c : columns)
        if (c >= 0 && c < n_ && !only_[static_cast<std::size_t>(c)]) {
            only_[static_cast<std::size_t>(c)] = 1;
            columns_.push_back(c);
        }
    struct Unmark {
        std::vector<char>& only;
        const std::vector<int>& columns;
        ~Unmark()
        {
            for (int c : columns) only[static_cast<std::size_t>(c)] = 0;
        }
    } unmark{only_, columns_};
    if (!columns_.empty()) RebuildOn(plan, &columns_);
}

bool CTRELVACalcFreqModel::EditChangesMatrix() const { return !journal_->entries.empty(); }

bool CTRELVACalcFreqModel::EditReachesEdge() const { return dampingCapped_; }

// Remakes every column (columns null) or the given ones (only_ marks them).
// Every edit of a column reads and writes that column alone (its margin is
// its own sum), and the cavity pairs whose entries lie in a column are reset
// and scaled by every edit that scales them, so the columns remade hold what
// a rebuild of all gives; the others are not touched.
void CTRELVACalcFreqModel::RebuildOn(const calc::BandPlan& plan, const std::vector<int>* columns)
{
    rebuildOnly_ = columns ? &only_ : nullptr;
    // The pairs' cells and the damping factors are journaled once, against
    // their values before the rebuild, after it.
    rebuilding_ = true;
    struct Done {
        const std::vector<char>*& only;
        bool& rebuilding;
        ~Done()
        {
            only = nullptr;
            rebuilding = false;
        }
    } done{rebuildOnly_, rebuilding_};
    const bool journaled = journal_->active;

    // The entries of the columns go back to their base values in place
    // (their values now kept); the push-back's edits run on the matrix
    // unjournaled, and the entries that end up changed are journaled
    // afterwards.
    const auto eachBase = [&](auto visit) {
        if (!columns) {
            for (std::size_t i = 0; i < base_.size(); ++i) visit(i);
            return;
        }
        for (int c : *columns)
            for (int i : baseByColumn_[static_cast<std::size_t>(c)]) visit(static_cast<std::size_t>(i));
    };
    previous_.resize(base_.size());
    eachBase([&](std::size_t i) {
        previous_[i] = eta_[Offset(base_[i].row, base_[i].column)];
        WriteEta(base_[i].row, base_[i].column, base_[i].value);
    });
    ColumnsView view(*this, rebuildOnly_);
    // The cavity pairs whose entries are remade start from their base CLFs
    // (those a rebuild cannot change are as the base model gives them).
    resetPairs_.clear();
    resetPairCells_.clear();
    // The pairs' cells before are kept to journal them and to put them back
    // should an edit be refused; a whole rebuild outside an edit (the model
    // being built) needs neither.
    const bool keep = journaled || columns;
    const auto resetPair = [&](std::size_t p) {
        calc::CavityPairBand& pair = pairs_[p];
        if (keep) {
            resetPairs_.push_back(static_cast<int>(p));
            resetPairCells_.insert(resetPairCells_.end(), pair.mass.begin(), pair.mass.end());
            resetPairCells_.insert(resetPairCells_.end(), pair.leak.begin(), pair.leak.end());
        }
        pair.mass = basePairs_[p].first;
        pair.leak = basePairs_[p].second;
    };
    if (!columns)
        for (std::size_t p = 0; p < pairs_.size(); ++p) resetPair(p);
    else
        for (int c : *columns)
            for (int p : columnPairs_[static_cast<std::size_t>(c)]) resetPair(static_cast<std::size_t>(p));
    resetDamping_.clear();
    try {
        RemakeColumns(plan, view, columns);
    } catch (...) {
        // An edit refused (an index outside the matrix, a value not finite):
        // the matrix, the pairs and the damping factors are as they were.
        eachBase([&](std::size_t i) { WriteEta(base_[i].row, base_[i].column, previous_[i]); });
        std::size_t at = 0;
        for (int p : resetPairs_) {
            calc::CavityPairBand& pair = pairs_[static_cast<std::size_t>(p)];
            for (double& v : pair.mass) v = resetPairCells_[at++];
            for (double& v : pair.leak) v = resetPairCells_[at++];
        }
        for (const auto& [i, old] : resetDamping_) dampingFactor_[static_cast<std::size_t>(i)] = old;
        throw;
    }

    if (!columns && !journaled) SumColumns();
    eachBase([&](std::size_t i) {
        if (eta_[Offset(base_[i].row, base_[i].column)] != previous_[i])
            journal_->Touch(-1, base_[i].row, base_[i].column, previous_[i]);
    });
    if (!journaled) return;
    std::size_t at = 0;
    for (int p : resetPairs_) {
        const calc::CavityPairBand& pair = pairs_[static_cast<std::size_t>(p)];
        for (std::size_t k = 0; k < pair.mass.size(); ++k, ++at)
            if (pair.mass[k] != resetPairCells_[at]) journal_->TouchPair(p, false, static_cast<int>(k), resetPairCells_[at]);
        for (std::size_t k = 0; k < pair.leak.size(); ++k, ++at)
            if (pair.leak[k] != resetPairCells_[at]) journal_->TouchPair(p, true, static_cast<int>(k), resetPairCells_[at]);
    }
    for (const auto& [i, old] : resetDamping_)
        if (dampingFactor_[static_cast<std::size_t>(i)] != old) journal_->TouchDamping(i, old);
}

// The push-back's edits of a rebuild, in its order, on every column or on
// the given ones: of these, only the items whose edits write them (the
// groups whose plates are or face them, their cavities, the leaks between
// their cavities, their plates).
void CTRELVACalcFreqModel::RemakeColumns(const calc::BandPlan& plan, hbx::EtaMatrixView& view,
                                         const std::vector<int>* columns)
{
    const int b = plan.band;
    const auto collect = [&](const std::vector<std::vector<int>>& byColumn, int count, std::vector<int>& out) {
        out.clear();
        if (!columns) {
            for (int i = 0; i < count; ++i) out.push_back(i);
            return;
        }
        for (int c : *columns) out.insert(out.end(), byColumn[static_cast<std::size_t>(c)].begin(),
                                          byColumn[static_cast<std::size_t>(c)].end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    };
    // Part TL, group by group in the project's order.
    if (plan.tl && plan.baseTl) {
        collect(columnGroups_, project_->GetPartCount(), items_);
        for (int g : items_) {
            const double delta = CellOf(plan.tl, b, g) - CellOf(plan.baseTl, b, g);
            if (!calc::DbMatters(delta)) continue;
            ScalePartCouplings(view, groupPlates_[static_cast<std::size_t>(g)], hbx::EnergyFactor(-delta),
                               hbx::AmplitudeFactor(-delta), true);
        }
    }
    // Cavity absorption. Every change below writes one diagonal entry: the
    // items of the columns are found by their table index.
    const auto eachOf = [&](const std::vector<int>& ofIndex, const std::vector<int>& index, auto visit) {
        if (!columns) {
            for (std::size_t i = 0; i < index.size(); ++i)
                if (index[i] >= 0) visit(static_cast<int>(i), index[i]);
            return;
        }
        for (int c : *columns)
            if (ofIndex[static_cast<std::size_t>(c)] >= 0) visit(ofIndex[static_cast<std::size_t>(c)], c);
    };
    if (plan.baseAlpha)
        eachOf(cavityOfIndex_, cavityIndex_, [&](int c, int index) {
            const double r = CellOf(plan.baseAlpha, b, c), a = CellOf(plan.alpha, b, c);
            if (r > 0.0 && a > 0.0 && calc::RatioMatters(a / r)) hbx::ScaleDiagonal(view, index, a / r, true);
        });
    // Leak widths, by the slit's transmission.
    if (plan.baseLeakWidth) {
        collect(columnLeaks_, project_->GetLeakCount(), items_);
        for (int l : items_) {
            const auto [first, second] = leakFaces_[static_cast<std::size_t>(l)];
            if (first < 0 || second < 0) continue;
            const double r = CellOf(plan.baseLeakWidth, b, l), w = CellOf(plan.leakWidth, b, l);
            if (!(r > 0.0) || !(w > 0.0) || !calc::RatioMatters(w / r)) continue;
            const TAG_LEAK& leak = *project_->GetLeak(l);
            const double omega = 6.28318530717959 * frequency_;
            const double t0 = CalcSlitTransmission(omega, 1.0, leak.depth, r, leak.flowResistance) * r;
            const double t1 = CalcSlitTransmission(omega, 1.0, leak.depth, w, leak.flowResistance) * w;
            if (!(t0 > 0.0) || !(t1 > 0.0) || !std::isfinite(t1 / t0)) continue;
            ModifyLeak(view, l, first, second, t1 / t0, true);
        }
    }
    RebuildCouplings(plan, view);
    // Plate damping.
    eachOf(plateOfIndex_, plateIndex_, [&](int q, int i) {
        double& factor = dampingFactor_[static_cast<std::size_t>(i)];
        resetDamping_.emplace_back(i, factor);
        factor = 1.0;
        if (!plan.baseIdlf || !plan.baseTdlf) return;
        const double r = CellOf(plan.baseIdlf, b, q);
        if (!(r > 0.0)) return;
        // A zero damping value (no candidate for the optimiser either)
        // would leave the plate without loss: not applied.
        const double ratio = CellOf(plan.idlf, b, q) / r;
        if (!(ratio > 0.0) || !calc::RatioMatters(ratio)) return;
        factor = hbx::ScaleDiagonal(view, i, ratio, true);
    });
    if (!columns)
        for (std::size_t i = 0; i < dampingFactor_.size(); ++i)
            if (plateOfIndex_[i] < 0) dampingFactor_[i] = 1.0;
}

// The structure-borne inputs: each input plate's couplings to the plates
// (entry (plate, source) of its global CLFs) from their base values by the
// ratio the push-back sends, and the change of loss this makes since the
// band model was built added to the source's diagonal (the modeller rebuilds
// the source's loss from its CLFs before the push-back scales its damping).
void CTRELVACalcFreqModel::RebuildCouplings(const calc::BandPlan& plan, hbx::EtaMatrixView& view)
{
    for (const calc::SourceCouplings& source : plan.couplings) {
        const int q = plateIndex_[static_cast<std::size_t>(source.plate)];
        if (q < 0 || !Rewrites(q)) continue;
        const int m = couplingMatrix_[static_cast<std::size_t>(source.plate)];
        if (m >= 0) {
            GlobalClf& g = *gclfs_[static_cast<std::size_t>(m)];
            double loss = 0.0;
            for (std::size_t k = 0; k < g.sourceColumn.size(); ++k) {
                const std::size_t i = g.sourceColumn[k];
                SparseEntry& e = g.entries[i];
                const int plate = plateOfIndex_[static_cast<std::size_t>(e.row)];
                if (plate >= 0) {
                    const double value =
                        g.sourceBase[k] * CouplingRatio(source.gclf, source.baseGclf, plan.band, plate);
                    if (!std::isfinite(value))
                        throw hbx::EtaEditError("structure-borne coupling is not a finite number");
                    if (value != e.value) {
                        journal_->Touch(m, e.row, e.column, e.value);
                        e.value = value;
                    }
                }
                loss += g.initial[i] - e.value;
            }
            if (loss != 0.0) {
                const double diagonal = view.GetEntry(q, q) + loss;
                if (!std::isfinite(diagonal))
                    throw hbx::EtaEditError("structure-borne coupling gives a loss that is not finite");
                view.SetEntry(q, q, diagonal);
            }
        }
    }
}

void CTRELVACalcFreqModel::ModifyStTl(const TAG_PARTSGROUP& group, const TAG_SUBSYSTEM& source, double d)
{
    const double k = hbx::EnergyFactor(d);
    if (!std::isfinite(k)) throw hbx::EtaEditError("structure-borne TL change is not a finite factor");
    GlobalClf& g = GetGClfMatrix(source.name);
    int matrix = -1;
    for (std::size_t i = 0; i < gclfs_.size(); ++i)
        if (gclfs_[i].get() == &g) matrix = static_cast<int>(i);
    // Entry (plate, source) holds -eta * n of the source's CLF to the plate.
    // The source's own loss on the diagonal holds +eta * n of the same CLF,
    // scaled by the damping factor the source's diagonal carries, so the
    // change of the CLF reaches the diagonal too.
    double lossChange = 0.0;
    for (int plate : group.plates) {
        const TAG_SUBSYSTEM* record = project_->GetPlate(plate);
        if (!record) continue;
        if (SparseEntry* e = g.Find(record->hseaIndex, source.hseaIndex)) {
            journal_->Touch(matrix, e->row, e->column, e->value);
            lossChange -= (k - 1.0) * e->value;
            e->value *= k;
        }
    }
    if (lossChange == 0.0) return;
    const int q = source.hseaIndex;
    const double diagonal = view_->GetEntry(q, q) + lossChange * dampingFactor_[static_cast<std::size_t>(q)];
    if (!std::isfinite(diagonal)) throw hbx::EtaEditError("structure-borne TL change gives a loss that is not finite");
    view_->SetEntry(q, q, diagonal);
}

// --- working memory of the factorisations ---------------------------------------

namespace calc {

double* WorkingMemory::Get(std::size_t count)
{
    if (count <= count_) return data_;
    Release();
    const std::size_t bytes = sizeof(double) * count;
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
        data_ = static_cast<double*>(mapped);
    } else {
        heap_.resize(count);
        data_ = heap_.data();
    }
    count_ = count;
    return data_;
}

void WorkingMemory::Release()
{
    if (data_ && heap_.empty()) ::munmap(data_, sizeof(double) * count_);
    heap_ = {};
    data_ = nullptr;
    count_ = 0;
}

}  // namespace calc

// --- journal -----------------------------------------------------------------

void CTRELVACalcFreqModel::BeginEdit()
{
    journal_->Clear();
    journal_->active = true;
    dampingCapped_ = false;
}

void CTRELVACalcFreqModel::EndEdit(bool fold)
{
    EndColumnSums(fold);
    if (fold) {
        if (journal_->enabled) {
            if (shared_ && GetOwnInverseCount() < static_cast<int>(slots_.size())) Fold(*shared_, -1);
            for (auto& slot : slots_)
                if (slot->own) Fold(slot->inverse, slot->gclf);
        }
    } else {
        // A trial leaves nothing behind: every value it changed gets back the
        // value it had before, bit for bit, so the kept inverses (never
        // folded with it) still belong to the matrix.
        for (const Journal::Entry& e : journal_->entries) {
            if (e.matrix < 0) {
                eta_[Offset(e.row, e.column)] = e.old;
                continue;
            }
            for (SparseEntry& g : gclfs_[static_cast<std::size_t>(e.matrix)]->entries)
                if (g.row == e.row && g.column == e.column) g.value = e.old;
        }
        for (const Journal::PairCell& e : journal_->pairCells) {
            calc::CavityPairBand& pair = pairs_[static_cast<std::size_t>(e.pair)];
            (e.leak ? pair.leak : pair.mass)[static_cast<std::size_t>(e.column)] = e.old;
        }
        for (const Journal::Damping& e : journal_->damping) dampingFactor_[static_cast<std::size_t>(e.index)] = e.old;
    }
    journal_->Clear();
    journal_->active = false;
}

std::vector<CTRELVACalcFreqModel::JournalEntry> CTRELVACalcFreqModel::GetJournal() const
{
    std::vector<JournalEntry> out;
    for (const Journal::Entry& e : journal_->entries)
        out.push_back({e.matrix < 0 ? std::string() : gclfs_[static_cast<std::size_t>(e.matrix)]->name, e.row, e.column,
                       e.old});
    return out;
}

namespace {

// Adds d at (row, column) of a sparse change, one entry per position.
void AddTo(std::vector<SparseEntry>& delta, int row, int column, double d)
{
    for (SparseEntry& x : delta)
        if (x.row == row && x.column == column) {
            x.value += d;
            return;
        }
    delta.push_back({row, column, d});
}

}  // namespace

// The running edit's change of the loss-factor matrix and, for gclf >= 0, of
// that global-CLF matrix, merged per entry.
void CTRELVACalcFreqModel::CollectDelta(int gclf, std::vector<SparseEntry>& delta) const
{
    delta.clear();
    for (const Journal::Entry& e : journal_->entries) {
        double now;
        if (e.matrix < 0) {
            now = eta_[Offset(e.row, e.column)];
        } else {
            if (e.matrix != gclf) continue;
            now = 0.0;
            for (const SparseEntry& g : gclfs_[static_cast<std::size_t>(e.matrix)]->entries)
                if (g.row == e.row && g.column == e.column) now = g.value;
        }
        const double d = now - e.old;
        if (d == 0.0) continue;
        AddTo(delta, e.row, e.column, d);
    }
}

// Adds what the source's solve matrix holds beyond the shared base: its
// global CLFs as they are now, less the part every source has alike.
void CTRELVACalcFreqModel::AddSourceDifference(const SourceSlot& slot, std::vector<SparseEntry>& delta) const
{
    AddSourceDifference(slot, delta, delta.size());
}

// The same, with the source's entries (each at a place of its own) met only
// among the first `before` entries of the change, which are all that can
// share their place.
void CTRELVACalcFreqModel::AddSourceDifference(const SourceSlot& slot, std::vector<SparseEntry>& delta,
                                               std::size_t before) const
{
    if (slot.gclf < 0) return;
    const GlobalClf& g = *gclfs_[static_cast<std::size_t>(slot.gclf)];
    for (std::size_t i = 0; i < g.entries.size(); ++i) {
        const SparseEntry& e = g.entries[i];
        const double d = e.value - g.Common(i);
        if (d == 0.0) continue;
        std::size_t at = 0;
        while (at < before && (delta[at].row != e.row || delta[at].column != e.column)) ++at;
        if (at < before)
            delta[at].value += d;
        else
            delta.push_back({e.row, e.column, d});
    }
}

// --- solving -----------------------------------------------------------------

void CTRELVACalcFreqModel::BuildSolveMatrix(const SourceSlot& slot, std::vector<double>& matrix) const
{
    matrix = eta_;
    if (slot.gclf >= 0)
        for (const SparseEntry& e : gclfs_[static_cast<std::size_t>(slot.gclf)]->entries)
            matrix[Offset(e.row, e.column)] += e.value;
}

bool CTRELVACalcFreqModel::SolveLiteral(const SourceSlot& slot, std::vector<double>& response) const
{
    std::vector<double> matrix;
    BuildSolveMatrix(slot, matrix);
    std::vector<double> rhs(static_cast<std::size_t>(n_), 0.0);
    rhs[static_cast<std::size_t>(slot.column)] = 1.0;
    response.assign(static_cast<std::size_t>(n_), 0.0);
    CCGMSolver solver(n_, matrix.data(), rhs.data(), response.data());
    solver.SetMethod(CCGMSolver::Method::Dense);
    solver.ShowProgress(0);
    return solver.Solve() != 0;
}

bool CTRELVACalcFreqModel::SolveLiteralAtTargets(const SourceSlot& slot, std::vector<double>& atTargets) const
{
    std::vector<double> response;
    if (!SolveLiteral(slot, response)) return false;
    atTargets.resize(targetRows_.size());
    for (std::size_t j = 0; j < targetRows_.size(); ++j)
        atTargets[j] = response[static_cast<std::size_t>(targetRows_[j])];
    return true;
}

// Factors the solve matrix as it was before the running edit (the journal's
// changes are scored on top of it) and keeps its inverse on the kept set: the
// loss-factor matrix plus, for gclf >= 0, that source's global CLFs, else the
// global CLFs every source has alike.
bool CTRELVACalcFreqModel::InvertOnKept(int gclf, KeptInverse& inverse)
{
    ++factorCount_;
    // Valid once done; a stop request on the way leaves it to be factored again.
    inverse.valid = false;
    inverse.folds = 0;
    const auto done = [&inverse](bool ok) {
        inverse.valid = true;
        inverse.failed = !ok;
        return ok;
    };
    // Column-major and decomposed in place: one N x N working matrix, the
    // band's (its models factor one after another on its worker).
    calc::WorkingMemory own;
    calc::WorkingMemory& working = working_ ? *working_ : own;
    Eigen::Map<Eigen::MatrixXd> a(working.Get(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_)), n_, n_);
    for (int c = 0; c < n_; ++c)
        for (int r = 0; r < n_; ++r) a(r, c) = eta_[Offset(r, c)];
    for (const Journal::Entry& e : journal_->entries)
        if (e.matrix < 0) a(e.row, e.column) = e.old;
    if (gclf >= 0) {
        for (const SparseEntry& e : gclfs_[static_cast<std::size_t>(gclf)]->entries) a(e.row, e.column) += e.value;
        for (const Journal::Entry& e : journal_->entries) {
            if (e.matrix != gclf) continue;
            double now = 0.0;
            for (const SparseEntry& g : gclfs_[static_cast<std::size_t>(gclf)]->entries)
                if (g.row == e.row && g.column == e.column) now = g.value;
            a(e.row, e.column) += e.old - now;
        }
    } else {
        for (const SparseEntry& e : common_) a(e.row, e.column) += e.value;
    }
    if (!a.allFinite()) return done(false);
    Eigen::Ref<Eigen::MatrixXd> inPlace(a);
    Eigen::PartialPivLU<Eigen::Ref<Eigen::MatrixXd>> lu(inPlace);
    if (!(lu.rcond() > 1e-15)) return done(false);
    // The kept columns of the inverse, a block at a time so that a stop
    // request is seen within one block on large models.
    const int k = static_cast<int>(kept_.size());
    constexpr int kBlock = 64;
    inverse.z.resize(k, k);
    for (int first = 0; first < k; first += kBlock) {
        if (first > 0 && stopCheck_ && stopCheck_()) throw calc::SolveInterrupted();
        const int width = std::min(kBlock, k - first);
        Eigen::MatrixXd unit = Eigen::MatrixXd::Zero(n_, width);
        for (int j = 0; j < width; ++j) unit(kept_[static_cast<std::size_t>(first + j)], j) = 1.0;
        const Eigen::MatrixXd x = lu.solve(unit);
        for (int i = 0; i < k; ++i) inverse.z.block(i, first, 1, width) = x.row(kept_[static_cast<std::size_t>(i)]);
    }
    return done(inverse.z.allFinite());
}

bool CTRELVACalcFreqModel::Factor(SourceSlot& slot) { return InvertOnKept(slot.gclf, slot.inverse); }

namespace {

// The parts of a low-rank change on the kept index set: distinct columns C,
// distinct rows Q and U (|Q| x |C|, row-major) with the change's values.
struct LowRank {
    std::vector<int> columns;
    std::vector<int> rows;
    std::vector<double> u;
    int M() const { return static_cast<int>(columns.size()); }
    int Q() const { return static_cast<int>(rows.size()); }
};

int IndexIn(std::vector<int>& list, int value)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) return static_cast<int>(i);
    list.push_back(value);
    return static_cast<int>(list.size()) - 1;
}

bool MakeLowRank(const std::vector<SparseEntry>& delta, const std::vector<int>& keptPos, LowRank& out)
{
    out.columns.clear();
    out.rows.clear();
    // Per kept position, its place among the rows (-1: none yet), found
    // without a search: the rows are as many as the entries.
    thread_local std::vector<int> rowAt;
    if (rowAt.size() < keptPos.size()) rowAt.assign(keptPos.size(), -1);
    bool ok = true;
    for (const SparseEntry& e : delta) {
        const int r = keptPos[static_cast<std::size_t>(e.row)];
        const int c = keptPos[static_cast<std::size_t>(e.column)];
        if (r < 0 || c < 0) {
            ok = false;
            break;
        }
        IndexIn(out.columns, c);
        if (rowAt[static_cast<std::size_t>(r)] < 0) {
            rowAt[static_cast<std::size_t>(r)] = out.Q();
            out.rows.push_back(r);
        }
    }
    if (ok) {
        out.u.assign(static_cast<std::size_t>(out.Q() * out.M()), 0.0);
        for (const SparseEntry& e : delta) {
            const int r = rowAt[static_cast<std::size_t>(keptPos[static_cast<std::size_t>(e.row)])];
            const int c = IndexIn(out.columns, keptPos[static_cast<std::size_t>(e.column)]);
            out.u[static_cast<std::size_t>(r * out.M() + c)] += e.value;
        }
    }
    for (int r : out.rows) rowAt[static_cast<std::size_t>(r)] = -1;
    return ok;
}

// Solves the m x m system k w = y in place (k row-major) by Gaussian
// elimination with partial pivoting; false when a pivot vanishes.
bool SolveSmall(int m, std::vector<double>& k, std::vector<double>& y)
{
    double scale = 0.0;
    for (double v : k) scale = std::max(scale, std::fabs(v));
    const double tiny = 1e-13 * scale;
    for (int col = 0; col < m; ++col) {
        int pivot = col;
        for (int r = col + 1; r < m; ++r)
            if (std::fabs(k[static_cast<std::size_t>(r * m + col)]) > std::fabs(k[static_cast<std::size_t>(pivot * m + col)]))
                pivot = r;
        if (!(std::fabs(k[static_cast<std::size_t>(pivot * m + col)]) > tiny)) return false;
        if (pivot != col) {
            for (int c = 0; c < m; ++c)
                std::swap(k[static_cast<std::size_t>(pivot * m + c)], k[static_cast<std::size_t>(col * m + c)]);
            std::swap(y[static_cast<std::size_t>(pivot)], y[static_cast<std::size_t>(col)]);
        }
        const double d = k[static_cast<std::size_t>(col * m + col)];
        for (int r = col + 1; r < m; ++r) {
            const double f = k[static_cast<std::size_t>(r * m + col)] / d;
            if (f == 0.0) continue;
            for (int c = col; c < m; ++c) k[static_cast<std::size_t>(r * m + c)] -= f * k[static_cast<std::size_t>(col * m + c)];
            y[static_cast<std::size_t>(r)] -= f * y[static_cast<std::size_t>(col)];
        }
    }
    for (int r = m - 1; r >= 0; --r) {
        double v = y[static_cast<std::size_t>(r)];
        for (int c = r + 1; c < m; ++c) v -= k[static_cast<std::size_t>(r * m + c)] * y[static_cast<std::size_t>(c)];
        y[static_cast<std::size_t>(r)] = v / k[static_cast<std::size_t>(r * m + r)];
    }
    return true;
}

// K = I + Z[C, Q] U, the capacitance matrix of the Woodbury identity (row-major).
void Capacitance(const Eigen::MatrixXd& z, const LowRank& lr, std::vector<double>& k)
{
    const int m = lr.M(), q = lr.Q();
    k.assign(static_cast<std::size_t>(m * m), 0.0);
    for (int a = 0; a < m; ++a) k[static_cast<std::size_t>(a * m + a)] = 1.0;
    // Row by row of U, so that Z is read down its columns (it is stored by
    // column); each entry of K still sums over the rows in their order.
    for (int r = 0; r < q; ++r) {
        const double* zr = z.data() + static_cast<std::ptrdiff_t>(lr.rows[static_cast<std::size_t>(r)]) * z.rows();
        const double* ur = lr.u.data() + static_cast<std::size_t>(r * m);
        for (int a = 0; a < m; ++a) {
            const double zar = zr[lr.columns[static_cast<std::size_t>(a)]];
            if (zar == 0.0) continue;
            double* ka = k.data() + static_cast<std::size_t>(a * m);
            for (int b = 0; b < m; ++b) ka[b] += zar * ur[b];
        }
    }
}

// The responses at the target positions t of the kept set to unit power at
// position s, for the matrix whose kept inverse is z changed by the low-rank
// change lr (Sherman-Morrison-Woodbury): x = Z e_s - Z[:, Q] U K^-1 Z[C, s].
// False when the capacitance matrix is singular or a response is not finite.
// With `growth`, also the factor by which rounding errors may grow: the
// capacitance matrix's condition number (1-norm) or the cancellation in the
// correction at a target, whichever is larger.
bool Woodbury(const Eigen::MatrixXd& z, int s, const LowRank& lr, const std::vector<int>& targets,
              std::vector<double>& out, double* growth)
{
    out.assign(targets.size(), 0.0);
    const int m = lr.M(), q = lr.Q();
    if (growth) *growth = 1.0;
    if (m == 0) {
        for (std::size_t j = 0; j < targets.size(); ++j) out[j] = z(targets[j], s);
        return true;
    }
    thread_local std::vector<double> k, y, w;
    Capacitance(z, lr, k);
    if (growth) {
        const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> km(k.data(), m,
                                                                                                         m);
        const Eigen::FullPivLU<Eigen::MatrixXd> klu(km);
        if (!klu.isInvertible()) return false;
        *growth = km.cwiseAbs().colwise().sum().maxCoeff() * klu.inverse().cwiseAbs().colwise().sum().maxCoeff();
    }
    y.resize(static_cast<std::size_t>(m));
    for (int a = 0; a < m; ++a) y[static_cast<std::size_t>(a)] = z(lr.columns[static_cast<std::size_t>(a)], s);
    if (!SolveSmall(m, k, y)) return false;
    w.assign(static_cast<std::size_t>(q), 0.0);
    for (int r = 0; r < q; ++r)
        for (int b = 0; b < m; ++b)
            w[static_cast<std::size_t>(r)] += lr.u[static_cast<std::size_t>(r * m + b)] * y[static_cast<std::size_t>(b)];
    // The corrections at the targets, row by row of U (Z read down its
    // columns), each summed over the rows in their order.
    thread_local std::vector<double> corrections;
    corrections.assign(targets.size(), 0.0);
    for (int r = 0; r < q; ++r) {
        const double* zr = z.data() + static_cast<std::ptrdiff_t>(lr.rows[static_cast<std::size_t>(r)]) * z.rows();
        const double wr = w[static_cast<std::size_t>(r)];
        for (std::size_t j = 0; j < targets.size(); ++j) corrections[j] += zr[targets[j]] * wr;
    }
    for (std::size_t j = 0; j < targets.size(); ++j) {
        const int t = targets[j];
        const double correction = corrections[j];
        const double x = z(t, s) - correction;
        if (!std::isfinite(x)) return false;
        out[j] = x;
        if (growth) {
            const double magnitude = std::fabs(z(t, s)) + std::fabs(correction);
            if (magnitude > 0.0)
                *growth = std::max(*growth, x != 0.0 ? magnitude / std::fabs(x) : std::numeric_limits<double>::infinity());
        }
    }
    return true;
}

}  // namespace

void CTRELVACalcFreqModel::DropStaleInverses()
{
    if (!journal_->stale) return;
    if (shared_) shared_->valid = false;
    for (auto& slot : slots_) slot->inverse.valid = false;
    journal_->stale = false;
}

bool CTRELVACalcFreqModel::SolveOwn(SourceSlot& slot, std::vector<double>& atTargets)
{
    if (!slot.inverse.valid) {
        if (stopCheck_ && stopCheck_()) throw calc::SolveInterrupted();
        Factor(slot);
    }
    thread_local std::vector<SparseEntry> delta;
    thread_local LowRank lr;
    if (slot.inverse.failed) return SolveLiteralAtTargets(slot, atTargets);
    CollectDelta(slot.gclf, delta);
    // Off the kept set, or a singular capacitance matrix: solve afresh.
    if (!MakeLowRank(delta, keptPos_, lr) ||
        !Woodbury(slot.inverse.z, keptPos_[static_cast<std::size_t>(slot.column)], lr, targetKept_, atTargets, nullptr))
        return SolveLiteralAtTargets(slot, atTargets);
    return true;
}

// Factors the shared base and decides, per source that uses it, whether its
// correction keeps enough digits; a source that does not, or every source
// when the base cannot be factored, keeps its own inverse from now on.
bool CTRELVACalcFreqModel::FactorShared()
{
    if (!InvertOnKept(-1, *shared_)) {
        for (auto& slot : slots_) slot->own = true;
        return false;
    }
    for (auto& slot : slots_)
        if (!slot->own) CheckSharedSource(*slot);
    return true;
}

void CTRELVACalcFreqModel::CheckSharedSource(SourceSlot& slot)
{
    std::vector<SparseEntry> difference;
    AddSourceDifference(slot, difference);
    if (difference.empty()) return;
    LowRank lr;
    std::vector<double> atTargets;
    double growth = 0.0;
    if (!MakeLowRank(difference, keptPos_, lr) ||
        !Woodbury(shared_->z, keptPos_[static_cast<std::size_t>(slot.column)], lr, targetKept_, atTargets, &growth) ||
        !(growth <= calc::kMaxSharedGrowth))
        slot.own = true;
}

bool CTRELVACalcFreqModel::SolveShared(SourceSlot& slot, std::vector<double>& atTargets)
{
    if (!slot.own && !shared_->valid) {
        if (stopCheck_ && stopCheck_()) throw calc::SolveInterrupted();
        FactorShared();
    }
    if (slot.own) return SolveOwn(slot, atTargets);
    // The trial's change of the loss-factor matrix and the source's own
    // global CLFs (as they are now) in one low-rank correction of the base.
    thread_local std::vector<SparseEntry> delta;
    thread_local LowRank lr;
    delta = storeDelta_;
    AddSourceDifference(slot, delta, storeDelta_.size());
    if (!MakeLowRank(delta, keptPos_, lr) ||
        !Woodbury(shared_->z, keptPos_[static_cast<std::size_t>(slot.column)], lr, targetKept_, atTargets, nullptr))
        return SolveLiteralAtTargets(slot, atTargets);
    return true;
}

// Folds the running edit's change (the loss-factor matrix and, for gclf >= 0,
// that global-CLF matrix) into a kept inverse: Z' = Z - Z[:, Q] U K^-1 Z[C, :].
// After too many folds, a change off the kept set or a singular capacitance
// matrix, the inverse is factored afresh when next needed.
void CTRELVACalcFreqModel::Fold(KeptInverse& inverse, int gclf)
{
    if (!inverse.valid || inverse.failed) return;
    std::vector<SparseEntry> delta;
    CollectDelta(gclf, delta);
    if (delta.empty()) return;
    LowRank lr;
    if (!MakeLowRank(delta, keptPos_, lr) || ++inverse.folds > calc::kFoldsBeforeRefactor) {
        inverse.valid = false;
        return;
    }
    const int m = lr.M(), q = lr.Q();
    std::vector<double> kValues;
    Capacitance(inverse.z, lr, kValues);
    Eigen::MatrixXd k(m, m);
    for (int a = 0; a < m; ++a)
        for (int b = 0; b < m; ++b) k(a, b) = kValues[static_cast<std::size_t>(a * m + b)];
    Eigen::MatrixXd u(q, m);
    for (int r = 0; r < q; ++r)
        for (int b = 0; b < m; ++b) u(r, b) = lr.u[static_cast<std::size_t>(r * m + b)];
    Eigen::FullPivLU<Eigen::MatrixXd> klu(k);
    if (!klu.isInvertible()) {
        inverse.valid = false;
        return;
    }
    const Eigen::Index size = inverse.z.rows();
    Eigen::MatrixXd zq(size, q);
    for (int r = 0; r < q; ++r) zq.col(r) = inverse.z.col(lr.rows[static_cast<std::size_t>(r)]);
    Eigen::MatrixXd zc(m, size);
    for (int a = 0; a < m; ++a) zc.row(a) = inverse.z.row(lr.columns[static_cast<std::size_t>(a)]);
    inverse.z.noalias() -= (zq * u) * klu.solve(zc);
    if (!inverse.z.allFinite()) inverse.valid = false;
}

bool CTRELVACalcFreqModel::StoreCavitySpl()
{
    for (int row : targetRows_)
        if (row < 0) return false;
    if (path_ != calc::SolvePath::Literal) DropStaleInverses();
    // The running edit's change of the loss-factor matrix, which every
    // source's correction on the shared path starts from.
    if (path_ == calc::SolvePath::Shared) CollectDelta(-1, storeDelta_);
    // Per slot: its response at every target row.
    std::vector<std::vector<double>> responses(slots_.size());
    std::vector<char> solved(slots_.size(), 0);
    for (const auto& terms : terms_) {
        for (const SourceTerm& term : terms) {
            const auto k = static_cast<std::size_t>(term.slot);
            if (solved[k]) continue;
            solved[k] = 1;
            SourceSlot& slot = *slots_[k];
            const bool ok = path_ == calc::SolvePath::Shared ? SolveShared(slot, responses[k])
                            : path_ == calc::SolvePath::Fast ? SolveOwn(slot, responses[k])
                                                             : SolveLiteralAtTargets(slot, responses[k]);
            if (!ok) return false;
        }
    }
    return WriteSpl(responses);
}

bool CTRELVACalcFreqModel::WriteSpl(const std::vector<std::vector<double>>& responses)
{
    std::vector<std::vector<double>> spl = storedSpl_;
    for (std::size_t i = 0; i < terms_.size(); ++i) {
        for (std::size_t j = 0; j < targetRows_.size(); ++j) {
            double energy = 0.0;
            for (const SourceTerm& term : terms_[i])
                energy += responses[static_cast<std::size_t>(term.slot)][j] * term.power;
            const double x = density_[static_cast<std::size_t>(targetRows_[j])] * calc::kRhoC2OverP02 * energy /
                             targetVolumes_[j];
            // An input power without any source in this band gives no
            // energy and the level that marks it; with sources, no energy
            // means the matrix no longer dissipates.
            if (!(x > 0.0) && !terms_[i].empty())
                throw calc::NoEnergyError(NoEnergyText(static_cast<int>(i), static_cast<int>(j)), this,
                                          static_cast<int>(i), static_cast<int>(j));
            const double level = x > 0.0 ? 10.0 * std::log10(x) : calc::kNoEnergySpl;
            if (!std::isfinite(level)) return false;
            spl[i][j] = level;
        }
    }
    storedSpl_ = std::move(spl);
    for (std::size_t i = 0; i < splFunctions_.size(); ++i)
        for (std::size_t j = 0; j < splFunctions_[i].size(); ++j)
            if (CVmFunc* f = splFunctions_[i][j]; f && band_ < f->GetDataCount()) f->DataValue(band_) = storedSpl_[i][j];
    return true;
}

std::string CTRELVACalcFreqModel::NoEnergyText(int input, int target) const
{
    const int row = targetRows_[static_cast<std::size_t>(target)];
    const std::string cavity = source_ && row >= 0 ? source_->GetTable().At(row) : std::string("?");
    return "The band model of " + seat_ + " gives no energy in " + cavity + " for " +
           inputs_[static_cast<std::size_t>(input)].name;
}

// The column of the solve matrices of the input's sources that sums lowest
// against its diagonal entry (a column that sums to zero or below no longer
// dissipates: the subsystem loses more by its couplings than in all), and
// whether the loss-factor matrix alone dissipates there.
calc::NoEnergyCause CTRELVACalcFreqModel::DescribeNoEnergy(int input, int target) const
{
    calc::NoEnergyCause cause;
    cause.seat = seat_;
    if (input < 0 || input >= static_cast<int>(inputs_.size())) return cause;
    cause.input = inputs_[static_cast<std::size_t>(input)].name;
    std::vector<int> targets;
    project_->GetTargetCavities(targets);
    if (target >= 0 && target < static_cast<int>(targets.size()))
        if (const TAG_SUBSYSTEM* c = project_->GetCavity(targets[static_cast<std::size_t>(target)])) cause.cavity = c->name;
    std::vector<double> etaSum(static_cast<std::size_t>(n_), 0.0);
    for (int r = 0; r < n_; ++r)
        for (int c = 0; c < n_; ++c) etaSum[static_cast<std::size_t>(c)] += eta_[Offset(r, c)];
    // Ranked by sum over diagonal; a diagonal at or below zero (a subsystem
    // that gains energy on its own) ranks lowest, its sum reported against
    // the diagonal's magnitude.
    double lowest = std::numeric_limits<double>::infinity();
    int worst = -1;
    double worstSum = 0.0, worstDiagonal = 0.0;
    for (const SourceTerm& term : terms_[static_cast<std::size_t>(input)]) {
        const SourceSlot& slot = *slots_[static_cast<std::size_t>(term.slot)];
        std::vector<double> sum = etaSum, diagonal(static_cast<std::size_t>(n_));
        for (int c = 0; c < n_; ++c) diagonal[static_cast<std::size_t>(c)] = eta_[Offset(c, c)];
        if (slot.gclf >= 0)
            for (const SparseEntry& e : gclfs_[static_cast<std::size_t>(slot.gclf)]->entries) {
                sum[static_cast<std::size_t>(e.column)] += e.value;
                if (e.row == e.column) diagonal[static_cast<std::size_t>(e.column)] += e.value;
            }
        for (int c = 0; c < n_; ++c) {
            const double d = diagonal[static_cast<std::size_t>(c)];
            const double rank = d > 0.0 ? sum[static_cast<std::size_t>(c)] / d : -std::numeric_limits<double>::infinity();
            if (rank < lowest) {
                lowest = rank;
                worst = c;
                worstSum = sum[static_cast<std::size_t>(c)];
                worstDiagonal = d;
                cause.source = slot.key;
            }
        }
    }
    if (worst < 0 || lowest > 0.0) {
        cause.source.clear();
        return cause;
    }
    cause.ratio = worstDiagonal != 0.0 ? worstSum / std::fabs(worstDiagonal) : -std::numeric_limits<double>::infinity();
    const double d = eta_[Offset(worst, worst)];
    cause.lossMatrixDissipates = d > 0.0 && etaSum[static_cast<std::size_t>(worst)] > 0.0;
    // The name the user knows: the project's plate or cavity of that index.
    if (const int plate = plateOfIndex_.empty() ? -1 : plateOfIndex_[static_cast<std::size_t>(worst)]; plate >= 0)
        cause.subsystem = project_->GetPlate(plate)->name;
    for (int c = 0; c < project_->GetCavityCount() && cause.subsystem.empty(); ++c)
        if (project_->GetCavity(c)->hseaIndex == worst) cause.subsystem = project_->GetCavity(c)->name;
    if (cause.subsystem.empty() && source_) {
        cause.subsystem = source_->GetTable().At(worst);
        CGfxUtil::RemoveWaveSign(cause.subsystem);
    }
    return cause;
}

double CTRELVACalcFreqModel::GetStoredSpl(int input, int target) const
{
    if (input < 0 || target < 0 || input >= static_cast<int>(storedSpl_.size()) ||
        target >= static_cast<int>(storedSpl_[static_cast<std::size_t>(input)].size()))
        return calc::kNoEnergySpl;
    return storedSpl_[static_cast<std::size_t>(input)][static_cast<std::size_t>(target)];
}
