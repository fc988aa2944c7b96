#pragma once
// Calls on automation objects for the tests of "TRELVA.Application", and the
// per-user folders (registry, running objects, data) each test program gets
// to itself.

#include "platform/automation/Dispatch.h"
#include "platform/automation/OleException.h"
#include "platform/automation/Variant.h"

#include <filesystem>
#include <string>
#include <vector>

namespace automation_test {

struct Reply {
    automation::HRESULT hr = 0;
    automation::Variant result;
    automation::ExcepInfo excep;
};

// Looks the member up by name and invokes it (a put names its value).
Reply Call(const automation::DispatchRef& object, const std::string& name, std::uint16_t flags,
           std::vector<automation::Variant> args = {});
// The result of a successful call (a failed one is a test failure).
automation::Variant Get(const automation::DispatchRef& object, const std::string& name,
                        std::vector<automation::Variant> args = {});
automation::Variant Method(const automation::DispatchRef& object, const std::string& name,
                        std::vector<automation::Variant> args = {});
void Put(const automation::DispatchRef& object, const std::string& name, std::vector<automation::Variant> args);
automation::DispatchRef Object(const automation::Variant& v);

// The texts of the server's errors in the English bundle.
std::string BadArgumentText(int argument);
std::string MissingResultText();

// A fresh folder that is removed when the program ends; registry, runtime
// and data folders of the program point into it (set before anything runs).
const std::filesystem::path& PrivateUserFolders();
// A settings file the program cannot read, made afresh in its own folder:
// a named pipe, or a file one byte past the 16 MB the settings store reads.
void MakeUnreadableSettings(const std::filesystem::path& file, bool pipe);
// Whether it is still as made (the program never replaces it).
bool UnreadableSettingsKept(const std::filesystem::path& file, bool pipe);

// Clients find the programs of the build tree ("TRELVA.Application", the SEA
// modeller) unless TRELVA_AUTOMATION_PATH names other registrations.
void UseBuiltServers();

}  // namespace automation_test
