#pragma once
// Binary archive, byte-compatible with the framing of the MFC CArchive:
// little-endian primitives, length-prefixed ANSI strings and object/class
// tags with one running map index shared by classes and objects. The byte
// layout is described in docs/archive.md.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace archive {

class Archive;

// What went wrong while reading or writing an archive.
enum class ErrorKind {
  Truncated,          // the input ended inside a value
  UnicodeString,      // string length escape FF FFFE (wide strings are not ours)
  LongString,         // string length escape FF FFFF FFFFFFFF (64-bit length)
  BadCount,           // a count is negative or larger than the bytes left
  UnknownClass,       // a class name no library registered
  BadClassIndex,      // a class reference to an index that is not a class
  ObjectReference,    // a reference to an object already read (never accepted)
  WrongClass,         // the object read is not of the class the caller expects
  TooDeep,            // objects nested deeper than the reader allows
  BadData,            // a value read is out of its range (raised by callers)
  NotSerializable,    // storing an object whose class is not registered
};

const char* ErrorKindName(ErrorKind kind);

// The offset of an error that lies in no one value (a check of the whole
// object read); its message then names no offset.
inline constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);

class ArchiveError : public std::runtime_error {
public:
  ArchiveError(ErrorKind kind, std::size_t offset, const std::string& detail,
               const std::string& file = {});
  ErrorKind Kind() const noexcept { return kind_; }
  // Byte offset in the stream where the faulty value begins (for a file
  // error, 0; kNoOffset when no one value is at fault).
  std::size_t Offset() const noexcept { return offset_; }
  const std::string& Detail() const noexcept { return detail_; }
  const std::string& File() const noexcept { return file_; }
  // The same error, its message naming the file it was read from.
  ArchiveError InFile(const std::string& file) const { return {kind_, offset_, detail_, file}; }

private:
  ErrorKind kind_;
  std::size_t offset_;
  std::string detail_;
  std::string file_;
};

// Caller-defined state that readers and writers fetch from the archive (the
// project being read, the document owning it, ...). Derive from it and fetch
// it back with Archive::ContextAs<T>().
class Context {
public:
  virtual ~Context() = default;
};

// Base of every class written as an archive object.
class Object {
public:
  virtual ~Object() = default;
  // Exact class name under which the class is registered and written.
  virtual std::string_view ClassName() const = 0;
  virtual void Serialize(Archive& ar) = 0;
};

using Factory = std::function<std::unique_ptr<Object>()>;

struct ClassInfo {
  std::string name;
  std::uint16_t schema = 0;
  Factory create;
};

// Process-wide table of serializable classes by exact class name. Every
// library exposes a RegisterClasses() function that calls Register for its
// classes; registering the same name again with the same schema is harmless.
class ClassRegistry {
public:
  static ClassRegistry& Instance();
  // Throws std::logic_error when the name is already registered with a
  // different schema.
  void Register(std::string name, std::uint16_t schema, Factory create);
  // Null when the name is unknown. The pointer stays valid for the life of
  // the program.
  const ClassInfo* Find(std::string_view name) const;

private:
  ClassRegistry() = default;
  struct Impl;
  Impl& impl() const;
};

// Registers T (default-constructible, derived from Object) under name.
template <class T>
void RegisterClass(std::string name, std::uint16_t schema) {
  static_assert(std::is_base_of_v<Object, T>);
  ClassRegistry::Instance().Register(std::move(name), schema,
                                     [] { return std::unique_ptr<Object>(new T()); });
}

class Archive {
public:
  // A storing archive writing into its own growing buffer.
  Archive();
  // A loading archive reading data, which must outlive the archive.
  explicit Archive(std::span<const std::uint8_t> data);
  // A temporary buffer would die before the archive reads it.
  explicit Archive(std::vector<std::uint8_t>&&) = delete;

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsStoring() const noexcept { return storing_; }
  bool IsLoading() const noexcept { return !storing_; }

  // Storing: the bytes written so far.
  const std::vector<std::uint8_t>& Buffer() const noexcept { return out_; }
  std::vector<std::uint8_t> TakeBuffer();

  // Loading: position of the next byte and the bytes still unread.
  std::size_t Position() const noexcept { return storing_ ? out_.size() : pos_; }
  std::size_t BytesLeft() const noexcept { return storing_ ? 0 : in_.size() - pos_; }

  // Caller state (not owned); null when none was set.
  void SetContext(Context* context) noexcept { context_ = context; }
  Context* GetContext() const noexcept { return context_; }
  template <class T>
  T* ContextAs() const noexcept { return dynamic_cast<T*>(context_); }

  // Primitives, little-endian. bool is not special: write it as an int32_t
  // (a Windows BOOL) or a uint8_t explicitly.
  Archive& operator<<(char v);  // one byte, as the framework writes a char
  Archive& operator<<(std::int8_t v);
  Archive& operator<<(std::uint8_t v);
  Archive& operator<<(std::int16_t v);
  Archive& operator<<(std::uint16_t v);
  Archive& operator<<(std::int32_t v);
  Archive& operator<<(std::uint32_t v);
  Archive& operator<<(std::int64_t v);
  Archive& operator<<(std::uint64_t v);
  Archive& operator<<(float v);
  Archive& operator<<(double v);
  // Length-prefixed ANSI string (bytes as given, UTF-8 in this program).
  Archive& operator<<(std::string_view s);

  Archive& operator>>(char& v);
  Archive& operator>>(std::int8_t& v);
  Archive& operator>>(std::uint8_t& v);
  Archive& operator>>(std::int16_t& v);
  Archive& operator>>(std::uint16_t& v);
  Archive& operator>>(std::int32_t& v);
  Archive& operator>>(std::uint32_t& v);
  Archive& operator>>(std::int64_t& v);
  Archive& operator>>(std::uint64_t& v);
  Archive& operator>>(float& v);
  Archive& operator>>(double& v);
  Archive& operator>>(std::string& s);

  // Value-returning forms of the readers above.
  std::int8_t ReadInt8();
  std::uint8_t ReadUInt8();
  std::int16_t ReadInt16();
  std::uint16_t ReadUInt16();
  std::int32_t ReadInt32();
  std::uint32_t ReadUInt32();
  std::int64_t ReadInt64();
  std::uint64_t ReadUInt64();
  float ReadFloat();
  double ReadDouble();
  std::string ReadString();

  // Raw bytes without any prefix.
  void WriteBytes(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> ReadBytes(std::size_t count);
  void Skip(std::size_t count);

  // Text output: the bytes of text without length prefix or terminator, as
  // the framework's string writer does for text exports.
  void WriteString(std::string_view text);

  // Validates a count just read against the bytes left, given the smallest
  // number of bytes one item occupies (at least 1 is assumed). Throws BadCount,
  // at the offset of the value read last (the count), for a negative count or
  // one that cannot fit; returns it as a size.
  std::size_t CheckCount(std::int64_t count, std::size_t minBytesPerItem) const;

  // Objects. WriteObject writes the null tag for null, the class (tag, schema
  // and name on first use, a class reference afterwards) and the object's
  // Serialize. An object written twice is written as a reference, as the
  // framework does; readers reject such references.
  void WriteObject(const Object* object);
  // Reads an object written by WriteObject; null for the null tag.
  std::unique_ptr<Object> ReadObject();
  // As ReadObject, throwing WrongClass when the object is not a T.
  template <class T>
  std::unique_ptr<T> ReadObjectAs() {
    const std::size_t at = Position();
    std::unique_ptr<Object> object = ReadObject();
    if (!object) return nullptr;
    if (auto* typed = dynamic_cast<T*>(object.get())) {
      object.release();
      return std::unique_ptr<T>(typed);
    }
    ThrowWrongClass(at, object->ClassName());
  }

  // Loading, inside Serialize: the schema number stored with the class of the
  // object being read.
  std::uint16_t ObjectSchema() const noexcept { return currentSchema_; }

  // Deepest nesting of objects within objects a reader accepts.
  static constexpr int kMaxDepth = 2000;

  [[noreturn]] void Fail(ErrorKind kind, std::size_t offset, const std::string& detail) const;

private:
  void Put(const void* data, std::size_t size);
  void Take(void* data, std::size_t size);
  void WriteStringLength(std::size_t length);
  std::size_t ReadStringLength();
  void WriteIndexTag(std::uint32_t index, bool isClass);
  const ClassInfo* ReadClassTag(std::uint32_t tagIndex, bool isNewClass, std::size_t at);
  [[noreturn]] void ThrowWrongClass(std::size_t at, std::string_view className) const;

  bool storing_;
  std::vector<std::uint8_t> out_;
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::size_t lastValueAt_ = 0;  // offset of the primitive read last
  Context* context_ = nullptr;

  // One running index for classes and objects; 0 is the null tag.
  std::uint32_t mapCount_ = 1;
  std::unordered_map<const Object*, std::uint32_t> storeObjects_;  // object -> index
  std::unordered_map<std::string, std::uint32_t> storeClasses_;     // class name -> index
  // Loading: entry per map index; a class entry points to its ClassInfo and
  // keeps the schema read with it, an object entry has no info (objects are
  // never referred to by index when reading).
  struct LoadEntry {
    const ClassInfo* info = nullptr;
    std::uint16_t schema = 0;
  };
  std::vector<LoadEntry> loadMap_;
  int depth_ = 0;
  std::uint16_t currentSchema_ = 0;
};

// Whole-file writer. A file is read as every file a user names is read
// (sys::UserFile). WriteFileAtomic writes through sys::FileWriter (a locked
// temporary beside the file, synced and renamed over it: a failed write
// leaves the old file untouched; a final link at path is followed) and
// throws sys::FileWriteError.
void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes);
// sys::RemoveStaleTemporaries: the temporaries of writes of path (or of the
// file a final link at it leads to) killed in the middle. Never throws;
// returns the paths removed.
std::vector<std::string> RemoveStaleTemporaries(const std::string& path);

}  // namespace archive
