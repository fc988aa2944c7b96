#pragma once
// The steps of the command-line automation client: typed arguments written
// as text, and a run of get/put/call steps over an object, following
// returned objects.
//
//   step:      get NAME [ARG...] | put NAME [ARG...] VALUE | call NAME [ARG...] | enter | root
//   argument:  i2:N  i4:N  r4:X  r8:X  bool:true|false  str:TEXT  empty  null  nullstr
//              a bare integer is I4, a bare decimal number R8, anything else text
//
// Every step prints one line "TYPE VALUE" (the result; EMPTY for none);
// "enter" makes the last result (an object) the current object and "root"
// goes back. The first error is printed and ends the run.

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"

namespace tools {

// Parses one argument; throws std::invalid_argument for a malformed one.
automation::Variant ParseArgument(const std::string& text);

// The printed form of a value: "TYPE VALUE".
std::string FormatResult(const automation::Variant& value);

// Runs the steps over `root`; 0 on success, 1 on the first failed step
// (message on `err`), 2 for a malformed script.
int RunSteps(const automation::DispatchRef& root, const std::vector<std::string>& steps, std::ostream& out,
             std::ostream& err);

}  // namespace tools
