#pragma once
// In-memory form of the registry file: an ordered list of keys, each with its
// typed values, parsed from and formatted to the ".reg" text form described
// in docs/registry.md. Names compare without regard to ASCII case, as the
// Windows registry compares them; the first spelling seen is kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace registry {

enum class ValueType { DWord, String };

struct Value {
  ValueType type = ValueType::String;
  std::uint32_t dword = 0;  // when type is DWord
  std::string text;         // when type is String (UTF-8)

  static Value DWord(std::uint32_t v) { return Value{ValueType::DWord, v, {}}; }
  static Value String(std::string s) { return Value{ValueType::String, 0, std::move(s)}; }
  bool operator==(const Value&) const = default;
};

struct NamedValue {
  std::string name;  // empty for the key's default value ("@")
  Value value;
};

struct KeyEntry {
  std::string path;  // relative to HKEY_CURRENT_USER, parts joined by '\'
  std::vector<NamedValue> values;
};

bool NamesEqual(std::string_view a, std::string_view b);

// Canonical key path: '/' or '\' separated parts joined by '\'; leading and
// trailing separators dropped. Throws std::invalid_argument for an empty path,
// an empty part or a control character.
std::string NormalizeKeyPath(std::string_view path);

class RegFile {
public:
  // Parses text; lines that cannot be understood are skipped and counted.
  static RegFile Parse(std::string_view text);
  std::string Format() const;

  std::size_t SkippedLines() const noexcept { return skipped_; }
  // Once Format's text is written over the file: it holds no damaged line.
  void ClearSkipped() noexcept { skipped_ = 0; }

  const KeyEntry* FindKey(std::string_view path) const;
  // True for a key listed in the file and for a parent of one.
  bool KeyExists(std::string_view path) const;
  KeyEntry& CreateKey(std::string_view path);
  const Value* Find(std::string_view path, std::string_view name) const;
  void Set(std::string_view path, std::string_view name, Value value);
  bool Erase(std::string_view path, std::string_view name);
  std::vector<std::string> SubKeys(std::string_view path) const;

private:
  KeyEntry* FindKey(std::string_view path);
  // Sets the value of that name in the key (a parsed line goes straight into
  // the key of its section).
  static void SetIn(KeyEntry& key, std::string name, Value value);

  std::vector<KeyEntry> keys_;
  // Position in keys_ of each key by its path in lower case (keys are never removed).
  std::unordered_map<std::string, std::size_t> index_;
  std::size_t skipped_ = 0;
};

}  // namespace registry
