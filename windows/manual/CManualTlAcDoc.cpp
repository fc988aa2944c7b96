/*
 * Holds and edits the curves of the manual TL/AC editor for five process slots. For each slot it
 * keeps pointers to the process's TL, absorption, IL and leak-width functions. It also keeps its
 * own ST(In)-TL and panel-dissipation curves, which it derives with the calculation engine. Each
 * editor kind reads a band through GetValue and writes one through SetValue. Writes go only to the
 * current slot, and only while IsEditable holds. Averaged kinds reach a target by scaling or
 * shifting the member columns beneath the average. Each change calls AfterEdit. Per-kind undo
 * stacks hold duplicated functions or columns, and they are cleared on every new selection.
 * Calculate runs the engine on the case and saves; Apply marks the case calculated and saves.
 */
#include "windows/manual/CManualTlAcDoc.h"

#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ProjectRecords.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"
#include "windows/base/ResultCurves.h"

#include <algorithm>
#include <cmath>

namespace {

// Each band is averaged with its neighbours over a window of three bands, through
// CGfxCalc::MovingAverage.
constexpr int kSmoothingWindow = 3;
// Logarithmic smoothing never takes the logarithm of anything at or below this.
constexpr double kLogFloor = 1e-20;
// An IL target closer than this to the current average changes nothing.
constexpr double kIlStep = 0.01;

// The functions an undo snapshot holds copies of.
enum UndoTargetId { U_AC, U_ALPHA, U_TL, U_IL, U_LEAK, U_STTL_CURVE, U_COUPLING, U_PANEL_CURVE, U_IDLF };

// Sets the flag for the lifetime of the scope (a calculation or an IL
// computation that pumps events).
class BusyScope {
public:
    // While the flag is set, IsEditable and CanCloseFrame refuse, and LoadFunctions starts no
    // further IL computation. The destructor clears the flag on every way out of the scope,
    // exceptions included.
    explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag_;
};

// Both overloads return nullopt for a null function or an out-of-range band or column, so callers
// test one optional instead of the bounds. For example, a band equal to GetDataCount() gives
// nullopt.
std::optional<double> At(const CVmVecFunc* f, int band, int column)
{
    if (!f || band < 0 || band >= f->GetDataCount() || column < 0 || column >= f->GetSubsystemCount())
        return std::nullopt;
    return f->DataValue(band, column);
}

std::optional<double> At(const CVmFunc* f, int band)
{
    if (!f || band < 0 || band >= f->GetDataCount()) return std::nullopt;
    return f->DataValue(band);
}

}  // namespace

// Binds only to a current case of the manual TL or manual IL kind. Its number is kept so that
// IsEditable can check later that the address still belongs to that case.
CManualTlAcDoc::CManualTlAcDoc()
{
    CProcess* current = processes[PROC_CURRENT];
    if (current && (current->GetKind() == ET_PROCESS_MANUAL_TL || current->GetKind() == ET_PROCESS_MANUAL_IL)) {
        manual_ = current;
        manualNumber_ = current->GetNumber();
    }
    LoadFunctions();
}

CManualTlAcDoc::~CManualTlAcDoc() = default;

// Returns null when there is no application or no main document. Callers then skip marking or
// saving.
CTRELVADoc* CManualTlAcDoc::MainDocument()
{
    CTRELVAApp* app = CTRELVAApp::Get();
    return app ? app->GetMainDocument() : nullptr;
}

int CManualTlAcDoc::BandCount() const { return project ? project->GetBandCount() : 0; }

// Edits need a bound case that is still in the current slot and still found by its number. The
// document must not be busy, and the case not yet calculated, so a case that Apply has marked
// calculated takes no more edits.
bool CManualTlAcDoc::IsEditable() const
{
    if (!manual_ || !project || busy_ || processes[PROC_CURRENT] != manual_) return false;
    // The case may have been deleted and another made at its address.
    if (project->FindProcessById(static_cast<unsigned>(manualNumber_)) != manual_) return false;
    return !manual_->IsCalculated();
}

bool CManualTlAcDoc::IsBoundToCase(const CProcess& doomed) const
{
    // Looked up by number below the doomed case: the edited case itself is
    // never touched, should it be gone already.
    return manual_ && project && project->FindProcessById(static_cast<unsigned>(manualNumber_), &doomed) == manual_;
}

// Every setter gets its target through this function, so the Base and parent slots are never
// written.
CProcess* CManualTlAcDoc::Edited(int slot) const
{
    return slot == PROC_CURRENT && IsEditable() ? processes[PROC_CURRENT] : nullptr;
}

// ---- reload -----------------------------------------------------------------

void CManualTlAcDoc::RefreshData()
{
    // LoadFunctions runs after the base refresh, so the pointers it takes come from the processes
    // as they now stand.
    CTRELVADataDoc::RefreshData();
    LoadFunctions();
}

void CManualTlAcDoc::LoadFunctions()
{
    const TAG_SUBSYSTEM* cavity = project ? project->GetCavity(cavity_) : nullptr;
    for (int k = 0; k < 5; ++k) {
        CProcess* p = processes[k];
        if (!p) {
            // The process may be gone: nothing of it is kept.
            tl_[k] = ac_[k] = il_[k] = leakWidth_[k] = nullptr;
            continue;
        }
        tl_[k] = p->FindTL();
        ac_[k] = cavity ? p->FindAC(cavity->name) : nullptr;
        il_[k] = cavity ? p->FindIL(cavity->name) : nullptr;
        // An IL the process lacks is computed through the project manager. The busy_ test stops a
        // reload that runs while events are pumped from starting a second computation.
        if (cavity && !il_[k] && !busy_) {
            // Computing a missing IL pumps events under the progress window.
            BusyScope busy(busy_);
            CProjectManager manager(project);
            il_[k] = manager.GetOrCalcIL(*p, cavity->name);
        }
        leakWidth_[k] = p->FindLeakWidth();
    }
    // members_ keeps the group's plates that the current AC function has a column for, together
    // with their areas. totalArea_ is the sum of those areas and divides both averages. For
    // example, plates of 2 and 3 m² give 5.
    members_.clear();
    memberAreas_.clear();
    totalArea_ = 0.0;
    const TAG_PARTSGROUP* group = project ? project->GetPart(group_) : nullptr;
    const CVmUnfixVecFunc* ac = ac_[PROC_CURRENT];
    // With no group or no current AC, members_ stays empty and totalArea_ stays 0. Both averages
    // then return nullopt.
    if (!group || !ac) return;
    for (int plate : group->plates) {
        const TAG_SUBSYSTEM* record = project->GetPlate(plate);
        if (!record || ac->GetIndex(record->name) < 0) continue;
        members_.push_back(plate);
        memberAreas_.push_back(record->area);
        totalArea_ += record->area;
    }
}

std::vector<int> CManualTlAcDoc::MemberColumns(const CVmUnfixVecFunc& f) const
{
    // Every function is asked by name: the slots' functions need not list
    // the plates in the same order.
    std::vector<int> columns;
    // A plate that f lacks gives -1 here. Both averages then return nullopt instead of reading
    // another plate's column.
    for (int plate : members_) columns.push_back(f.GetIndex(project->GetPlate(plate)->name));
    return columns;
}

// ---- selection --------------------------------------------------------------

void CManualTlAcDoc::SelectPartsGroup(int group)
{
    // Undo snapshots were taken for the old selection, so they are dropped. connected_ and both
    // derived curves are formed again for the new group.
    group_ = group;
    ClearUndo();
    connected_.clear();
    if (project && project->GetPart(group)) {
        CProjectManager manager(project);
        manager.GetConnectedPlatesOfGroup(group, connected_);
    }
    RecalcStTl();
    RecalcPanelDissipation();
}

void CManualTlAcDoc::SelectCavity(int cavity)
{
    cavity_ = cavity;
    ClearUndo();
}

void CManualTlAcDoc::SelectLeak(int leak)
{
    leak_ = leak;
    ClearUndo();
}

void CManualTlAcDoc::SelectPanel(int plate)
{
    panel_ = plate;
    ClearUndo();
    // The panel changes the ST(In)-TL curve only. Panel dissipation depends on the group alone.
    RecalcStTl();
}

bool CManualTlAcDoc::IsPanelSubsystem(int plate) const
{
    // ST(In)-TL is shown only for a panel among the plates connected to the selected group.
    for (int c : connected_)
        if (c == plate) return true;
    return false;
}

// ---- values by kind ---------------------------------------------------------

bool CManualTlAcDoc::IsKindShown(int kind) const
{
    const bool group = project && project->GetPart(group_);
    const bool cavity = project && project->GetCavity(cavity_);
    const bool plate = project && project->GetPlate(panel_);
    switch (kind) {
    case MANUAL_AC:
    case MANUAL_IL: return group && cavity;
    case MANUAL_TL:
    case MANUAL_PANEL: return group;
    case MANUAL_LEAK: return project && project->GetLeak(leak_);
    case MANUAL_STTL: return group && plate && IsPanelSubsystem(panel_);
    case MANUAL_SIP: return plate;
    default: return false;
    }
}

CManualTlAcDoc::Value CManualTlAcDoc::GetValue(int kind, int slot, int band) const
{
    // Any slot can be read, but nothing comes back when Slot refuses the slot or the kind's
    // selection is missing.
    if (!Slot(slot) || !IsKindShown(kind)) return std::nullopt;
    switch (kind) {
    case MANUAL_AC: return GetACAverage(slot, band);
    case MANUAL_TL: return At(tl_[slot], band, group_);
    case MANUAL_IL: return GetILAverage(slot, band);
    case MANUAL_LEAK: {
        const CVmUnfixVecFunc* f = leakWidth_[slot];
        // The leak's column is looked up in the slot's own function. A negative column makes At
        // return nullopt.
        return At(f, band, windows::LeakWidthColumn(f, project, leak_));
    }
    case MANUAL_STTL: return At(stTl_[slot].get(), band);
    case MANUAL_PANEL: return At(panelCurve_[slot].get(), band);
    case MANUAL_SIP: return At(GetPlateIdlf(slot), band, panel_);
    default: return std::nullopt;
    }
}

bool CManualTlAcDoc::SetValue(int kind, int band, double value)
{
    // Every kind writes the current slot. Each setter refuses through Edited when the case is not
    // editable.
    switch (kind) {
    case MANUAL_AC: return SetACAverage(PROC_CURRENT, band, value);
    case MANUAL_TL: return SetTlValue(PROC_CURRENT, band, value);
    case MANUAL_IL: return SetILAverage(PROC_CURRENT, band, value);
    case MANUAL_LEAK: return SetLeakValue(PROC_CURRENT, band, value);
    case MANUAL_STTL: return SetStTlValue(PROC_CURRENT, band, value);
    case MANUAL_PANEL: return SetPanelValue(PROC_CURRENT, band, value);
    case MANUAL_SIP: return SetSipValue(PROC_CURRENT, band, value);
    default: return false;
    }
}

CVmUnfixVecFunc* CManualTlAcDoc::GetPlateIdlf(int slot) const
{
    return Slot(slot) ? processes[slot]->FindPlateIDLF() : nullptr;
}

// ---- absorption -------------------------------------------------------------

CManualTlAcDoc::Value CManualTlAcDoc::GetACAverage(int slot, int band) const
{
    // The result is the area-weighted mean of the members' absorption. For example, 0.1 on 2 m²
    // and 0.4 on 3 m² give (0.2 + 1.2) / 5 = 0.28.
    const CVmUnfixVecFunc* ac = Slot(slot) ? ac_[slot] : nullptr;
    if (!ac || !(totalArea_ > 0.0) || band < 0 || band >= ac->GetDataCount()) return std::nullopt;
    const std::vector<int> columns = MemberColumns(*ac);
    double sum = 0.0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] < 0) return std::nullopt;
        sum += ac->DataValue(band, columns[i]) * memberAreas_[i];
    }
    return sum / totalArea_;
}

// Unlike GetACAverage, this covers every column of the function that has a positive value and
// names a plate, and divides by the cavity's area. For example, a weighted sum of 1.4 in a 10 m²
// cavity gives 0.14.
double CManualTlAcDoc::GetAreaWeightedValue(int band, const CVmUnfixVecFunc& ac) const
{
    const TAG_SUBSYSTEM* cavity = project ? project->GetCavity(cavity_) : nullptr;
    if (!cavity || !(cavity->area > 0.0) || band < 0 || band >= ac.GetDataCount()) return 0.0;
    double sum = 0.0;
    for (int c = 0; c < ac.GetSubsystemCount(); ++c) {
        const double value = ac.DataValue(band, c);
        const TAG_SUBSYSTEM* plate = value > 0.0 ? project->FindSubsystem(ac.GetSubsystem(c), SUBSYSTEM_PLATE) : nullptr;
        if (plate) sum += value * plate->area;
    }
    return sum / cavity->area;
}

bool CManualTlAcDoc::SetACAverage(int slot, int band, double value)
{
    CProcess* process = Edited(slot);
    CVmUnfixVecFunc* ac = process ? ac_[slot] : nullptr;
    if (!ac || !std::isfinite(value)) return false;
    const Value current = GetACAverage(slot, band);
    // A band without absorption cannot be scaled to a target.
    if (!current || !(*current > 0.0)) return false;
    // Scaling every member by one ratio scales the average by the same ratio. A target of 0.35
    // from 0.28 gives 1.25, so 0.1 becomes 0.125 and 0.4 becomes 0.5, and (0.25 + 1.5) / 5 = 0.35.
    const double ratio = value / *current;
    if (!std::isfinite(ratio) || !(ratio > 0.0)) return false;
    for (int column : MemberColumns(*ac)) ac->DataValue(band, column) *= ratio;
    // The cavity's alpha column is formed again from the scaled AC. PushUndo snapshots that column
    // together with the AC.
    CVmUnfixVecFunc* alpha = process->FindAlpha();
    if (alpha && cavity_ < alpha->GetSubsystemCount() && band < alpha->GetDataCount())
        alpha->DataValue(band, cavity_) = GetAreaWeightedValue(band, *ac);
    AfterEdit();
    return true;
}

// ---- insertion loss ---------------------------------------------------------

CManualTlAcDoc::Value CManualTlAcDoc::GetILAverage(int slot, int band) const
{
    const CVmUnfixVecFunc* il = Slot(slot) ? il_[slot] : nullptr;
    if (!il || !(totalArea_ > 0.0) || band < 0 || band >= il->GetDataCount()) return std::nullopt;
    const std::vector<int> columns = MemberColumns(*il);
    double sum = 0.0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] < 0) return std::nullopt;
        // Each IL becomes a transmitted energy fraction, is weighted by area and is turned back
        // into dB. For example, 10 dB on 2 m² and 20 dB on 3 m² give 0.23 / 5 = 0.046, which is
        // about 13.4 dB.
        sum += std::pow(10.0, -il->DataValue(band, columns[i]) / 10.0) * memberAreas_[i];
    }
    const double mean = sum / totalArea_;
    if (!(mean > 0.0) || !std::isfinite(mean)) return std::nullopt;
    return -10.0 * std::log10(mean);
}

bool CManualTlAcDoc::SetILAverage(int slot, int band, double value)
{
    CVmUnfixVecFunc* il = Edited(slot) ? il_[slot] : nullptr;
    if (!il || !std::isfinite(value)) return false;
    const Value current = GetILAverage(slot, band);
    if (!current) return false;
    // Shifting every member by d dB moves the energetic average by exactly d.
    const double d = value - *current;
    // A shift under 0.01 dB returns false, so a smoothing pass does not count that band as
    // changed.
    if (std::abs(d) < kIlStep) return false;
    // For example, a target of 15.4 from 13.4 gives d = 2, so the members become 12 and 22 dB.
    for (int column : MemberColumns(*il)) il->DataValue(band, column) += d;
    AfterEdit();
    return true;
}

// ---- TL, leak width, ST(In) dissipation ------------------------------------

bool CManualTlAcDoc::SetTlValue(int slot, int band, double value)
{
    CProcess* process = Edited(slot);
    CVmUnfixVecFunc* tl = process ? process->FindTL() : nullptr;
    // TL is stored directly in the group's column, with no averaging. At checks both band and
    // column.
    if (!std::isfinite(value) || !At(tl, band, group_)) return false;
    tl->DataValue(band, group_) = value;
    AfterEdit();
    return true;
}

bool CManualTlAcDoc::SetLeakValue(int slot, int band, double value)
{
    CProcess* process = Edited(slot);
    CVmUnfixVecFunc* f = process ? process->FindLeakWidth() : nullptr;
    // Widths must be finite and not negative. A missing leak column refuses the store.
    if (!f || !std::isfinite(value) || value < 0.0) return false;
    const int column = windows::LeakWidthColumn(f, project, leak_);
    if (!At(f, band, column)) return false;
    f->DataValue(band, column) = value;
    AfterEdit();
    return true;
}

bool CManualTlAcDoc::SetSipValue(int slot, int band, double value)
{
    CVmUnfixVecFunc* idlf = Edited(slot) ? GetPlateIdlf(slot) : nullptr;
    // The panel's damping must be finite and not negative, and the panel must have a column in the
    // slot's function.
    if (!std::isfinite(value) || value < 0.0 || !At(idlf, band, panel_)) return false;
    idlf->DataValue(band, panel_) = value;
    AfterEdit();
    return true;
}

// ---- ST(In)-panel TL and panel dissipation ---------------------------------

void CManualTlAcDoc::RecalcStTl()
{
    // Without a group and a panel, the curves keep whatever they last held.
    if (!project || !project->GetPart(group_) || !project->GetPlate(panel_)) return;
    CTRELVACalc engine(project);
    std::vector<double> values;
    for (int k = 0; k < 5; ++k) {
        if (!processes[k]) continue;
        // Each curve is made once, with the band frequencies as its index, and then overwritten.
        // Bands beyond the engine's values keep their old values.
        engine.CalcStTl(values, processes[k], group_, panel_);
        if (!stTl_[k]) {
            stTl_[k] = std::make_unique<CVmFunc>(std::string(), BandCount());
            for (int b = 0; b < BandCount(); ++b) stTl_[k]->SetDataIndex(b, project->GetFrequency(b));
        }
        for (int b = 0; b < static_cast<int>(values.size()) && b < stTl_[k]->GetDataCount(); ++b)
            stTl_[k]->DataValue(b) = values[static_cast<std::size_t>(b)];
    }
}

void CManualTlAcDoc::RecalcPanelDissipation()
{
    const TAG_PARTSGROUP* group = project ? project->GetPart(group_) : nullptr;
    if (!group) return;
    CTRELVACalc engine(project);
    std::vector<double> values;
    for (int k = 0; k < 5; ++k) {
        const CVmUnfixVecFunc* idlf = processes[k] ? processes[k]->FindPlateIDLF() : nullptr;
        if (!idlf) continue;
        // The group's plates are averaged from each slot's damping function. A slot with no such
        // function keeps its old curve.
        engine.GetWeightedAverage(values, group->plates, idlf);
        if (!panelCurve_[k]) {
            panelCurve_[k] = std::make_unique<CVmFunc>(std::string(), BandCount());
            for (int b = 0; b < BandCount(); ++b) panelCurve_[k]->SetDataIndex(b, project->GetFrequency(b));
        }
        for (int b = 0; b < static_cast<int>(values.size()) && b < panelCurve_[k]->GetDataCount(); ++b)
            panelCurve_[k]->DataValue(b) = values[static_cast<std::size_t>(b)];
    }
}

bool CManualTlAcDoc::SetStTlValue(int slot, int band, double value)
{
    CProcess* process = Edited(slot);
    const TAG_SUBSYSTEM* plate = project ? project->GetPlate(panel_) : nullptr;
    if (!process || !plate || !project->GetPart(group_)) return false;
    CVmUnfixVecFunc* coupling = process->FindSipPlateGCLF(plate->name);
    // The curve is null until RecalcStTl has run with both a group and a panel.
    CVmFunc* curve = stTl_[slot].get();
    return coupling && curve && StoreStTlRatio(*curve, *coupling, band, value);
}

bool CManualTlAcDoc::StoreStTlRatio(CVmFunc& curve, CVmUnfixVecFunc& coupling, int band, double value)
{
    const Value current = At(&curve, band);
    // 0 marks a value that could not be formed: there is nothing to scale.
    if (!current || *current == 0.0 || !std::isfinite(*current) || !std::isfinite(value)) return false;
    // Raising the TL by d dB divides the coupling loss factors by 10^(d/10).
    const double factor = std::pow(10.0, -(value - *current) / 10.0);
    if (!std::isfinite(factor) || !(factor > 0.0) || band >= coupling.GetDataCount()) return false;
    // Only group members that have a column in the coupling function are scaled.
    for (int m : project->GetPart(group_)->plates)
        if (m >= 0 && m < coupling.GetSubsystemCount()) coupling.DataValue(band, m) *= factor;
    // The curve takes the target directly, so the next edit scales from it. Calculate forms it
    // again from the solved case.
    curve.DataValue(band) = value;
    AfterEdit();
    return true;
}

bool CManualTlAcDoc::SetPanelValue(int slot, int band, double value)
{
    CProcess* process = Edited(slot);
    if (!process || !project->GetPart(group_)) return false;
    CVmUnfixVecFunc* idlf = process->FindPlateIDLF();
    CVmFunc* curve = panelCurve_[slot].get();
    return idlf && curve && StorePanelRatio(*curve, *idlf, band, value);
}

bool CManualTlAcDoc::StorePanelRatio(CVmFunc& curve, CVmUnfixVecFunc& idlf, int band, double value)
{
    const Value current = At(&curve, band);
    if (!current || !(*current > 0.0) || !std::isfinite(value)) return false;
    // For example, a panel average of 2e-3 raised to 3e-3 multiplies each member's damping by 1.5.
    const double factor = value / *current;
    if (!std::isfinite(factor) || !(factor > 0.0) || band >= idlf.GetDataCount()) return false;
    for (int m : project->GetPart(group_)->plates)
        if (m >= 0 && m < idlf.GetSubsystemCount()) idlf.DataValue(band, m) *= factor;
    curve.DataValue(band) = value;
    AfterEdit();
    return true;
}

// ---- smoothing ----------------------------------------------------------------

namespace {

// A smoothed value this close to the one it replaces is the same value: the
// average of equal values may differ from them in the last digit.
bool SameValue(double a, double b) { return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b)); }

}  // namespace

// Every band is read first, so one missing value aborts before anything is written. Only bands the
// average actually moves are set, and a refused set does not count as a change.
bool CManualTlAcDoc::SmoothLinear(int bands, const std::function<Value(int)>& get,
                                  const std::function<bool(int, double)>& set)
{
    std::vector<double> buffer;
    for (int b = 0; b < bands; ++b) {
        const Value v = get(b);
        if (!v) return false;  // a curve with a hole is left alone
        buffer.push_back(*v);
    }
    const std::vector<double> before = buffer;
    CGfxCalc::MovingAverage(buffer.data(), bands, kSmoothingWindow);
    bool changed = false;
    for (int b = 0; b < bands; ++b) {
        const auto k = static_cast<std::size_t>(b);
        // set comes first, so every band is written even after an earlier one changed.
        if (!SameValue(buffer[k], before[k])) changed = set(b, buffer[k]) || changed;
    }
    return changed;
}

// The logarithms are averaged, and 10 to the result is stored. A value at or below 1e-20 is
// floored first, so a zero band between zero neighbours is never written.
bool CManualTlAcDoc::SmoothLog(int bands, const std::function<Value(int)>& get,
                               const std::function<bool(int, double)>& set)
{
    return SmoothLinear(
        bands,
        [&](int b) -> Value {
            const Value v = get(b);
            if (!v) return std::nullopt;
            return std::log10(*v > kLogFloor ? *v : kLogFloor);
        },
        [&](int b, double v) { return set(b, std::pow(10.0, v)); });
}

// Absorption, TL, IL and ST(In)-TL are averaged directly. Widths and loss factors, which span
// decades, are averaged as logarithms.
bool CManualTlAcDoc::SmoothKind(int kind)
{
    if (!IsKindShown(kind)) return false;
    const int bands = BandCount();
    const auto get = [this, kind](int b) { return GetValue(kind, PROC_CURRENT, b); };
    const auto set = [this, kind](int b, double v) { return SetValue(kind, b, v); };
    switch (kind) {
    case MANUAL_AC:
    case MANUAL_TL:
    case MANUAL_IL:
    case MANUAL_STTL: return SmoothLinear(bands, get, set);
    case MANUAL_LEAK:
    case MANUAL_PANEL:
    case MANUAL_SIP: return SmoothLog(bands, get, set);
    default: return false;
    }
}

void CManualTlAcDoc::ApplyMovingAverage(int kind)
{
    if (kind < 0 || kind >= MANUAL_KIND_COUNT || !IsEditable()) return;
    // The snapshot comes first because SetValue writes band by band. It is dropped again when
    // nothing changed, so the undo count does not grow.
    PushUndo(kind);
    // A curve the average leaves as it is keeps the case's results valid.
    if (!SmoothKind(kind)) {
        DropUndo(kind);
        return;
    }
    AfterEdit();
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

// ---- undo ---------------------------------------------------------------------

CVmFuncElement* CManualTlAcDoc::UndoTarget(int target) const
{
    // The live functions are looked up again on each call, so a snapshot is restored into whatever
    // the case holds now. The coupling target follows the current panel.
    CProcess* p = processes[PROC_CURRENT];
    if (!p) return nullptr;
    const TAG_SUBSYSTEM* plate = project ? project->GetPlate(panel_) : nullptr;
    switch (target) {
    case U_AC: return ac_[PROC_CURRENT];
    case U_ALPHA: return p->FindAlpha();
    case U_TL: return p->FindTL();
    case U_IL: return il_[PROC_CURRENT];
    case U_LEAK: return p->FindLeakWidth();
    case U_STTL_CURVE: return stTl_[PROC_CURRENT].get();
    case U_COUPLING: return plate ? p->FindSipPlateGCLF(plate->name) : nullptr;
    case U_PANEL_CURVE: return panelCurve_[PROC_CURRENT].get();
    case U_IDLF: return p->FindPlateIDLF();
    default: return nullptr;
    }
}

void CManualTlAcDoc::PushUndo(int kind)
{
    if (kind < 0 || kind >= MANUAL_KIND_COUNT) return;
    // What each kind changes: whole functions (-1), or one value column
    // where other kinds share the function (a cavity's absorption, a group's
    // TL row, a leak's widths, a plate's damping).
    std::vector<std::pair<int, int>> parts;
    switch (kind) {
    case MANUAL_AC: parts = {{U_AC, -1}, {U_ALPHA, cavity_}}; break;
    case MANUAL_TL: parts = {{U_TL, group_}}; break;
    case MANUAL_IL: parts = {{U_IL, -1}}; break;
    case MANUAL_LEAK: {
        const CVmUnfixVecFunc* f = processes[PROC_CURRENT] ? processes[PROC_CURRENT]->FindLeakWidth() : nullptr;
        // With no leak column, parts stays empty and an empty snapshot is pushed. Undoing it
        // restores nothing.
        if (const int column = windows::LeakWidthColumn(f, project, leak_); column >= 0) parts = {{U_LEAK, column}};
        break;
    }
    case MANUAL_STTL: parts = {{U_STTL_CURVE, -1}, {U_COUPLING, -1}}; break;
    case MANUAL_PANEL:
        parts = {{U_PANEL_CURVE, -1}};
        if (const TAG_PARTSGROUP* group = project ? project->GetPart(group_) : nullptr)
            for (int m : group->plates) parts.emplace_back(U_IDLF, m);
        break;
    case MANUAL_SIP: parts = {{U_IDLF, panel_}}; break;
    }
    Snapshot snapshot;
    for (const auto& [target, column] : parts) {
        const CVmFuncElement* f = UndoTarget(target);
        // Only whole functions (-1) or columns within the function's value count are copied. Any
        // other entry is skipped.
        if (!f || column < -1 || column >= f->GetValueCount()) continue;
        snapshot.push_back({target, column, f->Duplicate()});
    }
    // One stack per kind. Undo takes from the back.
    undo_[static_cast<std::size_t>(kind)].push_back(std::move(snapshot));
}

void CManualTlAcDoc::DropUndo(int kind)
{
    if (kind < 0 || kind >= MANUAL_KIND_COUNT || undo_[static_cast<std::size_t>(kind)].empty()) return;
    undo_[static_cast<std::size_t>(kind)].pop_back();
}

void CManualTlAcDoc::Undo(int kind)
{
    if (kind < 0 || kind >= MANUAL_KIND_COUNT || !IsEditable()) return;
    std::vector<Snapshot>& list = undo_[static_cast<std::size_t>(kind)];
    if (list.empty()) return;
    // Copied in place: other windows keep pointers to these functions.
    for (const SnapshotItem& item : list.back()) {
        CVmFuncElement* live = UndoTarget(item.target);
        const auto* copy = dynamic_cast<const CVmFuncElement*>(item.copy.get());
        if (!live || !copy) continue;
        if (item.column < 0)
            live->CopyValuesFrom(*copy);
        else
            live->CopyValuesFrom(*copy, item.column);
    }
    list.pop_back();
    AfterEdit();
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CManualTlAcDoc::ClearUndo()
{
    // Undo is emptied for every kind at once.
    for (std::vector<Snapshot>& list : undo_) list.clear();
}

int CManualTlAcDoc::GetUndoCount(int kind) const
{
    return kind >= 0 && kind < MANUAL_KIND_COUNT ? static_cast<int>(undo_[static_cast<std::size_t>(kind)].size()) : 0;
}

void CManualTlAcDoc::AfterEdit()
{
    // The stored results no longer match the curves.
    computed_ = 0;
    // computed_ at 0 also stops CanCloseFrame from offering Apply for an earlier run.
    if (CTRELVADoc* main = MainDocument()) main->SetModifiedFlag(true);
}

// ---- calculation --------------------------------------------------------------

int CManualTlAcDoc::Calculate()
{
    // Refused while another long operation runs, and for a case that cannot be edited.
    if (!IsEditable() || shell::LongOperation::IsRunning()) return 0;
    // The case takes the project's exclude-leaks setting before the run.
    manual_->SetExcludeLeaks(project->GetExcludeLeaks());
    int ok = 0;
    {
        BusyScope busy(busy_);
        shell::LongOperation running(shell::LongOperation::What::Calculation);
        CTRELVACalc engine(project);
        ok = engine.Execute(manual_);
    }
    // The run solved the case anew (its damping among it): the curves the
    // editor derives are formed again, so the next edit scales from them.
    RecalcStTl();
    RecalcPanelDissipation();
    // After a failed run the views still refresh from whatever the case now holds before the
    // message is shown.
    if (!ok) {
        UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
        framework::MessageBoxId(2151);
        return 0;
    }
    // The results are the project's: saved now, or kept open marked modified.
    CTRELVADoc* main = MainDocument();
    if (!main) return 0;
    main->SetModifiedFlag(true);
    const bool saved = main->DoFileSave();
    // A refused save has said why; the run does not count as done, and the
    // user calculates again once the file can be written. One the user
    // cancelled (at the question about a file another program changed) keeps
    // the finished run.
    if (!saved && main->LastSaveResult() != CTRELVADoc::SaveResult::Cancelled) return 0;
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    // computed_ at 1 makes CanCloseFrame ask whether to apply the run.
    computed_ = 1;
    framework::MessageBoxId(saved ? 2152 : IDS_DONE_NOT_SAVED);
    return 1;
}

bool CManualTlAcDoc::Apply()
{
    if (!IsEditable()) return false;
    CTRELVADoc* main = MainDocument();
    if (!main) return false;
    // Marking the case calculated makes IsEditable false. The mark is taken back below when the
    // save is refused.
    manual_->SetCalculated(1);
    main->SetModifiedFlag(true);
    const bool saved = main->DoFileSave();
    // As Calculate: a refused save leaves the case unapplied and the window
    // open; one the user cancelled keeps it applied, marked modified.
    if (!saved && main->LastSaveResult() != CTRELVADoc::SaveResult::Cancelled) {
        manual_->SetCalculated(0);
        return false;
    }
    main->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
    if (!saved) framework::MessageBoxId(IDS_DONE_NOT_SAVED);
    return true;
}

bool CManualTlAcDoc::CanCloseFrame(framework::ChildFrame* frame)
{
    // A window in a calculation or IL computation cannot close. After a finished run, Yes applies
    // it and a refused Apply keeps the window open, while No closes without applying.
    if (busy_) return false;
    if (computed_ && manual_ && IsEditable() &&
        framework::MessageBoxId(2167, framework::MB_YESNO | framework::MB_ICONQUESTION) == IDYES && !Apply())
        return false;
    return CTRELVADataDoc::CanCloseFrame(frame);
}
