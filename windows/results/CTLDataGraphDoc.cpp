/*
 * Backs the TL window. Each inherited process slot points at its process's TL function, and the
 * parts-group key picks the row that is read. The upper range is fixed once from the project's
 * largest TL when the document is made. Band values, the title and the text export all go through
 * these curve pointers, so LoadCurves must follow each slot refresh.
 */
#include "windows/results/CTLDataGraphDoc.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "windows/base/ResultCurves.h"

#include <cmath>

CTLDataGraphDoc::CTLDataGraphDoc()
{
    if (project) {
        CTRELVACalc calc(project);
        // The TL over all bands, 0 to the last, is taken only here; RefreshData leaves tlMax as it
        // is.
        tlMax = calc.GetMaxTl(0, project->GetBandCount() - 1);
    }
    LoadCurves();
}

void CTLDataGraphDoc::RefreshData()
{
    CTRELVADataGraphDoc::RefreshData();
    LoadCurves();
}

void CTLDataGraphDoc::LoadCurves()
{
    // An empty slot keeps no curve: its process may be gone.
    for (int k = 0; k < static_cast<int>(curves.size()); ++k)
        curves[k] = processes[k] ? processes[k]->FindTL() : nullptr;
}

std::optional<double> CTLDataGraphDoc::GetTl(int slot, int band) const
{
    // A group whose TL could not be computed holds the missing-level mark.
    const windows::Value tl = windows::CurveValue(GetCurve(slot), band, GetKey());
    // A present value is passed through windows::Level; an absent one stays absent.
    return tl ? windows::Level(*tl) : tl;
}

QString CTLDataGraphDoc::GetGraphTitle()
{
    return QStringLiteral("TL[%1]").arg(windows::RowName(GetCurve(PROC_BASE), GetKey()));
}

double CTLDataGraphDoc::GetYMin() const { return 0.0; }

double CTLDataGraphDoc::GetYMax() const
{
    // Example: tlMax 47 gives trunc(5.7) = 5, so the top is 50. tlMax 50 gives trunc(6.0) = 6, so
    // the top is 60.
    const double top = 10.0 * std::trunc(tlMax / 10.0 + 1.0);
    return std::isfinite(top) ? top : 0.0;
}

void CTLDataGraphDoc::WriteText(archive::Archive& ar)
{
    // The key is checked against the part count before the record is read. A key out of range
    // writes an empty id and name.
    const TAG_PARTSGROUP* group = project && GetKey() >= 0 && GetKey() < project->GetPartCount()
                                      ? project->GetPart(GetKey())
                                      : nullptr;
    ar.WriteString("TL (Transmission Loss)\n");
    ar.WriteString(calc::CFormat("%s\t%s\n", group ? group->id.c_str() : "", group ? group->name.c_str() : ""));
    windows::WriteBandText(ar, *this, *this);
}

int CTLDataGraphDoc::BandRows() const { return project ? project->GetBandCount() : 0; }

windows::BandLook CTLDataGraphDoc::Look() const
{
    windows::BandLook look = windows::DecibelLook();
    look.yRange = std::pair{GetYMin(), GetYMax()};
    return look;
}
