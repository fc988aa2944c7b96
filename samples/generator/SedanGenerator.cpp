// Writes the sample vehicle: a sedan at 1/3-octave bands 100 Hz - 8 kHz, two HBX
// project files (front and rear seat) with several models each, and four
// input-power files. Run: hbx-make-sedan <output directory>.
//
// The sizes are those of a mid-size sedan body in white; trim data follow the
// usual shapes of automotive treatments (a mass-spring insertion loss rising
// above its resonance, absorption rising with frequency).

#include "platform/bands/COctaveManager.h"
#include "platform/system/FileWriter.h"
#include "servers/hbx/InputPowerFile.h"
#include "servers/hbx/PhysicalConstants.h"
#include "servers/hbx/ProjectFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace hbx;

namespace {

// Builds a sample vehicle model from fixed tables and writes it to disk as project and input-power
// files. Every band-valued quantity is sampled at the bands returned by frequencies(), so all
// vectors produced here have the same length and order as each model's and input power's frequency
// list. plates() and cavities() give the layout, and baseModel turns it into one Model. It first
// pushes plates and trims, then leaks (which look trims up by plate name), junctions, parts groups
// and geometry. main builds several models per seat from baseModel with different trim scales,
// saves two projects, then writes four input-power files built by spectrum() and power().
std::vector<double> frequencies() { return COctaveManager(COctaveManager::kDomainThirdOctave, 100, 8000).GetFrequencies(); }

// Mass-spring treatment: IL = 40 log10(f / f0) above its resonance f0, capped.
BandValues insertionLoss(double f0, double cap) {
  BandValues v;
  for (double f : frequencies())
    v.push_back(std::clamp(40.0 * std::log10(f / f0), 0.0, cap));
  return v;
}
// Absorption rising from lo at 100 Hz to hi at 8 kHz on a log-frequency S-curve.
BandValues absorption(double lo, double hi) {
  BandValues v;
  for (double f : frequencies()) {
    // t is 0 at 100 Hz and 1 at 8 kHz, because log10(80) is the log width of the whole range. 3t^2
    // - 2t^3 then has zero slope at both ends. At t = 0.5 (about 894 Hz) it gives the midpoint;
    // for kCarpet that is 0.10 + 0.5 * 0.50 = 0.35.
    const double t = std::log10(f / 100.0) / std::log10(80.0);
    v.push_back(lo + (hi - lo) * (3 * t * t - 2 * t * t * t));
  }
  return v;
}
// One value per band, so the result has the same length as the other band vectors.
BandValues constant(double x) { return BandValues(frequencies().size(), x); }

// f0 (Hz) and cap (dB) feed insertionLoss, alphaLo and alphaHi feed absorption, and damping
// becomes a constant added damping in every band. baseModel scales only cap.
struct TrimKind {
  double f0, cap, alphaLo, alphaHi, damping;
};
const TrimKind kCarpet{200, 30, 0.10, 0.60, 0.010};
const TrimKind kDash{170, 35, 0.20, 0.75, 0.015};
const TrimKind kDoor{400, 15, 0.10, 0.45, 0.005};
const TrimKind kHeadliner{600, 10, 0.15, 0.80, 0.002};
const TrimKind kPillar{800, 8, 0.10, 0.50, 0.002};
const TrimKind kHood{500, 8, 0.20, 0.80, 0.004};
const TrimKind kTrunk{300, 18, 0.10, 0.50, 0.005};
const TrimKind kTray{300, 15, 0.20, 0.60, 0.005};
const TrimKind kSeat{250, 20, 0.30, 0.85, 0.003};
const TrimKind kLiner{250, 20, 0.10, 0.40, 0.008};
const TrimKind kPanel{350, 12, 0.15, 0.50, 0.003};

// area and aspect fix a rectangle with long side sqrt(area * aspect) and short side sqrt(area /
// aspect), for example 0.50 and 3.0 giving 1.22 by 0.41. thicknessMm is converted to metres in
// baseModel. A null trim means the plate gets no Trim. An empty faces list marks the plate as an
// input plate.
struct PlateLayout {
  const char* name;
  const char* material;
  double thicknessMm, area, aspect;
  // Each Face names a cavity, a side (0 or 1) and the fraction of the plate facing it. Tunnel
  // splits side 1 between two cavities as 0.6 and 0.4.
  std::vector<Face> faces;
  const TrimKind* trim;
  double x, y, z; // centre, m (x rear-wards, y to the right, z up)
  char normal;    // 'x', 'y' or 'z'
};

Face F(const char* cavity, int side, double fraction = 1.0) { return Face{cavity, side, fraction}; }

// These shared pointers keep plate faces, cavity entries, parts groups and the project's default
// target spelled identically.
const char* FC = "Front Cabin-C";
const char* RC = "Rear Cabin-C";
const char* TR = "Trunk-C";

// Plate names must be unique: addGeometry keys elements by name, and findTrim, junctions and parts
// groups refer to plates by these strings.
std::vector<PlateLayout> plates() {
  return {
      {"Dash Upper", "Steel", 0.8, 0.50, 3.0, {F(FC, 0), F("Plenum", 1)}, &kDash, 0.9, 0, 0.85, 'x'},
      {"Dash Lower", "Steel", 0.8, 0.70, 2.5, {F(FC, 0), F("Engine Room", 1)}, &kDash, 0.95, 0, 0.45, 'x'},
      {"Front Floor_L", "Steel", 0.7, 0.80, 1.3, {F(FC, 0), F("Underbody Front", 1)}, &kCarpet, 1.7, -0.45, 0.1, 'z'},
      {"Front Floor_R", "Steel", 0.7, 0.80, 1.3, {F(FC, 0), F("Underbody Front", 1)}, &kCarpet, 1.7, 0.45, 0.1, 'z'},
      {"Tunnel", "Steel", 0.8, 0.50, 4.0, {F(FC, 0), F("Underbody Front", 1, 0.6), F("Engine Room", 1, 0.4)}, &kCarpet, 1.6, 0, 0.25, 'z'},
      {"Front Door_L", "Steel", 0.8, 0.90, 1.4, {F(FC, 0), F("Exterior Side_L", 1)}, &kDoor, 1.8, -0.8, 0.5, 'y'},
      {"Front Door_R", "Steel", 0.8, 0.90, 1.4, {F(FC, 0), F("Exterior Side_R", 1)}, &kDoor, 1.8, 0.8, 0.5, 'y'},
      {"Front Window_L", "Glass", 3.5, 0.35, 2.0, {F(FC, 0), F("Exterior Side_L", 1)}, nullptr, 1.8, -0.75, 1.0, 'y'},
      {"Front Window_R", "Glass", 3.5, 0.35, 2.0, {F(FC, 0), F("Exterior Side_R", 1)}, nullptr, 1.8, 0.75, 1.0, 'y'},
      {"A-Pillar_L", "Steel", 1.2, 0.15, 6.0, {F(FC, 0), F("Exterior Side_L", 1)}, &kPillar, 1.2, -0.7, 1.0, 'y'},
      {"A-Pillar_R", "Steel", 1.2, 0.15, 6.0, {F(FC, 0), F("Exterior Side_R", 1)}, &kPillar, 1.2, 0.7, 1.0, 'y'},
      {"B-Pillar_L", "Steel", 1.2, 0.20, 6.0, {F(FC, 0), F("Exterior Side_L", 1)}, &kPillar, 2.35, -0.75, 0.8, 'y'},
      {"B-Pillar_R", "Steel", 1.2, 0.20, 6.0, {F(FC, 0), F("Exterior Side_R", 1)}, &kPillar, 2.35, 0.75, 0.8, 'y'},
      {"Roof Front", "Steel", 0.7, 1.00, 1.2, {F(FC, 0), F("Exterior Roof", 1)}, &kHeadliner, 1.9, 0, 1.25, 'z'},
      {"Windshield", "Glass", 5.0, 1.10, 1.7, {F(FC, 0), F("Exterior Roof", 1)}, nullptr, 1.2, 0, 1.05, 'x'},
      {"Instrument Panel", "Steel", 1.0, 0.60, 3.0, {F(FC, 0)}, nullptr, 1.15, 0, 0.75, 'x'},
      {"Front Wheelhouse_L", "Steel", 0.8, 0.25, 1.5, {F(FC, 0), F("Wheelhouse Front_L", 1)}, &kLiner, 1.1, -0.65, 0.3, 'y'},
      {"Front Wheelhouse_R", "Steel", 0.8, 0.25, 1.5, {F(FC, 0), F("Wheelhouse Front_R", 1)}, &kLiner, 1.1, 0.65, 0.3, 'y'},
      {"Cowl Side_L", "Steel", 0.9, 0.20, 1.5, {F(FC, 0), F("Engine Room", 1)}, &kPanel, 1.05, -0.6, 0.6, 'y'},
      {"Cowl Side_R", "Steel", 0.9, 0.20, 1.5, {F(FC, 0), F("Engine Room", 1)}, &kPanel, 1.05, 0.6, 0.6, 'y'},
      {"Rear Floor_L", "Steel", 0.7, 0.60, 1.2, {F(RC, 0), F("Underbody Rear", 1)}, &kCarpet, 2.8, -0.45, 0.15, 'z'},
      {"Rear Floor_R", "Steel", 0.7, 0.60, 1.2, {F(RC, 0), F("Underbody Rear", 1)}, &kCarpet, 2.8, 0.45, 0.15, 'z'},
      {"Rear Floor Center", "Steel", 0.8, 0.40, 2.0, {F(RC, 0), F("Underbody Rear", 1)}, &kCarpet, 2.8, 0, 0.2, 'z'},
      {"Rear Door_L", "Steel", 0.8, 0.80, 1.3, {F(RC, 0), F("Exterior Side_L", 1)}, &kDoor, 2.9, -0.8, 0.5, 'y'},
      {"Rear Door_R", "Steel", 0.8, 0.80, 1.3, {F(RC, 0), F("Exterior Side_R", 1)}, &kDoor, 2.9, 0.8, 0.5, 'y'},
      {"Rear Window_L", "Glass", 3.5, 0.30, 2.0, {F(RC, 0), F("Exterior Side_L", 1)}, nullptr, 2.9, -0.75, 1.0, 'y'},
      {"Rear Window_R", "Glass", 3.5, 0.30, 2.0, {F(RC, 0), F("Exterior Side_R", 1)}, nullptr, 2.9, 0.75, 1.0, 'y'},
      {"C-Pillar_L", "Steel", 1.0, 0.20, 3.0, {F(RC, 0), F("Exterior Side_L", 1)}, &kPillar, 3.4, -0.7, 0.95, 'y'},
      {"C-Pillar_R", "Steel", 1.0, 0.20, 3.0, {F(RC, 0), F("Exterior Side_R", 1)}, &kPillar, 3.4, 0.7, 0.95, 'y'},
      {"Roof Rear", "Steel", 0.7, 0.90, 1.2, {F(RC, 0), F("Exterior Roof", 1)}, &kHeadliner, 2.9, 0, 1.25, 'z'},
      {"Backlight", "Glass", 4.0, 0.80, 2.2, {F(RC, 0), F("Exterior Rear", 1)}, nullptr, 3.6, 0, 1.05, 'x'},
      {"Package Tray", "Steel", 0.8, 0.50, 2.5, {F(RC, 0), F(TR, 1)}, &kTray, 3.7, 0, 0.85, 'z'},
      {"Rear Seatback", "Steel", 0.7, 0.70, 2.2, {F(RC, 0), F(TR, 1)}, &kSeat, 3.45, 0, 0.5, 'x'},
      {"Rear Wheelhouse_L", "Steel", 0.8, 0.30, 1.5, {F(RC, 0), F("Wheelhouse Rear_L", 1)}, &kLiner, 3.4, -0.65, 0.35, 'y'},
      {"Rear Wheelhouse_R", "Steel", 0.8, 0.30, 1.5, {F(RC, 0), F("Wheelhouse Rear_R", 1)}, &kLiner, 3.4, 0.65, 0.35, 'y'},
      {"Trunk Floor", "Steel", 0.8, 0.80, 1.5, {F(TR, 0), F("Underbody Rear", 1)}, &kTrunk, 4.1, 0, 0.3, 'z'},
      {"Trunk Lid", "Steel", 0.7, 0.90, 2.0, {F(TR, 0), F("Exterior Rear", 1)}, &kPanel, 4.2, 0, 0.95, 'z'},
      {"Rear Panel", "Steel", 0.8, 0.30, 4.0, {F(TR, 0), F("Exterior Rear", 1)}, &kTrunk, 4.6, 0, 0.6, 'x'},
      {"Trunk Side_L", "Steel", 0.7, 0.40, 2.0, {F(TR, 0), F("Exterior Side_L", 1)}, &kTrunk, 4.1, -0.75, 0.6, 'y'},
      {"Trunk Side_R", "Steel", 0.7, 0.40, 2.0, {F(TR, 0), F("Exterior Side_R", 1)}, &kTrunk, 4.1, 0.75, 0.6, 'y'},
      {"Spare Wheel Well", "Steel", 0.8, 0.35, 1.0, {F(TR, 0), F("Underbody Rear", 1)}, &kTrunk, 4.3, 0, 0.2, 'z'},
      {"Hood", "Steel", 0.7, 1.60, 1.1, {F("Engine Room", 0), F("Exterior Roof", 1)}, &kHood, 0.3, 0, 0.8, 'z'},
      {"Front Apron_L", "Steel", 0.8, 0.40, 2.5, {F("Engine Room", 0), F("Wheelhouse Front_L", 1)}, nullptr, 0.4, -0.6, 0.5, 'y'},
      {"Front Apron_R", "Steel", 0.8, 0.40, 2.5, {F("Engine Room", 0), F("Wheelhouse Front_R", 1)}, nullptr, 0.4, 0.6, 0.5, 'y'},
      {"Plenum Panel", "Steel", 0.8, 0.30, 5.0, {F("Plenum", 0), F("Engine Room", 1)}, nullptr, 0.85, 0, 0.75, 'z'},
      {"Rocker_L", "Steel", 1.2, 0.30, 8.0, {F("Underbody Front", 0), F("Exterior Side_L", 1)}, nullptr, 2.3, -0.8, 0.05, 'y'},
      {"Rocker_R", "Steel", 1.2, 0.30, 8.0, {F("Underbody Front", 0), F("Exterior Side_R", 1)}, nullptr, 2.3, 0.8, 0.05, 'y'},
      // Structure-borne input points: mount and hanger brackets, faceless.
      {"Eng Mount_L", "Steel", 1.2, 0.05, 1.0, {}, nullptr, 0.5, -0.45, 0.35, 'z'},
      {"Eng Mount_R", "Steel", 1.2, 0.05, 1.0, {}, nullptr, 0.5, 0.45, 0.35, 'z'},
      {"Trans Mount", "Steel", 1.2, 0.05, 1.0, {}, nullptr, 1.0, 0, 0.2, 'z'},
      {"Front Susp_L", "Steel", 1.2, 0.06, 1.0, {}, nullptr, 0.9, -0.6, 0.55, 'z'},
      {"Front Susp_R", "Steel", 1.2, 0.06, 1.0, {}, nullptr, 0.9, 0.6, 0.55, 'z'},
      {"Rear Susp_L", "Steel", 1.2, 0.06, 1.0, {}, nullptr, 3.5, -0.6, 0.45, 'z'},
      {"Rear Susp_R", "Steel", 1.2, 0.06, 1.0, {}, nullptr, 3.5, 0.6, 0.45, 'z'},
      {"Exhaust Hanger", "Steel", 1.2, 0.04, 1.0, {}, nullptr, 4.3, 0.3, 0.15, 'z'},
  };
}

// volume and surface are passed unchanged into the model's cavity entries.
struct CavityLayout {
  const char* name;
  double volume, surface;
};
std::vector<CavityLayout> cavities() {
  // Every cavity named in a plate face or in an input-power file appears here.
  return {{FC, 1.8, 12.0},
          {RC, 1.4, 10.0},
          {TR, 0.45, 5.5},
          {"Engine Room", 0.60, 6.0},
          {"Plenum", 0.05, 1.2},
          {"Underbody Front", 3.0, 12.0},
          {"Underbody Rear", 3.0, 12.0},
          {"Wheelhouse Front_L", 0.15, 1.8},
          {"Wheelhouse Front_R", 0.15, 1.8},
          {"Wheelhouse Rear_L", 0.15, 1.8},
          {"Wheelhouse Rear_R", 0.15, 1.8},
          {"Exterior Side_L", 5.0, 20.0},
          {"Exterior Side_R", 5.0, 20.0},
          {"Exterior Roof", 5.0, 20.0},
          {"Exterior Rear", 3.0, 12.0}};
}

// Slit leaks of the door seals and grommets; the seal gaps open up towards low
// frequencies where the seal is compliant.
void addLeaks(Model& m) {
  const auto freqs = frequencies();
  // Width scales as (f/1000)^-0.15. A 0.8e-3 m seal is about 1.13e-3 m at 100 Hz (factor 10^0.15 =
  // 1.41) and about 0.59e-3 m at 8 kHz (factor 0.73).
  auto sealWidth = [&](double at1k) {
    BandValues w;
    for (double f : freqs)
      w.push_back(at1k * std::pow(f / 1000.0, -0.15));
    return w;
  };
  // Type 0 with widthPerBand set takes its width from the per-band vector. The vector must have
  // one entry per band, which sealWidth ensures.
  auto slit = [&](const char* plate, const char* name, double length, double depth, double resistance,
                  BandValues widths) {
    Leak l;
    l.name = name;
    l.type = 0;
    l.length = length;
    l.depth = depth;
    l.flowResistance = resistance;
    l.widthPerBand = true;
    l.widths = std::move(widths);
    // The plate must already have a Trim, since the leak is attached through findTrim. baseModel
    // pushes all trims before calling addLeaks, and every plate named in this function carries a
    // TrimKind.
    m.findTrim(plate)->leaks.push_back(l);
  };
  // Only name, length, depth and width are set, so type, widthPerBand and flowResistance keep the
  // Leak defaults.
  auto fixedSlit = [&](const char* plate, const char* name, double length, double depth, double width) {
    Leak l;
    l.name = name;
    l.length = length;
    l.depth = depth;
    l.width = width;
    m.findTrim(plate)->leaks.push_back(l);
  };
  for (const char* side : {"_L", "_R"}) {
    // The std::string temporaries behind each c_str() live until the end of the full call, long
    // enough for slit to copy them into the Leak.
    const std::string s(side);
    slit(("Front Door" + s).c_str(), ("Door Seal Upper" + s).c_str(), 2.2, 0.05, 2e-12, sealWidth(0.8e-3));
    slit(("Front Door" + s).c_str(), ("Door Seal Lower" + s).c_str(), 1.4, 0.06, 4e-12, sealWidth(0.6e-3));
    slit(("Front Door" + s).c_str(), ("Belt Line" + s).c_str(), 0.9, 0.03, 1e-12, sealWidth(0.5e-3));
    slit(("Rear Door" + s).c_str(), ("Door Seal Upper" + s).c_str(), 2.0, 0.05, 2e-12, sealWidth(0.8e-3));
    slit(("Rear Door" + s).c_str(), ("Door Seal Lower" + s).c_str(), 1.3, 0.06, 4e-12, sealWidth(0.6e-3));
  }
  fixedSlit("Dash Lower", "Grommet Gap", 0.15, 0.01, 1.0e-3);
  fixedSlit("Tunnel", "Shifter Boot", 0.30, 0.02, 1.5e-3);
  fixedSlit("Trunk Lid", "Trunk Seal", 3.2, 0.04, 0.7e-3);
  // Type 1 leaks are described by an area rather than a slit geometry.
  Leak hole;
  hole.name = "Drain Hole";
  hole.type = 1;
  hole.area = 1.0e-4;
  m.findTrim("Front Floor_L")->leaks.push_back(hole);
}

void addJunctions(Model& m) {
  // oneWay is false for seams between body panels and true only for the source-to-panel links
  // added below.
  auto junction = [&](const char* group, const char* a, const char* b, double length, bool oneWay) {
    Junction j;
    j.group = group;
    j.a = a;
    j.b = b;
    j.length = length;
    j.oneWay = oneWay;
    m.junctions.push_back(j);
  };
  // Body structure: spot-welded seams, top level.
  const char* top[][3] = {{"Dash Upper", "Dash Lower", "1.2"},     {"Dash Lower", "Front Floor_L", "0.6"},
                          {"Dash Lower", "Front Floor_R", "0.6"},  {"Dash Lower", "Tunnel", "0.3"},
                          {"Front Floor_L", "Tunnel", "1.4"},      {"Front Floor_R", "Tunnel", "1.4"},
                          {"Front Floor_L", "Rear Floor_L", "0.6"}, {"Front Floor_R", "Rear Floor_R", "0.6"},
                          {"Rear Floor_L", "Rear Floor Center", "1.0"}, {"Rear Floor_R", "Rear Floor Center", "1.0"},
                          {"Rear Floor Center", "Trunk Floor", "0.5"}, {"Trunk Floor", "Spare Wheel Well", "1.8"},
                          {"Roof Front", "Roof Rear", "1.2"},      {"Roof Front", "A-Pillar_L", "0.9"},
                          {"Roof Front", "A-Pillar_R", "0.9"},     {"Roof Rear", "C-Pillar_L", "0.8"},
                          {"Roof Rear", "C-Pillar_R", "0.8"},      {"Front Wheelhouse_L", "Front Apron_L", "0.5"},
                          {"Front Wheelhouse_R", "Front Apron_R", "0.5"}, {"Rear Wheelhouse_L", "Rear Floor_L", "0.4"},
                          {"Rear Wheelhouse_R", "Rear Floor_R", "0.4"}, {"Hood", "Front Apron_L", "0.3"},
                          {"Hood", "Front Apron_R", "0.3"},        {"Plenum Panel", "Dash Upper", "1.2"}};
  // Lengths are stored as text so that plate names and length fit one char-pointer table;
  // std::stod converts them. An empty group name puts the seam at top level.
  for (const auto& t : top)
    junction("", t[0], t[1], std::stod(t[2]), false);
  // Seams every source shares.
  junction("Common Global CLFs", "Cowl Side_L", "Dash Lower", 0.4, false);
  junction("Common Global CLFs", "Cowl Side_R", "Dash Lower", 0.4, false);
  junction("Common Global CLFs", "Rocker_L", "Front Floor_L", 1.5, false);
  junction("Common Global CLFs", "Rocker_R", "Front Floor_R", 1.5, false);
  // Structure-borne inputs: one group per source, power flows from the source only.
  const char* sources[][4] = {{"Eng Mount_L", "Front Apron_L", "Dash Lower", "0.25"},
                              {"Eng Mount_R", "Front Apron_R", "Dash Lower", "0.25"},
                              {"Trans Mount", "Tunnel", "Front Floor_L", "0.3"},
                              {"Front Susp_L", "Front Wheelhouse_L", "Front Apron_L", "0.3"},
                              {"Front Susp_R", "Front Wheelhouse_R", "Front Apron_R", "0.3"},
                              {"Rear Susp_L", "Rear Wheelhouse_L", "Rear Floor_L", "0.3"},
                              {"Rear Susp_R", "Rear Wheelhouse_R", "Rear Floor_R", "0.3"},
                              {"Exhaust Hanger", "Spare Wheel Well", "Trunk Floor", "0.2"}};
  // Each faceless source plate gets its own group named after itself and two one-way junctions of
  // equal length. For example, Eng Mount_L links to Front Apron_L and to Dash Lower, each 0.25.
  for (const auto& s : sources) {
    junction(s[0], s[0], s[1], std::stod(s[3]), true);
    junction(s[0], s[0], s[2], std::stod(s[3]), true);
  }
}

void addPartsGroups(Model& m) {
  // front lists the cavities a group faces. Headliner lists both cabins because its plates border
  // both.
  struct G {
    const char* no;
    const char* name;
    std::vector<const char*> plates;
    std::vector<const char*> front;
  };
  // Names can repeat, as P03 and P13 both named Door Trim, so the number field is what tells
  // groups apart.
  const std::vector<G> groups = {
      {"P01", "Dash Insulator", {"Dash Upper", "Dash Lower"}, {FC}},
      {"P02", "Front Carpet", {"Front Floor_L", "Front Floor_R", "Tunnel"}, {FC}},
      {"P03", "Door Trim", {"Front Door_L", "Front Door_R"}, {FC}},
      {"P04", "Door Glass", {"Front Window_L", "Front Window_R"}, {FC}},
      {"P05", "A-Pillar Trim", {"A-Pillar_L", "A-Pillar_R"}, {FC}},
      {"P06", "B-Pillar Trim", {"B-Pillar_L", "B-Pillar_R"}, {FC}},
      {"P07", "Headliner", {"Roof Front", "Roof Rear"}, {FC, RC}},
      {"P08", "Windshield", {"Windshield"}, {FC}},
      {"P09", "Instrument Panel", {"Instrument Panel"}, {FC}},
      {"P10", "Front Wheelhouse Liner", {"Front Wheelhouse_L", "Front Wheelhouse_R"}, {FC}},
      {"P11", "Cowl Side Trim", {"Cowl Side_L", "Cowl Side_R"}, {FC}},
      {"P12", "Rear Carpet", {"Rear Floor_L", "Rear Floor_R", "Rear Floor Center"}, {RC}},
      {"P13", "Door Trim", {"Rear Door_L", "Rear Door_R"}, {RC}},
      {"P14", "Door Glass", {"Rear Window_L", "Rear Window_R"}, {RC}},
      {"P15", "C-Pillar Trim", {"C-Pillar_L", "C-Pillar_R"}, {RC}},
      {"P16", "Backlight", {"Backlight"}, {RC}},
      {"P17", "Package Tray", {"Package Tray"}, {RC}},
      {"P18", "Rear Seatback", {"Rear Seatback"}, {RC}},
      {"P19", "Rear Wheelhouse Liner", {"Rear Wheelhouse_L", "Rear Wheelhouse_R"}, {RC}},
      {"P20", "Trunk Floor Mat", {"Trunk Floor", "Spare Wheel Well"}, {TR}},
      {"P21", "Trunk Side Trim", {"Trunk Side_L", "Trunk Side_R", "Rear Panel"}, {TR}},
      {"P22", "Trunk Lid Insulator", {"Trunk Lid"}, {TR}},
  };
  for (const G& g : groups)
    m.partsGroups.push_back({g.no, g.name, {g.plates.begin(), g.plates.end()}, {g.front.begin(), g.front.end()}});
}

// One rectangle per plate at its place in the body, for the 3D view.
void addGeometry(Model& m, const std::vector<PlateLayout>& layouts) {
  for (const PlateLayout& s : layouts) {
    // a and b are half the long and short sides. For Dash Upper (0.50, 3.0): a = 0.61 and b =
    // 0.20.
    const double a = std::sqrt(s.area * s.aspect) / 2.0, b = std::sqrt(s.area / s.aspect) / 2.0;
    // Taken before pushing, so the four new corners have indices first to first + 3.
    const int first = static_cast<int>(m.geometry.nodes.size());
    // The corners run in order around the rectangle, so the quad's node order is not
    // self-crossing.
    const double du[4] = {-a, a, a, -a}, dv[4] = {-b, -b, b, b};
    for (int k = 0; k < 4; ++k) {
      std::array<double, 3> p{s.x, s.y, s.z};
      // The normal chooses the plane: 'x' spreads the corners in y and z, 'y' in x and z, and any
      // other value in x and y. Dash Upper thus spans y = ±0.61 and z = 0.85 ± 0.20.
      if (s.normal == 'x') { p[1] += du[k]; p[2] += dv[k]; }
      else if (s.normal == 'y') { p[0] += du[k]; p[2] += dv[k]; }
      else { p[0] += du[k]; p[1] += dv[k]; }
      m.geometry.nodes.push_back(p);
    }
    m.geometry.elements[s.name] = {{first, first + 1, first + 2, first + 3}};
  }
}

// trimScale multiplies only the insertion-loss cap. With 0.7, kDash's 35 dB becomes 24.5 dB, while
// absorption and damping stay the same.
Model baseModel(double trimScale) {
  Model m;
  m.name = "Base Model";
  m.fileType = 0;
  m.domainType = COctaveManager::kDomainThirdOctave;
  m.frequencies = frequencies();
  // A constant 0.04 in every band.
  m.bareAbsorption = constant(0.04);
  m.materials = {{"Steel", phys::kSteel.youngsModulus, phys::kSteel.density, phys::kSteel.poisson, phys::kSteel.lossFactor},
                 {"Glass", phys::kGlass.youngsModulus, phys::kGlass.density, phys::kGlass.poisson, phys::kGlass.lossFactor}};
  const auto layouts = plates();
  for (const PlateLayout& s : layouts) {
    Plate p;
    p.name = s.name;
    p.material = s.material;
    // Dash Upper's 0.8 mm becomes 8e-4 m.
    p.thickness = s.thicknessMm * 1e-3;
    p.area = s.area;
    // Perimeter of a rectangle of the given area and aspect ratio.
    p.perimeter = 2.0 * (std::sqrt(s.area * s.aspect) + std::sqrt(s.area / s.aspect));
    // Plates listed with no faces (the mounts, suspension points and hanger) become inputs. These
    // are also the plates that input-power files and one-way junctions refer to by name.
    p.input = s.faces.empty();
    p.faces = s.faces;
    m.plates.push_back(p);
    if (s.trim) {
      Trim t;
      t.plate = s.name;
      t.insertionLoss = insertionLoss(s.trim->f0, s.trim->cap * trimScale);
      t.absorption = absorption(s.trim->alphaLo, s.trim->alphaHi);
      t.addedDamping = constant(s.trim->damping);
      m.trims.push_back(t);
    }
  }
  for (const CavityLayout& c : cavities())
    m.cavities.push_back({c.name, c.volume, c.surface, false});
  m.beams = {{"Roof Bow", "Steel", 1.3, 2.4e-4, 1.1e-8}, {"Dash Cross Member", "Steel", 1.4, 6.0e-4, 9.0e-8}};
  m.openings = {{"Cabin Opening", FC, RC, 1.2}};
  // Must come after the plate loop, because addLeaks finds trims by plate name.
  addLeaks(m);
  addJunctions(m);
  addPartsGroups(m);
  // Takes the same layouts as the plate loop, so geometry elements match plate names one to one.
  addGeometry(m, layouts);
  m.children = {{1, "SEA Network", ""},
                {48, "HSEA Model Data", ""},
                {58, "User DLF Dash", "Dash Lower-F 0.002"},
                {77, "Analysis Notes", "body in white, production trims"}};
  return m;
}

// The input powers, W per third-octave band: a level in dB re 1 pW at a knee frequency,
// rising or falling below it and above it by the given slopes in dB/octave. Vehicle
// sources peak where their mechanism does and fall off above: powertrain and tyre
// noise around 1 kHz, structure-borne mount and suspension input at low frequencies,
// exhaust at its firing orders, wind noise broadband.
BandValues spectrum(double levelAtKnee, double kneeHz, double slopeBelow, double slopeAbove) {
  BandValues v;
  for (double f : frequencies()) {
    // Negative below the knee and positive above, so the sign picks the slope.
    const double octaves = std::log2(f / kneeHz);
    // Converts dB re 1 pW to watts. With level 97 at 1 kHz and slopeBelow 3, 1 kHz gives 10^9.7 pW
    // = 5.0e-3 W, and 500 Hz is one octave below, giving 94 dB = 2.5e-3 W. Positive slopeBelow
    // lowers the level below the knee, negative slopeAbove lowers it above, and a slope of 0 keeps
    // it flat.
    v.push_back(1e-12 * std::pow(10.0, 0.1 * (levelAtKnee + (octaves < 0 ? slopeBelow : slopeAbove) * octaves)));
  }
  return v;
}

InputPower power(const char* name, std::vector<std::pair<const char*, BandValues>> sources) {
  InputPower p;
  p.name = name;
  p.frequencies = frequencies();
  // Each key is a cavity name or a faceless input plate name from the tables above.
  for (auto& [s, v] : sources)
    p.watts[s] = v;
  return p;
}

// Rethrows write failures as std::runtime_error, prefixed with "cannot write ", so main's single
// handler reports them.
void write(const std::string& path, const std::string& text) {
  try {
    sys::WriteWholeFile(path, text);
  } catch (const sys::FileWriteError& e) {
    throw std::runtime_error(std::string("cannot write ") + e.what());
  }
}

} // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage, and 1 means a failure while writing.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  try {
    // Both projects get the same three variants: base at 1.0, light at 0.7 and heavy at 1.25. Only
    // Front also gets the glass variant.
    for (const char* seat : {"Front", "Rear"}) {
      Project project;
      // seat is a char pointer, so comparing through std::string compares the text rather than the
      // address.
      project.defaultTarget = seat == std::string("Front") ? FC : RC;
      project.models.push_back(baseModel(1.0));
      Model light = baseModel(0.7);
      light.name = "Light Package";
      light.fileType = 1;
      project.models.push_back(light);
      Model heavy = baseModel(1.25);
      heavy.name = "Heavy Package";
      heavy.fileType = 2;
      project.models.push_back(heavy);
      if (seat == std::string("Front")) {
        Model glass = baseModel(1.0);
        glass.name = "Laminated Side Glass";
        // Sets every glass plate except Windshield, which includes Backlight and the rear windows,
        // to 4.8 mm. Trims stay at base scale.
        for (Plate& p : glass.plates)
          if (p.material == "Glass" && p.name != std::string("Windshield"))
            p.thickness = 4.8e-3;
        project.models.push_back(glass);
      }
      // Writes SedanFront.hbx and SedanRear.hbx into the given directory.
      saveProject(project, dir + "/Sedan" + seat + ".hbx");
    }
    // Each input-power file is written after both projects, and the first failure stops the rest.
    write(dir + "/Engine.txt", writeInputPower(power("Engine", {{"Engine Room", spectrum(97, 1000, 3, -2)},
                                                               {"Eng Mount_L", spectrum(93, 250, 0, -3)},
                                                               {"Eng Mount_R", spectrum(93, 250, 0, -3)},
                                                               {"Trans Mount", spectrum(89, 250, 0, -3)}})));
    write(dir + "/Road.txt", writeInputPower(power("Road", {{"Front Susp_L", spectrum(86, 160, 0, -3)},
                                                           {"Front Susp_R", spectrum(86, 160, 0, -3)},
                                                           {"Rear Susp_L", spectrum(84, 160, 0, -3)},
                                                           {"Rear Susp_R", spectrum(84, 160, 0, -3)},
                                                           {"Wheelhouse Front_L", spectrum(100, 1000, 6, -1.2)},
                                                           {"Wheelhouse Front_R", spectrum(100, 1000, 6, -1.2)},
                                                           {"Wheelhouse Rear_L", spectrum(98, 1000, 6, -1.2)},
                                                           {"Wheelhouse Rear_R", spectrum(98, 1000, 6, -1.2)}})));
    write(dir + "/Wind.txt", writeInputPower(power("Wind", {{"Exterior Side_L", spectrum(84, 500, 2, -2.5)},
                                                           {"Exterior Side_R", spectrum(84, 500, 2, -2.5)},
                                                           {"Exterior Roof", spectrum(82, 500, 2, -2.5)}})));
    write(dir + "/Exhaust.txt", writeInputPower(power("Exhaust", {{"Underbody Rear", spectrum(88, 160, 0, -1.5)},
                                                                 {"Exterior Rear", spectrum(86, 160, 0, -1.5)},
                                                                 {"Exhaust Hanger", spectrum(84, 160, 0, -1.5)}})));
  } catch (const std::exception& e) {
    // The program name is fixed here, unlike the usage line, which prints argv[0].
    std::fprintf(stderr, "hbx-make-sedan: %s\n", e.what());
    return 1;
  }
  return 0;
}
