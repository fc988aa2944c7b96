#pragma once
// The one way to read a file that a user names or can place (a text import,
// a project file, a workbook, an export the modeller leaves in the
// temporary folder, ...): a regular file only, opened without waiting, read
// no further than a bound of its kind and than its size when it was opened.
// A named pipe, a device, a socket or a folder is refused before it is read
// (a pipe without a writer would wait for ever, /dev/zero never ends), so is
// a system file that says its size is 0 but gives content (/proc), a file
// larger than its bound is refused before a byte is read, and a file that
// grows while it is read is read up to its size at opening. Every
// failure, the lack of memory for the file included, is a UserFileError
// naming the file; none is an allocation failure of the caller.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace sys {

class UserFileError : public std::runtime_error {
 public:
  enum class Reason {
    CannotOpen,   // the system refused to open it (missing, no permission, ...)
    NotRegular,   // a folder, a named pipe, a device or a socket
    TooLarge,     // larger than the bound of its kind
    ReadFailed,   // the system failed a read
    OutOfMemory,  // no memory to hold it
  };
  // What a file refused as NotRegular is instead.
  enum class Kind {
    None,       // a regular file (the refusal is of another reason)
    Folder,
    NamedPipe,
    Socket,
    Device,
    SizeUnknown,  // a system file whose size says 0 but that gives content
  };
  UserFileError(Reason reason, std::string path, std::uint64_t bound, int errnum = 0,
                Kind kind = Kind::None);
  Reason reason() const { return reason_; }
  const std::string& path() const { return path_; }
  // The bound of the file's kind, in bytes.
  std::uint64_t bound() const { return bound_; }
  // The system's error number (CannotOpen, ReadFailed), else 0.
  int errnum() const { return errnum_; }
  // What the file is instead of a regular file, for NotRegular.
  Kind kindOf() const { return kind_; }
  // The same in words: "a named pipe".
  std::string kind() const;
  // The bound as people read it: "256 MB", "64 KB", "100 bytes".
  std::string BoundText() const;

 private:
  Reason reason_;
  std::string path_;
  std::uint64_t bound_;
  int errnum_;
  Kind kind_;
};

// A file open for reading, as above. Reads never go past the size it had
// when it was opened.
class UserFile {
 public:
  // Throws UserFileError.
  static UserFile Open(const std::string& path, std::uint64_t bound);
  UserFile(UserFile&& other) noexcept;
  UserFile& operator=(UserFile&& other) noexcept;
  UserFile(const UserFile&) = delete;
  UserFile& operator=(const UserFile&) = delete;
  ~UserFile();

  // Which file it is and how it stood when it was opened: two openings with
  // equal stamps met the same file, unchanged as far as the system tells
  // (a write changes the modification and change times, a save renamed over
  // it the inode). Unequal stamps do not say the contents differ: a change
  // of rights, a link made to it or its times set again change the change
  // time alone.
  struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const Stamp&) const = default;
  };

  const std::string& Path() const { return path_; }
  // The size when it was opened: the most that is read.
  std::uint64_t Size() const { return size_; }
  const Stamp& GetStamp() const { return stamp_; }
  // Reads up to `count` bytes; 0 at the end (its size at opening reached, or
  // the file shrank). Throws UserFileError (ReadFailed).
  std::size_t Read(char* into, std::size_t count);
  // The next `count` bytes, fewer at the end: the first bytes of a file, to
  // refuse it on its header before the rest is read. Throws as ReadRest.
  std::string ReadUpTo(std::size_t count);
  // The rest of the file in one buffer of its size (a shrunk file gives
  // less). Throws UserFileError (ReadFailed, OutOfMemory).
  std::string ReadRest();
  // The rest of the file appended to `bytes`, which grows once to its end.
  void AppendRest(std::string& bytes);

 private:
  UserFile(int fd, std::string path, std::uint64_t bound, std::uint64_t size);
  void AppendUpTo(std::string& bytes, std::uint64_t count);
  int fd_ = -1;
  std::string path_;
  std::uint64_t bound_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t done_ = 0;
  Stamp stamp_;
};

// The stamp of a file as stat or fstat found it.
UserFile::Stamp StampOf(const struct stat& st);

// What a file of the given st_mode is, when it is no regular file (Kind::None
// for a regular file), and the same in words: "a named pipe".
UserFileError::Kind KindOfMode(mode_t mode);
std::string KindText(UserFileError::Kind kind);

// The whole file as it was when opened (UserFile::Open, then ReadRest).
std::string ReadUserFile(const std::string& path, std::uint64_t bound);
// Throws the UserFileError a read of the file would throw on opening; reads nothing.
void CheckUserFile(const std::string& path, std::uint64_t bound);

}  // namespace sys
