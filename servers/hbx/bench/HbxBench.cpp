// hbx_bench: the work one seat model costs the modeller when the client
// initialises a project: open the sample, import the four input powers, solve
// every band for each, and compute the SPL and power contributions at the target.

#include "servers/hbx/HbxDocument.h"
#include "servers/hbx/Solver.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

std::string sample(const std::string& name) {
  const char* dir = std::getenv("TRELVA_SOURCE_DIR");
  return std::string(dir ? dir : TRELVA_SOURCE_DIR_DEFAULT) + "/samples/sedan/" + name;
}

void SolveSeatModel(benchmark::State& state, const char* file, const char* target) {
  for (auto _ : state) {
    hbx::HbxDocument doc;
    doc.open(sample(file));
    for (const char* ip : {"Engine", "Road", "Wind", "Exhaust"})
      doc.importInputPower(sample(std::string(ip) + ".txt"));
    double sum = 0.0;
    for (const char* ip : {"Engine", "Road", "Wind", "Exhaust"}) {
      const hbx::SolveResult& r = doc.solve(0, ip);
      const int c = doc.network(0).cavityEntry(target);
      for (std::size_t b = 0; b < r.modalEnergy.size(); ++b)
        sum += hbx::soundPressureLevel(doc.band(0, static_cast<int>(b)).modalDensity[static_cast<std::size_t>(c)],
                                       r.modalEnergy[b][static_cast<std::size_t>(c)],
                                       doc.model(0).findCavity(target)->volume);
      const hbx::PowerContribution pc = hbx::cavityPowerContribution(doc.network(0), r, target);
      sum += static_cast<double>(pc.shells.size());
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_FrontSeat(benchmark::State& state) { SolveSeatModel(state, "SedanFront.hbx", "Front Cabin-C"); }
void BM_RearSeat(benchmark::State& state) { SolveSeatModel(state, "SedanRear.hbx", "Rear Cabin-C"); }
BENCHMARK(BM_FrontSeat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RearSeat)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
