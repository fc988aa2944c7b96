#include "platform/automation/Variant.h"

#include <cctype>
#include <cstdlib>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/automation/OleException.h"
#include "platform/system/NumberText.h"

namespace automation {
namespace {

bool IsIntegerType(VARTYPE vt) { return vt == VT_I2 || vt == VT_I4 || vt == VT_BOOL; }

bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return i == a.size() && b[i] == 0;
}

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The numeric value of a variant as a double (the route of every numeric
// conversion).
HRESULT ToDouble(const Variant& in, double& out) {
  switch (in.vt()) {
    case VT_EMPTY: out = 0; return S_OK;
    case VT_I2: out = in.i2(); return S_OK;
    case VT_I4: out = in.i4(); return S_OK;
    case VT_BOOL: out = in.boolValue(); return S_OK;
    case VT_R4: out = in.r4(); return S_OK;
    case VT_R8: out = in.r8(); return S_OK;
    case VT_BSTR: return ParseDouble(in.str(), out);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Rounds half to even, as VariantChangeType does for integer targets, and
// checks the range.
HRESULT ToInteger(double v, double lo, double hi, std::int64_t& out) {
  if (std::isnan(v)) return DISP_E_OVERFLOW;
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(mode);
  if (r < lo || r > hi) return DISP_E_OVERFLOW;
  out = static_cast<std::int64_t>(r);
  return S_OK;
}

HRESULT ToInt(const Variant& in, double lo, double hi, std::int64_t& out) {
  if (IsIntegerType(in.vt()) || in.vt() == VT_EMPTY) {
    const std::int64_t v = in.vt() == VT_I2 ? in.i2()
                           : in.vt() == VT_I4 ? in.i4()
                           : in.vt() == VT_BOOL ? in.boolValue()
                                                : 0;
    if (v < lo || v > hi) return DISP_E_OVERFLOW;
    out = v;
    return S_OK;
  }
  if (in.vt() == VT_ERROR && hi >= std::numeric_limits<std::int32_t>::max()) {
    out = in.scode();
    return S_OK;
  }
  double d = 0;
  if (const HRESULT hr = ToDouble(in, d); FAILED(hr)) return hr;
  return ToInteger(d, lo, hi, out);
}

HRESULT ToBool(const Variant& in, bool& out) {
  if (in.vt() == VT_BSTR) {
    const std::string t = Trimmed(in.str());
    if (EqualsNoCase(t, "true")) { out = true; return S_OK; }
    if (EqualsNoCase(t, "false")) { out = false; return S_OK; }
  }
  double d = 0;
  if (const HRESULT hr = ToDouble(in, d); FAILED(hr)) return hr;
  out = d != 0;
  return S_OK;
}

HRESULT ToText(const Variant& in, std::string& out) {
  switch (in.vt()) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_I2: out = std::to_string(in.i2()); return S_OK;
    case VT_I4: out = std::to_string(in.i4()); return S_OK;
    // Without VARIANT_ALPHABOOL a boolean becomes its number.
    case VT_BOOL: out = std::to_string(in.boolValue()); return S_OK;
    case VT_R4: {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, in.r4());
      out.assign(buf, r.ptr);
      return S_OK;
    }
    case VT_R8: out = FormatDouble(in.r8()); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace

std::string FormatDouble(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

HRESULT ParseDouble(const std::string& text, double& out) noexcept {
  // A number too small for a double is its nearest value (0 or a subnormal),
  // as a strtod in the C locale gives it; one too large is an overflow;
  // "nan" and "inf" are not numbers here.
  constexpr text::NumberForm kVariantForm{.underflowToNearest = true};
  const text::NumberRead read = text::ReadNumber(text, kVariantForm);
  if (read.status == text::NumberStatus::Overflow) return DISP_E_OVERFLOW;
  if (read.status != text::NumberStatus::Number) return DISP_E_TYPEMISMATCH;
  out = read.value;
  return S_OK;
}

Variant Variant::Null() { Variant v; v.vt_ = VT_NULL; return v; }
Variant Variant::I2(std::int16_t x) { Variant v; v.vt_ = VT_I2; v.int_ = x; return v; }
Variant Variant::I4(std::int32_t x) { Variant v; v.vt_ = VT_I4; v.int_ = x; return v; }
Variant Variant::R4(float x) { Variant v; v.vt_ = VT_R4; v.real_ = x; return v; }
Variant Variant::R8(double x) { Variant v; v.vt_ = VT_R8; v.real_ = x; return v; }
Variant Variant::Bool(bool x) { Variant v; v.vt_ = VT_BOOL; v.int_ = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }
Variant Variant::String(std::string x) { Variant v; v.vt_ = VT_BSTR; v.str_ = std::move(x); return v; }
Variant Variant::NullString() { Variant v; v.vt_ = VT_BSTR; v.nullString_ = true; return v; }
Variant Variant::Dispatch(DispatchRef x) { Variant v; v.vt_ = VT_DISPATCH; v.obj_ = std::move(x); return v; }
Variant Variant::Error(HRESULT sc) { Variant v; v.vt_ = VT_ERROR; v.int_ = sc; return v; }
Variant Variant::Array(DoubleArray x) { Variant v; v.vt_ = VT_ARRAY_R8; v.array_ = std::move(x); return v; }
Variant Variant::Array(std::vector<double> values) {
  DoubleArray a;
  a.bounds.push_back(ArrayBound{0, static_cast<std::uint32_t>(values.size())});
  a.values = std::move(values);
  return Array(std::move(a));
}

namespace {
void Expect(VARTYPE have, VARTYPE want) {
  if (have != want) throw OleException(DISP_E_TYPEMISMATCH, "variant holds " + TypeName(have) + ", not " + TypeName(want));
}
}  // namespace

std::int16_t Variant::i2() const { Expect(vt_, VT_I2); return static_cast<std::int16_t>(int_); }
std::int32_t Variant::i4() const { Expect(vt_, VT_I4); return static_cast<std::int32_t>(int_); }
float Variant::r4() const { Expect(vt_, VT_R4); return static_cast<float>(real_); }
double Variant::r8() const { Expect(vt_, VT_R8); return real_; }
std::int16_t Variant::boolValue() const { Expect(vt_, VT_BOOL); return static_cast<std::int16_t>(int_); }
const std::string& Variant::str() const { Expect(vt_, VT_BSTR); return str_; }
const DispatchRef& Variant::dispatch() const { Expect(vt_, VT_DISPATCH); return obj_; }
HRESULT Variant::scode() const { Expect(vt_, VT_ERROR); return static_cast<HRESULT>(int_); }
const DoubleArray& Variant::array() const { Expect(vt_, VT_ARRAY_R8); return array_; }

Variant Variant::ChangeType(VARTYPE vt) const {
  Variant out;
  if (const HRESULT hr = VariantChangeType(out, *this, vt); FAILED(hr))
    throw OleException(hr, "cannot convert " + TypeName(vt_) + " to " + TypeName(vt));
  return out;
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.vt_ != b.vt_) return false;
  switch (a.vt_) {
    case VT_I2: case VT_I4: case VT_BOOL: case VT_ERROR: return a.int_ == b.int_;
    case VT_R4: case VT_R8: return a.real_ == b.real_;
    case VT_BSTR: return a.nullString_ == b.nullString_ && a.str_ == b.str_;
    case VT_DISPATCH: return a.obj_ == b.obj_;
    case VT_ARRAY_R8: return a.array_ == b.array_;
    default: return true;
  }
}

HRESULT VariantChangeType(Variant& out, const Variant& in, VARTYPE vt) noexcept {
  try {
    if (vt == VT_VARIANT || vt == in.vt()) {
      out = in;
      return S_OK;
    }
    if (in.vt() == VT_NULL) return DISP_E_TYPEMISMATCH;  // null converts to nothing else
    std::int64_t i = 0;
    HRESULT hr = S_OK;
    switch (vt) {
      case VT_EMPTY: out = Variant(); return S_OK;
      case VT_NULL:
        if (in.vt() != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out = Variant::Null();
        return S_OK;
      case VT_I2:
        hr = ToInt(in, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), i);
        if (SUCCEEDED(hr)) out = Variant::I2(static_cast<std::int16_t>(i));
        return hr;
      case VT_I4:
        hr = ToInt(in, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), i);
        if (SUCCEEDED(hr)) out = Variant::I4(static_cast<std::int32_t>(i));
        return hr;
      case VT_R4: {
        double d = 0;
        if (hr = ToDouble(in, d); FAILED(hr)) return hr;
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        out = Variant::R4(static_cast<float>(d));
        return S_OK;
      }
      case VT_R8: {
        double d = 0;
        if (hr = ToDouble(in, d); FAILED(hr)) return hr;
        out = Variant::R8(d);
        return S_OK;
      }
      case VT_BOOL: {
        bool b = false;
        if (hr = ToBool(in, b); FAILED(hr)) return hr;
        out = Variant::Bool(b);
        return S_OK;
      }
      case VT_BSTR: {
        std::string s;
        if (hr = ToText(in, s); FAILED(hr)) return hr;
        out = Variant::String(std::move(s));
        return S_OK;
      }
      case VT_DISPATCH:
        // An empty value is "no object"; nothing else becomes one.
        if (in.vt() != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out = Variant::Dispatch(DispatchRef());
        return S_OK;
      case VT_ERROR:
        if (in.vt() != VT_I4) return DISP_E_TYPEMISMATCH;
        out = Variant::Error(in.i4());
        return S_OK;
      case VT_ARRAY_R8:
        return DISP_E_TYPEMISMATCH;
      default:
        return DISP_E_BADVARTYPE;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

std::string TypeName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R4: return "R4";
    case VT_R8: return "R8";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "DISPATCH";
    case VT_ERROR: return "ERROR";
    case VT_BOOL: return "BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_ARRAY_R8: return "ARRAY|R8";
    default: return "VT(" + std::to_string(vt) + ")";
  }
}

}  // namespace automation
