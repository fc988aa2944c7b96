/*
 * Tests a table-driven dispatch object. GetIDsOfNames maps a member name to a DISPID without
 * regard to case, and Invoke converts arguments to the declared types and checks the argument
 * count, flags and named arguments. It also turns handler failures into HRESULTs and ExcepInfo. A
 * parameterised suite runs each Call row against a fresh ScriptedObject. Further tests cover a
 * property put followed by a get, an indexed property and handlers that throw. Arguments are given
 * in parameter order and FromPositional reverses them, so argErr counts slots from the last
 * parameter. The file ends with the process-wide helpers for dispatch error text and the
 * application lock count.
 */
#include <gtest/gtest.h>

#include "platform/automation/DispatchObject.h"
#include "platform/automation/fixtures/ScriptedServer.h"

using namespace automation;
using testing_support::ScriptedObject;

namespace {

struct Call {
  const char* what;
  const char* member;
  std::uint16_t flags;
  std::vector<Variant> args;  // parameter order
  // DISPIDs of named arguments; DISPID_PROPERTYPUT marks the value of a put.
  std::vector<DISPID> named;
  HRESULT hr;
  Variant result;             // when hr is S_OK
  // The slot Invoke is expected to report, or UINT32_MAX when it reports none. Slots are reversed,
  // so with two arguments the first parameter is slot 1.
  std::uint32_t argErr = UINT32_MAX;
};

class DispatchTableCalls : public ::testing::TestWithParam<Call> {};

TEST_P(DispatchTableCalls, AnswerAsDeclared) {
  const Call& c = GetParam();
  // A fresh object per row, so a put in one row cannot change what another row reads.
  const DispatchRef object = MakeDispatch<ScriptedObject>();
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(object->GetIDsOfNames(c.member, id), S_OK) << c.what;
  DispParams params = DispParams::FromPositional(c.args);
  params.namedArgs = c.named;
  Variant result;
  ExcepInfo excep;
  // Starts at UINT32_MAX so that a value Invoke leaves alone matches rows that expect no slot.
  std::uint32_t argErr = UINT32_MAX;
  EXPECT_EQ(object->Invoke(id, c.flags, params, &result, &excep, &argErr), c.hr) << c.what;
  if (c.hr == S_OK) {
    EXPECT_EQ(result, c.result) << c.what;
  }
  EXPECT_EQ(argErr, c.argErr) << c.what;
}

// Concat3(1, 2.5, true) gives "12.5-1", which shows how each argument is converted to text. Sum
// with one argument and Sum with a Missing second argument both give 101, the same as leaving the
// optional parameter out.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatchTableCalls,
    ::testing::Values(
        Call{"names match case-insensitively", "concat3", DISPATCH_METHOD,
             {Variant::String("a"), Variant::String("b"), Variant::String("c")}, {}, S_OK, Variant::String("abc")},
        Call{"arguments are coerced to the declared types", "Concat3", DISPATCH_METHOD,
             {Variant::I4(1), Variant::R8(2.5), Variant::Bool(true)}, {}, S_OK, Variant::String("12.5-1")},
        Call{"a type error names the argument's slot", "Concat3", DISPATCH_METHOD,
             {Variant::String("a"), Variant::String("b"), Variant::Array({1.0})}, {}, DISP_E_TYPEMISMATCH, {}, 0},
        Call{"the first parameter is the last slot", "Sum", DISPATCH_METHOD,
             {Variant::String("x"), Variant::I4(1)}, {}, DISP_E_TYPEMISMATCH, {}, 1},
        Call{"an overflow names the argument", "Sum", DISPATCH_METHOD,
             {Variant::R8(1e12), Variant::I4(1)}, {}, DISP_E_OVERFLOW, {}, 1},
        Call{"too few arguments", "Concat3", DISPATCH_METHOD, {Variant::String("a")}, {}, DISP_E_BADPARAMCOUNT, {}},
        Call{"too many arguments", "Sum", DISPATCH_METHOD, {Variant::I4(1), Variant::I4(2), Variant::I4(3)}, {},
             DISP_E_BADPARAMCOUNT, {}},
        Call{"an optional trailing parameter may be left out", "Sum", DISPATCH_METHOD, {Variant::I4(1)}, {}, S_OK,
             Variant::I4(101)},
        Call{"or given as missing", "Sum", DISPATCH_METHOD, {Variant::I4(1), Variant::Missing()}, {}, S_OK,
             Variant::I4(101)},
        Call{"a required parameter may not be missing", "Sum", DISPATCH_METHOD,
             {Variant::Missing(), Variant::I4(1)}, {}, DISP_E_PARAMNOTOPTIONAL, {}, 1},
        Call{"a method answers a property get", "Sum", DISPATCH_PROPERTYGET, {Variant::I4(1), Variant::I4(2)}, {},
             S_OK, Variant::I4(3)},
        Call{"a property answers a method call", "NumberText", DISPATCH_METHOD, {}, {}, S_OK,
             Variant::String("2.5")},
        Call{"named arguments on a call", "Sum", DISPATCH_METHOD, {Variant::I4(1)}, {5}, DISP_E_NONAMEDARGS, {}},
        Call{"a put must name its value", "Name", DISPATCH_PROPERTYPUT, {Variant::String("x")}, {},
             DISP_E_PARAMNOTFOUND, {}},
        Call{"a put on a method", "Sum", DISPATCH_PROPERTYPUT, {Variant::I4(1)}, {DISPID_PROPERTYPUT},
             DISP_E_MEMBERNOTFOUND, {}},
        Call{"a put on a read-only property", "ReadOnly", DISPATCH_PROPERTYPUT, {Variant::I4(1)},
             {DISPID_PROPERTYPUT}, DISP_E_EXCEPTION, {}},
        Call{"flags of none of method, get, put", "Sum", 0, {Variant::I4(1)}, {}, DISP_E_MEMBERNOTFOUND, {}},
        Call{"a put by reference alone is none of them", "Name", DISPATCH_PROPERTYPUTREF, {Variant::String("x")},
             {DISPID_PROPERTYPUT}, DISP_E_MEMBERNOTFOUND, {}},
        Call{"nor is it with its value unnamed", "Name", DISPATCH_PROPERTYPUTREF, {Variant::String("x")}, {},
             DISP_E_MEMBERNOTFOUND, {}}));

// On failure GetIDsOfNames overwrites the 99 with DISPID_UNKNOWN. Invoke on that id is
// DISP_E_MEMBERNOTFOUND, and null result, excep and argErr pointers are accepted.
TEST(DispatchObject, UnknownNameGivesMinusOne) {
  const DispatchRef object = MakeDispatch<ScriptedObject>();
  DISPID id = 99;
  EXPECT_EQ(object->GetIDsOfNames("NoSuchMember", id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  DispParams none;
  EXPECT_EQ(object->Invoke(DISPID_UNKNOWN, DISPATCH_METHOD, none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// The numeric DISPIDs address ScriptedObject's members directly. A put sets the value that the
// next get returns.
TEST(DispatchObject, PutThenGetAndHandlerErrorsCrossAsExcepInfo) {
  const DispatchRef object = MakeDispatch<ScriptedObject>();
  DispParams put = DispParams::FromPositional({Variant::String("renamed")});
  put.namedArgs = {DISPID_PROPERTYPUT};
  ASSERT_EQ(object->Invoke(10, DISPATCH_PROPERTYPUT, put, nullptr, nullptr, nullptr), S_OK);
  DispParams none;
  Variant name;
  ASSERT_EQ(object->Invoke(10, DISPATCH_PROPERTYGET, none, &name, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.str(), "renamed");

  ExcepInfo excep;
  // Every field the handler raised is copied into ExcepInfo, and the call returns
  // DISP_E_EXCEPTION.
  EXPECT_EQ(object->Invoke(3, DISPATCH_METHOD, none, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.wCode, 7);
  EXPECT_EQ(excep.description, "abc");
  EXPECT_EQ(excep.source, "Scripted");
  EXPECT_EQ(excep.helpFile, "scripted.hlp");
  EXPECT_EQ(excep.helpContext, 42u);

  DispParams value = DispParams::FromPositional({Variant::I4(1)});
  value.namedArgs = {DISPID_PROPERTYPUT};
  EXPECT_EQ(object->Invoke(15, DISPATCH_PROPERTYPUT, value, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
  // The put on member 15 fails with its reason in excep.scode.
  EXPECT_EQ(excep.scode, CTL_E_SETNOTSUPPORTED);
}

class Indexed : public DispatchObject {
 public:
  // Item takes one index argument. A put brings the value as one more, last, argument a[1].
  // items.at throws std::out_of_range for an index past the list.
  Indexed() {
    Table().Property("Item", 1, {VT_I4}, VT_BSTR,
                     [this](const Args& a) { return Variant::String(items.at(static_cast<std::size_t>(a[0].i4()))); },
                     [this](const Args& a) {
                       items.at(static_cast<std::size_t>(a[0].i4())) = a[1].str();
                       return Variant();
                     });
  }
  std::vector<std::string> items{"a", "b"};
};

TEST(DispatchObject, IndexedPropertyPutTakesTheValueLast) {
  const DispatchRef object = MakeDispatch<Indexed>();
  // Positional order is index, then value. The R8 2.5 is stored as the text "2.5" and read back as
  // a BSTR.
  DispParams put = DispParams::FromPositional({Variant::I4(1), Variant::R8(2.5)});
  put.namedArgs = {DISPID_PROPERTYPUT};
  ASSERT_EQ(object->Invoke(1, DISPATCH_PROPERTYPUT, put, nullptr, nullptr, nullptr), S_OK);
  DispParams get = DispParams::FromPositional({Variant::I4(1)});
  Variant value;
  ASSERT_EQ(object->Invoke(1, DISPATCH_PROPERTYGET, get, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value, Variant::String("2.5"));
  DispParams bad = DispParams::FromPositional({Variant::I4(0), Variant::Array({1.0})});
  bad.namedArgs = {DISPID_PROPERTYPUT};
  std::uint32_t argErr = 99;
  EXPECT_EQ(object->Invoke(1, DISPATCH_PROPERTYPUT, bad, nullptr, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u) << "the value is the first slot of the reversed list";
  ExcepInfo excep;
  DispParams outside = DispParams::FromPositional({Variant::I4(5)});
  EXPECT_EQ(object->Invoke(1, DISPATCH_PROPERTYGET, outside, &value, &excep, nullptr), DISP_E_EXCEPTION)
      << "a handler's std::out_of_range reaches the client as an error, not a crash";
}

class Throwing : public DispatchObject {
 public:
  // A std::runtime_error becomes DISP_E_EXCEPTION with its what() as the description, while an
  // OleException's HRESULT is returned unchanged.
  Throwing() {
    Table().Method("Plain", 1, {}, VT_I4, [](const Args&) -> Variant { throw std::runtime_error("broken"); });
    Table().Method("Ole", 2, {}, VT_I4, [](const Args&) -> Variant { throw OleException(E_ACCESSDENIED); });
  }
};

TEST(DispatchObject, NoExceptionLeavesInvoke) {
  const DispatchRef object = MakeDispatch<Throwing>();
  DispParams none;
  ExcepInfo excep;
  EXPECT_EQ(object->Invoke(1, DISPATCH_METHOD, none, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.description, "broken");
  EXPECT_EQ(object->Invoke(2, DISPATCH_METHOD, none, nullptr, &excep, nullptr), E_ACCESSDENIED);
}

}  // namespace

#include "platform/automation/VfxOle.h"

namespace {

TEST(ServerHelpers, DispatchErrorTextComesFromTheFormatter) {
    // The default text is "Error <id> (argument <arg>)", and the argument number is 0 when none is
    // given.
    try {
        VfxThrowOleDispatchException(3, 11902, 2);
        FAIL();
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.wCode, 3);
        EXPECT_EQ(e.description, "Error 11902 (argument 2)");
    }
    SetDispatchMessageFormatter([](int id, int arg) { return "bad value " + std::to_string(id) + "/" + std::to_string(arg); });
    try {
        VfxThrowOleDispatchException(4, 11903);
        FAIL();
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.wCode, 4);
        EXPECT_EQ(e.description, "bad value 11903/0");
    }
    // Resets the formatter so later tests get the default text again.
    SetDispatchMessageFormatter(nullptr);
}

// The unlocked handler runs only when the count drops from 1 to 0. An extra unlock keeps the count
// at 0 and does not call the handler again.
TEST(ServerHelpers, AppLockCountsAndReportsTheLastUnlock) {
    int unlocked = 0;
    SetAppUnlockedHandler([&] { ++unlocked; });
    VfxOleLockApp();
    VfxOleLockApp();
    VfxOleUnlockApp();
    EXPECT_EQ(VfxOleLockCount(), 1);
    EXPECT_EQ(unlocked, 0);
    VfxOleUnlockApp();
    EXPECT_EQ(unlocked, 1);
    VfxOleUnlockApp();  // unbalanced: ignored
    EXPECT_EQ(VfxOleLockCount(), 0);
    EXPECT_EQ(unlocked, 1);
    // Clears the handler, because the lambda refers to a local variable that dies with this test.
    SetAppUnlockedHandler(nullptr);
}

}  // namespace
