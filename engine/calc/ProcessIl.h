#pragma once
// The IL of a case towards one cavity as the composites read it: the case's
// "IL[%s]" function, computed first through the project manager when the
// case has none yet (CProjectManager::GetOrCalcIL). A build of the engine
// without the project manager (a partial build of this folder alone) only
// looks the function up.

#include <string>

class CProcess;
class CTRELVAProject;
class CVmUnfixVecFunc;

namespace calc {

// Null when the function neither exists nor could be made.
CVmUnfixVecFunc* GetOrCalcIl(CTRELVAProject& project, CProcess& process, const std::string& cavity);

}  // namespace calc
