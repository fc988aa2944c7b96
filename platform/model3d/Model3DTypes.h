#pragma once
// Plain geometry of a 3D model: nodes in metres, polygons, and the plates and
// cavities the polygons belong to.

#include <cstdint>
#include <string>
#include <vector>

namespace model3d {

// The same numbering as the project's subsystem kinds: 1 plates, 2 cavities.
enum class SubsystemKind : std::uint8_t { Plate = 1, Cavity = 2 };

struct Point {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  bool operator==(const Point&) const = default;
};

struct Subsystem {
  std::string name;  // the plain subsystem name, as the project's records hold it
  SubsystemKind kind = SubsystemKind::Plate;
  bool operator==(const Subsystem&) const = default;
};

struct Face {
  int subsystem = 0;       // index into the subsystem list
  std::vector<int> nodes;  // indexes into the node list, in polygon order (3 or more)
  bool operator==(const Face&) const = default;
};

struct Bounds {
  Point min;
  Point max;
  bool empty = true;
};

struct Geometry {
  std::vector<Point> nodes;
  std::vector<Subsystem> subsystems;
  std::vector<Face> faces;
};

}  // namespace model3d
