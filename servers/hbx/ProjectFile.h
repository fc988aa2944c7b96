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

// The text of a regular file of at most maxBytes bytes, read as the program
// reads every file a user names (sys::UserFile): a folder, device, pipe or
// socket is refused, saying which, before it is opened; a file over maxBytes
// before a byte is read; a file that grows is read to its size at opening.
// Throws FormatError.
std::string readRegularFile(const std::string& path, std::size_t maxBytes);

// Parses a project from its text; `fileName` only names it in errors.
Project parseProject(const std::string& text, const std::string& fileName);
Project loadProject(const std::string& path);

std::string serializeProject(const Project& project);
// Writes the project atomically: a temporary file in the same directory, flushed to
// disk, then renamed over the target. Throws std::runtime_error on failure.
void saveProject(const Project& project, const std::string& path);

// A rule a model breaks; where() is the path of the offending entry within the
// model ("/plates/3/faces/0"), so that a reader can name its line.
class ModelError : public std::invalid_argument {
public:
  ModelError(const std::string& where, const std::string& message)
      : std::invalid_argument(message), where_(where) {}
  const std::string& where() const { return where_; }

private:
  std::string where_;
};

// Checks the references and value ranges of one model; throws ModelError.
void validateModel(const Model& model);

// Why an input power does not fit a model: its bands must be the model's and
// its subsystems the model's plates or cavities. `member` is the offending
// entry's path within the power ("/frequencies", "/watts/<name>"); `message`
// follows the power's quoted name. Empty message: it fits.
struct InputPowerMisfit {
  std::string member;
  std::string message;
};
InputPowerMisfit inputPowerMisfit(const InputPower& power, const Model& model);

} // namespace hbx
