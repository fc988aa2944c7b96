#include "platform/system/FileWriter.h"

#include "platform/system/UserFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <limits>
#include <random>
#include <string>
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
// gives a file of theirs, and one nobody can guess ahead of the write. A
// file name too long for that (the folder's file system takes names of at
// most 255 bytes, and the temporary adds 33) is cut at a character and
// followed by "~<hash>", the 8 hexadecimal digits of a hash of the whole
// name: the cleanup of the file recognises its own temporaries, never those
// of another long name that begins alike.
constexpr std::string_view kTemporaryMark = ".trelva-save-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kTemporaryKeyDigits = 16;
constexpr char kCutMark = '~';
constexpr std::size_t kNameHashDigits = 8;

// The most links a chain is followed through, as the kernel does.
constexpr int kMostLinks = 40;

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

// FNV-1a, 32 bits: the same digits for the same name in every run of every
// version, so a leftover of any run is recognised.
std::string NameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char digits[kNameHashDigits + 1];
  std::snprintf(digits, sizeof digits, "%08x", hash);
  return digits;
}

bool IsKey(std::string_view text, std::size_t digits) {
  return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The temporary's name for `name` and `key`, at most `most` bytes long (0:
// the whole name), or "" when no name of that length can hold one.
std::string TemporaryName(const std::string& name, const std::string& key, std::size_t most) {
  const std::string end = std::string(kTemporaryMark) + key + std::string(kTemporaryEnd);
  if (most == 0 || name.size() + end.size() <= most) return name + end;
  const std::size_t added = 1 + kNameHashDigits + end.size();
  if (most <= added) return {};
  std::size_t cut = std::min(most - added, name.size());
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // inside a character
  if (cut == 0) return {};
  return name.substr(0, cut) + kCutMark + NameHash(name) + end;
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

// The descriptor of a new temporary beside `target` (the file a write of
// `path` replaces), created exclusively and locked (flock, then the fcntl
// lock) for the writer's whole life: the locks tell every cleanup that the
// file is being written. A cleanup that took the locks in the moment between
// our create and our locks removes the name; we see that and draw another.
int CreateLockedTemporary(const std::string& path, const std::string& target, mode_t createMode,
                          std::string& temp) {
  const std::string folder = FolderOf(target);
  const std::string prefix = target.substr(0, target.size() - NameOf(target).size());
  std::size_t most = 0;  // the longest name the folder takes, once the whole form was too long
  int lastError = EEXIST;
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp = prefix + TemporaryName(NameOf(target), RandomKey(), most);
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, createMode);
    if (fd < 0) {
      const int err = errno;
      if (err == EEXIST) continue;
      if (err == ENAMETOOLONG && most == 0) {
        const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        most = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
        // A name the folder cannot hold is the file's own fault.
        if (NameOf(target).size() > most || TemporaryName(NameOf(target), RandomKey(), most).empty())
          throw FileWriteError(FileWriteError::Stage::Create, path, ENAMETOOLONG);
        continue;
      }
      throw FileWriteError(FileWriteError::Stage::Create, path, err, FolderIsTheCause(err) ? folder : std::string());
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

// Whether following the link `link` (lstat `st`) is refused as the kernel
// refuses to open through it (fs.protected_symlinks): a link in a folder
// that all may write to and that has its sticky bit, owned neither by the
// user nor by the folder's owner, may be another user's trap.
bool OthersLinkInSharedFolder(const std::string& link, const struct stat& st) {
  struct stat folder{};
  if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return shared && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid;
}

// What the link `link` names, as a path (a relative one is taken from the
// link's folder). Sets errno and returns "" when it cannot be read.
std::string LinkTarget(const std::string& link, std::size_t size) {
  std::string to(size > 0 ? size + 1 : PATH_MAX, '\0');
  const ssize_t n = ::readlink(link.c_str(), to.data(), to.size());
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) >= to.size() || n == 0) {  // changed meanwhile, or empty
    errno = ENOENT;
    return {};
  }
  to.resize(static_cast<std::size_t>(n));
  if (to.front() == '/') return to;
  const std::size_t slash = link.find_last_of('/');
  return slash == std::string::npos ? to : link.substr(0, slash + 1) + to;
}

std::string ReasonText(FileWriteError::Stage stage, int errnum, const std::string& folder,
                       UserFileError::Kind kind) {
  using Stage = FileWriteError::Stage;
  if (stage == Stage::Refused && kind != UserFileError::Kind::None)
    return "it is " + KindText(kind) + ", not a regular file";
  if (stage == Stage::ReadOnly) return "the file is read-only: this user may not write it";
  if (stage == Stage::Refused)
    return "it is a link of another user in a folder all may write to, which is not followed";
  const std::string system = std::strerror(errnum);
  if (folder.empty()) return system;
  return std::string(stage == Stage::Create ? "no file can be made in the folder \""
                                            : "the file cannot be replaced in the folder \"") +
         folder + "\": " + system;
}

}  // namespace

bool FolderIsTheCause(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENOENT || err == ENOTDIR || err == ELOOP;
}

FileWriteError::FileWriteError(Stage stage, std::string path, int errnum, std::string folder,
                               UserFileError::Kind kind)
    : std::runtime_error(path + ": " + ReasonText(stage, errnum, folder, kind)), stage_(stage),
      path_(std::move(path)), errnum_(errnum), folder_(std::move(folder)), kind_(kind) {}

std::string FileWriteError::Reason() const { return ReasonText(stage_, errnum_, folder_, kind_); }

namespace {

// The file a write of `path` replaces, final links followed (WriteTarget
// without its look at the user's right to write the file); `st` is what
// lstat found there, all zero for nothing.
std::string FollowFinalLinks(const std::string& path, struct stat& st) {
  if (path.empty()) throw FileWriteError(FileWriteError::Stage::Create, path, ENOENT);
  std::string target = path;
  for (int links = 0;; ++links) {
    st = {};
    if (::lstat(target.c_str(), &st) != 0) {
      const int err = errno;
      st = {};
      if (err == ENOENT) return target;  // a new file; a missing folder is met when the temporary is made
      throw FileWriteError(FileWriteError::Stage::Create, path, err, FolderIsTheCause(err) ? FolderOf(target) : "");
    }
    if (S_ISREG(st.st_mode)) return target;
    if (!S_ISLNK(st.st_mode))
      throw FileWriteError(FileWriteError::Stage::Refused, path, 0, {}, KindOfMode(st.st_mode));
    if (links == kMostLinks) throw FileWriteError(FileWriteError::Stage::Create, path, ELOOP);
    if (OthersLinkInSharedFolder(target, st)) throw FileWriteError(FileWriteError::Stage::Refused, path, EACCES);
    std::string to = LinkTarget(target, static_cast<std::size_t>(st.st_size));
    if (to.empty()) throw FileWriteError(FileWriteError::Stage::Create, path, errno);
    target = std::move(to);
  }
}

}  // namespace

std::string WriteTarget(const std::string& path) {
  struct stat st{};
  std::string target = FollowFinalLinks(path, st);
  // Asked of the kernel with the effective ids, as the open would be (owner,
  // group and other bits, ACLs, root's rights).
  if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM))
    throw FileWriteError(FileWriteError::Stage::ReadOnly, path, errno);
  return target;
}

std::optional<FilePlace> PlaceOf(const std::string& path) {
  try {
    struct stat st{};
    const std::string target = FollowFinalLinks(path, st);
    const std::string name = NameOf(target);
    struct stat folder{};
    if (name.empty() || name == "." || name == ".." || ::stat(FolderOf(target).c_str(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode))
      return std::nullopt;
    return FilePlace{static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino), name};
  } catch (const FileWriteError&) {
    return std::nullopt;
  }
}

bool IsTemporaryName(std::string_view name, std::string_view target) {
  if (target.empty() || !name.ends_with(kTemporaryEnd)) return false;
  name.remove_suffix(kTemporaryEnd.size());
  if (name.size() < kTemporaryKeyDigits || !IsKey(name.substr(name.size() - kTemporaryKeyDigits), kTemporaryKeyDigits))
    return false;
  name.remove_suffix(kTemporaryKeyDigits);
  if (!name.ends_with(kTemporaryMark)) return false;
  name.remove_suffix(kTemporaryMark.size());
  if (name == target) return true;
  // The form of a name cut short: a true beginning of the name, and the
  // hash of the whole.
  const std::size_t tail = 1 + kNameHashDigits;
  if (name.size() <= tail || name[name.size() - tail] != kCutMark) return false;
  const std::string_view begun = name.substr(0, name.size() - tail);
  return begun.size() < target.size() && target.starts_with(begun) &&
         name.substr(name.size() - kNameHashDigits) == NameHash(target);
}

namespace {

// RemoveStaleTemporaries of the file itself (links already followed).
std::vector<std::string> RemoveStaleTemporariesOf(const std::string& target) {
  std::vector<std::string> removed;
  const std::string name = NameOf(target);
  const std::string folder = FolderOf(target);
  if (name.empty() || MayBeSharedOverNetwork(folder)) return removed;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return removed;
  const std::string prefix = target.substr(0, target.size() - name.size());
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

}  // namespace

std::vector<std::string> RemoveStaleTemporaries(const std::string& path) {
  try {
    return RemoveStaleTemporariesOf(WriteTarget(path));
  } catch (const FileWriteError&) {
    return {};  // no file a write could replace: nothing of ours to tidy
  }
}

FileWriter::FileWriter(std::string path, std::optional<mode_t> mode)
    : path_(std::move(path)), target_(WriteTarget(path_)), mode_(mode) {
  struct stat st{};
  if (::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // An existing file keeps its mode (a file only its user may read stays
    // so) and, where the user may give it, its group.
    if (!mode_) mode_ = st.st_mode & 07777 & ~(S_ISUID | S_ISGID);
    group_ = st.st_gid;
  }
  RemoveStaleTemporariesOf(target_);
  // With a mode to set, nobody else may read the contents before it is set.
  fd_ = CreateLockedTemporary(path_, target_, mode_ ? 0600 : 0666, temporary_);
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

void FileWriter::Commit() { (void)CommitIf({}); }

bool FileWriter::CommitIf(const std::function<bool()>& mayReplace) {
  if (fd_ < 0) throw FileWriteError(FileWriteError::Stage::Write, path_, EBADF);
  const auto fail = [&](int err, std::string folder = {}) {
    Abandon();
    throw FileWriteError(FileWriteError::Stage::Write, path_, err, std::move(folder));
  };
  // The group first: a change of group clears the set-id bits a mode may hold.
  // Only root and the group's members may give it; for anyone else the file
  // keeps the group the folder gave it.
  struct stat st{};
  if (group_ && ::fstat(fd_, &st) == 0 && st.st_gid != *group_) (void)::fchown(fd_, static_cast<uid_t>(-1), *group_);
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
  // The file as this writer made it, before the rename puts it in place:
  // whatever the name holds afterwards (another program may rename its own
  // file over it at once) is not what this writer wrote.
  if (::fstat(fd_, &st) != 0) fail(errno);
  written_ = StampOf(st);
  // Whatever took the file's place while it was written is never replaced
  // unless it is a file (or a link, which the rename replaces, never follows).
  if (::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    Abandon();
    throw FileWriteError(FileWriteError::Stage::Refused, path_, 0, {}, KindOfMode(st.st_mode));
  }
  // The caller's last look, as near to the rename as it can be: the
  // contents are written and synced, only the rename is left.
  if (mayReplace && !mayReplace()) {
    Abandon();
    return false;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    fail(err, FolderIsTheCause(err) ? FolderOf(target_) : std::string());
  }
  ::close(fd_);
  fd_ = -1;
  // Make the rename itself durable; a folder that cannot be synced leaves
  // the file written all the same.
  const int dirFd = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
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
