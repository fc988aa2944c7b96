#pragma once
// The one way the program writes a file (a project, a text or workbook
// export, the settings, a class registration, the modeller's files, ...).
// One rule for every file:
//
// - The file replaced. A final link at the name (and the links it leads to,
//   at most 40) is followed: the file it names is replaced and the links
//   stay, as a user who keeps a file as a link into another folder expects.
//   A link of another user in a folder that all may write to and that has
//   its sticky bit (/tmp) is not followed, as the kernel does not open
//   through it. A folder, a named pipe, a device or a socket there is
//   refused before anything is made (a FileWriteError saying what it is).
// - A file the user may not write (made read-only, or another user's) is
//   refused before anything is made (Stage::ReadOnly): replacing it would
//   undo what its owner chose. Root may write any file, as the kernel lets
//   it.
// - The contents go into a temporary beside the file replaced,
//   "<file name>.trelva-save-<16 hex digits>.tmp" with random digits; for a
//   name too long for that (a name of 223-255 bytes) the name is cut at a
//   character and followed by "~<8 hex digits of a hash of the whole
//   name>". It is created exclusively and never through a link, and locked
//   from its creation to its rename both with flock and with an
//   open-file-description lock (fcntl F_OFD_SETLK): a writer on another
//   machine sharing the folder over NFS holds a POSIX lock there, which a
//   local flock does not see. The temporary is written, synced, given its
//   group and mode, renamed over the file, and the folder is synced: the file
//   is the old one or the new one whole, never a mix, and a link placed at
//   any name beside it is never written through.
// - Mode: a mode asked for is the file's mode; else an existing file keeps
//   its mode; else a new file gets 0666 less the umask.
// - Owner and group: the file is a new file, so its owner is the user who
//   saves and hard links to the old file keep the old contents. An existing
//   file keeps its group where the user may give it (a member of the group,
//   or root); else the new file has the group a new file gets in the folder.
//
// A temporary whose writer was killed (power loss, SIGKILL) is stale once
// nobody holds either lock on it; every write removes the stale temporaries
// of its file first (RemoveStaleTemporaries).
//
// Every failure is a FileWriteError naming the file; nothing else throws.

#include "platform/system/UserFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace sys {

class FileWriteError : public std::runtime_error {
 public:
  enum class Stage {
    Refused,  // what is at the name is no file to replace (kindOf() says what), nothing was made
    ReadOnly, // the file is there and the user may not write it, nothing was made
    Create,   // no temporary could be made beside the file (folder missing, no permission, ...)
    Write,    // writing, syncing or renaming failed
  };
  // `folder`: the folder when it is the cause (it may not be written, it is
  // missing), "" when the file or the device is. `kind`: what is at the name
  // for Refused; Kind::None there means another user's link in a shared
  // folder.
  FileWriteError(Stage stage, std::string path, int errnum, std::string folder = {},
                 UserFileError::Kind kind = UserFileError::Kind::None);
  Stage stage() const { return stage_; }
  // The file as the caller named it (not its temporary, not a link's target).
  const std::string& path() const { return path_; }
  int errnum() const { return errnum_; }
  const std::string& folder() const { return folder_; }
  UserFileError::Kind kindOf() const { return kind_; }
  // Why, as it follows the file's name in a message: the system's text for
  // errnum ("No space left on device"), with the folder when the folder is
  // the cause ("no file can be made in the folder "/x": Permission denied"),
  // or what is at the name ("it is a named pipe, not a regular file"), or
  // "the file is read-only".
  std::string Reason() const;

 private:
  Stage stage_;
  std::string path_;
  int errnum_;
  std::string folder_;
  UserFileError::Kind kind_;
};

// Whether the system's error, met where a file is made in, renamed within or
// looked up in a folder, is the folder's: it may not be written or searched,
// it is missing, its file system is read-only, or a part of its path is no
// folder or a loop of links. Every refusal that names the folder as the
// cause asks this.
bool FolderIsTheCause(int err);

// The file a write of `path` replaces: `path`, or through a final link the
// file it leads to (which may not exist yet). Throws FileWriteError: Refused
// for a folder, a pipe, a device or a socket there (or another user's link
// in a shared folder); ReadOnly for a file the user may not write; Create
// for a loop of links or a folder on the way that cannot be searched.
std::string WriteTarget(const std::string& path);

// Where a write of `path` puts its file: the folder (by device and inode)
// and the name in it, final links followed as WriteTarget follows them. Two
// spellings of one file (a link to it, a link to its folder or to a folder
// above, "./", "..", "//", another mount of the folder) have one place; a
// file that is not there yet has the place it would be made at. None when
// the write would be refused by name (no folder there, a loop of links,
// what is no file at the name).
struct FilePlace {
  std::uint64_t folderDevice = 0;
  std::uint64_t folderInode = 0;
  std::string name;
  bool operator==(const FilePlace&) const = default;
};
std::optional<FilePlace> PlaceOf(const std::string& path);

// A file being written: a temporary beside the file until Commit puts it in
// the file's place. Dropped without Commit, the temporary goes and the file
// stays as it was.
class FileWriter {
 public:
  // Finds the file replaced (WriteTarget), removes its stale temporaries,
  // then makes and locks a new one. Throws FileWriteError (Refused,
  // ReadOnly, Create).
  explicit FileWriter(std::string path, std::optional<mode_t> mode = std::nullopt);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  const std::string& Path() const { return path_; }
  // The file replaced: Path(), or the file a final link at it leads to.
  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temporary_; }
  // Throws FileWriteError (Write).
  void Write(std::string_view bytes);
  // Syncs, sets the group and mode, renames over the file, syncs the folder.
  // Throws FileWriteError (Write, or Refused when something other than a
  // file took the file's place meanwhile); the temporary is gone either way.
  void Commit();
  // Commit, with the caller's last look at the file replaced right before
  // the rename (the contents written and synced): when `mayReplace` says
  // no, the temporary goes, the file stays as it is and the answer is
  // false. The look narrows the moment in which another program's save can
  // be replaced unseen to that between it and the rename; it is no lock.
  // What mayReplace throws goes through, the temporary gone.
  bool CommitIf(const std::function<bool()>& mayReplace);
  // The stamp of the file this writer made, taken right before its rename
  // (Commit): what it wrote, never what the name holds afterwards. The
  // rename itself may move the change time on.
  const UserFile::Stamp& Written() const { return written_; }

 private:
  void Abandon();
  std::string path_;
  std::string target_;
  std::string temporary_;
  std::optional<mode_t> mode_;
  std::optional<gid_t> group_;  // the group of the file replaced
  UserFile::Stamp written_;
  int fd_ = -1;
};

// The whole file in one go (FileWriter, Write, Commit).
void WriteWholeFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt);

// A copy of the regular file `source` as it was when opened (read through
// UserFile, without a bound of its own), written as above. Throws
// UserFileError for the source, FileWriteError for the copy.
void WriteFileCopy(const std::string& source, const std::string& path, std::optional<mode_t> mode = std::nullopt);

// Whether `name` (a file name, no folder) is the name of a temporary of the
// file named `target` (a file name too), in either form.
bool IsTemporaryName(std::string_view name, std::string_view target);

// Removes the temporaries that writers of `path` (or of the file a final
// link at it leads to) killed in the middle left beside it: regular files of
// exactly the temporary's name forms on which both the flock and the fcntl
// lock can be taken (a lock dies with its process, whatever its pid
// namespace). A temporary being written, every file of another name and
// everything in a folder on a file system that may be shared over the
// network (whose locks another machine may not see) are left alone. Never
// throws; returns the paths removed.
std::vector<std::string> RemoveStaleTemporaries(const std::string& path);

// A lock file (its contents never matter): opened for reading and writing,
// created with mode 0600 when missing, never through a link and only when
// it is a regular file. The descriptor, or -1 with errno set.
int OpenLockFile(const std::string& path);

// A log that grows by lines appended at its end (it is never rewritten
// whole): opened for appending, created with 0666 less the umask when
// missing, never through a link and only when it is a regular file. The
// descriptor, or -1 with errno set.
int OpenAppendFile(const std::string& path);

}  // namespace sys
