/*
 * Gives the automation tests short ways to call members of a dispatch object and a private set of
 * per-user folders. Call looks a member up by name and then invokes it with positional arguments.
 * Get, Method and Put pass Call's reply to Succeed, which records a test failure on any result
 * other than S_OK but still returns the result. PrivateUserFolders makes a temporary folder once
 * per program and points the XDG and registry variables into it. The settings helpers build a
 * settings file that cannot be read (a named pipe or an oversized file) and check afterwards that
 * it is still as made.
 */
#include "shell/automation/AutomationTestSupport.h"

#include "TestEnv.h"
#include "platform/automation/DispParams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <stdexcept>

namespace automation_test {

using namespace automation;

// If the name lookup fails, that HRESULT comes back and result and excep keep their defaults; only
// an exact DISPATCH_PROPERTYPUT flag gets the named DISPID_PROPERTYPUT argument that marks the
// value being put.
Reply Call(const DispatchRef& object, const std::string& name, std::uint16_t flags, std::vector<Variant> args)
{
    Reply r;
    DISPID id = DISPID_UNKNOWN;
    r.hr = object->GetIDsOfNames(name, id);
    if (FAILED(r.hr)) return r;
    DispParams params = DispParams::FromPositional(std::move(args));
    if (flags == DISPATCH_PROPERTYPUT) params.namedArgs = {DISPID_PROPERTYPUT};
    std::uint32_t argErr = 0;
    r.hr = object->Invoke(id, flags, params, &r.result, &r.excep, &argErr);
    return r;
}

namespace {

Variant Succeed(const Reply& r, const std::string& name)
{
    // EXPECT rather than ASSERT, so the test goes on with whatever result came back (a default
    // Variant on failure).
    EXPECT_EQ(r.hr, S_OK) << name << ": " << r.excep.description;
    return r.result;
}

}  // namespace

Variant Get(const DispatchRef& object, const std::string& name, std::vector<Variant> args)
{
    return Succeed(Call(object, name, DISPATCH_PROPERTYGET, std::move(args)), name);
}

Variant Method(const DispatchRef& object, const std::string& name, std::vector<Variant> args)
{
    return Succeed(Call(object, name, DISPATCH_METHOD, std::move(args)), name);
}

void Put(const DispatchRef& object, const std::string& name, std::vector<Variant> args)
{
    Succeed(Call(object, name, DISPATCH_PROPERTYPUT, std::move(args)), name);
}

// Any variant that is not VT_DISPATCH gives an empty reference, so a test can check the reference
// for truth.
DispatchRef Object(const Variant& v) { return v.vt() == VT_DISPATCH ? v.dispatch() : DispatchRef(); }

// For example, BadArgumentText(1) gives "Invalid argument (argument 1).".
std::string BadArgumentText(int argument) { return "Invalid argument (argument " + std::to_string(argument) + ")."; }

std::string MissingResultText() { return "The result was not found."; }

namespace {

struct Folders {
    std::filesystem::path root;
    Folders()
    {
        // Sockets go below it: a short name under a short folder.
        std::string pattern = (testenv::SocketTempDir() / "trelva-at-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so pattern then names the folder it made.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no folder " + pattern);
        root = pattern;
        for (const char* sub : {"run", "data", "config"}) std::filesystem::create_directories(root / sub);
        // owner_all gives mode 0700, the private mode XDG asks of a runtime folder.
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("TRELVA_REGISTRY", (root / "config" / "registry.reg").c_str(), 1);
    }
    ~Folders()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal at program exit from throwing.
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

const std::filesystem::path& PrivateUserFolders()
{
    // Built on the first call only; main calls this before QApplication, so the variables are set
    // before anything reads them, and the static's destruction removes the tree.
    static Folders folders;
    return folders.root;
}

void UseBuiltServers()
{
    // An empty value counts as unset and is overwritten.
    if (const char* set = std::getenv("TRELVA_AUTOMATION_PATH"); set && *set) return;
    ::setenv("TRELVA_AUTOMATION_PATH", (testenv::BinaryDir() / "automation").c_str(), 1);
}

namespace {
// 16 MiB plus one byte, that is 16777217.
constexpr std::uintmax_t kPastTheSettingsBound = (std::uintmax_t{16} << 20) + 1;
}  // namespace

void MakeUnreadableSettings(const std::filesystem::path& file, bool pipe)
{
    // The whole parent folder is wiped, so the file must sit in a folder of its own.
    std::filesystem::remove_all(file.parent_path());
    std::filesystem::create_directories(file.parent_path());
    if (pipe) {
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
        std::ofstream(file) << "[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Language\"=dword:00000011\n";
        // Growing the file adds zeros without writing its bytes, so the file stays sparse.
        std::filesystem::resize_file(file, kPastTheSettingsBound);  // sparse
    }
}

bool UnreadableSettingsKept(const std::filesystem::path& file, bool pipe)
{
    return pipe ? std::filesystem::is_fifo(file) : std::filesystem::file_size(file) == kPastTheSettingsBound;
}

}  // namespace automation_test
