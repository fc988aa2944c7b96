// The modeller's physics against textbook values and the classic two-room
// measurement of sound insulation.

#include "HbxFixtures.h"

#include "servers/hbx/PhysicalConstants.h"
#include "servers/hbx/Physics.h"
#include "servers/hbx/SeaNetwork.h"
#include "servers/hbx/Solver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hbx::test {
namespace {

using namespace hbx::phys;

const double kSteelD1mm = bendingStiffness(kSteel.youngsModulus, 1e-3, kSteel.poisson);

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

// A one-way junction CLF and line junction obey reciprocity once the way back is
// derived from the modal densities; equal plates at a corner transmit 1/2.
TEST(Physics, CornerTransmissionOfEqualPlatesIsOneHalf) {
  EXPECT_DOUBLE_EQ(cornerTransmission(1.0), 0.5);
  EXPECT_DOUBLE_EQ(cornerTransmission(4.0), cornerTransmission(0.25));
  EXPECT_LT(cornerTransmission(10.0), 0.2);
}

// Two rooms and one partition: with room 1 driven, L1 - L2 = TL + 10 log10(A2 / S)
// (the laboratory relation of ISO 10140-2), where TL is the partition's
// transmission (resonant and mass law) and A2 the equivalent absorption area of
// room 2 from its reverberation, i.e. from its total loss factor.
TEST(Physics, TwoRoomLevelDifferenceIsTheTextbookOne) {
  Model m;
  m.name = "Two rooms";
  m.frequencies = {100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000};
  m.bareAbsorption = BandValues(m.frequencies.size(), 0.5);
  m.materials = {{"Steel", kSteel.youngsModulus, kSteel.density, kSteel.poisson, 0.01}};
  m.cavities = {{"Source", 50.0, 82.0, false}, {"Receiver", 60.0, 94.0, false}};
  Plate wall;
  wall.name = "Wall";
  wall.material = "Steel";
  wall.thickness = 6e-3;
  wall.area = 10.0;
  wall.perimeter = 13.0;
  wall.faces = {{"Source", 0, 1.0}, {"Receiver", 1, 1.0}};
  m.plates = {wall};
  const SeaNetwork net(m);
  InputPower p;
  p.name = "Loudspeaker";
  p.frequencies = m.frequencies;
  p.watts["Source"] = BandValues(m.frequencies.size(), 0.01);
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
    EXPECT_NEAR(spl("Source") - spl("Receiver"), tl + 10.0 * std::log10(a2 / wall.area), 0.1) << f << " Hz";
  }
}

// The slit leak takes the client's formula: closed or negative sizes pass nothing.
TEST(Physics, SlitTransmissionEdgeCases) {
  EXPECT_EQ(slitTransmission(2 * kPi * 1000, 0.02, 0.0, 0.0), 0.0);
  EXPECT_EQ(slitTransmission(2 * kPi * 1000, -0.02, 1e-3, 0.0), 0.0);
  EXPECT_GT(slitTransmission(2 * kPi * 1000, 0.02, 1e-3, 0.0), 0.0);
}

} // namespace
} // namespace hbx::test
