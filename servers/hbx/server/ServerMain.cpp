// hbx-server: the SEA modeller "HBX.Application".
//
//   hbx-server                 serves the application object on the socket its client
//                              left (started by CreateObject), one process per client;
//   hbx-server --register [DIR] writes the class registration HBX.Application.json
//                              (default DIR: the per-user registration directory).
//
// TRELVA_HBX_CALL_LOG and TRELVA_HBX_FAULT: see HbxObjects.h.

#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"
#include "platform/automation/Server.h"
#include "servers/hbx/server/HbxObjects.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--register") {
    try {
      std::string dir = argc >= 3 ? argv[2] : std::string();
      if (dir.empty()) {
        const auto path = automation::RegistrationSearchPath();
        if (path.empty())
          return 2;
        dir = path.back();
      }
      std::filesystem::create_directories(dir);
      automation::WriteClassRegistration(dir, hbx::server::kProgId,
                                         std::filesystem::weakly_canonical(std::filesystem::absolute(argv[0])).string(), {});
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hbx-server: %s\n", e.what());
      return 1;
    }
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: hbx-server [--register [DIR]]\n");
    return 2;
  }
  hbx::server::configureDiagnosticsFromEnvironment();
  return automation::ServeInherited(
      [] { return hbx::server::makeApplication(std::make_shared<hbx::server::ServerState>()); });
}
