// The odd cases of a model the client must handle, on the tiny hand-written model:
// a plate facing three cavities, a faceless plate in a part, a leak that is not a
// slit, a one-way CLF from a structure-borne input, and a loss-factor edit that
// survives saving.

#include "HbxFixtures.h"

#include "servers/hbx/Naming.h"
#include "servers/hbx/PhysicalConstants.h"
#include "servers/hbx/Physics.h"
#include "servers/hbx/ProjectFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include "TestEnv.h"

namespace hbx::test {
namespace {

TEST(TinyModel, PlateFacingThreeCavitiesCouplesAllOfThem) {
  const HbxDocument doc = openTiny();
  const SeaNetwork& net = doc.network(0);
  const BandNetwork& band = doc.band(0, 1);
  const int cab = net.cavityEntry("Cab-C"), out = net.cavityEntry("Out"), under = net.cavityEntry("Under");
  const int floor = net.plateEntry("Floor");
  for (int c : {cab, out, under}) {
    EXPECT_LT(band.eta[static_cast<std::size_t>(c) * net.size() + static_cast<std::size_t>(floor)], 0.0) << c;
    bool faced = false;
    for (const auto& t : band.cavityFaces.at(c))
      faced = faced || t.plate == "Floor";
    EXPECT_TRUE(faced) << c;
  }
  // The mass law through the floor joins the cabin with each cavity behind it,
  // over half the floor's area each.
  auto through = [&](int a, int b) {
    for (const auto& [label, clf] : cavityPairClfs(band, a, b, false))
      if (label == "Floor")
        return clf;
    return 0.0;
  };
  EXPECT_GT(through(cab, under), 0.0);
  EXPECT_GT(through(cab, out), 0.0);
  EXPECT_EQ(through(under, out), 0.0);
}

TEST(TinyModel, FacelessPlateHasOnlyItsOwnDampingAndJunctions) {
  const HbxDocument doc = openTiny();
  const SeaNetwork& net = doc.network(0);
  const BandNetwork& band = doc.band(0, 0);
  const auto bracket = static_cast<std::size_t>(net.plateEntry("Bracket"));
  for (std::size_t j = 0; j < net.size(); ++j)
    if (j != bracket) {
      EXPECT_EQ(band.eta[bracket * net.size() + j], 0.0);
      EXPECT_EQ(band.eta[j * net.size() + bracket], 0.0);
    }
  EXPECT_DOUBLE_EQ(band.eta[bracket * net.size() + bracket], band.internalLoss[bracket] * band.modalDensity[bracket]);
  for (const auto& [cavity, faces] : band.cavityFaces)
    for (const auto& t : faces)
      EXPECT_NE(t.plate, "Bracket");
}

TEST(TinyModel, HoleLeakTransmitsItsWholeArea) {
  const HbxDocument doc = openTiny();
  const SeaNetwork& net = doc.network(0);
  for (int b = 0; b < 3; ++b) {
    const BandNetwork& band = doc.band(0, b);
    const auto leaks = cavityPairClfs(band, net.cavityEntry("Cab-C"), net.cavityEntry("Under"), true);
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].first, "Floor<Drain>");
    EXPECT_DOUBLE_EQ(leaks[0].second, phys::roomTransmissionLossFactor(band.frequency, 2.5, 11.0, 1e-4, 1.0));
    // The slit of the side panel follows its width per band.
    const auto slit = cavityPairClfs(band, net.cavityEntry("Cab-C"), net.cavityEntry("Out"), true);
    ASSERT_EQ(slit.size(), 1u);
    EXPECT_EQ(slit[0].first, "Panel_L<Seal_L>");
    const double w = doc.model(0).findTrim("Panel_L")->leaks[0].widths[static_cast<std::size_t>(b)];
    EXPECT_DOUBLE_EQ(slit[0].second,
                     phys::roomTransmissionLossFactor(band.frequency, 2.5, 11.0, w * 1.5,
                                                      phys::slitTransmission(2 * phys::kPi * band.frequency, 0.04, w, 0)));
  }
}

TEST(TinyModel, OneWaySourceDrivesTheFloorAndTakesNothingBack) {
  HbxDocument doc = openTiny();
  const SeaNetwork& net = doc.network(0);
  const BandNetwork& band = doc.band(0, 2);
  const auto mount = static_cast<std::size_t>(net.plateEntry("Mount"));
  const auto floor = static_cast<std::size_t>(net.plateEntry("Floor"));
  const std::size_t n = net.size();
  // Without its group the source is a dead end: nothing enters or leaves it.
  EXPECT_EQ(band.eta[floor * n + mount], 0.0);
  const std::vector<double> own = net.solveMatrix(band, "Mount");
  EXPECT_LT(own[floor * n + mount], 0.0);
  EXPECT_DOUBLE_EQ(own[mount * n + floor], -1e-20 * band.modalDensity[floor]);
  const std::vector<double> other = net.solveMatrix(band, "Out");
  EXPECT_EQ(other[floor * n + mount], 0.0);

  // A mount-driven solve puts energy into the floor and the cabin.
  InputPower p;
  p.name = "Mount only";
  p.frequencies = doc.model(0).frequencies;
  p.watts["Mount"] = {1e-3, 1e-3, 1e-3};
  const SolveResult r = solveInputPower(net, p, 0);
  EXPECT_GT(r.modalEnergy[2][floor], 0.0);
  EXPECT_GT(r.modalEnergy[2][static_cast<std::size_t>(net.cavityEntry("Cab-C"))], 0.0);
}

TEST(TinyModel, EditsChangeTheSolveAndSurviveSaving) {
  HbxDocument doc = openTiny();
  const SeaNetwork& net = doc.network(0);
  const std::size_t n = net.size();
  const int cab = net.cavityEntry("Cab-C");
  const double before = doc.solve(0, "Test").modalEnergy[1][static_cast<std::size_t>(cab)];
  const double diag = doc.band(0, 1).eta[static_cast<std::size_t>(cab) * n + static_cast<std::size_t>(cab)];
  doc.setEta(0, 1, "Cab-C-", "Cab-C-", 2.0 * diag);
  doc.setGlobalClf(0, "Mount", "Mount-F", "Floor-F", 1, 0, 0.5);
  const double after = doc.solve(0, "Test").modalEnergy[1][static_cast<std::size_t>(cab)];
  EXPECT_LT(after, before);
  EXPECT_THROW(doc.setEta(0, 1, "Nobody-", "Cab-C-", 1.0), HbxError);
  EXPECT_THROW(doc.setGlobalClf(0, "Mount", "Mount-F", "Floor-F", 1, 0, -1.0), HbxError);

  const testenv::ScratchFolder scratch("tiny-");
  const std::string path = (scratch.Path() / "tiny.hbx").string();
  doc.saveAs(path);
  HbxDocument again;
  again.open(path);
  EXPECT_DOUBLE_EQ(again.band(0, 1).eta[static_cast<std::size_t>(cab) * n + static_cast<std::size_t>(cab)], 2.0 * diag);
  EXPECT_DOUBLE_EQ(again.band(0, 1).globalClfs[1].value.etaAB, 0.5);
  EXPECT_DOUBLE_EQ(again.result(0, "Test")->modalEnergy[1][static_cast<std::size_t>(cab)], after);
}

TEST(TinyModel, ModelsAreCopiedAndRemovedButTheBaseStays) {
  HbxDocument doc = openTiny();
  doc.solve(0, "Test");
  const std::vector<double> base = doc.band(0, 0).eta;
  EXPECT_EQ(doc.copyModel(0, "Process 1"), 1);
  // The copy solves like its source, and the source's network is still its own.
  EXPECT_EQ(doc.band(1, 0).eta, base);
  EXPECT_EQ(doc.band(0, 0).eta, base);
  const SolveResult copied = doc.solve(1, "Test");
  EXPECT_EQ(copied.modalEnergy, doc.result(0, "Test")->modalEnergy);
  EXPECT_EQ(doc.model(1).name, "Process 1");
  EXPECT_THROW(doc.removeModel(0), HbxError);
  EXPECT_THROW(doc.removeModel(2), HbxError);
  doc.removeModel(1);
  EXPECT_EQ(doc.modelCount(), 1);
  EXPECT_EQ(doc.result(1, "Test"), nullptr);
  EXPECT_NE(doc.result(0, "Test"), nullptr);
}

} // namespace
} // namespace hbx::test
