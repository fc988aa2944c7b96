#pragma once
// The one way the program writes a file (a project, a text or workbook
// export, the settings, a class registration, the modeller's files, ...).
// The contents go into a temporary beside the file,
// "<file name>.trelva-save-<16 hex digits>.tmp" with random digits, created
// exclusively and never through a link, and locked from its creation to its
// rename both with flock and with an open-file-description lock (fcntl
// F_OFD_SETLK): a writer on another machine sharing the folder over NFS holds
// a POSIX lock there, which a local flock does not see. The temporary is
// written, synced, given its mode, renamed over the file, and the folder is
// synced: the file is the old one or the new one whole, never a mix, and a
// link placed at any name beside it is never written through.
//
// Mode: a mode asked for is the file's mode; else an existing file keeps its
// mode; else a new file gets 0666 less the umask.
//
// A temporary whose writer was killed (power loss, SIGKILL) is stale once
// nobody holds either lock on it; every write removes the stale temporaries
// of its file first (RemoveStaleTemporaries).
//
// Every failure is a FileWriteError naming the file; nothing else throws.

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
    Create,  // no temporary could be made beside the file (folder missing, no permission, ...)
    Write,   // writing, syncing or renaming failed
  };
  FileWriteError(Stage stage, std::string path, int errnum);
  Stage stage() const { return stage_; }
  // The file written (not its temporary).
  const std::string& path() const { return path_; }
  int errnum() const { return errnum_; }
  // The system's text for errnum ("No space left on device").
  std::string Reason() const;

 private:
  Stage stage_;
  std::string path_;
  int errnum_;
};

// A file being written: a temporary beside `path` until Commit puts it in
// the file's place. Dropped without Commit, the temporary goes and the file
// stays as it was.
class FileWriter {
 public:
  // Removes the stale temporaries of `path`, then makes and locks a new one.
  // Throws FileWriteError (Create).
  explicit FileWriter(std::string path, std::optional<mode_t> mode = std::nullopt);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& TemporaryPath() const { return temporary_; }
  // Throws FileWriteError (Write).
  void Write(std::string_view bytes);
  // Syncs, sets the mode, renames over the file, syncs the folder. Throws
  // FileWriteError (Write); the temporary is gone either way.
  void Commit();

 private:
  void Abandon();
  std::string path_;
  std::string temporary_;
  std::optional<mode_t> mode_;
  int fd_ = -1;
};

// The whole file in one go (FileWriter, Write, Commit).
void WriteWholeFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt);

// A copy of the regular file `source` as it was when opened (read through
// UserFile, without a bound of its own), written as above. Throws
// UserFileError for the source, FileWriteError for the copy.
void WriteFileCopy(const std::string& source, const std::string& path, std::optional<mode_t> mode = std::nullopt);

// Whether `name` (a file name, no folder) is the name of a temporary of the
// file named `target` (a file name too).
bool IsTemporaryName(std::string_view name, std::string_view target);

// Removes the temporaries that writers of `path` killed in the middle left
// beside it: regular files of exactly the temporary's name form on which
// both the flock and the fcntl lock can be taken (a lock dies with its
// process, whatever its pid namespace). A temporary being written, every
// file of another name and everything in a folder on a file system that may
// be shared over the network (whose locks another machine may not see) are
// left alone. Never throws; returns the paths removed.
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
