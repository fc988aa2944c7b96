#include "servers/companions/CompanionApplication.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/automation/CreateObject.h"
#include "platform/automation/Server.h"

namespace companions {

using namespace automation;

namespace {

// The open project file: its path, and "Save" (nothing of ours to write).
class CompanionProject : public DispatchObject {
public:
    explicit CompanionProject(std::string path) : path_(std::move(path)) {
        Table()
            .Property("FilePathName", 1, {}, VT_BSTR, [this](const Args&) { return Variant::String(path_); })
            .Method("Save", 2, {}, VT_BOOL, [this](const Args&) {
                struct stat st{};
                return Variant::Bool(stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode));
            });
    }

private:
    std::string path_;
};

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string DefaultVersion(const std::string& progId) {
    return progId == kOrvProgId ? "2.6.1 build(2550)" : "2.6.1 build(2680)";
}

CompanionApplication::CompanionApplication(std::string progId, std::string version)
    : progId_(std::move(progId)), version_(std::move(version)) {
    const auto visible = [this](const Args&) { return Variant::Bool(visible_); };
    Table()
        .Property("Version", 1, {}, VT_BSTR, [this](const Args&) { return Variant::String(version_); })
        .Method("GetProcessID", 2, {}, VT_I4, [](const Args&) { return Variant::I4(static_cast<int>(getpid())); })
        .Method("SetVisible", 3, {VT_BOOL}, VT_EMPTY,
                [this](const Args& a) {
                    visible_ = a[0].boolValue() != 0;
                    return Variant();
                })
        .Property("IsVisible", 4, {}, VT_BOOL, visible)
        // Both spellings are answered: the system sends "IsVisisble" to ORV.
        .Property("IsVisisble", 5, {}, VT_BOOL, visible)
        .Method("Quit", 6, {}, VT_EMPTY,
                [](const Args&) {
                    RequestServerExit();
                    return Variant();
                })
        .Method("CloseWindows", 7, {}, VT_EMPTY,
                [this](const Args&) {
                    visible_ = false;
                    return Variant();
                })
        .Method("OpenProjectFile", 8, {VT_BSTR}, VT_BOOL,
                [this](const Args& a) {
                    if (!IsRegularFile(a[0].str())) return Variant::Bool(false);
                    project_ = MakeDispatch<CompanionProject>(a[0].str());
                    return Variant::Bool(true);
                })
        .Property("ProjectFile", 9, {}, VT_DISPATCH, [this](const Args&) { return Variant::Dispatch(project_); })
        .Method("CloseProjectFile", 10, {}, VT_EMPTY, [this](const Args&) {
            project_.reset();
            return Variant();
        });
}

void WriteCompanionRegistrations(const std::string& dir, const std::string& executable,
                                 const std::string& hbxppVersion, const std::string& orvVersion) {
    WriteClassRegistration(dir, kHbxppProgId, executable, {"--progid", kHbxppProgId, "--version", hbxppVersion});
    WriteClassRegistration(dir, kOrvProgId, executable, {"--progid", kOrvProgId, "--version", orvVersion});
}

}  // namespace companions
