#pragma once
// A test-only writer of project files in the forms older programs wrote:
// project bodies of versions 1 to 11 and process records of versions 1 to 12,
// written byte by byte from the documented layout (docs/project-file.md),
// independently of the model's own writer.

#include <cstdint>
#include <vector>

namespace modeltest {

struct LegacyFile {
  int projectVersion = 11;
  int processVersion = 12;      // the derived case (number 3) and the Target
  int baseProcessVersion = 12;  // the Base process
  const char* targetCavityName = "Cabin";  // SD_TARGET_CAVITY_NAME
};

// The content: 11 bands; plates Dash_L, Dash_R, Floor, Roof, Door_L; cavities
// Cabin, Engine-C, Trunk, Under; faces as the rich fixture; parts 101, 102
// and #UP01 (plates 0 and 3, stored with front [2] and back [3], common index
// 0); leaks Slit_L and Slit_R (0.25 x 0.02, 1500); SD_TARGET_CAVITY_NAME
// as given; two HBX projects and the configuration IP1; legacy project weights {1, 3.5, 1, 9} and per cavity {{1, 1, 0.25,
// 1, 7}}; an averaging matrix {{1, 0.5}} with input kind 1; Base with a child
// case [3] (adjust mode 2, exclude leaks 0), each holding "SPL[IP1]-Front
// Seat" and a "Leak Width" with plain leak names, selected parts {2, 0}, an
// own target, the comment "legacy comment" and legacy process weights
// {1, 4.5, 1} / {{0.5}}.
std::vector<std::uint8_t> WriteLegacyFile(const LegacyFile& file);

}  // namespace modeltest
