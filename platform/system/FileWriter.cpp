#include "platform/system/FileWriter.h"

#include "platform/system/UserFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace sys {

namespace {

// A temporary beside "<file name>" is "<file name>.trelva-save-<key>.tmp",
// the key 16 lowercase hexadecimal digits drawn at random: a name no user
// gives a file of theirs, and one nobody can guess ahead of the write.
constexpr std::string_view kTemporaryMark = ".trelva-save-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kTemporaryKeyDigits = 16;

std::string RandomKey() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    std::random_device device;
    value = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  char key[kTemporaryKeyDigits + 1];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(value));
  return key;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// File systems that may be shared between machines, whose locks another
// machine may not see (NFS, SMB/CIFS, AFS, Ceph, Coda, NCP, 9P, FUSE,
// cluster file systems): a temporary that looks unlocked there may be a live
// write of another machine.
bool MayBeSharedOverNetwork(const std::string& folder) {
  struct statfs fs{};
  if (::statfs(folder.c_str(), &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x5346414FUL:  // AFS
    case 0x00C36400UL:  // Ceph
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x01021997UL:  // 9P
    case 0x65735546UL:  // FUSE (sshfs and the like)
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
    case 0x0BD00BD0UL:  // Lustre
      return true;
    default:
      return false;
  }
}

struct flock WholeFile(short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far it grows
  lock.l_pid = 0;
  return lock;
}

// The writer's fcntl lock on its temporary: an open-file-description lock,
// which lives as long as the open file and is what a POSIX lock of another
// machine's NFS client meets on the server. A kernel without those takes a
// POSIX lock. 0, or -1 with errno (EAGAIN or EACCES: someone holds a lock).
int TakeWriterFcntlLock(int fd) {
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno != EINVAL) return -1;
  lock = WholeFile(F_WRLCK);
  return ::fcntl(fd, F_SETLK, &lock);
}

// Whether nobody else holds a fcntl lock (POSIX or open-file-description)
// on the file; when so, a read lock is taken that keeps a new writer's
// write lock out until fd is closed. A kernel without open-file-description
// locks is only asked (a POSIX lock taken here would be dropped with the
// locks of every other descriptor of this process on the file).
bool TakeCleanupFcntlLock(int fd) {
  struct flock probe = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0) {
    if (probe.l_type != F_UNLCK) return false;
    struct flock lock = WholeFile(F_RDLCK);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  }
  if (errno != EINVAL) return false;
  probe = WholeFile(F_WRLCK);
  return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
}

// The descriptor of a new temporary beside path, created exclusively and
// locked (flock, then the fcntl lock) for the writer's whole life: the
// locks tell every cleanup that the file is being written. A cleanup that
// took the locks in the moment between our create and our locks removes the
// name; we see that and draw another.
int CreateLockedTemporary(const std::string& path, mode_t createMode, std::string& temp) {
  int lastError = EEXIST;
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp = path + std::string(kTemporaryMark) + RandomKey() + std::string(kTemporaryEnd);
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, createMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw FileWriteError(FileWriteError::Stage::Create, path, errno);
    }
    // A lock that is busy is a cleanup's that removes the file. Any other
    // failure is a file system without that kind of lock: no cleanup there
    // removes anything but what it can lock, so the write goes on.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      lastError = errno;
      ::close(fd);
      continue;
    }
    if (TakeWriterFcntlLock(fd) != 0 && (errno == EAGAIN || errno == EACCES)) {
      lastError = errno;
      ::close(fd);
      continue;
    }
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    return fd;
  }
  throw FileWriteError(FileWriteError::Stage::Create, path, lastError);
}

}  // namespace

FileWriteError::FileWriteError(Stage stage, std::string path, int errnum)
    : std::runtime_error(path + ": " + std::strerror(errnum)), stage_(stage), path_(std::move(path)),
      errnum_(errnum) {}

std::string FileWriteError::Reason() const { return std::strerror(errnum_); }

bool IsTemporaryName(std::string_view name, std::string_view target) {
  if (target.empty() || !name.starts_with(target)) return false;
  std::string_view rest = name.substr(target.size());
  if (!rest.starts_with(kTemporaryMark) || !rest.ends_with(kTemporaryEnd)) return false;
  rest.remove_prefix(kTemporaryMark.size());
  rest.remove_suffix(kTemporaryEnd.size());
  return rest.size() == kTemporaryKeyDigits && rest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& path) {
  std::vector<std::string> removed;
  const std::string name = NameOf(path);
  const std::string folder = FolderOf(path);
  if (name.empty() || MayBeSharedOverNetwork(folder)) return removed;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return removed;
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir))
    if (IsTemporaryName(entry->d_name, name)) found.push_back(prefix + entry->d_name);
  ::closedir(dir);
  for (const std::string& temp : found) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held{}, named{};
    // Only a regular file on which nobody holds either lock; the name must
    // still lead to the file locked when it is removed.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        TakeCleanupFcntlLock(fd) && ::lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino && ::unlink(temp.c_str()) == 0)
      removed.push_back(temp);
    ::close(fd);
  }
  return removed;
}

FileWriter::FileWriter(std::string path, std::optional<mode_t> mode) : path_(std::move(path)), mode_(mode) {
  if (!mode_) {
    // An existing file keeps its mode (a file only its user may read stays so).
    struct stat st{};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode_ = st.st_mode & 07777 & ~(S_ISUID | S_ISGID);
  }
  RemoveStaleTemporaries(path_);
  // With a mode to set, nobody else may read the contents before it is set.
  fd_ = CreateLockedTemporary(path_, mode_ ? 0600 : 0666, temporary_);
}

FileWriter::~FileWriter() { Abandon(); }

void FileWriter::Abandon() {
  if (fd_ < 0) return;
  ::unlink(temporary_.c_str());  // while still locked: no cleanup meets it half-removed
  ::close(fd_);
  fd_ = -1;
}

void FileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) throw FileWriteError(FileWriteError::Stage::Write, path_, EBADF);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n == 0 ? EIO : errno;
      Abandon();
      throw FileWriteError(FileWriteError::Stage::Write, path_, err);
    }
    done += static_cast<std::size_t>(n);
  }
}

void FileWriter::Commit() {
  if (fd_ < 0) throw FileWriteError(FileWriteError::Stage::Write, path_, EBADF);
  const auto fail = [&](int err) {
    Abandon();
    throw FileWriteError(FileWriteError::Stage::Write, path_, err);
  };
  if (mode_ && ::fchmod(fd_, *mode_) != 0) fail(errno);
  if (::fsync(fd_) != 0) fail(errno);
  // The locks live on the open file, not the descriptor: a copy holds them
  // through the rename while the first is closed (its close reports late
  // write errors).
  const int lockHolder = ::dup(fd_);
  if (lockHolder < 0) fail(errno);
  if (::close(fd_) != 0) {
    const int err = errno;
    fd_ = lockHolder;
    fail(err);
  }
  fd_ = lockHolder;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(errno);
  ::close(fd_);
  fd_ = -1;
  // Make the rename itself durable; a folder that cannot be synced leaves
  // the file written all the same.
  const int dirFd = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

void WriteWholeFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode) {
  FileWriter writer(path, mode);
  writer.Write(bytes);
  writer.Commit();
}

void WriteFileCopy(const std::string& source, const std::string& path, std::optional<mode_t> mode) {
  UserFile in = UserFile::Open(source, std::numeric_limits<std::uint64_t>::max());
  FileWriter out(path, mode);
  std::vector<char> chunk(std::size_t{1} << 16);
  while (const std::size_t got = in.Read(chunk.data(), chunk.size())) out.Write({chunk.data(), got});
  out.Commit();
}

namespace {

// Opens path with `flags` (some of O_CREAT, O_APPEND, ...) as a regular
// file only, never through a link, without waiting on a pipe.
int OpenRegularForWriting(const std::string& path, int flags, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = err;
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OpenLockFile(const std::string& path) { return OpenRegularForWriting(path, O_RDWR | O_CREAT, 0600); }

int OpenAppendFile(const std::string& path) {
  return OpenRegularForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
}

}  // namespace sys
