#include "platform/automation/Wire.h"

#include <cmath>
#include <limits>

#include "platform/system/Utf8.h"

namespace automation {

using nlohmann::json;

std::int64_t IntInRange(const json& v, std::int64_t lo, std::int64_t hi) {
  if (!v.is_number_integer()) throw WireError("integer value expected");
  // An unsigned CBOR integer above INT64_MAX would wrap in get<int64_t>.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    throw WireError("integer value out of range");
  const std::int64_t x = v.get<std::int64_t>();
  if (x < lo || x > hi) throw WireError("integer value out of range");
  return x;
}

std::int64_t RequireInt(const json& message, const char* key, std::int64_t lo, std::int64_t hi) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number_integer()) throw WireError(std::string("field '") + key + "' must be an integer");
  try {
    return IntInRange(*it, lo, hi);
  } catch (const WireError&) {
    throw WireError(std::string("field '") + key + "' out of range");
  }
}

const std::string& RequireString(const json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string()) throw WireError(std::string("field '") + key + "' must be a text");
  return it->get_ref<const std::string&>();
}

void RequireOnlyKeys(const json& message, std::initializer_list<const char*> keys) {
  for (auto it = message.begin(); it != message.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) throw WireError("unexpected field '" + it.key() + "'");
  }
}

namespace {

double Real(const json& v) {
  if (!v.is_number()) throw WireError("number expected");
  return v.get<double>();
}

}  // namespace

bool IsValidUtf8(std::string_view text) { return text::IsValidUtf8(text); }

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = text::Utf8SequenceLength(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

std::size_t ArrayValueCount(const Variant& v) { return v.vt() == VT_ARRAY_R8 ? v.array().values.size() : 0; }

std::size_t EncodedArrayBytes(const Variant& v) {
  if (v.vt() != VT_ARRAY_R8) return 0;
  std::size_t bytes = 0;
  for (double x : v.array().values) {
    // As the CBOR writer stores a double: half precision for NaN and
    // infinities, single when exact, else double.
    if (!std::isfinite(x)) bytes += 3;
    else if (std::fabs(x) <= std::numeric_limits<float>::max() && static_cast<double>(static_cast<float>(x)) == x)
      bytes += 5;
    else
      bytes += 9;
  }
  return bytes;
}

json EncodeVariant(const Variant& v, const HandleOf& handleOf) {
  json j = json::object();
  j["t"] = v.vt();
  switch (v.vt()) {
    case VT_EMPTY: case VT_NULL: break;
    case VT_I2: j["v"] = v.i2(); break;
    case VT_I4: j["v"] = v.i4(); break;
    case VT_R4: j["v"] = static_cast<double>(v.r4()); break;
    case VT_R8: j["v"] = v.r8(); break;
    case VT_BOOL: j["v"] = v.boolValue() != 0; break;
    case VT_ERROR: j["v"] = v.scode(); break;
    case VT_BSTR:
      if (v.IsNullString()) {
        j["v"] = nullptr;
      } else {
        if (!IsValidUtf8(v.str())) throw WireError("a text that is not valid UTF-8 cannot be sent");
        j["v"] = v.str();
      }
      break;
    case VT_DISPATCH: {
      if (!v.dispatch()) {
        j["v"] = nullptr;
        break;
      }
      const std::int64_t h = handleOf(v.dispatch());
      if (h <= 0) throw WireError("this object cannot be passed to the other side");
      j["v"] = h;
      break;
    }
    case VT_ARRAY_R8: {
      json bounds = json::array();
      for (const auto& b : v.array().bounds) bounds.push_back(json::array({b.lowerBound, b.count}));
      j["b"] = bounds;
      j["v"] = v.array().values;
      break;
    }
    default:
      throw WireError("type " + TypeName(v.vt()) + " cannot be sent");
  }
  return j;
}

Variant DecodeVariant(const json& j, const ObjectOf& objectOf) {
  if (!j.is_object()) throw WireError("tagged value expected");
  const auto vt = static_cast<VARTYPE>(IntInRange(j.contains("t") ? j["t"] : json(), 0, 0xFFFF));
  const bool hasValue = j.contains("v");
  const json& v = hasValue ? j["v"] : json();
  if (vt == VT_ARRAY_R8) RequireOnlyKeys(j, {"t", "v", "b"});
  else RequireOnlyKeys(j, {"t", "v"});
  if ((vt == VT_EMPTY || vt == VT_NULL) == hasValue) throw WireError("value presence does not fit the tag");
  switch (vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    case VT_I2: return Variant::I2(static_cast<std::int16_t>(IntInRange(v, INT16_MIN, INT16_MAX)));
    case VT_I4: return Variant::I4(static_cast<std::int32_t>(IntInRange(v, INT32_MIN, INT32_MAX)));
    case VT_R4: {
      const double d = Real(v);
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) throw WireError("R4 out of range");
      return Variant::R4(static_cast<float>(d));
    }
    case VT_R8: return Variant::R8(Real(v));
    case VT_BOOL:
      if (!v.is_boolean()) throw WireError("boolean expected");
      return Variant::Bool(v.get<bool>());
    case VT_ERROR: return Variant::Error(static_cast<HRESULT>(IntInRange(v, INT32_MIN, UINT32_MAX)));
    case VT_BSTR:
      if (v.is_null()) return Variant::NullString();
      if (!v.is_string()) throw WireError("text expected");
      return Variant::String(v.get<std::string>());
    case VT_DISPATCH:
      if (v.is_null()) return Variant::Dispatch(DispatchRef());
      return Variant::Dispatch(objectOf(IntInRange(v, 1, INT64_MAX)));
    case VT_ARRAY_R8: {
      const json& b = j.contains("b") ? j["b"] : json();
      if (!b.is_array() || b.empty() || b.size() > 8 || !v.is_array()) throw WireError("array bounds expected");
      DoubleArray a;
      std::uint64_t total = 1;
      for (const auto& d : b) {
        if (!d.is_array() || d.size() != 2) throw WireError("array bound must be [lower, count]");
        ArrayBound bound;
        bound.lowerBound = static_cast<std::int32_t>(IntInRange(d[0], INT32_MIN, INT32_MAX));
        bound.count = static_cast<std::uint32_t>(IntInRange(d[1], 0, UINT32_MAX));
        total *= bound.count;
        if (total > v.size()) throw WireError("array shorter than its bounds");
        a.bounds.push_back(bound);
      }
      if (total != v.size()) throw WireError("array length does not fit its bounds");
      a.values.reserve(v.size());
      for (const auto& x : v) a.values.push_back(Real(x));
      return Variant::Array(std::move(a));
    }
    default:
      throw WireError("unknown type tag " + std::to_string(vt));
  }
}

}  // namespace automation
