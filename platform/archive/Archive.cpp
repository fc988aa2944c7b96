#include "platform/archive/Archive.h"

#include "platform/system/FileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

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
  if (size > 0 && data != nullptr) std::memcpy(data, in_.data() + pos_, size);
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

std::vector<std::string> RemoveStaleTemporaries(const std::string& path) { return sys::RemoveStaleTemporaries(path); }

void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
  // A failure of the write is the file's, not the archive's: it carries no
  // offset, and names the folder where the folder is the cause.
  sys::WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace archive
