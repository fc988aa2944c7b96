// The model information of the initialisation that needs no HBX server: face
// records, part members and back cavities, the sorted part list, and the
// working copies of the HBX project files.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/project/CProjectManager.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// One spelling per file: absolute, with "." and ".." and symbolic links of the
// existing part resolved.
std::string NormalPath(const std::string& path) {
  std::error_code ec;
  fs::path normal = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) normal = fs::absolute(path, ec).lexically_normal();
  return normal.string();
}

}  // namespace

void CProjectManager::AddCavityFaces(const CVmSubsystemTable& plates, int cavity) {
  for (int i = 0; i < plates.GetCount(); ++i) {
    const int plate = m_pProject->FindSubsystemIndex(plates.At(i), SUBSYSTEM_PLATE);
    if (plate < 0) continue;
    if (TAG_CAVITYFACE* face = m_pProject->FindCavityFace(plate)) {
      face->cavity2 = cavity;
    } else {
      m_pProject->AddCavityFace(TAG_CAVITYFACE{plate, cavity, -1});
    }
  }
}

void CProjectManager::LoadPartPlates(const CVmSubsystemTable& names,
                                     std::vector<int>& plates) const {
  for (const std::string& name : names.Names()) {
    const int index = m_pProject->FindSubsystemIndex(name, SUBSYSTEM_PLATE);
    if (index >= 0) plates.push_back(index);
  }
}

void CProjectManager::LoadPartCavities(const CVmSubsystemTable& names,
                                       std::vector<int>& cavities) const {
  for (const std::string& name : names.Names()) {
    const int index = m_pProject->FindSubsystemIndex(name, SUBSYSTEM_CAVITY);
    if (index >= 0) cavities.push_back(index);
  }
}

void CProjectManager::DeriveBackCavities(TAG_PARTSGROUP& part) const {
  part.backCavities.clear();
  auto add = [&part](int cavity) {
    if (cavity != -1 && !Contains(part.backCavities, cavity)) part.backCavities.push_back(cavity);
  };
  for (int plate : part.plates) {
    const TAG_CAVITYFACE* face = m_pProject->FindCavityFace(plate);
    if (!face) continue;
    if (Contains(part.frontCavities, face->cavity))
      add(face->cavity2);
    else if (Contains(part.frontCavities, face->cavity2))
      add(face->cavity);
  }
}

void CProjectManager::InsertPartSorted(std::unique_ptr<TAG_PARTSGROUP> part) {
  auto& parts = m_pProject->m_PartsGroups;
  // Byte-wise comparison of the UTF-8 names; equal names keep their import order.
  const auto before = std::find_if(parts.begin(), parts.end(), [&part](const auto& other) {
    return other->name.compare(part->name) > 0;
  });
  parts.insert(before, std::move(part));
}

int CProjectManager::CheckWorkingCopies() {
  const CHBXProjectGroup* hbxProjects = m_pProject ? m_pProject->GetHbxProjectGroup() : nullptr;
  if (!hbxProjects) return 0;
  model::AppServices& services = model::Context().Services();
  if (GetProjectDirectory().empty()) {
    services.ShowMessage("The project must be saved before its HBX projects can be copied.");
    return 0;
  }
  std::vector<std::string> sources;
  std::vector<std::string> copies;
  for (int i = 0; i < hbxProjects->GetProjectCount(); ++i) {
    const CHBXProject* hbx = hbxProjects->GetProject(i);
    if (!hbx) continue;
    sources.push_back(NormalPath(hbx->GetFilePath()));
    copies.push_back(NormalPath(GetTrelvaFilePath(hbx->GetFilePath())));
  }
  const std::string projectFile = NormalPath(services.MainDocumentPath());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    // A working copy is written over: it must be neither a file of the user's
    // (an HBX project file or the project file) nor the copy of another HBX project.
    const bool isUserFile = std::find(sources.begin(), sources.end(), copies[i]) != sources.end() ||
                            copies[i] == projectFile;
    if (isUserFile) {
      services.ShowMessage("The working copy of an HBX project would replace a file of the user:\n[" +
                           copies[i] + "]\nRename the HBX project file.");
      return 0;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (copies[j] != copies[i]) continue;
      services.ShowMessage("Two HBX projects of the project have the same file name:\n[" +
                           sources[j] + "]\n[" + sources[i] +
                           "]\nTheir working copies would replace each other. Rename one of them.");
      return 0;
    }
  }
  return 1;
}

int CProjectManager::CopyToWorkingCopy(const std::string& source, const std::string& workingCopy) {
  // Copied through a temporary file beside the working copy that is renamed
  // over it, so an older working copy is replaced only by a complete new one.
  // No bound of its own: the modeller bounds the file when it opens it.
  bool ok = true;
  try {
    sys::WriteFileCopy(source, workingCopy);
  } catch (const sys::UserFileError&) {
    ok = false;
  } catch (const sys::FileWriteError&) {
    ok = false;
  }
  if (ok) return 1;
  model::AppServices& services = model::Context().Services();
  const resources::FormatArg args[] = {source, workingCopy};
  services.ShowMessage(
      resources::FormatText(services.LanguageString(IDS_COPY_WORKING_COPY_FAILED), args));
  return 0;
}
