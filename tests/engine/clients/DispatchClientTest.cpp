// The late-bound client against one scripted server, reached in this process
// and in a server process spawned through the class registration: every
// behaviour must be the same over both.

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <memory>

#include "engine/clients/CDispatch.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"
#include "platform/automation/fixtures/ScriptedServer.h"
#include "platform/automation/fixtures/TempDir.h"
#include "platform/system/ChildProcess.h"

using namespace automation;
using testing_support::kScriptedProgId;
using testing_support::ScopedEnv;
using testing_support::ScriptedObject;
using testing_support::TempDir;

namespace {

enum class Where { InProcess, Spawned };

// Makes the scripted object reachable by its program id in one of two ways.
class ScriptedWorld {
public:
    explicit ScriptedWorld(Where where) {
        if (where == Where::InProcess) {
            factory_ = std::make_unique<ScopedClassFactory>(kScriptedProgId,
                                                            [] { return MakeDispatch<ScriptedObject>(); });
        } else {
            WriteClassRegistration(dir_.path(), kScriptedProgId, TRELVA_SCRIPTED_SERVER, {});
        }
    }
    CDispatch Create() { return CDispatch(CreateObject(kScriptedProgId).Detach(), true); }

private:
    TempDir dir_;
    ScopedEnv path_{"TRELVA_AUTOMATION_PATH", dir_.path()};
    std::unique_ptr<ScopedClassFactory> factory_;
};

struct Case {
    const char* name;
    std::function<void(CDispatch&)> check;
};

long Calls(CDispatch& app) { return app.GetLongProperty("CallCount"); }

const Case kCases[] = {
    {"UnknownNameGivesInitialValuesAndNoInvoke",
     [](CDispatch& app) {
         const long before = Calls(app);
         EXPECT_EQ(app.GetLongProperty("NoSuch"), 0);
         EXPECT_EQ(app.GetDoubleProperty("NoSuch"), 0.0);
         EXPECT_EQ(app.GetStringProperty("NoSuch"), "");
         EXPECT_EQ(app.GetDispatchProperty("NoSuch"), nullptr);
         EXPECT_FALSE(app.GetBoolProperty("NoSuch"));
         EXPECT_EQ(app.CallLongMethod("NoSuch"), 0);
         EXPECT_EQ(app.CallDoubleMethod("NoSuch"), 0.0);
         EXPECT_EQ(app.CallStringMethod("NoSuch"), "");
         EXPECT_EQ(app.CallDispatchMethod("NoSuch"), nullptr);
         EXPECT_FALSE(app.CallBoolMethod("NoSuch"));
         EXPECT_TRUE(app.CallVariantMethod("NoSuch").IsEmpty());
         app.InvokeMethod("NoSuch");
         EXPECT_EQ(app.GetDispID("NoSuch"), DISPID_UNKNOWN);
         EXPECT_EQ(Calls(app), before) << "nothing reached the server";
     }},
    {"BoolFiveArrivesAsMinusOne",
     [](CDispatch& app) {
         CDispParams params(1);
         params.SetBoolArg(0, 5);
         app.CallVariantMethod("Echo", &params);
         EXPECT_EQ(app.GetStringProperty("LastArgs"), "BOOL:-1");
         params.SetBoolArg(0, 0);
         app.CallVariantMethod("Echo", &params);
         EXPECT_EQ(app.GetStringProperty("LastArgs"), "BOOL:0");
     }},
    {"ArgumentsArriveInParameterOrder",
     [](CDispatch& app) {
         CDispParams params(3);
         params.SetStringArg(0, "a");
         params.SetStringArg(1, "b");
         params.SetStringArg(2, "c");
         EXPECT_EQ(params.args[0].str(), "c") << "stored in reverse";
         EXPECT_EQ(app.CallStringMethod("Concat3", &params), "abc");
     }},
    {"TypedArgumentsKeepTheirTypes",
     [](CDispatch& app) {
         CDispParams params(1);
         params.SetShortArg(0, 7);
         app.CallVariantMethod("Echo", &params);
         EXPECT_EQ(app.GetStringProperty("LastArgs"), "I2:7");
         params.SetLongArg(0, -70000);
         app.CallVariantMethod("Echo", &params);
         EXPECT_EQ(app.GetStringProperty("LastArgs"), "I4:-70000");
         params.SetStringArg(0, static_cast<const char*>(nullptr));
         EXPECT_TRUE(app.CallVariantMethod("Echo", &params).IsNullString()) << "null text stays null";
         params.SetStringArg(0, "");
         EXPECT_FALSE(app.CallVariantMethod("Echo", &params).IsNullString());
     }},
    {"ServerErrorArrivesWithAllItsFields",
     [](CDispatch& app) {
         try {
             app.InvokeMethod("Fail");
             ADD_FAILURE() << "no exception";
         } catch (const DispatchException& e) {
             EXPECT_EQ(e.wCode, 7);
             EXPECT_EQ(e.description, "abc");
             EXPECT_EQ(e.source, "Scripted");
             EXPECT_EQ(e.helpFile, "scripted.hlp");
             EXPECT_EQ(e.helpContext, 42u);
             EXPECT_EQ(e.scode, static_cast<HRESULT>(0x80040207u));
         }
     }},
    {"NumberTextIsCoercedAndBadTextRaisesOleException",
     [](CDispatch& app) {
         EXPECT_EQ(app.GetDoubleProperty("NumberText"), 2.5);
         EXPECT_EQ(app.GetLongProperty("NumberText"), 2) << "2.5 rounds to even";
         try {
             (void)app.GetDoubleProperty("BadNumberText");
             ADD_FAILURE() << "no exception";
         } catch (const OleException& e) {
             EXPECT_EQ(e.hr(), DISP_E_TYPEMISMATCH);
         }
     }},
    {"CallWithoutListSendsNoNamedArgument",
     [](CDispatch& app) {
         (void)app.GetLongProperty("Pid");
         EXPECT_EQ(app.GetLongProperty("LastNamedCount"), 0);
         EXPECT_EQ(app.GetStringProperty("LastArgs"), "");
         // A record once prepared for a put names nothing on the next call.
         CDispParams params(1);
         params.SetLongArg(0, 1);
         PreparePropertyPutArgs(params, DISPATCH_PROPERTYPUT);
         EXPECT_EQ(params.namedArgs, std::vector<DISPID>{DISPID_PROPERTYPUT});
         EXPECT_EQ(app.CallLongMethod("Sum", &params), 101);
         EXPECT_EQ(app.GetLongProperty("LastNamedCount"), 0);
     }},
    {"ReturnedObjectBelongsToTheCaller",
     [](CDispatch& app) {
         CDispParams params(1);
         params.SetStringArg(0, "kid");
         CDispatch child(app.CallDispatchMethod("Child", &params), true);
         ASSERT_FALSE(child.IsNull());
         EXPECT_EQ(child.GetStringProperty("Name"), "kid");
         CDispatch copy = child;
         child.ReleaseDispatch();
         EXPECT_EQ(copy.GetStringProperty("Name"), "kid") << "the copy holds its own reference";
     }},
    {"VariantResultIsReturnedAsTheServerGaveIt",
     [](CDispatch& app) {
         const Variant two = app.CallVariantMethod("Array2");
         ASSERT_EQ(two.vt(), VT_ARRAY_R8);
         EXPECT_EQ(two.array().bounds.size(), 2u);
         EXPECT_EQ(two.array().bounds[1].lowerBound, 1);
         EXPECT_EQ(app.CallVariantMethod("NumberText"), Variant::String("2.5"));
     }},
    {"WrongArgumentsRaiseOleExceptionWithTheCode",
     [](CDispatch& app) {
         CDispParams params(1);
         params.SetStringArg(0, "x");
         try {
             (void)app.CallLongMethod("Sum", &params);
             ADD_FAILURE();
         } catch (const OleException& e) {
             EXPECT_EQ(e.hr(), DISP_E_TYPEMISMATCH);
         }
         CDispParams none;
         try {
             (void)app.CallStringMethod("Concat3", &none);
             ADD_FAILURE();
         } catch (const OleException& e) {
             EXPECT_EQ(e.hr(), DISP_E_BADPARAMCOUNT);
         }
     }},
};

class DispatchClient : public ::testing::TestWithParam<std::tuple<Where, std::size_t>> {};

TEST_P(DispatchClient, BehavesAlikeInProcessAndSpawned) {
    signal(SIGPIPE, SIG_DFL);
    const auto [where, index] = GetParam();
    {
        ScriptedWorld world(where);
        CDispatch app = world.Create();
        kCases[index].check(app);
    }
    EXPECT_TRUE(sys::LiveChildren().empty()) << "server process left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, DispatchClient,
                         ::testing::Combine(::testing::Values(Where::InProcess, Where::Spawned),
                                            ::testing::Range<std::size_t>(0, std::size(kCases))),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Where::InProcess ? "InProcess_"
                                                                                           : "Spawned_") +
                                    kCases[std::get<1>(info.param)].name;
                         });

TEST(DispatchClientWithoutObject, IsSilent) {
    CDispatch none;
    EXPECT_EQ(none.GetDispID("Anything"), DISPID_UNKNOWN);
    EXPECT_EQ(none.GetLongProperty("Anything"), 0);
    EXPECT_EQ(none.CallStringMethod("Anything"), "");
    none.InvokeMethod("Anything");
}

// Counts references, to pin down the reference rules of CDispatch.
class Counted : public IDispatch {
public:
    std::uint32_t AddRef() noexcept override { return ++refs; }
    std::uint32_t Release() noexcept override { return --refs; }
    HRESULT GetIDsOfNames(const std::string&, DISPID& id) noexcept override {
        id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, std::uint16_t, DispParams&, Variant*, ExcepInfo*, std::uint32_t*) noexcept override {
        return E_NOTIMPL;
    }
    std::uint32_t refs = 1;
};

TEST(DispatchClientReferences, CopyAddsAssignmentSwapsDestructionReleases) {
    Counted a, b;
    {
        CDispatch first(&a, true);  // takes over the one reference
        EXPECT_EQ(a.refs, 1u);
        {
            CDispatch copy(first);
            EXPECT_EQ(a.refs, 2u);
            copy = first;  // same object: nothing happens
            EXPECT_EQ(a.refs, 2u);
            b.AddRef();
            CDispatch other(&b, true);
            copy = other;
            EXPECT_EQ(a.refs, 1u);
            EXPECT_EQ(b.refs, 3u);
        }
        EXPECT_EQ(b.refs, 1u);
        CDispatch borrowed(&b, false);  // no auto-release: destruction leaves the count
    }
    EXPECT_EQ(a.refs, 0u);
    EXPECT_EQ(b.refs, 1u);
}

TEST(DispatchClientReferences, AssigningTheSameObjectToABorrowingClientMakesItOwnAReference) {
    Counted a;
    {
        CDispatch borrowed(&a, false);  // holds the caller's one reference, does not own it
        {
            CDispatch owner(&a, true);
            a.AddRef();  // the owner's own reference
            EXPECT_EQ(a.refs, 2u);
            borrowed = owner;  // another client of the same object: AddRef, auto-release on
            EXPECT_EQ(a.refs, 3u);
        }
        EXPECT_EQ(a.refs, 2u) << "the borrowing client now holds a reference of its own";
    }
    EXPECT_EQ(a.refs, 1u) << "and releases exactly that one";
}

}  // namespace

namespace {

TEST(DispatchClientServerDeath, LookupIsSilentInvokeRaisesNothingIsLeft) {
    signal(SIGPIPE, SIG_DFL);  // a write to the dead server must not raise it
    int pid = 0;
    {
        ScriptedWorld world(Where::Spawned);
        CDispatch app = world.Create();
        pid = app.GetLongProperty("Pid");
        const DISPID name = app.GetDispID("Name");
        ASSERT_NE(name, DISPID_UNKNOWN);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        EXPECT_EQ(app.GetDispID("Name"), DISPID_UNKNOWN);
        EXPECT_EQ(app.GetStringProperty("Name"), "") << "a failed lookup calls nothing";
        try {
            std::string value;
            app.GetPropertyByID(name, nullptr, &value);
            ADD_FAILURE() << "an invoke on a dead server must raise";
        } catch (const OleException& e) {
            EXPECT_EQ(e.hr(), RPC_E_DISCONNECTED);
        }
    }
    EXPECT_TRUE(sys::LiveChildren().empty());
    EXPECT_NE(kill(pid, 0), 0) << "no zombie: the server was reaped";
}

}  // namespace
