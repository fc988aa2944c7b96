#include <gtest/gtest.h>

#include <cmath>

#include "platform/automation/OleException.h"
#include "platform/automation/Variant.h"

using namespace automation;

namespace {

struct Coercion {
  const char* what;
  Variant in;
  VARTYPE to;
  HRESULT hr;
  Variant expected;  // when hr is S_OK
};

class VariantCoercion : public ::testing::TestWithParam<Coercion> {};

TEST_P(VariantCoercion, ConvertsLikeVariantChangeType) {
  const Coercion& c = GetParam();
  Variant out = Variant::String("untouched");
  EXPECT_EQ(VariantChangeType(out, c.in, c.to), c.hr) << c.what;
  if (c.hr == S_OK) {
    EXPECT_EQ(out, c.expected) << c.what;
  } else {
    EXPECT_EQ(out, Variant::String("untouched")) << c.what << ": a failed coercion leaves the target alone";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VariantCoercion,
    ::testing::Values(
        Coercion{"number text to double", Variant::String("2.5"), VT_R8, S_OK, Variant::R8(2.5)},
        Coercion{"blanks around a number", Variant::String("  -1e3 "), VT_R8, S_OK, Variant::R8(-1000)},
        Coercion{"plus sign", Variant::String("+4"), VT_R8, S_OK, Variant::R8(4)},
        Coercion{"comma is not a decimal point in the C locale", Variant::String("2,5"), VT_R8,
                 DISP_E_TYPEMISMATCH, {}},
        Coercion{"word to double", Variant::String("abc"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        Coercion{"empty text to double", Variant::String(""), VT_R8, DISP_E_TYPEMISMATCH, {}},
        Coercion{"double sign", Variant::String("--1"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        Coercion{"nan is no number", Variant::String("nan"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        Coercion{"huge text overflows", Variant::String("1e999"), VT_R8, DISP_E_OVERFLOW, {}},
        Coercion{"huge negative text overflows", Variant::String("-1e999"), VT_R8, DISP_E_OVERFLOW, {}},
        Coercion{"tiny text is its nearest double, no overflow", Variant::String("1e-400"), VT_R8, S_OK,
                 Variant::R8(0.0)},
        Coercion{"tiny negative text", Variant::String(" -2e-400 "), VT_R8, S_OK, Variant::R8(-0.0)},
        Coercion{"subnormal text", Variant::String("4e-320"), VT_R8, S_OK, Variant::R8(4e-320)},
        Coercion{"tiny text to long", Variant::String("1e-400"), VT_I4, S_OK, Variant::I4(0)},
        Coercion{"empty to long", Variant(), VT_I4, S_OK, Variant::I4(0)},
        Coercion{"empty to text", Variant(), VT_BSTR, S_OK, Variant::String("")},
        Coercion{"null to long", Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        Coercion{"null to text", Variant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        Coercion{"half rounds to even (down)", Variant::R8(2.5), VT_I4, S_OK, Variant::I4(2)},
        Coercion{"half rounds to even (up)", Variant::R8(3.5), VT_I4, S_OK, Variant::I4(4)},
        Coercion{"negative half", Variant::R8(-2.5), VT_I4, S_OK, Variant::I4(-2)},
        Coercion{"text with decimals to long", Variant::String("1.5"), VT_I4, S_OK, Variant::I4(2)},
        Coercion{"long over short range", Variant::I4(40000), VT_I2, DISP_E_OVERFLOW, {}},
        Coercion{"double over long range", Variant::R8(3e9), VT_I4, DISP_E_OVERFLOW, {}},
        Coercion{"double over float range", Variant::R8(1e300), VT_R4, DISP_E_OVERFLOW, {}},
        Coercion{"long to bool", Variant::I4(5), VT_BOOL, S_OK, Variant::Bool(true)},
        Coercion{"zero to bool", Variant::R8(0.0), VT_BOOL, S_OK, Variant::Bool(false)},
        Coercion{"text True to bool", Variant::String("true"), VT_BOOL, S_OK, Variant::Bool(true)},
        Coercion{"bool to long is -1", Variant::Bool(true), VT_I4, S_OK, Variant::I4(-1)},
        Coercion{"bool to text is its number", Variant::Bool(true), VT_BSTR, S_OK, Variant::String("-1")},
        Coercion{"shortest round-trip text", Variant::R8(0.1), VT_BSTR, S_OK, Variant::String("0.1")},
        Coercion{"long to text", Variant::I4(-42), VT_BSTR, S_OK, Variant::String("-42")},
        Coercion{"empty is no object", Variant(), VT_DISPATCH, S_OK, Variant::Dispatch({})},
        Coercion{"text is no object", Variant::String("x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
        Coercion{"array to double", Variant::Array({1.0}), VT_R8, DISP_E_TYPEMISMATCH, {}},
        Coercion{"any type keeps the value", Variant::I2(3), VT_VARIANT, S_OK, Variant::I2(3)},
        Coercion{"unknown target type", Variant::I2(3), 77, DISP_E_BADVARTYPE, {}}));

TEST(Variant, NullStringDiffersFromEmptyString) {
  EXPECT_TRUE(Variant::NullString().IsNullString());
  EXPECT_FALSE(Variant::String("").IsNullString());
  EXPECT_FALSE(Variant::NullString() == Variant::String(""));
  EXPECT_EQ(Variant::NullString().str(), "");
}

TEST(Variant, BooleansAreMinusOneOrZero) {
  EXPECT_EQ(Variant::Bool(true).boolValue(), VARIANT_TRUE);
  EXPECT_EQ(Variant::Bool(false).boolValue(), VARIANT_FALSE);
}

TEST(Variant, WrongAccessorAndFailedChangeTypeRaiseOleException) {
  try {
    (void)Variant::I4(1).str();
    FAIL();
  } catch (const OleException& e) {
    EXPECT_EQ(e.hr(), DISP_E_TYPEMISMATCH);
  }
  try {
    (void)Variant::String("x").ChangeType(VT_R8);
    FAIL();
  } catch (const OleException& e) {
    EXPECT_EQ(e.hr(), DISP_E_TYPEMISMATCH);
  }
}

TEST(Variant, DoublesRoundTripThroughText) {
  for (double d : {0.1, 1.0 / 3.0, 6.02214076e23, -2.2250738585072014e-308, 12345.678}) {
    const Variant text = Variant::R8(d).ChangeType(VT_BSTR);
    EXPECT_EQ(text.ChangeType(VT_R8).r8(), d) << text.str();
  }
}

}  // namespace
