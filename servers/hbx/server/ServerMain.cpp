// hbx-server: serves "HBX.Application" to the one client that started it.
#include "platform/automation/Server.h"
#include "servers/hbx/server/HbxObjects.h"

int main() {
  hbx::server::configureDiagnosticsFromEnvironment();
  return automation::ServeInherited(
      [] { return hbx::server::makeApplication(std::make_shared<hbx::server::ServerState>()); });
}
