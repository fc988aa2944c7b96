// The modeller's physics against textbook values and the classic two-room
// measurement of sound insulation.

#include "HbxFixtures.h"

#include "servers/hbx/PhysicalConstants.h"
#include "servers/hbx/Physics.h"
#include "servers/hbx/SeaNetwork.h"
#include "servers/hbx/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace hbx::test {
namespace {

using namespace hbx::phys;

const double kSteelD1mm = bendingStiffness(kSteel.youngsModulus, 1e-3, kSteel.poisson);

// Rooms with steel plates (loss factor 0.01) and a loudspeaker in one room.
Model steelModel(const char* name, BandValues frequencies, double absorption, std::vector<Cavity> cavities,
                 std::vector<Plate> plates) {
  Model m;
  m.name = name;
  m.frequencies = std::move(frequencies);
  m.bareAbsorption = BandValues(m.frequencies.size(), absorption);
  m.materials = {{"Steel", kSteel.youngsModulus, kSteel.density, kSteel.poisson, 0.01}};
  m.cavities = std::move(cavities);
  m.plates = std::move(plates);
  return m;
}
Plate steelPlate(const char* name, double thickness, double area, double perimeter, std::vector<Face> faces) {
  Plate p;
  p.name = name;
  p.material = "Steel";
  p.thickness = thickness;
  p.area = area;
  p.perimeter = perimeter;
  p.faces = std::move(faces);
  return p;
}
InputPower loudspeaker(const Model& m, const char* room, double watts) {
  InputPower p;
  p.name = "Loudspeaker";
  p.frequencies = m.frequencies;
  p.watts[room] = BandValues(m.frequencies.size(), watts);
  return p;
}

// Critical frequencies of common panels (Fahy & Gardonio, Table 1.1: f_c h is about
// 12 Hz m for steel and 13 Hz m for glass, i.e. 12 kHz for 1 mm steel).
TEST(Physics, CriticalFrequencyOfSteelAndGlass) {
  struct Case {
    MaterialData material;
    double thickness, expected;
  };
  for (const Case& c : {Case{kSteel, 1e-3, 12.0e3}, Case{kSteel, 0.8e-3, 15.0e3}, Case{kGlass, 4e-3, 3.2e3}}) {
    const double d = bendingStiffness(c.material.youngsModulus, c.thickness, c.material.poisson);
    EXPECT_NEAR(criticalFrequency(c.material.density * c.thickness, d), c.expected, 0.06 * c.expected)
        << c.material.name << " " << c.thickness;
  }
}

// n = sqrt(3) S / (c_L h): 1 m^2 of 1 mm steel has about 0.32 modes per Hz.
TEST(Physics, PlateModalDensityMatchesLongitudinalWaveForm) {
  const double cl = std::sqrt(kSteel.youngsModulus / (kSteel.density * (1 - kSteel.poisson * kSteel.poisson)));
  EXPECT_NEAR(plateModalDensity(1.0, kSteel.density * 1e-3, kSteelD1mm), std::sqrt(3.0) / (cl * 1e-3), 1e-12);
  EXPECT_NEAR(plateModalDensity(1.0, kSteel.density * 1e-3, kSteelD1mm), 0.32, 0.01);
}

// Mass law: field incidence TL ~ 20 log10(m'' f) - 47 dB (Beranek & Ver, eq. 11.43).
TEST(Physics, MassLawFollowsTheFieldIncidenceRule) {
  for (double mf : {2e3, 1e4, 5e4, 2e5}) {
    const double tl = -10.0 * std::log10(massLawTransmission(1000.0, mf / 1000.0));
    EXPECT_NEAR(tl, 20.0 * std::log10(mf) - 47.0, 1.0) << mf;
  }
}

// Field incidence is the diffuse-field average of tau(theta) = 1 / (1 + a^2 cos^2 theta),
// a = omega m'' / (2 rho0 c0), weighted by sin(2 theta) up to 78 degrees (London 1950):
// here summed numerically, against the modeller's closed form. Heavy panels end 5.2 dB
// below the normal-incidence TL, light ones less.
TEST(Physics, FieldIncidenceMassLawIsTheDiffuseAverageTo78Degrees) {
  const double limit = 78.0 * kPi / 180.0;
  for (double a : {0.3, 1.0, 3.0, 10.0, 100.0, 1e4}) {
    const int steps = 20000;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i) {
      const double theta = (i + 0.5) * limit / steps;
      sum += std::sin(2.0 * theta) / (1.0 + a * a * std::cos(theta) * std::cos(theta));
    }
    const double expected = sum * (limit / steps) / (std::sin(limit) * std::sin(limit));
    const double mass = a * 2.0 * kAirDensity * kSoundSpeed / (2.0 * kPi * 500.0);
    const double tau = massLawTransmission(500.0, mass);
    EXPECT_NEAR(tau, expected, 1e-7 * expected) << a;
    const double normalTl = 10.0 * std::log10(1.0 + a * a);
    const double drop = normalTl + 10.0 * std::log10(tau);
    EXPECT_LE(drop, 5.17) << a;
    if (a >= 100.0) {
      EXPECT_NEAR(drop, 5.16, 0.01) << a;
    }
  }
}

// Radiation efficiency: small well below coincidence, rising with frequency, and
// tending to 1 well above it.
TEST(Physics, RadiationEfficiencyRegimes) {
  const double fc = 3000.0, area = 1.0, perimeter = 4.0;
  double previous = 0.0;
  for (double f : {100.0, 200.0, 400.0, 800.0, 1600.0}) {
    const double s = radiationEfficiency(f, fc, area, perimeter);
    EXPECT_GT(s, previous) << f;
    EXPECT_LT(s, 0.2) << f;
    previous = s;
  }
  EXPECT_NEAR(radiationEfficiency(100 * fc, fc, area, perimeter), 1.0, 0.01);
  EXPECT_GT(radiationEfficiency(fc, fc, area, perimeter), 1.0);
}

// At and above coincidence, EN 12354-1 (Annex B): sigma = 1 / sqrt(1 - f_c / f), at most 2;
// at f_c a large plate is held at 2 and a small one takes the standard's
// sqrt(2 pi f (L1 + L2) / (16 c0)) (within 2 %, the peak of Leppington et al. standing for it).
TEST(Physics, RadiationEfficiencyAtAndAboveCoincidenceFollowsTheStandard) {
  struct Case {
    double area, perimeter, ratio, expected;
  };
  const double fc = 6000.0;
  for (const Case& c : {Case{10.0, 13.0, 1.0, 2.0}, Case{10.0, 13.0, 1.05, 2.0}, Case{10.0, 13.0, 4.0 / 3.0, 2.0},
                        Case{10.0, 13.0, 1.5, std::sqrt(3.0)}, Case{10.0, 13.0, 2.0, std::sqrt(2.0)},
                        Case{10.0, 13.0, 4.0, 2.0 / std::sqrt(3.0)}, Case{0.04, 0.8, 2.0, std::sqrt(2.0)}}) {
    EXPECT_NEAR(radiationEfficiency(c.ratio * fc, fc, c.area, c.perimeter), c.expected, 1e-9)
        << c.area << " m^2 at " << c.ratio << " f_c";
  }
  // A 0.1 m x 0.1 m plate at its coincidence: far below the cap.
  const double f = 3000.0;
  const double standard = std::sqrt(2.0 * kPi * f * 0.2 / (16.0 * kSoundSpeed));
  EXPECT_NEAR(radiationEfficiency(f, f, 0.01, 0.4), standard, 0.02 * standard);
  // Below coincidence the cap holds too, so the curve meets 2 from below.
  EXPECT_LE(radiationEfficiency(0.99 * fc, fc, 10.0, 13.0), 2.0);
}

// Bending waves across a corner: equal plates pass 1/2 at normal incidence and 1/3 over
// a diffuse field (there tau(theta) = cos^2(theta) / 2, and int cos^3 / 2 = 1/3); the
// diffuse values obey k1 tau_12 = k2 tau_21 (Cremer, Heckl & Petersson, sec. 5.4), so the
// thinner plate passes more to the thicker one than it takes back, and a thickness
// step passes less than a plain corner.
TEST(Physics, CornerTransmissionOfEqualPlates) {
  EXPECT_DOUBLE_EQ(cornerTransmission(1.0), 0.5);
  EXPECT_DOUBLE_EQ(cornerTransmission(4.0), cornerTransmission(0.25));
  EXPECT_LT(cornerTransmission(10.0), 0.2);

  const double f = 1000.0;
  const double k1 = bendingWavenumber(f, kSteel.density * 1e-3, kSteelD1mm);
  EXPECT_NEAR(diffuseCornerTransmission(k1, kSteelD1mm, k1, kSteelD1mm), 1.0 / 3.0, 1e-9);
  for (double h2 : {0.5e-3, 0.8e-3, 2e-3, 5e-3}) {
    const double d2 = bendingStiffness(kSteel.youngsModulus, h2, kSteel.poisson);
    const double k2 = bendingWavenumber(f, kSteel.density * h2, d2);
    const double t12 = diffuseCornerTransmission(k1, kSteelD1mm, k2, d2);
    const double t21 = diffuseCornerTransmission(k2, d2, k1, kSteelD1mm);
    EXPECT_NEAR(k1 * t12, k2 * t21, 1e-8 * k1 * t12) << h2;
    EXPECT_LT(t12, 1.0 / 3.0) << h2;
    EXPECT_LT(std::max(t12, t21), cornerTransmission(d2 * k2 / (kSteelD1mm * k1))) << h2;
  }
}

// The CLF of a corner seam between two equal plates, from the diffuse transmission 1/3:
// eta_12 = c_g L tau / (pi omega S1) with c_g = 2 c_B (Lyon & DeJong, eq. 10.2.3), and the
// way back equal to it.
TEST(Physics, CornerSeamOfEqualPlatesHasTheTextbookClf) {
  Model m = steelModel("Seam", {250, 1000, 4000}, 0.1, {}, {steelPlate("Floor", 1e-3, 1.5, 5.0, {}),
                                                           steelPlate("Wall", 1e-3, 1.5, 5.0, {})});
  Junction j;
  j.a = "Floor";
  j.b = "Wall";
  j.length = 1.2;
  m.junctions = {j};
  const SeaNetwork net(m);
  for (std::size_t b = 0; b < m.frequencies.size(); ++b) {
    const BandNetwork band = net.band(b);
    const double omega = 2 * kPi * band.frequency;
    const double cb = omega / bendingWavenumber(band.frequency, kSteel.density * 1e-3, kSteelD1mm);
    const double expected = 2.0 * cb * 1.2 * (1.0 / 3.0) / (kPi * omega * 1.5);
    ASSERT_EQ(band.globalClfs.size(), 1u);
    EXPECT_NEAR(band.globalClfs[0].value.etaAB, expected, 1e-8 * expected) << band.frequency;
    EXPECT_NEAR(band.globalClfs[0].value.etaBA, expected, 1e-8 * expected) << band.frequency;
  }
}

// Two rooms and one partition: with room 1 driven, L1 - L2 = TL + 10 log10(A2 / S)
// (the laboratory relation of ISO 10140-2) + 10 log10(V_d1 / V1), where TL is the
// partition's transmission (resonant and mass law), A2 the equivalent absorption area
// of room 2 from its reverberation, i.e. from its total loss factor, and the last term
// that of Waterhouse: the partition is struck by the field away from the walls, while the
// level is the room's mean.
TEST(Physics, TwoRoomLevelDifferenceIsTheTextbookOne) {
  const Plate wall = steelPlate("Wall", 6e-3, 10.0, 13.0, {{"Source", 0, 1.0}, {"Receiver", 1, 1.0}});
  const Model m = steelModel("Two rooms", {100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000},
                             0.5, {{"Source", 50.0, 82.0, false}, {"Receiver", 60.0, 94.0, false}}, {wall});
  const SeaNetwork net(m);
  const InputPower p = loudspeaker(m, "Source", 0.01);
  const SolveResult r = solveInputPower(net, p, 0);
  for (std::size_t b = 0; b < m.frequencies.size(); ++b) {
    const BandNetwork band = net.band(b);
    const double f = band.frequency;
    auto spl = [&](const char* room) {
      const auto i = static_cast<std::size_t>(net.cavityEntry(room));
      return soundPressureLevel(band.modalDensity[i], r.modalEnergy[b][i], m.findCavity(room)->volume);
    };
    const auto rx = static_cast<std::size_t>(net.cavityEntry("Receiver"));
    const double a2 = band.eta[rx * net.size() + rx] / band.modalDensity[rx] * 8.0 * kPi * f * 60.0 / kSoundSpeed;
    const double tl = band.cavityFaces.at(static_cast<int>(rx)).front().transmissionLoss;
    const double waterhouse = 10.0 * std::log10(diffuseFieldVolume(f, 50.0, 82.0) / 50.0);
    EXPECT_NEAR(spl("Source") - spl("Receiver"), tl + 10.0 * std::log10(a2 / wall.area) + waterhouse, 0.1) << f << " Hz";
  }
}

// The diffuse-field level difference between two reverberant rooms, worked from the
// textbook formulas for one wall (Crocker & Price, J. Sound Vib. 9, 1969):
//   tau = tau_mass + tau_res, tau_mass the field-incidence mass law (0 to 78 degrees),
//   tau_res = (2 rho0 c0 / (omega m''))^2 pi f_c sigma^2 / (2 f eta_p), eta_p = eta_int + 2 eta_rad,
//   eta_rad = rho0 c0 sigma / (omega m''), sigma after Leppington, Broadbent & Heron below
//   coincidence and 1 / sqrt(1 - f_c / f) above, at most 2 (EN 12354-1, Annex B),
//   L1 - L2 = 10 log10((A2 + (S tau + A_p) V2 / V_d2) / (S tau)) + 10 log10(V_d1 / V1),
// with V_d = V + S_room c0 / (8 f) (Waterhouse 1955), A2 = alpha S_room2, and A_p =
// S tau_res eta_int / eta_rad the wall's own damping seen from room 2 (of the power the
// field of room 2 puts into the wall's modes, eta_rad / eta_p goes to each room).
double handLevelDifference(double f, const MaterialData& mat, double h, double lossFactor) {
  constexpr double v1 = 60.0, s1 = 94.0, v2 = 40.0, s2 = 76.0, area = 10.0, l1 = 2.5, l2 = 4.0;
  const double omega = 2.0 * kPi * f, k = omega / kSoundSpeed, rc = kAirDensity * kSoundSpeed;
  const double m = mat.density * h;
  const double d = mat.youngsModulus * h * h * h / (12.0 * (1.0 - mat.poisson * mat.poisson));
  const double fc = kSoundSpeed * kSoundSpeed / (2.0 * kPi) * std::sqrt(m / d);

  const double a2 = std::pow(omega * m / (2.0 * rc), 2), c78 = std::cos(78.0 * kPi / 180.0);
  const double tauMass = std::log((1.0 + a2) / (1.0 + a2 * c78 * c78)) / (a2 * (1.0 - c78 * c78));

  const double mu = std::sqrt(fc / f);
  const double peak = (0.5 - 0.15 * l1 / l2) * std::sqrt(k * l1);
  double sigma = mu > 1.0 ? 2.0 * (l1 + l2) / (2.0 * kPi * mu * k * area * std::sqrt(mu * mu - 1.0)) *
                                (std::log((mu + 1.0) / (mu - 1.0)) + 2.0 * mu / (mu * mu - 1.0))
                          : 1.0 / std::sqrt(1.0 - fc / f);
  sigma = std::min({sigma, peak, 2.0});
  const double etaRad = rc * sigma / (omega * m), etaP = lossFactor + 2.0 * etaRad;
  const double tauRes = std::pow(2.0 * rc / (omega * m), 2) * kPi * fc * sigma * sigma / (2.0 * f * etaP);

  const double tau = tauMass + tauRes;
  const double vd1 = v1 + s1 * kSoundSpeed / (8.0 * f), vd2 = v2 + s2 * kSoundSpeed / (8.0 * f);
  const double plateAbsorption = area * tauRes * lossFactor / etaRad;
  return 10.0 * std::log10((0.1 * s2 + (area * tau + plateAbsorption) * v2 / vd2) / (area * tau)) + 10.0 * std::log10(vd1 / v1);
}

// Two rooms of 60 and 40 m^3 (alpha 0.1 on every surface, no air absorption, 1 W into the
// first) joined by a 10 m^2 wall of 1 mm steel or 2 mm aluminium: the solve gives the hand
// result at every band (leaving out A_p would move it by up to 0.13 dB at 100 Hz), and the
// same whichever side of the wall is written first. The rest of each room's surface is a
// plate whose trim (300 dB insertion loss, alpha 0.1) keeps it out of the sound field.
TEST(Physics, WallBetweenTwoRoomsGivesTheHandResultEitherWayRound) {
  struct Wall {
    MaterialData material;
    double thickness;
  };
  const BandValues bands{100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000,
                         1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000};
  const double loss = 0.01;
  auto model = [&](const Wall& w, bool swapped) {
    Model m;
    m.name = "Two rooms";
    m.frequencies = bands;
    m.bareAbsorption = BandValues(bands.size(), 0.1);
    m.air.absorption = false;
    m.materials = {{w.material.name, w.material.youngsModulus, w.material.density, w.material.poisson, loss}};
    m.cavities = {{"Room 1", 60.0, 94.0, false}, {"Room 2", 40.0, 76.0, false}};
    Plate wall{"Wall", w.material.name, w.thickness, 10.0, 13.0, false, {{"Room 1", 0, 1.0}, {"Room 2", 1, 1.0}}};
    if (swapped)
      wall.faces = {{"Room 2", 0, 1.0}, {"Room 1", 1, 1.0}};
    m.plates = {wall, {"Bounds 1", w.material.name, 0.01, 84.0, 40.0, false, {{"Room 1", 0, 1.0}}},
                {"Bounds 2", w.material.name, 0.01, 66.0, 34.0, false, {{"Room 2", 0, 1.0}}}};
    for (const char* bounds : {"Bounds 1", "Bounds 2"})
      m.trims.push_back({bounds, BandValues(bands.size(), 300.0), BandValues(bands.size(), 0.1),
                         BandValues(bands.size(), 0.0), {}});
    return m;
  };
  auto levelDifferences = [&](const Model& m) {
    const SeaNetwork net(m);
    const SolveResult r = solveInputPower(net, loudspeaker(m, "Room 1", 1.0), 0);
    std::vector<double> out;
    for (std::size_t b = 0; b < bands.size(); ++b) {
      const BandNetwork band = net.band(b);
      auto spl = [&](const char* room) {
        const auto i = static_cast<std::size_t>(net.cavityEntry(room));
        return soundPressureLevel(band.modalDensity[i], r.modalEnergy[b][i], m.findCavity(room)->volume);
      };
      out.push_back(spl("Room 1") - spl("Room 2"));
    }
    return out;
  };
  for (const Wall& w : {Wall{kSteel, 1e-3}, Wall{kAluminium, 2e-3}}) {
    const std::vector<double> forward = levelDifferences(model(w, false));
    const std::vector<double> backward = levelDifferences(model(w, true));
    for (std::size_t b = 0; b < bands.size(); ++b) {
      EXPECT_NEAR(forward[b], backward[b], 1e-9) << w.material.name << " " << bands[b] << " Hz";
      EXPECT_NEAR(forward[b], handLevelDifference(bands[b], w.material, w.thickness, loss), 0.01)
          << w.material.name << " " << bands[b] << " Hz";
    }
  }
}

// End to end, in units: a room driven with P watts reaches the diffuse-field level
// p^2 = 4 rho0 c0 P / A (Kuttruff, "Room Acoustics", eq. 5.40), here A = 4 m V of its air;
// a plate facing it and driven only through it takes the modal energy
// e_p = e_r eta_pr / (eta_pr + eta_p) (Lyon & DeJong, sec. 3.3: equipartition when the
// coupling dominates the plate's own loss).
TEST(Physics, DrivenRoomAndItsPlateReachTheTextbookLevels) {
  auto model = [](bool withPanel) {
    std::vector<Plate> plates;
    if (withPanel)
      plates.push_back(steelPlate("Panel", 1e-3, 2.0, 6.0, {{"Room", 0, 1.0}}));
    return steelModel("Room and panel", {125, 500, 2000, 8000}, 0.2, {{"Room", 40.0, 70.0, false}}, plates);
  };
  const InputPower p = loudspeaker(model(true), "Room", 0.01);

  const Model bare = model(false);
  const SeaNetwork alone(bare);
  const SolveResult ra = solveInputPower(alone, p, 0);
  const auto roomAlone = static_cast<std::size_t>(alone.cavityEntry("Room"));
  const Model withPanel = model(true);
  const SeaNetwork net(withPanel);
  const SolveResult r = solveInputPower(net, p, 0);
  const auto room = static_cast<std::size_t>(net.cavityEntry("Room"));
  const auto plate = static_cast<std::size_t>(net.plateEntry("Panel"));
  for (std::size_t b = 0; b < p.frequencies.size(); ++b) {
    const double f = p.frequencies[b];
    // Without the plate the room has no faces and absorbs through its air only.
    const double a = 4.0 * airAttenuation(f, 20, 50) / 4.3429448 * 40.0;
    const double expected = 10.0 * std::log10(4.0 * kAirDensity * kSoundSpeed * 0.01 / a / 4e-10);
    const BandNetwork lone = alone.band(b);
    EXPECT_NEAR(soundPressureLevel(lone.modalDensity[roomAlone], ra.modalEnergy[b][roomAlone], 40.0), expected, 0.01)
        << f;
    const double sigma = radiationEfficiency(f, criticalFrequency(kSteel.density * 1e-3, kSteelD1mm), 2.0, 6.0);
    const double etaPr = radiationLossFactor(f, kSteel.density * 1e-3, sigma);
    EXPECT_NEAR(r.modalEnergy[b][plate] / r.modalEnergy[b][room], etaPr / (etaPr + 0.01), 1e-9) << f;
  }
}

// Room loss factors against the classic room-acoustic relations: the absorption loss
// factor gives Sabine's reverberation time (eta = 2.2 / (f T60), T60 = 0.161 V / A;
// Kuttruff, "Room Acoustics", eqs. 5.23 and 5.30), an open area of transmission 1 takes
// energy out of a room exactly like the same area of perfect absorber, and a radiating
// plate's loss factor is rho0 c0 sigma / (omega m'').
TEST(Physics, RoomAndRadiationLossFactorsMatchTextbookRelations) {
  struct Case {
    double f, volume, area;
  };
  for (const Case& c : {Case{100, 60, 10}, Case{1000, 60, 10}, Case{4000, 1.8, 3.5}}) {
    const double t60 = 0.161 * c.volume / c.area;
    EXPECT_NEAR(absorptionLossFactor(c.f, c.volume, c.area), 2.2 / (c.f * t60), 0.01 * 2.2 / (c.f * t60)) << c.f;
    EXPECT_DOUBLE_EQ(roomTransmissionLossFactor(c.f, c.volume, 0.0, c.area, 1.0), absorptionLossFactor(c.f, c.volume, c.area))
        << c.f;
    // With walls, the area is struck by the field away from them (Waterhouse): n eta is the
    // same for every room, f S tau / (2 c0^2), so the CLF is reciprocal between any two.
    for (double surface : {6.0 * std::cbrt(c.volume * c.volume), 100.0})
      EXPECT_NEAR(roomTransmissionLossFactor(c.f, c.volume, surface, c.area, 0.3) * cavityModalDensity(c.f, c.volume, surface),
                  c.f * c.area * 0.3 / (2.0 * kSoundSpeed * kSoundSpeed), 1e-12)
          << c.f << " " << surface;
  }
  // 1 mm steel radiating with sigma = 1 at 1 kHz: 1.21 * 343 / (2 pi 1000 * 7.85) = 8.415e-3.
  EXPECT_NEAR(radiationLossFactor(1000.0, 7.85, 1.0), 8.415e-3, 0.001e-3);
  // A room's modal density: 1.8 m^3, 12 m^2 at 1 kHz, 0.561 volume + 0.160 surface modes/Hz.
  EXPECT_NEAR(cavityModalDensity(1000.0, 1.8, 12.0), 0.721, 0.001);
}

// Air absorption against ISO 9613-2, Table 2 (dB/km at the octave centres, rounded to
// the tenth): the formula of ISO 9613-1 for three climates, and the room loss factor
// from it at 20 degC, 50 % RH.
TEST(Physics, AirAbsorptionMatchesTheIsoTable) {
  struct Row {
    double celsius, humidity;
    std::array<double, 8> dbPerKm;
  };
  const std::array<double, 8> freq{63, 125, 250, 500, 1000, 2000, 4000, 8000};
  for (const Row& r : {Row{10, 70, {0.1, 0.4, 1.0, 1.9, 3.7, 9.7, 32.8, 117}},
                       Row{20, 70, {0.1, 0.3, 1.1, 2.8, 5.0, 9.0, 22.9, 76.6}},
                       Row{15, 50, {0.1, 0.5, 1.2, 2.2, 4.2, 10.8, 36.2, 129}}}) {
    for (std::size_t i = 0; i < freq.size(); ++i) {
      const double expected = r.dbPerKm[i];
      EXPECT_NEAR(1000.0 * airAttenuation(freq[i], r.celsius, r.humidity), expected, std::max(0.06, 0.02 * expected))
          << r.celsius << " degC " << r.humidity << " % " << freq[i] << " Hz";
    }
  }
  // eta = c0 m / omega with m = alpha / (10 log10 e): 4.66 dB/km at 1 kHz gives 5.86e-5.
  EXPECT_NEAR(airLossFactor(1000.0, 20, 50), 343.0 * airAttenuation(1000.0, 20, 50) / 4.3429 / (2 * kPi * 1000.0), 1e-9);
  EXPECT_NEAR(airLossFactor(1000.0, 20, 50), 5.86e-5, 0.05e-5);
}

// A model's air settings give its cavities the loss of ISO 9613-2, Table 2 (dB/km), as
// eta = c0 m / (2 pi f), m = alpha / (10 log10 e); without air absorption a cavity with no
// faces loses nothing.
TEST(Physics, AirSettingsSetTheCavityLoss) {
  struct Case {
    AirSettings air;
    double dbPerKm1k, dbPerKm4k;
  };
  for (const Case& c : {Case{{10, 70, true}, 3.7, 32.8}, Case{{20, 70, true}, 5.0, 22.9}, Case{{15, 50, true}, 4.2, 36.2},
                        Case{{10, 70, false}, 0.0, 0.0}}) {
    Model m = steelModel("Air", {1000, 4000}, 0.0, {{"Room", 40.0, 70.0, false}}, {});
    m.air = c.air;
    const SeaNetwork net(m);
    for (std::size_t b = 0; b < 2; ++b) {
      const double f = m.frequencies[b], dbPerKm = b == 0 ? c.dbPerKm1k : c.dbPerKm4k;
      const double expected = kSoundSpeed * dbPerKm / 1000.0 / (10.0 * std::log10(std::exp(1.0))) / (2.0 * kPi * f);
      const double tolerance = std::max(0.06, 0.02 * dbPerKm) / dbPerKm * expected;
      EXPECT_NEAR(net.band(b).internalLoss[0], expected, c.air.absorption ? tolerance : 0.0)
          << c.air.temperature << " degC " << c.air.relativeHumidity << " % " << f << " Hz";
    }
  }
}

// A slit's transmission coefficient is a ratio of powers: scaling every length by s and
// the frequency by 1/s leaves it unchanged (Gomperts & Kihlman depend on k w and d / w
// only), and near its first resonance a narrow slit passes more than its own area.
TEST(Physics, SlitTransmissionIsDimensionless) {
  const double tau = slitTransmission(2 * kPi * 1000, 0.05, 1e-3, 0.0);
  for (double s : {0.1, 0.5, 2.0, 10.0})
    EXPECT_NEAR(slitTransmission(2 * kPi * 1000 / s, 0.05 * s, 1e-3 * s, 0.0), tau, 1e-9 * tau) << s;
  double peak = 0.0;
  for (double f = 1000; f < 6000; f *= 1.01)
    peak = std::max(peak, slitTransmission(2 * kPi * f, 0.05, 1e-3, 0.0));
  EXPECT_GT(peak, 1.0);
}

// The slit leak takes the client's formula: closed or negative sizes pass nothing.
TEST(Physics, SlitTransmissionEdgeCases) {
  EXPECT_EQ(slitTransmission(2 * kPi * 1000, 0.02, 0.0, 0.0), 0.0);
  EXPECT_EQ(slitTransmission(2 * kPi * 1000, -0.02, 1e-3, 0.0), 0.0);
  EXPECT_GT(slitTransmission(2 * kPi * 1000, 0.02, 1e-3, 0.0), 0.0);
}

} // namespace
} // namespace hbx::test
