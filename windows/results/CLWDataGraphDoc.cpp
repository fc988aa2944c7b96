/*
 * Shows one slit leak per process slot, either as its width, read from the slot's leak-width
 * function, or as its transmission loss computed from that width. LoadFunctions caches each slot's
 * function in curves. SetSelection and RefreshData rebuild tlCurves from those functions, and
 * BandValue picks width or TL by the mode. LeakColumn finds the leak's column in a function, so
 * both modes return nothing where that column is absent.
 */
#include "windows/results/CLWDataGraphDoc.h"

#include "engine/calc/CFormat.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ProjectRecords.h"
#include "model/SlitTransmission.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"
#include "windows/base/ResultCurves.h"

#include <cmath>
#include <numbers>

CLWDataGraphDoc::CLWDataGraphDoc() { LoadFunctions(); }

const TAG_LEAK* CLWDataGraphDoc::Leak() const
{
    // A negative key or one past the project's leak list gives no leak, so LeakColumn returns -1
    // and no value is read.
    if (!project || GetKey() < 0 || GetKey() >= project->GetLeakCount()) return nullptr;
    return project->GetLeak(GetKey());
}

int CLWDataGraphDoc::LeakColumn(int slot) const
{
    return Leak() ? windows::LeakWidthColumn(GetCurve(slot), project, GetKey()) : -1;
}

void CLWDataGraphDoc::LoadFunctions()
{
    // Slots without a process get a null function, which CalcLeakCurves skips and whose values
    // read as missing.
    for (std::size_t k = 0; k < curves.size(); ++k) curves[k] = processes[k] ? processes[k]->FindLeakWidth() : nullptr;
}

void CLWDataGraphDoc::SetSelection(std::int32_t key)
{
    CTRELVADataGraphDoc::SetSelection(key);
    CalcLeakCurves();
}

void CLWDataGraphDoc::RefreshData()
{
    CTRELVADataGraphDoc::RefreshData();
    LoadFunctions();
    // The TL follows the reloaded slots, as the widths do.
    if (GetKey() >= 0) CalcLeakCurves();
}

void CLWDataGraphDoc::CalcLeakCurves()
{
    // Without a project there are zero bands, so every TL curve is cleared to empty.
    const int bands = project ? project->GetBandCount() : 0;
    const TAG_LEAK* leak = Leak();
    for (std::size_t k = 0; k < curves.size(); ++k) {
        std::vector<windows::Value>& curve = tlCurves[k];
        // Each curve is reset to one empty value per band before filling, so the TL of an earlier
        // leak or reload never survives.
        curve.assign(static_cast<std::size_t>(bands), std::nullopt);
        if (!curves[k]) continue;
        for (int i = 0; i < bands; ++i) {
            const windows::Value width = GetLeakWidth(static_cast<int>(k), i);
            if (!width || !leak) continue;
            // Angular frequency of band i: 1000 Hz gives 2π·1000 ≈ 6283 rad/s.
            const double omega = 2.0 * std::numbers::pi * project->GetFrequency(i);
            // tau is the slit's transmission coefficient; its TL is -10·log10(tau), so tau = 0.01
            // gives 20 dB and tau = 1 gives 0 dB.
            const double tau = CalcSlitTransmission(omega, 1.0, leak->depth, *width, leak->flowResistance);
            // A slit that lets nothing through has an infinite TL.
            curve[static_cast<std::size_t>(i)] = -10.0 * std::log10(tau);
        }
    }
}

windows::Value CLWDataGraphDoc::GetLeakWidth(int slot, int band) const
{
    return windows::CurveValue(GetCurve(slot), band, LeakColumn(slot));
}

windows::Value CLWDataGraphDoc::GetLeakTl(int slot, int band) const
{
    // Slots and bands outside the computed curves give no value, as does any band CalcLeakCurves
    // left empty.
    if (slot < 0 || slot >= static_cast<int>(tlCurves.size())) return std::nullopt;
    const std::vector<windows::Value>& curve = tlCurves[static_cast<std::size_t>(slot)];
    return band >= 0 && band < static_cast<int>(curve.size()) ? curve[static_cast<std::size_t>(band)] : std::nullopt;
}

int CLWDataGraphDoc::BandRows() const { return project ? project->GetBandCount() : 0; }

windows::Value CLWDataGraphDoc::BandValue(int slot, int row) const
{
    // Both modes share the same table and graph; only the source of the values changes with the
    // mode.
    return mode == LeakTl ? GetLeakTl(slot, row) : GetLeakWidth(slot, row);
}

windows::BandLook CLWDataGraphDoc::Look() const
{
    windows::BandLook look;
    look.leakAxes = true;
    // The TL keeps the default axis and cell format; only the width mode switches to a log scale
    // and a ratio comparison with Base.
    if (mode == LeakTl) {
        look.yAxisLabel = framework::LoadString(IDS_AXIS_LEAK_TL);
        look.unit = "[dB]";
        return look;
    }
    look.yAxisLabel = framework::LoadString(IDS_AXIS_LEAK_WIDTH);
    look.secondAxisLabel = QStringLiteral("Mag.");
    look.comparison = windows::Comparison::Ratio;
    look.cellFormat = "%10.2e";
    look.tableHeader = "[%d]/Base";
    look.unit = "[m]";
    look.yScale = graph::ScaleLog;
    return look;
}

std::optional<windows::GraphTitles> CLWDataGraphDoc::ViewTitles() const
{
    // The column name comes from the Base slot's function; without it the title shows empty
    // parentheses.
    const int column = LeakColumn(PROC_BASE);
    const QString name = column >= 0 ? windows::RowName(GetCurve(PROC_BASE), column) : QString();
    const QString title = mode == LeakTl ? QStringLiteral("Leak TL [dB] (%1)").arg(name)
                                         : QStringLiteral("Leak Width [m] (%1)").arg(name);
    return windows::GraphTitles{title, QString(), title};
}

void CLWDataGraphDoc::WriteText(archive::Archive& ar)
{
    const TAG_LEAK* leak = Leak();
    // Two header lines, the mode and the leak's display name (empty without a leak), then the band
    // table.
    ar.WriteString(calc::CFormat("%s\n%s\n", mode == LeakTl ? "Leak TL" : "Leak Width",
                                 leak ? GetLeakDisplayName(*leak, project).c_str() : ""));
    windows::WriteBandText(ar, *this, *this);
}
