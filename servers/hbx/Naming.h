#pragma once
// Subsystem naming of the modeller: the wave sign that marks a subsystem's wave
// field in the loss-factor table ("<plate>-F" for the bending field of a plate,
// "<cavity>-" for the acoustic field of a cavity), and the left/right partners.
//
// ADAPTER: these rules belong to the band library (platform/bands, CGfxUtil); until
// it is linked here, this file keeps the same rules so that names stay identical.

#include <string>

namespace hbx::naming {

inline constexpr const char* kPlateWaveSign = "-F";
inline constexpr const char* kCavityWaveSign = "-";
inline constexpr const char* kBeamWaveSign = "-B";

std::string plateTableName(const std::string& plate);
std::string cavityTableName(const std::string& cavity);

// The name without its wave sign (unchanged when it carries none).
std::string removeWaveSign(const std::string& name);

// The wave-field code of a table name: 2 for the fields the band model keeps
// (plate bending "-F" and cavity "-"), 1 for a beam field, 0 when it has no sign.
int waveType(const std::string& name);

// The left/right partner's name, or empty when the name has none.
std::string symmetricName(const std::string& name);

} // namespace hbx::naming
