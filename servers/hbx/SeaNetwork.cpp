#include "servers/hbx/SeaNetwork.h"

#include "servers/hbx/Naming.h"
#include "servers/hbx/PhysicalConstants.h"
#include "servers/hbx/Physics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace hbx {

namespace {
double dbToFactor(double db) { return std::pow(10.0, -0.1 * db); }
double at(const BandValues& v, std::size_t b, double fallback = 0.0) { return b < v.size() ? v[b] : fallback; }
} // namespace

SeaNetwork::SeaNetwork(const Model& model) : model_(model) {
  for (const Plate& p : model.plates)
    table_.push_back(naming::plateTableName(p.name));
  for (const Cavity& c : model.cavities)
    table_.push_back(naming::cavityTableName(c.name));
  for (std::size_t i = 0; i < table_.size(); ++i)
    index_.emplace(table_[i], static_cast<int>(i));
  for (const Plate& p : model.plates) {
    const Material* m = model.findMaterial(p.material);
    if (!m)
      throw std::runtime_error("plate \"" + p.name + "\" has an unknown material \"" + p.material + "\"");
    PlateData d;
    d.surfaceMass = m->density * p.thickness;
    d.stiffness = phys::bendingStiffness(m->youngsModulus, p.thickness, m->poisson);
    d.criticalFrequency = phys::criticalFrequency(d.surfaceMass, d.stiffness);
    d.materialLoss = m->lossFactor;
    plates_.push_back(d);
  }
}

int SeaNetwork::indexOf(const std::string& tableName) const {
  auto it = index_.find(tableName);
  return it == index_.end() ? -1 : it->second;
}
int SeaNetwork::plateEntry(const std::string& plate) const { return indexOf(naming::plateTableName(plate)); }
int SeaNetwork::cavityEntry(const std::string& cavity) const { return indexOf(naming::cavityTableName(cavity)); }

bool SeaNetwork::isInputSubsystem(const std::string& plainName) const {
  if (const Plate* p = model_.findPlate(plainName))
    return p->input;
  if (const Cavity* c = model_.findCavity(plainName))
    return c->input;
  return false;
}

BandNetwork SeaNetwork::band(std::size_t b) const {
  BandNetwork net;
  net.frequency = model_.frequencies.at(b);
  const double f = net.frequency;
  const std::size_t n = size();
  net.modalDensity.assign(n, 0.0);
  net.internalLoss.assign(n, 0.0);
  for (std::size_t i = 0; i < model_.plates.size(); ++i) {
    const Plate& p = model_.plates[i];
    net.modalDensity[i] = phys::plateModalDensity(p.area, plates_[i].surfaceMass, plates_[i].stiffness);
    const Trim* trim = model_.findTrim(p.name);
    net.internalLoss[i] = plates_[i].materialLoss + (trim ? at(trim->addedDamping, b) : 0.0);
  }
  const AirSettings& air = model_.air;
  net.airLoss = air.absorption ? phys::airLossFactor(f, air.temperature, air.relativeHumidity) : 0.0;
  const std::size_t np = model_.plates.size();
  for (std::size_t k = 0; k < model_.cavities.size(); ++k) {
    const Cavity& c = model_.cavities[k];
    net.modalDensity[np + k] = phys::cavityModalDensity(f, c.volume, c.surfaceArea);
    net.internalLoss[np + k] = net.airLoss;
  }
  addCouplings(net, b);
  addGlobalClfs(net, b);
  buildMatrix(net, b);
  addTransmissionLosses(net, b);
  return net;
}

void SeaNetwork::addCouplings(BandNetwork& net, std::size_t b) const {
  const double f = net.frequency;
  auto reverse = [&](int from, int to, double eta) { return eta * net.modalDensity[from] / net.modalDensity[to]; };
  auto couple = [&](int from, int to, double eta, CouplingKind kind, const std::string& label) {
    // Reciprocity n_i eta_ij = n_j eta_ji (Lyon & DeJong, eq. 3.3.5) fixes the way back.
    net.couplings.push_back({from, to, eta, kind, label});
    net.couplings.push_back({to, from, reverse(from, to, eta), kind, label});
  };
  // Room to room through an area: the same rule from either room, so the way back that
  // reciprocity gives is the one computed from the other side.
  const int np = static_cast<int>(model_.plates.size());
  auto coupleRooms = [&](int from, int to, double area, double tau, CouplingKind kind, const std::string& label) {
    const Cavity& room = model_.cavities[static_cast<std::size_t>(from - np)];
    couple(from, to, phys::roomTransmissionLossFactor(f, room.volume, room.surfaceArea, area, tau), kind, label);
  };

  for (std::size_t i = 0; i < model_.plates.size(); ++i) {
    const Plate& p = model_.plates[i];
    const PlateData& d = plates_[i];
    const Trim* trim = model_.findTrim(p.name);
    const double trimFactor = trim ? dbToFactor(at(trim->insertionLoss, b)) : 1.0;
    const double sigma = phys::radiationEfficiency(f, d.criticalFrequency, p.area, p.perimeter);
    const double tauMassLaw = phys::massLawTransmission(f, d.surfaceMass);
    const int pi = static_cast<int>(i);

    // Resonant radiation into every faced cavity, reduced by the trim on its side.
    for (const Face& face : p.faces) {
      const int c = cavityEntry(face.cavity);
      const double eta = phys::radiationLossFactor(f, d.surfaceMass, sigma) * face.fraction *
                         (face.side == 0 ? trimFactor : 1.0);
      couple(pi, c, eta, CouplingKind::Radiation, p.name);
    }

    // Non-resonant mass-law transmission between the cavities on the two sides,
    // through the plate and its trim (Crocker & Price 1969).
    for (const Face& front : p.faces) {
      if (front.side != 0)
        continue;
      for (const Face& back : p.faces) {
        if (back.side == 0)
          continue;
        const int a = cavityEntry(front.cavity), c = cavityEntry(back.cavity);
        coupleRooms(a, c, p.area * front.fraction * back.fraction, tauMassLaw * trimFactor, CouplingKind::MassLaw,
                    p.name);
      }
    }

    // The faces' shares of each cavity's loss factor (their TL follows once the
    // plate's total loss is known, in addTransmissionLosses).
    for (const Face& face : p.faces) {
      const int c = cavityEntry(face.cavity);
      const Cavity& cav = model_.cavities[c - np];
      BandNetwork::FaceTerm term;
      term.plate = p.name;
      const bool trimmed = trim && face.side == 0;
      term.absorption = trimmed ? at(trim->absorption, b) : at(model_.bareAbsorption, b);
      term.insertionLoss = trim ? at(trim->insertionLoss, b) : 0.0;
      term.lossFactor = phys::absorptionLossFactor(f, cav.volume, term.absorption * p.area * face.fraction);
      net.internalLoss[c] += term.lossFactor;
      net.cavityFaces[c].push_back(term);
    }

    // Leaks of the plate's trim join the first cavity of each side.
    if (trim) {
      const Face* front = nullptr;
      const Face* back = nullptr;
      for (const Face& face : p.faces) {
        if (face.side == 0 && !front)
          front = &face;
        if (face.side != 0 && !back)
          back = &face;
      }
      if (front && back) {
        const int a = cavityEntry(front->cavity), c = cavityEntry(back->cavity);
        for (const Leak& leak : trim->leaks) {
          double area = leak.area, tau = 1.0;
          if (leak.type == 0) {
            const double w = leak.widthAt(b);
            area = w * leak.length;
            tau = phys::slitTransmission(2.0 * phys::kPi * f, leak.depth, w, leak.flowResistance);
          }
          coupleRooms(a, c, area, tau, CouplingKind::Leak, p.name + "<" + leak.name + ">");
        }
      }
    }
  }

  for (const Opening& o : model_.openings) {
    coupleRooms(cavityEntry(o.cavityA), cavityEntry(o.cavityB), o.area, 1.0, CouplingKind::Opening, o.name);
  }
}

void SeaNetwork::addGlobalClfs(BandNetwork& net, std::size_t b) const {
  const double f = net.frequency;
  for (const Junction& j : model_.junctions) {
    GlobalClf g;
    g.group = j.group;
    g.value.a = naming::plateTableName(j.a);
    g.value.b = naming::plateTableName(j.b);
    const int ia = plateEntry(j.a), ib = plateEntry(j.b);
    if (!j.clfAB.empty()) {
      g.value.etaAB = at(j.clfAB, b);
      g.value.etaBA = at(j.clfBA, b);
    } else {
      const PlateData& da = plates_[static_cast<std::size_t>(ia)];
      const PlateData& db = plates_[static_cast<std::size_t>(ib)];
      const double ka = phys::bendingWavenumber(f, da.surfaceMass, da.stiffness);
      const double kb = phys::bendingWavenumber(f, db.surfaceMass, db.stiffness);
      const double tau = phys::diffuseCornerTransmission(ka, da.stiffness, kb, db.stiffness);
      const Plate& pa = model_.plates[static_cast<std::size_t>(ia)];
      g.value.etaAB = phys::lineJunctionLossFactor(f, j.length, pa.area, da.surfaceMass, da.stiffness, tau);
      // The angle-averaged transmission obeys k_a tau_ab = k_b tau_ba; the way back
      // follows from reciprocity (Lyon & DeJong, eq. 3.3.5).
      g.value.etaBA = j.oneWay ? 0.0 : g.value.etaAB * net.modalDensity[ia] / net.modalDensity[ib];
    }
    for (const ClfEdit& e : model_.clfEdits) {
      if (e.band == static_cast<int>(b) && e.group == j.group && e.a == g.value.a && e.b == g.value.b)
        (e.column == 0 ? g.value.etaAB : g.value.etaBA) = e.value;
    }
    net.globalClfs.push_back(std::move(g));
  }
}

void SeaNetwork::buildMatrix(BandNetwork& net, std::size_t b) const {
  const std::size_t n = size();
  net.eta.assign(n * n, 0.0);
  auto entry = [&](int row, int col) -> double& {
    return net.eta[static_cast<std::size_t>(row) * n + static_cast<std::size_t>(col)];
  };
  for (std::size_t i = 0; i < n; ++i)
    entry(static_cast<int>(i), static_cast<int>(i)) = net.internalLoss[i] * net.modalDensity[i];
  for (const Coupling& c : net.couplings) {
    const double flow = c.eta * net.modalDensity[c.from];
    entry(c.from, c.from) += flow;
    entry(c.to, c.from) -= flow;
  }
  // Global CLFs enter only the diagonal here; their off-diagonal entries are added
  // per source when a solve matrix is built, so that the exported matrix and the
  // global CLF section together describe the whole network.
  for (const GlobalClf& g : net.globalClfs) {
    const int ia = indexOf(g.value.a), ib = indexOf(g.value.b);
    entry(ia, ia) += g.value.etaAB * net.modalDensity[ia];
    entry(ib, ib) += g.value.etaBA * net.modalDensity[ib];
  }
  for (const EtaEdit& e : model_.etaEdits) {
    if (e.band != static_cast<int>(b))
      continue;
    const int r = indexOf(e.row), c = indexOf(e.col);
    if (r >= 0 && c >= 0)
      entry(r, c) = e.value;
  }
}

void SeaNetwork::addTransmissionLosses(BandNetwork& net, std::size_t b) const {
  const double f = net.frequency;
  const std::size_t n = size();
  const int np = static_cast<int>(model_.plates.size());
  auto radiation = [&](int from, int to) {
    for (const Coupling& c : net.couplings)
      if (c.kind == CouplingKind::Radiation && c.from == from && c.to == to)
        return c.eta;
    return 0.0;
  };
  for (auto& [c, terms] : net.cavityFaces) {
    for (BandNetwork::FaceTerm& term : terms) {
      const int pi = plateEntry(term.plate);
      const Plate& p = model_.plates[static_cast<std::size_t>(pi)];
      const PlateData& d = plates_[static_cast<std::size_t>(pi)];
      const Trim* trim = model_.findTrim(p.name);
      const double trimFactor = trim ? dbToFactor(at(trim->insertionLoss, b)) : 1.0;
      const Face* here = nullptr;
      const Face* there = nullptr;
      for (const Face& face : p.faces)
        if (cavityEntry(face.cavity) == c)
          here = &face;
      for (const Face& face : p.faces)
        if (!there && face.side != here->side)
          there = &face;
      const double plateLoss = net.eta[static_cast<std::size_t>(pi) * n + static_cast<std::size_t>(pi)] /
                               net.modalDensity[static_cast<std::size_t>(pi)];
      double tauResonant = 0.0;
      if (there) {
        // The source room behind the plate, as the network couples it; its diffuse-field
        // volume cancels against the one in its modal density, so the TL is the plate's own.
        const int t = cavityEntry(there->cavity);
        const Cavity& source = model_.cavities[static_cast<std::size_t>(t - np)];
        tauResonant = phys::resonantTransmission(f, phys::diffuseFieldVolume(f, source.volume, source.surfaceArea),
                                                 p.area * there->fraction, radiation(t, pi), radiation(pi, c),
                                                 plateLoss);
      } else {
        // A diffuse field outside the model (a notional room of 1 m^3, n = 4 pi f^2 / c0^3;
        // the volume cancels).
        const double sigma = phys::radiationEfficiency(f, d.criticalFrequency, p.area, p.perimeter);
        const double etaOut = phys::radiationLossFactor(f, d.surfaceMass, sigma * (here->side == 0 ? 1.0 : trimFactor));
        const double nRoom = 4.0 * phys::kPi * f * f / std::pow(phys::kSoundSpeed, 3);
        tauResonant = phys::resonantTransmission(f, 1.0, p.area, etaOut * net.modalDensity[static_cast<std::size_t>(pi)] / nRoom,
                                                 radiation(pi, c), plateLoss);
      }
      const double tau = phys::massLawTransmission(f, d.surfaceMass) * trimFactor + tauResonant;
      term.transmissionLoss = -10.0 * std::log10(tau);
    }
  }
}

shared::MatrixContext SeaNetwork::context(const BandNetwork& net) const {
  shared::MatrixContext ctx;
  ctx.size = size();
  ctx.modalDensity = net.modalDensity.data();
  ctx.indexOf = [this](const std::string& name) { return indexOf(name); };
  ctx.removeWaveSign = [](const std::string& name) { return naming::removeWaveSign(name); };
  ctx.isInputSubsystem = [this](const std::string& name) { return isInputSubsystem(name); };
  return ctx;
}

SeaNetwork::Groups SeaNetwork::groupsOf(const BandNetwork& net) {
  Groups groups;
  for (const GlobalClf& g : net.globalClfs) {
    if (g.group.empty())
      groups.topLevel.push_back(g.value);
    else
      groups.named[naming::removeWaveSign(g.group)].push_back(g.value);
  }
  return groups;
}

const std::vector<shared::ClfValue>* SeaNetwork::findGroup(const Groups& groups, const std::string& name,
                                                           bool tryMirrored) {
  auto it = groups.named.find(naming::removeWaveSign(name));
  if (it != groups.named.end())
    return &it->second;
  if (tryMirrored) {
    const std::string mirrored = naming::symmetricName(name);
    if (!mirrored.empty()) {
      it = groups.named.find(naming::removeWaveSign(mirrored));
      if (it != groups.named.end())
        return &it->second;
    }
  }
  return nullptr;
}

std::vector<double> SeaNetwork::solveMatrix(const BandNetwork& net, const std::string& groupName) const {
  std::vector<double> m = net.eta;
  const Groups groups = groupsOf(net);
  const shared::MatrixContext ctx = context(net);
  shared::applyGlobalClfs(m.data(), ctx, groups.topLevel, findGroup(groups, groupName, true),
                          findGroup(groups, shared::kCommonGroupName, false), groupName);
  return m;
}

} // namespace hbx

namespace hbx {

std::vector<std::pair<std::string, double>> cavityPairClfs(const BandNetwork& net, int a, int b, bool leaks) {
  std::vector<std::pair<std::string, double>> out;
  for (const Coupling& c : net.couplings) {
    if (c.from != a || c.to != b)
      continue;
    const bool isLeak = c.kind == CouplingKind::Leak;
    if (c.kind == CouplingKind::Radiation || isLeak != leaks)
      continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == c.label; });
    if (it != out.end())
      it->second += c.eta;
    else
      out.emplace_back(c.label, c.eta);
  }
  return out;
}

} // namespace hbx
