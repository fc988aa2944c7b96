// Readers whose look-ups must stay linear in their input: a parts list of
// 60,000 parts and a registry file of 20,000 keys (docs/performance.md).
// Run by hand: bench_text_readers.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/project/CProjectManager.h"
#include "model/AppServices.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/registry/Store.h"

namespace {

class Services : public model::AppServices {
 public:
  CTRELVAProject* MainProject() override { return project; }
  CTRELVAProject* project = nullptr;
};

std::string TempFile(const char* name) { return "/tmp/trelva-bench-" + std::to_string(::getpid()) + name; }

void PartsList60000(benchmark::State& state) {
  RegisterModelClasses();
  CTRELVAProject project(1);
  for (int i = 0; i < 2000; ++i) {
    TAG_SUBSYSTEM plate;
    plate.name = "Plate" + std::to_string(i);
    project.AddSubsystem(SUBSYSTEM_PLATE, plate);
    TAG_SUBSYSTEM cavity;
    cavity.name = "Cavity" + std::to_string(i);
    project.AddSubsystem(SUBSYSTEM_CAVITY, cavity);
  }
  Services services;
  services.project = &project;
  model::Context().SetServices(&services);
  const std::string path = TempFile("-parts.txt");
  {
    std::ofstream out(path);
    for (int i = 0; i < 60000; ++i)
      out << "#PART\tP" << i << "\tPart " << i << "\t-1\n\tPlate" << i % 2000 << "\tPlate" << (i + 7) % 2000
          << "\n\tCavity" << i % 2000 << "\n\tCavity" << (i + 1) % 2000 << "\n";
  }
  CProjectManager manager;
  for (auto _ : state) benchmark::DoNotOptimize(manager.ReadPartsListFile(path));
  state.counters["parts"] = static_cast<double>(project.GetPartCount());
  std::remove(path.c_str());
  model::Context().Reset();
}
BENCHMARK(PartsList60000)->Unit(benchmark::kMillisecond);

void Registry20000Keys(benchmark::State& state) {
  const std::string path = TempFile("-registry.reg");
  {
    std::ofstream out(path);
    out << "Windows Registry Editor Version 5.00\n\n";
    for (int i = 0; i < 20000; ++i)
      out << "[HKEY_CURRENT_USER\\Software\\Velmora\\Bench\\Key" << i << "]\n\"Value\"=dword:" << std::hex << i
          << std::dec << "\n\n";
  }
  registry::Store store(path);
  for (auto _ : state) benchmark::DoNotOptimize(store.ReadDWord("Software\\Velmora\\Bench\\Key19999", "Value"));
  std::remove(path.c_str());
}
BENCHMARK(Registry20000Keys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
