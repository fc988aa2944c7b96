#include "servers/hbx/Solver.h"

#include "servers/hbx/Naming.h"
#include "servers/hbx/PhysicalConstants.h"

#include "platform/elements/CCGMSolver.h"

#include <cmath>
#include <map>

namespace hbx {

double powerToRightHandSide(double watts, double frequency) { return watts / (2.0 * phys::kPi * frequency); }

bool solveDense(std::vector<double> a, std::vector<double>& rhs) {
  std::vector<double> x(rhs.size(), 0.0);
  CCGMSolver solver(static_cast<int>(rhs.size()), a.data(), rhs.data(), x.data());
  solver.ShowProgress(0);
  if (!solver.Solve())
    return false;
  rhs = std::move(x);
  return true;
}

SolveResult solveInputPower(const SeaNetwork& network, const InputPower& power, int modelIndex) {
  SolveResult result;
  result.inputPower = power.name;
  result.model = modelIndex;
  const Model& model = network.model();
  const std::size_t n = network.size();
  for (std::size_t b = 0; b < model.bandCount(); ++b) {
    const BandNetwork net = network.band(b);
    std::vector<double> energy(n, 0.0);
    for (const auto& [name, watts] : power.watts) {
      const double p = b < watts.size() ? watts[b] : 0.0;
      int entry = network.plateEntry(name);
      if (entry < 0)
        entry = network.cavityEntry(name);
      if (p == 0.0 || entry < 0)
        continue;
      // One solve per source: its own global CLF group joins the matrix.
      std::vector<double> rhs(n, 0.0);
      rhs[static_cast<std::size_t>(entry)] = powerToRightHandSide(p, net.frequency);
      if (!solveDense(network.solveMatrix(net, name), rhs))
        continue;
      for (std::size_t i = 0; i < n; ++i)
        energy[i] += rhs[i];
    }
    result.modalEnergy.push_back(std::move(energy));
  }
  return result;
}

double soundPressureLevel(double modalDensity, double modalEnergy, double volume) {
  // The same product, in the same order, as the client's band model uses, so that
  // both give the same SPL to the last digit.
  const double rhoC2OverP02 = phys::kSoundSpeed * phys::kSoundSpeed * phys::kAirDensity *
                              (1.0 / (phys::kReferencePressure * phys::kReferencePressure));
  const double x = modalDensity * rhoC2OverP02 * modalEnergy / volume;
  if (!(x > 0.0))
    return 308.0;
  return 10.0 * std::log10(x);
}

PowerContribution cavityPowerContribution(const SeaNetwork& network, const SolveResult& result,
                                          const std::string& cavity) {
  PowerContribution pc;
  const int c = network.cavityEntry(cavity);
  if (c < 0)
    return pc;
  const std::size_t n = network.size();
  std::map<std::string, std::size_t> shellIndex;
  for (std::size_t b = 0; b < result.modalEnergy.size(); ++b) {
    const BandNetwork net = network.band(b);
    const std::vector<double>& e = result.modalEnergy[b];
    const double omega = 2.0 * phys::kPi * net.frequency;
    // CLF totals per direction of each table entry j coupled with c.
    std::map<int, std::pair<double, double>> totals; // j -> (eta_jc, eta_cj)
    for (const Coupling& k : net.couplings) {
      if (k.to == c)
        totals[k.from].first += k.eta;
      else if (k.from == c)
        totals[k.to].second += k.eta;
    }
    std::vector<double> row(pc.shells.size(), 0.0);
    for (const Coupling& k : net.couplings) {
      if (k.to != c && k.from != c)
        continue;
      if (shellIndex.emplace(k.label, pc.shells.size()).second) {
        pc.shells.push_back(k.label);
        row.push_back(0.0);
        for (auto& earlier : pc.watts)
          earlier.push_back(0.0);
      }
      const std::size_t s = shellIndex[k.label];
      // The matrix holds the pair's total (edits included); each element takes its
      // share of the flow in its direction.
      if (k.to == c) {
        const int j = k.from;
        const double total = totals[j].first;
        const double inflow = -net.eta[static_cast<std::size_t>(c) * n + static_cast<std::size_t>(j)] *
                              e[static_cast<std::size_t>(j)];
        if (total > 0.0)
          row[s] += omega * inflow * k.eta / total;
      } else {
        const int j = k.to;
        const double total = totals[j].second;
        const double outflow = -net.eta[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(c)] *
                               e[static_cast<std::size_t>(c)];
        if (total > 0.0)
          row[s] -= omega * outflow * k.eta / total;
      }
    }
    pc.watts.push_back(std::move(row));
  }
  return pc;
}

} // namespace hbx
