#pragma once
// The small project the project manager's tests and the text files' fuzz
// target read into (no test framework, so the fuzz target links it too).

#include <memory>

#include "model/CTRELVAProject.h"

namespace projecttest {

// The small project: four 1/3-octave bands (100 .. 200 Hz); plates "Dash",
// "Floor", "Roof", "Motor" (input) and "Pump" (input); cavities "Cabin-C",
// "Engine", "Trunk"; faces Dash (Cabin-C / Engine), Floor (Cabin-C / Trunk),
// Roof (Cabin-C); parts "10 Insulator" {Dash, Floor}, "20 Carpet" {Floor}
// (shares Floor), "30 Empty" {} (not selected); leaks "S1" and "S3" on Dash,
// "S2" on Floor; connections Motor<->Dash, Pump->Floor, Dash<->Floor; the
// Base weights; the target cavity "Cabin-C".
std::unique_ptr<CTRELVAProject> MakeSmallProject();

}  // namespace projecttest
