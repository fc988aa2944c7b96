#pragma once
// Edits of one band of a loss-factor matrix, shared by the HBX manager (which
// edits the SEA modeller's matrix) and the band model of the calculation
// (which edits its in-memory copy), so that both change the same entries by
// the same arithmetic.
//
// The matrix is the power-balance matrix in modal-energy form (Lyon & DeJong,
// "Theory and Application of SEA", 2nd ed., sec. 3.5): entry (row r, column c)
// is -eta_cr * n_c for r != c and the diagonal holds the total loss of c times
// n_c, its couplings through the global CLFs included. The global CLFs' own
// entries (-eta_cr * n_c again) join the matrix per source when it is solved,
// so the column of c in the whole network (every global CLF counted) sums to
// the dissipation eta_c * n_c of subsystem c, and in each solve matrix (which
// holds some of them) to at least that.
//
// The edge: no edit leaves a column of the whole network summing to zero or
// below (a subsystem that gives out more power through its couplings than it
// takes in creates energy). A coupling that grows, or a damping that falls,
// so far is capped where the column sums to 1 % of its diagonal entry; a
// column already at or below that line keeps its old entry (it is never made
// worse). An edit that stops short of the edge is the plain arithmetic.
// Entries are addressed (row, column) of the band the view stands for.
//
// Every index is checked before anything is written: an index outside the
// matrix (a subsystem whose name the model lacks keeps index -1) raises
// EtaEditError and leaves the matrix as it was. A result that is not finite is
// refused the same way, so no infinity or NaN is ever stored.

#include <stdexcept>
#include <string>
#include <vector>

class CVmMatFunc;
class CVmVecFunc;

namespace hbx {

class EtaEditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One band of a square loss-factor matrix with its modal densities.
class EtaMatrixView {
public:
    virtual ~EtaMatrixView() = default;
    // Rows = columns = subsystems.
    virtual int GetSize() const = 0;
    // Unchecked access; the edit functions check the indices first.
    virtual double GetEntry(int row, int column) const = 0;
    virtual void SetEntry(int row, int column, double value) = 0;
    virtual double GetModalDensity(int index) const = 0;
    // Whether edits change the entries of this column. A view that remakes
    // only some columns answers false for the others: an edit of such a
    // column (its margin included, which reads only its own column) is
    // skipped, and the columns it does change come out as a full edit makes them.
    virtual bool Writes(int column) const
    {
        (void)column;
        return true;
    }
    // True only when the view knows that the column sums to more than zero
    // beyond any rounding (a view that keeps its column sums): the margin is
    // then 0 without summing the column again. False means "sum it".
    virtual bool ColumnDissipates(int column) const
    {
        (void)column;
        return false;
    }
    // True only when the view knows that the column's sum (global CLFs
    // included) plus `change` is above zero beyond any rounding. False
    // means "sum it".
    virtual bool ColumnSumAbove(int column, double change) const
    {
        (void)column;
        (void)change;
        return false;
    }
    // The sum of the global CLFs' entries in the column (every group, none
    // left out: at most 0): what the column of the whole network holds beyond
    // the loss-factor matrix. 0 for a view that knows of none.
    virtual double GlobalClfSum(int column) const
    {
        (void)column;
        return 0.0;
    }
    // Told when an edge rule gave entry (row, column) another value than its
    // plain arithmetic.
    virtual void Capped(int row, int column)
    {
        (void)row;
        (void)column;
    }

    bool IsIndex(int index) const { return index >= 0 && index < GetSize(); }
    // Raises EtaEditError naming `what` unless the index is in the matrix.
    void CheckIndex(int index, const char* what) const;
};

// A view over row-major N x N values and N modal densities (not owned).
class RowMajorEtaView : public EtaMatrixView {
public:
    RowMajorEtaView(double* matrix, const double* modalDensity, int size)
        : matrix_(matrix), density_(modalDensity), size_(size) {}
    int GetSize() const override { return size_; }
    double GetEntry(int row, int column) const override { return matrix_[Offset(row, column)]; }
    void SetEntry(int row, int column, double value) override { matrix_[Offset(row, column)] = value; }
    double GetModalDensity(int index) const override { return density_[index]; }

private:
    std::size_t Offset(int row, int column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(size_) + static_cast<std::size_t>(column);
    }
    double* matrix_;
    const double* density_;
    int size_;
};

// A view of band `matrixBand` of an element-library matrix with the modal
// densities of band `densityBand` (a one-band copy of a model keeps its band
// at 0 while the densities keep the model's band). EtaEditError when the
// bands or the shapes do not fit.
class FuncEtaView : public RowMajorEtaView {
public:
    FuncEtaView(CVmMatFunc& matrix, int matrixBand, const CVmVecFunc& modalDensity, int densityBand);
};

// A change of d dB as an energy factor 10^(0.1 d) and as an amplitude factor
// 10^(0.05 d).
double EnergyFactor(double dB);
double AmplitudeFactor(double dB);

// The sum of column j of the whole network: its entries and its global CLFs.
double GetColumnSum(const EtaMatrixView& eta, int column);

// The margin that brings column j's sum (global CLFs included) up to 1 % of
// its diagonal entry: 0 when the column sum is positive, else
// 0.01 * E(j, j) - sum.
double GetDiagonalMargin(const EtaMatrixView& eta, int column);

// E(row, column) *= factor. With the margin rule on and a factor above 1, a
// positive margin caps the new value: the entry becomes the smaller of its old
// value and new + margin (it never becomes less negative than it was).
// Nothing happens in a column the view does not write.
void ScaleEtaEntry(EtaMatrixView& eta, int column, int row, double factor, bool marginRule);

// The pair (row, column) and (column, row) of a plate and a cavity, each scaled
// with ScaleEtaEntry. A cavity of -1 (missing) changes nothing.
void ScalePanelCavityPair(EtaMatrixView& eta, int plate, int cavity, double factor, bool marginRule);

// One face of a plate in a group TL change. Cavities of -1 are missing;
// `c1IsC` / `c2IsC` tell whether the cavity is of the C kind (name holds "-C").
struct FaceCavities {
    int cavity1 = -1;
    int cavity2 = -1;
    bool cavity1IsC = false;
    bool cavity2IsC = false;
};

// The plate-cavity entries of a group TL change: both cavities present and of
// the same kind: the four entries scaled by the amplitude factor; otherwise
// the pair with the cavity of the C kind (the first one first) by the energy
// factor; otherwise nothing.
void ScalePanelCavityCLF(EtaMatrixView& eta, int plate, const FaceCavities& face, double energyFactor,
                         double amplitudeFactor, bool marginRule);

// Rewrites the cavity-pair entry E(rowB, columnA) := -(totalClf) * n(columnA),
// the pair's mass-law plus leak CLF; with the margin rule on and the coupling
// grown (new / old > 1), a positive margin caps it as in ScaleEtaEntry.
void SetCavityPairEntry(EtaMatrixView& eta, int rowB, int columnA, double totalClf, bool marginRule);

// The factor a damping change by `factor` of the subsystem's diagonal entry
// is made with: `factor` itself unless the column (global CLFs included)
// would then sum to zero or below; then the factor that leaves it summing to
// 1 % of the new diagonal entry, but never above 1 (a column already at or
// below that line keeps its entry). A raise, or a diagonal entry that is not
// positive, is never capped.
double EdgeDampingFactor(const EtaMatrixView& eta, int index, double factor);

// How many entries the edge has capped in this process so far where the
// margin rule without the global CLFs would not have capped them alike (a
// damping or absorption fall, or a coupling in a column with global CLFs),
// band models and HBX managers alike: for measurements, which tell the runs
// the edge never touched.
#define HBX_EDGE_COUNTED 1
long EdgeActions();

// E(index, index) *= factor (a damping change). With `edge`, the factor is
// EdgeDampingFactor's, and Capped is told when that differs from `factor`.
// Returns the factor applied.
double ScaleDiagonal(EtaMatrixView& eta, int index, double factor, bool edge = false);

}  // namespace hbx
