#pragma once
// The dispatch objects of the project document, its HBX project group and
// each HBX project. They hold weak references: a call on an element that is
// gone (the project was closed or replaced, the HBX projects deleted) raises
// the missing-result error and never touches freed memory.

#include "platform/automation/Dispatch.h"

class CTRELVADoc;

namespace shell {

automation::DispatchRef MakeDocumentDispatch(CTRELVADoc& doc);

}  // namespace shell
