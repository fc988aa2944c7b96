// Readers and writers whose look-ups must stay linear in their input: parts
// and calc-parts lists of 60,000 parts and a registry file of 20,000 keys
// (docs/performance.md), and the memory of one text file read.
// Run by hand: bench_text_readers.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "engine/project/CProjectManager.h"
#include "engine/project/TextFile.h"
#include "model/AppServices.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/elements/CVmVecFunc.h"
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

// Writing and reading back the parts list and the calc-parts list of 60,000
// parts, every part selected for calculation (one TL limit look-up per part
// each way), over 18 bands.
class Parts60000 {
 public:
  Parts60000() : project(1) {
    RegisterModelClasses();
    project.SetBands(3, 100.0, 5000.0);
    for (int i = 0; i < 2000; ++i) {
      TAG_SUBSYSTEM plate;
      plate.name = "Plate" + std::to_string(i);
      project.AddSubsystem(SUBSYSTEM_PLATE, plate);
    }
    for (int i = 0; i < 60000; ++i) {
      TAG_PARTSGROUP part;
      part.id = "P" + std::to_string(i);
      part.name = "Part " + std::to_string(i);
      part.plates = {i % 2000, (i + 7) % 2000};
      part.calcFlag = 1;
      project.AddPart(part);
    }
    services.project = &project;
    model::Context().SetServices(&services);
  }
  ~Parts60000() { model::Context().Reset(); }
  CTRELVAProject project;
  Services services;
};

void WritePartsList60000(benchmark::State& state) {
  Parts60000 world;
  const std::string path = TempFile("-write-parts.txt");
  CProjectManager manager;
  for (auto _ : state) benchmark::DoNotOptimize(manager.WritePartsListFile(path));
  std::remove(path.c_str());
}
BENCHMARK(WritePartsList60000)->Unit(benchmark::kMillisecond);

void CalcPartsList60000(benchmark::State& state) {
  Parts60000 world;
  const std::string path = TempFile("-calc-parts.txt");
  CProjectManager manager;
  const bool write = state.range(0) == 0;
  if (!write) manager.WriteCalcPartsListFile(path);
  for (auto _ : state)
    benchmark::DoNotOptimize(write ? manager.WriteCalcPartsListFile(path) : manager.ReadCalcPartsListFile(path));
  std::remove(path.c_str());
}
BENCHMARK(CalcPartsList60000)->ArgName("read")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The parts list of 60,000 parts read back with every part renamed, each
// keeping its TL limits under its new name, as the editor's Rename keeps them.
void PartsListRenamed60000(benchmark::State& state) {
  Parts60000 world;
  world.project.GetPartsTlLimits(1)->SetAllValues(50.0);
  const std::string path = TempFile("-renamed-parts.txt");
  CProjectManager manager;
  manager.WritePartsListFile(path);
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (std::size_t at = text.find("\tPart "); at != std::string::npos; at = text.find("\tPart ", at))
    text.replace(at, 6, "\tRenamed");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  for (auto _ : state) benchmark::DoNotOptimize(manager.ReadPartsListFile(path));
  state.counters["limit"] = world.project.GetPartsTlLimits(1)->DataValue(0, 59999);
  std::remove(path.c_str());
}
BENCHMARK(PartsListRenamed60000)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// The memory one text file takes while it is read: a 255 MB file (sparse,
// so nothing is written to the disk) opened by the text reader, whose
// whole text it holds; the rise of the peak resident size is the counter.
// Run alone (--benchmark_filter=TextFile255MB), since the peak only rises.
void TextFile255MB(benchmark::State& state) {
  const std::string path = TempFile("-big.txt");
  { std::ofstream out(path); }
  truncate(path.c_str(), 255L << 20);
  const auto peak = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // MB
  };
  const double before = peak();
  for (auto _ : state) {
    project::TextReader reader;
    project::TextFileError error;
    benchmark::DoNotOptimize(reader.Open(path, error));
  }
  state.counters["peak_rise_MB"] = peak() - before;
  std::remove(path.c_str());
}
BENCHMARK(TextFile255MB)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
