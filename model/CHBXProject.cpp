#include "model/CHBXProject.h"

#include "model/CommonUtil.h"
#include "model/ModelArchive.h"
#include "model/ModelContext.h"
#include "model/ProjectTypes.h"

#include <atomic>

CHBXProject::CHBXProject(CMElement* parent) : CMElement(std::string(), parent, ET_HBX_PROJECT) {
  model::Context().Services().LockApp();
}

CHBXProject::CHBXProject(const CHBXProject& other)
    : CMElement(other),
      m_FilePath(other.m_FilePath),
      m_ModelIndex(other.m_ModelIndex),
      m_ModelName(other.m_ModelName),
      m_SeatLocation(other.m_SeatLocation),
      m_SeatText(other.m_SeatText),
      m_InputPowerFiles(other.m_InputPowerFiles),
      m_InputPowerDataNames(other.m_InputPowerDataNames) {
  model::Context().Services().LockApp();
}

CHBXProject::~CHBXProject() { model::Context().Services().UnlockApp(); }

std::uint64_t CHBXProject::NextSerial() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

std::unique_ptr<CMElement> CHBXProject::Clone() const {
  return std::unique_ptr<CMElement>(new CHBXProject(*this));
}

void CHBXProject::SetFilePath(const std::string& path) {
  m_FilePath = path;
  SetName(GetFileBaseName(path));
}

void CHBXProject::SetUserSeatLocationName(const std::string& text) {
  m_SeatLocation = -1;
  m_SeatText = text;
}

std::string CHBXProject::GetSeatLocationName() const {
  if (m_SeatLocation == -1) return m_SeatText;
  return GetSeatLocationDisplayName(m_SeatLocation);
}

void CHBXProject::SetInputPowerFiles(const CVmStringList& files) {
  m_InputPowerFiles = files;
  m_InputPowerDataNames.SetCount(files.GetCount());
}

const std::string& CHBXProject::GetInputPowerFilePath(int index) const {
  return m_InputPowerFiles.At(index);
}

std::string CHBXProject::GetInputPowerFileName(int index) const {
  return GetFileBaseName(m_InputPowerFiles.At(index));
}

const std::string& CHBXProject::GetInputPowerDataName(int index) const {
  return m_InputPowerDataNames.At(index);
}

void CHBXProject::SetInputPowerDataName(int index, const std::string& name) {
  m_InputPowerDataNames.SetAt(index, name);
}

int CHBXProject::HasInputPowerFile(const std::string& title) const {
  for (const std::string& file : m_InputPowerFiles.Items()) {
    if (GetFileBaseName(file) == title) return 1;
  }
  return 0;
}

void CHBXProject::CopyFrom(const CHBXProject& other) {
  SetName(other.GetName());
  SetType(other.GetType());
  m_FilePath = other.m_FilePath;
  m_ModelIndex = other.m_ModelIndex;
  m_ModelName = other.m_ModelName;
  m_SeatLocation = other.m_SeatLocation;
  m_SeatText = other.m_SeatText;
  m_InputPowerFiles = other.m_InputPowerFiles;
  m_InputPowerDataNames = other.m_InputPowerDataNames;
}

bool CHBXProject::RepairDataNames() {
  if (m_InputPowerDataNames.GetCount() == m_InputPowerFiles.GetCount()) return false;
  m_InputPowerDataNames.SetCount(m_InputPowerFiles.GetCount());
  return true;
}

void CHBXProject::Serialize(archive::Archive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<std::uint8_t>(model::kHbxProjectVersion);
    ar << m_FilePath << static_cast<std::int32_t>(m_ModelIndex) << m_ModelName
       << static_cast<std::int32_t>(m_SeatLocation) << m_SeatText;
  } else {
    model::ReadVersion(ar, kClassName, model::kHbxProjectVersion);
    m_FilePath = ar.ReadString();
    m_ModelIndex = ar.ReadInt32();
    m_ModelName = ar.ReadString();
    m_SeatLocation = ar.ReadInt32();
    m_SeatText = ar.ReadString();
  }
  m_InputPowerFiles.Serialize(ar);
  m_InputPowerDataNames.Serialize(ar);
  CMElement::Serialize(ar);
}
