#pragma once
// The most a project file may hold. Each bound lies far above any real
// vehicle; a file beyond one is refused while it is read, before the
// averaging matrix or the weights built from these counts could take the
// memory of the whole machine (docs/project-file.md, "Bounds").

#include <cstdint>

namespace model {

inline constexpr int kMaxPlates = 100000;
inline constexpr int kMaxCavities = 100000;
inline constexpr int kMaxParts = 100000;
inline constexpr int kMaxLeaks = 100000;
inline constexpr int kMaxHbxProjects = 1000;
inline constexpr int kMaxIPConfigs = 1000;
// Calculation cases in the whole tree: Base, Target, derived cases and own targets.
inline constexpr int kMaxProcesses = 2000;
// Values (bands x columns over every weight function) one case may hold.
inline constexpr std::int64_t kMaxCaseWeightValues = 16'000'000;
// Weight values that reading one file may build for functions the file does
// not hold (older files): over all its cases together.
inline constexpr std::int64_t kMaxBuiltWeightValues = 32'000'000;

}  // namespace model
