#pragma once
// The SEA modeller's 3D export: a geometry file (".ntf" line text or ".xml")
// and a companion ".dat" file of the same name that assigns every polygon to
// a plate or cavity. The modeller's writer and CModelData's reader share these
// constants; the layout is described in docs/model3d-export.md.

#include <cstddef>
#include <string_view>

namespace model3d::exportformat {

// File names: <name>.ntf or <name>.xml, and <name>.dat beside it.
inline constexpr std::string_view kNtfExtension = ".ntf";
inline constexpr std::string_view kXmlExtension = ".xml";
inline constexpr std::string_view kDatExtension = ".dat";

// "ModelFileType" of a model: which geometry file the modeller writes.
inline constexpr int kFileTypeNtf = 0;
inline constexpr int kFileTypeXml = 1;
inline constexpr int kFileTypeXmlMillimetres = 2;  // coordinates in mm

// Unit flag of CModelData::ReadModelInfo.
inline constexpr int kUnitsMetres = 0;
inline constexpr int kUnitsMillimetres = 1;
// Coordinates are divided by this (a division rounds once, so 1500 mm is
// exactly 1.5 m).
inline constexpr double kMillimetresPerMetre = 1000.0;

// Line files (".ntf", ".dat"): blank lines and lines starting with the
// comment mark are ignored; fields are separated by spaces or tabs.
inline constexpr char kCommentMark = '#';

// ".ntf": "TRELVA-NTF 1", "NODES <n>", n lines "<id> <x> <y> <z>",
// "POLYGONS <m>", m lines "<id> <k> <node id 1> ... <node id k>", "END".
inline constexpr std::string_view kNtfMagic = "TRELVA-NTF";
inline constexpr int kNtfVersion = 1;
inline constexpr std::string_view kNodesKeyword = "NODES";
inline constexpr std::string_view kPolygonsKeyword = "POLYGONS";
inline constexpr std::string_view kEndKeyword = "END";

// ".xml": <Model3D version="1"> holding <Nodes> with <Node id x y z/> and
// <Polygons> with <Polygon id nodes="id id id ..."/>.
inline constexpr std::string_view kXmlRoot = "Model3D";
inline constexpr std::string_view kXmlVersionAttribute = "version";
inline constexpr int kXmlVersion = 1;
inline constexpr std::string_view kXmlNodes = "Nodes";
inline constexpr std::string_view kXmlNode = "Node";
inline constexpr std::string_view kXmlPolygons = "Polygons";
inline constexpr std::string_view kXmlPolygon = "Polygon";
inline constexpr std::string_view kXmlId = "id";
inline constexpr std::string_view kXmlX = "x";
inline constexpr std::string_view kXmlY = "y";
inline constexpr std::string_view kXmlZ = "z";
inline constexpr std::string_view kXmlPolygonNodes = "nodes";

// ".dat": "TRELVA-3D-DAT 1", "SUBSYSTEMS <k>", k lines
// "<number> PLATE|CAVITY <name>" (numbers 1..k in order; the name is the rest
// of the line), "POLYGONS <m>", m lines "<polygon id> <subsystem number>",
// "END". Every polygon of the geometry file is listed exactly once.
inline constexpr std::string_view kDatMagic = "TRELVA-3D-DAT";
inline constexpr int kDatVersion = 1;
inline constexpr std::string_view kSubsystemsKeyword = "SUBSYSTEMS";
inline constexpr std::string_view kPlateKeyword = "PLATE";
inline constexpr std::string_view kCavityKeyword = "CAVITY";

// Limits the reader enforces: anything larger is a damaged file.
inline constexpr std::size_t kMaxNodes = 4'000'000;
inline constexpr std::size_t kMaxPolygons = 4'000'000;
inline constexpr std::size_t kMaxSubsystems = 200'000;
inline constexpr std::size_t kMaxPolygonNodes = 256;
inline constexpr std::size_t kMaxLineLength = 64 * 1024;
inline constexpr std::size_t kMaxNameLength = 1024;
// Largest coordinate magnitude accepted, in the file's unit.
inline constexpr double kMaxCoordinate = 1.0e9;

}  // namespace model3d::exportformat
