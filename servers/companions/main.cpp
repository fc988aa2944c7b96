// trelva-companion: the automation server of a companion product.
//
//   trelva-companion --progid HBXPP2.Application|ORV2.Application [--version TEXT]
//       serves the application object on the socket its client left (started
//       by CreateObject);
//   trelva-companion --register [DIR] [--hbxpp-version TEXT] [--orv-version TEXT]
//       writes both class registrations (default DIR: the per-user one).

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/automation/CreateObject.h"
#include "platform/automation/Server.h"
#include "platform/system/ChildProcess.h"
#include "servers/companions/CompanionApplication.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: trelva-companion --progid HBXPP2.Application|ORV2.Application [--version TEXT]\n"
                 "       trelva-companion --register [DIR] [--hbxpp-version TEXT] [--orv-version TEXT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string progId, version, registerDir;
    bool doRegister = false;
    std::string hbxppVersion = companions::DefaultVersion(companions::kHbxppProgId);
    std::string orvVersion = companions::DefaultVersion(companions::kOrvProgId);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--progid" && hasValue) progId = argv[++i];
        else if (arg == "--version" && hasValue) version = argv[++i];
        else if (arg == "--hbxpp-version" && hasValue) hbxppVersion = argv[++i];
        else if (arg == "--orv-version" && hasValue) orvVersion = argv[++i];
        else if (arg == "--register") {
            doRegister = true;
            if (hasValue && argv[i + 1][0] != '-') registerDir = argv[++i];
        } else return Usage();
    }
    if (doRegister) {
        if (registerDir.empty()) {
            const auto path = automation::RegistrationSearchPath();
            if (path.empty()) return Usage();
            registerDir = path.back();
        }
        try {
            companions::WriteCompanionRegistrations(registerDir, sys::OwnExecutablePath(), hbxppVersion, orvVersion);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "trelva-companion: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (progId != companions::kHbxppProgId && progId != companions::kOrvProgId) return Usage();
    if (version.empty()) version = companions::DefaultVersion(progId);
    return automation::ServeInherited(
        [&] { return automation::MakeDispatch<companions::CompanionApplication>(progId, version); });
}
