#pragma once
// The automation objects of "HBX.Application": the application, its project file,
// the models and everything the client reads from them (servers/hbx/CONTRACT.md).
// Each object answers by name from its dispatch table; errors reach the client as
// dispatch exceptions with source "HBX.Application" and a description that names
// the item; "no object" is a null dispatch.

#include "platform/automation/Dispatch.h"
#include "servers/hbx/HbxDocument.h"

#include <memory>
#include <string>

namespace hbx::server {

inline constexpr const char* kProgId = "HBX.Application";
inline constexpr const char* kVersion = "4.3.24 build(11120)";

// The server's state shared by every object it hands out.
struct ServerState {
  HbxDocument doc;
  bool visible = false;
};

// The application object, root of a connection.
automation::DispatchRef makeApplication(std::shared_ptr<ServerState> state);

// Call log and fault injection, read once from the environment:
// TRELVA_HBX_CALL_LOG=<file> appends one line per call ("<Object>.<Member>") and
// per unknown name ("UNKNOWN <Object>.<Name>"); TRELVA_HBX_FAULT="<Member>=false|null|error,..."
// makes a member answer FALSE (or 0, or an empty text), no object, or an error.
void configureDiagnosticsFromEnvironment();
void setCallLog(const std::string& path);
void setFaults(const std::string& list);

} // namespace hbx::server
