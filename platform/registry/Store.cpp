#include "platform/registry/Store.h"

#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace registry {

namespace {

constexpr const char* kCompanyFolder = "Velmora";
constexpr const char* kFileName = "registry.reg";

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// A change of `file` that could not be made on the way to it: the folder's
// fault where the system says so, as the writer tells it.
sys::FileWriteError FolderFault(const std::string& file, int err, const std::string& folder) {
  return sys::FileWriteError(sys::FileWriteError::Stage::Create, file, err,
                             sys::FolderIsTheCause(err) ? folder : std::string());
}

std::string FolderOf(const std::string& file) {
  const std::string folder = std::filesystem::path(file).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

std::string LockPathOf(const std::string& file) { return file + ".lock"; }

// The lock file of `file` could not be opened or made: the fault of what is
// at its name (a link, which is never followed, a folder, a file the user may
// not write), else of the folder where the system says so.
ChangeRefusal LockFault(const std::string& file, int err) {
  using Lock = ChangeRefusal::Lock;
  struct stat st{};
  if (::lstat(LockPathOf(file).c_str(), &st) == 0) {
    const sys::FileWriteError refusal(sys::FileWriteError::Stage::Create, file, err);
    if (S_ISLNK(st.st_mode)) return ChangeRefusal(refusal, Lock::Link);
    if (!S_ISREG(st.st_mode)) return ChangeRefusal(refusal, Lock::NotRegular, sys::KindOfMode(st.st_mode));
    if (err == EACCES || err == EPERM) return ChangeRefusal(refusal, Lock::NotWritable);
  }
  return ChangeRefusal(FolderFault(file, err, FolderOf(file)));
}

// Holds an exclusive flock on "<file>.lock" for its lifetime. A separate lock
// file is needed because the registry file itself is replaced by rename, and
// a lock on the replaced inode would no longer exclude anyone.
//
// A change that is refused removes the lock file it made (Discard), so that
// it leaves nothing beside the settings file. A program that opened that
// file meanwhile and waits for its lock then holds a lock on a file no
// longer at the name: it sees so once it has the lock (the name leads to
// another file, or to none) and takes the lock at the name again.
class FileLock {
public:
  explicit FileLock(const std::string& file) : path_(LockPathOf(file)) {
    for (;;) {
      struct stat before{};
      const bool there = ::lstat(path_.c_str(), &before) == 0;
      fd_ = sys::OpenLockFile(path_);
      if (fd_ < 0) throw LockFault(file, errno);
      while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd_);
        throw sys::FileWriteError(sys::FileWriteError::Stage::Create, file, err);
      }
      struct stat held{}, now{};
      if (::fstat(fd_, &held) != 0) return;  // held as it is (never seen to happen)
      if (::lstat(path_.c_str(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
        made_ = !there || before.st_dev != held.st_dev || before.st_ino != held.st_ino;
        return;
      }
      ::close(fd_);
    }
  }
  ~FileLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Removes the lock file, still locked, when this lock made it.
  void Discard() const {
    if (made_) ::unlink(path_.c_str());
  }

private:
  std::string path_;
  int fd_ = -1;
  bool made_ = false;  // the lock file was made for this lock
};

// A change is never written over a file that is there and not read (a
// folder, a pipe, a file past the bound, one the user may not read, one
// there is no memory to parse: `refusal`) or read and holding nothing of a
// settings file (`unparsed`): the user's settings or bytes in it would be
// lost.
void RefuseUnreadFile(const std::string& file, const sys::UserFileError* refusal, bool unparsed) {
  if (refusal) throw RegistryError(std::string("registry: ") + refusal->what());
  if (unparsed) throw RegistryError("registry: " + file + ": no line of it is read as settings");
}

}  // namespace

Store::Store() : Store(DefaultPath()) {}

Store::Store(std::string path) : path_(std::move(path)) {}

std::string Store::DefaultPath() {
  if (std::string p = EnvOrEmpty("TRELVA_REGISTRY"); !p.empty()) return p;
  std::filesystem::path base;
  if (std::string xdg = EnvOrEmpty("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/') {
    base = xdg;
  } else {
    std::string home = EnvOrEmpty("HOME");
    if (home.empty()) home = ".";
    base = std::filesystem::path(home) / ".config";
  }
  return (base / kCompanyFolder / kFileName).string();
}

namespace {

// What tells one state of the settings file from another: a change writes a
// new file renamed over the old (a new inode), an edit in place moves the
// times or the size.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// None when the file cannot be looked at (`error` then holds why: ENOENT
// for a file that is not there).
std::optional<FileIdentity> IdentityOf(const std::string& path, int* error = nullptr) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (error) *error = errno;
    return std::nullopt;
  }
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The settings file as last parsed, by path, shared by every Store of the
// program (the calculation asks through stores of its own).
struct Parsed {
  FileIdentity identity;
  std::shared_ptr<const RegFile> file;
  // Why the file was not read (then `file` is empty); null when it was.
  std::shared_ptr<const sys::UserFileError> refusal;
  bool unparsed = false;  // read, and nothing of it parsed (`file` is empty)
};

std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, Parsed>& Cache() {
  static std::map<std::string, Parsed> cache;
  return cache;
}

const std::shared_ptr<const RegFile>& EmptyFile() {
  static const std::shared_ptr<const RegFile> empty = std::make_shared<const RegFile>();
  return empty;
}

}  // namespace

std::shared_ptr<const RegFile> Store::Current() const {
  try {
    const std::optional<FileIdentity> identity = IdentityOf(path_);
    if (!identity) {
      skipped_ = 0;
      return EmptyFile();
    }
    {
      const std::lock_guard lock(CacheMutex());
      const auto found = Cache().find(path_);
      if (found != Cache().end() && found->second.identity == *identity) {
        skipped_ = found->second.file->SkippedLines();
        return found->second.file;
      }
    }
    std::shared_ptr<const sys::UserFileError> refusal;
    bool unparsed = false;
    auto file = std::make_shared<const RegFile>(Load(false, &refusal, &unparsed));
    const std::lock_guard lock(CacheMutex());
    Cache().insert_or_assign(path_, Parsed{*identity, file, std::move(refusal), unparsed});
    return file;
  } catch (const std::bad_alloc&) {
    // No memory to hold the settings: none is set, as with a refused file.
    skipped_ = 0;
    return EmptyFile();
  }
}

RegFile Store::Load(bool forChange, std::shared_ptr<const sys::UserFileError>* refusal, bool* unparsed) const {
  const auto refused = [&](const sys::UserFileError& e) {
    // A file that is not there, or not to be read, holds no setting.
    skipped_ = 0;
    const bool missing = e.reason() == sys::UserFileError::Reason::CannotOpen && e.errnum() == ENOENT;
    if (missing) return RegFile{};
    if (forChange) RefuseUnreadFile(path_, &e, false);
    if (refusal) *refusal = std::make_shared<const sys::UserFileError>(e);
    return RegFile{};
  };
  try {
    RegFile file = RegFile::Parse(sys::ReadUserFile(path_, kMostFileBytes));
    skipped_ = file.SkippedLines();
    // Nothing of the file parsed: it is no settings file (or no longer one).
    if (file.NothingRead()) {
      if (forChange) RefuseUnreadFile(path_, nullptr, true);
      if (unparsed) *unparsed = true;
    }
    return file;
  } catch (const sys::UserFileError& e) {
    return refused(e);
  } catch (const std::bad_alloc&) {
    return refused(sys::UserFileError(sys::UserFileError::Reason::OutOfMemory, path_, kMostFileBytes));
  }
}

std::optional<sys::UserFileError> Store::Unreadable() const {
  int error = 0;
  const std::optional<FileIdentity> identity = IdentityOf(path_, &error);
  if (!identity) {
    // Not there: no setting, nothing refused. Not to be looked at (a part of
    // the path that is no folder, or not to be searched): refused.
    if (error == ENOENT) return std::nullopt;
    return sys::UserFileError(sys::UserFileError::Reason::CannotOpen, path_, kMostFileBytes, error);
  }
  Current();
  const std::lock_guard lock(CacheMutex());
  const auto found = Cache().find(path_);
  if (found == Cache().end() || !found->second.refusal || !(found->second.identity == *identity)) return std::nullopt;
  return *found->second.refusal;
}

bool Store::Unparsed() const {
  const std::optional<FileIdentity> identity = IdentityOf(path_);
  if (!identity) return false;
  Current();
  const std::lock_guard lock(CacheMutex());
  const auto found = Cache().find(path_);
  return found != Cache().end() && found->second.unparsed && found->second.identity == *identity;
}

RegFile Store::LoadForChange() const {
  // The parse kept serves while the file is as it was parsed from.
  if (const std::optional<FileIdentity> identity = IdentityOf(path_)) {
    const std::lock_guard lock(CacheMutex());
    const auto found = Cache().find(path_);
    if (found != Cache().end() && !found->second.refusal && !found->second.unparsed &&
        found->second.identity == *identity) {
      skipped_ = found->second.file->SkippedLines();
      return *found->second.file;
    }
  }
  return Load(true);
}

void Store::Remember(RegFile file) const {
  const std::optional<FileIdentity> identity = IdentityOf(path_);
  const std::lock_guard lock(CacheMutex());
  if (identity)
    Cache().insert_or_assign(path_, Parsed{*identity, std::make_shared<const RegFile>(std::move(file)), nullptr});
  else
    Cache().erase(path_);
}

namespace {

// Why the last change of each settings file was not written, by path, where
// the cause is one a look at the file and its folder does not show (a full
// disk, a failed write).
std::map<std::string, ChangeRefusal>& WriteRefusals() {
  static std::map<std::string, ChangeRefusal> refusals;
  return refusals;
}

// The folder where a folder on the way to `folder` could not be made: the
// deepest one that is there.
std::string FolderThatIsThere(std::filesystem::path folder) {
  std::error_code ec;
  while (folder.has_relative_path() && !std::filesystem::exists(folder, ec)) folder = folder.parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// Why a change of `file` would be refused now, found without making or
// changing anything, in the order a change meets them: the folder a missing
// lock file (and a missing settings folder) is made in, the lock file, what
// the writer refuses at the name (a file the user may not write, one that is
// no file), and the folder the file is replaced in.
std::optional<ChangeRefusal> FindChangeRefusal(const std::string& file) {
  const auto mayWrite = [](const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
  };
  try {
    const std::string lock = LockPathOf(file);
    struct stat st{};
    int lockErr = ENOENT;
    if (::lstat(lock.c_str(), &st) == 0) {
      // As the lock file is opened: never through a link, a regular file only.
      if (!S_ISREG(st.st_mode))
        return LockFault(file, S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      lockErr = mayWrite(lock, R_OK | W_OK);
      if (lockErr != 0 && lockErr != ENOENT) return LockFault(file, lockErr);
    }
    // No lock file (or a refused change of another program took its own
    // away meanwhile): it is made in the folder, which is made first where
    // it is missing.
    if (lockErr == ENOENT) {
      const std::string folder = FolderThatIsThere(FolderOf(file));
      if (const int err = mayWrite(folder, W_OK | X_OK)) return ChangeRefusal(FolderFault(file, err, folder));
    }
    const std::string folder = FolderThatIsThere(FolderOf(sys::WriteTarget(file)));
    if (const int err = mayWrite(folder, W_OK | X_OK)) return ChangeRefusal(FolderFault(file, err, folder));
  } catch (const sys::FileWriteError& e) {
    return ChangeRefusal(e);
  }
  return std::nullopt;
}

}  // namespace

template <class Edit>
auto Store::Modify(Edit change) {
  // Refused before anything is created or locked (the program asks for a
  // change of its settings often, at every idle time for some): a file that
  // is not read, and a change that could not be written.
  if (const std::optional<sys::UserFileError> refusal = Unreadable()) RefuseUnreadFile(path_, &*refusal, false);
  RefuseUnreadFile(path_, nullptr, Unparsed());
  if (const std::optional<ChangeRefusal> refusal = FindChangeRefusal(path_))
    throw RegistryError(std::string("registry: ") + refusal->what());
  try {
    const bool changed = ChangeUnderLock(change);
    const std::lock_guard lock(CacheMutex());
    WriteRefusals().erase(path_);
    return changed;
  } catch (const sys::FileWriteError& e) {
    {
      const auto* lock = dynamic_cast<const ChangeRefusal*>(&e);
      const std::lock_guard held(CacheMutex());
      WriteRefusals().insert_or_assign(path_, lock ? *lock : ChangeRefusal(e));
    }
    throw RegistryError(std::string("registry: ") + e.what());
  }
}

bool Store::ChangeUnderLock(const std::function<bool(RegFile&)>& change) {
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw FolderFault(path_, ec.value(), FolderThatIsThere(folder));
  }
  const FileLock lock(path_);
  try {
    RegFile file = LoadForChange();
    const bool result = change(file);
    if (result) {
      const std::string text = file.Format();
      // A file past the read bound would read as empty from then on, and no
      // setting could be changed again: such a change is refused and the file
      // stays as it is.
      if (text.size() > kMostFileBytes) {
        const sys::UserFileError bound(sys::UserFileError::Reason::TooLarge, path_, kMostFileBytes);
        throw RegistryError("registry: " + path_ + ": the change would make the file larger than " +
                            bound.BoundText() + ", the most that is read");
      }
      // Removes the temporaries of writes killed in the middle first.
      sys::WriteWholeFile(path_, text);
      // The file as written is the parse of the file now (the lock keeps other
      // writers out meanwhile).
      file.ClearSkipped();
      Remember(std::move(file));
    }
    return result;
  } catch (...) {
    lock.Discard();
    throw;
  }
}

std::string Store::LockPath() const { return LockPathOf(path_); }

std::optional<ChangeRefusal> Store::Unwritable() const {
  if (std::optional<ChangeRefusal> refusal = FindChangeRefusal(path_)) return refusal;
  const std::lock_guard lock(CacheMutex());
  const auto found = WriteRefusals().find(path_);
  if (found == WriteRefusals().end()) return std::nullopt;
  return found->second;
}

// A lookup answers from the file as last parsed; the lack of memory for an
// answer is no answer, never an exception of the caller's.
bool Store::KeyExists(std::string_view key) const {
  const std::string path = NormalizeKeyPath(key);
  try {
    return Current()->KeyExists(path);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::optional<Value> Store::Read(std::string_view key, std::string_view name) const {
  const std::string path = NormalizeKeyPath(key);
  try {
    return Current()->Find(path, name);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<std::uint32_t> Store::ReadDWord(std::string_view key, std::string_view name) const {
  auto v = Read(key, name);
  if (!v || v->type != ValueType::DWord) return std::nullopt;
  return v->dword;
}

std::optional<std::string> Store::ReadString(std::string_view key, std::string_view name) const {
  auto v = Read(key, name);
  if (!v || v->type != ValueType::String) return std::nullopt;
  return std::move(v->text);
}

std::vector<std::string> Store::ValueNames(std::string_view key) const {
  const std::string path = NormalizeKeyPath(key);
  try {
    return Current()->ValueNames(path);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::vector<std::string> Store::SubKeys(std::string_view key) const {
  const std::string path = NormalizeKeyPath(key);
  try {
    return Current()->SubKeys(path);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// A change the file holds already is no change: the file is not locked,
// read again or written (the program opens its settings key many times).
void Store::CreateKey(std::string_view key) {
  const std::string path = NormalizeKeyPath(key);
  if (Current()->HasKey(path)) return;
  Modify([&](RegFile& file) {
    if (file.HasKey(path)) return false;
    file.CreateKey(path);
    return true;
  });
}

void Store::Write(std::string_view key, std::string_view name, const Value& value) {
  const std::string path = NormalizeKeyPath(key);
  const auto holds = [&](const RegFile& file) { return file.Holds(path, name, value); };
  if (holds(*Current())) return;
  Modify([&](RegFile& file) {
    if (holds(file)) return false;
    file.Set(path, name, value);
    return true;
  });
}

void Store::WriteDWord(std::string_view key, std::string_view name, std::uint32_t value) {
  Write(key, name, Value::DWord(value));
}

void Store::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  Write(key, name, Value::String(std::string(value)));
}

bool Store::DeleteValue(std::string_view key, std::string_view name) {
  const std::string path = NormalizeKeyPath(key);
  return Modify([&](RegFile& file) { return file.Erase(path, name); });
}

bool Store::Change(const std::function<bool(RegFile&)>& change) {
  return Modify([&](RegFile& file) { return change(file); });
}

std::optional<Key> Key::Open(Store& store, std::string_view path) {
  std::string normal = NormalizeKeyPath(path);
  if (!store.KeyExists(normal)) return std::nullopt;
  return Key(store, std::move(normal));
}

Key Key::Create(Store& store, std::string_view path) {
  std::string normal = NormalizeKeyPath(path);
  store.CreateKey(normal);
  return Key(store, std::move(normal));
}

}  // namespace registry
