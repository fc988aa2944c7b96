#pragma once
// An automation value in the manner of an OLE VARIANT: a type code and a value
// of that type. Strings are UTF-8; a null string (a null BSTR) is distinct from
// the empty string. Booleans are held as -1 / 0. Arrays are arrays of doubles
// with one lower bound and length per dimension (the first dimension varies
// fastest, as in a SAFEARRAY).
//
// Coercion follows VariantChangeType: numbers and strings convert both ways
// (C locale; doubles are written in their shortest round-trip form), integer
// targets round half to even and fail with DISP_E_OVERFLOW out of range, and
// anything that has no conversion fails with DISP_E_TYPEMISMATCH.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/Dispatch.h"
#include "platform/automation/OleTypes.h"

namespace automation {

struct ArrayBound {
  std::int32_t lowerBound = 0;
  std::uint32_t count = 0;
  friend bool operator==(const ArrayBound&, const ArrayBound&) = default;
};

struct DoubleArray {
  std::vector<ArrayBound> bounds;  // one per dimension
  std::vector<double> values;      // product of the counts, first dimension fastest
  friend bool operator==(const DoubleArray&, const DoubleArray&) = default;
};

class Variant {
 public:
  Variant() = default;  // VT_EMPTY
  static Variant Null();
  static Variant I2(std::int16_t v);
  static Variant I4(std::int32_t v);
  static Variant R4(float v);
  static Variant R8(double v);
  static Variant Bool(bool v);
  static Variant String(std::string v);
  static Variant NullString();  // VT_BSTR holding a null BSTR
  static Variant Dispatch(DispatchRef v);
  static Variant Error(HRESULT scode);
  // The "argument not given" marker of an optional parameter.
  static Variant Missing() { return Error(DISP_E_PARAMNOTFOUND); }
  static Variant Array(DoubleArray v);
  // A one-dimensional array with lower bound 0.
  static Variant Array(std::vector<double> values);

  VARTYPE vt() const { return vt_; }
  bool IsEmpty() const { return vt_ == VT_EMPTY; }
  bool IsMissing() const { return vt_ == VT_ERROR && int_ == DISP_E_PARAMNOTFOUND; }
  bool IsNullString() const { return vt_ == VT_BSTR && nullString_; }

  // Raw accessors: valid for the matching type code only (checked, throwing
  // OleException(DISP_E_TYPEMISMATCH) otherwise).
  std::int16_t i2() const;
  std::int32_t i4() const;
  float r4() const;
  double r8() const;
  std::int16_t boolValue() const;  // -1 or 0
  const std::string& str() const;  // empty for a null string
  const DispatchRef& dispatch() const;
  HRESULT scode() const;
  const DoubleArray& array() const;

  // The value converted to `vt` (VT_VARIANT: unchanged). Throws OleException.
  Variant ChangeType(VARTYPE vt) const;

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  VARTYPE vt_ = VT_EMPTY;
  std::int64_t int_ = 0;  // I2, I4, BOOL, ERROR
  double real_ = 0;       // R4, R8
  std::string str_;
  bool nullString_ = false;
  DispatchRef obj_;
  DoubleArray array_;
};

// VariantChangeType: S_OK and `out` set, or the failure code (out untouched).
HRESULT VariantChangeType(Variant& out, const Variant& in, VARTYPE vt) noexcept;

// Shortest text that reads back as the same double (C locale).
std::string FormatDouble(double v);
// Parses a number as VarR8FromStr would in the C locale: surrounding blanks
// allowed, the whole text must be the number. S_OK, DISP_E_TYPEMISMATCH or
// DISP_E_OVERFLOW.
HRESULT ParseDouble(const std::string& text, double& out) noexcept;

// Name of a type code for messages and the command-line client ("I4", "BSTR").
std::string TypeName(VARTYPE vt);

}  // namespace automation
