#pragma once
// How global CLFs enter the loss-factor matrix of one band, shared by the SEA
// modeller's own solve and the client's band model so that both solve the same
// power balance by construction. Plain data only: no element library, no Qt.
//
// The loss-factor matrix is in modal-energy form (Lyon & DeJong, "Theory and
// Application of SEA", 2nd ed., sec. 3.5): row i is the power balance of subsystem i,
// column j multiplies the modal energy e_j = E_j / n_j, off-diagonal entries are
// -eta_ji n_j, and the diagonal holds the total loss of i times n_i. With the global
// CLFs applied, every column sums to the dissipation eta_i n_i of its subsystem.

#include <functional>
#include <string>
#include <vector>

namespace hbx::shared {

// One global CLF function at one band: subsystems a and b as named in the loss-factor
// table, eta_ab the CLF from a to b, eta_ba from b to a.
struct ClfValue {
  std::string a, b;
  double etaAB = 0.0;
  double etaBA = 0.0;
};

struct MatrixContext {
  std::size_t size = 0;             // N, the loss-factor table's entry count
  const double* modalDensity = nullptr; // N values at this band
  // index of a table name, -1 when absent
  std::function<int(const std::string&)> indexOf;
  // the name without its wave sign
  std::function<std::string(const std::string&)> removeWaveSign;
  // whether a plain subsystem name is a structure-borne input subsystem
  std::function<bool(const std::string&)> isInputSubsystem;
};

// Adds one group's CLFs into the row-major N x N matrix: entry (row b, column a)
// -= eta_ab n_a and (row a, column b) -= eta_ba n_b. With checkInputs, the direction
// out of an input subsystem other than groupName is left out. When exactly one
// direction is 0 it is taken as 1e-20; the diagonal is not touched.
void applyClfGroup(double* matrix, const MatrixContext& ctx, const std::vector<ClfValue>& group,
                   const std::string& groupName, bool checkInputs);

// The top-level CLFs (input check on), then the named group and the common group
// (either may be null), in that order.
void applyGlobalClfs(double* matrix, const MatrixContext& ctx, const std::vector<ClfValue>& topLevel,
                     const std::vector<ClfValue>* namedGroup, const std::vector<ClfValue>* commonGroup,
                     const std::string& groupName);

// The name of the group every source shares.
inline constexpr const char* kCommonGroupName = "Common Global CLFs";

// Written where a CLF direction is 0 while the other is not.
inline constexpr double kOneWayFloor = 1e-20;

} // namespace hbx::shared
