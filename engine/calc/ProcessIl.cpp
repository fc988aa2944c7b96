/*
 * Resolves the case's IL towards one cavity by delegating to the project manager's get-or-calc.
 */
#include "engine/calc/ProcessIl.h"

#include "engine/project/CProjectManager.h"

namespace calc {

CVmUnfixVecFunc* GetOrCalcIl(CTRELVAProject& project, CProcess& process, const std::string& cavity)
{
    return CProjectManager(&project).GetOrCalcIL(process, cavity);
}

}  // namespace calc
