#include "model/ProjectFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>


#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"

namespace model {

std::string ProgramVersionString() {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d build(%d)", TRELVA_VERSION_MAJOR,
                TRELVA_VERSION_MINOR, TRELVA_VERSION_PATCH, TRELVA_BUILD_NUMBER);
  return text;
}

std::vector<std::uint8_t> WriteProjectFile(const CTRELVAProject& project,
                                           const std::string& version) {
  RegisterModelClasses();
  archive::Archive ar;
  ar << std::string_view(version);
  ar.WriteObject(&project);
  return ar.TakeBuffer();
}

namespace fs = std::filesystem;

std::string FileUsedByProject(const std::string& path, const CTRELVAProject& project) {
  const CHBXProjectGroup* group = project.GetHbxProjectGroup();
  if (!group) return {};
  const auto same = [&path](const std::string& file) {
    std::error_code ec;
    return !file.empty() && fs::equivalent(path, file, ec) && !ec;
  };
  for (int i = 0; i < group->GetProjectCount(); ++i) {
    const CHBXProject* hbx = group->GetProject(i);
    if (!hbx) continue;
    std::vector<std::string> files = {hbx->GetFilePath(), GetTrelvaFilePath(hbx->GetFilePath())};
    for (int j = 0; j < hbx->GetInputPowerCount(); ++j) files.push_back(hbx->GetInputPowerFilePath(j));
    for (const std::string& file : files)
      if (same(file)) return file;
  }
  return {};
}

void SaveProjectFile(const std::string& path, const CTRELVAProject& project,
                     const std::string& version) {
  // Nothing is made for a file the writer refuses (a folder, a pipe, a device).
  sys::WriteTarget(path);
  const std::vector<std::uint8_t> bytes = WriteProjectFile(project, version);
  archive::WriteFileAtomic(path, bytes);  // removes the file's stale temporaries first
}

ProjectFileContents ReadProjectFile(std::span<const std::uint8_t> bytes) {
  RegisterModelClasses();
  // The counter is the program's: a file that fails to read must not move it.
  const int counter = Context().ProcessCounter();
  try {
    archive::Archive ar(bytes);
    ProjectFileContents contents;
    contents.version = ar.ReadString();
    contents.project = ar.ReadObjectAs<CTRELVAProject>();
    if (!contents.project)
      ar.Fail(archive::ErrorKind::WrongClass, ar.Position(), "the file holds no project");
    ValidateProject(*contents.project);
    return contents;
  } catch (...) {
    Context().SetProcessCounter(counter);
    throw;
  }
}

namespace {

// The first bytes of a file, read before the rest: the header and the first
// records of every project.
constexpr std::size_t kHeadBytes = 64 * 1024;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whether a fault met in the first bytes of a file is the whole file's too:
// every fault but those of a read that ran into the cut (the input ended, a
// count larger than the bytes left).
bool HeadDecides(const archive::ArchiveError& e) {
  return e.Kind() != archive::ErrorKind::Truncated && e.Kind() != archive::ErrorKind::BadCount;
}

}  // namespace

ProjectFileContents LoadProjectFile(const std::string& path) {
  sys::UserFile file = sys::UserFile::Open(path, kMostProjectFileBytes);
  std::string bytes = file.ReadUpTo(kHeadBytes);
  if (bytes.size() < file.Size()) {
    // A file that is no project (a gigabyte of zeros) is refused on its first
    // bytes, before the rest is read into memory.
    try {
      ReadProjectFile(Bytes(bytes));
    } catch (const archive::ArchiveError& e) {
      if (HeadDecides(e)) throw e.InFile(path);
    } catch (const std::exception&) {
      // The whole file decides.
    }
    file.AppendRest(bytes);
  }
  ProjectFileContents contents;
  try {
    contents = ReadProjectFile(Bytes(bytes));
  } catch (const archive::ArchiveError& e) {
    throw e.InFile(path);
  } catch (const std::bad_alloc&) {
    // The project the file describes does not fit: a refusal of the file, by name.
    throw sys::UserFileError(sys::UserFileError::Reason::OutOfMemory, path, kMostProjectFileBytes);
  }
  // The temporaries of saves killed in the middle lie beside the file a save
  // writes (through a final link, the file it leads to).
  archive::RemoveStaleTemporaries(path);
  return contents;
}

namespace {

// A check of the records as a whole: the fault lies at no one offset.
[[noreturn]] void Reject(const std::string& detail) {
  throw archive::ArchiveError(archive::ErrorKind::BadData, archive::kNoOffset,
                              "damaged project: " + detail);
}

bool InRange(int index, int count) { return index >= 0 && index < count; }

std::string OutOfRange(const char* what, int index, int count) {
  return what + std::string(" index ") + std::to_string(index) + " out of range (" +
         std::to_string(count) + (count == 1 ? " record)" : " records)");
}

void CheckIndexes(const std::vector<int>& indexes, int count, const std::string& record,
                  const char* what) {
  for (int index : indexes) {
    if (!InRange(index, count)) Reject(record + ": " + OutOfRange(what, index, count));
  }
}

void CheckRecords(const CTRELVAProject& project) {
  const int plates = project.GetPlateCount();
  const int cavities = project.GetCavityCount();
  const int parts = project.GetPartCount();
  for (std::size_t i = 0; i < project.m_CavityFaces.size(); ++i) {
    const TAG_CAVITYFACE& face = *project.m_CavityFaces[i];
    const std::string record = "cavity face " + std::to_string(i);
    if (!InRange(face.plate, plates)) Reject(record + ": " + OutOfRange("plate", face.plate, plates));
    if (!InRange(face.cavity, cavities))
      Reject(record + ": " + OutOfRange("cavity", face.cavity, cavities));
    if (face.cavity2 != -1 && !InRange(face.cavity2, cavities))
      Reject(record + ": " + OutOfRange("second cavity", face.cavity2, cavities));
  }
  for (std::size_t i = 0; i < project.m_PartsGroups.size(); ++i) {
    const TAG_PARTSGROUP& group = *project.m_PartsGroups[i];
    const std::string record = "parts group " + std::to_string(i) + " \"" + group.id + "\"";
    if (group.commonIndex != -1 && !InRange(group.commonIndex, parts))
      Reject(record + ": " + OutOfRange("shared group", group.commonIndex, parts));
    CheckIndexes(group.plates, plates, record, "plate");
    CheckIndexes(group.frontCavities, cavities, record, "front cavity");
    CheckIndexes(group.backCavities, cavities, record, "back cavity");
  }
  for (std::size_t i = 0; i < project.m_Leaks.size(); ++i) {
    const TAG_LEAK& leak = *project.m_Leaks[i];
    if (!InRange(leak.plate, plates))
      Reject("leak " + std::to_string(i) + " \"" + leak.name + "\": " +
             OutOfRange("plate", leak.plate, plates));
  }
  const std::size_t order = project.m_PlateConnections.size();
  if (order != 0 && order != static_cast<std::size_t>(plates))
    Reject("the plate connection matrix has order " + std::to_string(order) + ", the project " +
           std::to_string(plates) + " plates");
}

void CheckChildren(const CTRELVAProject& project) {
  if (!project.GetProcess(PROC_BASE)) Reject("no Base process");
  if (!project.GetProcess(PROC_TARGET)) Reject("no Target process");
  if (!project.GetHbxProjectGroup()) Reject("no HBX project group");
  if (!project.GetIPConfigGroup()) Reject("no input-power configuration group");
}

void RepairAveraging(CTRELVAProject& project) {
  auto& flags = project.m_InputKindFlags;
  if (!project.m_AveMatrix.empty() || !flags.empty())
    flags.resize(CTRELVAProject::kInputKindCount, 1);
  if (project.m_AveMatrix.empty()) {
    // No matrix: the document builds the default one.
    project.m_InputKinds.clear();
    return;
  }
  const int rows = project.GetIPConfigGroup()->GetChildCount();
  const std::size_t columns = static_cast<std::size_t>(project.GetHbxProjectGroup()->GetChildCount());
  bool inStep = project.m_AveMatrix.size() == static_cast<std::size_t>(rows) &&
                project.m_InputKinds.size() == project.m_AveMatrix.size();
  for (const auto& row : project.m_AveMatrix) inStep = inStep && row.size() == columns;
  // Rows and columns stand for configurations and HBX projects by position:
  // once the counts differ, which is which is unknown, so the defaults return.
  if (!inStep) {
    project.InitAveragingMatrix(1);
    return;
  }
  for (int& kind : project.m_InputKinds) {
    if (kind < 0 || kind >= CTRELVAProject::kInputKindCount) kind = 0;
  }
}

void RepairProcess(CProcess& process, const CTRELVAProject& project) {
  auto& selected = process.m_SelectedParts;
  std::erase_if(selected, [&](int part) { return !InRange(part, project.GetPartCount()); });
  Context().RaiseProcessCounter(process.GetNumber());
}

void RepairDerived(CTRELVAProject& project) {
  RepairAveraging(project);

  CHBXProjectGroup& hbx = *project.GetHbxProjectGroup();
  for (int i = 0; i < hbx.GetChildCount(); ++i) {
    if (CHBXProject* p = hbx.GetProject(i)) p->RepairDataNames();
  }

  const int bands = project.GetBandCount();
  CIPConfigGroup& configs = *project.GetIPConfigGroup();
  for (int i = 0; i < configs.GetChildCount(); ++i) {
    CIPConfig* config = configs.GetConfig(i);
    if (!config) continue;
    config->m_BandWeights.resize(static_cast<std::size_t>(bands), 1.0);
    config->DropProjectsFrom(hbx.GetChildCount());
  }

  std::vector<int> targets;
  project.GetTargetCavities(targets);
  const std::size_t before = targets.size();
  std::erase_if(targets, [&](int c) { return !InRange(c, project.GetCavityCount()); });
  if (targets.size() != before) project.SetTargetCavities(targets);

  project.ForEach([&](CMElement* element) {
    if (auto* process = dynamic_cast<CProcess*>(element)) {
      RepairProcess(*process, project);
      if (CProcess* own = process->PeekOwnTarget()) RepairProcess(*own, project);
    }
  });
}

}  // namespace

void ValidateProject(CTRELVAProject& project) {
  CheckRecords(project);
  CheckChildren(project);
  RepairDerived(project);
}

}  // namespace model
