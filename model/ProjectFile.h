#pragma once
// The project file as a whole: the program's version string, then the
// project object. Reading yields a project only after the whole file has been
// read and checked, so a failed read leaves the caller's open project and the
// program-wide process counter as they were.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/archive/Archive.h"

class CTRELVAProject;

namespace model {

// "%d.%d.%d build(%d)" of this program.
std::string ProgramVersionString();

struct ProjectFileContents {
  std::string version;  // the version string found in the file (not used further)
  std::unique_ptr<CTRELVAProject> project;
};

std::vector<std::uint8_t> WriteProjectFile(const CTRELVAProject& project,
                                           const std::string& version = ProgramVersionString());
// Writes atomically (a temporary file renamed over the path).
void SaveProjectFile(const std::string& path, const CTRELVAProject& project,
                     const std::string& version = ProgramVersionString());

// Throws archive::ArchiveError on any damage: truncation, unknown classes, a
// version written by a newer program, structural indexes out of range.
ProjectFileContents ReadProjectFile(std::span<const std::uint8_t> bytes);
ProjectFileContents LoadProjectFile(const std::string& path);

// The check after a read: rejects (ArchiveError BadData) what the program
// cannot work with and repairs derived data that is out of step. Also raises
// the process counter to the highest process number in the tree.
void ValidateProject(CTRELVAProject& project);

}  // namespace model
