// Derived values of the processes' result functions: Mod(dB) and its
// spectrum, SPL energy sums, composite TL, absorption, IL and leak TL of a
// parts group with their band averages, the IL shares of a TL change and the
// TL of an IL change, and the structure-borne composites and damping
// averages. Band ranges are clipped to the project's bands; an empty range
// averages to 0 instead of dividing by zero or a negative count.

#include <algorithm>
#include <cmath>

#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/ProcessIl.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/SlitTransmission.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

// Turns a band frequency from GetFrequency into the angular frequency that the slit transmission
// and the structure-borne TL take.
constexpr double kTwoPi = 6.28318530717959;
// A level at or below this marker counts as missing: Mod differences skip it, and IL, TL and leak
// results that cannot be formed are set to it.
constexpr double kMissingLevel = -307.0;
// Marks a band as unbounded: IL limit spectra start at it and keep it where any plate's value lies
// outside the open range between the two markers.
constexpr double kUnboundedLevel = 308.0;

// The band range [lo, hi] clipped to 0..count-1; false when it is empty.
bool ClipRange(int count, int& lo, int& hi)
{
    // Example: count 10, lo -2, hi 15 gives 0..9 and true; lo 5, hi 3 returns false, so callers
    // never divide by zero or a negative band count. A count of 0 makes hi -1 and the range empty.
    lo = std::max(lo, 0);
    hi = std::min(hi, count - 1);
    return lo <= hi;
}

// Rows of a cavity function that are plates of the group, with their areas.
void MatchRows(const CTRELVAProject& project, const TAG_PARTSGROUP& group, const CVmVecFunc& f,
               std::vector<int>& rows, std::vector<double>& areas)
{
    // Both outputs are cleared first, so rows and areas stay paired index by index even when the
    // caller reuses the vectors.
    rows.clear();
    areas.clear();
    for (int plate : group.plates) {
        const TAG_SUBSYSTEM* record = project.GetPlate(plate);
        // A plate unknown to the project, or without a row of its name in the function, adds
        // neither a row nor an area.
        if (!record) continue;
        const int row = f.GetIndex(record->name);
        if (row < 0) continue;
        rows.push_back(row);
        areas.push_back(record->area);
    }
}

// Gives 0 for a null function or for any band or column outside it, so callers can index without
// bounds checks of their own.
double Cell(const CVmUnfixVecFunc* f, int band, int column)
{
    if (!f || band < 0 || band >= f->GetDataCount() || column < 0 || column >= f->GetSubsystemCount()) return 0.0;
    return f->DataValue(band, column);
}

double Sum(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v) s += x;
    return s;
}

}  // namespace

// --- Mod(dB) -------------------------------------------------------------------

double CTRELVACalc::CalcModFromBase(const std::string& cavity, CProcess* process, int lo, int hi)
{
    // The Base compared with itself is 0, so no spectra are read for it.
    if (!process || process == processes[PROC_BASE]) return 0.0;
    return CalcMod(cavity, processes[PROC_BASE], process, lo, hi);
}

double CTRELVACalc::CalcModFromParent(const std::string& cavity, CProcess* process, int lo, int hi)
{
    if (!process) return 0.0;
    // Only a parent that is itself a CProcess serves as reference; any other parent gives Mod 0.
    auto* parent = dynamic_cast<CProcess*>(process->GetParent());
    if (!parent) return 0.0;
    return CalcMod(cavity, parent, process, lo, hi);
}

// Weighted mean of the level change B - A in dB: each band's difference is weighted by the
// config's band weight over [lo, hi], then scaled by the project's and the config's normalized
// weights. Example: one config and one project of weight 1, two bands weighted 0.5 with
// differences 2 and 4 dB give 3 dB.
double CTRELVACalc::CalcMod(const std::string& cavity, CProcess* reference, CProcess* process, int lo, int hi)
{
    if (!project || !reference || !process) return 0.0;
    const CIPConfigGroup* configs = project->GetIPConfigGroup();
    const CHBXProjectGroup* hbx = project->GetHbxProjectGroup();
    double total = 0.0;
    // Configs and HBX project indices that cannot be resolved are skipped; their weight is missing
    // from the total, not renormalized away.
    for (int k = 0; configs && k < configs->GetConfigCount(); ++k) {
        const CIPConfig* config = configs->GetConfig(k);
        if (!config) continue;
        const double cw = configs->GetNormalizedWeight(k);
        for (int j = 0; j < config->GetProjectCount(); ++j) {
            const int index = config->GetProjectIndex(j);
            const auto* hp = hbx && index >= 0 && index < hbx->GetChildCount()
                                 ? dynamic_cast<const CHBXProject*>(hbx->GetChild(index))
                                 : nullptr;
            if (!hp) continue;
            const std::string seat = GetSeatLocationKeyName(*hp);
            const CVmFunc* a = reference->FindSPL(config->GetName(), seat, cavity);
            const CVmFunc* b = process->FindSPL(config->GetName(), seat, cavity);
            if (!a || !b) continue;
            double weighted = 0.0;
            const int count = std::min(a->GetDataCount(), b->GetDataCount());
            for (int i = 0; i < count; ++i) {
                const double w = config->GetNormalizedBandWeight(i, lo, hi);
                // Bands outside [lo, hi] have weight 0 and are skipped; the negated test skips a
                // NaN weight as well.
                if (!(w > 0.0)) continue;
                // A band missing in either case adds a difference of 0 while its weight still
                // counts, which pulls the mean towards 0.
                const double d =
                    a->DataValue(i) > kMissingLevel && b->DataValue(i) > kMissingLevel ? b->DataValue(i) - a->DataValue(i) : 0.0;
                weighted += d * w;
            }
            total += weighted * config->GetNormalizedProjectWeight(j) * cw;
        }
    }
    return total;
}

namespace {

// Adds (B_i - A_i) w into the spectrum where both levels are present; sizes
// the spectrum (starting at 0) and the frequencies to A's bands.
void AccumulateDiffSpectrum(const CVmFunc& a, const CVmFunc& b, double w, std::vector<double>& spectrum,
                            std::vector<double>& frequencies)
{
    // Resizing only on a size change keeps what earlier calls accumulated, so one spectrum gathers
    // every config and seat; each caller clears it before the first call.
    if (spectrum.size() != static_cast<std::size_t>(a.GetDataCount()))
        spectrum.resize(static_cast<std::size_t>(a.GetDataCount()), 0.0);
    // Overwritten by every call, so the frequencies follow the last reference function added.
    frequencies = a.GetDataIndexes();
    for (int i = 0; i < a.GetDataCount() && i < b.GetDataCount(); ++i)
        if (a.DataValue(i) > kMissingLevel && b.DataValue(i) > kMissingLevel)
            spectrum[static_cast<std::size_t>(i)] += (b.DataValue(i) - a.DataValue(i)) * w;
}

const CHBXProject* HbxProjectAt(const CTRELVAProject& project, int index)
{
    const CHBXProjectGroup* hbx = project.GetHbxProjectGroup();
    // Null for an index outside the HBX project group, a missing group or a child of another type.
    return hbx && index >= 0 && index < hbx->GetChildCount() ? dynamic_cast<const CHBXProject*>(hbx->GetChild(index))
                                                             : nullptr;
}

}  // namespace

void CTRELVACalc::GetModSpectrum(const std::string& cavity, CProcess* reference, CProcess* process,
                                 std::vector<double>& spectrum, std::vector<double>& frequencies)
{
    // Same weighting as CalcMod without band weights: each config and seat adds its weighted
    // difference band by band, giving Mod per band instead of one averaged number.
    spectrum.clear();
    frequencies.clear();
    if (!project || !reference || !process) return;
    const CIPConfigGroup* configs = project->GetIPConfigGroup();
    for (int k = 0; configs && k < configs->GetConfigCount(); ++k) {
        const CIPConfig* config = configs->GetConfig(k);
        if (!config) continue;
        const double cw = configs->GetNormalizedWeight(k);
        for (int j = 0; j < config->GetProjectCount(); ++j) {
            const CHBXProject* hp = HbxProjectAt(*project, config->GetProjectIndex(j));
            if (!hp) continue;
            const std::string seat = GetSeatLocationKeyName(*hp);
            const CVmFunc* a = reference->FindSPL(config->GetName(), seat, cavity);
            const CVmFunc* b = process->FindSPL(config->GetName(), seat, cavity);
            if (a && b) AccumulateDiffSpectrum(*a, *b, config->GetNormalizedProjectWeight(j) * cw, spectrum, frequencies);
        }
    }
}

void CTRELVACalc::GetModSpectrumOfConfig(const std::string& configName, const std::string& cavity, CProcess* reference,
                                         CProcess* process, std::vector<double>& spectrum,
                                         std::vector<double>& frequencies)
{
    // Limited to one config: only the project weights inside it apply, not the config's own
    // weight.
    spectrum.clear();
    frequencies.clear();
    const CIPConfig* config = project ? project->GetIPConfigGroup()->FindConfig(configName) : nullptr;
    if (!config || !reference || !process) return;
    for (int j = 0; j < config->GetProjectCount(); ++j) {
        const CHBXProject* hp = HbxProjectAt(*project, config->GetProjectIndex(j));
        if (!hp) continue;
        const std::string seat = GetSeatLocationKeyName(*hp);
        const CVmFunc* a = reference->FindSPL(configName, seat, cavity);
        const CVmFunc* b = process->FindSPL(configName, seat, cavity);
        if (a && b) AccumulateDiffSpectrum(*a, *b, config->GetNormalizedProjectWeight(j), spectrum, frequencies);
    }
}

void CTRELVACalc::GetModSpectrumOfProjects(const std::string& cavity, const CHBXProject* hbxProject,
                                           CProcess* reference, CProcess* process, std::vector<double>& spectrum,
                                           std::vector<double>& frequencies)
{
    spectrum.clear();
    frequencies.clear();
    if (!project || !hbxProject || !reference || !process) return;
    const CIPConfigGroup* configs = project->GetIPConfigGroup();
    const CVmStringList& names = hbxProject->GetInputPowerDataNames();
    // The weights of the configs this HBX project names are renormalized among themselves; names
    // without a config are left out of sum and spectrum alike. Example: weights 2 and 6 become
    // 0.25 and 0.75; a sum of 0 gives every config weight 0.
    double sum = 0.0;
    for (int n = 0; n < names.GetCount(); ++n)
        if (const CIPConfig* config = configs->FindConfig(names[n])) sum += config->GetWeight();
    const std::string seat = GetSeatLocationKeyName(*hbxProject);
    for (int n = 0; n < names.GetCount(); ++n) {
        const CIPConfig* config = configs->FindConfig(names[n]);
        if (!config) continue;
        const double w = sum > 0.0 ? config->GetWeight() / sum : 0.0;
        const CVmFunc* a = reference->FindSPL(names[n], seat, cavity);
        const CVmFunc* b = process->FindSPL(names[n], seat, cavity);
        if (a && b) AccumulateDiffSpectrum(*a, *b, w, spectrum, frequencies);
    }
}

void CTRELVACalc::GetModSpectrumOfProject(const std::string& configName, const std::string& seat,
                                          const std::string& cavity, CProcess* reference, CProcess* process,
                                          std::vector<double>& spectrum, std::vector<double>& frequencies)
{
    spectrum.clear();
    frequencies.clear();
    if (!reference || !process) return;
    const CVmFunc* a = reference->FindSPL(configName, seat, cavity);
    const CVmFunc* b = process->FindSPL(configName, seat, cavity);
    // One config at one seat: the plain level difference, weight 1.
    if (a && b) AccumulateDiffSpectrum(*a, *b, 1.0, spectrum, frequencies);
}

void CTRELVACalc::SumSplEnergy(const std::string& cavity, std::vector<double>& out, CProcess* process, int part)
{
    // The output always has the project's band count and starts at 0, even when nothing can be
    // summed.
    out.assign(static_cast<std::size_t>(project ? project->GetBandCount() : 0), 0.0);
    if (!project || !process) return;
    const double total = project->GetAveragingTotal();
    // A zero averaging total would divide by zero below, so every band stays 0.
    if (total == 0.0) return;
    const CIPConfigGroup* configs = project->GetIPConfigGroup();
    const CHBXProjectGroup* hbx = project->GetHbxProjectGroup();
    for (int k = 0; configs && k < configs->GetConfigCount(); ++k) {
        const CIPConfig* config = configs->GetConfig(k);
        for (int j = 0; config && hbx && j < hbx->GetChildCount(); ++j) {
            const auto* hp = dynamic_cast<const CHBXProject*>(hbx->GetChild(j));
            if (!hp) continue;
            const double a = project->GetAveragingValue(k, j);
            // Pairs of config and HBX project with an averaging value of 0 add nothing.
            if (a * total == 0.0) continue;
            const std::string seat = GetSeatLocationKeyName(*hp);
            // A level L in dB becomes the energy 10^(L/10) times its share of the averaging total;
            // bands past the project's band count are dropped. Example: 60 dB with a share of 0.5
            // adds 500000.
            auto add = [&](int i, double level) {
                if (i < static_cast<int>(out.size())) out[static_cast<std::size_t>(i)] += std::pow(10.0, 0.1 * level) * a / total;
            };
            // A negative part selects the total SPL; otherwise the part's column of the parts SPL
            // is read, and nothing when the part has no column.
            if (part < 0) {
                if (const CVmFunc* spl = process->FindSPL(config->GetName(), seat, cavity))
                    for (int i = 0; i < spl->GetDataCount(); ++i) add(i, spl->DataValue(i));
            } else if (const CVmUnfixVecFunc* parts = process->FindPartsSPL(config->GetName(), seat, cavity)) {
                if (part < parts->GetSubsystemCount())
                    for (int i = 0; i < parts->GetDataCount(); ++i) add(i, parts->DataValue(i, part));
            }
        }
    }
}

void CTRELVACalc::SumTotalSplEnergy(const std::string& cavity, std::vector<double>& out, CProcess* process)
{
    SumSplEnergy(cavity, out, process, -1);
}

void CTRELVACalc::SumPartSplEnergy(const std::string& cavity, std::vector<double>& out, CProcess* process, int part)
{
    // A negative part is read as part 0, so this path never reaches the total SPL.
    SumSplEnergy(cavity, out, process, part < 0 ? 0 : part);
}

double CTRELVACalc::AverageBands(const double* values, int count, int lo, int hi)
{
    // Values that are not positive add nothing but still count in the divisor. Example: {2, -1, 4}
    // over 0..2 gives 6 / 3 = 2.
    if (!values || !ClipRange(count, lo, hi)) return 0.0;
    double sum = 0.0;
    for (int i = lo; i <= hi; ++i)
        if (values[i] > 0.0) sum += values[i];
    return sum / static_cast<double>(hi - lo + 1);
}

namespace {

// The area-weighted mean over a group's plates of one cavity's function, band by
// band: each stored value is mapped by `toMean`, averaged with the plate areas as
// weights and mapped back by `fromMean`. Nothing is written without plate area.
template <class ToMean, class FromMean>
void AreaWeightedMean(const CTRELVAProject& project, const TAG_PARTSGROUP& group, const CVmUnfixVecFunc& f,
                      std::vector<double>& out, ToMean toMean, FromMean fromMean)
{
    std::vector<int> rows;
    std::vector<double> areas;
    MatchRows(project, group, f, rows, areas);
    const double area = Sum(areas);
    // No matched plate or no positive total area leaves the output as the caller filled it.
    if (!(area > 0.0)) return;
    const int count = static_cast<int>(out.size());
    // Bands past the output's size or the function's data are left untouched.
    for (int i = 0; i < count && i < f.GetDataCount(); ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < rows.size(); ++k) s += areas[k] * toMean(f.DataValue(i, rows[k]));
        out[static_cast<std::size_t>(i)] = fromMean(s / area);
    }
}

}  // namespace

// --- composites of a group towards a cavity ----------------------------------------

void CTRELVACalc::CalcPartAc(std::vector<double>& out, CProcess* process, int group, int cavity)
{
    const int count = project ? project->GetBandCount() : 0;
    out.assign(static_cast<std::size_t>(count), 0.0);
    const TAG_PARTSGROUP* g = project ? project->GetPart(group) : nullptr;
    const TAG_SUBSYSTEM* c = project ? project->GetCavity(cavity) : nullptr;
    const CVmUnfixVecFunc* ac = process && c ? process->FindAC(c->name) : nullptr;
    if (!g || !ac) return;
    // Absorption is averaged linearly, with plate areas as weights.
    AreaWeightedMean(*project, *g, *ac, out, [](double v) { return v; }, [](double m) { return m; });
}

void CTRELVACalc::CalcPartIl(std::vector<double>& out, CProcess* process, int group, int cavity)
{
    // Missing until formed: no group or cavity, no IL, no plate of the group
    // in it, or plates without area.
    const int count = project ? project->GetBandCount() : 0;
    out.assign(static_cast<std::size_t>(count), kMissingLevel);
    const TAG_PARTSGROUP* g = project ? project->GetPart(group) : nullptr;
    const TAG_SUBSYSTEM* c = project ? project->GetCavity(cavity) : nullptr;
    if (!g || !c || !process) return;
    // A case without the cavity's IL yet has it computed first (from HBX for
    // the Base, from the Base's IL and the case's TL changes otherwise).
    const CVmUnfixVecFunc* il = calc::GetOrCalcIl(*project, *process, c->name);
    std::vector<int> rows;
    std::vector<double> areas;
    // MatchRows runs here only to learn whether any plate faces the cavity; AreaWeightedMean
    // matches the rows again itself.
    if (il) MatchRows(*project, *g, *il, rows, areas);
    // No plate of the part faces the cavity in the IL (or no IL could be
    // made): the level is missing, not an insertion loss of 0 dB.
    if (rows.empty()) return;
    // Insertion losses combine as transmitted energies.
    AreaWeightedMean(*project, *g, *il, out, [](double v) { return std::pow(10.0, -0.1 * v); },
                     [](double m) { return -10.0 * std::log10(m); });
}

namespace {

// The band average of every (group, cavity) entry, in the project's order of
// entries (each group's front cavities, then its back cavities): `spectrum`
// forms an entry's values band by band and `average` reduces them over the
// range, clipped to the bands. A range without bands gives 0 for every entry.
template <class Spectrum, class Average>
void EntryAverages(const CTRELVAProject& project, int lo, int hi, std::vector<double>& out, Spectrum spectrum,
                   Average average)
{
    // The output has one value per listed group and cavity even for an empty range, so its indices
    // line up with the project's entries.
    out.clear();
    // The range is clipped once; the spectra each Calc routine forms have the project's band
    // count, so the averages index only bands inside them.
    const bool any = ClipRange(project.GetBandCount(), lo, hi);
    std::vector<double> values;
    for (int g = 0; g < project.GetPartCount(); ++g) {
        const TAG_PARTSGROUP& part = *project.GetPart(g);
        for (const auto* list : {&part.frontCavities, &part.backCavities})
            for (int c : *list) {
                if (!any) {
                    out.push_back(0.0);
                    continue;
                }
                spectrum(values, g, c);
                out.push_back(average(values, lo, hi));
            }
    }
}

}  // namespace

void CTRELVACalc::GetBandAverageAc(std::vector<double>& out, CProcess* process, int lo, int hi)
{
    out.clear();
    if (!project) return;
    // Plain arithmetic mean of absorption over the clipped range, e.g. 0.2 and 0.4 give 0.3.
    EntryAverages(
        *project, lo, hi, out, [&](std::vector<double>& ac, int g, int c) { CalcPartAc(ac, process, g, c); },
        [](const std::vector<double>& ac, int from, int to) {
            double sum = 0.0;
            for (int i = from; i <= to; ++i) sum += ac[static_cast<std::size_t>(i)];
            return sum / (to - from + 1);
        });
}

void CTRELVACalc::GetBandAverageIl(std::vector<double>& out, CProcess* process, int lo, int hi)
{
    out.clear();
    if (!project) return;
    // Example: 10 and 20 dB give (0.1 + 0.01) / 2 = 0.055, about 12.6 dB, nearer the weaker band
    // than the arithmetic 15 dB.
    EntryAverages(
        *project, lo, hi, out, [&](std::vector<double>& il, int g, int c) { CalcPartIl(il, process, g, c); },
        [](const std::vector<double>& il, int from, int to) {
            // A part without IL towards the cavity stays missing; insertion
            // losses average as transmitted energies.
            if (std::all_of(il.begin(), il.end(), [](double v) { return v == kMissingLevel; })) return kMissingLevel;
            // Only a spectrum missing in every band is reported missing; otherwise every band of
            // the range enters the energy mean as it stands.
            double sum = 0.0;
            for (int i = from; i <= to; ++i) sum += std::pow(10.0, -0.1 * il[static_cast<std::size_t>(i)]);
            return -10.0 * std::log10(sum / (to - from + 1));
        });
}

void CTRELVACalc::GetBandAverageTl(std::vector<double>& out, CProcess* process, int lo, int hi)
{
    // One value per parts group: the energy mean of its TL over the range clipped to both the
    // project's bands and the TL's data.
    const CVmUnfixVecFunc* tl = process ? process->FindTL() : nullptr;
    // Without a project or a TL nothing is written and out keeps what it held.
    if (!project || !tl) return;
    out.assign(static_cast<std::size_t>(project->GetPartCount()), 0.0);
    if (!ClipRange(std::min(project->GetBandCount(), tl->GetDataCount()), lo, hi)) return;
    for (int g = 0; g < project->GetPartCount() && g < tl->GetSubsystemCount(); ++g) {
        // Example: 20 and 30 dB give (0.01 + 0.001) / 2 = 0.0055, about 22.6 dB.
        double sum = 0.0;
        bool missing = false;
        for (int i = lo; i <= hi; ++i) {
            // One band at or below the missing marker makes the whole group missing; its energy is
            // still summed but discarded.
            missing = missing || tl->DataValue(i, g) <= kMissingLevel;
            sum += std::pow(10.0, -0.1 * tl->DataValue(i, g));
        }
        // A group whose TL could not be computed stays missing.
        out[static_cast<std::size_t>(g)] = missing ? kMissingLevel : -10.0 * std::log10(sum / (hi - lo + 1));
    }
}

double CTRELVACalc::GetMaxTl(int lo, int hi)
{
    // Starting at 0, the result is never negative and is 0 when no slot holds a TL.
    double largest = 0.0;
    // Scans all five process slots; empty slots are skipped and each TL is clipped to its own data
    // count.
    for (CProcess* process : processes) {
        const CVmUnfixVecFunc* tl = process ? process->FindTL() : nullptr;
        if (!tl) continue;
        int a = lo, b = hi;
        if (!ClipRange(tl->GetDataCount(), a, b)) continue;
        for (int i = a; i <= b; ++i)
            for (int g = 0; g < tl->GetSubsystemCount(); ++g) largest = std::max(largest, tl->DataValue(i, g));
    }
    return largest;
}

void CTRELVACalc::CalcLeakTl(std::vector<double>& out, const std::vector<int>& leaks, CProcess* process, int lo,
                             int hi)
{
    // A leak without widths has no TL: missing, never 0 dB (a fully open leak).
    out.assign(leaks.size(), kMissingLevel);
    // The width function's rows are found by each leak's display name.
    const CVmUnfixVecFunc* width = process ? process->FindLeakWidth() : nullptr;
    if (!project || !width) return;
    if (!ClipRange(std::min(project->GetBandCount(), width->GetDataCount()), lo, hi)) return;
    for (std::size_t k = 0; k < leaks.size(); ++k) {
        const TAG_LEAK* leak = project->GetLeak(leaks[k]);
        if (!leak) continue;
        const int row = width->GetIndex(GetLeakDisplayName(*leak, project));
        if (row < 0) continue;
        // Each band's slit transmission uses its angular frequency, the leak's depth and flow
        // resistance and that band's width; transmissions are averaged linearly over the range
        // before conversion to dB, so 0.01 and 0.001 give about 22.6 dB.
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i)
            sum += CalcSlitTransmission(kTwoPi * project->GetFrequency(i), 1.0, leak->depth, width->DataValue(i, row),
                                        leak->flowResistance);
        out[k] = -10.0 * std::log10(sum / (hi - lo + 1));
    }
}

// --- list composites -----------------------------------------------------------

void CTRELVACalc::CalcGroupCavityIlSpectrum(std::vector<double>& out, double& weight, int group,
                                            const CVmUnfixVecFunc* f)
{
    // Bands start unbounded; the weight returned is the total area of the group's plates found in
    // the function, which the list composites use to weigh cavities against each other.
    const int count = project ? project->GetBandCount() : 0;
    out.assign(static_cast<std::size_t>(count), kUnboundedLevel);
    weight = 0.0;
    const TAG_PARTSGROUP* g = project ? project->GetPart(group) : nullptr;
    if (!g || !f) return;
    std::vector<int> rows;
    std::vector<double> areas;
    MatchRows(*project, *g, *f, rows, areas);
    weight = Sum(areas);
    // No matched area leaves every band unbounded with weight 0.
    if (weight == 0.0) return;
    for (int i = 0; i < count && i < f->GetDataCount(); ++i) {
        bool bounded = true;
        double e = 0.0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const double v = f->DataValue(i, rows[k]);
            // One plate outside the open range between the markers leaves the whole band
            // unbounded, though its energy was summed.
            if (!(v > kMissingLevel && v < kUnboundedLevel)) bounded = false;
            e += areas[k] * std::pow(10.0, -0.1 * v);
        }
        // Example: plates of area 1 and 3 at 10 and 20 dB give (0.1 + 0.03) / 4 = 0.0325, about
        // 14.9 dB.
        if (bounded) out[static_cast<std::size_t>(i)] = -10.0 * std::log10(e / weight);
    }
}

void CTRELVACalc::CalcGroupCavityAcSpectrum(std::vector<double>& out, double& weight, int group,
                                            const CVmUnfixVecFunc* f)
{
    // Each plate's absorption is clamped to 0..1, then averaged linearly with area weights; bands
    // default to 0.
    const int count = project ? project->GetBandCount() : 0;
    out.assign(static_cast<std::size_t>(count), 0.0);
    weight = 0.0;
    const TAG_PARTSGROUP* g = project ? project->GetPart(group) : nullptr;
    if (!g || !f) return;
    std::vector<int> rows;
    std::vector<double> areas;
    MatchRows(*project, *g, *f, rows, areas);
    weight = Sum(areas);
    if (weight == 0.0) return;
    for (int i = 0; i < count && i < f->GetDataCount(); ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < rows.size(); ++k) s += areas[k] * std::clamp(f->DataValue(i, rows[k]), 0.0, 1.0);
        out[static_cast<std::size_t>(i)] = s / weight;
    }
}

// The cavities of a group's list (0 front, 1 back) and the function of each
// that a list composite reads.
template <class Pick>
static std::vector<const CVmUnfixVecFunc*> ListFunctions(const CTRELVAProject& project, const TAG_PARTSGROUP& g,
                                                        int kind, Pick pick)
{
    // Kind 0 picks the front cavities, any other kind the back ones; cavities unknown to the
    // project are skipped, while a null function from pick is kept and later gets weight 0.
    std::vector<const CVmUnfixVecFunc*> out;
    for (int c : kind == 0 ? g.frontCavities : g.backCavities)
        if (project.GetCavity(c)) out.push_back(pick(c));
    return out;
}

void CTRELVACalc::CalcListIlOf(std::vector<double>& out, int group, const std::vector<const CVmUnfixVecFunc*>& functions)
{
    const int count = project ? project->GetBandCount() : 0;
    out.assign(static_cast<std::size_t>(count), 0.0);
    std::vector<double> sum(static_cast<std::size_t>(count), 0.0), s;
    double weights = 0.0;
    for (const CVmUnfixVecFunc* f : functions) {
        double w = 0.0;
        CalcGroupCavityIlSpectrum(s, w, group, f);
        // A cavity with no matched plate area adds nothing; when none matched, every band stays 0.
        if (w == 0.0) continue;
        weights += w;
        for (int i = 0; i < count; ++i) sum[static_cast<std::size_t>(i)] += w * std::pow(10.0, -0.1 * s[static_cast<std::size_t>(i)]);
    }
    if (weights == 0.0) return;
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = -10.0 * std::log10(sum[static_cast<std::size_t>(i)] / weights);
}

// Absorption of the listed cavities is combined linearly, each cavity weighted by the plate area
// it matched.
void CTRELVACalc::CalcAcOfListsOf(std::vector<double>& out, int group,
                                  const std::vector<const CVmUnfixVecFunc*>& functions)
{
    const int count = project ? project->GetBandCount() : 0;
    out.assign(static_cast<std::size_t>(count), 0.0);
    std::vector<double> s;
    double weights = 0.0;
    for (const CVmUnfixVecFunc* f : functions) {
        double w = 0.0;
        CalcGroupCavityAcSpectrum(s, w, group, f);
        if (w == 0.0) continue;
        weights += w;
        for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] += w * s[static_cast<std::size_t>(i)];
    }
    if (weights == 0.0) return;
    for (double& v : out) v /= weights;
}

void CTRELVACalc::CalcListIl(std::vector<double>& out, CProcess* process, int kind, int group)
{
    const TAG_PARTSGROUP* g = project ? project->GetPart(group) : nullptr;
    // Without a group or a process the output is zero-filled at the band count, as for a list with
    // no matching cavity.
    if (!g || !process) {
        out.assign(static_cast<std::size_t>(project ? project->GetBandCount() : 0), 0.0);
        return;
    }
    // Each cavity's IL is looked up in the process by the cavity's name.
    CalcListIlOf(out, group, ListFunctions(*project, *g, kind, [&](int c) {
                     return static_cast<const CVmUnfixVecFunc*>(process->FindIL(project->GetCavity(c)->name));
                 }));
}

void CTRELVACalc::CalcAcOfLists(std::vector<double>& out, CProcess* process, int kind, int group)
{
    const TAG_PARTSGROUP* g = project ? project->GetPart(group) : nullptr;
    if (!g || !process) {
        out.assign(static_cast<std::size_t>(project ? project->GetBandCount() : 0), 0.0);
        return;
    }
    CalcAcOfListsOf(out, group, ListFunctions(*project, *g, kind, [&](int c) {
                        return static_cast<const CVmUnfixVecFunc*>(process->FindAC(project->GetCavity(c)->name));
                    }));
}

// The same composite as CalcAcOfLists over the project's AC limit functions of each cavity, so no
// process is needed.
void CTRELVACalc::CalcAcUpperLimits(std::vector<double>& out, int kind, int group)
{
    const TAG_PARTSGROUP* g = project ? project->GetPart(group) : nullptr;
    if (!g) {
        out.assign(static_cast<std::size_t>(project ? project->GetBandCount() : 0), 0.0);
        return;
    }
    CalcAcOfListsOf(out, group, ListFunctions(*project, *g, kind, [&](int c) {
                        return static_cast<const CVmUnfixVecFunc*>(project->GetAcLimits(c));
                    }));
}

// Combines the cavities' IL limit spectra like CalcListIlOf, except that bands start unbounded and
// one unbounded cavity keeps the band unbounded.
void CTRELVACalc::CalcIlLimits(std::vector<double>& out, int kind, int group, int upper)
{
    const int count = project ? project->GetBandCount() : 0;
    out.assign(static_cast<std::size_t>(count), kUnboundedLevel);
    const TAG_PARTSGROUP* g = project ? project->GetPart(group) : nullptr;
    if (!g) return;
    std::vector<double> sum(static_cast<std::size_t>(count), 0.0), s;
    double weights = 0.0;
    // Every listed cavity's weight is added, even 0, so a cavity without plates still adds its
    // unbounded value below.
    for (const CVmUnfixVecFunc* f :
         ListFunctions(*project, *g, kind, [&](int c) { return static_cast<const CVmUnfixVecFunc*>(project->GetIlLimits(c, upper)); })) {
        double w = 0.0;
        CalcGroupCavityIlSpectrum(s, w, group, f);
        weights += w;
        // A cavity without a bound in the band adds kNoCandidate, which keeps the band's sum from
        // falling below that value, so the test below leaves the band unbounded.
        for (int i = 0; i < count; ++i) {
            const double v = s[static_cast<std::size_t>(i)];
            // A cavity without a bound leaves the band unbounded.
            sum[static_cast<std::size_t>(i)] +=
                v > kMissingLevel && v < kUnboundedLevel ? std::pow(10.0, -0.1 * v) * w : kNoCandidate;
        }
    }
    // No plate area at all leaves every band unbounded.
    if (weights == 0.0) return;
    for (int i = 0; i < count; ++i)
        if (sum[static_cast<std::size_t>(i)] < kNoCandidate)
            out[static_cast<std::size_t>(i)] = -10.0 * std::log10(sum[static_cast<std::size_t>(i)] / weights);
}

// Per calculated group and band, limit = Base TL + (front IL limit - front IL) + (back IL limit -
// back IL). Example: Base TL 30, front limit 25 against IL 20, back limit 18 against IL 15 gives
// 30 + 5 + 3 = 38.
int CTRELVACalc::CalcTlLimitsFromIl(int upper)
{
    CProcess* base = processes[PROC_BASE];
    CVmUnfixVecFunc* limits = project ? project->GetPartsTlLimits(upper) : nullptr;
    const CVmUnfixVecFunc* tl = base ? base->FindTL() : nullptr;
    // Returns 0 when the limits table or the Base's TL is missing.
    if (!limits || !tl) return 0;
    // A band without a limit gets the unbounded marker for upper limits and the missing marker for
    // lower ones.
    const double none = upper ? kUnboundedLevel : kMissingLevel;
    int result = 1;
    std::vector<double> f, k, lf, lk;
    for (int g = 0; g < project->GetPartCount() && g < limits->GetSubsystemCount(); ++g) {
        // Groups not flagged for calculation keep the limits they had.
        if (!project->GetPart(g)->calcFlag) continue;
        CalcListIl(f, base, 0, g);
        CalcListIl(k, base, 1, g);
        CalcIlLimits(lf, 0, g, upper);
        CalcIlLimits(lk, 1, g, upper);
        for (int i = 0; i < project->GetBandCount() && i < limits->GetDataCount(); ++i) {
            const auto u = static_cast<std::size_t>(i);
            auto bound = [](double limit, double il) {
                return limit > kMissingLevel && limit < kUnboundedLevel ? limit - il : kUnboundedLevel;
            };
            const double df = bound(lf[u], f[u]), dk = bound(lk[u], k[u]);
            // Neither side bounded: no limit, and the result stays 1.
            if (df == kUnboundedLevel && dk == kUnboundedLevel) {
                limits->DataValue(i, g) = none;
            } else if (df != kUnboundedLevel && dk != kUnboundedLevel) {
                limits->DataValue(i, g) = Cell(tl, i, g) + df + dk;
            } else {
                // Only one side bounded cannot form a limit: the band gets none and the call
                // returns 0, while every other band is still written.
                limits->DataValue(i, g) = none;
                result = 0;
            }
        }
    }
    return result;
}

TAG_SUBSYSTEM* CTRELVACalc::GetListEntry(int kind, int index)
{
    // An index of -1 selects no entry; any other index is handed to the project as it is.
    if (!project || index == -1) return nullptr;
    return project->GetSubsystem(kind, index);
}

// --- manual kinds and IL shares ------------------------------------------------------

void CTRELVACalc::CalcIlShares(CProcess* process)
{
    // Splits each group's TL change against the Base between front and back cavities in proportion
    // to the Base's front and back list IL, writing Base IL plus the share into each plate row.
    // Example: TL up 6 dB with front IL 20 and back IL 10 gives front +4 dB, back +2 dB.
    CProcess* base = processes[PROC_BASE];
    if (!project || !process || !base) return;
    const CVmUnfixVecFunc* tl = process->FindTL();
    const CVmUnfixVecFunc* baseTl = base->FindTL();
    // Without both TLs the case's IL functions are left unchanged.
    if (!tl || !baseTl) return;
    const int count = project->GetBandCount();
    std::vector<double> front, back;
    for (int g = 0; g < project->GetPartCount(); ++g) {
        const TAG_PARTSGROUP& group = *project->GetPart(g);
        CalcListIl(front, base, 0, g);
        CalcListIl(back, base, 1, g);
        for (int kind = 0; kind < 2; ++kind) {
            for (int c : kind == 0 ? group.frontCavities : group.backCavities) {
                const TAG_SUBSYSTEM* cavity = project->GetCavity(c);
                if (!cavity) continue;
                CVmUnfixVecFunc* il = process->FindIL(cavity->name);
                const CVmUnfixVecFunc* baseIl = base->FindIL(cavity->name);
                if (!il || !baseIl) continue;
                for (int plate : group.plates) {
                    const TAG_SUBSYSTEM* record = project->GetPlate(plate);
                    const int row = record ? il->GetIndex(record->name) : -1;
                    const int baseRow = record ? baseIl->GetIndex(record->name) : -1;
                    // A plate missing from either IL is skipped, keeping the case's row as it was.
                    if (row < 0 || baseRow < 0) continue;
                    for (int i = 0; i < count && i < il->GetDataCount() && i < baseIl->GetDataCount(); ++i) {
                        const double f = front[static_cast<std::size_t>(i)];
                        const double k = back[static_cast<std::size_t>(i)];
                        const double dtl = tl->DataValue(i, g) - baseTl->DataValue(i, g);
                        // Front and back list IL summing to 0 give no share, so the plate keeps
                        // the Base IL without a division by zero.
                        const double share = f + k == 0.0 ? 0.0 : dtl * (kind == 0 ? f : k) / (f + k);
                        il->DataValue(i, row) = baseIl->DataValue(i, baseRow) + share;
                    }
                }
            }
        }
    }
}

// The inverse of CalcIlShares: each group's TL becomes the Base TL plus the changes of its front
// and back list IL. Example: Base TL 30, front IL 20 to 23, back IL 15 to 16 gives 34.
void CTRELVACalc::CalcTlFromIlChange(CProcess* process)
{
    CProcess* base = processes[PROC_BASE];
    if (!project || !process || !base) return;
    CVmUnfixVecFunc* tl = process->FindTL();
    const CVmUnfixVecFunc* baseTl = base->FindTL();
    if (!tl || !baseTl) return;
    std::vector<double> bf, bk, pf, pk;
    for (int g = 0; g < project->GetPartCount() && g < tl->GetSubsystemCount(); ++g) {
        CalcListIl(bf, base, 0, g);
        CalcListIl(bk, base, 1, g);
        CalcListIl(pf, process, 0, g);
        CalcListIl(pk, process, 1, g);
        for (int i = 0; i < project->GetBandCount() && i < tl->GetDataCount(); ++i) {
            const auto u = static_cast<std::size_t>(i);
            tl->DataValue(i, g) = baseTl->DataValue(i, g) + (pk[u] - bk[u]) + (pf[u] - bf[u]);
        }
    }
}

CProcess* CTRELVACalc::GetOwnerProcess(CMElement* element)
{
    // The nearest automatic case is preferred, then a manual TL case.
    if (element) {
        if (auto* automatic = dynamic_cast<CProcess*>(element->FindParent(ET_PROCESS_AUTO))) return automatic;
        if (auto* manual = dynamic_cast<CProcess*>(element->FindParent(ET_PROCESS_MANUAL_TL))) return manual;
    }
    // Null and elements under neither kind belong to the Base slot, which may itself be null.
    return processes[PROC_BASE];
}

// --- structure-borne composites and damping averages -----------------------------------

void CTRELVACalc::GetWeightedAverage(std::vector<double>& out, const std::vector<int>& plates,
                                     const CVmUnfixVecFunc* f)
{
    // Linear area-weighted mean over plates used as the function's column index directly, not
    // matched by name as in MatchRows; plates past its columns add neither value nor area.
    const int count = project ? project->GetBandCount() : 0;
    out.assign(static_cast<std::size_t>(count), 0.0);
    if (!f) return;
    double area = 0.0;
    for (int r : plates) {
        const TAG_SUBSYSTEM* plate = project->GetPlate(r);
        if (!plate || r >= f->GetSubsystemCount()) continue;
        for (int i = 0; i < count && i < f->GetDataCount(); ++i)
            out[static_cast<std::size_t>(i)] += f->DataValue(i, r) * plate->area;
        area += plate->area;
    }
    if (area == 0.0) {
        std::fill(out.begin(), out.end(), 0.0);
        return;
    }
    for (double& v : out) v /= area;
}

double CTRELVACalc::GetWeightedAverageAt(int band, const std::vector<int>& plates, const CVmUnfixVecFunc* f)
{
    // The one-band form of GetWeightedAverage; a band outside the data, or no counted area, gives
    // 0.
    if (!f || band < 0 || band >= f->GetDataCount()) return 0.0;
    double sum = 0.0, area = 0.0;
    for (int r : plates) {
        const TAG_SUBSYSTEM* plate = project->GetPlate(r);
        if (!plate || r >= f->GetSubsystemCount()) continue;
        sum += f->DataValue(band, r) * plate->area;
        area += plate->area;
    }
    return area == 0.0 ? 0.0 : sum / area;
}

// The structure-borne TL in dB is -10 log10(2π f S m), where S sums each group plate's GCLF from
// the source over its TDLF and m is the group's area-weighted mean TDLF.
double CTRELVACalc::CalcStTlAt(CProcess* process, int band, int group, int source)
{
    const TAG_PARTSGROUP* g = project ? project->GetPart(group) : nullptr;
    const TAG_SUBSYSTEM* q = project ? project->GetPlate(source) : nullptr;
    if (!g || !q || !process) return 0.0;
    const CVmUnfixVecFunc* gclf = process->FindSipPlateGCLF(q->name);
    const CVmUnfixVecFunc* tdlf = process->FindPlateTDLF();
    if (!gclf || !tdlf || band < 0 || band >= gclf->GetDataCount() || band >= tdlf->GetDataCount()) return 0.0;
    const double mean = GetWeightedAverageAt(band, g->plates, tdlf);
    double s = 0.0;
    for (int r : g->plates)
        if (r < gclf->GetSubsystemCount() && r < tdlf->GetSubsystemCount())
            s += gclf->DataValue(band, r) / tdlf->DataValue(band, r);
    const double x = kTwoPi * project->GetFrequency(band) * s * mean;
    // A product that is not positive or not finite, as with a zero TDLF, gives 0 rather than the
    // missing marker.
    return x > 0.0 && std::isfinite(x) ? -10.0 * std::log10(x) : 0.0;
}

void CTRELVACalc::CalcStTl(std::vector<double>& out, CProcess* process, int group, int source)
{
    const int count = project ? project->GetBandCount() : 0;
    out.assign(static_cast<std::size_t>(count), 0.0);
    for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = CalcStTlAt(process, i, group, source);
}

void CTRELVACalc::GetBandAverageStTl(std::vector<double>& out, const std::vector<int>& sources,
                                     const std::vector<int>& groups, CProcess* process, int lo, int hi)
{
    // Sources and groups are paired by position; the longer list's extra entries are ignored.
    const std::size_t pairs = std::min(sources.size(), groups.size());
    out.assign(pairs, 0.0);
    if (!project || !ClipRange(project->GetBandCount(), lo, hi)) return;
    std::vector<double> spectrum;
    for (std::size_t k = 0; k < pairs; ++k) {
        CalcStTl(spectrum, process, groups[k], sources[k]);
        double sum = 0.0;
        // An arithmetic mean of the dB values over the clipped range, not an energy mean.
        for (int i = lo; i <= hi; ++i) sum += spectrum[static_cast<std::size_t>(i)];
        out[k] = sum / (hi - lo + 1);
    }
}

void CTRELVACalc::GetBandAverageSipDlf(std::vector<double>& out, const std::vector<int>& plates, CProcess* process,
                                       int lo, int hi)
{
    const CVmUnfixVecFunc* idlf = process ? process->FindPlateIDLF() : nullptr;
    if (!idlf || !project) return;
    // The output is sized only when the IDLF exists; otherwise it keeps its earlier content.
    out.assign(plates.size(), 0.0);
    if (!ClipRange(std::min(project->GetBandCount(), idlf->GetDataCount()), lo, hi)) return;
    for (std::size_t k = 0; k < plates.size(); ++k) {
        // Plates are used as column indices; one outside the IDLF stays 0.
        if (plates[k] < 0 || plates[k] >= idlf->GetSubsystemCount()) continue;
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i) sum += idlf->DataValue(i, plates[k]);
        out[k] = sum / (hi - lo + 1);
    }
}

void CTRELVACalc::GetBandAveragePanelDlf(std::vector<double>& out, const std::vector<int>& groups, CProcess* process,
                                         int lo, int hi)
{
    out.assign(groups.size(), 0.0);
    // Without an IDLF each group still gets 0, since GetWeightedAverage returns zeros for a null
    // function.
    const CVmUnfixVecFunc* idlf = process ? process->FindPlateIDLF() : nullptr;
    if (!project || !ClipRange(project->GetBandCount(), lo, hi)) return;
    std::vector<double> spectrum;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const TAG_PARTSGROUP* g = project->GetPart(groups[k]);
        // A group unknown to the project keeps 0.
        if (!g) continue;
        GetWeightedAverage(spectrum, g->plates, idlf);
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i) sum += spectrum[static_cast<std::size_t>(i)];
        out[k] = sum / (hi - lo + 1);
    }
}
