#include "engine/hbx/EtaEdits.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace hbx {

namespace {

// Share of the diagonal entry that a column sum is kept at when a coupling
// grows so much that the column would no longer dissipate.
constexpr double kDiagonalMarginShare = 0.01;

void CheckFinite(double value, const char* what)
{
    if (!std::isfinite(value))
        throw EtaEditError(std::string("loss-factor matrix edit: ") + what + " is not a finite number");
}

std::atomic<long> edgeActions{0};

// The capped value of entry (row, column) that grew from `oldValue` to
// `newValue` (and holds it now).
double CapByMargin(EtaMatrixView& eta, int row, int column, double oldValue, double newValue)
{
    const double margin = GetDiagonalMargin(eta, column);
    if (margin > 0.0) {
        // Counted where the global CLFs made the difference: without any in
        // the column, the rule caps as it did before it counted them.
        if (eta.GlobalClfSum(column) != 0.0) edgeActions.fetch_add(1, std::memory_order_relaxed);
        eta.Capped(row, column);
        return std::min(oldValue, newValue + margin);
    }
    return newValue;
}

}  // namespace

void EtaMatrixView::CheckIndex(int index, const char* what) const
{
    if (!IsIndex(index))
        throw EtaEditError(std::string("loss-factor matrix edit: ") + what + " index " + std::to_string(index) +
                           " is outside the matrix of " + std::to_string(GetSize()) + " subsystems");
}

FuncEtaView::FuncEtaView(CVmMatFunc& matrix, int matrixBand, const CVmVecFunc& modalDensity, int densityBand)
    : RowMajorEtaView(nullptr, nullptr, 0)
{
    if (matrix.GetRowCount() != matrix.GetColumnCount() ||
        modalDensity.GetSubsystemCount() != matrix.GetRowCount())
        throw EtaEditError("loss-factor matrix edit: the matrix and the modal densities do not fit");
    if (matrixBand < 0 || matrixBand >= matrix.GetDataCount() || densityBand < 0 ||
        densityBand >= modalDensity.GetDataCount())
        throw EtaEditError("loss-factor matrix edit: band outside the functions");
    *static_cast<RowMajorEtaView*>(this) =
        RowMajorEtaView(matrix.GetDataPointer(matrixBand), modalDensity.GetDataPointer(densityBand),
                        matrix.GetRowCount());
}

long EdgeActions() { return edgeActions.load(std::memory_order_relaxed); }

double EnergyFactor(double dB) { return std::pow(10.0, 0.1 * dB); }
double AmplitudeFactor(double dB) { return std::pow(10.0, 0.05 * dB); }

double GetColumnSum(const EtaMatrixView& eta, int column)
{
    eta.CheckIndex(column, "column");
    double sum = 0.0;
    for (int row = 0; row < eta.GetSize(); ++row)
        sum += eta.GetEntry(row, column);
    return sum + eta.GlobalClfSum(column);
}

double GetDiagonalMargin(const EtaMatrixView& eta, int column)
{
    eta.CheckIndex(column, "column");
    if (eta.ColumnDissipates(column))
        return 0.0;
    const double sum = GetColumnSum(eta, column);
    if (sum > 0.0)
        return 0.0;
    return kDiagonalMarginShare * eta.GetEntry(column, column) - sum;
}

void ScaleEtaEntry(EtaMatrixView& eta, int column, int row, double factor, bool marginRule)
{
    eta.CheckIndex(column, "column");
    eta.CheckIndex(row, "row");
    if (!eta.Writes(column))
        return;
    const double oldValue = eta.GetEntry(row, column);
    const double newValue = oldValue * factor;
    CheckFinite(newValue, "a scaled entry");
    eta.SetEntry(row, column, newValue);
    if (marginRule && factor > 1.0)
        eta.SetEntry(row, column, CapByMargin(eta, row, column, oldValue, newValue));
}

void ScalePanelCavityPair(EtaMatrixView& eta, int plate, int cavity, double factor, bool marginRule)
{
    if (cavity < 0)
        return;
    eta.CheckIndex(plate, "plate");
    eta.CheckIndex(cavity, "cavity");
    ScaleEtaEntry(eta, plate, cavity, factor, marginRule);
    ScaleEtaEntry(eta, cavity, plate, factor, marginRule);
}

void ScalePanelCavityCLF(EtaMatrixView& eta, int plate, const FaceCavities& face, double energyFactor,
                         double amplitudeFactor, bool marginRule)
{
    const bool both = face.cavity1 >= 0 && face.cavity2 >= 0;
    if (both && face.cavity1IsC == face.cavity2IsC) {
        // Check all four entries before the first one changes.
        eta.CheckIndex(plate, "plate");
        eta.CheckIndex(face.cavity1, "cavity");
        eta.CheckIndex(face.cavity2, "cavity");
        ScalePanelCavityPair(eta, plate, face.cavity1, amplitudeFactor, marginRule);
        ScalePanelCavityPair(eta, plate, face.cavity2, amplitudeFactor, marginRule);
    } else if (face.cavity1 >= 0 && face.cavity1IsC) {
        ScalePanelCavityPair(eta, plate, face.cavity1, energyFactor, marginRule);
    } else if (face.cavity2 >= 0 && face.cavity2IsC) {
        ScalePanelCavityPair(eta, plate, face.cavity2, energyFactor, marginRule);
    }
}

void SetCavityPairEntry(EtaMatrixView& eta, int rowB, int columnA, double totalClf, bool marginRule)
{
    eta.CheckIndex(rowB, "cavity B");
    eta.CheckIndex(columnA, "cavity A");
    if (!eta.Writes(columnA))
        return;
    const double oldValue = eta.GetEntry(rowB, columnA);
    const double newValue = -totalClf * eta.GetModalDensity(columnA);
    CheckFinite(newValue, "a cavity-pair entry");
    eta.SetEntry(rowB, columnA, newValue);
    // An entry that was 0 has no ratio: it is taken as not grown.
    if (marginRule && oldValue != 0.0 && newValue / oldValue > 1.0)
        eta.SetEntry(rowB, columnA, CapByMargin(eta, rowB, columnA, oldValue, newValue));
}

double EdgeDampingFactor(const EtaMatrixView& eta, int index, double factor)
{
    eta.CheckIndex(index, "subsystem");
    const double diagonal = eta.GetEntry(index, index);
    if (!(factor < 1.0) || !(diagonal > 0.0))
        return factor;
    const double change = diagonal * factor - diagonal;
    if (eta.ColumnSumAbove(index, change))
        return factor;
    const double others = GetColumnSum(eta, index) - diagonal;
    if (diagonal * factor + others > 0.0)
        return factor;
    // The diagonal entry that leaves the column summing to 1 % of it.
    const double atShare = -others / (1.0 - kDiagonalMarginShare);
    return std::min(1.0, atShare / diagonal);
}

double ScaleDiagonal(EtaMatrixView& eta, int index, double factor, bool edge)
{
    eta.CheckIndex(index, "subsystem");
    if (!eta.Writes(index))
        return factor;
    const double applied = edge ? EdgeDampingFactor(eta, index, factor) : factor;
    const double value = eta.GetEntry(index, index) * applied;
    CheckFinite(value, "a scaled damping entry");
    eta.SetEntry(index, index, value);
    if (applied != factor) {
        edgeActions.fetch_add(1, std::memory_order_relaxed);
        eta.Capped(index, index);
    }
    return applied;
}

}  // namespace hbx
