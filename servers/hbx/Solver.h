#pragma once
// Solving the power balance of a model for one input power, and what the client
// reads from a solve: SPL of a cavity and the power each shell brings into it.
//
// Per band and per source subsystem s with input power P_s, the system
// (eta + G_s) e = P_s / omega is solved for the modal energies e (G_s: the global
// CLFs of s's group, shared code), and the responses are summed over the sources.
// The loss-factor matrix carries no omega, so the right-hand side is P / omega
// (Lyon & DeJong, "Theory and Application of SEA", 2nd ed., eq. 3.5.4).

#include "servers/hbx/SeaModel.h"
#include "servers/hbx/SeaNetwork.h"

#include <string>
#include <vector>

namespace hbx {

// The right-hand side one source contributes: P / omega at band b.
double powerToRightHandSide(double watts, double frequency);

// Solves a x = rhs in place (row-major N x N) with the element library's solver;
// false when the system is singular or not finite.
bool solveDense(std::vector<double> a, std::vector<double>& rhs);

// The solve of one input power on one model (modal energies per band and entry).
SolveResult solveInputPower(const SeaNetwork& network, const InputPower& power, int modelIndex);

// SPL in dB re 2e-5 Pa of a cavity table entry from its modal energy:
// p^2 = rho0 c0^2 E / V with E = n e (Lyon & DeJong, eq. 11.2.1).
double soundPressureLevel(double modalDensity, double modalEnergy, double volume);

struct PowerContribution {
  std::vector<std::string> shells;          // plates, leaks ("<plate><<leak>>"), openings
  std::vector<std::vector<double>> watts;   // [band][shell], net power into the cavity
};

// The net power each shell brings into a cavity, per band, in W:
// omega (eta_jc n_j e_j - eta_cj n_c e_c), split among the elements of a pair of
// table entries by their share of that pair's CLF.
PowerContribution cavityPowerContribution(const SeaNetwork& network, const SolveResult& result,
                                          const std::string& cavity);

} // namespace hbx
