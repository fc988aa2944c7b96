/*
 * Holds, for each process slot, the level at the target cavity of either the total or one parts
 * group, formed from the engine's energy sums. RefreshData reloads the slots and then recomputes
 * the Base, current and parent series. GetLevel reads those series for the graph, the table and
 * the text export. The titles and the text header depend on whether the key is -1 (the total) or a
 * group index.
 */
#include "windows/results/CPCDataGraphDoc.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "platform/archive/Archive.h"
#include "windows/base/GraphIds.h"
#include "windows/base/ResultCurves.h"

#include <cmath>

CPCDataGraphDoc::CPCDataGraphDoc()
{
    // The cavity is taken once, at construction, from the project's target cavity; RefreshData
    // does not read it again.
    if (project) cavityName = project->GetTargetCavityName();
}

void CPCDataGraphDoc::RefreshData()
{
    CTRELVADataGraphDoc::RefreshData();
    // Only these three slots are recomputed; the other slots keep whatever series they held, empty
    // until computed.
    for (int slot : {PROC_BASE, PROC_CURRENT, PROC_PARENT}) CalcSeries(slot);
}

void CPCDataGraphDoc::CalcSeries(int slot)
{
    CProcess* process = GetProcess(slot);
    if (!process || !project) return;
    CTRELVACalc calc(project);
    std::vector<double> energy;
    // Key -1 sums the whole target-cavity energy; any other key is passed to the engine as the
    // group index, unchecked here.
    if (GetKey() == -1)
        calc.SumTotalSplEnergy(cavityName, energy, process);
    else
        calc.SumPartSplEnergy(cavityName, energy, process, GetKey());
    std::vector<double>& levels = series[static_cast<std::size_t>(slot)];
    // Every band starts at the missing level, so bands the engine did not fill stay marked as
    // missing.
    levels.assign(static_cast<std::size_t>(project->GetBandCount()), windows::gid::kMissingLevel);
    // Energy to dB: 1e-6 gives -60 and 1 gives 0; zero or negative energy has no logarithm and
    // keeps the missing level.
    for (std::size_t i = 0; i < levels.size() && i < energy.size(); ++i)
        if (energy[i] > 0.0) levels[i] = 10.0 * std::log10(energy[i]);
}

std::optional<double> CPCDataGraphDoc::GetLevel(int slot, int band) const
{
    if (slot < 0 || slot >= static_cast<int>(series.size())) return std::nullopt;
    const std::vector<double>& levels = series[static_cast<std::size_t>(slot)];
    if (band < 0 || band >= static_cast<int>(levels.size())) return std::nullopt;
    return windows::Level(levels[static_cast<std::size_t>(band)]);
}

const TAG_PARTSGROUP* CPCDataGraphDoc::GetPart() const
{
    // Key -1 and keys past the list both give null, so titles and the text export fall back to
    // empty names.
    return project && GetKey() >= 0 && GetKey() < project->GetPartCount() ? project->GetPart(GetKey()) : nullptr;
}

QString CPCDataGraphDoc::Title() const
{
    if (GetKey() == -1) return QStringLiteral("Total SPL");
    const TAG_PARTSGROUP* part = GetPart();
    return QStringLiteral("SPL[%1]").arg(part ? QString::fromStdString(part->name) : QString());
}

QString CPCDataGraphDoc::GetGraphTitle() { return Title(); }

std::optional<windows::GraphTitles> CPCDataGraphDoc::ViewTitles() const
{
    const QString title = Title();
    return windows::GraphTitles{title, windows::NoAveragingWeightNote(project), title};
}

int CPCDataGraphDoc::BandRows() const { return project ? project->GetBandCount() : 0; }

windows::BandLook CPCDataGraphDoc::Look() const { return windows::DecibelLook(); }

void CPCDataGraphDoc::WriteText(archive::Archive& ar)
{
    if (GetKey() == -1) {
        ar.WriteString("Total SPL\n\n");
    } else {
        const TAG_PARTSGROUP* part = GetPart();
        // Without a group the id and name are empty, but both tab-separated fields are still
        // written.
        ar.WriteString(calc::CFormat("Parts SPL\n%s\t%s\n", part ? part->id.c_str() : "",
                                     part ? part->name.c_str() : ""));
    }
    // The averaging matrix is written before the table, so the export records the weighting behind
    // the levels.
    if (project) project->WriteAveragingMatrix(ar);
    windows::WriteBandText(ar, *this, *this);
}
