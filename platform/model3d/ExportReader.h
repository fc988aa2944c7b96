#pragma once
// Reader of the SEA modeller's 3D export (Model3DExportFormat.h). Every
// problem is an ExportError naming the file and the line.

#include "platform/model3d/Model3DTypes.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace model3d {

class ExportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The checks every geometry passes: indexes in range, polygons of at least
// three nodes, finite coordinates, named subsystems without
// duplicates of one kind. Returns the first problem, or an empty text.
std::string CheckGeometry(const Geometry& geometry);

class ExportReader {
public:
  // Reads path (".ntf" or ".xml", in any letter case) and the ".dat" file of
  // the same name; millimetres scales the coordinates to metres.
  static Geometry Read(const std::string& path, bool millimetres);

  // The ".dat" path for a geometry path; throws ExportError for an extension
  // that is neither ".ntf" nor ".xml".
  static std::string CompanionPath(const std::string& path);
};

}  // namespace model3d
