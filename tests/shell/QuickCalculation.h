#pragma once
// The sample project made ready for a short automatic calculation, shared by
// the test programs that calculate through the real modeller.

class CTRELVAProject;

namespace shelltest {

// Every Target level `dB` below Base and every other part of its own selected
// (the iteration count is limited by the caller's MAX_ITN setting).
void PrepareQuickCalculation(CTRELVAProject& project, double dB = 3.0);

}  // namespace shelltest
