#include "platform/archive/Archive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace archive {

namespace {

// Tags of the framework's object framing (MFC arcobj.cpp uses the same values).
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
// Last map index the framework hands out.
constexpr std::uint32_t kMaxMapCount = 0x3FFFFFFE;

// String length escapes.
constexpr std::uint8_t kLengthEscape = 0xFF;
constexpr std::uint16_t kUnicodeMarker = 0xFFFE;
constexpr std::uint16_t kLongLength16 = 0xFFFF;
constexpr std::uint32_t kLongLength32 = 0xFFFFFFFFu;

template <class T>
void StoreLE(std::vector<std::uint8_t>& out, T value) {
  using U = std::make_unsigned_t<T>;
  U u = static_cast<U>(value);
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<std::uint8_t>(u & 0xFFu);
    if constexpr (sizeof(T) > 1) u = static_cast<U>(u >> 8);
  }
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

template <class T>
T LoadLE(const std::uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    if constexpr (sizeof(T) > 1) u = static_cast<U>(u << 8);
    u = static_cast<U>(u | p[i]);
  }
  return static_cast<T>(u);
}

// A class name read from a file, fit for a message: bytes outside printable
// ASCII are shown as \xHH, and long names are cut.
std::string PrintableName(std::string_view name) {
  constexpr std::size_t kShown = 80;
  std::string out;
  for (const char ch : name.substr(0, kShown)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  if (name.size() > kShown) out += "...";
  return out;
}

}  // namespace

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Truncated: return "truncated input";
    case ErrorKind::UnicodeString: return "wide string marker";
    case ErrorKind::LongString: return "64-bit string length";
    case ErrorKind::BadCount: return "count out of range";
    case ErrorKind::UnknownClass: return "unknown class";
    case ErrorKind::BadClassIndex: return "bad class index";
    case ErrorKind::ObjectReference: return "object reference";
    case ErrorKind::WrongClass: return "unexpected class";
    case ErrorKind::TooDeep: return "objects nested too deep";
    case ErrorKind::BadData: return "bad data";
    case ErrorKind::FileError: return "file error";
    case ErrorKind::NotSerializable: return "class not registered";
  }
  return "archive error";
}

static std::string ErrorText(ErrorKind kind, std::size_t offset, const std::string& detail,
                             const std::string& file) {
  std::string text = file.empty() ? std::string("archive: ") : file + ": ";
  text += ErrorKindName(kind);
  if (offset != kNoOffset) {
    text += " at offset ";
    text += std::to_string(offset);
  }
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

ArchiveError::ArchiveError(ErrorKind kind, std::size_t offset, const std::string& detail,
                           const std::string& file)
    : std::runtime_error(ErrorText(kind, offset, detail, file)),
      kind_(kind),
      offset_(offset),
      detail_(detail),
      file_(file) {}

// ---------------------------------------------------------------- registry

struct ClassRegistry::Impl {
  mutable std::mutex mutex;
  // Node-based map: ClassInfo addresses stay valid as classes are added.
  std::unordered_map<std::string, std::unique_ptr<ClassInfo>> classes;
};

ClassRegistry& ClassRegistry::Instance() {
  static ClassRegistry registry;
  return registry;
}

ClassRegistry::Impl& ClassRegistry::impl() const {
  // Built on first use so that registration from static initialisers of
  // other libraries works in any order.
  static Impl instance;
  return instance;
}

void ClassRegistry::Register(std::string name, std::uint16_t schema, Factory create) {
  Impl& d = impl();
  std::lock_guard lock(d.mutex);
  auto it = d.classes.find(name);
  if (it != d.classes.end()) {
    if (it->second->schema != schema)
      throw std::logic_error("archive: class " + name + " registered with two schemas");
    return;
  }
  auto info = std::make_unique<ClassInfo>(ClassInfo{name, schema, std::move(create)});
  d.classes.emplace(std::move(name), std::move(info));
}

const ClassInfo* ClassRegistry::Find(std::string_view name) const {
  Impl& d = impl();
  std::lock_guard lock(d.mutex);
  auto it = d.classes.find(std::string(name));
  return it == d.classes.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- archive

Archive::Archive() : storing_(true) {}

Archive::Archive(std::span<const std::uint8_t> data) : storing_(false), in_(data) {
  loadMap_.push_back({});  // index 0: the null tag
}

std::vector<std::uint8_t> Archive::TakeBuffer() {
  std::vector<std::uint8_t> result;
  result.swap(out_);
  return result;
}

void Archive::Fail(ErrorKind kind, std::size_t offset, const std::string& detail) const {
  throw ArchiveError(kind, offset, detail);
}

void Archive::ThrowWrongClass(std::size_t at, std::string_view className) const {
  Fail(ErrorKind::WrongClass, at, std::string(className));
}

void Archive::Put(const void* data, std::size_t size) {
  if (!storing_) throw std::logic_error("archive: writing to a loading archive");
  const auto* p = static_cast<const std::uint8_t*>(data);
  out_.insert(out_.end(), p, p + size);
}

void Archive::Take(void* data, std::size_t size) {
  if (storing_) throw std::logic_error("archive: reading from a storing archive");
  if (size > BytesLeft())
    Fail(ErrorKind::Truncated, pos_,
         std::to_string(size) + " bytes wanted, " + std::to_string(BytesLeft()) + " left");
  if (size > 0) std::memcpy(data, in_.data() + pos_, size);
  lastValueAt_ = pos_;
  pos_ += size;
}

#define TRELVA_ARCHIVE_PRIMITIVE(Type, Name)                         \
  Archive& Archive::operator<<(Type v) {                             \
    if (!storing_) throw std::logic_error("archive: not storing");   \
    StoreLE(out_, v);                                                \
    return *this;                                                    \
  }                                                                  \
  Archive& Archive::operator>>(Type& v) {                            \
    std::uint8_t bytes[sizeof(Type)];                                \
    Take(bytes, sizeof bytes);                                       \
    v = LoadLE<Type>(bytes);                                         \
    return *this;                                                    \
  }                                                                  \
  Type Archive::Read##Name() {                                       \
    Type v;                                                          \
    *this >> v;                                                      \
    return v;                                                        \
  }

TRELVA_ARCHIVE_PRIMITIVE(std::int8_t, Int8)
TRELVA_ARCHIVE_PRIMITIVE(std::uint8_t, UInt8)
TRELVA_ARCHIVE_PRIMITIVE(std::int16_t, Int16)
TRELVA_ARCHIVE_PRIMITIVE(std::uint16_t, UInt16)
TRELVA_ARCHIVE_PRIMITIVE(std::int32_t, Int32)
TRELVA_ARCHIVE_PRIMITIVE(std::uint32_t, UInt32)
TRELVA_ARCHIVE_PRIMITIVE(std::int64_t, Int64)
TRELVA_ARCHIVE_PRIMITIVE(std::uint64_t, UInt64)
#undef TRELVA_ARCHIVE_PRIMITIVE

Archive& Archive::operator<<(char v) { return *this << static_cast<std::uint8_t>(v); }
Archive& Archive::operator>>(char& v) {
  v = static_cast<char>(ReadUInt8());
  return *this;
}

// IEEE 754 values travel as the bit pattern of the same-sized integer.
Archive& Archive::operator<<(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return *this << bits;
}
Archive& Archive::operator<<(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return *this << bits;
}
Archive& Archive::operator>>(float& v) {
  const std::uint32_t bits = ReadUInt32();
  std::memcpy(&v, &bits, sizeof v);
  return *this;
}
Archive& Archive::operator>>(double& v) {
  const std::uint64_t bits = ReadUInt64();
  std::memcpy(&v, &bits, sizeof v);
  return *this;
}
float Archive::ReadFloat() {
  float v;
  *this >> v;
  return v;
}
double Archive::ReadDouble() {
  double v;
  *this >> v;
  return v;
}

// ---------------------------------------------------------------- strings

void Archive::WriteStringLength(std::size_t length) {
  if (length < kLengthEscape) {
    *this << static_cast<std::uint8_t>(length);
  } else if (length < kUnicodeMarker) {
    *this << kLengthEscape << static_cast<std::uint16_t>(length);
  } else if (length < kLongLength32) {
    *this << kLengthEscape << kLongLength16 << static_cast<std::uint32_t>(length);
  } else {
    // Our reader refuses the 64-bit form, so we never write it either.
    Fail(ErrorKind::LongString, out_.size(), "string of " + std::to_string(length) + " bytes");
  }
}

std::size_t Archive::ReadStringLength() {
  const std::size_t at = pos_;
  const std::uint8_t b = ReadUInt8();
  if (b < kLengthEscape) return b;
  const std::uint16_t w = ReadUInt16();
  if (w == kUnicodeMarker) Fail(ErrorKind::UnicodeString, at, "");
  if (w < kUnicodeMarker) return w;
  const std::uint32_t d = ReadUInt32();
  if (d == kLongLength32) Fail(ErrorKind::LongString, at, "");
  return d;
}

Archive& Archive::operator<<(std::string_view s) {
  WriteStringLength(s.size());
  Put(s.data(), s.size());
  return *this;
}

Archive& Archive::operator>>(std::string& s) {
  const std::size_t at = pos_;
  const std::size_t length = ReadStringLength();
  if (length > BytesLeft())
    Fail(ErrorKind::Truncated, at,
         "string of " + std::to_string(length) + " bytes, " + std::to_string(BytesLeft()) + " left");
  s.assign(reinterpret_cast<const char*>(in_.data() + pos_), length);
  pos_ += length;
  return *this;
}

std::string Archive::ReadString() {
  std::string s;
  *this >> s;
  return s;
}

void Archive::WriteString(std::string_view text) { Put(text.data(), text.size()); }

void Archive::WriteBytes(std::span<const std::uint8_t> bytes) { Put(bytes.data(), bytes.size()); }

std::vector<std::uint8_t> Archive::ReadBytes(std::size_t count) {
  if (count > BytesLeft()) Take(nullptr, count);  // throws Truncated
  std::vector<std::uint8_t> bytes(count);
  Take(bytes.data(), count);
  return bytes;
}

void Archive::Skip(std::size_t count) {
  if (count > BytesLeft()) Take(nullptr, count);  // throws Truncated
  pos_ += count;
}

std::size_t Archive::CheckCount(std::int64_t count, std::size_t minBytesPerItem) const {
  const std::size_t per = minBytesPerItem == 0 ? 1 : minBytesPerItem;
  if (count < 0) Fail(ErrorKind::BadCount, lastValueAt_, "negative count " + std::to_string(count));
  const auto n = static_cast<std::uint64_t>(count);
  if (n > BytesLeft() / per)
    Fail(ErrorKind::BadCount, lastValueAt_,
         "count " + std::to_string(count) + " needs more than the " + std::to_string(BytesLeft()) +
             " bytes left");
  return static_cast<std::size_t>(n);
}

// ---------------------------------------------------------------- objects

void Archive::WriteIndexTag(std::uint32_t index, bool isClass) {
  if (index < kBigObjectTag) {
    *this << static_cast<std::uint16_t>(isClass ? (kClassTag | index) : index);
  } else {
    *this << kBigObjectTag << (isClass ? (kBigClassTag | index) : index);
  }
}

void Archive::WriteObject(const Object* object) {
  if (!storing_) throw std::logic_error("archive: WriteObject on a loading archive");
  if (object == nullptr) {
    *this << kNullTag;
    return;
  }
  if (auto seen = storeObjects_.find(object); seen != storeObjects_.end()) {
    WriteIndexTag(seen->second, false);
    return;
  }
  const std::string_view name = object->ClassName();
  const ClassInfo* info = ClassRegistry::Instance().Find(name);
  if (info == nullptr) Fail(ErrorKind::NotSerializable, out_.size(), std::string(name));
  if (name.size() > 0xFFFF) Fail(ErrorKind::NotSerializable, out_.size(), "class name too long");
  if (mapCount_ > kMaxMapCount) Fail(ErrorKind::BadCount, out_.size(), "too many objects");

  if (auto cls = storeClasses_.find(info->name); cls != storeClasses_.end()) {
    WriteIndexTag(cls->second, true);
  } else {
    *this << kNewClassTag << info->schema << static_cast<std::uint16_t>(info->name.size());
    Put(info->name.data(), info->name.size());
    storeClasses_.emplace(info->name, mapCount_++);
  }
  storeObjects_.emplace(object, mapCount_++);
  // The framework serializes through a non-const object; writing does not
  // change it.
  const_cast<Object*>(object)->Serialize(*this);
}

const ClassInfo* Archive::ReadClassTag(std::uint32_t tagIndex, bool isNewClass, std::size_t at) {
  if (isNewClass) {
    const std::uint16_t schema = ReadUInt16();
    const std::uint16_t length = ReadUInt16();
    const std::size_t nameAt = pos_;
    if (length > BytesLeft()) Take(nullptr, length);  // throws Truncated
    std::string name(reinterpret_cast<const char*>(in_.data() + pos_), length);
    pos_ += length;
    const ClassInfo* info = ClassRegistry::Instance().Find(name);
    if (info == nullptr) Fail(ErrorKind::UnknownClass, nameAt, PrintableName(name));
    if (mapCount_ > kMaxMapCount) Fail(ErrorKind::BadCount, at, "too many objects");
    loadMap_.push_back({info, schema});
    ++mapCount_;
    currentSchema_ = schema;
    return info;
  }
  if (tagIndex == 0 || tagIndex >= loadMap_.size() || loadMap_[tagIndex].info == nullptr)
    Fail(ErrorKind::BadClassIndex, at, "class index " + std::to_string(tagIndex));
  // A class referred to again carries no schema: every object of the class
  // was written with the schema of its first appearance.
  currentSchema_ = loadMap_[tagIndex].schema;
  return loadMap_[tagIndex].info;
}

std::unique_ptr<Object> Archive::ReadObject() {
  if (storing_) throw std::logic_error("archive: ReadObject on a storing archive");
  const std::size_t at = pos_;
  const std::uint16_t tag = ReadUInt16();
  if (tag == kNullTag) return nullptr;

  std::uint32_t index = 0;
  bool isClass = false;
  bool isNewClass = false;
  if (tag == kNewClassTag) {
    isNewClass = true;
  } else if (tag == kBigObjectTag) {
    const std::uint32_t big = ReadUInt32();
    isClass = (big & kBigClassTag) != 0;
    index = big & ~kBigClassTag;
  } else {
    isClass = (tag & kClassTag) != 0;
    index = tag & static_cast<std::uint16_t>(~kClassTag);
  }
  if (!isNewClass && !isClass)
    Fail(ErrorKind::ObjectReference, at, "reference to object " + std::to_string(index));

  if (depth_ >= kMaxDepth) Fail(ErrorKind::TooDeep, at, "");
  const ClassInfo* info = ReadClassTag(index, isNewClass, at);

  std::unique_ptr<Object> object = info->create();
  if (!object) Fail(ErrorKind::UnknownClass, at, info->name + " cannot be created");
  if (mapCount_ > kMaxMapCount) Fail(ErrorKind::BadCount, at, "too many objects");
  loadMap_.push_back({});  // the object's own index; never referred to
  ++mapCount_;

  const std::uint16_t outerSchema = currentSchema_;
  ++depth_;
  try {
    object->Serialize(*this);
  } catch (...) {
    --depth_;
    throw;
  }
  --depth_;
  currentSchema_ = outerSchema;
  return object;
}

// ---------------------------------------------------------------- files

namespace {

// A save's temporary beside "<file name>" is "<file name>.trelva-save-<key>.tmp",
// the key 16 lowercase hexadecimal digits drawn at random: a name no user
// gives a file of theirs.
constexpr std::string_view kTemporaryMark = ".trelva-save-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kTemporaryKeyDigits = 16;

// Whether `rest`, the part of a name after "<file name>", makes it a temporary of that file.
bool IsTemporaryRest(std::string_view rest) {
  if (!rest.starts_with(kTemporaryMark) || !rest.ends_with(kTemporaryEnd)) return false;
  rest.remove_prefix(kTemporaryMark.size());
  rest.remove_suffix(kTemporaryEnd.size());
  return rest.size() == kTemporaryKeyDigits && rest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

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

// File systems that may be shared between machines, whose locks another
// machine may not see (NFS, SMB/CIFS, AFS, Ceph, Coda, NCP, 9P, FUSE,
// cluster file systems): a temporary that looks unlocked there may be a live
// save of another machine.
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

// The descriptor of a new temporary beside path, created exclusively and
// locked (flock) for the writer's whole save: the lock tells every cleanup
// that the file is being written. A cleanup that took the lock in the moment
// between our create and our lock removes the name; we see that and draw
// another.
int CreateLockedTemporary(const std::string& path, std::string& temp) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp = path + std::string(kTemporaryMark) + RandomKey() + std::string(kTemporaryEnd);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw ArchiveError(ErrorKind::FileError, 0, temp + ": " + std::strerror(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);  // a cleanup holds it and removes it
      continue;
    }
    // Any other lock failure is a file system without locks: no cleanup
    // there removes anything but what it can lock, so the save goes on.
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    return fd;
  }
  throw ArchiveError(ErrorKind::FileError, 0, path + ": no temporary file could be made beside it");
}

}  // namespace

std::vector<std::string> RemoveStaleTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  std::vector<std::string> removed;
  const fs::path target(path);
  const std::string name = target.filename().string();
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (name.empty() || MayBeSharedOverNetwork(folder.string())) return removed;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!entry.starts_with(name) || !IsTemporaryRest(std::string_view(entry).substr(name.size()))) continue;
    const std::string found = it->path().string();
    const int fd = ::open(found.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held{}, named{};
    // Only a regular file that no writer holds locked; the name must still
    // lead to the file locked when it is removed.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(found.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
        ::unlink(found.c_str()) == 0)
      removed.push_back(found);
    ::close(fd);
  }
  return removed;
}

void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string temp;
  const int fd = CreateLockedTemporary(path, temp);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::unlink(temp.c_str());
      ::close(fd);
      throw ArchiveError(ErrorKind::FileError, 0, temp + ": " + std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  int err = errno;
  // The lock lives on the open file, not the descriptor: a copy holds it
  // through the rename while the first is closed (its close reports late
  // write errors).
  const int lockHolder = ::dup(fd);
  const bool closed = ::close(fd) == 0;
  if (!closed) err = errno;
  if (!synced || !closed) {
    ::unlink(temp.c_str());
    if (lockHolder >= 0) ::close(lockHolder);
    throw ArchiveError(ErrorKind::FileError, 0, temp + ": " + std::strerror(err));
  }
  const bool renamed = ::rename(temp.c_str(), path.c_str()) == 0;
  err = errno;
  if (!renamed) ::unlink(temp.c_str());
  if (lockHolder >= 0) ::close(lockHolder);
  if (!renamed) throw ArchiveError(ErrorKind::FileError, 0, path + ": " + std::strerror(err));
  // Make the rename itself durable; a folder that cannot be synced leaves
  // the file written all the same.
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace archive
