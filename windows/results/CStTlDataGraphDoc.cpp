/*
 * Computes the ST(In)-panel TL curves rather than reading the processes' TL functions. For each
 * filled process slot, CTRELVACalc::CalcStTl gives one value per band. Those values go into a
 * one-row function that the document owns, and the inherited curves array points at it so the TL
 * views read it. RefreshData tracks the lowest and highest values while filling, and GetYMin
 * derives the graph floor from the lowest. The titles and the text export name the plate and parts
 * group picked by the two keys.
 */
#include "windows/results/CStTlDataGraphDoc.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"

#include <cmath>

namespace {

constexpr const char* kStTlTitle = "ST(In)-Panel TL";

}  // namespace

CStTlDataGraphDoc::CStTlDataGraphDoc()
{
    // The TL document's curves and range are not this window's.
    curves.fill(nullptr);
    // The TL constructor set tlMax to the project's largest TL; resetting it to 0 makes the
    // inherited GetYMax give 10 until the first refresh.
    tlMax = 0.0;
    CTRELVADataGraphDoc::SetSelection(0);
}

CStTlDataGraphDoc::~CStTlDataGraphDoc() = default;

QString CStTlDataGraphDoc::PlateName() const
{
    const TAG_SUBSYSTEM* plate = project ? project->GetPlate(GetPlateIndex()) : nullptr;
    return plate ? QString::fromStdString(plate->name) : QString();
}

QString CStTlDataGraphDoc::GroupName() const
{
    const TAG_PARTSGROUP* group = project ? project->GetPart(GetPartIndex()) : nullptr;
    return group ? QString::fromStdString(group->name) : QString();
}

CVmUnfixVecFunc& CStTlDataGraphDoc::PrepareCurve(int slot)
{
    // A slot's function is made once, with one unnamed row and one point per band indexed by the
    // band frequency. owned keeps it alive while curves holds the raw pointer.
    std::unique_ptr<CVmUnfixVecFunc>& curve = owned[static_cast<std::size_t>(slot)];
    if (!curve) {
        CVmSubsystemTable row;
        row.Add(std::string());
        const int bands = project->GetBandCount();
        curve = std::make_unique<CVmUnfixVecFunc>(std::string(), row, bands, nullptr, -1);
        for (int j = 0; j < bands; ++j) curve->SetDataIndex(j, project->GetFrequency(j));
        curves[static_cast<std::size_t>(slot)] = curve.get();
    }
    curve->Empty();
    // The row is renamed on every call, so it follows the current group and plate keys.
    curve->SetSubsystem(0, QStringLiteral("%1[%2]").arg(GroupName(), PlateName()).toStdString());
    return *curve;
}

void CStTlDataGraphDoc::RefreshData()
{
    // The slots only: the TL document's refresh would take the "TL" functions.
    CTRELVADataDoc::RefreshData();
    if (!project || GetPartIndex() == -1 || GetPlateIndex() == -1) return;
    if (!project->GetPart(GetPartIndex()) || !project->GetPlate(GetPlateIndex())) return;
    // Reset before the slots are computed; the >= and <= tests let the first value become both
    // extremes. If no slot gives a value, GetYMin gives 10 * trunc(30.8 - 1) = 290.
    tlMax = -307.0;
    tlMin = 308.0;
    CTRELVACalc calc(project);
    std::vector<double> values;
    for (int k = 0; k < static_cast<int>(processes.size()); ++k) {
        if (!processes[static_cast<std::size_t>(k)]) continue;
        calc.CalcStTl(values, processes[static_cast<std::size_t>(k)], GetPartIndex(), GetPlateIndex());
        CVmUnfixVecFunc& curve = PrepareCurve(k);
        // Only as many bands as both the computed values and the curve hold are written.
        for (int j = 0; j < static_cast<int>(values.size()) && j < curve.GetDataCount(); ++j) {
            const double v = values[static_cast<std::size_t>(j)];
            curve.DataValue(j, 0) = v;
            if (v >= tlMax) tlMax = v;
            if (v <= tlMin) tlMin = v;
        }
    }
}

QString CStTlDataGraphDoc::GetGraphTitle() { return QStringLiteral("%1[%2]").arg(QLatin1String(kStTlTitle), PlateName()); }

QString CStTlDataGraphDoc::GetGraphSubTitle() { return GroupName(); }

QString CStTlDataGraphDoc::GetTitleText()
{
    return QStringLiteral("%1[%2(%3)]").arg(QLatin1String(kStTlTitle), PlateName(), GroupName());
}

double CStTlDataGraphDoc::GetYMin() const
{
    // Example: tlMin 23.4 gives trunc(1.34) = 1, so the floor is 10. tlMin -5 gives trunc(-1.5) =
    // -1, so the floor is -10.
    const double bottom = 10.0 * std::trunc(tlMin / 10.0 - 1.0);
    return std::isfinite(bottom) ? bottom : 0.0;
}

void CStTlDataGraphDoc::WriteText(archive::Archive& ar)
{
    // Reloads first, so the export reads the cases that exist now.
    RefreshData();
    const TAG_PARTSGROUP* group = project ? project->GetPart(GetPartIndex()) : nullptr;
    ar.WriteString(calc::CFormat("%s\n%s\t%s\t%s\n", kStTlTitle, group ? group->id.c_str() : "",
                                 group ? group->name.c_str() : "", PlateName().toStdString().c_str()));
    windows::WriteBandText(ar, *this, *this);
}
