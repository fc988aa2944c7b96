#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"
#include "platform/automation/fixtures/ScriptedServer.h"
#include "platform/automation/fixtures/TempDir.h"
#include "platform/system/ChildProcess.h"
#include "tools/AutoScript.h"

using namespace automation;
using testing_support::ScriptedObject;
using testing_support::TempDir;
using tools::ParseArgument;

namespace {

TEST(AutoScript, ArgumentsAreTypedByPrefixOrShape) {
    struct Case {
        const char* text;
        Variant expected;
    };
    const Case cases[] = {
        {"i2:-3", Variant::I2(-3)},         {"i4:70000", Variant::I4(70000)},   {"r8:0.1", Variant::R8(0.1)},
        {"r4:1.5", Variant::R4(1.5f)},      {"bool:true", Variant::Bool(true)}, {"bool:0", Variant::Bool(false)},
        {"str:12", Variant::String("12")},  {"str:", Variant::String("")},      {"nullstr", Variant::NullString()},
        {"empty", Variant()},               {"null", Variant::Null()},          {"42", Variant::I4(42)},
        {"2.5e3", Variant::R8(2500)},       {"car.hbx", Variant::String("car.hbx")},
        {"99999999999", Variant::R8(99999999999.0)},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseArgument(c.text), c.expected) << c.text;
    for (const char* bad : {"i2:40000", "i4:x", "r8:", "bool:yes", "r4:1e300"}) {
        EXPECT_ANY_THROW(ParseArgument(bad)) << bad;
    }
}

struct Outcome {
    int code;
    std::string out, err;
};

Outcome RunOn(const DispatchRef& root, std::vector<std::string> steps) {
    std::ostringstream out, err;
    const int code = tools::RunSteps(root, steps, out, err);
    return {code, out.str(), err.str()};
}

TEST(AutoScript, StepsGetPutCallAndFollowObjects) {
    const DispatchRef root = MakeDispatch<ScriptedObject>();
    const Outcome r = RunOn(root, {"get", "Name", "put", "Name", "str:top", "get", "name", "call", "Child", "kid", "enter",
                               "get", "Name", "root", "call", "Concat3", "a", "1", "2.5", "get", "Array1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "BSTR root\nEMPTY\nBSTR top\nDISPATCH object\nBSTR kid\nBSTR a12.5\nARRAY|R8 [0+3] 1.5 2.5 3.5\n");
}

TEST(AutoScript, ErrorsEndTheRunWithTheirDetails) {
    const DispatchRef root = MakeDispatch<ScriptedObject>();
    struct Case {
        std::vector<std::string> steps;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"call", "Fail", "get", "Name"}, 1, "description \"abc\""},
        {{"get", "NoSuchMember"}, 1, "unknown member"},
        {{"call", "Sum", "str:x"}, 1, "type mismatch"},
        {{"put", "ReadOnly", "1"}, 1, "Set not supported"},
        {{"get", "Name", "enter"}, 1, "no object"},
        {{"call", "Sum", "i4:z"}, 2, "not an integer"},
        {{"fetch", "Name"}, 2, "expected"},
        {{"get"}, 2, "expected"},
    };
    for (const Case& c : cases) {
        const Outcome r = RunOn(root, c.steps);
        EXPECT_EQ(r.code, c.code) << c.steps[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Runs trelva-auto with the given arguments; its standard output and exit code.
Outcome RunTool(const std::vector<std::string>& args, const std::string& registrationDir) {
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int pid = sys::Spawn({TRELVA_AUTO, args, {{out[1], 1}, {quiet, 2}}, {"TRELVA_AUTOMATION_PATH=" + registrationDir}});
    close(out[1]);
    close(quiet);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    const auto status = sys::WaitFor(pid, std::chrono::seconds(60));
    return {status ? status->code : -1, text, {}};
}

TEST(TrelvaAuto, ReadsACompanionVersionFromTheShellAndLeavesNoProcess) {
    signal(SIGPIPE, SIG_DFL);
    TempDir dir;
    const std::string version = "2.6.1 build(2700)";
    WriteClassRegistration(dir.path(), "HBXPP2.Application", TRELVA_COMPANION,
                           {"--progid", "HBXPP2.Application", "--version", version});
    const Outcome r = RunTool({"HBXPP2.Application", "call", "GetProcessID", "get", "Version"}, dir.path());
    ASSERT_EQ(r.code, 0) << r.out;
    std::istringstream lines(r.out);
    std::string type;
    int serverPid = 0;
    lines >> type >> serverPid;
    EXPECT_EQ(type, "I4");
    EXPECT_NE(r.out.find("BSTR " + version + "\n"), std::string::npos) << r.out;
    ASSERT_GT(serverPid, 0);
    EXPECT_TRUE(kill(serverPid, 0) != 0 && errno == ESRCH) << "the server outlived its client";
    EXPECT_EQ(RunTool({"No.Such.Server", "get", "Version"}, dir.path()).code, 1);
}

}  // namespace
