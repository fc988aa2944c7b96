// Fuzz target of the project file reader: the input is the bytes of a project
// file, read as File > Open reads one (model::ReadProjectFile is what
// model::LoadProjectFile does with the bytes of the file it opened: read,
// migrate, validate), then handled as the document handles a project it has
// just read before showing it (RebuildIndex, InitAveragingMatrix(0), the
// current case). Any input is read or refused with archive::ArchiveError;
// anything else escaping the reader ends the run as a finding. Beyond a crash,
// a hang, a leak or a sanitizer report, these trap:
// - a refused file moves the program-wide process counter;
// - a project that was read breaks what the checks after reading promise:
//   indexes in range (faces, parts groups, leaks, selected parts, target
//   cavities, the configurations' HBX projects), the plate connection matrix
//   and the averaging matrix in step with their records, band weights for
//   every band, the process counter at least every case's number;
// - a project that was read cannot be saved and read back to the same bytes
//   (the user would lose it on the next save).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "model/ProjectFile.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool InRange(int index, int count) { return index >= 0 && index < count; }

void CheckIndexes(const CTRELVAProject& project) {
  const int plates = project.GetPlateCount();
  const int cavities = project.GetCavityCount();
  const int parts = project.GetPartCount();
  for (const auto& face : project.m_CavityFaces) {
    Require(InRange(face->plate, plates) && InRange(face->cavity, cavities));
    Require(face->cavity2 == -1 || InRange(face->cavity2, cavities));
  }
  for (const auto& group : project.m_PartsGroups) {
    Require(group->commonIndex == -1 || InRange(group->commonIndex, parts));
    for (int plate : group->plates) Require(InRange(plate, plates));
    for (int cavity : group->frontCavities) Require(InRange(cavity, cavities));
    for (int cavity : group->backCavities) Require(InRange(cavity, cavities));
  }
  for (const auto& leak : project.m_Leaks) Require(InRange(leak->plate, plates));
  const std::size_t order = project.m_PlateConnections.size();
  Require(order == 0 || order == static_cast<std::size_t>(plates));

  std::vector<int> targets;
  project.GetTargetCavities(targets);
  for (int cavity : targets) Require(InRange(cavity, cavities));
  const int hbx = project.GetHbxProjectGroup()->GetChildCount();
  const CIPConfigGroup& configs = *project.GetIPConfigGroup();
  for (int i = 0; i < configs.GetChildCount(); ++i) {
    const CIPConfig* config = configs.GetConfig(i);
    if (!config) continue;
    Require(config->GetBandCount() == project.GetBandCount());
    for (int entry = 0; entry < config->GetProjectCount(); ++entry)
      Require(InRange(config->GetProjectIndex(entry), hbx));
  }
  project.ForEach([&](CMElement* element) {
    auto* process = dynamic_cast<CProcess*>(element);
    if (!process) return;
    for (const CProcess* one : {static_cast<const CProcess*>(process), static_cast<const CProcess*>(process->PeekOwnTarget())}) {
      if (!one) continue;
      for (int part : one->GetSelectedParts()) Require(InRange(part, parts));
      Require(one->GetNumber() <= model::Context().ProcessCounter());
    }
  });
}

// The averaging matrix as the document leaves it: a row per configuration, a
// column per HBX project, an input kind of 0 to 3 per row, four flags.
void CheckAveraging(const CTRELVAProject& project) {
  const std::size_t rows = static_cast<std::size_t>(project.GetIPConfigGroup()->GetChildCount());
  const std::size_t columns = static_cast<std::size_t>(project.GetHbxProjectGroup()->GetChildCount());
  Require(project.m_AveMatrix.size() == rows && project.m_InputKinds.size() == rows);
  for (const auto& row : project.m_AveMatrix) Require(row.size() == columns);
  for (int kind : project.m_InputKinds) Require(InRange(kind, CTRELVAProject::kInputKindCount));
  Require(project.m_InputKindFlags.size() == CTRELVAProject::kInputKindCount);
}

// The program's counter before each input: a value no sane file leaves.
constexpr int kCounter = 7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    RegisterModelClasses();
    model::Context().Reset();
    return true;
  }();
  (void)ready;
  model::Context().SetProcessCounter(kCounter);

  model::ProjectFileContents contents;
  try {
    contents = model::ReadProjectFile(std::span<const std::uint8_t>(data, size));
  } catch (const archive::ArchiveError&) {
    Require(model::Context().ProcessCounter() == kCounter);
    return 0;
  } catch (const model::NewerProjectError&) {
    // A version string above the program's own: refused before the body.
    Require(model::Context().ProcessCounter() == kCounter);
    return 0;
  }
  CTRELVAProject& project = *contents.project;
  CheckIndexes(project);
  project.RebuildIndex();
  project.InitAveragingMatrix(0);
  CheckAveraging(project);
  if (CProcess* current = project.GetProcess(PROC_CURRENT)) {
    (void)current->IsCalculated();
    (void)current->GetKind();
  }

  const std::vector<std::uint8_t> saved = model::WriteProjectFile(project, contents.version);
  model::ProjectFileContents again = model::ReadProjectFile(saved);
  again.project->RebuildIndex();
  again.project->InitAveragingMatrix(0);
  Require(model::WriteProjectFile(*again.project, again.version) == saved);
  return 0;
}
