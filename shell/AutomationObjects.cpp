#include "shell/AutomationObjects.h"

#include "shell/CTRELVADoc.h"

namespace shell {

automation::DispatchRef MakeDocumentDispatch(CTRELVADoc& doc)
{
    (void)doc;
    return {};
}

}  // namespace shell
