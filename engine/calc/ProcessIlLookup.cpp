// The IL lookup of a build without the project manager: nothing is computed.

#include "engine/calc/ProcessIl.h"

#include "model/CProcess.h"

namespace calc {

CVmUnfixVecFunc* GetOrCalcIl(CTRELVAProject&, CProcess& process, const std::string& cavity)
{
    return process.FindIL(cavity);
}

}  // namespace calc
