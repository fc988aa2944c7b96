/*
 * Shared base for documents of a parts group seen from a cavity. SetPair stores both indices,
 * computes every filled slot through the subclass's CalcSlot with opening set to true, then
 * redraws. RefreshData recomputes with opening false, but only once both indices name existing
 * records. BandValue, ViewTitles and WriteText read the stored values and names.
 */
#include "windows/results/CPartCavityDoc.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "platform/archive/Archive.h"
#include "shell/ShellIds.h"

CPartCavityDoc::CPartCavityDoc(const char* quantity, const char* heading) : quantity_(quantity), heading_(heading) {}

const TAG_PARTSGROUP* CPartCavityDoc::Group() const
{
    // An index of -1 or one past the list gives null, which stops titles, export and computation
    // on refresh.
    return project && group >= 0 && group < project->GetPartCount() ? project->GetPart(group) : nullptr;
}

const TAG_SUBSYSTEM* CPartCavityDoc::Cavity() const
{
    return project && cavity >= 0 && cavity < project->GetCavityCount() ? project->GetCavity(cavity) : nullptr;
}

void CPartCavityDoc::SetPair(std::int32_t groupIndex, std::int32_t cavityIndex)
{
    group = groupIndex;
    cavity = cavityIndex;
    // Computing before the redraw means the views see the new pair's curves, not the previous
    // pair's.
    CalcCurves(true);
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CPartCavityDoc::RefreshData()
{
    CTRELVADataGraphDoc::RefreshData();
    // The curves follow the reloaded slots: after a calculation the current
    // case is another one, and its values are not those of the last pick.
    if (Group() && Cavity()) CalcCurves(false);
}

void CPartCavityDoc::CalcCurves(bool opening)
{
    if (!project) return;
    CTRELVACalc calc(project);
    // A slot without a process keeps its old values; BandValue hides them by checking the process.
    for (std::size_t k = 0; k < values.size(); ++k)
        if (processes[k]) CalcSlot(calc, *processes[k], values[k], opening);
}

windows::Value CPartCavityDoc::BandValue(int slot, int row) const
{
    if (slot < 0 || slot >= static_cast<int>(values.size())) return std::nullopt;
    const std::vector<double>& v = values[static_cast<std::size_t>(slot)];
    // A slot whose process is gone reads as missing, even though old values may remain in its
    // vector.
    if (!processes[static_cast<std::size_t>(slot)] || row < 0 || row >= static_cast<int>(v.size())) return std::nullopt;
    return v[static_cast<std::size_t>(row)];
}

std::optional<windows::GraphTitles> CPartCavityDoc::ViewTitles() const
{
    const TAG_PARTSGROUP* g = Group();
    const TAG_SUBSYSTEM* c = Cavity();
    if (!g || !c) return std::nullopt;
    const QString part = QString::fromStdString(g->name), room = QString::fromStdString(c->name);
    const QString title = QStringLiteral("%1[%2]").arg(QLatin1String(quantity_), part);
    // With quantity IL, group G and cavity C: the title is IL[G], the subtitle is C and the
    // caption is IL[G]-[C].
    return windows::GraphTitles{title, room, QStringLiteral("%1-[%2]").arg(title, room)};
}

void CPartCavityDoc::WriteText(archive::Archive& ar)
{
    const TAG_PARTSGROUP* g = Group();
    const TAG_SUBSYSTEM* c = Cavity();
    if (!g || !c) return;
    // The heading line, then the group's id and name and the cavity's name, separated by tabs.
    ar.WriteString(calc::CFormat("%s\n%s\t%s\t%s\n", heading_, g->id.c_str(), g->name.c_str(), c->name.c_str()));
    windows::WriteBandText(ar, *this, *this);
}
