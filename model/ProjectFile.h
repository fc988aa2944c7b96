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
// Writes through the program's one writer (sys::FileWriter: a temporary
// renamed over the file; a final link at path is followed and stays). Throws
// sys::FileWriteError naming the file, before the project is written out
// when what is at path is no file (a folder, a device, a pipe, a socket).
// Saving and loading remove the temporaries that saves killed in the middle
// left beside the file (archive::RemoveStaleTemporaries).
void SaveProjectFile(const std::string& path, const CTRELVAProject& project,
                     const std::string& version = ProgramVersionString());
// The file of the project's own (an HBX project file, its working copy, an
// input-power file) that `path` names, or "" when it names none of them.
std::string FileUsedByProject(const std::string& path, const CTRELVAProject& project);

// Throws archive::ArchiveError on any damage: truncation, unknown classes, a
// version written by a newer program, structural indexes out of range.
ProjectFileContents ReadProjectFile(std::span<const std::uint8_t> bytes);
// The largest project file read: about a hundred times the largest real
// project, far below what would swell the program (docs/project-file.md).
inline constexpr std::uint64_t kMostProjectFileBytes = std::uint64_t{1} << 30;

// Reads the file as every file a user names is read (sys::UserFile, bound
// kMostProjectFileBytes): a folder, device, pipe or socket, or a file larger
// than the bound, is refused before anything is read, with a
// sys::UserFileError; no more than its size when it was opened is read. The
// first 64 KB are read and checked first: a file that is no project is
// refused on them, the rest never read.
// After a successful read the stale temporaries beside it go (above).
ProjectFileContents LoadProjectFile(const std::string& path);

// The check after a read: rejects (ArchiveError BadData) what the program
// cannot work with and repairs derived data that is out of step. Also raises
// the process counter to the highest process number in the tree.
void ValidateProject(CTRELVAProject& project);

}  // namespace model
