#pragma once
// The project's 3D model element (element type 21): the vehicle geometry the
// SEA modeller exports, kept in the project file so that the 3D window can
// draw it and highlight plates, cavities and parts by subsystem name.

#include "platform/elements/CMElement.h"
#include "platform/model3d/Model3DTypes.h"

#include <string>
#include <string_view>
#include <vector>

class CModelData : public CMElement {
public:
  static constexpr const char* kClassName = "CModelData";
  static constexpr int kElementType = 21;  // ET_CMODELDATA

  // An empty model of element type 21.
  CModelData();

  // Reads the modeller's export: path names the ".ntf" or ".xml" geometry
  // file, the ".dat" file of the same name lies beside it. flag 1: the
  // coordinates are millimetres and are converted to metres; any other value:
  // metres. Returns 1 on success; 0 on any failure, leaving the model as it
  // was and the reason (with file and line) in GetLastError(). Never throws.
  int ReadModelInfo(const std::string& path, int flag);
  const std::string& GetLastError() const { return lastError_; }

  // The model. SetGeometry checks every index and coordinate and throws
  // std::invalid_argument for a broken geometry.
  const std::vector<model3d::Point>& GetNodes() const { return geometry_.nodes; }
  const std::vector<model3d::Subsystem>& GetSubsystems() const { return geometry_.subsystems; }
  const std::vector<model3d::Face>& GetFaces() const { return geometry_.faces; }
  const model3d::Geometry& GetGeometry() const { return geometry_; }
  void SetGeometry(model3d::Geometry geometry);
  bool IsEmpty() const { return geometry_.faces.empty(); }

  // Indexes of the subsystems of that exact name (a plate and a cavity may
  // share a name), in list order.
  std::vector<int> FindSubsystems(std::string_view name) const;
  // Index of the subsystem of that name and kind, or -1.
  int FindSubsystem(std::string_view name, model3d::SubsystemKind kind) const;
  // Indexes of the faces of a subsystem, in face order.
  std::vector<int> GetSubsystemFaces(int subsystem) const;
  // Per face: true when its subsystem bears one of the names (any kind) -
  // the faces to highlight for a selection of plates, cavities and parts.
  std::vector<bool> MarkFaces(const std::vector<std::string>& names) const;
  // Axis-aligned box around all nodes used by a face.
  model3d::Bounds GetBounds() const;

  std::string_view ClassName() const override { return kClassName; }
  // Version byte, subsystems, nodes, faces, then the element part.
  void Serialize(archive::Archive& ar) override;

protected:
  CModelData(const CModelData& other) = default;
  std::unique_ptr<CMElement> Clone() const override;

private:
  model3d::Geometry geometry_;
  std::string lastError_;
};

// Registers CModelData with the archive's class registry (call once at start,
// after RegisterElementClasses; safe to call again).
void RegisterModel3DClasses();
