#pragma once
// The modeller's project file: JSON, versioned (servers/hbx/FORMAT.md). Reading is
// defensive: bounded counts, finite numbers, non-negative sizes, every reference
// resolved; an error names the file and the line.

#include "servers/hbx/SeaModel.h"

#include <stdexcept>
#include <string>

namespace hbx {

inline constexpr const char* kFormatName = "HBX project";
inline constexpr int kFormatVersion = 1;

class FormatError : public std::runtime_error {
public:
  FormatError(const std::string& file, int line, const std::string& message);
  const std::string& file() const { return file_; }
  int line() const { return line_; }

private:
  std::string file_;
  int line_;
};

// Parses a project from its text; `fileName` only names it in errors.
Project parseProject(const std::string& text, const std::string& fileName);
Project loadProject(const std::string& path);

std::string serializeProject(const Project& project);
// Writes the project atomically: a temporary file in the same directory, flushed to
// disk, then renamed over the target. Throws std::runtime_error on failure.
void saveProject(const Project& project, const std::string& path);

// Checks the references and value ranges of one model; throws std::invalid_argument.
void validateModel(const Model& model);

} // namespace hbx
