// Invariants of the sample vehicle at every band: what the client's band model and
// result steps rely on when they read the modeller's matrix, CLFs and solves.

#include "HbxFixtures.h"

#include "platform/bands/COctaveManager.h"
#include "platform/elements/CVmData.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/elements/HseaText.h"
#include "platform/elements/LineReader.h"
#include "servers/hbx/Exports.h"
#include "servers/hbx/Naming.h"
#include "servers/hbx/PhysicalConstants.h"
#include "servers/hbx/Physics.h"
#include "servers/hbx/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace hbx::test {
namespace {

class SampleTest : public ::testing::Test {
public:
  static void SetUpTestSuite() { doc_ = new HbxDocument(openSedan()); }
  static void TearDownTestSuite() {
    delete doc_;
    doc_ = nullptr;
  }
  static const HbxDocument& doc() { return *doc_; }
  static HbxDocument& mutableDoc() { return *doc_; }
  static int bands() { return static_cast<int>(doc().model(0).bandCount()); }
  static const SeaNetwork& net() { return doc().network(0); }
  static std::size_t n() { return net().size(); }
  static double eta(const BandNetwork& b, std::size_t r, std::size_t c) { return b.eta[r * n() + c]; }

  static HbxDocument* doc_;
};
HbxDocument* SampleTest::doc_ = nullptr;

bool near(double a, double b, double rel, double abs = 0.0) {
  return std::abs(a - b) <= rel * std::max(std::abs(a), std::abs(b)) + abs;
}

// I1: the loss-factor table the client reads from the HSEA export is exactly the
// plates as "-F" and the cavities as "-", in model order; the matrix reads back.
TEST_F(SampleTest, HseaTableIsPlatesThenCavitiesInModelOrder) {
  std::istringstream text(hseaText(doc().model(0)));
  elements::LineReader reader(text);
  ASSERT_TRUE(elements::SkipHseaHeader(reader));
  CVmData data;
  ASSERT_TRUE(data.Import(reader));
  std::vector<std::string> expected;
  for (const Plate& p : doc().model(0).plates)
    expected.push_back(p.name + "-F");
  for (const Cavity& c : doc().model(0).cavities)
    expected.push_back(c.name + "-");
  const CVmSubsystemTable& table = data.GetSubsystemTable();
  ASSERT_EQ(table.GetCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < table.GetCount(); ++i)
    EXPECT_EQ(table.At(i), expected[static_cast<std::size_t>(i)]);

  CVmMatFunc matrix("", table, bands());
  ASSERT_TRUE(matrix.Import(reader));
  for (int b = 0; b < bands(); ++b)
    for (std::size_t r = 0; r < n(); ++r)
      for (std::size_t c = 0; c < n(); ++c)
        ASSERT_EQ(matrix.DataValue(b, static_cast<int>(r), static_cast<int>(c)), eta(doc().band(0, b), r, c));
}

// I2: before any edit, a cavity pair's entry is minus the sum of its mass-law and
// leak CLFs times the modal density of the column's cavity.
TEST_F(SampleTest, CavityPairEntriesAreMassLawPlusLeakClfs) {
  const std::size_t np = doc().model(0).plates.size();
  int coupledPairs = 0;
  for (int b = 0; b < bands(); ++b) {
    const BandNetwork& band = doc().band(0, b);
    for (std::size_t a = np; a < n(); ++a) {
      for (std::size_t c = np; c < n(); ++c) {
        if (a == c)
          continue;
        double total = 0.0;
        for (bool leaks : {false, true})
          for (const auto& [label, clf] : cavityPairClfs(band, static_cast<int>(a), static_cast<int>(c), leaks))
            total += clf;
        if (total > 0.0)
          ++coupledPairs;
        EXPECT_TRUE(near(eta(band, c, a), -total * band.modalDensity[a], 1e-12))
            << net().table()[a] << " -> " << net().table()[c] << " band " << b;
      }
    }
  }
  EXPECT_GT(coupledPairs, 20 * bands());
}

// I3: reciprocity n_i eta_ij = n_j eta_ji makes the matrix symmetric before the
// global CLFs are applied.
TEST_F(SampleTest, MatrixIsSymmetricBeforeGlobalClfs) {
  for (int b = 0; b < bands(); ++b) {
    const BandNetwork& band = doc().band(0, b);
    for (std::size_t r = 0; r < n(); ++r)
      for (std::size_t c = r + 1; c < n(); ++c)
        ASSERT_TRUE(near(eta(band, r, c), eta(band, c, r), 1e-12)) << r << "," << c << " band " << b;
  }
}

// The sources of all input powers, as table names.
std::set<std::string> sources() {
  std::set<std::string> out;
  for (const InputPower& p : SampleTest::doc().project().inputPowers)
    for (const auto& [name, watts] : p.watts)
      out.insert(name);
  return out;
}

// I4: with a source's global CLFs applied, every column sums to the dissipation of
// its subsystem (inputs other than the source take no part in that solve).
TEST_F(SampleTest, ColumnSumsEqualDissipationWithGlobalClfsApplied) {
  for (const std::string& source : sources()) {
    for (int b = 0; b < bands(); ++b) {
      const BandNetwork& band = doc().band(0, b);
      const std::vector<double> m = net().solveMatrix(band, source);
      for (std::size_t c = 0; c < n(); ++c) {
        const std::string plain = naming::removeWaveSign(net().table()[c]);
        if (plain != source && net().isInputSubsystem(plain))
          continue;
        double sum = 0.0;
        for (std::size_t r = 0; r < n(); ++r)
          sum += m[r * n() + c];
        const double dissipation = band.internalLoss[c] * band.modalDensity[c];
        ASSERT_TRUE(near(sum, dissipation, 1e-9, 1e-15)) << net().table()[c] << " source " << source << " band " << b;
      }
    }
  }
}

// I5: the power put in equals the power dissipated, in total and per cavity, where
// a cavity's input plus what its shells bring in equals its own dissipation.
TEST_F(SampleTest, InputPowerEqualsDissipatedPower) {
  for (const char* ip : kInputPowers) {
    const SolveResult& r = mutableDoc().solve(0, ip);
    const InputPower& power = *doc().project().findInputPower(ip);
    std::vector<PowerContribution> pcs;
    for (const Cavity& cav : doc().model(0).cavities)
      pcs.push_back(cavityPowerContribution(net(), r, cav.name));
    for (int b = 0; b < bands(); ++b) {
      const BandNetwork& band = doc().band(0, b);
      const double omega = 2.0 * phys::kPi * band.frequency;
      double in = 0.0, out = 0.0;
      for (const auto& [name, watts] : power.watts)
        in += watts[static_cast<std::size_t>(b)];
      for (std::size_t i = 0; i < n(); ++i)
        out += omega * band.internalLoss[i] * band.modalDensity[i] * r.modalEnergy[static_cast<std::size_t>(b)][i];
      ASSERT_TRUE(near(in, out, 1e-8)) << ip << " band " << b;

      for (std::size_t k = 0; k < doc().model(0).cavities.size(); ++k) {
        const std::string& name = doc().model(0).cavities[k].name;
        const std::size_t c = static_cast<std::size_t>(net().cavityEntry(name));
        auto it = power.watts.find(name);
        double balance = it == power.watts.end() ? 0.0 : it->second[static_cast<std::size_t>(b)];
        for (double w : pcs[k].watts[static_cast<std::size_t>(b)])
          balance += w;
        const double dissipated = omega * band.internalLoss[c] * band.modalDensity[c] *
                                  r.modalEnergy[static_cast<std::size_t>(b)][c];
        ASSERT_TRUE(near(balance, dissipated, 1e-8, 1e-18)) << ip << " " << name << " band " << b;
      }
    }
  }
}

// I6: a cavity's loss factor is its faces' absorption terms c alpha S / (8 pi f V)
// plus air absorption, with the absorption the client reads per face.
TEST_F(SampleTest, CavityLossIsFaceAbsorptionPlusAir) {
  const Model& m = doc().model(0);
  for (int b = 0; b < bands(); ++b) {
    const BandNetwork& band = doc().band(0, b);
    for (const Cavity& cav : m.cavities) {
      const std::size_t c = static_cast<std::size_t>(net().cavityEntry(cav.name));
      double area = 0.0;
      auto faces = band.cavityFaces.find(static_cast<int>(c));
      ASSERT_NE(faces, band.cavityFaces.end()) << cav.name;
      for (const BandNetwork::FaceTerm& t : faces->second) {
        const Plate* p = m.findPlate(t.plate);
        for (const Face& f : p->faces)
          if (f.cavity == cav.name)
            area += t.absorption * p->area * f.fraction;
      }
      const double expected = phys::kSoundSpeed * area / (8.0 * phys::kPi * band.frequency * cav.volume) +
                              phys::airLossFactor(band.frequency, m.air.temperature, m.air.relativeHumidity);
      ASSERT_TRUE(near(band.internalLoss[c], expected, 1e-12)) << cav.name << " band " << b;
    }
  }
}

// I8: the model, the HSEA export, the input powers and the band library share one
// frequency axis.
TEST_F(SampleTest, EveryFunctionSharesOneFrequencyAxis) {
  const std::vector<double>& axis = doc().model(0).frequencies;
  EXPECT_EQ(axis, COctaveManager(COctaveManager::kDomainThirdOctave, 100, 8000).GetFrequencies());
  ASSERT_EQ(axis.size(), 20u);
  for (const InputPower& p : doc().project().inputPowers)
    EXPECT_EQ(p.frequencies, axis) << p.name;
  for (int b = 0; b < bands(); ++b)
    EXPECT_EQ(doc().band(0, b).frequency, axis[static_cast<std::size_t>(b)]);
  std::istringstream text(hseaText(doc().model(0)));
  elements::LineReader reader(text);
  ASSERT_TRUE(elements::SkipHseaHeader(reader));
  CVmData data;
  ASSERT_TRUE(data.Import(reader));
  EXPECT_EQ(data.GetFrequencies(), axis);
}

// Vehicle sources peak at low or middle frequencies and fall off above: no input
// power of the sample grows from 1 kHz to the top band.
TEST_F(SampleTest, SourceSpectraFallOffAtHighFrequencies) {
  const std::vector<double>& axis = doc().model(0).frequencies;
  const auto k1 = static_cast<std::size_t>(std::find(axis.begin(), axis.end(), 1000.0) - axis.begin());
  ASSERT_LT(k1, axis.size());
  for (const InputPower& p : doc().project().inputPowers)
    for (const auto& [name, watts] : p.watts)
      EXPECT_LT(watts.back(), watts[k1]) << p.name << " " << name;
}

// The cabins land where a sedan's interior levels do: 40 to 90 dB.
TEST_F(SampleTest, CabinLevelsAreRealistic) {
  for (const char* ip : kInputPowers) {
    const SolveResult& r = mutableDoc().solve(0, ip);
    for (const char* cav : {"Front Cabin-C", "Rear Cabin-C"}) {
      const std::size_t c = static_cast<std::size_t>(net().cavityEntry(cav));
      for (int b = 0; b < bands(); ++b) {
        const double spl = soundPressureLevel(doc().band(0, b).modalDensity[c], r.modalEnergy[static_cast<std::size_t>(b)][c],
                                              doc().model(0).findCavity(cav)->volume);
        EXPECT_GE(spl, 40.0) << ip << " " << cav << " band " << b;
        EXPECT_LE(spl, 90.0) << ip << " " << cav << " band " << b;
      }
    }
  }
}

} // namespace
} // namespace hbx::test
