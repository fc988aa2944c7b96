#include "TestEnv.h"

#include <cstdlib>
#include <unistd.h>
#include <stdexcept>
#include <system_error>

namespace testenv {
namespace {

std::filesystem::path FromEnvironment(const char* name, const char* built)
{
    const char* value = std::getenv(name);
    return value && *value ? value : built;
}

}  // namespace

std::filesystem::path SourceDir() { return FromEnvironment("TRELVA_SOURCE_DIR", TRELVA_SOURCE_DIR_DEFAULT); }
std::filesystem::path BinaryDir() { return FromEnvironment("TRELVA_BINARY_DIR", TRELVA_BINARY_DIR_DEFAULT); }
std::string Soffice() { return FromEnvironment("TRELVA_SOFFICE", TRELVA_SOFFICE_DEFAULT).string(); }

std::filesystem::path SocketTempDir()
{
    // The longest path a test's socket takes below the folder: a scratch
    // folder's name (about 25 bytes), then "/run/trelva/" and a socket's
    // name such as "TRELVA.Application.class.sock".
    constexpr std::size_t kMostFolderBytes = 40;
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    return temp.string().size() <= kMostFolderBytes ? temp : std::filesystem::path("/tmp");
}

ScratchFolder::ScratchFolder(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder " + pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    if (const char* old = std::getenv(name)) {
        old_ = old;
        had_ = true;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        ::setenv(name_, old_.c_str(), 1);
    else
        ::unsetenv(name_);
}

}  // namespace testenv

// A session without a runtime folder (a CI container, a login without one):
// Qt and the automation layer would fall back on folders of their own below
// /tmp ("runtime-<user>", "trelva-<uid>") that outlive the run. The program
// gets a runtime folder of its own instead, removed when it ends (by the
// process that made it, not by a child that forked from it).
namespace {
class OwnRuntimeFolder {
public:
    OwnRuntimeFolder()
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && runtime[0] == '/') return;
        std::string pattern = (testenv::SocketTempDir() / "trelva-test-run-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        path_ = pattern;
        owner_ = ::getpid();
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~OwnRuntimeFolder()
    {
        if (path_.empty() || ::getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
    pid_t owner_ = 0;
};
const OwnRuntimeFolder kRuntimeFolder;
}  // namespace

// A test program that reads workbooks runs the build tree's reader process:
// the program finds it beside itself, a test program is built elsewhere.
namespace workbook {
std::string SetReaderExecutable(std::string path) __attribute__((weak));
}
namespace {
[[maybe_unused]] const bool kReaderSet = [] {
    if (workbook::SetReaderExecutable)
        workbook::SetReaderExecutable((testenv::BinaryDir() / "trelva-read-workbook").string());
    return true;
}();
}  // namespace
