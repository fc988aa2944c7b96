/*
 * Keeps the band range that the per-part documents average over and formats their copied values.
 * The constructor starts from the project's active range, and every setter passes the range
 * through windows::BandRangeWithin before storing it.
 */
#include "windows/parts/CPartsDoc.h"

#include "model/CTRELVAProject.h"
#include "windows/base/ResultCurves.h"
#include "platform/system/NumberText.h"

CPartsDoc::CPartsDoc()
{
    // Without a project the range stays empty (0 to -1), and both frequency getters then return 0.
    if (!project) return;
    int lo = 0, hi = 0;
    project->GetActiveBandRange(lo, hi);
    SetRangeWithinBands(lo, hi);
}

void CPartsDoc::SetRangeWithinBands(int lower, int upper)
{
    // lower and upper may be replaced in place before they are stored.
    windows::BandRangeWithin(project, lower, upper);
    lower_ = lower;
    upper_ = upper;
}

void CPartsDoc::GetBandRange(int& lower, int& upper) const
{
    lower = lower_;
    upper = upper_;
}

double CPartsDoc::GetFromFrequency() const
{
    return project && lower_ <= upper_ ? project->GetFrequency(lower_) : 0.0;
}

double CPartsDoc::GetToFrequency() const
{
    return project && lower_ <= upper_ ? project->GetFrequency(upper_) : 0.0;
}

std::string CPartsDoc::TextField(windows::Value v) { return v ? text::FormatShown("%g", *v) : std::string(); }
