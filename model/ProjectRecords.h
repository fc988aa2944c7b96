#pragma once
// The plain records a project owns: plates and cavities, the faces between
// plates and cavities, parts groups and slit leaks. Indexes in them are
// positions in the project's lists.

#include <string>
#include <vector>

// One plate or cavity of the SEA model.
struct TAG_SUBSYSTEM {
  int reserved = 0;
  int inputFlag = 0;     // non-zero for a structure-borne input subsystem
  std::string name;      // subsystem name in the HBX model
  int hseaIndex = -1;    // row of "%s-F" (plate) or "%s-" (cavity) in the HSEA subsystem table
  double size = 0.0;     // plate mass or cavity volume
  double area = 0.0;     // plate area or cavity surface area
};

// One plate facing one or two cavities.
struct TAG_CAVITYFACE {
  int plate = -1;    // into the plate list
  int cavity = -1;   // into the cavity list
  int cavity2 = -1;  // into the cavity list; -1 when the plate faces only one cavity
};

// One part (parts group).
struct TAG_PARTSGROUP {
  int calcFlag = 0;          // non-zero when selected for calculation
  std::string id;            // HBX parts-group number, or "#UP%02d" for a user's group
  std::string name;
  int commonIndex = -1;      // parts group whose parts this one shares, -1 for none
  std::vector<int> plates;          // into the plate list
  std::vector<int> frontCavities;   // into the cavity list
  std::vector<int> backCavities;    // into the cavity list
};

// One slit leak of a plate's trim.
struct TAG_LEAK {
  int commonFlag = 0;    // 1 when the leak follows the width changes of its mirrored leak
  std::string name;      // HBX leak name
  int reserved = 0;
  int plate = -1;        // the plate whose trim holds the leak
  double length = 0.0;
  double depth = 0.0;
  double flowResistance = 0.0;
};

// Subsystem kinds, the index of a project's subsystem lists.
enum : int { SUBSYSTEM_NONE = 0, SUBSYSTEM_PLATE = 1, SUBSYSTEM_CAVITY = 2 };
