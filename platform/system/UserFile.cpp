#include "platform/system/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace sys {

using Kind = UserFileError::Kind;

Kind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return Kind::Folder;
  if (S_ISFIFO(mode)) return Kind::NamedPipe;
  if (S_ISSOCK(mode)) return Kind::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::Device;
  return Kind::None;
}

std::string KindText(Kind kind) {
  switch (kind) {
    case Kind::Folder: return "a folder";
    case Kind::NamedPipe: return "a named pipe";
    case Kind::Socket: return "a socket";
    case Kind::Device: return "a device";
    case Kind::SizeUnknown: return "a system file whose size is unknown";
    case Kind::None: break;
  }
  return "no regular file";
}

namespace {

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKb = 1024, kMb = kKb * 1024;
  if (bytes >= kMb && bytes % kMb == 0) return std::to_string(bytes / kMb) + " MB";
  if (bytes >= kKb && bytes % kKb == 0) return std::to_string(bytes / kKb) + " KB";
  return std::to_string(bytes) + " bytes";
}

std::string Explain(UserFileError::Reason reason, const std::string& path, std::uint64_t bound,
                    int errnum, Kind kind) {
  using Reason = UserFileError::Reason;
  switch (reason) {
    case Reason::CannotOpen:
      return "cannot open " + path + ": " + std::strerror(errnum);
    case Reason::NotRegular:
      return "cannot read " + path + ": it is " + KindText(kind) + ", not a regular file";
    case Reason::TooLarge:
      return "cannot read " + path + ": the file is larger than " + SizeText(bound) +
             ", the most a file of its kind may be";
    case Reason::ReadFailed:
      return "cannot read " + path + ": " + std::strerror(errnum);
    case Reason::OutOfMemory:
      return "cannot read " + path + ": there is not enough memory to read it";
  }
  return "cannot read " + path;
}

[[noreturn]] void Refuse(UserFileError::Reason reason, const std::string& path, std::uint64_t bound,
                         int errnum = 0) {
  throw UserFileError(reason, path, bound, errnum);
}

}  // namespace

UserFileError::UserFileError(Reason reason, std::string path, std::uint64_t bound, int errnum,
                             Kind kind)
    : std::runtime_error(Explain(reason, path, bound, errnum, kind)),
      reason_(reason),
      path_(std::move(path)),
      bound_(bound),
      errnum_(errnum),
      kind_(kind) {}

std::string UserFileError::kind() const { return KindText(kind_); }

std::string UserFileError::BoundText() const { return SizeText(bound_); }

UserFile::UserFile(int fd, std::string path, std::uint64_t bound, std::uint64_t size)
    : fd_(fd), path_(std::move(path)), bound_(bound), size_(size) {}

UserFile::UserFile(UserFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      bound_(other.bound_),
      size_(other.size_),
      done_(other.done_),
      stamp_(other.stamp_) {}

UserFile& UserFile::operator=(UserFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    bound_ = other.bound_;
    size_ = other.size_;
    done_ = other.done_;
    stamp_ = other.stamp_;
  }
  return *this;
}

UserFile::~UserFile() {
  if (fd_ >= 0) ::close(fd_);
}

UserFile UserFile::Open(const std::string& path, std::uint64_t bound) {
  using Reason = UserFileError::Reason;
  const auto notRegular = [&](mode_t mode) {
    throw UserFileError(Reason::NotRegular, path, bound, 0, KindOfMode(mode));
  };
  // Looked at before it is opened: opening a device may do something
  // (a tape rewinds, a terminal becomes ours).
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) Refuse(Reason::CannotOpen, path, bound, errno);
  if (!S_ISREG(st.st_mode)) notRegular(st.st_mode);
  // Without waiting: the name may have become a pipe since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) Refuse(Reason::CannotOpen, path, bound, errno);
  UserFile file(fd, path, bound, 0);
  if (::fstat(fd, &st) != 0) Refuse(Reason::CannotOpen, path, bound, errno);
  if (!S_ISREG(st.st_mode)) notRegular(st.st_mode);
  // Reads of a regular file wait for the disk, as they should.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) Refuse(Reason::CannotOpen, path, bound, errno);
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > bound) Refuse(Reason::TooLarge, path, bound);
  if (st.st_size == 0) {
    // A file of the system (/proc, /sys) says 0 and gives content all the
    // same: it is not taken for empty. An empty file that has grown since
    // says so in its size, and is read to its size at opening (nothing).
    char probe;
    ssize_t n;
    do n = ::pread(fd, &probe, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) Refuse(Reason::ReadFailed, path, bound, errno);
    if (n > 0 && ::fstat(fd, &st) == 0 && st.st_size == 0)
      throw UserFileError(Reason::NotRegular, path, bound, 0, Kind::SizeUnknown);
  }
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  file.stamp_ = StampOf(st);
  return file;
}

UserFile::Stamp StampOf(const struct stat& st) {
  const auto ns = [](const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
  };
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

std::size_t UserFile::Read(char* into, std::size_t count) {
  const std::uint64_t left = size_ - done_;
  if (count > left) count = static_cast<std::size_t>(left);
  if (count == 0) return 0;
  ssize_t n;
  do n = ::read(fd_, into, count);
  while (n < 0 && errno == EINTR);
  if (n < 0) Refuse(UserFileError::Reason::ReadFailed, path_, bound_, errno);
  done_ += static_cast<std::uint64_t>(n);
  return static_cast<std::size_t>(n);
}

void UserFile::AppendRest(std::string& bytes) {
  AppendUpTo(bytes, size_ - done_);
}

void UserFile::AppendUpTo(std::string& bytes, std::uint64_t count) {
  count = std::min(count, size_ - done_);
  std::size_t at = bytes.size();
  try {
    if (count > bytes.max_size() - at) throw std::length_error("too large");
    bytes.resize(at + static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    Refuse(UserFileError::Reason::OutOfMemory, path_, bound_);
  } catch (const std::length_error&) {
    Refuse(UserFileError::Reason::OutOfMemory, path_, bound_);
  }
  while (at < bytes.size()) {
    const std::size_t n = Read(bytes.data() + at, bytes.size() - at);
    if (n == 0) break;  // shrunk meanwhile: what is there is read
    at += n;
  }
  bytes.resize(at);
}

std::string UserFile::ReadUpTo(std::size_t count) {
  std::string bytes;
  AppendUpTo(bytes, count);
  return bytes;
}

std::string UserFile::ReadRest() {
  std::string bytes;
  AppendRest(bytes);
  return bytes;
}

std::string ReadUserFile(const std::string& path, std::uint64_t bound) {
  return UserFile::Open(path, bound).ReadRest();
}

void CheckUserFile(const std::string& path, std::uint64_t bound) { UserFile::Open(path, bound); }

}  // namespace sys
