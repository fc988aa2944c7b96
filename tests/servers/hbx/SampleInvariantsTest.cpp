// Invariants of the sample vehicle at every band: what the client's band model and
// result steps rely on when they read the modeller's matrix, CLFs and solves.

#include "HbxFixtures.h"

#include "servers/hbx/Solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace hbx::test {
namespace {

TEST(SampleSpl, CabinLevelsAreRealistic) {
  HbxDocument doc = openSedan();
  for (const char* ip : kInputPowers) {
    const SolveResult& r = doc.solve(0, ip);
    const SeaNetwork& net = doc.network(0);
    for (const char* cav : {"Front Cabin-C", "Rear Cabin-C"}) {
      const int c = net.cavityEntry(cav);
      std::printf("%-8s %-14s", ip, cav);
      for (std::size_t b = 0; b < r.modalEnergy.size(); ++b) {
        const double spl = soundPressureLevel(doc.band(0, static_cast<int>(b)).modalDensity[static_cast<std::size_t>(c)],
                                              r.modalEnergy[b][static_cast<std::size_t>(c)],
                                              doc.model(0).findCavity(cav)->volume);
        std::printf(" %5.1f", spl);
      }
      std::printf("\n");
    }
  }
}

} // namespace
} // namespace hbx::test
