#pragma once
// Where a test program finds the source tree and the build tree. CTest names
// them in TRELVA_SOURCE_DIR and TRELVA_BINARY_DIR; a program started by hand
// falls back on the trees it was built from.

#include <filesystem>

namespace testenv {

std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

}  // namespace testenv
