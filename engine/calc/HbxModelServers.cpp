/*
 * Runs one HBX manager per project of the project's HBX group. Each base model is copied into a
 * case copy, the case's changes against a reference case are pushed into the copies band by band,
 * and the copies are calculated. The results reach the band models through the read-only Source
 * adapter. The push-back covers TL or IL, absorption, leak width, structural transmission and
 * damping. For each it asks every manager for an adjustment, combines their answers so that every
 * model holds the same change, writes what was reached back into the case, and records edge notes
 * for the case the engine runs. The order is Initialize (copy, update, calculate), then
 * LoadBandModels and CalcPartsSpl.
 */
#include "engine/calc/HbxModelServers.h"

#include <filesystem>

#include <algorithm>
#include <cmath>

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/PushThresholds.h"
#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHSEAModelData.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/ProjectServices.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/Progress.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace calc {
namespace {

double Cell(const CVmUnfixVecFunc* f, int band, int column)
{
    // A null function or an out-of-range band or column reads as 0, so the callers' "> 0" tests
    // also skip missing data.
    if (!f || band < 0 || band >= f->GetDataCount() || column < 0 || column >= f->GetSubsystemCount()) return 0.0;
    return f->DataValue(band, column);
}

// Whether the push-back writes what it limited at the edge into the case and
// tells the user: only for the case the engine runs (a model export leaves
// the case as it is, and the owner of a manual IL case is not the case run).
bool RecordsEdge(const CTRELVACalc& engine, const CProcess& process)
{
    // Compares by address: only the exact process object the engine runs as current gets
    // write-backs and notes.
    return engine.RunsCase() && &process == engine.processes[PROC_CURRENT];
}

bool IsManual(const CProcess& process)
{
    return process.GetKind() == ET_PROCESS_MANUAL_TL || process.GetKind() == ET_PROCESS_MANUAL_IL;
}

void AddNote(CTRELVACalc& engine, EdgeNote note)
{
    // A note with the same kind, frequency, item and target cavity is kept once; the first one
    // recorded wins and later duplicates are ignored.
    for (const EdgeNote& n : engine.edgeNotes)
        if (n.kind == note.kind && n.frequency == note.frequency && n.item == note.item && n.towards == note.towards)
            return;
    engine.edgeNotes.push_back(std::move(note));
}

// The project's name of a subsystem of the modeller's table ("<plate>-F",
// "<cavity>-").
std::string ProjectName(const CTRELVAProject& project, const std::string& hseaName)
{
    // Plates are checked before cavities, e.g. plate "Door" matches "Door-F" and cavity "Cabin"
    // matches "Cabin-". A name that matches neither is returned as it stands.
    for (int q = 0; q < project.GetPlateCount(); ++q)
        if (project.GetPlate(q)->name + "-F" == hseaName) return project.GetPlate(q)->name;
    for (int c = 0; c < project.GetCavityCount(); ++c)
        if (project.GetCavity(c)->name + "-" == hseaName) return project.GetCavity(c)->name;
    return hseaName;
}

}  // namespace

// The subsystems whose columns an edge rule capped at a band since the last
// call, by the project's names, once each.
static std::vector<std::string> TakeCapped(const std::vector<std::unique_ptr<CHBXManager>>& managers,
                                           const CTRELVAProject& project, int band)
{
    // Entries for other bands are taken and dropped too, so a later call at this band sees only
    // caps made after this call.
    std::vector<std::string> names;
    for (const auto& m : managers)
        for (const auto& [at, name] : m->TakeCappedColumns()) {
            if (at != band) continue;
            const std::string shown = ProjectName(project, name);
            // A subsystem capped in several managers, or in several columns, is listed once, in
            // the order it is first seen.
            if (std::find(names.begin(), names.end(), shown) == names.end()) names.push_back(shown);
        }
    return names;
}

// One manager's in-memory model as the band models read it.
class HbxModelServers::Source : public BandModelSource {
public:
    // Holds references only: it must not outlive the manager or the project, which is why
    // ReleaseManagers clears the sources before the managers.
    Source(const CHBXManager& manager, const CTRELVAProject& project) : manager_(manager), project_(project) {}

    const CVmSubsystemTable& GetTable() const override
    {
        // Every Copy/Get below is indexed by this table's order, which defines the subsystem
        // numbering of the band models.
        return manager_.GetHSEAModelData()->GetSubsystemTable();
    }
    std::string GetSeatKeyName() const override { return GetSeatLocationKeyName(*manager_.GetProject()); }
    void CopyEta(int band, std::vector<double>& eta) const override
    {
        // Reads only the first eta matrix (index 0) of the model data.
        const CVmMatFunc* m = manager_.GetHSEAModelData()->GetEtaMatrix(0);
        const int n = GetTable().GetCount();
        // Row-major n×n, entry (r, c) at r*n+c. It is left all zeros when the matrix is missing,
        // its shape does not match the table, or the band is beyond its data.
        eta.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
        if (!m || m->GetRowCount() != n || m->GetColumnCount() != n || band >= m->GetDataCount()) return;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                eta[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)] =
                    m->DataValue(band, r, c);
    }
    void CopyModalDensity(int band, std::vector<double>& density) const override
    {
        const CVmVecFunc* v = manager_.GetHSEAModelData()->GetModalDensity(0);
        const int n = GetTable().GetCount();
        density.assign(static_cast<std::size_t>(n), 0.0);
        // All zeros unless the density function has exactly one column per table subsystem and has
        // data for the band.
        if (!v || v->GetSubsystemCount() != n || band >= v->GetDataCount()) return;
        for (int i = 0; i < n; ++i) density[static_cast<std::size_t>(i)] = v->DataValue(band, i);
    }
    void CopyInputPowers(int band, std::vector<InputPowerBand>& powers) const override
    {
        powers.clear();
        const CVmSubsystemTable& table = GetTable();
        for (const auto& f : manager_.GetInputPowers()) {
            InputPowerBand p;
            p.name = f->GetName();
            p.power.assign(static_cast<std::size_t>(table.GetCount()), 0.0);
            for (int i = 0; i < table.GetCount(); ++i) {
                // Maps each table subsystem to the function's column by name, so the function's
                // own column order does not matter; a subsystem with no column gets power 0.
                const int column = f->GetIndex(table.At(i));
                if (column >= 0 && band < f->GetDataCount()) p.power[static_cast<std::size_t>(i)] = f->DataValue(band, column);
            }
            powers.push_back(std::move(p));
        }
    }
    void CopyCavityPairs(int band, std::vector<CavityPairBand>& pairs) const override
    {
        pairs.clear();
        for (const auto& record : manager_.GetAACLFCache()) {
            // Records without a mass-law function are skipped, and so a record's leak function is
            // read only when it also has a mass law.
            if (!record->massLaw) continue;
            CavityPairBand p;
            // Cavity indices are looked up in the project by the names the mass-law function
            // holds, while rowA and rowB are the record's model rows.
            p.cavityA = project_.FindSubsystemIndex(record->massLaw->GetCavity(0), SUBSYSTEM_CAVITY);
            p.cavityB = project_.FindSubsystemIndex(record->massLaw->GetCavity(1), SUBSYSTEM_CAVITY);
            p.rowA = record->modelA;
            p.rowB = record->modelB;
            Copy(*record->massLaw, band, p.massColumns, p.mass);
            // The unscaled mass-law and leak values are per band; past their length the pair keeps
            // the default of its base fields.
            if (band < static_cast<int>(record->unscaledMassLaw.size()))
                p.baseMass = record->unscaledMassLaw[static_cast<std::size_t>(band)];
            if (record->leak) {
                p.hasLeak = true;
                Copy(*record->leak, band, p.leakColumns, p.leak);
                if (band < static_cast<int>(record->unscaledLeak.size()))
                    p.baseLeak = record->unscaledLeak[static_cast<std::size_t>(band)];
            }
            pairs.push_back(std::move(p));
        }
    }
    void CopyBaseEntries(int band, std::vector<SparseEntry>& entries) const override
    {
        // The edits are reported as entries with their value before editing, converted here one
        // for one into sparse entries.
        std::vector<CHBXManager::UneditedEntry> unedited;
        manager_.GetUneditedEntries(band, unedited);
        entries.clear();
        for (const auto& e : unedited) entries.push_back({e.row, e.column, e.value});
    }
    void GetGlobalClfs(const std::string& groupName, int band, std::vector<SparseEntry>& entries) const override
    {
        entries.clear();
        const int n = GetTable().GetCount();
        // The model data writes the group's global CLFs into a dense n×n buffer, which is then
        // reduced to its non-zero entries, so a zero CLF is never reported.
        std::vector<double> dense(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
        manager_.GetHSEAModelData()->ApplyGlobalClfs(dense.data(), n, groupName, band, &project_);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const double v = dense[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)];
                if (v != 0.0) entries.push_back({r, c, v});
            }
    }
    void GetGlobalClfColumnSums(int band, std::vector<double>& sums) const override
    {
        manager_.GetHSEAModelData()->GetGlobalClfColumnSums(band, sums);
    }

    bool ScalesLeakClf() const override { return manager_.GetScaleLeakCLF(); }

private:
    static void Copy(const CVmCavity2Func& f, int band, CVmSubsystemTable& columns, std::vector<double>& values)
    {
        columns = f.GetSubsystemTable();
        values.assign(static_cast<std::size_t>(columns.GetCount()), 0.0);
        if (band >= f.GetDataCount()) return;
        for (int c = 0; c < columns.GetCount(); ++c) values[static_cast<std::size_t>(c)] = f.DataValue(band, c);
    }

    const CHBXManager& manager_;
    const CTRELVAProject& project_;
};

HbxModelServers::HbxModelServers() = default;
// Releases without saving, so a server dropped mid-run leaves the project files as they were last
// saved.
HbxModelServers::~HbxModelServers() { ReleaseManagers(0); }

void HbxModelServers::CreateManagers(CTRELVACalc& engine)
{
    // A second call discards the previous managers and their sources first, so each call starts
    // fresh.
    ReleaseManagers(0);
    const CHBXProjectGroup* group = engine.project ? engine.project->GetHbxProjectGroup() : nullptr;
    // With no project or no group, the run has no managers, and every per-manager step then
    // succeeds without doing anything.
    for (int i = 0; group && i < group->GetProjectCount(); ++i)
        // Made with plus one: every edit, solve and load of the run addresses
        // the case's copy appended after the base model, never the base model.
        if (CHBXProject* project = group->GetProject(i))
            managers_.push_back(std::make_unique<CHBXManager>(project, true));
}

void HbxModelServers::ReleaseManagers(int save)
{
    if (save)
        for (auto& m : managers_) m->SaveProject();
    // The sources refer to the managers, so they are cleared first to avoid holding dangling
    // references.
    sources_.clear();
    managers_.clear();
}

template <class Send>
int HbxModelServers::ForEachManager(CTRELVACalc& engine, Send send)
{
    for (auto& m : managers_) {
        // The cancel is checked before each manager, and the first manager that fails stops the
        // rest; with no managers the result is 1.
        if (engine.progress && engine.progress->CheckCancel()) return 0;
        if (!send(*m)) return 0;
    }
    return 1;
}

int HbxModelServers::Initialize(CTRELVACalc& engine, CProcess& process, int update)
{
    CTRELVAProject& project = *engine.project;
    if (model::Progress* progress = engine.progress) {
        int total = 0;
        // The range counts one step per manager while copying, one per band for each of up to two
        // update passes (a manual IL with its own owner runs two), and the input-power count.
        for (auto& m : managers_) total += m->GetProject()->GetInputPowerCount();
        progress->SetText3("Initializing...");
        progress->SetRange(0, total + 2 * project.GetBandCount() + static_cast<int>(managers_.size()), 1);
    }
    // Copy, update and calculate run in this order, each only if the one before succeeded, because
    // the update edits the copies and the calculation reads the edited copies.
    if (!CopyBaseModels(engine, process)) return 0;
    if (!UpdateModels(engine, process, update)) return 0;
    return CalculateModels(engine, process);
}

int HbxModelServers::CopyBaseModels(CTRELVACalc& engine, CProcess& process)
{
    for (auto& m : managers_) {
        if (model::Progress* progress = engine.progress) {
            progress->SetText2(CFormat("Copying Base Model of [%s]...", m->GetProject()->GetSeatLocationName().c_str()));
            progress->StepIt();
            if (progress->CheckCancel()) return 0;
        }
        // Each manager's project file is opened before its base model is copied under the
        // process's name.
        if (!m->InitProjectFile(true)) return 0;
        if (!m->GetApp().CopyModelProject(m->GetProject()->GetModelIndex(), process.GetName(), true, false)) return 0;
        // The copy is the base model: what the edits change from here on is
        // remembered with its base value, for the band models.
        m->ForgetEdits();
    }
    return 1;
}

int HbxModelServers::UpdateModels(CTRELVACalc& engine, CProcess& process, int update)
{
    // Without a base case there is nothing to measure changes against, so nothing is pushed.
    CProcess* base = engine.processes[PROC_BASE];
    if (!base) return 0;
    if (process.GetKind() != ET_PROCESS_MANUAL_IL) return UpdateModelsForProcess(engine, process, *base, update, false);
    CProcess* owner = engine.GetOwnerProcess(&process);
    // A manual IL case first gets its owner's changes over the base; that pass's result is not
    // checked, and the IL case is then measured against the owner rather than the base.
    if (owner && owner != base) UpdateModelsForProcess(engine, *owner, *base, update, false);
    return UpdateModelsForProcess(engine, process, owner ? *owner : *base, update, true);
}

int HbxModelServers::UpdateModelsForProcess(CTRELVACalc& engine, CProcess& process, CProcess& reference, int update,
                                            bool manual)
{
    for (auto& m : managers_) {
        // Loads the cached cavity-pair data and sets the leak scaling for each manager before any
        // band is pushed, because the leak and IL adjustments read both.
        m->LoadAACLFData();
        m->SetScaleLeakCLF(process.GetExcludeLeaks() != 0);
    }
    // A non-zero update turns on the margin in the TL, IL and leak adjustments.
    const bool margin = update != 0;
    CTRELVAProject& project = *engine.project;
    for (int b = 0; b < project.GetBandCount(); ++b) {
        if (model::Progress* progress = engine.progress) {
            progress->SetText2(CFormat("Updating Model at %dHz...", static_cast<int>(project.GetFrequency(b))));
            progress->StepIt();
            if (progress->CheckCancel()) return 0;
        }
        // TL goes first each band; the absorption, leak, structural-TL and damping steps then
        // apply on top of it in this fixed order.
        if (manual)
            UpdateModelIl(engine, b, process, reference, margin);
        else
            UpdateModelTl(engine, b, process, margin);
        UpdateModelAlpha(engine, b, process, reference);
        UpdateModelLeak(engine, b, process, reference, margin);
        UpdateModelStTl(engine, b, process, reference);
        UpdateModelDlf(engine, b, process, reference);
    }
    // Returns 1 even when nothing changed; only a cancel gives 0.
    return 1;
}

int HbxModelServers::CalculateModels(CTRELVACalc& engine, CProcess& process)
{
    CVmSubsystemTable targets;
    engine.project->GetTargetCavityTable(targets);
    for (auto& m : managers_) {
        if (engine.progress)
            engine.progress->SetText2(
                CFormat("Calculating Model of [%s]...", m->GetProject()->GetSeatLocationName().c_str()));
        if (!m->InitProcessData(process, targets)) return 0;
    }
    return 1;
}

int HbxModelServers::LoadBandModels(CTRELVACalc& engine, std::vector<const BandModelSource*>& sources)
{
    sources.clear();
    sources_.clear();
    // The band models scale the leak CLFs as the push-back of this case does.
    const CProcess* current = engine.processes[PROC_CURRENT];
    // Uses the engine's current process, not the process of the last update, so that the band
    // models scale leaks as the push-back of the case being run does.
    const bool scaleLeak = current && current->GetExcludeLeaks() != 0;
    for (auto& m : managers_) {
        // Each model and its input powers must load before the cavity pairs are mapped; Close
        // follows, and the Source then reads from the manager's memory.
        if (!m->LoadHSEAModel() || !m->LoadInputPowers()) return 0;
        m->MapCavityPairs();
        m->Close();
        m->SetScaleLeakCLF(scaleLeak);
        sources_.push_back(std::make_unique<Source>(*m, *engine.project));
        // The returned pointers are owned by sources_ and stay valid only until the next
        // LoadBandModels or ReleaseManagers.
        sources.push_back(sources_.back().get());
    }
    return 1;
}

int HbxModelServers::CalcPartsSpl(CTRELVACalc& engine, CProcess& process)
{
    int total = 0;
    for (auto& m : managers_) total += m->GetProject()->GetInputPowerCount();
    if (engine.progress) {
        engine.progress->SetText3("Calculating SPLs for Each Part... ");
        engine.progress->SetRange(0, total, 1);
    }
    CVmSubsystemTable targets;
    engine.project->GetTargetCavityTable(targets);
    for (auto& m : managers_) {
        if (engine.progress) {
            engine.progress->SetText2(m->GetProject()->GetSeatLocationName());
            if (engine.progress->CheckCancel()) return 0;
        }
        // Every manager computes its per-part cavity contributions before the project manager
        // combines them into the parts' SPL.
        if (!m->CalcAllCavityPCs(process, targets)) return 0;
    }
    CProjectManager(engine.project).CalcPartsSPL(process, targets);
    return 1;
}

int HbxModelServers::CopyAndUpdate(CTRELVACalc& engine, CProcess& process)
{
    if (!CopyBaseModels(engine, process)) return 0;
    // Copies and pushes with the margin on but does not calculate, unlike Initialize.
    return UpdateModels(engine, process, 1);
}

int HbxModelServers::SaveCopiesAs(CTRELVACalc& engine, int processNumber)
{
    (void)engine;
    const std::string work = GetWorkDirectory();
    for (auto& m : managers_) {
        // "[n]" and the model file's whole name, extension kept.
        const std::string path =
            work + CFormat("/[%d]", processNumber) + std::filesystem::path(m->GetModelPath()).filename().string();
        if (!m->GetApp().SaveAs(path)) return 0;
    }
    return 1;
}

namespace {

class EngineCalcHooks : public project::CalcHooks {
public:
    // Registers itself as the project's calc hooks on construction; the destructor unregisters
    // only if no other hooks replaced it since.
    EngineCalcHooks() { project::SetCalcHooks(this); }
    ~EngineCalcHooks() override
    {
        if (project::GetCalcHooks() == this) project::SetCalcHooks(nullptr);
    }
    int ExportModels(CTRELVAProject& project, CProcess& process) override
    {
        // Uses local servers and engine, so an export leaves no managers behind once it returns.
        // The current process is set, but it is not the case being run, so RecordsEdge writes back
        // nothing.
        HbxModelServers servers;
        CTRELVACalc engine(&project);
        engine.processes[PROC_CURRENT] = &process;
        engine.SetModelServers(&servers);
        return engine.ExportModels(-1);
    }
    int CalcIlShares(CTRELVAProject& project, CProcess& process) override
    {
        CTRELVACalc engine(&project);
        // Always reports success, whatever the share calculation did.
        engine.CalcIlShares(&process);
        return 1;
    }
};

}  // namespace

std::unique_ptr<project::CalcHooks> InstallCalcHooks() { return std::make_unique<EngineCalcHooks>(); }

// --- push-back -------------------------------------------------------------------

int HbxModelServers::UpdateModelTl(CTRELVACalc& engine, int b, CProcess& process, bool margin)
{
    // A manual IL case never pushes TL; its IL is pushed by UpdateModelIl instead.
    if (process.GetKind() == ET_PROCESS_MANUAL_IL) return 0;
    CProcess* base = engine.processes[PROC_BASE];
    CVmUnfixVecFunc* tl = process.FindTL();
    const CVmUnfixVecFunc* baseTl = base ? base->FindTL() : nullptr;
    if (!tl || !baseTl) return 0;
    int changed = 0;
    for (int g = 0; g < engine.project->GetPartCount(); ++g) {
        // delta is the case's TL over the base's, in dB. For example, base 30 and case 35 give
        // delta 5, and the managers are asked for -delta.
        const double delta = Cell(tl, b, g) - Cell(baseTl, b, g);
        if (!DbMatters(delta)) continue;
        double applied = CTRELVACalc::kNoCandidate;
        const TAG_PARTSGROUP& group = *engine.project->GetPart(g);
        // Discards caps left from earlier steps at this band, so the call after the adjustment
        // reports only caps made by this group.
        TakeCapped(managers_, *engine.project, b);
        const int ok = ForEachManager(engine, [&](CHBXManager& m) {
            double a = 0.0;
            if (!m.AdjustGroupTL(a, b, group, -delta, margin)) return false;
            // The smallest adjustment any manager made is kept, as the value every model can hold.
            applied = std::min(applied, a);
            return true;
        });
        // A cancel or a failing manager skips only this group's write-back and note; later groups
        // are still pushed.
        if (!ok) continue;
        changed = 1;
        // A manual TL whose couplings the edge capped is told.
        const std::vector<std::string> capped = TakeCapped(managers_, *engine.project, b);
        if (!capped.empty() && IsManual(process) && RecordsEdge(engine, process)) {
            EdgeNote note;
            note.kind = EdgeNote::Kind::Tl;
            note.frequency = engine.project->GetFrequency(b);
            note.item = group.name;
            note.asked = Cell(tl, b, g);
            note.subsystems = capped;
            AddNote(engine, std::move(note));
        }
        // The case shows what was reached. If the managers reach -3 where -5 was asked, the TL
        // becomes 30 - (-3) = 33; if they reach the full -5 it is left at 35.
        if (DbMatters(applied + delta) && g < tl->GetSubsystemCount()) tl->DataValue(b, g) = Cell(baseTl, b, g) - applied;
    }
    return changed;
}

namespace {

// IL of a group towards a cavity from the rows of the cavity's IL function
// that are plates of the group, area-weighted as energies; with the rows.
double GroupCavityIl(const CTRELVAProject& project, const CProcess& process, int band, const TAG_PARTSGROUP& group,
                     int cavity, std::vector<int>& rows)
{
    // Plates of the group that have no row in the cavity's IL function are left out of both the
    // rows and the area.
    rows.clear();
    const CVmUnfixVecFunc* il = process.FindIL(project.GetCavity(cavity)->name);
    if (!il || band >= il->GetDataCount()) return 0.0;
    double area = 0.0, sum = 0.0;
    for (int plate : group.plates) {
        const TAG_SUBSYSTEM* record = project.GetPlate(plate);
        const int row = record ? il->GetIndex(record->name) : -1;
        if (row < 0) continue;
        rows.push_back(row);
        area += record->area;
        // Energy mean weighted by area. For plates of equal area with IL 10 and 20 dB, (0.1 +
        // 0.01) / 2 = 0.055, which gives about 12.6 dB.
        sum += record->area * std::pow(10.0, -0.1 * il->DataValue(band, row));
    }
    // No matching plates, or zero total area, gives 0 dB.
    return area > 0.0 ? -10.0 * std::log10(sum / area) : 0.0;
}

void WriteBackIl(const CTRELVAProject& project, double asked, double reached, CProcess& process, const CProcess& base,
                 int band, int cavity, const std::vector<int>& rows)
{
    // Writes nothing when the reached change is within DbMatters of the asked change, so rows the
    // user set individually keep their values.
    if (!DbMatters(reached - asked)) return;
    const std::string& name = project.GetCavity(cavity)->name;
    CVmUnfixVecFunc* il = process.FindIL(name);
    const CVmUnfixVecFunc* baseIl = base.FindIL(name);
    if (!il || !baseIl) return;
    for (int row : rows)
        if (row < il->GetSubsystemCount() && row < baseIl->GetSubsystemCount())
            il->DataValue(band, row) = baseIl->DataValue(band, row) + reached;
}

}  // namespace

int HbxModelServers::UpdateModelIl(CTRELVACalc& engine, int b, CProcess& process, CProcess& owner, bool margin)
{
    if (process.GetKind() != ET_PROCESS_MANUAL_IL) return 0;
    CTRELVAProject& project = *engine.project;
    CProcess* base = engine.processes[PROC_BASE];
    if (!base) return 0;
    int changed = 0;
    std::vector<int> rowsC, rowsK, unused;
    for (int g = 0; g < project.GetPartCount(); ++g) {
        const TAG_PARTSGROUP& group = *project.GetPart(g);
        for (int c : group.frontCavities) {
            const double deltaC = GroupCavityIl(project, process, b, group, c, rowsC) -
                                  GroupCavityIl(project, owner, b, group, c, unused);
            // Stays -deltaC when no back cavity shares a face with c. WriteBackIl then gets
            // reached equal to asked and writes nothing.
            double requestC = -deltaC;
            for (int k : group.backCavities) {
                // Only front/back cavity pairs joined by a cavity face are pushed.
                if (!project.FindCavityFaceByCavities(c, k)) continue;
                const double deltaK = GroupCavityIl(project, process, b, group, k, rowsK) -
                                      GroupCavityIl(project, owner, b, group, k, unused);
                if (!DbMatters(deltaC) && !DbMatters(deltaK)) continue;
                double appliedC = CTRELVACalc::kNoCandidate, appliedK = CTRELVACalc::kNoCandidate;
                TakeCapped(managers_, project, b);
                const int ok = ForEachManager(engine, [&](CHBXManager& m) {
                    double a = 0.0, k2 = 0.0;
                    // Both sides of a pair are adjusted together, and each manager reports what it
                    // reached on each side.
                    if (!m.AdjustPairTL(a, k2, b, c, k, group, -deltaC, -deltaK, margin)) return false;
                    appliedC = std::min(appliedC, a);
                    appliedK = std::min(appliedK, k2);
                    return true;
                });
                if (!ok) continue;
                changed = 1;
                const std::vector<std::string> capped = TakeCapped(managers_, project, b);
                if (!capped.empty() && RecordsEdge(engine, process))
                    for (const auto& [cavity, rows] : {std::pair{c, &rowsC}, std::pair{k, &rowsK}}) {
                        if (rows->empty()) continue;
                        std::vector<int> unusedRows;
                        EdgeNote note;
                        note.kind = EdgeNote::Kind::Il;
                        note.frequency = project.GetFrequency(b);
                        note.item = group.name;
                        note.towards = project.GetCavity(cavity)->name;
                        // The note shows the IL the case asked for towards that cavity, not the
                        // change.
                        note.asked = GroupCavityIl(project, process, b, group, cavity, unusedRows);
                        note.subsystems = capped;
                        AddNote(engine, std::move(note));
                    }
                WriteBackIl(project, deltaK, -appliedK, process, *base, b, k, rowsK);
                // After this loop, requestC holds the adjustment reached with the last back cavity
                // that was pushed, and that is what the front cavity's IL shows.
                requestC = appliedC;
            }
            WriteBackIl(project, deltaC, -requestC, process, *base, b, c, rowsC);
        }
    }
    return changed;
}

// The factor a damping change by `ratio` of a subsystem's diagonal entry is
// made with at the edge: the largest that any model's edge lets through, so
// that every model holds the same (1 when the change must not be made at
// all). `ratio` itself when no model reaches its edge; 0 at a cancel or a
// failed read.
double HbxModelServers::EdgeFactor(CTRELVACalc& engine, int b, const TAG_SUBSYSTEM& subsystem, double ratio)
{
    // A rise, no change or a NaN ratio never reaches the edge and is returned as it stands.
    if (!(ratio < 1.0)) return ratio;
    double used = ratio;
    const int ok = ForEachManager(engine, [&](CHBXManager& m) {
        double f = ratio;
        if (!m.GetEdgeDampingFactor(b, subsystem, ratio, f)) return false;
        // The largest factor is kept. For example, a ratio of 0.4 where one model allows 0.6 and
        // another 0.5 gives 0.6, so neither model falls below its edge.
        used = std::max(used, f);
        return true;
    });
    return ok ? used : 0.0;
}

namespace {

// A cavity's absorption limited at the edge to `used` (its "Alpha"): the rows
// of its "AC[...]" function that differ from the reference's take the
// difference, so that their area-weighted mean is the absorption used; rows
// as the reference's when the reference's absorption is used.
void WriteBackAlpha(const CTRELVAProject& project, CProcess& process, const CProcess& reference, int band, int c,
                    double used)
{
    CVmUnfixVecFunc* alpha = process.FindAlpha();
    if (!alpha || band >= alpha->GetDataCount() || c >= alpha->GetSubsystemCount()) return;
    // The cavity's Alpha shows the value used, and its AC rows are then rebalanced to match it.
    const double before = alpha->DataValue(band, c);
    alpha->DataValue(band, c) = used;
    const TAG_SUBSYSTEM& cavity = *project.GetCavity(c);
    CVmUnfixVecFunc* ac = process.FindAC(cavity.name);
    const CVmUnfixVecFunc* refAc = reference.FindAC(cavity.name);
    if (!ac || band >= ac->GetDataCount() || !(cavity.area > 0.0)) return;
    const auto refRow = [&](int row) {
        const int at = refAc ? refAc->GetIndex(ac->GetSubsystem(row)) : -1;
        // NaN marks a row with no reference value; NaN compares unequal to everything, so such a
        // row counts as differing below.
        return at >= 0 && band < refAc->GetDataCount() ? refAc->DataValue(band, at) : std::nan("");
    };
    // Exact equality: when the reference's own absorption is used, every row that has a reference
    // value is put back to that value.
    if (used == Cell(reference.FindAlpha(), band, c)) {
        for (int row = 0; row < ac->GetSubsystemCount(); ++row)
            if (std::isfinite(refRow(row))) ac->DataValue(band, row) = refRow(row);
        return;
    }
    double same = 0.0, differs = 0.0;
    for (int row = 0; row < ac->GetSubsystemCount(); ++row) {
        const double a = ac->DataValue(band, row);
        const TAG_SUBSYSTEM* plate = a > 0.0 ? project.FindSubsystem(ac->GetSubsystem(row), SUBSYSTEM_PLATE) : nullptr;
        if (!plate) continue;
        (a == refRow(row) ? same : differs) += plate->area * a / cavity.area;
    }
    const bool onChanged = differs > 0.0 && used > same;
    // For example, with a cavity area of 10, a row of area 4 at 0.5 equal to the reference gives
    // same 0.2, and a row of area 6 at 0.2 that differs gives differs 0.12. For used 0.3, k = (0.3
    // - 0.2) / 0.12 ≈ 0.833, the differing row becomes 0.1667, and the mean is 0.3.
    const double k = onChanged ? (used - same) / differs : before > 0.0 ? used / before : 1.0;
    for (int row = 0; row < ac->GetSubsystemCount(); ++row) {
        const double a = ac->DataValue(band, row);
        // When used does not exceed what the unchanged rows already give, all positive rows are
        // scaled by used/before instead.
        if (a > 0.0 && (!onChanged || a != refRow(row))) ac->DataValue(band, row) = a * k;
    }
}

}  // namespace

int HbxModelServers::UpdateModelAlpha(CTRELVACalc& engine, int b, CProcess& process, CProcess& reference)
{
    const CVmUnfixVecFunc* ap = process.FindAlpha();
    const CVmUnfixVecFunc* ar = reference.FindAlpha();
    int changed = 0;
    for (int c = 0; c < engine.project->GetCavityCount(); ++c) {
        const double r = Cell(ar, b, c), p = Cell(ap, b, c);
        // Skips cavities with a missing or zero absorption in either case, and ratios too close to
        // 1 to matter.
        if (!(r > 0.0) || !(p > 0.0) || !RatioMatters(p / r)) continue;
        const TAG_SUBSYSTEM& cavity = *engine.project->GetCavity(c);
        // A fall of absorption that would leave the cavity creating energy
        // is made only down to the edge; the case shows what is made.
        double ratio = EdgeFactor(engine, b, cavity, p / r);
        // 0 means a cancel or a failed read: the cavity is left alone.
        if (!(ratio > 0.0)) continue;
        if (ratio != p / r) {
            // An edge factor too close to 1 is made exactly 1, so the models are not touched and
            // the case shows the reference's absorption.
            if (!RatioMatters(ratio)) ratio = 1.0;
            if (RecordsEdge(engine, process)) {
                // The case shows reference × factor. For example, a reference of 0.4 asked down to
                // 0.1 with an edge factor of 0.5 shows 0.2.
                WriteBackAlpha(*engine.project, process, reference, b, c, r * ratio);
                EdgeNote note;
                note.kind = EdgeNote::Kind::Absorption;
                note.frequency = engine.project->GetFrequency(b);
                note.item = cavity.name;
                note.asked = p;
                note.used = r * ratio;
                AddNote(engine, std::move(note));
            }
            if (ratio == 1.0) continue;
        }
        // The absorption change goes into the models as a damping scale of the cavity by the same
        // ratio.
        changed |= ForEachManager(engine, [&](CHBXManager& m) { return m.ScaleDLF(b, cavity, ratio); });
    }
    return changed;
}

int HbxModelServers::UpdateModelLeak(CTRELVACalc& engine, int b, CProcess& process, CProcess& reference, bool margin)
{
    CTRELVAProject& project = *engine.project;
    const CVmUnfixVecFunc* wr = reference.FindLeakWidth();
    const CVmUnfixVecFunc* wp = process.FindLeakWidth();
    // Widths are pushed whatever the leak setting: excluding the leaks stops
    // the optimiser moving them, it does not undo the widths a case inherited,
    // which it shows and keeps.
    if (!wr) return 0;
    int changed = 0;
    for (int l = 0; l < project.GetLeakCount(); ++l) {
        const double r = Cell(wr, b, l), p = Cell(wp, b, l);
        if (!(r > 0.0) || !(p > 0.0) || !RatioMatters(p / r)) continue;
        const TAG_LEAK& leak = *project.GetLeak(l);
        const TAG_CAVITYFACE* face = project.FindCavityFace(leak.plate);
        // A leak whose plate has no face, or whose face has a cavity on one side only, is skipped.
        if (!face || face->cavity < 0 || face->cavity2 < 0) continue;
        const TAG_SUBSYSTEM& a = *project.GetCavity(face->cavity);
        const TAG_SUBSYSTEM& c = *project.GetCavity(face->cavity2);
        TakeCapped(managers_, project, b);
        const int ok = ForEachManager(engine, [&](CHBXManager& m) {
            // The leak's coupling is adjusted in both directions, a to c and c to a, and both must
            // succeed in each manager.
            return m.AdjustLeak(b, leak, a, c, r, p, margin) && m.AdjustLeak(b, leak, c, a, r, p, margin);
        });
        // A cancel or a failing manager does not stop later leaks.
        changed |= ok;
        const std::vector<std::string> capped = TakeCapped(managers_, project, b);
        if (ok && !capped.empty() && IsManual(process) && RecordsEdge(engine, process)) {
            EdgeNote note;
            note.kind = EdgeNote::Kind::LeakWidth;
            note.frequency = project.GetFrequency(b);
            note.item = GetLeakDisplayName(leak, &project);
            note.asked = p;
            note.subsystems = capped;
            AddNote(engine, std::move(note));
        }
    }
    return changed;
}

int HbxModelServers::UpdateModelStTl(CTRELVACalc& engine, int b, CProcess& process, CProcess& reference)
{
    CTRELVAProject& project = *engine.project;
    int changed = 0;
    for (int q = 0; q < project.GetPlateCount(); ++q) {
        const TAG_SUBSYSTEM& source = *project.GetPlate(q);
        // Only input plates carry the plate GCLF functions that are compared.
        if (!source.inputFlag) continue;
        const CVmUnfixVecFunc* gr = reference.FindSipPlateGCLF(source.name);
        const CVmUnfixVecFunc* gp = process.FindSipPlateGCLF(source.name);
        if (!gr || !gp) continue;
        for (int r = 0; r < project.GetPlateCount(); ++r) {
            const double vr = Cell(gr, b, r), vp = Cell(gp, b, r);
            if (!(vr > 0.0) || !RatioMatters(vp / vr)) continue;
            const TAG_SUBSYSTEM& plate = *project.GetPlate(r);
            // The reference-to-case ratio of a source plate's GCLF towards each plate scales the
            // junction CLF from the source plate to that plate in every model.
            changed |= ForEachManager(engine, [&](CHBXManager& m) { return m.ScaleJunctionCLF(b, source, plate, vp / vr); });
        }
    }
    return changed;
}

int HbxModelServers::UpdateModelDlf(CTRELVACalc& engine, int b, CProcess& process, CProcess& reference)
{
    const CVmUnfixVecFunc* ir = reference.FindPlateIDLF();
    const CVmUnfixVecFunc* tr = reference.FindPlateTDLF();
    CVmUnfixVecFunc* ip = process.FindPlateIDLF();
    CVmUnfixVecFunc* tp = process.FindPlateTDLF();
    // Without the reference's IDLF and TDLF nothing is pushed, while the case's own functions may
    // be missing.
    if (!ir || !tr) return 0;
    int changed = 0;
    for (int q = 0; q < engine.project->GetPlateCount(); ++q) {
        const double r = Cell(ir, b, q);
        if (!(r > 0.0)) continue;
        // The case's IDLF over the reference's. A missing case value reads as 0, so the ratio is
        // 0, which is the "none at all" fall that EdgeFactor limits.
        const double asked = Cell(ip, b, q) / r;
        if (!RatioMatters(asked)) continue;
        const TAG_SUBSYSTEM& plate = *engine.project->GetPlate(q);
        // A fall of damping (or none at all) that would leave the plate
        // creating energy is made only down to the edge; the case shows what
        // is made.
        double ratio = EdgeFactor(engine, b, plate, asked);
        if (!(ratio > 0.0)) continue;
        if (ratio != asked) {
            if (!RatioMatters(ratio)) ratio = 1.0;
            if (RecordsEdge(engine, process)) {
                // The IDLF shows reference × factor. For example, a reference of 0.01 with the
                // case asking 0.002 and an edge factor of 0.5 shows 0.005.
                if (ip && b < ip->GetDataCount() && q < ip->GetSubsystemCount()) ip->DataValue(b, q) = r * ratio;
                if (tp && b < tp->GetDataCount() && q < tp->GetSubsystemCount())
                    tp->DataValue(b, q) = Cell(tr, b, q) * ratio;
                EdgeNote note;
                note.kind = EdgeNote::Kind::Damping;
                note.frequency = engine.project->GetFrequency(b);
                note.item = plate.name;
                // asked × r gives back the case's own IDLF value for the note.
                note.asked = asked * r;
                note.used = r * ratio;
                AddNote(engine, std::move(note));
            }
            if (ratio == 1.0) continue;
        }
        // A cancel or a failing manager leaves this plate's TDLF as it is and goes on to the next
        // plate.
        if (!ForEachManager(engine, [&](CHBXManager& m) { return m.ScaleDLF(b, plate, ratio); })) continue;
        changed = 1;
        // Every damping change the models take is mirrored in the TDLF as the reference's TDLF ×
        // factor, whether or not the edge limited it.
        if (tp && b < tp->GetDataCount() && q < tp->GetSubsystemCount()) tp->DataValue(b, q) = Cell(tr, b, q) * ratio;
    }
    return changed;
}

}  // namespace calc
