#pragma once
// In-memory form of the registry file: an ordered list of keys, each with its
// typed values, parsed from and formatted to the ".reg" text form described
// in docs/registry.md. Names compare without regard to ASCII case, as the
// Windows registry compares them; the first spelling seen is kept.
//
// A settings file may hold hundreds of thousands of values and is parsed at
// the program's start, so the parse allocates next to nothing per value: the
// names and texts are unescaped in place in the file's own text and held as
// spans of it, the values of all keys in one vector, each key's together.
//
// Comment lines (";") are kept with what follows them, a key's section or a
// value, and those after the last value with the end of the file, so that a
// rewrite keeps the notes a user wrote where they were.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

enum class ValueType : std::uint8_t { DWord, String };

struct Value {
  ValueType type = ValueType::String;
  std::uint32_t dword = 0;  // when type is DWord
  std::string text;         // when type is String (UTF-8)

  static Value DWord(std::uint32_t v) { return Value{ValueType::DWord, v, {}}; }
  static Value String(std::string s) { return Value{ValueType::String, 0, std::move(s)}; }
  bool operator==(const Value&) const = default;
};

bool NamesEqual(std::string_view a, std::string_view b);

// Canonical key path: '/' or '\' separated parts joined by '\'; leading and
// trailing separators dropped. Throws std::invalid_argument for an empty path,
// an empty part or a control character.
std::string NormalizeKeyPath(std::string_view path);

class RegFile {
public:
  // Parses text; lines that cannot be understood are skipped and counted.
  static RegFile Parse(std::string text);
  std::string Format() const;

  std::size_t SkippedLines() const noexcept { return skipped_; }
  // Whether lines were skipped and nothing was kept: no key, value or
  // comment (random bytes, another program's file).
  bool NothingRead() const noexcept { return skipped_ > 0 && keys_.empty() && trailing_.size == 0; }
  // Once Format's text is written over the file: it holds no damaged line.
  void ClearSkipped() noexcept { skipped_ = 0; }

  // Paths given are canonical (NormalizeKeyPath).
  // True for a key listed in the file.
  bool HasKey(std::string_view path) const;
  // True for a key listed in the file and for a parent of one.
  bool KeyExists(std::string_view path) const;
  void CreateKey(std::string_view path);
  std::optional<Value> Find(std::string_view path, std::string_view name) const;
  // True when the key holds that value already (compares without copying).
  bool Holds(std::string_view path, std::string_view name, const Value& value) const;
  // Value names of the key in file order; empty when the key is missing.
  std::vector<std::string> ValueNames(std::string_view path) const;
  void Set(std::string_view path, std::string_view name, const Value& value);
  bool Erase(std::string_view path, std::string_view name);
  std::vector<std::string> SubKeys(std::string_view path) const;

private:
  // Bytes of chars_.
  struct Span {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  struct Slot {
    Span name;  // empty for the key's default value ("@")
    Span text;  // when type is String
    std::uint32_t dword = 0;
    std::uint32_t key = 0;  // position in keys_
    // The comment lines before the value, joined by '\n': notes_[note]; 0
    // for none (the most values have none, and a slot stays small).
    std::uint32_t note = 0;
    ValueType type = ValueType::String;
  };
  struct KeyEntry {
    Span path;  // relative to HKEY_CURRENT_USER, parts joined by '\'
    Span comment;  // the comment lines before the key's section
    // values_[first, first + count) in file order; the keys' runs lie in the
    // order of keys_.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };

  std::string_view View(Span s) const { return std::string_view(chars_).substr(s.at, s.size); }
  // Appends to chars_ (a change's names and texts).
  Span Keep(std::string_view s);
  // Two comment blocks as one, the first above the second.
  Span Joined(Span first, Span second);
  // A value's comment block kept in notes_ (0 for none), and two as one.
  std::uint32_t Note(Span comment);
  std::uint32_t JoinedNotes(std::uint32_t first, std::uint32_t second);
  static void AppendComment(std::string& out, std::string_view comment);
  std::optional<std::uint32_t> KeyIndex(std::string_view path) const;
  std::uint32_t KeyFor(std::string_view path);
  const Slot* FindSlot(std::string_view path, std::string_view name) const;
  // After the parse: each key's values together, a later value of a name
  // replacing the earlier one in its place, and the keys' index sorted.
  void Settle(bool grouped);
  void SortIndex();

  std::string chars_;
  std::vector<KeyEntry> keys_;
  std::vector<Slot> values_;
  // Positions in keys_ sorted by path without regard to case (keys are never removed).
  std::vector<std::uint32_t> index_;
  std::vector<Span> notes_{Span{}};  // the values' comment blocks; [0] is none
  Span trailing_;  // the comment lines after the last value
  std::size_t skipped_ = 0;
};

}  // namespace registry
