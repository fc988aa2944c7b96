#include "platform/model3d/ExportReader.h"

#include "platform/model3d/Model3DExportFormat.h"
#include "platform/model3d/XmlReader.h"
#include "platform/system/NumberText.h"
#include "platform/system/UserFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace model3d {

namespace fmt = exportformat;

namespace {

// Largest file the reader takes in: the largest model the limits allow, with
// room for long numbers.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char a = s[s.size() - suffix.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != suffix[i]) return false;
  }
  return true;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first bytes of a file, read before the rest: a line longer than the
// longest a file may hold is refused on them.
constexpr std::size_t kHeadBytes = fmt::kMaxLineLength + 2;

// Runs a read of the file, its refusals said as the reader's.
template <class Read>
auto Reading(const std::string& path, Read read) {
  try {
    return read();
  } catch (const sys::UserFileError& e) {
    using Reason = sys::UserFileError::Reason;
    switch (e.reason()) {
      case Reason::CannotOpen: throw ExportError(FileName(path) + ": cannot be opened");
      case Reason::NotRegular: throw ExportError(FileName(path) + ": " + e.kind() + ", not a regular file");
      case Reason::TooLarge: throw ExportError(FileName(path) + ": file too large (more than " + e.BoundText() + ")");
      case Reason::OutOfMemory: throw ExportError(FileName(path) + ": not enough memory to read it");
      case Reason::ReadFailed: break;
    }
    throw ExportError(FileName(path) + ": cannot be read");
  }
}

sys::UserFile OpenFile(const std::string& path) {
  return Reading(path, [&] { return sys::UserFile::Open(path, kMaxFileBytes); });
}

std::string ReadHead(const std::string& path, sys::UserFile& file) {
  return Reading(path, [&] { return file.ReadUpTo(kHeadBytes); });
}

void ReadRest(const std::string& path, sys::UserFile& file, std::string& text) {
  Reading(path, [&] {
    file.AppendRest(text);
    return 0;
  });
}

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::optional<long long> ParseInteger(std::string_view s) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A coordinate: a finite number within the bounds of any vehicle model.
std::optional<double> ParseCoordinate(std::string_view s) {
  // A field split at blanks, as the modeller writes it: no blanks, no '+'.
  constexpr text::NumberForm kFieldForm{.blanks = "", .plusSign = false};
  const std::optional<double> v = text::ParseNumber(s, kFieldForm);
  if (!v || std::fabs(*v) > fmt::kMaxCoordinate) return std::nullopt;
  return v;
}

// Lines of a text file with their numbers; blank and comment lines skipped.
// The file is read in two steps: its first bytes, then, once the lines read
// reach their end, the rest; a file refused on its first lines is never read
// whole.
class LineSource {
public:
  LineSource(const std::string& path)
      : path_(path), name_(FileName(path)), file_(OpenFile(path)), text_(ReadHead(path, file_)), rest_(text_) {}

  [[noreturn]] void Fail(const std::string& message) const {
    throw ExportError(name_ + ":" + std::to_string(line_) + ": " + message);
  }

  // The next meaningful line, split into fields; fails at the end of file.
  std::vector<std::string_view> Next(const char* expected) {
    while (!rest_.empty() || !whole_) {
      if (!whole_ && (rest_.empty() || rest_.find('\n') == std::string_view::npos)) {
        if (rest_.size() > fmt::kMaxLineLength) {
          ++line_;
          Fail("line too long");
        }
        ReadRest();
        continue;
      }
      const std::size_t eol = rest_.find('\n');
      std::string_view line = rest_.substr(0, eol);
      rest_ = eol == std::string_view::npos ? std::string_view() : rest_.substr(eol + 1);
      ++line_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.size() > fmt::kMaxLineLength) Fail("line too long");
      for (const char c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) Fail("control character");
      current_ = line;
      auto fields = Split(line);
      if (fields.empty() || fields.front().front() == fmt::kCommentMark) continue;
      return fields;
    }
    ++line_;
    Fail(std::string("file ends where ") + expected + " is expected");
  }

  // The current line's text after the given field, trimmed.
  std::string_view RestAfter(std::string_view field) const {
    const std::size_t at = static_cast<std::size_t>(field.data() + field.size() - current_.data());
    std::string_view rest = current_.substr(at);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    return rest;
  }

  // A line "<keyword> <count>" with count at most max.
  std::size_t Header(std::string_view keyword, std::size_t max) {
    const auto f = Next(std::string(keyword).c_str());
    if (f.size() != 2 || f[0] != keyword) Fail(std::string(keyword) + " <count> expected");
    const long long n = Integer(f[1], "count");
    if (n < 0 || static_cast<unsigned long long>(n) > max)
      Fail(std::string(keyword) + " count " + std::to_string(n) + " out of range (at most " + std::to_string(max) + ")");
    return static_cast<std::size_t>(n);
  }

  void Magic(std::string_view magic, int version) {
    const auto f = Next("the file header");
    if (f.size() != 2 || f[0] != magic) Fail(std::string(magic) + " <version> expected");
    const long long v = Integer(f[1], "version");
    if (v < 1 || v > version) Fail("version " + std::to_string(v) + " is not supported (at most " + std::to_string(version) + ")");
  }

  void End() {
    const auto f = Next(std::string(fmt::kEndKeyword).c_str());
    if (f.size() != 1 || f[0] != fmt::kEndKeyword) Fail("END expected");
  }

  long long Integer(std::string_view s, const char* what) const {
    const auto v = ParseInteger(s);
    if (!v) Fail(std::string("bad ") + what + " '" + std::string(s) + "'");
    return *v;
  }

  double Number(std::string_view s, const char* what) const {
    const auto v = ParseCoordinate(s);
    if (!v) Fail(std::string("bad ") + what + " '" + std::string(s) + "'");
    return *v;
  }

private:
  void ReadRest() {
    const std::size_t at = text_.size() - rest_.size();
    ::model3d::ReadRest(path_, file_, text_);
    rest_ = std::string_view(text_).substr(at);
    whole_ = true;
  }

  std::string path_;
  std::string name_;
  sys::UserFile file_;
  std::string text_;
  bool whole_ = text_.size() == file_.Size();
  std::string_view rest_;
  std::string_view current_;
  std::size_t line_ = 0;
};

// The geometry file's content: nodes with their ids, polygons with ids and
// node indexes.
struct RawGeometry {
  std::vector<Point> nodes;
  std::unordered_map<long long, int> nodeIndex;
  std::vector<long long> polygonIds;
  std::vector<std::vector<int>> polygons;
  std::unordered_map<long long, int> polygonIndex;
};

template <class FailFn>
void AddNode(RawGeometry& g, long long id, Point p, FailFn fail) {
  if (g.nodes.size() >= fmt::kMaxNodes) fail("more than " + std::to_string(fmt::kMaxNodes) + " nodes");
  if (!g.nodeIndex.emplace(id, static_cast<int>(g.nodes.size())).second) fail("node id " + std::to_string(id) + " given twice");
  g.nodes.push_back(p);
}

template <class FailFn>
void AddPolygon(RawGeometry& g, long long id, const std::vector<long long>& nodeIds, FailFn fail) {
  if (g.polygons.size() >= fmt::kMaxPolygons) fail("more than " + std::to_string(fmt::kMaxPolygons) + " polygons");
  if (nodeIds.size() < 3 || nodeIds.size() > fmt::kMaxPolygonNodes)
    fail("polygon " + std::to_string(id) + " has " + std::to_string(nodeIds.size()) + " nodes (3 to " +
         std::to_string(fmt::kMaxPolygonNodes) + " allowed)");
  std::vector<int> nodes;
  nodes.reserve(nodeIds.size());
  for (const long long n : nodeIds) {
    auto it = g.nodeIndex.find(n);
    if (it == g.nodeIndex.end()) fail("polygon " + std::to_string(id) + " uses unknown node " + std::to_string(n));
    nodes.push_back(it->second);
  }
  if (!g.polygonIndex.emplace(id, static_cast<int>(g.polygons.size())).second)
    fail("polygon id " + std::to_string(id) + " given twice");
  g.polygonIds.push_back(id);
  g.polygons.push_back(std::move(nodes));
}

RawGeometry ReadNtf(const std::string& path) {
  LineSource src(path);
  auto fail = [&src](const std::string& m) { src.Fail(m); };
  RawGeometry g;
  src.Magic(fmt::kNtfMagic, fmt::kNtfVersion);
  const std::size_t nodeCount = src.Header(fmt::kNodesKeyword, fmt::kMaxNodes);
  for (std::size_t i = 0; i < nodeCount; ++i) {
    const auto f = src.Next("a node");
    if (f.size() != 4) src.Fail("node line '<id> <x> <y> <z>' expected");
    AddNode(g, src.Integer(f[0], "node id"),
            Point{src.Number(f[1], "x"), src.Number(f[2], "y"), src.Number(f[3], "z")}, fail);
  }
  const std::size_t polygonCount = src.Header(fmt::kPolygonsKeyword, fmt::kMaxPolygons);
  std::vector<long long> ids;
  for (std::size_t i = 0; i < polygonCount; ++i) {
    const auto f = src.Next("a polygon");
    if (f.size() < 2) src.Fail("polygon line '<id> <k> <node ids>' expected");
    const long long k = src.Integer(f[1], "node count");
    if (k < 0 || static_cast<unsigned long long>(k) != f.size() - 2)
      src.Fail("polygon node count " + std::to_string(k) + " does not match its " + std::to_string(f.size() - 2) + " node ids");
    ids.clear();
    for (std::size_t j = 2; j < f.size(); ++j) ids.push_back(src.Integer(f[j], "node id"));
    AddPolygon(g, src.Integer(f[0], "polygon id"), ids, fail);
  }
  src.End();
  return g;
}

RawGeometry ReadXml(const std::string& path) {
  const std::string name = FileName(path);
  sys::UserFile file = OpenFile(path);
  std::string text = ReadHead(path, file);
  // A document begins with its first tag: a file that begins otherwise (a
  // gigabyte of zeros) is refused on its first bytes, the rest never read.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] != '<') text.resize(first + 1);
  else ReadRest(path, file, text);
  XmlReader xml(text);
  auto fail = [&](const std::string& m) -> void {
    throw ExportError(name + ":" + std::to_string(xml.Line()) + ": " + m);
  };
  auto attribute = [&](std::string_view key) -> const std::string& {
    const std::string* v = xml.Attribute(key);
    if (v == nullptr) fail("<" + xml.Name() + "> lacks attribute " + std::string(key));
    return *v;
  };
  auto integer = [&](std::string_view s, const char* what) {
    const auto v = ParseInteger(s);
    if (!v) fail(std::string("bad ") + what + " '" + std::string(s) + "'");
    return v.value_or(0);
  };
  auto number = [&](std::string_view s, const char* what) {
    const auto v = ParseCoordinate(s);
    if (!v) fail(std::string("bad ") + what + " '" + std::string(s) + "'");
    return v.value_or(0.0);
  };

  RawGeometry g;
  try {
    // Expected shape: Model3D > (Nodes > Node*) and (Polygons > Polygon*).
    std::vector<std::string> path;
    bool sawNodes = false;
    bool sawPolygons = false;
    std::vector<long long> ids;
    for (auto event = xml.Next(); event != XmlReader::Event::Eof; event = xml.Next()) {
      if (event == XmlReader::Event::End) {
        path.pop_back();
        continue;
      }
      const std::string& tag = xml.Name();
      const std::string parent = path.empty() ? std::string() : path.back();
      path.push_back(tag);
      if (path.size() == 1) {
        if (tag != fmt::kXmlRoot) fail("root <" + std::string(fmt::kXmlRoot) + "> expected, found <" + tag + ">");
        const long long v = integer(attribute(fmt::kXmlVersionAttribute), "version");
        if (v < 1 || v > fmt::kXmlVersion) fail("version " + std::to_string(v) + " is not supported");
      } else if (path.size() == 2 && tag == fmt::kXmlNodes) {
        if (sawNodes) fail("<Nodes> given twice");
        sawNodes = true;
      } else if (path.size() == 2 && tag == fmt::kXmlPolygons) {
        if (!sawNodes) fail("<Polygons> before <Nodes>");
        if (sawPolygons) fail("<Polygons> given twice");
        sawPolygons = true;
      } else if (path.size() == 3 && parent == fmt::kXmlNodes && tag == fmt::kXmlNode) {
        AddNode(g, integer(attribute(fmt::kXmlId), "node id"),
                Point{number(attribute(fmt::kXmlX), "x"), number(attribute(fmt::kXmlY), "y"),
                      number(attribute(fmt::kXmlZ), "z")},
                fail);
      } else if (path.size() == 3 && parent == fmt::kXmlPolygons && tag == fmt::kXmlPolygon) {
        const long long id = integer(attribute(fmt::kXmlId), "polygon id");
        const std::string& list = attribute(fmt::kXmlPolygonNodes);
        ids.clear();
        for (const auto field : Split(list)) {
          if (ids.size() > fmt::kMaxPolygonNodes) break;  // AddPolygon reports the size
          ids.push_back(integer(field, "node id"));
        }
        AddPolygon(g, id, ids, fail);
      } else {
        fail("unexpected element <" + tag + ">");
      }
    }
    if (!sawNodes || !sawPolygons) fail("<Nodes> and <Polygons> expected");
  } catch (const XmlError& e) {
    throw ExportError(name + ":" + std::to_string(e.Line()) + ": " + e.what());
  }
  return g;
}

struct Assignment {
  std::vector<Subsystem> subsystems;
  std::vector<int> polygonSubsystem;  // per geometry polygon
};

Assignment ReadDat(const std::string& path, const RawGeometry& g) {
  LineSource src(path);
  Assignment a;
  src.Magic(fmt::kDatMagic, fmt::kDatVersion);
  const std::size_t count = src.Header(fmt::kSubsystemsKeyword, fmt::kMaxSubsystems);
  a.subsystems.reserve(std::min<std::size_t>(count, 4096));
  std::unordered_set<std::string> seen;  // kind letter + name
  for (std::size_t i = 0; i < count; ++i) {
    const auto f = src.Next("a subsystem");
    if (f.size() < 3) src.Fail("subsystem line '<number> PLATE|CAVITY <name>' expected");
    if (src.Integer(f[0], "subsystem number") != static_cast<long long>(i + 1))
      src.Fail("subsystem number " + std::string(f[0]) + " out of order (" + std::to_string(i + 1) + " expected)");
    Subsystem s;
    if (f[1] == fmt::kPlateKeyword) s.kind = SubsystemKind::Plate;
    else if (f[1] == fmt::kCavityKeyword) s.kind = SubsystemKind::Cavity;
    else src.Fail("subsystem kind '" + std::string(f[1]) + "' is neither PLATE nor CAVITY");
    s.name = std::string(src.RestAfter(f[1]));
    if (s.name.size() > fmt::kMaxNameLength) src.Fail("subsystem name too long");
    if (!seen.insert(std::string(f[1].substr(0, 1)) + s.name).second)
      src.Fail("subsystem '" + s.name + "' given twice");
    a.subsystems.push_back(std::move(s));
  }
  const std::size_t polygons = src.Header(fmt::kPolygonsKeyword, fmt::kMaxPolygons);
  a.polygonSubsystem.assign(g.polygons.size(), -1);
  for (std::size_t i = 0; i < polygons; ++i) {
    const auto f = src.Next("a polygon assignment");
    if (f.size() != 2) src.Fail("polygon line '<polygon id> <subsystem number>' expected");
    const long long id = src.Integer(f[0], "polygon id");
    const long long number = src.Integer(f[1], "subsystem number");
    auto it = g.polygonIndex.find(id);
    if (it == g.polygonIndex.end()) src.Fail("polygon " + std::to_string(id) + " is not in the geometry file");
    if (number < 1 || static_cast<unsigned long long>(number) > a.subsystems.size())
      src.Fail("subsystem number " + std::to_string(number) + " out of range");
    int& slot = a.polygonSubsystem[static_cast<std::size_t>(it->second)];
    if (slot >= 0) src.Fail("polygon " + std::to_string(id) + " assigned twice");
    slot = static_cast<int>(number - 1);
  }
  src.End();
  for (std::size_t i = 0; i < a.polygonSubsystem.size(); ++i)
    if (a.polygonSubsystem[i] < 0)
      throw ExportError(FileName(path) + ": polygon " + std::to_string(g.polygonIds[i]) + " has no subsystem");
  return a;
}

}  // namespace

std::string CheckGeometry(const Geometry& g) {
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const Point& p = g.nodes[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return "node " + std::to_string(i) + " is not finite";
  }
  for (std::size_t i = 0; i < g.subsystems.size(); ++i) {
    const Subsystem& s = g.subsystems[i];
    if (s.name.empty()) return "subsystem " + std::to_string(i) + " has no name";
    if (s.kind != SubsystemKind::Plate && s.kind != SubsystemKind::Cavity)
      return "subsystem " + std::to_string(i) + " has an unknown kind";
  }
  for (std::size_t i = 0; i < g.faces.size(); ++i) {
    const Face& f = g.faces[i];
    if (f.subsystem < 0 || static_cast<std::size_t>(f.subsystem) >= g.subsystems.size())
      return "face " + std::to_string(i) + " names no subsystem";
    if (f.nodes.size() < 3 || f.nodes.size() > fmt::kMaxPolygonNodes)
      return "face " + std::to_string(i) + " has " + std::to_string(f.nodes.size()) + " nodes";
    for (const int n : f.nodes)
      if (n < 0 || static_cast<std::size_t>(n) >= g.nodes.size())
        return "face " + std::to_string(i) + " uses node " + std::to_string(n) + " out of range";
  }
  return {};
}

std::string ExportReader::CompanionPath(const std::string& path) {
  for (const auto ext : {fmt::kNtfExtension, fmt::kXmlExtension})
    if (EndsWithNoCase(path, ext)) return path.substr(0, path.size() - ext.size()) + std::string(fmt::kDatExtension);
  throw ExportError(FileName(path) + ": neither a .ntf nor a .xml file");
}

Geometry ExportReader::Read(const std::string& path, bool millimetres) {
  const std::string datPath = CompanionPath(path);
  RawGeometry raw = EndsWithNoCase(path, fmt::kNtfExtension) ? ReadNtf(path) : ReadXml(path);
  Assignment assignment = ReadDat(datPath, raw);

  Geometry g;
  g.nodes = std::move(raw.nodes);
  if (millimetres)
    for (Point& p : g.nodes)
      p = Point{p.x / fmt::kMillimetresPerMetre, p.y / fmt::kMillimetresPerMetre, p.z / fmt::kMillimetresPerMetre};
  g.subsystems = std::move(assignment.subsystems);
  g.faces.reserve(raw.polygons.size());
  for (std::size_t i = 0; i < raw.polygons.size(); ++i)
    g.faces.push_back(Face{assignment.polygonSubsystem[i], std::move(raw.polygons[i])});
  return g;
}

}  // namespace model3d
