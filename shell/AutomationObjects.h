#pragma once
// The dispatch objects of the project document, its HBX project group and
// each HBX project. They hold weak references: the document by its serial
// number, the group and the HBX projects found again under the live
// document's project on every call (an HBX project by its own serial). A call
// on an element that is gone (the project was closed or replaced, the HBX
// projects deleted) raises the missing-result error and never touches freed
// memory.
//
// Errors of every member: a bad index or value is error code 3 with string
// 11902 naming the argument (1, 2 or 3); a missing result is code 4 with
// string 11903.

#include "platform/automation/Dispatch.h"

#include <cstdint>

class CTRELVADoc;

namespace shell {

// The largest input-power count a client may ask for.
inline constexpr long kMaxInputPowerCount = 65535;

automation::DispatchRef MakeDocumentDispatch(CTRELVADoc& doc);

// The automation errors of the server's members.
[[noreturn]] void ThrowBadArgument(int argument);
[[noreturn]] void ThrowMissingResult();

}  // namespace shell
