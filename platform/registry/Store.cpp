#include "platform/registry/Store.h"

#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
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

// Holds an exclusive flock on "<file>.lock" for its lifetime. A separate lock
// file is needed because the registry file itself is replaced by rename, and
// a lock on the replaced inode would no longer exclude anyone.
class FileLock {
public:
  explicit FileLock(const std::string& file) {
    const std::string lockPath = file + ".lock";
    fd_ = sys::OpenLockFile(lockPath);
    if (fd_ < 0) throw RegistryError("registry: cannot open " + lockPath + ": " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd_);
      throw RegistryError("registry: cannot lock " + lockPath + ": " + std::strerror(err));
    }
  }
  ~FileLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

private:
  int fd_ = -1;
};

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

RegFile Store::Load(bool forChange) const {
  std::string text;
  try {
    text = sys::ReadUserFile(path_, kMostFileBytes);
  } catch (const sys::UserFileError& e) {
    // A file that is not there, or not to be read, holds no setting. A
    // change is never written over a file that is there but refused (a
    // folder, a pipe, a file beyond the bound): the user's settings in it
    // would be lost.
    skipped_ = 0;
    const bool missing = e.reason() == sys::UserFileError::Reason::CannotOpen && e.errnum() == ENOENT;
    if (forChange && !missing) throw RegistryError(std::string("registry: ") + e.what());
    return RegFile{};
  }
  RegFile file = RegFile::Parse(text);
  skipped_ = file.SkippedLines();
  return file;
}

template <class Change>
auto Store::Modify(Change change) {
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw RegistryError("registry: cannot create " + folder.string() + ": " + ec.message());
  }
  FileLock lock(path_);
  RegFile file = Load(true);
  const auto result = change(file);
  if (result) {
    const std::string text = file.Format();
    try {
      // Removes the temporaries of writes killed in the middle first.
      sys::WriteWholeFile(path_, text);
    } catch (const sys::FileWriteError& e) {
      throw RegistryError(std::string("registry: ") + e.what());
    }
  }
  return result;
}

bool Store::KeyExists(std::string_view key) const { return Load().KeyExists(NormalizeKeyPath(key)); }

std::optional<Value> Store::Read(std::string_view key, std::string_view name) const {
  const RegFile file = Load();
  const Value* v = file.Find(NormalizeKeyPath(key), name);
  return v == nullptr ? std::nullopt : std::optional<Value>(*v);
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
  const RegFile file = Load();
  std::vector<std::string> names;
  if (const KeyEntry* entry = file.FindKey(NormalizeKeyPath(key)))
    for (const auto& nv : entry->values) names.push_back(nv.name);
  return names;
}

std::vector<std::string> Store::SubKeys(std::string_view key) const {
  return Load().SubKeys(NormalizeKeyPath(key));
}

void Store::CreateKey(std::string_view key) {
  const std::string path = NormalizeKeyPath(key);
  Modify([&](RegFile& file) {
    if (std::as_const(file).FindKey(path) != nullptr) return false;
    file.CreateKey(path);
    return true;
  });
}

void Store::Write(std::string_view key, std::string_view name, const Value& value) {
  const std::string path = NormalizeKeyPath(key);
  Modify([&](RegFile& file) {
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
