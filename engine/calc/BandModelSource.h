#pragma once
// What a band model copies from one HBX project's in-memory model at one
// band: the subsystem table, the loss-factor matrix and modal densities, the
// input powers, the cavity-pair CLFs (mass law and leaks) and the global CLFs
// of a source. The HBX manager answers it after it loaded the model and the
// input powers (HbxBandModelSource); the synthetic models of the tests and the
// benchmark answer it directly. Read by the user-interface thread only, when a
// band's models are built just before its worker starts.

#include <string>
#include <vector>

#include "platform/elements/CVmSubsystemTable.h"

namespace calc {

// One entry of a sparse matrix of one band.
struct SparseEntry {
    int row = -1;
    int column = -1;
    double value = 0.0;
};

// One input power at one band: one value per subsystem of the table.
struct InputPowerBand {
    std::string name;
    std::vector<double> power;
};

// One ordered cavity pair (A, B) at one band: the mass-law CLF split by plate
// and the leak CLF split by leak ("<plate><<leak>>"), with the indices of the
// two cavities in the project's cavity list and in the model's table.
struct CavityPairBand {
    int cavityA = -1;
    int cavityB = -1;
    int rowA = -1;
    int rowB = -1;
    CVmSubsystemTable massColumns;
    std::vector<double> mass;
    bool hasLeak = false;
    CVmSubsystemTable leakColumns;
    std::vector<double> leak;
    // The same CLFs in the base model, before the case's changes scaled them
    // (empty: as above).
    std::vector<double> baseMass;
    std::vector<double> baseLeak;
};

class BandModelSource {
public:
    virtual ~BandModelSource() = default;

    // The model's subsystem table (N names); the band's matrices are over it.
    virtual const CVmSubsystemTable& GetTable() const = 0;
    // The seat-location key name of the HBX project (the SPL function names).
    virtual std::string GetSeatKeyName() const = 0;
    // The loss-factor matrix of the band, row-major N x N, and the N modal densities.
    virtual void CopyEta(int band, std::vector<double>& eta) const = 0;
    virtual void CopyModalDensity(int band, std::vector<double>& density) const = 0;
    virtual void CopyInputPowers(int band, std::vector<InputPowerBand>& powers) const = 0;
    // The entries of the band's loss-factor matrix that the case's changes
    // altered, with their values in the base model; none when the matrix is
    // the base model's.
    virtual void CopyBaseEntries(int band, std::vector<SparseEntry>& entries) const
    {
        (void)band;
        entries.clear();
    }
    // Every cached cavity pair, at the band.
    virtual void CopyCavityPairs(int band, std::vector<CavityPairBand>& pairs) const = 0;
    // The global CLFs that the solve matrix of a source named `groupName`
    // adds to the loss-factor matrix at the band (top level, the source's
    // group, the common group), as non-zero entries.
    virtual void GetGlobalClfs(const std::string& groupName, int band, std::vector<SparseEntry>& entries) const = 0;
    // Per table index, the sum of the entries every global CLF of the model
    // (every group, none left out) adds to that column at the band: the
    // column of the whole network beyond the loss-factor matrix (at most 0).
    // Empty: none.
    virtual void GetGlobalClfColumnSums(int band, std::vector<double>& sums) const
    {
        (void)band;
        sums.clear();
    }
    // Whether a TL change of a plate also scales the plate's leak CLFs
    // ("<plate><" columns) in its cavity pairs, as the HBX manager's edits do
    // when the case excludes the leaks from the adjustment; with the leaks
    // included they change only through their own width moves.
    virtual bool ScalesLeakClf() const = 0;
};

}  // namespace calc
