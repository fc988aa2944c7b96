/*
 * Computes the damping-loss-factor curves behind the dissipation windows: the subclass's CalcSlot
 * turns each process slot's "Plate IDLF" into one curve in values, served as band values and
 * compared with Base by a ratio. A selection and a refresh both recompute every slot, and the text
 * writes the subclass's title lines and then the shared band table. The panel form takes a
 * weighted average over a parts group's plates; the ST(In) form copies one plate's column of the
 * function.
 */
#include "windows/results/CDlfCurvesDoc.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"
#include "shell/ShellIds.h"

#include <algorithm>

namespace {

constexpr const char* kPanelTitle = "Dissipation of Panel";
constexpr const char* kSipTitle = "Dissipation of ST(In)";

}  // namespace

void CDlfCurvesDoc::SetSelection(std::int32_t index)
{
    CDlfDataGraphDoc::SetSelection(index);
    // The curves are computed before the views update, so they draw the new selection.
    CalcCurves();
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CDlfCurvesDoc::RefreshData()
{
    CDlfDataGraphDoc::RefreshData();
    // Before any selection the index is negative, and the curves are not computed.
    if (GetSelection() >= 0) CalcCurves();
}

void CDlfCurvesDoc::CalcCurves()
{
    if (!project) return;
    CTRELVACalc calc(project);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // A case without damping results shows nothing, not another case's curve.
        const CVmUnfixVecFunc* idlf = processes[k] ? processes[k]->FindPlateIDLF() : nullptr;
        // A slot with no process or no "Plate IDLF" gets an empty curve.
        if (idlf)
            CalcSlot(calc, *idlf, values[k]);
        else
            values[k].clear();
    }
}

windows::Value CDlfCurvesDoc::BandValue(int slot, int row) const
{
    // A slot outside the five, or a row past the end of its curve, is missing. BandRows counts
    // only the Base curve, so a longer curve in another slot is cut to that length.
    if (slot < 0 || slot >= static_cast<int>(values.size())) return std::nullopt;
    const std::vector<double>& v = values[static_cast<std::size_t>(slot)];
    if (row < 0 || row >= static_cast<int>(v.size())) return std::nullopt;
    return v[static_cast<std::size_t>(row)];
}

windows::BandLook CDlfCurvesDoc::Look() const
{
    windows::BandLook look;
    // The ratio is shown on a logarithmic axis, e.g. a case of 0.02 against a Base of 0.01 gives 2
    // on the "Mag." axis.
    look.comparison = windows::Comparison::Ratio;
    look.cellFormat = "%.2e";
    look.tableHeader = "[%d]/Base";
    look.yAxisLabel = framework::LoadString(IDS_AXIS_LOSS_FACTOR);
    look.secondAxisLabel = QStringLiteral("Mag.");
    look.yScale = graph::ScaleLog;
    return look;
}

void CDlfCurvesDoc::WriteText(archive::Archive& ar)
{
    // Nothing is written before a selection.
    if (GetSelection() < 0) return;
    RefreshData();
    WriteTitle(ar);
    windows::WriteBandText(ar, *this, *this);
}

// ---- panel -----------------------------------------------------------------------

QString CPanelDataGraphDoc::GetGraphTitle()
{
    if (GetSelection() < 0) return {};
    const TAG_PARTSGROUP* group = project ? project->GetPart(GetSelection()) : nullptr;
    // A selection with no group record still gives the title, with empty brackets.
    return QStringLiteral("%1 [%2]").arg(QLatin1String(kPanelTitle), group ? QString::fromStdString(group->name) : QString());
}

void CPanelDataGraphDoc::CalcSlot(CTRELVACalc& calc, const CVmUnfixVecFunc& idlf, std::vector<double>& out)
{
    const TAG_PARTSGROUP* group = project->GetPart(GetSelection());
    // A missing group gives an empty curve rather than an average over no plates.
    if (!group) {
        out.clear();
        return;
    }
    calc.GetWeightedAverage(out, group->plates, &idlf);
}

void CPanelDataGraphDoc::WriteTitle(archive::Archive& ar)
{
    const TAG_PARTSGROUP* group = project ? project->GetPart(GetSelection()) : nullptr;
    // The id and name share the second line, separated by a tab; a missing group leaves both
    // empty.
    ar.WriteString(calc::CFormat("%s\n%s\t%s\n", kPanelTitle, group ? group->id.c_str() : "",
                                 group ? group->name.c_str() : ""));
}

// ---- ST(In) plate ------------------------------------------------------------------

QString CSipDataGraphDoc::GetGraphTitle()
{
    if (GetSelection() < 0) return {};
    const TAG_SUBSYSTEM* plate = project ? project->GetPlate(GetSelection()) : nullptr;
    return QStringLiteral("%1 [%2]").arg(QLatin1String(kSipTitle), plate ? QString::fromStdString(plate->name) : QString());
}

void CSipDataGraphDoc::CalcSlot(CTRELVACalc&, const CVmUnfixVecFunc& idlf, std::vector<double>& out)
{
    out.clear();
    const int plate = GetSelection();
    // The selection must be one of the function's subsystem columns, or the curve stays empty.
    if (plate < 0 || plate >= idlf.GetSubsystemCount()) return;
    // A damaged or older function may have more points than the project has
    // bands: the curve takes the smaller of the two.
    const int points = std::min(idlf.GetDataCount(), project->GetBandCount());
    // The max with 0 keeps reserve from receiving a negative count.
    out.reserve(static_cast<std::size_t>(std::max(points, 0)));
    for (int i = 0; i < points; ++i) out.push_back(idlf.DataValue(i, plate));
}

void CSipDataGraphDoc::WriteTitle(archive::Archive& ar)
{
    const TAG_SUBSYSTEM* plate = project ? project->GetPlate(GetSelection()) : nullptr;
    // Only the plate's name follows the title, without an id.
    ar.WriteString(calc::CFormat("%s\n%s\n", kSipTitle, plate ? plate->name.c_str() : ""));
}
