#pragma once
// The project file as a whole: the program's version string, then the
// project object. Reading yields a project only after the whole file has been
// read and checked, so a failed read leaves the caller's open project and the
// program-wide process counter as they were. A read that only checks a file
// (CounterOnRead::Keep) leaves the counter alone also when it succeeds: the
// counter is set when a document takes the project (TakeProcessCounter).

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/system/UserFile.h"

class CTRELVAProject;

namespace model {

// "%d.%d.%d build(%d)" of this program.
std::string ProgramVersionString();

// The bytes a read took its project from, or a save wrote, to tell later
// whether the file still holds them (FileStillHolds, LookAtProjectFile): the
// file's stamp, and a hash of its first `bytesRead` bytes (all of them,
// except after a read that left bytes after the project unread).
struct ProjectFileSource {
  sys::UserFile::Stamp stamp;
  std::uint64_t bytesRead = 0;
  std::size_t hash = 0;
};

struct ProjectFileContents {
  std::string version;  // the version string found in the file (not newer than this program's)
  std::unique_ptr<CTRELVAProject> project;
  // The process counter as the file leaves it: the stored value, raised to
  // the highest process number in the tree.
  int processCounter = 0;
  // Bytes after the end of the project (none in a file the program wrote);
  // they were not read into the project, and a save leaves them out.
  std::uint64_t trailingBytes = 0;
  // LoadProjectFile only.
  ProjectFileSource source;
};

// What a read does to the program-wide process counter: a read whose project
// the program takes sets it; a read only to check a file leaves it alone.
enum class CounterOnRead { Set, Keep };

// The program-wide process counter becomes the one the file left.
void TakeProcessCounter(const ProjectFileContents& contents);

std::vector<std::uint8_t> WriteProjectFile(const CTRELVAProject& project,
                                           const std::string& version = ProgramVersionString());
// Writes through the program's one writer (sys::FileWriter: a temporary
// renamed over the file; a final link at path is followed and stays). Throws
// sys::FileWriteError naming the file, before the project is written out
// when what is at path is no file (a folder, a device, a pipe, a socket).
// Saving and loading remove the temporaries that saves killed in the middle
// left beside the file (archive::RemoveStaleTemporaries). Returns what it
// wrote: the stamp of the new file before its rename and the hash of its
// bytes, never a look at what the name holds afterwards.
ProjectFileSource SaveProjectFile(const std::string& path, const CTRELVAProject& project,
                                  const std::string& version = ProgramVersionString());

// What is at a project file's name now, against what this program last read
// from it or wrote into it (`known`): the same bytes (Same: a change of
// rights or owner, a link made to it, its times set, a backup restored, a
// rename away and back, a copy of the same bytes renamed over it), other
// bytes (Other: another program's save; also a file that cannot be read
// any more, or something that is no file), or no file at all (None: removed
// or renamed away). The stamp decides alone only when it is unchanged;
// otherwise the file is read and its bytes compared.
struct ProjectFileLook {
  enum class Found { Same, Other, None };
  Found found = Found::None;
  // The file as the look found it (Same, Other): what a save that follows
  // may replace (SaveProjectFileOver).
  std::optional<ProjectFileSource> now;
};
ProjectFileLook LookAtProjectFile(const std::string& path, const ProjectFileSource& known);

// SaveProjectFile that replaces only what a look found: `found`, or no file
// when it is empty. Right before the rename the file is looked at again;
// when another program saved or removed it since (its bytes are no longer
// `found`), nothing is written and the answer is empty. This narrows the
// moment in which another program's save can be lost to the one between
// that look and the rename; it is no lock.
std::optional<ProjectFileSource> SaveProjectFileOver(const std::string& path, const CTRELVAProject& project,
                                                     const std::optional<ProjectFileSource>& found);
// The file of the project's own (an HBX project file, its working copy, an
// input-power file) that `path` names, or "" when it names none of them.
std::string FileUsedByProject(const std::string& path, const CTRELVAProject& project);

// A project file saved by a newer version of the program than this one (its
// version string, at the head of the file, is higher than the program's
// own): refused as a whole before its body is read, since a newer program may
// write what this one cannot read, or would drop when it saved the file. Not
// damage: the file is sound, and the newer program opens it.
class NewerProjectError : public std::runtime_error {
 public:
  NewerProjectError(std::string found, std::string own, std::string file = {});
  const std::string& Found() const noexcept { return found_; }
  const std::string& Own() const noexcept { return own_; }
  const std::string& File() const noexcept { return file_; }
  NewerProjectError InFile(const std::string& file) const { return {found_, own_, file}; }

 private:
  std::string found_;
  std::string own_;
  std::string file_;
};

// Whether a version string ("%d.%d.%d build(%d)") names a version newer than
// `own`: its major, minor and release numbers and then its build compared in
// that order. A string that is not exactly of that form, as "%d" writes each
// number (empty: a program without a version resource wrote it; "9.0.0build(1)",
// " +9.0.0 build( 1)", "09.0.0 build(1)"), is no newer version.
bool IsNewerVersion(const std::string& version, const std::string& own = ProgramVersionString());

// Throws NewerProjectError for a file of a newer version, and
// archive::ArchiveError on any damage: truncation, unknown classes, a
// version written by a newer program, structural indexes out of range, a
// value the program never writes (ProjectCheckError).
ProjectFileContents ReadProjectFile(std::span<const std::uint8_t> bytes,
                                    CounterOnRead counter = CounterOnRead::Set);
// The largest project file read: about a hundred times the largest real
// project, far below what would swell the program (docs/project-file.md).
inline constexpr std::uint64_t kMostProjectFileBytes = std::uint64_t{1} << 30;

// Reads the file as every file a user names is read (sys::UserFile, bound
// kMostProjectFileBytes): a folder, device, pipe or socket, or a file larger
// than the bound, is refused before anything is read, with a
// sys::UserFileError; no more than its size when it was opened is read. The
// first 64 KB are read and checked first: a file that is no project is
// refused on them, the rest never read; a project that ends in them is
// taken, and what follows it is counted, not read.
// After a successful read the stale temporaries beside it go (above).
ProjectFileContents LoadProjectFile(const std::string& path,
                                    CounterOnRead counter = CounterOnRead::Set);

// Whether the file at `path` still holds the bytes a read took from it: the
// same file (device and inode), of the same size and times, and the bytes
// read the same. Reads them again only when the stamp agrees. False on any
// failure to look.
bool FileStillHolds(const std::string& path, const ProjectFileSource& source);

// A fault the project's own checks find (kind BadData): a value or a record
// the checks after a read refuse, where no one byte is at fault (no
// offset), or a class written by a newer version of the program (at its
// version byte). Its own message is the English detail; Shown() is the same
// in the program's language at the time of the read, empty when no language
// is installed.
class ProjectCheckError : public archive::ArchiveError {
 public:
  ProjectCheckError(const std::string& detail, std::string shown, const std::string& file = {},
                    std::size_t offset = archive::kNoOffset);
  const std::string& Shown() const noexcept { return shown_; }
  ProjectCheckError InFile(const std::string& file) const { return {Detail(), shown_, file, Offset()}; }

 private:
  std::string shown_;
};

// The check after a read: rejects (ArchiveError BadData) what the program
// cannot work with and repairs derived data that is out of step. Also raises
// the process counter to the highest process number in the tree.
void ValidateProject(CTRELVAProject& project);

}  // namespace model
