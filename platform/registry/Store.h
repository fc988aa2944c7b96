#pragma once
// The per-user registry: typed values (REG_DWORD, REG_SZ) under keys relative
// to HKEY_CURRENT_USER, kept in one ".reg"-style text file. Every read answers
// from the file as it is now, parsed once for each state of it (its inode,
// size and times; the parse is shared by every store of the program); every
// change locks the file (flock on a lock file
// beside it), reloads it, applies the change and replaces the file atomically,
// so that concurrent writers of this and other processes never lose each
// other's values. Reading never creates a key or the file.

#include "platform/registry/RegFile.h"
#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

class RegistryError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Why a change of the settings would not be written (Store::Unwritable): the
// writer's refusal of the settings file and, where the lock file beside it is
// the cause, what is wrong with that file: a link (never followed), no regular
// file (LockKind() says what it is), or a file the user may not write. A lock
// file the user may not write names no folder: the folder is not the cause.
class ChangeRefusal : public sys::FileWriteError {
public:
  enum class Lock { NotTheCause, Link, NotRegular, NotWritable };
  explicit ChangeRefusal(const sys::FileWriteError& refusal, Lock lock = Lock::NotTheCause,
                         sys::UserFileError::Kind kind = sys::UserFileError::Kind::None)
      : sys::FileWriteError(refusal), lock_(lock), kind_(kind) {}
  Lock LockFault() const { return lock_; }
  sys::UserFileError::Kind LockKind() const { return kind_; }

private:
  Lock lock_;
  sys::UserFileError::Kind kind_;
};

class Store {
public:
  // The store at DefaultPath().
  Store();
  explicit Store(std::string path);

  // $TRELVA_REGISTRY when set and not empty; otherwise
  // $XDG_CONFIG_HOME/Velmora/registry.reg (an absolute XDG_CONFIG_HOME only),
  // falling back to $HOME/.config/Velmora/registry.reg.
  static std::string DefaultPath();
  const std::string& Path() const noexcept { return path_; }

  // Reads. A missing or unreadable file reads as an empty registry. Key paths
  // take '\' or '/' separators; an invalid path throws std::invalid_argument.
  bool KeyExists(std::string_view key) const;
  std::optional<Value> Read(std::string_view key, std::string_view name) const;
  // Only a value of that type answers.
  std::optional<std::uint32_t> ReadDWord(std::string_view key, std::string_view name) const;
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
  // Value names of the key in file order; empty when the key is missing.
  std::vector<std::string> ValueNames(std::string_view key) const;
  // Names of the key's direct subkeys, in order of first appearance.
  std::vector<std::string> SubKeys(std::string_view key) const;
  // The file as it is now, parsed: several values read from it come from
  // one state of the file, whatever other programs write meanwhile. Paths
  // given to it are canonical (NormalizeKeyPath).
  std::shared_ptr<const RegFile> File() const { return Current(); }
  // Lines of the file that the last read skipped as damaged.
  std::size_t SkippedLines() const noexcept { return skipped_; }
  // Why the file, which is there, is not read as it is now (a folder, a
  // pipe, a file past the bound, one the user may not read or look at, one
  // there is no memory to parse); none when it is read or is not there.
  // Such a file reads as empty and is never written.
  std::optional<sys::UserFileError> Unreadable() const;
  // Whether the file, read, holds nothing of a settings file (random bytes,
  // another program's file): every line of it was skipped. Such a file too
  // reads as empty and is never written (its bytes may be the user's).
  bool Unparsed() const;
  // Why a change of the file would not be written, found by a look that
  // makes and changes nothing (a folder that may not be written, a lock file
  // that cannot be used, a file the user may not write), so known before any
  // change and gone with its cause; else why the last change was not written
  // where such a look does not show it (a full disk), kept for the program,
  // whichever store of the file tried, until a change is written. None
  // otherwise.
  std::optional<ChangeRefusal> Unwritable() const;
  // The lock file every change takes first: the file's path and ".lock".
  std::string LockPath() const;

  // Changes; each throws RegistryError when the file cannot be written. A
  // change the look above refuses is refused before anything is made; one
  // refused later removes the lock file it made.
  void CreateKey(std::string_view key);
  void Write(std::string_view key, std::string_view name, const Value& value);
  void WriteDWord(std::string_view key, std::string_view name, std::uint32_t value);
  void WriteString(std::string_view key, std::string_view name, std::string_view value);
  // False when there was no such value (the file is then left untouched).
  bool DeleteValue(std::string_view key, std::string_view name);
  // Several changes in one: `change` gets the file as it is now, under the
  // lock, and the file is written once when it returns true (other programs
  // see all of its changes or none, also when this one is killed). Paths
  // given to the RegFile are canonical (NormalizeKeyPath). False when it
  // changed nothing.
  bool Change(const std::function<bool(RegFile&)>& change);

  // The largest settings file read: many thousand times a real one. A
  // file that is there but not read (larger, a pipe, a folder) reads as an
  // empty registry, and a change over it throws RegistryError; so does a
  // change that would make the file larger.
  static constexpr std::uint64_t kMostFileBytes = std::uint64_t{16} << 20;

private:
  // The settings file, read as every file a user can place is read
  // (sys::UserFile): a missing or refused file reads as empty, but for a
  // change (`forChange`) a file that is there and refused throws
  // RegistryError.
  // `refusal` (when given) is set to why a file that is there was refused.
  // `unparsed` (when given) is set when the file was read but nothing of it
  // parsed (Unparsed); for a change such a file throws RegistryError.
  RegFile Load(bool forChange = false, std::shared_ptr<const sys::UserFileError>* refusal = nullptr,
               bool* unparsed = nullptr) const;
  // The file as last parsed while it has not changed since; read and parsed
  // again when it has. Never throws for lack of memory (reads as empty).
  std::shared_ptr<const RegFile> Current() const;
  // Under the lock, for a change: the parse kept while the file is as it was
  // parsed from (a refused file's empty parse never serves), else Load(true).
  RegFile LoadForChange() const;
  // Keeps `file`, just written, as the parse of the file.
  void Remember(RegFile file) const;
  template <class Edit>
  auto Modify(Edit change);
  // Modify's work once the file may be changed; throws FileWriteError when
  // it cannot be written.
  bool ChangeUnderLock(const std::function<bool(RegFile&)>& change);

  std::string path_;
  mutable std::size_t skipped_ = 0;
};

// An open key, as a key handle: Open finds an existing key only and never
// creates one; Create makes it when missing.
class Key {
public:
  static std::optional<Key> Open(Store& store, std::string_view path);
  static Key Create(Store& store, std::string_view path);

  const std::string& Path() const noexcept { return path_; }
  std::optional<Value> Read(std::string_view name) const { return store_->Read(path_, name); }
  std::optional<std::uint32_t> ReadDWord(std::string_view name) const { return store_->ReadDWord(path_, name); }
  std::optional<std::string> ReadString(std::string_view name) const { return store_->ReadString(path_, name); }
  std::vector<std::string> ValueNames() const { return store_->ValueNames(path_); }
  void WriteDWord(std::string_view name, std::uint32_t v) { store_->WriteDWord(path_, name, v); }
  void WriteString(std::string_view name, std::string_view v) { store_->WriteString(path_, name, v); }
  bool DeleteValue(std::string_view name) { return store_->DeleteValue(path_, name); }

private:
  Key(Store& store, std::string path) : store_(&store), path_(std::move(path)) {}
  Store* store_;
  std::string path_;
};

}  // namespace registry
