#include "platform/model3d/CModelData.h"

#include "platform/elements/ElementIo.h"
#include "platform/model3d/ExportReader.h"
#include "platform/model3d/Model3DExportFormat.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_set>

namespace {

constexpr std::uint8_t kVersion = 1;
// Smallest stored sizes, for checking counts against the bytes left.
constexpr std::size_t kMinSubsystemBytes = 2;  // kind byte + empty name
constexpr std::size_t kNodeBytes = 24;
constexpr std::size_t kMinFaceBytes = 8 + 3 * 4;

}  // namespace

CModelData::CModelData() { SetType(kElementType); }

std::unique_ptr<CMElement> CModelData::Clone() const { return std::unique_ptr<CMElement>(new CModelData(*this)); }

int CModelData::ReadModelInfo(const std::string& path, int flag) {
  try {
    model3d::Geometry g =
        model3d::ExportReader::Read(path, flag == model3d::exportformat::kUnitsMillimetres);
    if (std::string problem = model3d::CheckGeometry(g); !problem.empty())
      throw model3d::ExportError(path + ": " + problem);
    geometry_ = std::move(g);
    lastError_.clear();
    return 1;
  } catch (const std::bad_alloc&) {
    lastError_ = path + ": out of memory";
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
  return 0;
}

void CModelData::SetGeometry(model3d::Geometry geometry) {
  if (std::string problem = model3d::CheckGeometry(geometry); !problem.empty())
    throw std::invalid_argument("CModelData: " + problem);
  geometry_ = std::move(geometry);
}

std::vector<int> CModelData::FindSubsystems(std::string_view name) const {
  std::vector<int> found;
  for (std::size_t i = 0; i < geometry_.subsystems.size(); ++i)
    if (geometry_.subsystems[i].name == name) found.push_back(static_cast<int>(i));
  return found;
}

int CModelData::FindSubsystem(std::string_view name, model3d::SubsystemKind kind) const {
  for (std::size_t i = 0; i < geometry_.subsystems.size(); ++i)
    if (geometry_.subsystems[i].kind == kind && geometry_.subsystems[i].name == name) return static_cast<int>(i);
  return -1;
}

std::vector<int> CModelData::GetSubsystemFaces(int subsystem) const {
  std::vector<int> faces;
  for (std::size_t i = 0; i < geometry_.faces.size(); ++i)
    if (geometry_.faces[i].subsystem == subsystem) faces.push_back(static_cast<int>(i));
  return faces;
}

std::vector<bool> CModelData::MarkFaces(const std::vector<std::string>& names) const {
  const std::unordered_set<std::string> wanted(names.begin(), names.end());
  std::vector<bool> subsystemMarked(geometry_.subsystems.size());
  for (std::size_t i = 0; i < geometry_.subsystems.size(); ++i)
    subsystemMarked[i] = wanted.count(geometry_.subsystems[i].name) != 0;
  std::vector<bool> marked(geometry_.faces.size());
  for (std::size_t i = 0; i < geometry_.faces.size(); ++i)
    marked[i] = subsystemMarked[static_cast<std::size_t>(geometry_.faces[i].subsystem)];
  return marked;
}

model3d::Bounds CModelData::GetBounds() const {
  model3d::Bounds b;
  for (const auto& face : geometry_.faces) {
    for (const int n : face.nodes) {
      const model3d::Point& p = geometry_.nodes[static_cast<std::size_t>(n)];
      if (b.empty) {
        b.min = b.max = p;
        b.empty = false;
        continue;
      }
      b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
      b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
    }
  }
  return b;
}

void CModelData::Serialize(archive::Archive& ar) {
  using namespace elements::io;
  if (ar.IsStoring()) {
    WriteVersion(ar, kVersion);
    ar << static_cast<std::int32_t>(geometry_.subsystems.size());
    for (const auto& s : geometry_.subsystems) ar << static_cast<std::uint8_t>(s.kind) << s.name;
    ar << static_cast<std::int32_t>(geometry_.nodes.size());
    for (const auto& p : geometry_.nodes) ar << p.x << p.y << p.z;
    ar << static_cast<std::int32_t>(geometry_.faces.size());
    for (const auto& f : geometry_.faces) {
      ar << static_cast<std::int32_t>(f.subsystem) << static_cast<std::int32_t>(f.nodes.size());
      for (const int n : f.nodes) ar << static_cast<std::int32_t>(n);
    }
    CMElement::Serialize(ar);
    return;
  }

  ReadVersion(ar, kClassName, kVersion);
  model3d::Geometry g;
  g.subsystems.resize(static_cast<std::size_t>(ReadCount(ar, kMinSubsystemBytes)));
  for (auto& s : g.subsystems) {
    const std::size_t at = ar.Position();
    const std::uint8_t kind = ar.ReadUInt8();
    if (kind != static_cast<std::uint8_t>(model3d::SubsystemKind::Plate) &&
        kind != static_cast<std::uint8_t>(model3d::SubsystemKind::Cavity))
      ar.Fail(archive::ErrorKind::BadData, at, "3D model subsystem kind " + std::to_string(kind));
    s.kind = static_cast<model3d::SubsystemKind>(kind);
    s.name = ar.ReadString();
  }
  g.nodes.resize(static_cast<std::size_t>(ReadCount(ar, kNodeBytes)));
  for (auto& p : g.nodes) p = {ar.ReadDouble(), ar.ReadDouble(), ar.ReadDouble()};
  g.faces.resize(static_cast<std::size_t>(ReadCount(ar, kMinFaceBytes)));
  for (auto& f : g.faces) {
    f.subsystem = ar.ReadInt32();
    f.nodes.resize(static_cast<std::size_t>(ReadCount(ar, 4)));
    for (int& n : f.nodes) n = ar.ReadInt32();
  }
  const std::size_t end = ar.Position();
  if (std::string problem = model3d::CheckGeometry(g); !problem.empty())
    ar.Fail(archive::ErrorKind::BadData, end, "3D model: " + problem);
  geometry_ = std::move(g);
  CMElement::Serialize(ar);
}

void RegisterModel3DClasses() {
  // Every class writes its own version byte; the archive's schema is not
  // relied on.
  archive::RegisterClass<CModelData>(CModelData::kClassName, 1);
}
