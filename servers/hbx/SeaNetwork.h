#pragma once
// The SEA network of one model: the loss-factor table (plates as "<plate>-F",
// cavities as "<cavity>-", in model order), modal densities, internal loss factors,
// the couplings between table entries and the global CLFs, per band.

#include "servers/hbx/SeaModel.h"
#include "servers/hbx/shared/GlobalClfApplication.h"

#include <map>
#include <string>
#include <vector>

namespace hbx {

enum class CouplingKind { Radiation, MassLaw, Opening, Leak };

// A coupling from table entry `from` to `to` with its CLF; `label` names the element
// that carries it: the plate (radiation, mass law), the opening, or the leak's
// display name "<plate><<leak>>".
struct Coupling {
  int from = -1, to = -1;
  double eta = 0.0;
  CouplingKind kind = CouplingKind::Radiation;
  std::string label;
};

struct GlobalClf {
  std::string group; // "" top level
  shared::ClfValue value;
};

struct BandNetwork {
  double frequency = 0.0;
  std::vector<double> modalDensity; // N
  std::vector<double> internalLoss; // N, the subsystem's own dissipation
  std::vector<Coupling> couplings;
  std::vector<GlobalClf> globalClfs;
  std::vector<double> eta; // N x N row-major, edits applied, global CLFs not applied

  // Per face of each cavity: its share of the cavity's internal loss factor.
  struct FaceTerm {
    std::string plate;
    double absorption = 0.0;
    double insertionLoss = 0.0;
    double transmissionLoss = 0.0; // dB, plate + trim towards the cavity
    double lossFactor = 0.0;
  };
  std::map<int, std::vector<FaceTerm>> cavityFaces; // by table index
  double airLoss = 0.0;
};

class SeaNetwork {
public:
  explicit SeaNetwork(const Model& model);

  const Model& model() const { return model_; }
  const std::vector<std::string>& table() const { return table_; }
  std::size_t size() const { return table_.size(); }
  int indexOf(const std::string& tableName) const;
  int plateEntry(const std::string& plate) const;   // -1 when absent
  int cavityEntry(const std::string& cavity) const; // -1 when absent
  bool isInputSubsystem(const std::string& plainName) const;

  BandNetwork band(std::size_t b) const;

  // The matrix context of a band for the shared global-CLF code.
  shared::MatrixContext context(const BandNetwork& net) const;

  // The global CLF groups of a band as the shared code takes them.
  struct Groups {
    std::vector<shared::ClfValue> topLevel;
    std::map<std::string, std::vector<shared::ClfValue>> named; // by group name
  };
  static Groups groupsOf(const BandNetwork& net);

  // The group of a source as the client finds it: its own name without the wave
  // sign, else its left/right partner's.
  static const std::vector<shared::ClfValue>* findGroup(const Groups& groups, const std::string& name,
                                                        bool tryMirrored);

  // eta + the global CLFs of the group of `groupName`: the matrix one solve uses.
  std::vector<double> solveMatrix(const BandNetwork& net, const std::string& groupName) const;

private:
  struct PlateData {
    double surfaceMass = 0.0, stiffness = 0.0, criticalFrequency = 0.0, materialLoss = 0.0;
  };
  void addCouplings(BandNetwork& net, std::size_t b) const;
  void addGlobalClfs(BandNetwork& net, std::size_t b) const;
  void buildMatrix(BandNetwork& net, std::size_t b) const;
  void addTransmissionLosses(BandNetwork& net, std::size_t b) const;

  const Model& model_;
  std::vector<std::string> table_;
  std::map<std::string, int> index_;
  std::vector<PlateData> plates_;
};

} // namespace hbx

namespace hbx {

// The CLFs from cavity entry a to cavity entry b, one per element that carries
// them: through the plates and openings (leaks false) or through the leaks (true).
std::vector<std::pair<std::string, double>> cavityPairClfs(const BandNetwork& net, int a, int b, bool leaks);

} // namespace hbx
