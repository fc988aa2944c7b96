#pragma once
// The model store of the SEA modeller: a project file holds models 0..n-1 (model 0
// is the base model), the input powers imported into the project and the stored
// solve results. Values per band are vectors with one entry per band of the model.

#include "servers/hbx/PhysicalConstants.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hbx {

using BandValues = std::vector<double>;

enum SubsystemType : int { kPlateType = 1, kCavityType = 2, kBeamType = 3 };

struct Material {
  std::string name;
  double youngsModulus = 0.0; // Pa
  double density = 0.0;       // kg/m^3
  double poisson = 0.0;
  double lossFactor = 0.0;    // internal loss factor
};

// One side of a plate towards a cavity. Side 0 is the trimmed side; fraction is the
// share of the plate's area that faces this cavity on its side.
struct Face {
  std::string cavity;
  int side = 0;
  double fraction = 1.0;
};

struct Plate {
  std::string name;
  std::string material;
  double thickness = 0.0; // m
  double area = 0.0;      // m^2
  double perimeter = 0.0; // m
  bool input = false;     // structure-borne input subsystem
  std::vector<Face> faces;
};

struct Beam {
  std::string name;
  std::string material;
  double length = 0.0;       // m
  double sectionArea = 0.0;  // m^2
  double inertia = 0.0;      // second moment of area, m^4
};

struct Cavity {
  std::string name;
  double volume = 0.0;      // m^3
  double surfaceArea = 0.0; // m^2
  bool input = false;
};

struct Opening {
  std::string name;
  std::string cavityA, cavityB;
  double area = 0.0; // m^2
};

// Leak type 0 is a slit (length, depth, flow resistance, width); any other type is
// an open hole of the given area.
struct Leak {
  std::string name;
  int type = 0;
  double length = 0.0;
  double depth = 0.0;
  double flowResistance = 0.0;
  double area = 0.0;
  bool widthPerBand = false;
  double width = 0.0;
  BandValues widths;
  double widthAt(std::size_t band) const { return widthPerBand ? widths.at(band) : width; }
};

// Treatment of one plate, named by its plate: insertion loss in dB, absorption
// coefficient of the trimmed face and added damping of the plate, per band.
struct Trim {
  std::string plate;
  BandValues insertionLoss;
  BandValues absorption;
  BandValues addedDamping;
  std::vector<Leak> leaks;
};

struct PartsGroup {
  std::string no;
  std::string name;
  std::vector<std::string> plates;
  std::vector<std::string> frontCavities;
};

// A global CLF between two subsystems (plain names). group "" is the top level.
// With explicit values the CLFs are taken as given (clfAB, clfBA per band);
// otherwise a line junction of the given length between two plates.
struct Junction {
  std::string group;
  std::string a, b;
  double length = 0.0;
  bool oneWay = false;
  BandValues clfAB, clfBA;
};

struct ModelChild {
  int id = 0;
  std::string name;
  std::string data; // opaque text kept with the element
};

// Values the client wrote into the model's loss-factor matrix and global CLFs.
struct EtaEdit {
  int band = 0;
  std::string row, col; // subsystem names of the loss-factor table
  double value = 0.0;
};
struct ClfEdit {
  std::string group;
  std::string a, b; // the function's subsystems
  int band = 0;
  int column = 0;
  double value = 0.0;
};

// The air of a model's cavities: its state sets their air absorption (ISO 9613-1); a
// model may leave air absorption out, as the classic room formulas do.
struct AirSettings {
  double temperature = phys::kDefaultAirTemperature;   // degC
  double relativeHumidity = phys::kDefaultAirHumidity; // %
  bool absorption = true;
};

struct Geometry {
  std::vector<std::array<double, 3>> nodes;
  // plate name -> its quadrilaterals or triangles (node indices)
  std::map<std::string, std::vector<std::vector<int>>> elements;
};

struct Model {
  std::string name;
  int fileType = 0;
  int domainType = 0;
  std::vector<double> frequencies; // band centre frequencies, Hz
  std::vector<Material> materials;
  std::vector<Plate> plates;
  std::vector<Beam> beams;
  std::vector<Cavity> cavities;
  std::vector<Opening> openings;
  std::vector<Trim> trims;
  std::vector<PartsGroup> partsGroups;
  std::vector<Junction> junctions;
  std::vector<ModelChild> children;
  BandValues bareAbsorption; // absorption of an untrimmed face
  AirSettings air;
  std::vector<EtaEdit> etaEdits;
  std::vector<ClfEdit> clfEdits;
  Geometry geometry;

  std::size_t bandCount() const { return frequencies.size(); }
  const Plate* findPlate(const std::string& name) const;
  const Cavity* findCavity(const std::string& name) const;
  const Material* findMaterial(const std::string& name) const;
  const Trim* findTrim(const std::string& plate) const;
  Trim* findTrim(const std::string& plate);
  int plateIndex(const std::string& name) const;
  // Every subsystem by its plain name: plates, beams, cavities, in model order.
  std::vector<std::string> subsystemNames() const;
  int cavityIndex(const std::string& name) const;
};

// An input power imported from a file: watts per band at subsystems (plain names).
struct InputPower {
  std::string name;
  std::string sourceFile;
  std::vector<double> frequencies;
  std::map<std::string, BandValues> watts;
};

// The modal energies of one solve (per band, per loss-factor table entry).
struct SolveResult {
  std::string inputPower;
  int model = 0;
  std::vector<std::vector<double>> modalEnergy;
};

struct Project {
  std::string defaultTarget;
  std::vector<Model> models;
  std::vector<InputPower> inputPowers;
  std::vector<SolveResult> results;

  const InputPower* findInputPower(const std::string& name) const;
};

} // namespace hbx
