/*
 * Tests that reading a model export fills `CModelData` with nodes, subsystems and faces, converts
 * millimetres to metres when asked, and refuses broken geometry or `.dat` files with a message
 * naming the file and line. Each export is a geometry file (`.ntf` or `.xml`) plus a `.dat` file
 * of the same base name, which assigns every polygon to a numbered subsystem. The fixture writes
 * both into a per-test temporary folder through `Write`, and `ExpectBoxModel` checks the result in
 * metres whichever source was read. Further tests cover archive round trips, damaged archives,
 * `SetGeometry` checks and early refusal of huge non-export files.
 */
#include "platform/model3d/CModelData.h"
#include "platform/model3d/Model3DExportFormat.h"

#include <gtest/gtest.h>

#include "BytesRead.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using model3d::SubsystemKind;

// A 2 m x 1 m x 1 m box: roof and floor plates and a cabin cavity of four
// walls; one triangle closes the set to show polygons of other sizes.
constexpr const char* kNtf =
    "TRELVA-NTF 1\n"
    "# nodes: id x y z\n"
    "NODES 9\n"
    "1 0 0 0\n2 2000 0 0\n3 2000 1000 0\n4 0 1000 0\n"
    "5 0 0 1000\n6 2000 0 1000\n7 2000 1000 1000\n8 0 1000 1000\n"
    "9 1000 500 1500\n"
    "\n"
    "POLYGONS 7\n"
    "10 4 5 6 7 8\n"
    "11 4 1 2 3 4\n"
    "12 4 1 2 6 5\n"
    "13 4 2 3 7 6\n"
    "14 4 3 4 8 7\n"
    "15 4 4 1 5 8\n"
    "16 3 5 6 9\n"
    "END\n";

// The same box as `kNtf` in XML, with variations the reader must accept: single-quoted attributes
// on node 7, an exponent (`1e3`) on node 8, an explicit end tag on node 9, and spaces and a tab
// around polygon 14's node list.
constexpr const char* kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- written by the SEA modeller -->\n"
    "<Model3D version=\"1\">\n"
    "  <Nodes>\n"
    "    <Node id=\"1\" x=\"0\" y=\"0\" z=\"0\"/>\n"
    "    <Node id=\"2\" x=\"2000\" y=\"0\" z=\"0\"/>\n"
    "    <Node id=\"3\" x=\"2000\" y=\"1000\" z=\"0\"/>\n"
    "    <Node id=\"4\" x=\"0\" y=\"1000\" z=\"0\"/>\n"
    "    <Node id=\"5\" x=\"0\" y=\"0\" z=\"1000\"/>\n"
    "    <Node id=\"6\" x=\"2000\" y=\"0\" z=\"1000\"/>\n"
    "    <Node id=\"7\" x='2000' y='1000' z='1000'/>\n"
    "    <Node id=\"8\" x=\"0\" y=\"1000\" z=\"1e3\"/>\n"
    "    <Node id=\"9\" x=\"1000\" y=\"500\" z=\"1500\"></Node>\n"
    "  </Nodes>\n"
    "  <Polygons>\n"
    "    <Polygon id=\"10\" nodes=\"5 6 7 8\"/>\n"
    "    <Polygon id=\"11\" nodes=\"1 2 3 4\"/>\n"
    "    <Polygon id=\"12\" nodes=\"1 2 6 5\"/>\n"
    "    <Polygon id=\"13\" nodes=\"2 3 7 6\"/>\n"
    "    <Polygon id=\"14\" nodes=\" 3 4\t8 7 \"/>\n"
    "    <Polygon id=\"15\" nodes=\"4 1 5 8\"/>\n"
    "    <Polygon id=\"16\" nodes=\"5 6 9\"/>\n"
    "  </Polygons>\n"
    "</Model3D>\n";

// CRLF line ends; subsystem numbers run 1 to 4 in order, a name may hold a space, and "Cabin"
// names both a cavity and a plate. Polygons are listed out of geometry order (11 before 10), so
// faces must be matched by id, not by position.
constexpr const char* kDat =
    "TRELVA-3D-DAT 1\r\n"
    "SUBSYSTEMS 4\r\n"
    "1 PLATE Roof\r\n"
    "2 PLATE Floor Front\r\n"
    "3 CAVITY Cabin\r\n"
    "4 PLATE Cabin\r\n"
    "POLYGONS 7\r\n"
    "11 2\r\n10 1\r\n12 3\r\n13 3\r\n14 3\r\n15 3\r\n16 4\r\n"
    "END\r\n";

// Replaces only the first match; a missing match throws, so a fixture edit that no longer applies
// fails the test instead of quietly testing unchanged text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("fixture text not found: " + from);
  return text.replace(at, from.size(), to);
}

class ModelDataTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterElementClasses();
    RegisterModel3DClasses();
  }
  // The folder name joins the process id and the test name, so concurrent test processes and tests
  // never share files; the first `remove_all` clears what a crashed run with the same name left.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("model3d-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes geometry and .dat files of one export; returns the geometry path.
  std::string Write(const std::string& name, const std::string& geometry, const std::string& dat) {
    // The `.dat` path is derived by swapping the extension ("m.ntf" becomes "m.dat"), so the
    // reader finds it beside the geometry. Each `ofstream` is a temporary that closes at the end
    // of its statement, so both files are complete before the path is returned.
    const fs::path base = dir_ / name;
    std::ofstream(base.string()) << geometry;
    std::ofstream(fs::path(base).replace_extension(".dat").string()) << dat;
    return base.string();
  }

  fs::path dir_;
};

// Each pattern includes the space before x and the trailing newline, so it matches exactly one
// node line; node 1 at the origin needs no change.
std::string MetresFrom(std::string millimetres) {
  // The fixture in metres: every coordinate divided by 1000.
  for (const auto& [mm, m] : std::vector<std::pair<std::string, std::string>>{
           {" 2000 0 0\n", " 2 0 0\n"}, {" 2000 1000 0\n", " 2 1 0\n"}, {" 0 1000 0\n", " 0 1 0\n"},
           {" 0 0 1000\n", " 0 0 1\n"}, {" 2000 0 1000\n", " 2 0 1\n"},
           {" 2000 1000 1000\n", " 2 1 1\n"}, {" 0 1000 1000\n", " 0 1 1\n"},
           {" 1000 500 1500\n", " 1 0.5 1.5\n"}})
    millimetres = Replace(millimetres, mm, m);
  return millimetres;
}

// Expects metres for every source: millimetre files must be divided by 1000. Node index 6 is id 7
// and index 8 is id 9; the `ASSERT`s on sizes stop the test before any out-of-range indexing
// below.
void ExpectBoxModel(const CModelData& model) {
  ASSERT_EQ(model.GetNodes().size(), 9u);
  EXPECT_EQ(model.GetNodes()[6], (model3d::Point{2.0, 1.0, 1.0}));
  EXPECT_EQ(model.GetNodes()[8], (model3d::Point{1.0, 0.5, 1.5}));
  ASSERT_EQ(model.GetSubsystems().size(), 4u);
  // The name keeps its inner space: everything after the kind word is the name.
  EXPECT_EQ(model.GetSubsystems()[1], (model3d::Subsystem{"Floor Front", SubsystemKind::Plate}));
  ASSERT_EQ(model.GetFaces().size(), 7u);
  // Faces keep the geometry file's order, with node indexes (not ids).
  EXPECT_EQ(model.GetFaces()[0], (model3d::Face{0, {4, 5, 6, 7}}));
  EXPECT_EQ(model.GetFaces()[1], (model3d::Face{1, {0, 1, 2, 3}}));
  // Polygon 16, the triangle, maps to `.dat` number 4, so index 3; node id 9 becomes index 8.
  EXPECT_EQ(model.GetFaces()[6], (model3d::Face{3, {4, 5, 8}}));
}

// `Replace` changes one match per call, so each pattern is applied until it is gone; both quote
// styles are listed because node 7 uses single quotes.
std::string XmlInMetres() {
  std::string xml = kXml;
  for (const auto& [mm, m] : std::vector<std::pair<std::string, std::string>>{
           {"\"2000\"", "\"2\""}, {"'2000'", "'2'"}, {"\"1000\"", "\"1\""}, {"'1000'", "'1'"},
           {"\"1e3\"", "\"1\""}, {"\"500\"", "\"0.5\""}, {"\"1500\"", "\"1.5\""}})
    while (xml.find(mm) != std::string::npos) xml = Replace(xml, mm, m);
  return xml;
}

// "mm.XML" shows the extension is matched without regard to case. The "long" cases put
// 40000-character comment lines, and a 100000-character XML comment, across the end of the first
// block the reader takes.
TEST_F(ModelDataTest, ReadsBothFileTypesInBothUnits) {
  struct Case {
    const char* file;
    std::string geometry;
    int flag;
  };
  const Case cases[] = {
      {"m.ntf", MetresFrom(kNtf), model3d::exportformat::kUnitsMetres},
      {"mm.ntf", kNtf, model3d::exportformat::kUnitsMillimetres},
      {"mm.XML", kXml, model3d::exportformat::kUnitsMillimetres},
      {"m.xml", XmlInMetres(), model3d::exportformat::kUnitsMetres},
      // Longer than the first bytes read, a line across their end.
      {"long.ntf", Replace(kNtf, "# nodes: id x y z\n", std::string(2, '#') + std::string(40000, 'x') + "\n#" +
                                                             std::string(40000, 'y') + "\n"),
       model3d::exportformat::kUnitsMillimetres},
      {"long.xml", Replace(kXml, "written by", std::string(100000, 'w')), model3d::exportformat::kUnitsMillimetres},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CModelData model;
    // `ReadModelInfo` returns 1 on success; on failure the stored error is printed.
    ASSERT_EQ(model.ReadModelInfo(Write(c.file, c.geometry, kDat), c.flag), 1) << model.GetLastError();
    EXPECT_EQ(model.GetType(), CModelData::kElementType);
    ExpectBoxModel(model);
  }
}

TEST_F(ModelDataTest, FindsSubsystemsAndTheirFacesByPlainName) {
  CModelData model;
  // Flag 1 reads the millimetre fixture into metres, as the bounds below (max z 1.5) show.
  ASSERT_EQ(model.ReadModelInfo(Write("box.ntf", kNtf, kDat), 1), 1) << model.GetLastError();
  // Name lookups are exact and case-sensitive: "Cabin" finds cavity index 2 and plate index 3,
  // while "cabin" finds nothing.
  EXPECT_EQ(model.FindSubsystems("Cabin"), (std::vector<int>{2, 3}));
  EXPECT_EQ(model.FindSubsystem("Cabin", SubsystemKind::Cavity), 2);
  EXPECT_EQ(model.FindSubsystem("Cabin", SubsystemKind::Plate), 3);
  EXPECT_EQ(model.FindSubsystem("cabin", SubsystemKind::Cavity), -1);
  EXPECT_EQ(model.FindSubsystem("Roof", SubsystemKind::Cavity), -1);
  // Cavity index 2 owns polygons 12 to 15, which are face indexes 2 to 5; an out-of-range
  // subsystem index yields an empty list rather than an error.
  EXPECT_EQ(model.GetSubsystemFaces(2), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_TRUE(model.GetSubsystemFaces(9).empty());
  // A part made of the roof and the cabin (cavity and the plate of that name).
  EXPECT_EQ(model.MarkFaces({"Roof", "Cabin", "Nowhere"}),
            (std::vector<bool>{true, false, true, true, true, true, true}));
  EXPECT_EQ(model.MarkFaces({}), std::vector<bool>(7, false));
  const model3d::Bounds b = model.GetBounds();
  EXPECT_FALSE(b.empty);
  EXPECT_EQ(b.min, (model3d::Point{0, 0, 0}));
  EXPECT_EQ(b.max, (model3d::Point{2, 1, 1.5}));
  // A default-constructed model has no nodes, so its bounds report empty.
  EXPECT_TRUE(CModelData().GetBounds().empty);
}

TEST_F(ModelDataTest, SerializationRoundTripKeepsGeometryAndElementPart) {
  CMElement project("TRELVA Project", nullptr, 87);
  // `project` owns the child; `model` is only a pointer for setting it up.
  auto* model = project.AddChild(std::make_unique<CModelData>());
  ASSERT_EQ(model->ReadModelInfo(Write("box.xml", kXml, kDat), 1), 1) << model->GetLastError();
  model->SetName("3D");

  archive::Archive out;
  out.WriteObject(&project);
  archive::Archive in(out.Buffer());
  auto read = in.ReadObjectAs<CMElement>();
  ASSERT_NE(read, nullptr);
  // No bytes left shows the reader consumed exactly what the writer produced for the whole tree,
  // geometry included.
  EXPECT_EQ(in.BytesLeft(), 0u);
  auto* copy = dynamic_cast<CModelData*>(read->FindOneChild(CModelData::kElementType));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), "3D");
  // Reading restores the parent link to the newly read root, not to `project`.
  EXPECT_EQ(copy->GetParent(), read.get());
  ExpectBoxModel(*copy);

  // Duplicate (used when a project is copied) keeps the geometry too.
  auto dup = copy->DuplicateAs<CModelData>();
  ExpectBoxModel(*dup);
}

// One plate of one triangle.
model3d::Geometry Triangle() {
  model3d::Geometry g;
  g.nodes = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  g.subsystems = {{"Dash", SubsystemKind::Plate}};
  g.faces = {{0, {0, 1, 2}}};
  return g;
}

TEST_F(ModelDataTest, DamagedStoredModelIsRefused) {
  CModelData model;
  model.SetGeometry(Triangle());
  archive::Archive out;
  out.WriteObject(&model);
  const std::vector<std::uint8_t> good = out.Buffer();
  // Layout: class tag (6 + 10 name bytes), version byte at 16, subsystem count
  // at 17, kind at 21, name at 22 (5 bytes), node count at 27, nodes at 31
  // (72 bytes), face count at 103, subsystem at 107, node count at 111, node
  // indexes at 115.
  struct Case {
    const char* what;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    archive::ErrorKind kind;
  };
  // Each case overwrites bytes at its offset in a copy of the good archive. 119 is the second
  // index of the only face (115 + 4), set to 3 although only indexes 0 to 2 exist; 107 names
  // subsystem 1 where only index 0 exists; 31 is the first coordinate of the first node.
  const Case cases[] = {
      {"newer version", 16, {2}, archive::ErrorKind::BadData},
      {"unknown kind", 21, {7}, archive::ErrorKind::BadData},
      {"huge node count", 27, {0xFF, 0xFF, 0xFF, 0x7F}, archive::ErrorKind::BadCount},
      {"face of another subsystem", 107, {1, 0, 0, 0}, archive::ErrorKind::BadData},
      {"node index out of range", 119, {3, 0, 0, 0}, archive::ErrorKind::BadData},
      {"non-finite coordinate", 31, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}, archive::ErrorKind::BadData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
    archive::Archive in(bytes);
    try {
      in.ReadObject();
      // Reached only if the damaged bytes were read without an exception.
      ADD_FAILURE() << "accepted";
    } catch (const archive::ArchiveError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << e.what();
    }
  }
  // Dropping the last 3 bytes cuts the final node index short; a truncated archive must throw too.
  const std::vector<std::uint8_t> cut(good.begin(), good.end() - 3);
  archive::Archive in(cut);
  EXPECT_THROW(in.ReadObject(), archive::ArchiveError);
}

// Each bad geometry (index 3 of 3 nodes, a two-node face, an empty subsystem name) is refused with
// `invalid_argument`, and the last check shows a refused set leaves the model empty.
TEST_F(ModelDataTest, SetGeometryRefusesBrokenIndexes) {
  CModelData model;
  model3d::Geometry g = Triangle();
  g.faces = {{0, {0, 1, 3}}};
  EXPECT_THROW(model.SetGeometry(g), std::invalid_argument);
  g.faces = {{0, {0, 1}}};
  EXPECT_THROW(model.SetGeometry(g), std::invalid_argument);
  g.faces = {{0, {0, 1, 2}}};
  g.subsystems[0].name.clear();
  EXPECT_THROW(model.SetGeometry(g), std::invalid_argument);
  EXPECT_TRUE(model.IsEmpty());
}

TEST_F(ModelDataTest, BrokenExportsFailWithFileAndLineAndKeepTheModel) {
  struct Case {
    const char* what;
    const char* file;  // geometry file name
    std::function<std::string()> geometry;
    std::function<std::string()> dat;
    std::string error;  // expected start of the message after the folder
  };
  // Each helper returns a generator, so `Replace` runs only when the case is used in the loop; a
  // fixture edit that misses throws there.
  auto ntf = [](const char* from, const char* to) { return [=] { return Replace(kNtf, from, to); }; };
  auto xml = [](const char* from, const char* to) { return [=] { return Replace(kXml, from, to); }; };
  auto dat = [](const char* from, const char* to) { return [=] { return Replace(kDat, from, to); }; };
  auto same = [](const char* text) { return [=] { return std::string(text); }; };
  const Case cases[] = {
      {"unknown extension", "b.stl", same(kNtf), same(kDat), "b.stl: neither"},
      {"bad magic", "b.ntf", ntf("TRELVA-NTF 1", "NTF 1"), same(kDat), "b.ntf:1: TRELVA-NTF"},
      {"newer version", "b.ntf", ntf("TRELVA-NTF 1", "TRELVA-NTF 2"), same(kDat), "b.ntf:1: version 2"},
      {"huge node count", "b.ntf", ntf("NODES 9", "NODES 99999999999"), same(kDat), "b.ntf:3: NODES count"},
      {"negative count", "b.ntf", ntf("NODES 9", "NODES -1"), same(kDat), "b.ntf:3: NODES count"},
      {"fewer nodes than counted", "b.ntf", ntf("NODES 9", "NODES 10"), same(kDat), "b.ntf:14: node line"},
      {"not a number", "b.ntf", ntf("2 2000 0 0", "2 2000 zero 0"), same(kDat), "b.ntf:5: bad y 'zero'"},
      {"comma decimal", "b.ntf", ntf("2 2000 0 0", "2 2000,5 0 0"), same(kDat), "b.ntf:5: bad x '2000,5'"},
      {"nan", "b.ntf", ntf("2 2000 0 0", "2 nan 0 0"), same(kDat), "b.ntf:5: bad x 'nan'"},
      {"infinite", "b.ntf", ntf("2 2000 0 0", "2 1e999 0 0"), same(kDat), "b.ntf:5: bad x '1e999'"},
      {"absurd coordinate", "b.ntf", ntf("2 2000 0 0", "2 1e300 0 0"), same(kDat), "b.ntf:5: bad x '1e300'"},
      {"node id twice", "b.ntf", ntf("2 2000 0 0", "1 2000 0 0"), same(kDat), "b.ntf:5: node id 1 given twice"},
      {"unknown node", "b.ntf", ntf("10 4 5 6 7 8", "10 4 5 6 7 80"), same(kDat), "b.ntf:15: polygon 10 uses unknown node 80"},
      {"two-node polygon", "b.ntf", ntf("10 4 5 6 7 8", "10 2 5 6"), same(kDat), "b.ntf:15: polygon 10 has 2 nodes"},
      {"node count mismatch", "b.ntf", ntf("10 4 5 6 7 8", "10 5 5 6 7 8"), same(kDat), "b.ntf:15: polygon node count 5"},
      {"polygon id twice", "b.ntf", ntf("11 4 1 2 3 4", "10 4 1 2 3 4"), same(kDat), "b.ntf:16: polygon id 10 given twice"},
      {"missing END", "b.ntf", ntf("END\n", ""), same(kDat), "b.ntf:22: file ends where END"},
      {"control character", "b.ntf", ntf("1 0 0 0", "1 0 0\x01 0"), same(kDat), "b.ntf:4: control character"},
      {"missing dat", "b.ntf", same(kNtf), nullptr, "b.dat: cannot be opened"},
      {"dat kind", "b.ntf", same(kNtf), dat("3 CAVITY", "3 VOLUME"), "b.dat:5: subsystem kind 'VOLUME'"},
      {"dat order", "b.ntf", same(kNtf), dat("3 CAVITY", "5 CAVITY"), "b.dat:5: subsystem number 5 out of order"},
      {"dat nameless", "b.ntf", same(kNtf), dat("1 PLATE Roof", "1 PLATE"), "b.dat:3: subsystem line"},
      {"dat duplicate name", "b.ntf", same(kNtf), dat("PLATE Floor Front", "PLATE Roof"), "b.dat:4: subsystem 'Roof' given twice"},
      {"dat unknown polygon", "b.ntf", same(kNtf), dat("16 4", "17 4"), "b.dat:14: polygon 17 is not in"},
      {"dat polygon twice", "b.ntf", same(kNtf), dat("16 4", "10 4"), "b.dat:14: polygon 10 assigned twice"},
      {"dat bad subsystem", "b.ntf", same(kNtf), dat("16 4", "16 5"), "b.dat:14: subsystem number 5 out of range"},
      {"dat polygon left out", "b.ntf", same(kNtf), dat("POLYGONS 7\r\n11 2\r\n", "POLYGONS 6\r\n"), "b.dat: polygon 11 has no subsystem"},
      {"xml doctype", "b.xml", xml("<Model3D", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>\n<Model3D"), same(kDat), "b.xml:3: document type"},
      {"xml unknown entity", "b.xml", xml("x=\"0\" y", "x=\"&a;\" y"), same(kDat), "b.xml:5: unknown entity &a;"},
      {"xml unclosed", "b.xml", xml("</Model3D>\n", ""), same(kDat), "b.xml:24: element <Model3D> not closed"},
      {"xml wrong end", "b.xml", xml("</Nodes>", "</Polygons>"), same(kDat), "b.xml:14: unexpected end tag </Polygons>"},
      {"xml text", "b.xml", xml("<Nodes>", "<Nodes>hello"), same(kDat), "b.xml:4: text content"},
      {"xml unknown element", "b.xml", xml("<Node id=\"1\"", "<Vertex id=\"1\""), same(kDat), "b.xml:5: unexpected element <Vertex>"},
      {"xml missing attribute", "b.xml", xml(" z=\"0\"/>", "/>"), same(kDat), "b.xml:5: <Node> lacks attribute z"},
      {"xml bad number", "b.xml", xml("x=\"2000\"", "x=\"2000mm\""), same(kDat), "b.xml:6: bad x '2000mm'"},
      {"xml wrong root", "b.xml", xml("<Model3D version=\"1\">", "<Model version=\"1\">"), same(kDat), "b.xml:3: root <Model3D>"},
      {"xml newer version", "b.xml", xml("<Model3D version=\"1\">", "<Model3D version=\"3\">"), same(kDat), "b.xml:3: version 3"},
      {"xml attribute twice", "b.xml", xml("<Node id=\"1\"", "<Node id=\"1\" id=\"2\""), same(kDat), "b.xml:5: attribute id given twice"},
      {"xml second root", "b.xml", [] { return std::string(kXml) + "<Model3D version=\"1\"/>"; }, same(kDat), "b.xml:25: second root"},
  };

  // A model read before keeps its geometry when a later read fails.
  CModelData model;
  // A good read first, so each failing read below can be shown to leave this geometry in place.
  ASSERT_EQ(model.ReadModelInfo(Write("good.ntf", kNtf, kDat), 1), 1) << model.GetLastError();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's `.dat`, so the "missing dat" case (`dat` null, nothing written)
    // really has none.
    fs::remove_all(dir_ / "b.dat");
    const std::string path = (dir_ / c.file).string();
    std::ofstream(path) << c.geometry();
    if (c.dat) std::ofstream((dir_ / "b.dat").string()) << c.dat();
    EXPECT_EQ(model.ReadModelInfo(path, 1), 0);
    const std::string& error = model.GetLastError();
    // Position 0 from `rfind` means the message begins with the expected text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    ExpectBoxModel(model);
  }
  // A successful read clears the last error.
  EXPECT_EQ(model.ReadModelInfo(Write("good.ntf", kNtf, kDat), 1), 1);
  EXPECT_TRUE(model.GetLastError().empty());
}

// A file that is no export (64 MB of zeros) is refused on its first bytes:
// the rest is never read.
TEST_F(ModelDataTest, FilesOfZerosAreRefusedOnTheirFirstBytes) {
  const struct {
    const char* file;
    bool zeroDat;  // the .dat file of zeros, the geometry sound
    const char* error;
  } cases[] = {
      {"z.ntf", false, "z.ntf:1: line too long"},
      {"z.xml", false, "z.xml:1: text content is not expected"},
      {"d.ntf", true, "d.dat:1: line too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // In the `.dat` case the geometry is the sound box; otherwise the geometry file is written
    // empty and then replaced by zeros.
    const std::string path = Write(c.file, c.zeroDat ? kNtf : "", kDat);
    const fs::path zeros = c.zeroDat ? fs::path(path).replace_extension(".dat") : fs::path(path);
    { std::ofstream(zeros.string(), std::ios::trunc); }
    // A sparse 64 MiB file of zeros takes no disk space yet reads as 64 MiB; it has no newline, so
    // the NTF reader sees one endless line.
    fs::resize_file(zeros, std::uint64_t{64} << 20);  // sparse
    CModelData model;
    const std::uint64_t read = trelvatest::BytesRead([&] { EXPECT_EQ(model.ReadModelInfo(path, 1), 0); });
    EXPECT_EQ(model.GetLastError().rfind(c.error, 0), 0u) << model.GetLastError();
    // Under 1 MiB read shows the reader stopped after its first bytes instead of scanning the
    // whole file.
    EXPECT_LT(read, 1u << 20);
  }
}

}  // namespace
