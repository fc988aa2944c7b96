/*
 * Computes, for Base and the current case, each parts group's sound-level contribution at the
 * target cavity, averaged over the document's band range, and orders the parts by their Base
 * contribution. RefreshData drives this: it refreshes the base document's slots, fills the
 * per-slot contribution vectors through ComputeContributions, then SortParts builds the
 * position-to-part index. GetSortedPart, GetPositiveCount, the views and the text writers all read
 * that index. Totals are not cached: GetTotal asks the engine again on each call. SetBandRange
 * stores a range, recomputes and notifies the views, and WriteText picks its columns from the
 * result layout.
 */
#include "windows/parts/CPartsSPLGraphDoc.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "platform/archive/Archive.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/ShellIds.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"

#include <cmath>

namespace {

// The level used wherever a slot, part or band average gives no level; the writers compare against
// it rather than against zero.
constexpr double kMissing = windows::gid::kMissingLevel;

// Converts a mean energy to dB as 10·log10, so 1000 gives 30 dB and 1 gives 0 dB; zero or negative
// energy has no logarithm and maps to the missing level.
double ToLevel(double energy) { return energy > 0.0 ? 10.0 * std::log10(energy) : kMissing; }

}  // namespace

CPartsSPLGraphDoc::CPartsSPLGraphDoc()
{
    // The cavity name is taken once, at construction; every later contribution and total sums
    // energy for this stored name.
    if (project) cavityName = project->GetTargetCavityName();
}

void CPartsSPLGraphDoc::RefreshData()
{
    // The order matters: the base refresh sets the processes and range that ComputeContributions
    // reads, and SortParts reads the Base contributions, so it has to come last.
    CTRELVADataDoc::RefreshData();
    ComputeContributions(PROC_BASE);
    ComputeContributions(PROC_CURRENT);
    SortParts();
}

void CPartsSPLGraphDoc::SetBandRange(int lo, int hi)
{
    // The views are told only after the recomputation, so they redraw from contributions of the
    // new range.
    SetRangeWithinBands(lo, hi);
    RefreshData();
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CPartsSPLGraphDoc::ComputeContributions(int slot)
{
    CProcess* process = GetProcess(slot);
    // Without a process or project the slot's vector keeps whatever it held before;
    // GetContribution still bounds-checks every read.
    if (!process || !project) return;
    CTRELVACalc calc(project);
    std::vector<double>& values = contributions[static_cast<std::size_t>(slot)];
    // Every part starts at the missing level, so a part whose band average is zero or less stays
    // missing.
    values.assign(static_cast<std::size_t>(project->GetPartCount()), kMissing);
    std::vector<double> energy;
    for (int i = 0; i < project->GetPartCount(); ++i) {
        // The energy vector is reused for each part; its per-band values are averaged over
        // lower_..upper_ and then converted to dB.
        calc.SumPartSplEnergy(cavityName, energy, process, i);
        values[static_cast<std::size_t>(i)] =
            ToLevel(CTRELVACalc::AverageBands(energy.data(), static_cast<int>(energy.size()), lower_, upper_));
    }
}

double CPartsSPLGraphDoc::GetTotal(int slot) const
{
    CProcess* process = GetProcess(slot);
    // Same missing level as a part without contribution, so the writers and the table treat an
    // absent total alike.
    if (!process || !project) return kMissing;
    CTRELVACalc calc(project);
    std::vector<double> energy;
    calc.SumTotalSplEnergy(cavityName, energy, process);
    return ToLevel(CTRELVACalc::AverageBands(energy.data(), static_cast<int>(energy.size()), lower_, upper_));
}

double CPartsSPLGraphDoc::GetContribution(int slot, int part) const
{
    // A slot outside the array or a part outside the slot's vector gives the missing level, so
    // callers may pass -1 from GetSortedPart.
    if (slot < 0 || slot >= static_cast<int>(contributions.size())) return kMissing;
    const std::vector<double>& values = contributions[static_cast<std::size_t>(slot)];
    return part >= 0 && part < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(part)] : kMissing;
}

void CPartsSPLGraphDoc::SortParts()
{
    // Only Base decides the order; the current case's values never move a part.
    const std::vector<double>& base = contributions[PROC_BASE];
    const int n = static_cast<int>(base.size());
    sorted.resize(static_cast<std::size_t>(n));
    // After the loops, sorted[k] is the part at descending rank k. Example: Base {10, 30, 20}
    // starts as [0,1,2], i=0 swaps in part 1 giving [1,0,2], i=1 swaps parts 0 and 2 giving
    // [1,2,0].
    for (int i = 0; i < n; ++i) sorted[static_cast<std::size_t>(i)] = i;
    // An exchange sort: ties are never exchanged directly with each other.
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (base[static_cast<std::size_t>(sorted[j])] > base[static_cast<std::size_t>(sorted[i])])
                std::swap(sorted[static_cast<std::size_t>(i)], sorted[static_cast<std::size_t>(j)]);
}

int CPartsSPLGraphDoc::GetPositiveCount() const
{
    int count = 0;
    // Because the order is descending and the missing level lies below 0 dB, the counted parts are
    // exactly the leading positions, which is why the views read positions 0..count-1.
    for (int part : sorted)
        if (GetContribution(PROC_BASE, part) >= 0.0) ++count;
    return count;
}

int CPartsSPLGraphDoc::GetSortedPart(int position) const
{
    // -1 outside the sorted list, which GetContribution turns into the missing level.
    return position >= 0 && position < static_cast<int>(sorted.size()) ? sorted[static_cast<std::size_t>(position)]
                                                                        : -1;
}

int CPartsSPLGraphDoc::TouchesTargetCavity(const TAG_PARTSGROUP& part) const
{
    if (!project) return 0;
    // Both conditions must hold: some plate of the part has a cavity face, and some front or back
    // cavity carries the target's name. The name is read from the project here, not from the
    // stored cavityName.
    bool faces = false;
    for (int plate : part.plates) faces = faces || project->FindCavityFace(plate) != nullptr;
    if (!faces) return 0;
    const std::string target = project->GetTargetCavityName();
    for (const auto* list : {&part.frontCavities, &part.backCavities})
        for (int cavity : *list)
            if (const TAG_SUBSYSTEM* c = project->GetCavity(cavity); c && c->name == target) return 1;
    return 0;
}

void CPartsSPLGraphDoc::OpenPartContribution(int key)
{
    // key -1 opens the total; any other value is a parts-group index.
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->OpenDataWindow(IDR_PCDATA, key);
}

void CPartsSPLGraphDoc::WriteText(archive::Archive& ar)
{
    ar.WriteString("Parts Contribution (SPL)\n");
    ar.WriteString(calc::CFormat("Freq.[Hz]\t%g\t%g\n", GetFromFrequency(), GetToFrequency()));
    // The None layout writes only the title and band lines.
    switch (windows::GetResultLayout(*this)) {
    case windows::ResultLayout::BaseOnly: WriteBaseOnly(ar); break;
    case windows::ResultLayout::OneProcess: WriteOneProcess(ar); break;
    case windows::ResultLayout::None: break;
    }
}

void CPartsSPLGraphDoc::WriteBaseOnly(archive::Archive& ar) const
{
    ar.WriteString("No.\tParts (HBXPP Worksheet)\t\tBase[dB]\n");
    ar.WriteString(calc::CFormat("\t\t%s\t", "[Total]") + TextField(windows::Level(GetTotal(PROC_BASE))) + "\n");
    for (int p = 0; p < static_cast<int>(sorted.size()); ++p) {
        // p is the rank, so the written number p+1 follows the Base order even when a part's line
        // is left out.
        const TAG_PARTSGROUP* part = project->GetPart(sorted[static_cast<std::size_t>(p)]);
        if (!part) continue;
        const double b = GetContribution(PROC_BASE, sorted[static_cast<std::size_t>(p)]);
        // A part with a level writes it; one without writes "---" only when it touches the target
        // cavity, otherwise no line at all, so the numbers can skip.
        if (b > kMissing)
            ar.WriteString(calc::CFormat("%d\t%s\t%s\t%g\n", p + 1, part->id.c_str(), part->name.c_str(), b));
        else if (TouchesTargetCavity(*part))
            ar.WriteString(calc::CFormat("%d\t%s\t%s\t---\n", p + 1, part->id.c_str(), part->name.c_str()));
    }
}

void CPartsSPLGraphDoc::WriteOneProcess(archive::Archive& ar) const
{
    // The current process's name heads the second value column.
    const std::string current = windows::ProcessName(GetProcess(PROC_CURRENT)).toStdString();
    ar.WriteString(calc::CFormat("No.\tParts (HBXPP Worksheet)\t\t%s[dB]\t%s[dB]\t%s[dB]\n", "Base", current.c_str(),
                                 "Diff."));
    const double t0 = GetTotal(PROC_BASE);
    const double t1 = GetTotal(PROC_CURRENT);
    ar.WriteString(calc::CFormat("\t\t%s\t", "[Total]") + TextField(windows::Level(t0)) + "\t" +
                   TextField(windows::Level(t1)) + "\t" + TextField(windows::LevelDifference(t1, t0)) + "\n");
    for (int p = 0; p < static_cast<int>(sorted.size()); ++p) {
        const int index = sorted[static_cast<std::size_t>(p)];
        const TAG_PARTSGROUP* part = project->GetPart(index);
        if (!part) continue;
        const double b = GetContribution(PROC_BASE, index);
        const double c = GetContribution(PROC_CURRENT, index);
        // Only the Base value decides between a value line and a "---" line; a missing current
        // value is handed to TextField as an empty level.
        if (b > kMissing)
            ar.WriteString(calc::CFormat("%d\t%s\t%s\t%g\t", p + 1, part->id.c_str(), part->name.c_str(), b) +
                           TextField(windows::Level(c)) + "\t" + TextField(windows::LevelDifference(c, b)) + "\n");
        else if (TouchesTargetCavity(*part))
            ar.WriteString(
                calc::CFormat("%d\t%s\t%s\t---\t---\t---\n", p + 1, part->id.c_str(), part->name.c_str()));
    }
}
