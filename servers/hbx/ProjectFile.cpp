/*
 * Loads and saves HBX projects stored as JSON text, and checks that each model and its
 * cross-references hang together. parseProject first caps the text size, then runs a SAX parse
 * through LineCountingIterator into LocatingSax. That step builds the document, records the line
 * of each object member and container by path, and refuses over-deep nesting or over-long lists as
 * they arrive. A Reader then walks the document into a Project, turning every rule it breaks into
 * a FormatError that carries file and line. Models are read, and each one checked by
 * validateModel, before input powers and results, because both of those refer back to the models.
 * serializeProject and writeModel build the JSON in the other direction, and saveProject hands the
 * text to sys::WriteWholeFile.
 */
#include "servers/hbx/ProjectFile.h"

#include <nlohmann/json.hpp>

#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"
#include "servers/hbx/Naming.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hbx {

using nlohmann::json;

// The message reads "file:line: message", so ("a.hbx", 12, "bad") gives "a.hbx:12: bad". File and
// line are also kept apart for callers that need them.
FormatError::FormatError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message), file_(file), line_(line) {}

namespace {

// 256 << 20 is 268435456 bytes (256 MiB). Both parseProject and loadProject use this cap, so a
// file is refused before any of it is parsed.
constexpr std::size_t kMaxFileBytes = 256u << 20;
constexpr std::size_t kMaxModels = 1000;
constexpr std::size_t kMaxBands = 200;
constexpr std::size_t kMaxItems = 200000; // subsystems, trims, junctions ... per list
constexpr std::size_t kMaxNameLength = 1024;
constexpr std::size_t kMaxFaces = 64;          // per plate
constexpr std::size_t kMaxLeaksPerTrim = 4096;
constexpr std::size_t kMaxEdits = 10000000;    // loss-factor edits, CLF edits, geometry nodes
// push refuses a new level once frames_ already holds this many, so at most 10 objects and lists
// can be open at once.
constexpr std::size_t kMaxDepth = 10;          // the format nests 8 levels at most

// A character iterator that counts the lines it has passed, so that SAX events know
// where in the text they are.
class LineCountingIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  LineCountingIterator() = default;
  // The counter is shared through a pointer, so the begin and end iterators, and every copy the
  // parser makes, advance one and the same line number.
  LineCountingIterator(const char* p, int* line) : p_(p), line_(line) {}
  reference operator*() const { return *p_; }
  // The counter goes up when the iterator steps past a '\n'. A "\r\n" pair therefore counts as one
  // line, and a lone '\r' counts as none.
  LineCountingIterator& operator++() {
    if (*p_ == '\n')
      ++*line_;
    ++p_;
    return *this;
  }
  // Returns the position before the step; the line counter has still advanced, exactly once.
  LineCountingIterator operator++(int) {
    LineCountingIterator old = *this;
    ++*this;
    return old;
  }
  // Only positions are compared, so the begin and end iterators meet when the text is used up,
  // whatever their counter pointers hold.
  bool operator==(const LineCountingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const LineCountingIterator& o) const { return p_ != o.p_; }

private:
  const char* p_ = nullptr;
  int* line_ = nullptr;
};

// The longest list the reader may meet at a place in the document. The parser
// refuses a longer one as it arrives, before building it; the reader applies
// the exact rule of each member afterwards. `key` is the member holding the
// list, `parent` the member holding the object that holds it (for a list in
// a list: the outer list's member, `inList` set).
std::size_t listLimit(const std::string& key, const std::string& parent, bool inList) {
  // For a list inside a list, `key` is the outer list's member. For example, each row of
  // /results/0/modalEnergy gets 2 * 200000 = 400000 values.
  if (inList) {
    if (key == "modalEnergy")
      return 2 * kMaxItems; // one value per plate and cavity
    return kMaxItems;
  }
  // The parent is tested before the key, because under "watts" the key is a subsystem name. A
  // subsystem called "faces" still gets kMaxBands, not kMaxFaces.
  if (parent == "watts")
    return kMaxBands;
  // Under geometry "elements" each key is a plate name, so again the parent decides the bound.
  if (parent == "elements")
    return kMaxItems; // the polygons of one plate
  if (key == "models")
    return kMaxModels;
  if (key == "frequencies" || key == "modalEnergy")
    return kMaxBands;
  if (key == "faces")
    return kMaxFaces;
  if (key == "leaks")
    return kMaxLeaksPerTrim;
  if (key == "etaEdits" || key == "clfEdits" || key == "nodes")
    return kMaxEdits;
  return kMaxItems;
}

// Builds the document and remembers the line of every object, array and object member.
// Refuses at once a nesting deeper than the format's and a list longer than its bound.
// The path of the open levels is one text: each level keeps only where its own part begins.
class LocatingSax : public nlohmann::json_sax<json> {
public:
  // line points at the counter the LineCountingIterators advance, so each callback reads the
  // current line from it.
  LocatingSax(json& root, const int* line) : dom_(root, true), line_(line) {}

  // Maps a path such as "/models/0/plates/3/area" to the line on which that value began. Only
  // object members and containers are entered; scalars inside lists are left out, and Reader::fail
  // climbs to their list instead. emplace keeps the first line when a key repeats.
  std::map<std::string, int> lines;
  std::string error;
  int errorLine = 0;
  bool refused = false; // error is a bound of the format, not a JSON syntax error

  // Each scalar first passes note(), which sets the path, counts it against its list's bound and
  // records its line, and only then reaches the DOM builder.
  bool null() override { return note() && dom_.null(); }
  bool boolean(bool v) override { return note() && dom_.boolean(v); }
  bool number_integer(number_integer_t v) override { return note() && dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return note() && dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override { return note() && dom_.number_float(v, s); }
  bool string(string_t& v) override { return note() && dom_.string(v); }
  bool binary(binary_t& v) override { return note() && dom_.binary(v); }
  bool start_object(std::size_t n) override { return push(false) && dom_.start_object(n); }
  // The member name is stored in the open object's frame; the path itself is built only when the
  // member's value begins, in enter().
  bool key(string_t& k) override {
    if (!frames_.empty())
      frames_.back().key = k;
    return dom_.key(k);
  }
  // Popping the frame is enough: the next enter() cuts path_ back to the enclosing level's
  // pathLength, so stale path parts never need removing here.
  bool end_object() override { frames_.pop_back(); return dom_.end_object(); }
  bool start_array(std::size_t n) override { return push(true) && dom_.start_array(n); }
  bool end_array() override { frames_.pop_back(); return dom_.end_array(); }
  // Returning false stops sax_parse, which then returns false. refused stays false, so
  // parseProject prefixes the message with "not a JSON text".
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    errorLine = *line_;
    return false;
  }

private:
  // For /models/0/plates/1/faces, the faces frame has name "faces" and parentName "plates",
  // because a list element inherits its names from its list. That gives listLimit("faces",
  // "plates", false) = 64.
  struct Frame {
    bool array = false;
    // Holds both the index used in the next element's path and the count checked against limit.
    std::size_t next = 0;     // elements of a list seen so far
    std::size_t limit = 0;    // of a list
    // The length of path_ for this level's own value; enter() truncates path_ to it before
    // appending a child's part.
    std::size_t pathLength = 0;
    std::string key;          // of an object: the member being read
    std::string name;         // the member holding this level ("" in a list)
    std::string parentName;   // the member holding the level above
  };

  // For a too-long list, path_ already names the offending element, e.g.
  // "/models/0/plates/2/faces/64". For a too-deep nesting, it names the last value that began.
  bool refuse(const std::string& message) {
    error = message + " (at " + (path_.empty() ? std::string("/") : path_) + ")";
    errorLine = *line_;
    refused = true;
    return false;
  }
  // Sets path_ to the path of the value that begins now; false when it
  // passes the length of its list.
  bool enter() {
    // The root value has the empty path; fail() and refuse() print it as "/".
    if (frames_.empty()) {
      path_.clear();
      return true;
    }
    Frame& f = frames_.back();
    // With "/models/0" (length 9) as the level's path, entering member "name" yields
    // "/models/0/name", whatever a previous sibling had appended.
    path_.resize(f.pathLength);
    path_ += '/';
    if (!f.array) {
      path_ += f.key;
      return true;
    }
    path_ += std::to_string(f.next);
    // With limit 64, the 65th element (index 64) takes next to 65 > 64 and is refused before the
    // DOM builds it. Object frames never reach this step, so their limit of 0 is never used.
    if (++f.next > f.limit)
      return refuse("the list is too long");
    return true;
  }
  bool note() {
    if (!enter())
      return false;
    // Scalars inside lists are not recorded, which keeps the map to one entry per member and
    // container rather than one per number.
    if (!frames_.empty() && !frames_.back().array)
      lines.emplace(path_, *line_);
    return true;
  }
  bool push(bool array) {
    // Depth is checked before enter(), so a too-deep container is refused without counting toward
    // its list.
    if (frames_.size() >= kMaxDepth)
      return refuse("lists and objects nest deeper than the format's " + std::to_string(kMaxDepth) + " levels");
    if (!enter())
      return false;
    // Every container is recorded, list elements included, so a path such as "/models/0/plates/2"
    // has a line even though it sits in a list.
    lines.emplace(path_, *line_);
    Frame f;
    f.array = array;
    f.pathLength = path_.size();
    if (!frames_.empty()) {
      const Frame& up = frames_.back();
      f.name = up.array ? up.name : up.key;
      f.parentName = up.array ? up.parentName : up.name;
      if (array)
        f.limit = up.array ? listLimit(up.name, {}, true) : listLimit(up.key, up.name, false);
    } else if (array) {
      // A top-level list gets the general bound; parseProject then refuses any root that is not an
      // object.
      f.limit = kMaxItems;
    }
    frames_.push_back(std::move(f));
    return true;
  }

  // Builds `root` from the forwarded events; every callback returns its result, so a false from
  // either side stops the parse.
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  const int* line_;
  std::vector<Frame> frames_;
  std::string path_;
};

// Reads typed values from the document; errors carry the line of the value read.
class Reader {
public:
  // lines_ is held by reference, so the map (sax.lines in parseProject) must outlive the Reader.
  Reader(const std::string& file, const std::map<std::string, int>& lines) : file_(file), lines_(lines) {}

  [[noreturn]] void fail(const std::string& path, const std::string& message) const {
    std::string p = path;
    auto it = lines_.find(p);
    while (it == lines_.end() && !p.empty()) {
      p = p.substr(0, p.rfind('/'));
      it = lines_.find(p);
    }
    throw FormatError(file_, it == lines_.end() ? 1 : it->second, message + " (at " + (path.empty() ? "/" : path) + ")");
  }

  // A missing key is reported at the object's path, since the key itself has no line.
  const json& member(const json& obj, const std::string& path, const char* key) const {
    if (!obj.is_object())
      fail(path, "an object is expected");
    auto it = obj.find(key);
    if (it == obj.end())
      fail(path, std::string("\"") + key + "\" is missing");
    return *it;
  }
  bool has(const json& obj, const char* key) const { return obj.is_object() && obj.contains(key); }

  // Integers are accepted and widened to double. A non-finite result is refused, so later
  // arithmetic sees only finite values.
  double number(const json& v, const std::string& path) const {
    if (!v.is_number())
      fail(path, "a number is expected");
    const double d = v.get<double>();
    if (!std::isfinite(d))
      fail(path, "the number is not finite");
    return d;
  }
  double number(const json& obj, const std::string& path, const char* key) const {
    return number(member(obj, path, key), path + "/" + key);
  }
  double nonNegative(const json& obj, const std::string& path, const char* key) const {
    const double d = number(obj, path, key);
    if (d < 0.0)
      fail(path + "/" + key, std::string("\"") + key + "\" must not be negative");
    return d;
  }
  double positive(const json& obj, const std::string& path, const char* key) const {
    const double d = number(obj, path, key);
    // Zero is refused as well as negatives.
    if (!(d > 0.0))
      fail(path + "/" + key, std::string("\"") + key + "\" must be positive");
    return d;
  }
  int integer(const json& obj, const std::string& path, const char* key, int lo, int hi) const {
    const json& v = member(obj, path, key);
    if (!v.is_number_integer())
      fail(path + "/" + key, "an integer is expected");
    // The value is range-checked as a long long before narrowing, so a value outside int cannot
    // wrap into [lo, hi].
    const auto i = v.get<long long>();
    if (i < lo || i > hi)
      fail(path + "/" + key, std::string("\"") + key + "\" is out of range");
    return static_cast<int>(i);
  }
  // Any text of at most kMaxNameLength bytes (the parser has refused text
  // that is not UTF-8).
  std::string opaqueText(const json& v, const std::string& path) const {
    if (!v.is_string())
      fail(path, "a text is expected");
    std::string s = v.get<std::string>();
    // The bound counts bytes, not characters, so a name of multi-byte characters meets it sooner.
    if (s.size() > kMaxNameLength)
      fail(path, "the text is too long");
    return s;
  }
  // A name: no control character, since names go into tab- and line-separated
  // exports that must read back.
  std::string text(const json& v, const std::string& path) const {
    std::string s = opaqueText(v, path);
    checkName(s, path);
    return s;
  }
  void checkName(const std::string& s, const std::string& path) const {
    if (naming::hasControlCharacter(s))
      fail(path, "a name must not hold a tab, a line break or another control character");
  }
  std::string text(const json& obj, const std::string& path, const char* key) const {
    return text(member(obj, path, key), path + "/" + key);
  }
  // An absent member gives ""; a member that is present but not valid text still fails.
  std::string optionalText(const json& obj, const std::string& path, const char* key) const {
    return has(obj, key) ? text(obj, path, key) : std::string();
  }
  std::string optionalOpaqueText(const json& obj, const std::string& path, const char* key) const {
    return has(obj, key) ? opaqueText(obj[key], path + "/" + key) : std::string();
  }
  bool flag(const json& obj, const std::string& path, const char* key) const {
    if (!has(obj, key))
      return false;
    const json& v = obj[key];
    if (!v.is_boolean())
      fail(path + "/" + key, "true or false is expected");
    return v.get<bool>();
  }
  // An absent list yields a shared static empty array, so callers simply loop zero times. The
  // bound here is the member's own rule, such as 4096 for "children", which is tighter than the
  // parser's general bound.
  const json& list(const json& obj, const std::string& path, const char* key, std::size_t max = kMaxItems) const {
    static const json empty = json::array();
    if (!has(obj, key))
      return empty;
    const json& v = obj[key];
    if (!v.is_array())
      fail(path + "/" + key, "a list is expected");
    if (v.size() > max)
      fail(path + "/" + key, "the list is too long");
    return v;
  }
  // The count must match exactly: with 3 bands, [1, 2] fails. Errors point at the list, not at the
  // element.
  BandValues bandValues(const json& v, const std::string& path, std::size_t bands, bool nonNegativeOnly) const {
    if (!v.is_array())
      fail(path, "a list of band values is expected");
    if (v.size() != bands)
      fail(path, "one value per band is expected (" + std::to_string(bands) + ")");
    BandValues out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const double d = number(v[i], path);
      if (nonNegativeOnly && d < 0.0)
        fail(path, "band values must not be negative");
      out.push_back(d);
    }
    return out;
  }
  BandValues optionalBands(const json& obj, const std::string& path, const char* key, std::size_t bands,
                           bool nonNegativeOnly) const {
    // An absent member reads as one zero per band, e.g. {0, 0, 0} for 3 bands, so every band list
    // has the model's length afterwards.
    if (!has(obj, key))
      return BandValues(bands, 0.0);
    return bandValues(obj[key], path + "/" + key, bands, nonNegativeOnly);
  }

private:
  std::string file_;
  const std::map<std::string, int>& lines_;
};

// at("/plates", 2) gives "/plates/2".
std::string at(const std::string& path, std::size_t i) { return path + "/" + std::to_string(i); }

// The air of a model, each member optional. ISO 9613-1 states its formulas from -20 to
// 50 degC; a relative humidity lies in [0, 100] %.
AirSettings readAir(const Reader& r, const json& a, const std::string& path) {
  // Members that are absent keep AirSettings' own defaults.
  AirSettings air;
  if (!a.is_object())
    r.fail(path, "an object is expected");
  if (r.has(a, "temperature")) {
    air.temperature = r.number(a, path, "temperature");
    if (air.temperature < -20.0 || air.temperature > 50.0)
      r.fail(path + "/temperature", "the air temperature must lie in [-20, 50] degC");
  }
  if (r.has(a, "relativeHumidity")) {
    air.relativeHumidity = r.number(a, path, "relativeHumidity");
    if (air.relativeHumidity < 0.0 || air.relativeHumidity > 100.0)
      r.fail(path + "/relativeHumidity", "the relative humidity must lie in [0, 100] %");
  }
  if (r.has(a, "absorption"))
    air.absorption = r.flag(a, path, "absorption");
  return air;
}

// Frequencies are read first: their count nb sets the length of every band list and the valid
// range of every edit's band index.
Model readModel(const Reader& r, const json& m, const std::string& path) {
  Model model;
  model.name = r.text(m, path, "name");
  model.fileType = r.has(m, "fileType") ? r.integer(m, path, "fileType", 0, 2) : 0;
  model.domainType = r.has(m, "domainType") ? r.integer(m, path, "domainType", 0, 100) : 0;
  const json& freqs = r.list(m, path, "frequencies", kMaxBands);
  if (freqs.empty())
    r.fail(path + "/frequencies", "a model needs at least one band");
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const double f = r.number(freqs[i], at(path + "/frequencies", i));
    // Each frequency must exceed the one before, so [100, 125, 125] fails at the third value.
    if (!(f > 0.0) || (!model.frequencies.empty() && f <= model.frequencies.back()))
      r.fail(path + "/frequencies", "band frequencies must be positive and rising");
    model.frequencies.push_back(f);
  }
  const std::size_t nb = model.frequencies.size();
  model.bareAbsorption = r.optionalBands(m, path, "bareAbsorption", nb, true);
  if (r.has(m, "air"))
    model.air = readAir(r, m["air"], path + "/air");

  const json& materials = r.list(m, path, "materials");
  for (std::size_t i = 0; i < materials.size(); ++i) {
    const std::string p = at(path + "/materials", i);
    Material mat;
    mat.name = r.text(materials[i], p, "name");
    mat.youngsModulus = r.positive(materials[i], p, "youngsModulus");
    mat.density = r.positive(materials[i], p, "density");
    mat.poisson = r.number(materials[i], p, "poisson");
    // The upper bound is open: 0.5 itself is refused.
    if (mat.poisson < 0.0 || mat.poisson >= 0.5)
      r.fail(p + "/poisson", "Poisson's ratio must lie in [0, 0.5)");
    mat.lossFactor = r.nonNegative(materials[i], p, "lossFactor");
    model.materials.push_back(mat);
  }
  const json& plates = r.list(m, path, "plates");
  for (std::size_t i = 0; i < plates.size(); ++i) {
    const std::string p = at(path + "/plates", i);
    Plate pl;
    pl.name = r.text(plates[i], p, "name");
    pl.material = r.text(plates[i], p, "material");
    pl.thickness = r.positive(plates[i], p, "thickness");
    pl.area = r.positive(plates[i], p, "area");
    pl.perimeter = r.positive(plates[i], p, "perimeter");
    pl.input = r.flag(plates[i], p, "input");
    const json& faces = r.list(plates[i], p, "faces", kMaxFaces);
    for (std::size_t k = 0; k < faces.size(); ++k) {
      const std::string fp = at(p + "/faces", k);
      Face face;
      face.cavity = r.text(faces[k], fp, "cavity");
      face.side = r.integer(faces[k], fp, "side", 0, 1);
      // An absent fraction means the whole face; present, it must lie in (0, 1].
      face.fraction = r.has(faces[k], "fraction") ? r.number(faces[k], fp, "fraction") : 1.0;
      if (!(face.fraction > 0.0) || face.fraction > 1.0)
        r.fail(fp + "/fraction", "a face fraction lies in (0, 1]");
      pl.faces.push_back(face);
    }
    model.plates.push_back(pl);
  }
  const json& beams = r.list(m, path, "beams");
  for (std::size_t i = 0; i < beams.size(); ++i) {
    const std::string p = at(path + "/beams", i);
    Beam b;
    b.name = r.text(beams[i], p, "name");
    b.material = r.text(beams[i], p, "material");
    b.length = r.positive(beams[i], p, "length");
    b.sectionArea = r.positive(beams[i], p, "sectionArea");
    b.inertia = r.positive(beams[i], p, "inertia");
    model.beams.push_back(b);
  }
  const json& cavities = r.list(m, path, "cavities");
  for (std::size_t i = 0; i < cavities.size(); ++i) {
    const std::string p = at(path + "/cavities", i);
    Cavity c;
    c.name = r.text(cavities[i], p, "name");
    c.volume = r.positive(cavities[i], p, "volume");
    c.surfaceArea = r.positive(cavities[i], p, "surfaceArea");
    c.input = r.flag(cavities[i], p, "input");
    model.cavities.push_back(c);
  }
  const json& openings = r.list(m, path, "openings");
  for (std::size_t i = 0; i < openings.size(); ++i) {
    const std::string p = at(path + "/openings", i);
    Opening o;
    o.name = r.text(openings[i], p, "name");
    o.cavityA = r.text(openings[i], p, "cavityA");
    o.cavityB = r.text(openings[i], p, "cavityB");
    o.area = r.positive(openings[i], p, "area");
    model.openings.push_back(o);
  }
  const json& trims = r.list(m, path, "trims");
  for (std::size_t i = 0; i < trims.size(); ++i) {
    const std::string p = at(path + "/trims", i);
    Trim t;
    t.plate = r.text(trims[i], p, "plate");
    t.insertionLoss = r.optionalBands(trims[i], p, "insertionLoss", nb, false);
    t.absorption = r.optionalBands(trims[i], p, "absorption", nb, true);
    // optionalBands has already refused negatives, so together with this test each coefficient
    // lies in [0, 1].
    for (double a : t.absorption)
      if (a > 1.0)
        r.fail(p + "/absorption", "an absorption coefficient lies in [0, 1]");
    t.addedDamping = r.optionalBands(trims[i], p, "addedDamping", nb, true);
    const json& leaks = r.list(trims[i], p, "leaks", kMaxLeaksPerTrim);
    for (std::size_t k = 0; k < leaks.size(); ++k) {
      const std::string lp = at(p + "/leaks", k);
      Leak l;
      l.name = r.text(leaks[k], lp, "name");
      l.type = r.has(leaks[k], "type") ? r.integer(leaks[k], lp, "type", 0, 100) : 0;
      // A type 0 leak is described by length, depth, flow resistance and width; every other type
      // needs only an area.
      if (l.type == 0) {
        l.length = r.positive(leaks[k], lp, "length");
        l.depth = r.nonNegative(leaks[k], lp, "depth");
        l.flowResistance = r.nonNegative(leaks[k], lp, "flowResistance");
        const json& w = r.member(leaks[k], lp, "width");
        // The width may be one number or one value per band; widthPerBand records which, so
        // writeModel can write it back in the same form.
        if (w.is_array()) {
          l.widthPerBand = true;
          l.widths = r.bandValues(w, lp + "/width", nb, true);
        } else {
          l.width = r.nonNegative(leaks[k], lp, "width");
        }
      } else {
        l.area = r.positive(leaks[k], lp, "area");
      }
      t.leaks.push_back(l);
    }
    model.trims.push_back(t);
  }
  const json& groups = r.list(m, path, "partsGroups");
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string p = at(path + "/partsGroups", i);
    PartsGroup g;
    g.no = r.text(groups[i], p, "no");
    g.name = r.text(groups[i], p, "name");
    const json& gp = r.list(groups[i], p, "plates");
    for (std::size_t k = 0; k < gp.size(); ++k)
      g.plates.push_back(r.text(gp[k], at(p + "/plates", k)));
    const json& gc = r.list(groups[i], p, "frontCavities");
    for (std::size_t k = 0; k < gc.size(); ++k)
      g.frontCavities.push_back(r.text(gc[k], at(p + "/frontCavities", k)));
    model.partsGroups.push_back(g);
  }
  const json& junctions = r.list(m, path, "junctions");
  for (std::size_t i = 0; i < junctions.size(); ++i) {
    const std::string p = at(path + "/junctions", i);
    Junction j;
    j.group = r.optionalText(junctions[i], p, "group");
    j.a = r.text(junctions[i], p, "a");
    j.b = r.text(junctions[i], p, "b");
    j.oneWay = r.flag(junctions[i], p, "oneWay");
    // When "clfAB" is present, "clfBA" is optional and reads as zeros, and no length is needed.
    // Because nb >= 1, clfAB is then never empty, so writeModel writes the coupling values back
    // rather than a length.
    if (r.has(junctions[i], "clfAB")) {
      j.clfAB = r.optionalBands(junctions[i], p, "clfAB", nb, true);
      j.clfBA = r.optionalBands(junctions[i], p, "clfBA", nb, true);
    } else {
      j.length = r.positive(junctions[i], p, "length");
    }
    model.junctions.push_back(j);
  }
  const json& children = r.list(m, path, "children", 4096);
  for (std::size_t i = 0; i < children.size(); ++i) {
    const std::string p = at(path + "/children", i);
    ModelChild c;
    // 1 << 20 is 1048576, the largest id accepted.
    c.id = r.integer(children[i], p, "id", 0, 1 << 20);
    c.name = r.text(children[i], p, "name");
    c.data = r.optionalOpaqueText(children[i], p, "data");
    model.children.push_back(c);
  }
  const json& etaEdits = r.list(m, path, "etaEdits", kMaxEdits);
  for (std::size_t i = 0; i < etaEdits.size(); ++i) {
    const std::string p = at(path + "/etaEdits", i);
    EtaEdit e;
    // nb is at least 1, since a model without bands has already failed, so the range [0, nb - 1]
    // is never empty.
    e.band = r.integer(etaEdits[i], p, "band", 0, static_cast<int>(nb) - 1);
    e.row = r.text(etaEdits[i], p, "row");
    e.col = r.text(etaEdits[i], p, "col");
    e.value = r.number(etaEdits[i], p, "value");
    model.etaEdits.push_back(e);
  }
  const json& clfEdits = r.list(m, path, "clfEdits", kMaxEdits);
  for (std::size_t i = 0; i < clfEdits.size(); ++i) {
    const std::string p = at(path + "/clfEdits", i);
    ClfEdit e;
    e.group = r.optionalText(clfEdits[i], p, "group");
    e.a = r.text(clfEdits[i], p, "a");
    e.b = r.text(clfEdits[i], p, "b");
    e.band = r.integer(clfEdits[i], p, "band", 0, static_cast<int>(nb) - 1);
    e.column = r.integer(clfEdits[i], p, "column", 0, 1);
    e.value = r.nonNegative(clfEdits[i], p, "value");
    model.clfEdits.push_back(e);
  }
  if (r.has(m, "geometry")) {
    const json& g = m["geometry"];
    const std::string p = path + "/geometry";
    const json& nodes = r.list(g, p, "nodes", kMaxEdits);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (!nodes[i].is_array() || nodes[i].size() != 3)
        r.fail(at(p + "/nodes", i), "a node is three coordinates");
      // Coordinate errors carry the geometry path, whose recorded line is the nearest one.
      model.geometry.nodes.push_back({r.number(nodes[i][0], p), r.number(nodes[i][1], p), r.number(nodes[i][2], p)});
    }
    if (r.has(g, "elements")) {
      const json& el = g["elements"];
      if (!el.is_object())
        r.fail(p + "/elements", "an object is expected");
      for (auto it = el.begin(); it != el.end(); ++it) {
        const std::string ep = p + "/elements/" + it.key();
        if (!it.value().is_array())
          r.fail(ep, "a list of elements is expected");
        // operator[] creates the plate's entry even when its list is empty.
        auto& out = model.geometry.elements[it.key()];
        for (const json& e : it.value()) {
          if (!e.is_array() || e.size() < 3 || e.size() > 4)
            r.fail(ep, "an element has three or four nodes");
          std::vector<int> ids;
          for (const json& id : e) {
            // Node ids must index nodes already read. The DOM is complete by now, so nodes are
            // read first whatever their order in the text.
            if (!id.is_number_integer() || id.get<long long>() < 0 ||
                id.get<long long>() >= static_cast<long long>(model.geometry.nodes.size()))
              r.fail(ep, "an element names a node that does not exist");
            ids.push_back(static_cast<int>(id.get<long long>()));
          }
          out.push_back(ids);
        }
      }
    }
  }
  try {
    // validateModel reports paths relative to a model. Prefixing this model's path turns
    // "/plates/2/material" into "/models/0/plates/2/material", whose line the Reader can find.
    validateModel(model);
  } catch (const ModelError& e) {
    r.fail(path + e.where(), e.what());
  }
  return model;
}

json writeBands(const BandValues& v) { return json(v); }

// The optional flags "input" and "oneWay" are written only when true, and "data" only when
// non-empty; absent, they read back as false or "". Air is always written in full.
json writeModel(const Model& m) {
  json j;
  j["name"] = m.name;
  j["fileType"] = m.fileType;
  j["domainType"] = m.domainType;
  j["frequencies"] = m.frequencies;
  j["bareAbsorption"] = m.bareAbsorption;
  j["air"] = {{"temperature", m.air.temperature},
              {"relativeHumidity", m.air.relativeHumidity},
              {"absorption", m.air.absorption}};
  j["materials"] = json::array();
  for (const Material& mat : m.materials)
    j["materials"].push_back({{"name", mat.name}, {"youngsModulus", mat.youngsModulus}, {"density", mat.density},
                              {"poisson", mat.poisson}, {"lossFactor", mat.lossFactor}});
  j["plates"] = json::array();
  for (const Plate& p : m.plates) {
    json faces = json::array();
    for (const Face& f : p.faces)
      faces.push_back({{"cavity", f.cavity}, {"side", f.side}, {"fraction", f.fraction}});
    json pj = {{"name", p.name}, {"material", p.material}, {"thickness", p.thickness}, {"area", p.area},
               {"perimeter", p.perimeter}, {"faces", faces}};
    if (p.input)
      pj["input"] = true;
    j["plates"].push_back(pj);
  }
  j["beams"] = json::array();
  for (const Beam& b : m.beams)
    j["beams"].push_back({{"name", b.name}, {"material", b.material}, {"length", b.length},
                          {"sectionArea", b.sectionArea}, {"inertia", b.inertia}});
  j["cavities"] = json::array();
  for (const Cavity& c : m.cavities) {
    json cj = {{"name", c.name}, {"volume", c.volume}, {"surfaceArea", c.surfaceArea}};
    if (c.input)
      cj["input"] = true;
    j["cavities"].push_back(cj);
  }
  j["openings"] = json::array();
  for (const Opening& o : m.openings)
    j["openings"].push_back({{"name", o.name}, {"cavityA", o.cavityA}, {"cavityB", o.cavityB}, {"area", o.area}});
  j["trims"] = json::array();
  for (const Trim& t : m.trims) {
    json leaks = json::array();
    for (const Leak& l : t.leaks) {
      json lj = {{"name", l.name}, {"type", l.type}};
      if (l.type == 0) {
        lj["length"] = l.length;
        lj["depth"] = l.depth;
        lj["flowResistance"] = l.flowResistance;
        // Keeps the form the width was read in: a per-band list or a single number.
        lj["width"] = l.widthPerBand ? json(l.widths) : json(l.width);
      } else {
        lj["area"] = l.area;
      }
      leaks.push_back(lj);
    }
    j["trims"].push_back({{"plate", t.plate}, {"insertionLoss", writeBands(t.insertionLoss)},
                          {"absorption", writeBands(t.absorption)}, {"addedDamping", writeBands(t.addedDamping)},
                          {"leaks", leaks}});
  }
  j["partsGroups"] = json::array();
  for (const PartsGroup& g : m.partsGroups)
    j["partsGroups"].push_back({{"no", g.no}, {"name", g.name}, {"plates", g.plates}, {"frontCavities", g.frontCavities}});
  j["junctions"] = json::array();
  for (const Junction& jn : m.junctions) {
    json jj = {{"group", jn.group}, {"a", jn.a}, {"b", jn.b}};
    // A junction with no coupling values is written with its length, matching the reader, which
    // requires "length" whenever "clfAB" is absent.
    if (jn.clfAB.empty())
      jj["length"] = jn.length;
    else {
      jj["clfAB"] = jn.clfAB;
      jj["clfBA"] = jn.clfBA;
    }
    if (jn.oneWay)
      jj["oneWay"] = true;
    j["junctions"].push_back(jj);
  }
  j["children"] = json::array();
  for (const ModelChild& c : m.children) {
    json cj = {{"id", c.id}, {"name", c.name}};
    if (!c.data.empty())
      cj["data"] = c.data;
    j["children"].push_back(cj);
  }
  j["etaEdits"] = json::array();
  for (const EtaEdit& e : m.etaEdits)
    j["etaEdits"].push_back({{"band", e.band}, {"row", e.row}, {"col", e.col}, {"value", e.value}});
  j["clfEdits"] = json::array();
  for (const ClfEdit& e : m.clfEdits)
    j["clfEdits"].push_back({{"group", e.group}, {"a", e.a}, {"b", e.b}, {"band", e.band},
                             {"column", e.column}, {"value", e.value}});
  // Geometry is written only when there are nodes.
  if (!m.geometry.nodes.empty()) {
    json nodes = json::array();
    for (const auto& n : m.geometry.nodes)
      nodes.push_back({n[0], n[1], n[2]});
    json elements = json::object();
    for (const auto& [plate, list] : m.geometry.elements)
      elements[plate] = list;
    j["geometry"] = {{"nodes", nodes}, {"elements", elements}};
  }
  return j;
}

} // namespace

void validateModel(const Model& m) {
  // Names must be non-empty and distinct within each list. Each list has its own set, so a plate
  // and a cavity may share a name.
  auto unique = [](const auto& list, const std::string& where, const char* what) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string& name = list[i].name;
      if (name.empty())
        throw ModelError(at(where, i), std::string("a ") + what + " has an empty name");
      if (!seen.insert(name).second)
        throw ModelError(at(where, i), std::string("the ") + what + " name \"" + name + "\" is used twice");
    }
  };
  unique(m.materials, "/materials", "material");
  unique(m.plates, "/plates", "plate");
  unique(m.cavities, "/cavities", "cavity");
  unique(m.beams, "/beams", "beam");
  // Both helpers throw on the first name their lookup does not find; the whole check stops at the
  // first problem.
  auto needCavity = [&](const std::string& name, const std::string& where, const std::string& who) {
    if (!m.findCavity(name))
      throw ModelError(where, who + " names an unknown cavity \"" + name + "\"");
  };
  auto needPlate = [&](const std::string& name, const std::string& where, const std::string& who) {
    if (!m.findPlate(name))
      throw ModelError(where, who + " names an unknown plate \"" + name + "\"");
  };
  for (std::size_t i = 0; i < m.plates.size(); ++i) {
    const Plate& p = m.plates[i];
    const std::string where = at("/plates", i);
    if (!m.findMaterial(p.material))
      throw ModelError(where + "/material", "plate \"" + p.name + "\" names an unknown material \"" + p.material + "\"");
    // A plate may face each cavity once only.
    std::set<std::string> faced;
    for (std::size_t k = 0; k < p.faces.size(); ++k) {
      const Face& f = p.faces[k];
      needCavity(f.cavity, at(where + "/faces", k) + "/cavity", "plate \"" + p.name + "\"");
      if (!faced.insert(f.cavity).second)
        throw ModelError(at(where + "/faces", k), "plate \"" + p.name + "\" faces cavity \"" + f.cavity + "\" twice");
    }
  }
  for (std::size_t i = 0; i < m.beams.size(); ++i)
    if (!m.findMaterial(m.beams[i].material))
      throw ModelError(at("/beams", i) + "/material", "beam \"" + m.beams[i].name + "\" names an unknown material \"" +
                                                         m.beams[i].material + "\"");
  for (std::size_t i = 0; i < m.openings.size(); ++i) {
    const Opening& o = m.openings[i];
    const std::string where = at("/openings", i);
    needCavity(o.cavityA, where + "/cavityA", "opening \"" + o.name + "\"");
    needCavity(o.cavityB, where + "/cavityB", "opening \"" + o.name + "\"");
    if (o.cavityA == o.cavityB)
      throw ModelError(where, "opening \"" + o.name + "\" joins a cavity with itself");
  }
  // At most one trim per plate, since the plate name is the trim's key.
  std::set<std::string> trimmed;
  for (std::size_t i = 0; i < m.trims.size(); ++i) {
    const Trim& t = m.trims[i];
    const std::string where = at("/trims", i);
    needPlate(t.plate, where + "/plate", "a trim");
    if (!trimmed.insert(t.plate).second)
      throw ModelError(where, "plate \"" + t.plate + "\" has two trims");
    // Leak names must be non-empty and distinct within one trim; two trims may reuse a leak name.
    std::set<std::string> leakNames;
    for (std::size_t k = 0; k < t.leaks.size(); ++k)
      if (t.leaks[k].name.empty() || !leakNames.insert(t.leaks[k].name).second)
        throw ModelError(at(where + "/leaks", k), "trim \"" + t.plate + "\" has an empty or repeated leak name");
  }
  for (std::size_t i = 0; i < m.partsGroups.size(); ++i) {
    const PartsGroup& g = m.partsGroups[i];
    const std::string where = at("/partsGroups", i);
    for (std::size_t k = 0; k < g.plates.size(); ++k)
      needPlate(g.plates[k], at(where + "/plates", k), "parts group \"" + g.name + "\"");
    for (std::size_t k = 0; k < g.frontCavities.size(); ++k)
      needCavity(g.frontCavities[k], at(where + "/frontCavities", k), "parts group \"" + g.name + "\"");
  }
  for (std::size_t i = 0; i < m.junctions.size(); ++i) {
    const Junction& j = m.junctions[i];
    const std::string where = at("/junctions", i);
    needPlate(j.a, where + "/a", "a junction");
    needPlate(j.b, where + "/b", "a junction");
    if (j.a == j.b)
      throw ModelError(where, "a junction joins plate \"" + j.a + "\" with itself");
  }
}

// An empty message means the power fits. Otherwise `member` is the path of the mismatch, and the
// message is a suffix that the caller appends to the power's name.
InputPowerMisfit inputPowerMisfit(const InputPower& power, const Model& model) {
  if (power.frequencies.size() != model.frequencies.size())
    return {"/frequencies", " has " + std::to_string(power.frequencies.size()) + " bands, the model " +
                                std::to_string(model.frequencies.size())};
  for (std::size_t b = 0; b < power.frequencies.size(); ++b)
    if (!(std::abs(power.frequencies[b] - model.frequencies[b]) <= 1e-6 * model.frequencies[b]))
      return {at("/frequencies", b), ": band " + std::to_string(b) + " is not the model's band"};
  for (const auto& [name, watts] : power.watts)
    if (!model.findPlate(name) && !model.findCavity(name))
      return {"/watts/" + name, " names an unknown subsystem \"" + name + "\""};
  return {};
}

Project parseProject(const std::string& text, const std::string& fileName) {
  // The size is checked before parsing, so an oversized text is never scanned.
  if (text.size() > kMaxFileBytes)
    throw FormatError(fileName, 1, "the file is too large");
  json root;
  int line = 1;
  LocatingSax sax(root, &line);
  // Both iterators share `line`, so the SAX callbacks see the line the parser has reached.
  const bool ok = json::sax_parse(LineCountingIterator(text.data(), &line),
                                  LineCountingIterator(text.data() + text.size(), &line), &sax);
  if (!ok)
    throw FormatError(fileName, sax.errorLine, sax.refused ? sax.error : "not a JSON text: " + sax.error);
  // Reader walks the finished document and finds lines in sax.lines, which lives until this
  // function returns.
  const Reader r(fileName, sax.lines);
  if (!root.is_object())
    r.fail("", "a project is a JSON object");
  if (r.text(root, "", "format") != kFormatName)
    r.fail("/format", std::string("not an HBX project (\"format\" must be \"") + kFormatName + "\")");
  // Older versions are accepted; only a version above kFormatVersion is refused.
  const int version = r.integer(root, "", "version", 1, 1 << 20);
  if (version > kFormatVersion)
    r.fail("/version", "the file was written by a newer version (" + std::to_string(version) + ")");

  Project project;
  project.defaultTarget = r.optionalText(root, "", "defaultTarget");
  // Called only for its failure. list() treats a missing member as empty, so without this check a
  // missing "models" would be reported as an empty list rather than as missing.
  r.member(root, "", "models");
  const json& models = r.list(root, "", "models", kMaxModels);
  if (models.empty())
    r.fail("/models", "a project holds at least one model");
  for (std::size_t i = 0; i < models.size(); ++i)
    project.models.push_back(readModel(r, models[i], at("/models", i)));

  // Input powers come after the models: each is checked against models.front(), which exists
  // because an empty model list has already failed.
  const json& powers = r.list(root, "", "inputPowers");
  for (std::size_t i = 0; i < powers.size(); ++i) {
    const std::string p = at("/inputPowers", i);
    InputPower ip;
    ip.name = r.text(powers[i], p, "name");
    ip.sourceFile = r.optionalOpaqueText(powers[i], p, "sourceFile");
    const json& f = r.list(powers[i], p, "frequencies", kMaxBands);
    for (std::size_t k = 0; k < f.size(); ++k)
      ip.frequencies.push_back(r.number(f[k], at(p + "/frequencies", k)));
    const json& w = r.member(powers[i], p, "watts");
    if (!w.is_object())
      r.fail(p + "/watts", "an object is expected");
    for (auto it = w.begin(); it != w.end(); ++it) {
      r.checkName(it.key(), p + "/watts/" + it.key());
      // Each watts list must have one value per frequency of this power; the bands are compared
      // with the model's only afterwards.
      ip.watts[it.key()] = r.bandValues(it.value(), p + "/watts/" + it.key(), ip.frequencies.size(), true);
    }
    // Solves read powers in the bands and subsystems of model 0, as an import checks them.
    const InputPowerMisfit misfit = inputPowerMisfit(ip, project.models.front());
    if (!misfit.message.empty())
      r.fail(p + misfit.member, "input power \"" + ip.name + "\"" + misfit.message);
    project.inputPowers.push_back(std::move(ip));
  }
  const json& results = r.list(root, "", "results");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string p = at("/results", i);
    SolveResult s;
    s.inputPower = r.text(results[i], p, "inputPower");
    // The index lies in [0, model count - 1]; at least one model exists, so the range is never
    // empty.
    s.model = r.integer(results[i], p, "model", 0, static_cast<int>(project.models.size()) - 1);
    const Model& model = project.models[static_cast<std::size_t>(s.model)];
    // Each row holds one value per subsystem. For example, 3 plates and 2 cavities give 5 values
    // per row, and there is one row per band of the chosen model.
    const std::size_t n = model.plates.size() + model.cavities.size();
    const json& e = r.list(results[i], p, "modalEnergy", kMaxBands);
    if (e.size() != model.bandCount())
      r.fail(p + "/modalEnergy", "one row per band is expected");
    for (std::size_t b = 0; b < e.size(); ++b)
      s.modalEnergy.push_back(r.bandValues(e[b], at(p + "/modalEnergy", b), n, false));
    project.results.push_back(std::move(s));
  }
  return project;
}

std::string readRegularFile(const std::string& path, std::size_t maxBytes) {
  try {
    return sys::ReadUserFile(path, maxBytes);
  } catch (const sys::UserFileError& e) {
    using Reason = sys::UserFileError::Reason;
    switch (e.reason()) {
      case Reason::CannotOpen:
        throw FormatError(path, 0, std::string("cannot open the file: ") + std::strerror(e.errnum()));
      case Reason::NotRegular:
        throw FormatError(path, 0, "cannot open the file: it is " + e.kind() + ", not a regular file");
      case Reason::TooLarge:
        throw FormatError(path, 0, "the file is too large (more than " + e.BoundText() + ")");
      case Reason::OutOfMemory:
        throw FormatError(path, 0, "there is not enough memory to read the file");
      // A failed read breaks out of the switch and is reported after it, the same way as any other
      // reason not listed.
      case Reason::ReadFailed:
        break;
    }
    throw FormatError(path, 0, std::string("cannot read the file: ") + std::strerror(e.errnum()));
  }
}

// The path also serves as the file name in every error message.
Project loadProject(const std::string& path) {
  return parseProject(readRegularFile(path, kMaxFileBytes), path);
}

// Every member is written, including empty lists and an empty default target, which read back as
// absent values would.
std::string serializeProject(const Project& project) {
  json root;
  root["format"] = kFormatName;
  root["version"] = kFormatVersion;
  root["defaultTarget"] = project.defaultTarget;
  root["models"] = json::array();
  for (const Model& m : project.models)
    root["models"].push_back(writeModel(m));
  root["inputPowers"] = json::array();
  for (const InputPower& ip : project.inputPowers)
    root["inputPowers"].push_back(
        {{"name", ip.name}, {"sourceFile", ip.sourceFile}, {"frequencies", ip.frequencies}, {"watts", ip.watts}});
  root["results"] = json::array();
  for (const SolveResult& s : project.results)
    root["results"].push_back({{"inputPower", s.inputPower}, {"model", s.model}, {"modalEnergy", s.modalEnergy}});
  // dump(1) indents by one space, and a final newline ends the text. nlohmann's dump throws on
  // text that is not valid UTF-8.
  return root.dump(1) + "\n";
}

void saveProject(const Project& project, const std::string& path) {
  // The text is built before the write starts, so a failure in serializing leaves the file at
  // `path` untouched.
  const std::string text = serializeProject(project);
  try {
    sys::WriteWholeFile(path, text);
  } catch (const sys::FileWriteError& e) {
    // The reason names the folder where the folder is the cause.
    throw std::runtime_error("cannot write \"" + path + "\": " + e.Reason());
  }
}

} // namespace hbx
