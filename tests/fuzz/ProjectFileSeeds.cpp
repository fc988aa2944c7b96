// Writes the seeds of the project_file fuzz target into the folder given:
// projects as this program writes them (new, the model tests' compact project,
// which holds every record kind) and project files in the forms older programs
// wrote (a project body of each version that a migration tells apart, every
// process record version up to the current weights), so that the fuzzing
// starts from every branch of the reader and its migrations. Small files fuzz
// faster, so the rich project and the versions that read as a kept one are
// left out.
// Usage: project_file_seeds <folder>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/ModelContext.h"
#include "model/LegacyWriter.h"
#include "model/ModelFixture.h"

namespace {

bool Write(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: project_file_seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  RegisterModelClasses();
  model::Context().Reset();
  bool ok = Write(folder, "new.trv", modeltest::Save(*modeltest::MakeNewProject()));
  ok = ok && Write(folder, "compact.trv", modeltest::Save(*modeltest::MakeCompactProject()));
  for (int version : {1, 2, 5, 6, 7, 9, 10}) {
    ok = ok && Write(folder, "legacy-project" + std::to_string(version) + ".trv",
                     modeltest::WriteLegacyFile({version, 12, 12}));
  }
  for (int version = 1; version <= 9; ++version) {
    ok = ok && Write(folder, "legacy-process" + std::to_string(version) + ".trv",
                     modeltest::WriteLegacyFile({11, version, version}));
  }
  ok = ok && Write(folder, "legacy-base-without-weights.trv", modeltest::WriteLegacyFile({4, 12, 2}));
  if (!ok) {
    std::fprintf(stderr, "cannot write the seeds into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
