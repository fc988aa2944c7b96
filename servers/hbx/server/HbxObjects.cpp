#include "servers/hbx/server/HbxObjects.h"

#include "platform/automation/DispatchObject.h"
#include "platform/automation/Server.h"
#include "platform/system/FileWriter.h"
#include "servers/hbx/Naming.h"
#include "servers/hbx/PhysicalConstants.h"
#include "servers/hbx/ProjectFile.h"
#include "servers/hbx/Solver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include <unistd.h>

namespace hbx::server {

using namespace automation;

namespace {

// ---------------------------------------------------------------- diagnostics

struct Diagnostics {
  std::mutex lock;
  // The call log: lines appended (one write each), never rewritten whole.
  int log = -1;
  ~Diagnostics() {
    if (log >= 0)
      ::close(log);
  }
  std::map<std::string, std::string> faults; // lower-case member -> false|null|error
};
Diagnostics& diagnostics() {
  static Diagnostics d;
  return d;
}
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
void logLine(const std::string& line) {
  Diagnostics& d = diagnostics();
  std::lock_guard<std::mutex> guard(d.lock);
  if (d.log >= 0) {
    const std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(d.log, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      done += static_cast<std::size_t>(n);
    }
  }
}
std::string faultOf(const std::string& member) {
  Diagnostics& d = diagnostics();
  std::lock_guard<std::mutex> guard(d.lock);
  auto it = d.faults.find(lower(member));
  return it == d.faults.end() ? std::string() : it->second;
}

[[noreturn]] void fail(const std::string& description) {
  throw DispatchException(1, description, DISP_E_EXCEPTION, kProgId);
}

// What a member answers when a fault makes it give "false" or "no object".
Variant emptyResult(VARTYPE type, bool null) {
  switch (type) {
  case VT_BOOL: return Variant::Bool(false);
  case VT_I2: return Variant::I2(0);
  case VT_I4: return Variant::I4(0);
  case VT_R8: return Variant::R8(0.0);
  case VT_BSTR: return null ? Variant::NullString() : Variant::String("");
  case VT_DISPATCH: return Variant::Dispatch(DispatchRef());
  default: return Variant();
  }
}

// ---------------------------------------------------------------- base object

class HbxObject : public DispatchObject {
public:
  HRESULT GetIDsOfNames(const std::string& name, DISPID& id) noexcept override {
    const HRESULT hr = DispatchObject::GetIDsOfNames(name, id);
    if (hr != 0)
      logLine("UNKNOWN " + kind_ + "." + name);
    return hr;
  }

protected:
  explicit HbxObject(std::string kind) : kind_(std::move(kind)) {}

  void method(const std::string& name, std::vector<VARTYPE> params, VARTYPE result, Handler h,
              std::size_t optional = 0) {
    Table().Method(name, nextId_++, std::move(params), result, wrap(name, result, std::move(h)), optional);
  }
  void property(const std::string& name, std::vector<VARTYPE> params, VARTYPE type, Handler h) {
    Table().Property(name, nextId_++, std::move(params), type, wrap(name, type, std::move(h)));
  }

private:
  Handler wrap(const std::string& name, VARTYPE result, Handler h) {
    const std::string full = kind_ + "." + name;
    return [full, name, result, h = std::move(h)](const Args& args) -> Variant {
      logLine(full);
      const std::string fault = faultOf(name);
      if (fault == "false")
        return emptyResult(result, false);
      if (fault == "null")
        return emptyResult(result, true);
      if (fault == "error")
        fail("injected fault in " + name);
      try {
        return h(args);
      } catch (const DispatchException&) {
        throw;
      } catch (const OleException&) {
        throw;
      } catch (const std::exception& e) {
        fail(name + ": " + e.what());
      }
    };
  }

  std::string kind_;
  DISPID nextId_ = 1;
};

Variant obj(DispatchRef ref) { return Variant::Dispatch(std::move(ref)); }
Variant none() { return Variant::Dispatch(DispatchRef()); }

Variant array2(std::vector<double> values, std::uint32_t fast, std::uint32_t slow) {
  DoubleArray a;
  a.bounds = {{0, fast}, {0, slow}};
  a.values = std::move(values);
  return Variant::Array(std::move(a));
}

// ---------------------------------------------------------------- elements

// Members every element of the model tree answers.
class ElementObject : public HbxObject {
public:
  ElementObject(std::string kind, std::string name, int elementId)
      : HbxObject(std::move(kind)), name_(std::move(name)), elementId_(elementId) {
    property("Name", {}, VT_BSTR, [this](const Args&) { return Variant::String(name_); });
    property("ElementID", {}, VT_I4, [this](const Args&) { return Variant::I4(elementId_); });
    property("ID", {}, VT_I4, [this](const Args&) { return Variant::I4(elementId_); });
  }
  const std::string& name() const { return name_; }

protected:
  std::string name_;
  int elementId_;
};

// A child element of a model (SEA network, HSEA data, user-defined elements, ...);
// detached when it is a duplicate not yet added to a model.
class ChildObject : public ElementObject {
public:
  explicit ChildObject(ModelChild child) : ElementObject("Element", child.name, child.id), child_(std::move(child)) {
    property("ChildCount", {}, VT_I4, [](const Args&) { return Variant::I4(0); });
    property("Child", {VT_I4}, VT_DISPATCH, [](const Args&) { return none(); });
    method("Duplicate", {}, VT_DISPATCH, [this](const Args&) { return obj(MakeDispatch<ChildObject>(child_)); });
    method("AddChild", {VT_DISPATCH}, VT_BOOL, [](const Args&) { return Variant::Bool(false); });
  }
  const ModelChild& child() const { return child_; }

private:
  ModelChild child_;
};

class CollectionObject : public HbxObject {
public:
  explicit CollectionObject(std::vector<std::string> items) : HbxObject("Collection"), items_(std::move(items)) {
    property("Count", {}, VT_I4, [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(items_.size())); });
    property("Item", {VT_I4}, VT_BSTR, [this](const Args& a) {
      const auto i = a[0].i4();
      if (i < 0 || i >= static_cast<std::int32_t>(items_.size()))
        fail("no item " + std::to_string(i) + " (the collection holds " + std::to_string(items_.size()) + ")");
      return Variant::String(items_[static_cast<std::size_t>(i)]);
    });
  }

private:
  std::vector<std::string> items_;
};

// ---------------------------------------------------------------- functions

// A function of frequency with named columns: vector functions, CLF functions, a
// cavity's power contributions, a single SPL curve. Values band after band.
class FuncObject : public ElementObject {
public:
  using Writer = std::function<void(int band, int column, double value)>;

  FuncObject(std::string name, std::vector<double> axis, std::vector<std::string> columns, std::vector<double> values,
             Writer writer = {})
      : ElementObject("Function", std::move(name), 36), axis_(std::move(axis)), columns_(std::move(columns)),
        values_(std::move(values)), writer_(std::move(writer)) {
    property("ChildCount", {}, VT_I4, [](const Args&) { return Variant::I4(0); });
    property("DataCount", {}, VT_I4, [this](const Args&) { return Variant::I4(bands()); });
    property("DataIndex", {VT_I4}, VT_R8, [this](const Args& a) { return Variant::R8(axis_[band(a[0])]); });
    property("DataIndexes", {}, VT_ARRAY_R8, [this](const Args&) { return Variant::Array(axis_); });
    property("ColumnCount", {}, VT_I4, [this](const Args&) { return Variant::I4(cols()); });
    property("ColumnName", {VT_I4}, VT_BSTR, [this](const Args& a) { return Variant::String(columns_[column(a[0])]); });
    property("ColumnIndex", {VT_BSTR}, VT_I4, [this](const Args& a) { return Variant::I4(indexOf(a[0].str())); });
    property("ShellCount", {}, VT_I4, [this](const Args&) { return Variant::I4(cols()); });
    property("Shell", {VT_I4}, VT_BSTR, [this](const Args& a) { return Variant::String(columns_[column(a[0])]); });
    // "Value"(band, column) of a function; (band, shell, flag) of power contributions.
    method("Value", {VT_I4, VT_I4, VT_I2}, VT_R8,
           [this](const Args& a) { return Variant::R8(values_[band(a[0]) * columns_.size() + column(a[1])]); }, 1);
    method("SetValue", {VT_I4, VT_I4, VT_R8}, VT_BOOL, [this](const Args& a) {
      const std::size_t b = band(a[0]), c = column(a[1]);
      if (!writer_ || !std::isfinite(a[2].r8()))
        return Variant::Bool(false);
      try {
        writer_(static_cast<int>(b), static_cast<int>(c), a[2].r8());
      } catch (const HbxError&) {
        return Variant::Bool(false); // a value the model does not take (negative CLF)
      }
      values_[b * columns_.size() + c] = a[2].r8();
      return Variant::Bool(true);
    });
    property("BandValues", {VT_I4}, VT_ARRAY_R8, [this](const Args& a) {
      const std::size_t b = band(a[0]);
      return Variant::Array(std::vector<double>(values_.begin() + static_cast<std::ptrdiff_t>(b * columns_.size()),
                                                values_.begin() + static_cast<std::ptrdiff_t>((b + 1) * columns_.size())));
    });
    property("Values", {}, VT_ARRAY_R8, [this](const Args&) {
      return array2(values_, static_cast<std::uint32_t>(columns_.size()), static_cast<std::uint32_t>(axis_.size()));
    });
  }

private:
  std::int32_t bands() const { return static_cast<std::int32_t>(axis_.size()); }
  std::int32_t cols() const { return static_cast<std::int32_t>(columns_.size()); }
  std::size_t band(const Variant& v) const {
    const auto b = v.i4();
    if (b < 0 || b >= bands())
      fail("function \"" + name_ + "\" has no band " + std::to_string(b));
    return static_cast<std::size_t>(b);
  }
  std::size_t column(const Variant& v) const {
    const auto c = v.i4();
    if (c < 0 || c >= cols())
      fail("function \"" + name_ + "\" has no column " + std::to_string(c));
    return static_cast<std::size_t>(c);
  }
  std::int32_t indexOf(const std::string& name) const {
    auto it = std::find(columns_.begin(), columns_.end(), name);
    return it == columns_.end() ? -1 : static_cast<std::int32_t>(it - columns_.begin());
  }

  std::vector<double> axis_;
  std::vector<std::string> columns_;
  std::vector<double> values_;
  Writer writer_;
};

// The loss-factor matrix of a model: per band, rows and columns over the table.
class MatrixObject : public ElementObject {
public:
  MatrixObject(std::shared_ptr<ServerState> state, int model)
      : ElementObject("Matrix", "Eta Matrix", 37), state_(std::move(state)), model_(model) {
    property("ChildCount", {}, VT_I4, [](const Args&) { return Variant::I4(0); });
    property("DataCount", {}, VT_I4, [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(axis().size())); });
    property("DataIndex", {VT_I4}, VT_R8, [this](const Args& a) { return Variant::R8(axis()[band(a[0])]); });
    property("DataIndexes", {}, VT_ARRAY_R8, [this](const Args&) { return Variant::Array(axis()); });
    property("RowCount", {}, VT_I4, [this](const Args&) { return Variant::I4(size()); });
    property("ColumnCount", {}, VT_I4, [this](const Args&) { return Variant::I4(size()); });
    property("RowName", {VT_I4}, VT_BSTR, [this](const Args& a) { return Variant::String(table()[entry(a[0])]); });
    property("ColumnName", {VT_I4}, VT_BSTR, [this](const Args& a) { return Variant::String(table()[entry(a[0])]); });
    property("Value", {VT_I4, VT_I4, VT_I4}, VT_R8, [this](const Args& a) {
      const BandNetwork& b = state_->doc.band(model_, static_cast<int>(band(a[0])));
      return Variant::R8(b.eta[entry(a[1]) * table().size() + entry(a[2])]);
    });
    method("SetValue", {VT_I4, VT_I4, VT_I4, VT_R8}, VT_BOOL, [this](const Args& a) {
      if (!std::isfinite(a[3].r8()))
        return Variant::Bool(false);
      state_->doc.setEta(model_, static_cast<int>(band(a[0])), table()[entry(a[1])], table()[entry(a[2])], a[3].r8());
      return Variant::Bool(true);
    });
    property("BandValues", {VT_I4}, VT_ARRAY_R8, [this](const Args& a) {
      const BandNetwork& b = state_->doc.band(model_, static_cast<int>(band(a[0])));
      return array2(b.eta, static_cast<std::uint32_t>(size()), static_cast<std::uint32_t>(size()));
    });
  }

private:
  const std::vector<double>& axis() const { return state_->doc.model(model_).frequencies; }
  const std::vector<std::string>& table() const { return state_->doc.network(model_).table(); }
  std::int32_t size() const { return static_cast<std::int32_t>(table().size()); }
  std::size_t band(const Variant& v) const {
    const auto b = v.i4();
    if (b < 0 || b >= static_cast<std::int32_t>(axis().size()))
      fail("the loss-factor matrix has no band " + std::to_string(b));
    return static_cast<std::size_t>(b);
  }
  std::size_t entry(const Variant& v) const {
    const auto i = v.i4();
    if (i < 0 || i >= size())
      fail("the loss-factor matrix has no row or column " + std::to_string(i));
    return static_cast<std::size_t>(i);
  }
  std::shared_ptr<ServerState> state_;
  int model_;
};

// ---------------------------------------------------------------- model helpers

struct ModelRef {
  std::shared_ptr<ServerState> state;
  int index;
  HbxDocument& doc() const { return state->doc; }
  const Model& model() const { return state->doc.model(index); }
  const SeaNetwork& net() const { return state->doc.network(index); }
  const BandNetwork& band(std::size_t b) const { return state->doc.band(index, static_cast<int>(b)); }
  std::size_t bands() const { return model().bandCount(); }

  // The table entry of a subsystem named with or without its wave sign.
  int entry(const std::string& name) const {
    int i = net().indexOf(name);
    if (i < 0)
      i = net().plateEntry(naming::removeWaveSign(name));
    if (i < 0)
      i = net().cavityEntry(naming::removeWaveSign(name));
    return i;
  }
  int needEntry(const std::string& name) const {
    const int i = entry(name);
    if (i < 0)
      fail("no subsystem \"" + name + "\" in model \"" + model().name + "\"");
    return i;
  }
  int needCavity(const std::string& name) const {
    const int i = net().cavityEntry(naming::removeWaveSign(name));
    if (i < 0)
      fail("no cavity \"" + name + "\" in model \"" + model().name + "\"");
    return i;
  }
  const Plate& needPlate(const std::string& name) const {
    const Plate* p = model().findPlate(naming::removeWaveSign(name));
    if (!p)
      fail("no plate \"" + name + "\" in model \"" + model().name + "\"");
    return *p;
  }

  // A function over the model's bands whose value at (band, column) comes from `value`.
  DispatchRef function(const std::string& name, const std::vector<std::string>& columns,
                       const std::function<double(std::size_t band, std::size_t column)>& value,
                       FuncObject::Writer writer = {}) const {
    std::vector<double> values;
    for (std::size_t b = 0; b < bands(); ++b)
      for (std::size_t c = 0; c < columns.size(); ++c)
        values.push_back(value(b, c));
    return MakeDispatch<FuncObject>(name, model().frequencies, columns, std::move(values), std::move(writer));
  }

  // Per face of a cavity: a value of its face term, columns "<plate>-F".
  DispatchRef faceFunction(const std::string& name, const std::string& cavity,
                           const std::function<double(const BandNetwork::FaceTerm&)>& value) const {
    const int c = needCavity(cavity);
    std::vector<std::string> columns;
    auto faces = band(0).cavityFaces.find(c);
    if (faces != band(0).cavityFaces.end())
      for (const auto& t : faces->second)
        columns.push_back(naming::plateTableName(t.plate));
    return function(name, columns, [&](std::size_t b, std::size_t k) {
      return value(this->band(b).cavityFaces.at(c)[k]);
    });
  }
};

class TrimDbObject;
class ResultObject;
DispatchRef makeTrimDb(const ModelRef& m);
DispatchRef makeSeaData(const ModelRef& m, bool hsea);

// ---------------------------------------------------------------- trims and leaks

class LeakObject : public ElementObject {
public:
  explicit LeakObject(const Leak& leak) : ElementObject("Leak", leak.name, 60), leak_(leak) {
    property("Type", {}, VT_I4, [this](const Args&) { return Variant::I4(leak_.type); });
    property("Length", {}, VT_R8, [this](const Args&) { return Variant::R8(leak_.length); });
    property("Depth", {}, VT_R8, [this](const Args&) { return Variant::R8(leak_.depth); });
    property("Width", {}, VT_R8, [this](const Args&) { return Variant::R8(leak_.widthAt(0)); });
    property("FlowResistance", {}, VT_R8, [this](const Args&) { return Variant::R8(leak_.flowResistance); });
    property("Area", {}, VT_R8, [this](const Args&) { return Variant::R8(leak_.area); });
    property("IsWidthFreqFunc", {}, VT_BOOL, [this](const Args&) { return Variant::Bool(leak_.widthPerBand); });
    method("GetWidth", {VT_I4}, VT_R8, [this](const Args& a) {
      const auto b = a[0].i4();
      if (leak_.widthPerBand && (b < 0 || b >= static_cast<std::int32_t>(leak_.widths.size())))
        fail("leak \"" + leak_.name + "\" has no width at band " + std::to_string(b));
      return Variant::R8(leak_.widthAt(static_cast<std::size_t>(leak_.widthPerBand ? b : 0)));
    });
  }

private:
  Leak leak_;
};

class TrimObject : public ElementObject {
public:
  explicit TrimObject(const Trim& trim) : ElementObject("Trim", trim.plate, 61), trim_(trim) {
    property("LeakCount", {}, VT_I4, [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(trim_.leaks.size())); });
    property("Leak", {VT_I4}, VT_DISPATCH, [this](const Args& a) {
      const auto i = a[0].i4();
      if (i < 0 || i >= static_cast<std::int32_t>(trim_.leaks.size()))
        return none();
      return obj(MakeDispatch<LeakObject>(trim_.leaks[static_cast<std::size_t>(i)]));
    });
    property("ChildCount", {}, VT_I4, [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(trim_.leaks.size())); });
  }

private:
  Trim trim_;
};

class TrimDbObject : public ElementObject {
public:
  explicit TrimDbObject(ModelRef m) : ElementObject("TrimDatabase", "Trim Database", 62), m_(std::move(m)) {
    property("Trims", {VT_BSTR}, VT_DISPATCH, [this](const Args& a) {
      const Trim* t = m_.model().findTrim(a[0].str());
      return t ? obj(MakeDispatch<TrimObject>(*t)) : none();
    });
    property("PartsGroupCount", {}, VT_I4,
             [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(m_.model().partsGroups.size())); });
    property("PartsGroupNo", {VT_I4}, VT_BSTR, [this](const Args& a) { return Variant::String(group(a[0]).no); });
    property("PartsGroupName", {VT_I4}, VT_BSTR, [this](const Args& a) { return Variant::String(group(a[0]).name); });
    property("PartsGroupPlateList", {VT_I4}, VT_DISPATCH,
             [this](const Args& a) { return obj(MakeDispatch<CollectionObject>(group(a[0]).plates)); });
    property("PartsGroupFrontCavityList", {VT_I4}, VT_DISPATCH,
             [this](const Args& a) { return obj(MakeDispatch<CollectionObject>(group(a[0]).frontCavities)); });
    property("ChildCount", {}, VT_I4,
             [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(m_.model().trims.size())); });
  }

private:
  const PartsGroup& group(const Variant& v) const {
    const auto i = v.i4();
    const auto& groups = m_.model().partsGroups;
    if (i < 0 || i >= static_cast<std::int32_t>(groups.size()))
      fail("no parts group " + std::to_string(i) + " in model \"" + m_.model().name + "\"");
    return groups[static_cast<std::size_t>(i)];
  }
  ModelRef m_;
};

DispatchRef makeTrimDb(const ModelRef& m) { return MakeDispatch<TrimDbObject>(m); }

// ---------------------------------------------------------------- global CLFs

class GlobalClfObject : public ElementObject {
public:
  explicit GlobalClfObject(ModelRef m) : ElementObject("GlobalClfData", "Global CLFs", 49), m_(std::move(m)) {
    method("GetClfData", {VT_BSTR, VT_BSTR, VT_BSTR}, VT_DISPATCH,
           [this](const Args& a) { return find(a[0].str(), a[1].str(), a[2].IsMissing() ? std::string() : a[2].str()); }, 1);
    property("ChildCount", {}, VT_I4,
             [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(m_.model().junctions.size())); });
  }

private:
  // The CLF between two subsystems, searched in the named group, then the top level,
  // the common group and any other group; oriented from -> to.
  Variant find(const std::string& from, const std::string& to, const std::string& group) {
    const std::string f = naming::removeWaveSign(from), t = naming::removeWaveSign(to);
    const std::string g = naming::removeWaveSign(group);
    const auto& js = m_.model().junctions;
    int found = -1;
    bool reversed = false;
    for (const std::string& wanted : {g, std::string(), std::string(shared::kCommonGroupName), std::string("*")}) {
      if (found >= 0)
        break;
      for (std::size_t k = 0; k < js.size() && found < 0; ++k) {
        if (wanted != "*" && naming::removeWaveSign(js[k].group) != wanted)
          continue;
        if (js[k].a == f && js[k].b == t)
          found = static_cast<int>(k);
        else if (js[k].a == t && js[k].b == f) {
          found = static_cast<int>(k);
          reversed = true;
        }
      }
    }
    if (found < 0)
      return none();
    const Junction j = js[static_cast<std::size_t>(found)];
    const std::string a = naming::plateTableName(j.a), b = naming::plateTableName(j.b);
    const std::vector<std::string> columns = reversed ? std::vector<std::string>{b, a} : std::vector<std::string>{a, b};
    const std::size_t k = static_cast<std::size_t>(found);
    auto value = [this, k, reversed](std::size_t band, std::size_t column) {
      const shared::ClfValue& v = m_.band(band).globalClfs[k].value;
      return (column == 0) != reversed ? v.etaAB : v.etaBA;
    };
    ModelRef m = m_;
    auto writer = [m, j, a, b, reversed](int band, int column, double value) {
      m.doc().setGlobalClf(m.index, j.group, a, b, band, (column == 0) != reversed ? 0 : 1, value);
    };
    return obj(m_.function(a + " / " + b, columns, value, writer));
  }
  ModelRef m_;
};

// ---------------------------------------------------------------- SEA data

// The band definition and subsystem table every SEA data object answers
// (ASEA and HSEA data, a solve's result data).
class SeaTableObject : public ElementObject {
protected:
  SeaTableObject(std::string kind, std::string name, int id, ModelRef m, bool hsea)
      : ElementObject(std::move(kind), std::move(name), id), m_(std::move(m)), hsea_(hsea) {
    property("DomainType", {}, VT_I4, [this](const Args&) { return Variant::I4(m_.model().domainType); });
    property("FirstFrequency", {}, VT_R8, [this](const Args&) { return Variant::R8(m_.model().frequencies.front()); });
    property("LastFrequency", {}, VT_R8, [this](const Args&) { return Variant::R8(m_.model().frequencies.back()); });
    property("FrequencyCount", {}, VT_I4,
             [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(m_.bands())); });
    property("Frequencies", {}, VT_ARRAY_R8, [this](const Args&) { return Variant::Array(m_.model().frequencies); });
    property("SubsystemCount", {}, VT_I4, [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(table().size())); });
    property("Subsystem", {VT_I4}, VT_BSTR, [this](const Args& a) {
      const auto i = a[0].i4();
      const auto t = table();
      if (i < 0 || i >= static_cast<std::int32_t>(t.size()))
        fail("no subsystem " + std::to_string(i) + " in the SEA data of model \"" + m_.model().name + "\"");
      return Variant::String(t[static_cast<std::size_t>(i)]);
    });
  }

  std::vector<std::string> table() const { return hsea_ ? m_.net().table() : m_.model().subsystemNames(); }

  ModelRef m_;
  bool hsea_;
};

class SeaDataObject : public SeaTableObject {
public:
  SeaDataObject(ModelRef m, bool hsea)
      : SeaTableObject(hsea ? "HSEAData" : "ASEAData", hsea ? "HSEA Data" : "ASEA Data", hsea ? 48 : 47, std::move(m),
                       hsea) {
    property("ChildCount", {}, VT_I4, [](const Args&) { return Variant::I4(0); });
    method("GetConnectionType", {VT_BSTR, VT_BSTR, VT_I4}, VT_I4, [this](const Args& a) {
      const std::string x = naming::removeWaveSign(a[0].str()), y = naming::removeWaveSign(a[1].str());
      for (const Junction& j : m_.model().junctions)
        if ((j.a == x && j.b == y) || (j.a == y && j.b == x))
          return Variant::I4(j.oneWay ? 2 : 1);
      return Variant::I4(0);
    });
    method("GetTDlfArray", {VT_BSTR}, VT_VARIANT, [this](const Args& a) {
      const auto i = static_cast<std::size_t>(m_.needEntry(a[0].str()));
      const std::size_t n = m_.net().size();
      std::vector<double> v;
      for (std::size_t b = 0; b < m_.bands(); ++b)
        v.push_back(m_.band(b).eta[i * n + i] / m_.band(b).modalDensity[i]);
      return Variant::Array(v);
    });
    method("GetIDlfArray", {VT_BSTR}, VT_VARIANT, [this](const Args& a) {
      const auto i = static_cast<std::size_t>(m_.needEntry(a[0].str()));
      std::vector<double> v;
      for (std::size_t b = 0; b < m_.bands(); ++b)
        v.push_back(m_.band(b).internalLoss[i]);
      return Variant::Array(v);
    });
    property("EtaMatrixData", {}, VT_DISPATCH, [this](const Args&) { return obj(MakeDispatch<MatrixObject>(m_.state, m_.index)); });
    property("ModalDensityData", {}, VT_DISPATCH, [this](const Args&) {
      return obj(m_.function("Modal Density", m_.net().table(),
                             [this](std::size_t b, std::size_t c) { return m_.band(b).modalDensity[c]; }));
    });
    method("Clear1WModalEnergyData", {}, VT_EMPTY, [this](const Args&) {
      m_.doc().clearResults(m_.index);
      return Variant();
    });
    property("CavityIDlfData", {VT_BSTR}, VT_DISPATCH, [this](const Args& a) {
      const int c = m_.needCavity(a[0].str());
      std::vector<std::string> plates;
      auto faces = m_.band(0).cavityFaces.find(c);
      if (faces != m_.band(0).cavityFaces.end())
        for (const auto& t : faces->second)
          plates.push_back(t.plate);
      return obj(m_.function(a[0].str() + " IDLF", plates, [this, c](std::size_t b, std::size_t k) {
        return m_.band(b).cavityFaces.at(c)[k].lossFactor;
      }));
    });
    property("TrimDatabase", {}, VT_DISPATCH, [this](const Args&) { return obj(makeTrimDb(m_)); });
    property("GlobalClfData", {}, VT_DISPATCH, [this](const Args&) { return obj(MakeDispatch<GlobalClfObject>(m_)); });
  }
};

DispatchRef makeSeaData(const ModelRef& m, bool hsea) { return MakeDispatch<SeaDataObject>(m, hsea); }

// ---------------------------------------------------------------- results

class ResultObject : public SeaTableObject {
public:
  ResultObject(ModelRef m, SolveResult result)
      : SeaTableObject("ResultData", result.inputPower, 63, std::move(m), true), r_(std::move(result)) {
    method("InputPower", {}, VT_DISPATCH, [this](const Args&) {
      const InputPower* p = m_.doc().project().findInputPower(r_.inputPower);
      if (!p)
        return none();
      // The power balance's right-hand side P / omega per source (the loss-factor
      // matrix carries no omega), over the loss-factor table's names.
      std::vector<std::string> columns;
      std::vector<const BandValues*> watts;
      for (const auto& [name, w] : p->watts) {
        const int i = m_.entry(name);
        if (i < 0)
          continue;
        columns.push_back(m_.net().table()[static_cast<std::size_t>(i)]);
        watts.push_back(&w);
      }
      return obj(m_.function(r_.inputPower, columns, [&](std::size_t b, std::size_t c) {
        return powerToRightHandSide((*watts[c])[b], m_.model().frequencies[b]);
      }));
    });
    method("CalcSPL", {VT_BSTR}, VT_DISPATCH, [this](const Args& a) {
      const int c = m_.net().cavityEntry(naming::removeWaveSign(a[0].str()));
      if (c < 0)
        return none();
      const Cavity& cav = *m_.model().findCavity(naming::removeWaveSign(a[0].str()));
      const auto i = static_cast<std::size_t>(c);
      return obj(m_.function(a[0].str(), {a[0].str()}, [&](std::size_t b, std::size_t) {
        return soundPressureLevel(m_.band(b).modalDensity[i], r_.modalEnergy[b][i], cav.volume);
      }));
    });
    method("CalcCavityPowerContribution", {VT_BSTR}, VT_DISPATCH, [this](const Args& a) {
      const std::string cav = naming::removeWaveSign(a[0].str());
      if (m_.net().cavityEntry(cav) < 0)
        return none();
      const PowerContribution pc = cavityPowerContribution(m_.net(), r_, cav);
      return obj(m_.function(a[0].str(), pc.shells, [&](std::size_t b, std::size_t s) { return pc.watts[b][s]; }));
    });
  }

private:
  SolveResult r_;
};

// ---------------------------------------------------------------- model

class ModelObject : public ElementObject {
public:
  explicit ModelObject(ModelRef m) : ElementObject("ModelProject", m.model().name, 50), m_(std::move(m)) {
    property("ChildCount", {}, VT_I4,
             [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(m_.model().children.size())); });
    property("Child", {VT_I4}, VT_DISPATCH, [this](const Args& a) {
      const auto i = a[0].i4();
      const auto& children = m_.model().children;
      if (i < 0 || i >= static_cast<std::int32_t>(children.size()))
        return none();
      return obj(MakeDispatch<ChildObject>(children[static_cast<std::size_t>(i)]));
    });
    method("Remove", {VT_I4, VT_BOOL}, VT_BOOL, [this](const Args& a) {
      m_.doc().removeChild(m_.index, a[0].i4());
      return Variant::Bool(true);
    }, 1);
    method("Duplicate", {}, VT_DISPATCH, [](const Args&) { return none(); });
    method("AddChild", {VT_DISPATCH}, VT_BOOL, [this](const Args& a) {
      auto* child = dynamic_cast<ChildObject*>(a[0].dispatch().get());
      if (!child)
        return Variant::Bool(false);
      m_.doc().addChild(m_.index, child->child());
      return Variant::Bool(true);
    });
    property("ASEAData", {}, VT_DISPATCH, [this](const Args&) { return obj(makeSeaData(m_, false)); });
    property("HSEAData", {}, VT_DISPATCH, [this](const Args&) { return obj(makeSeaData(m_, true)); });
    property("TrimDatabase", {}, VT_DISPATCH, [this](const Args&) { return obj(makeTrimDb(m_)); });
    property("Subsystems", {}, VT_DISPATCH,
             [this](const Args&) { return obj(MakeDispatch<CollectionObject>(m_.model().subsystemNames())); });
    method("GetSubsystemType", {VT_BSTR}, VT_I4, [this](const Args& a) {
      const std::string n = naming::removeWaveSign(a[0].str());
      const Model& md = m_.model();
      if (md.findPlate(n))
        return Variant::I4(kPlateType);
      if (md.findCavity(n))
        return Variant::I4(kCavityType);
      for (const Beam& b : md.beams)
        if (b.name == n)
          return Variant::I4(kBeamType);
      fail("no subsystem \"" + a[0].str() + "\" in model \"" + md.name + "\"");
    });
    method("GetPlateMass", {VT_BSTR}, VT_R8, [this](const Args& a) {
      const Plate& p = m_.needPlate(a[0].str());
      return Variant::R8(m_.model().findMaterial(p.material)->density * p.thickness * p.area);
    });
    method("GetPlateArea", {VT_BSTR}, VT_R8, [this](const Args& a) { return Variant::R8(m_.needPlate(a[0].str()).area); });
    method("GetCavityVolume", {VT_BSTR}, VT_R8, [this](const Args& a) { return Variant::R8(cavity(a[0]).volume); });
    method("GetCavitySurfaceArea", {VT_BSTR}, VT_R8, [this](const Args& a) { return Variant::R8(cavity(a[0]).surfaceArea); });
    method("Solve", {VT_BSTR, VT_I4, VT_BOOL, VT_BOOL, VT_BOOL}, VT_DISPATCH, [this](const Args& a) {
      return obj(MakeDispatch<ResultObject>(m_, m_.doc().solve(m_.index, a[0].str())));
    }, 4);
    method("GetResultData", {VT_BSTR, VT_I4}, VT_DISPATCH, [this](const Args& a) {
      const SolveResult* r = m_.doc().result(m_.index, a[0].str());
      return r ? obj(MakeDispatch<ResultObject>(m_, *r)) : none();
    }, 1);
    method("GetMassLawCLFData", {VT_BSTR, VT_BSTR, VT_I4}, VT_DISPATCH,
           [this](const Args& a) { return pairClf(a[0].str(), a[1].str(), false); }, 1);
    method("GetLeakCLFData", {VT_BSTR, VT_BSTR, VT_I4}, VT_DISPATCH,
           [this](const Args& a) { return pairClf(a[0].str(), a[1].str(), true); }, 1);
    method("ApplyUserDefinedData", {VT_BSTR, VT_I4}, VT_BOOL, [this](const Args& a) {
      for (const ModelChild& c : m_.model().children)
        if (c.name == a[0].str() && (c.id == 58 || c.id == 59))
          return Variant::Bool(true);
      return Variant::Bool(false);
    }, 1);
    method("GetCavityACData", {VT_BSTR, VT_I2}, VT_DISPATCH, [this](const Args& a) {
      return obj(m_.faceFunction(a[0].str() + " AC", a[0].str(), [](const BandNetwork::FaceTerm& t) { return t.absorption; }));
    }, 1);
    method("GetCavityILData", {VT_BSTR, VT_I2}, VT_DISPATCH, [this](const Args& a) {
      return obj(m_.faceFunction(a[0].str() + " IL", a[0].str(), [](const BandNetwork::FaceTerm& t) { return t.insertionLoss; }));
    }, 1);
    method("GetCavityTLData", {VT_BSTR, VT_I2, VT_I2}, VT_DISPATCH, [this](const Args& a) {
      return obj(m_.faceFunction(a[0].str() + " TL", a[0].str(), [](const BandNetwork::FaceTerm& t) { return t.transmissionLoss; }));
    }, 2);
  }

private:
  const Cavity& cavity(const Variant& v) const {
    const Cavity* c = m_.model().findCavity(naming::removeWaveSign(v.str()));
    if (!c)
      fail("no cavity \"" + v.str() + "\" in model \"" + m_.model().name + "\"");
    return *c;
  }
  // The CLFs from cavity A to cavity B per element, or no object without any.
  Variant pairClf(const std::string& a, const std::string& b, bool leaks) {
    const int ia = m_.needCavity(a), ib = m_.needCavity(b);
    std::vector<std::string> columns;
    for (const auto& [label, eta] : cavityPairClfs(m_.band(0), ia, ib, leaks))
      columns.push_back(label);
    if (columns.empty())
      return none();
    return obj(m_.function(a + " -> " + b, columns, [&](std::size_t band, std::size_t c) {
      for (const auto& [label, eta] : cavityPairClfs(m_.band(band), ia, ib, leaks))
        if (label == columns[c])
          return eta;
      return 0.0;
    }));
  }
  ModelRef m_;
};

// ---------------------------------------------------------------- project file

class ProjectObject : public HbxObject {
public:
  explicit ProjectObject(std::shared_ptr<ServerState> state) : HbxObject("ProjectFile"), state_(std::move(state)) {
    method("Save", {}, VT_BOOL, [this](const Args&) {
      doc().save();
      return Variant::Bool(true);
    });
    method("SaveAs", {VT_BSTR}, VT_BOOL, [this](const Args& a) {
      doc().saveAs(a[0].str());
      return Variant::Bool(true);
    });
    property("FilePathName", {}, VT_BSTR, [this](const Args&) { return Variant::String(doc().path()); });
    property("ModelProjectCount", {}, VT_I4, [this](const Args&) { return Variant::I4(doc().modelCount()); });
    method("ModelProject", {VT_I4}, VT_DISPATCH, [this](const Args& a) {
      const auto i = a[0].i4();
      if (i < 0 || i >= doc().modelCount())
        return none();
      return obj(MakeDispatch<ModelObject>(ModelRef{state_, i}));
    });
    method("RemoveModelProject", {VT_I4}, VT_BOOL, [this](const Args& a) {
      doc().removeModel(a[0].i4());
      return Variant::Bool(true);
    });
    method("CopyModelProject", {VT_I4, VT_BSTR, VT_BOOL}, VT_DISPATCH, [this](const Args& a) {
      const int index = doc().copyModel(a[0].i4(), a[1].str());
      return obj(MakeDispatch<ModelObject>(ModelRef{state_, index}));
    }, 1);
    method("ImportInputPowerFile", {VT_BSTR, VT_I4, VT_BOOL}, VT_BSTR,
           [this](const Args& a) { return Variant::String(doc().importInputPower(a[0].str())); }, 2);
    method("GetDefaultTargetSubsystem", {VT_I4}, VT_BSTR,
           [this](const Args& a) { return Variant::String(doc().defaultTarget(a[0].i4())); }, 1);
    // An export that cannot be written answers FALSE (the client then has no
    // model); an unknown model is an error.
    method("ExportASEAModel", {VT_I4, VT_BSTR}, VT_BOOL, [this](const Args& a) {
      doc().model(a[0].i4());
      return Variant::Bool(written([&] { doc().export3D(a[0].i4(), a[1].str()); }));
    });
    method("ExportHSEAModel", {VT_I4, VT_BSTR}, VT_BOOL, [this](const Args& a) {
      doc().model(a[0].i4());
      return Variant::Bool(written([&] { doc().exportHsea(a[0].i4(), a[1].str()); }));
    });
    method("IsInputSubsystem", {VT_BSTR}, VT_BOOL,
           [this](const Args& a) { return Variant::Bool(doc().isInputSubsystem(a[0].str())); });
    property("ModelFileType", {VT_I4}, VT_I4, [this](const Args& a) {
      const auto i = a[0].i4();
      return Variant::I4(i < 0 || i >= doc().modelCount() ? -1 : doc().model(i).fileType);
    });
  }

private:
  HbxDocument& doc() { return state_->doc; }
  static bool written(const std::function<void()>& write) {
    try {
      write();
      return true;
    } catch (const HbxError&) {
      throw;
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "hbx-server: %s\n", e.what());
      return false;
    }
  }
  std::shared_ptr<ServerState> state_;
};

// ---------------------------------------------------------------- application

class ApplicationObject : public HbxObject {
public:
  explicit ApplicationObject(std::shared_ptr<ServerState> state) : HbxObject("Application"), state_(std::move(state)) {
    property("Version", {}, VT_BSTR, [](const Args&) { return Variant::String(kVersion); });
    property("ProjectFile", {}, VT_DISPATCH, [this](const Args&) {
      return state_->doc.isOpen() ? obj(MakeDispatch<ProjectObject>(state_)) : none();
    });
    method("OpenProjectFile", {VT_BSTR}, VT_BOOL, [this](const Args& a) {
      try {
        state_->doc.open(a[0].str());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "hbx-server: %s\n", e.what());
        return Variant::Bool(false);
      }
      return Variant::Bool(true);
    });
    method("CloseProjectFile", {}, VT_EMPTY, [this](const Args&) {
      state_->doc.close();
      return Variant();
    });
    method("SetVisible", {VT_BOOL}, VT_EMPTY, [this](const Args& a) {
      state_->visible = a[0].boolValue() != 0;
      return Variant();
    });
    property("IsVisisble", {}, VT_BOOL, [this](const Args&) { return Variant::Bool(state_->visible); });
    property("IsVisible", {}, VT_BOOL, [this](const Args&) { return Variant::Bool(state_->visible); });
    method("CloseWindows", {}, VT_EMPTY, [](const Args&) { return Variant(); });
    method("GetProcessID", {}, VT_I4, [](const Args&) { return Variant::I4(static_cast<std::int32_t>(::getpid())); });
    // The server has no windows: its "window" is the process itself.
    property("Hwnd", {}, VT_I4, [](const Args&) { return Variant::I4(static_cast<std::int32_t>(::getpid())); });
    method("Quit", {}, VT_EMPTY, [](const Args&) {
      RequestServerExit();
      return Variant();
    });
  }

private:
  std::shared_ptr<ServerState> state_;
};

} // namespace

DispatchRef makeApplication(std::shared_ptr<ServerState> state) {
  return MakeDispatch<ApplicationObject>(std::move(state));
}

void setCallLog(const std::string& path) {
  Diagnostics& d = diagnostics();
  std::lock_guard<std::mutex> guard(d.lock);
  if (d.log >= 0)
    ::close(d.log);
  d.log = path.empty() ? -1 : sys::OpenAppendFile(path);
}

void setFaults(const std::string& list) {
  Diagnostics& d = diagnostics();
  std::lock_guard<std::mutex> guard(d.lock);
  d.faults.clear();
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t eq = item.find('=');
    if (eq != std::string::npos) {
      const std::string mode = lower(item.substr(eq + 1));
      if (mode == "false" || mode == "null" || mode == "error")
        d.faults[lower(item.substr(0, eq))] = mode;
    }
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
}

void configureDiagnosticsFromEnvironment() {
  if (const char* log = std::getenv("TRELVA_HBX_CALL_LOG"))
    setCallLog(log);
  if (const char* faults = std::getenv("TRELVA_HBX_FAULT"))
    setFaults(faults);
}

} // namespace hbx::server
