#include "platform/registry/RegFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace registry {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kDWordPrefix = "dword:";
// The most bytes a parse holds: its spans are 32-bit.
constexpr std::size_t kMostBytes = std::numeric_limits<std::uint32_t>::max();

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends s as a quoted text with backslash escapes. Control bytes are
// escaped so that a value can never break the line structure of the file.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControl(c)) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Reads a quoted text starting at s[pos] == '"' and writes it unescaped to
// `out`, which may be bytes of s already read: the text written is never
// longer than the text read. On success pos is just past the closing quote
// and the length written is returned.
std::optional<std::size_t> UnquoteTo(std::string_view s, std::size_t& pos, char* out) {
  if (pos >= s.size() || s[pos] != '"') return std::nullopt;
  std::size_t n = 0;
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    // A run of plain characters in one piece.
    const std::size_t special = s.find_first_of("\"\\", i);
    if (special == std::string_view::npos) return std::nullopt;
    std::memmove(out + n, s.data() + i, special - i);
    n += special - i;
    i = special;
    if (s[i] == '"') {
      pos = i + 1;
      return n;
    }
    if (++i >= s.size()) return std::nullopt;
    char c = 0;
    switch (s[i]) {
      case '\\': c = '\\'; break;
      case '"': c = '"'; break;
      case 'n': c = '\n'; break;
      case 'r': c = '\r'; break;
      case 't': c = '\t'; break;
      case 'x': {
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = HexDigit(s[i + 1]);
        const int lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
    out[n++] = c;
  }
  return std::nullopt;  // no closing quote
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint32_t> ParseDWord(std::string_view s) {
  if (s.empty() || s.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

// A line `"name"=data` or `@=data`: the name and then the text written
// unescaped to `out` (bytes of the line itself, or before it).
struct ValueLine {
  std::size_t nameSize = 0;
  std::size_t textSize = 0;
  ValueType type = ValueType::String;
  std::uint32_t dword = 0;
};

std::optional<ValueLine> ParseValueLine(std::string_view line, char* out) {
  ValueLine v;
  std::size_t pos = 0;
  if (line.front() == '@') {
    pos = 1;
  } else {
    const auto name = UnquoteTo(line, pos, out);
    if (!name) return std::nullopt;
    v.nameSize = *name;
  }
  std::string_view rest = Trim(line.substr(pos));
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  rest = Trim(rest.substr(1));
  if (rest.substr(0, kDWordPrefix.size()) == kDWordPrefix) {
    const auto d = ParseDWord(rest.substr(kDWordPrefix.size()));
    if (!d) return std::nullopt;
    v.type = ValueType::DWord;
    v.dword = *d;
    return v;
  }
  std::size_t at = 0;
  const auto text = UnquoteTo(rest, at, out + v.nameSize);
  if (!text || at != rest.size()) return std::nullopt;
  v.textSize = *text;
  return v;
}

bool HasPrefixPath(std::string_view path, std::string_view parent) {
  return path.size() > parent.size() && path[parent.size()] == '\\' &&
         NamesEqual(path.substr(0, parent.size()), parent);
}

bool LessWithoutCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(Lower(a[i]));
    const auto y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

struct HashWithoutCase {
  std::size_t operator()(std::string_view s) const noexcept {
    std::size_t h = 1469598103934665603ull;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
    return h;
  }
};

struct EqualWithoutCase {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return NamesEqual(a, b); }
};

// Lines that may hold a value: the most values the parse keeps.
std::size_t CountValueLines(std::string_view text) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t first = text.find_first_not_of(" \t", at);
    if (first == std::string_view::npos) break;
    if (text[first] == '"' || text[first] == '@') ++count;
    const std::size_t eol = text.find('\n', first);
    if (eol == std::string_view::npos) break;
    at = eol + 1;
  }
  return count;
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string NormalizeKeyPath(std::string_view path) {
  auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  while (!path.empty() && isSeparator(path.front())) path.remove_prefix(1);
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  if (path.empty()) throw std::invalid_argument("registry: empty key path");
  std::string out;
  bool afterSeparator = false;
  for (const char c : path) {
    if (isSeparator(c)) {
      if (afterSeparator) throw std::invalid_argument("registry: empty part in key path");
      out += '\\';
      afterSeparator = true;
    } else if (IsControl(static_cast<unsigned char>(c))) {
      throw std::invalid_argument("registry: control character in key path");
    } else {
      out += c;
      afterSeparator = false;
    }
  }
  return out;
}

RegFile RegFile::Parse(std::string text) {
  if (text.size() > kMostBytes) throw std::length_error("registry: settings text too large");
  RegFile file;
  file.chars_ = std::move(text);
  // What is kept (key paths, names, texts) is written over the text from its
  // start: `kept` never passes the start of the line being read.
  char* const kept = file.chars_.data();
  const std::string_view all(file.chars_);
  std::size_t keptSize = 0;
  file.values_.reserve(CountValueLines(all));
  // Position in keys_ of each key by its path (spans of the kept bytes).
  std::unordered_map<std::string_view, std::uint32_t, HashWithoutCase, EqualWithoutCase> keyByPath;
  constexpr std::uint32_t kNoKey = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t current = kNoKey;  // the key of the section read
  bool inForeignSection = false;
  bool grouped = true;  // every value comes after the values of earlier keys
  // The comment lines read since the last key or value kept, kept together:
  // nothing else is kept between them, and the line break that ended the
  // previous one makes room for the '\n' that joins them.
  Span comment;
  const auto takeComment = [&comment] { return std::exchange(comment, Span{}); };
  const auto takeNote = [&] { return comment.size == 0 ? 0u : file.Note(takeComment()); };
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t eol = all.find('\n', at);
    if (eol == std::string_view::npos) eol = all.size();
    const std::string_view line = Trim(all.substr(at, eol - at));
    at = eol + 1;
    if (!line.empty() && line.front() == ';') {
      if (comment.size == 0) {
        std::memmove(kept + keptSize, line.data(), line.size());
        comment = Span{static_cast<std::uint32_t>(keptSize), static_cast<std::uint32_t>(line.size())};
      } else {
        std::memmove(kept + keptSize + 1, line.data(), line.size());
        kept[keptSize] = '\n';
        comment.size += static_cast<std::uint32_t>(line.size() + 1);
      }
      keptSize = comment.at + comment.size;
      continue;
    }
    if (line.empty() || line == kHeader || line == kOldHeader) continue;

    if (line.front() == '[') {
      current = kNoKey;
      inForeignSection = true;
      if (line.back() != ']') {
        ++file.skipped_;
        continue;
      }
      const std::string_view inner = line.substr(1, line.size() - 2);
      if (inner.size() <= kRoot.size() + 1 || !NamesEqual(inner.substr(0, kRoot.size()), kRoot) ||
          inner[kRoot.size()] != '\\') {
        ++file.skipped_;
        continue;
      }
      std::string path;
      try {
        path = NormalizeKeyPath(inner.substr(kRoot.size() + 1));
      } catch (const std::invalid_argument&) {
        ++file.skipped_;
        continue;
      }
      inForeignSection = false;
      std::memmove(kept + keptSize, path.data(), path.size());
      const std::string_view keptPath(kept + keptSize, path.size());
      const auto [found, added] = keyByPath.try_emplace(keptPath, static_cast<std::uint32_t>(file.keys_.size()));
      if (added) {
        // A section that comes again leaves its comment to what follows it.
        file.keys_.push_back(KeyEntry{Span{static_cast<std::uint32_t>(keptSize), static_cast<std::uint32_t>(path.size())},
                                      takeComment(), 0, 0});
        keptSize += path.size();
      }
      current = found->second;
      continue;
    }

    const auto v = (line.front() == '"' || line.front() == '@') ? ParseValueLine(line, kept + keptSize)
                                                                 : std::nullopt;
    if (!v || current == kNoKey) {
      // Values of a section we could not read go with it.
      if (!inForeignSection || !v) ++file.skipped_;
      continue;
    }
    if (!file.values_.empty() && file.values_.back().key > current) grouped = false;
    const auto name = static_cast<std::uint32_t>(keptSize);
    const auto textAt = static_cast<std::uint32_t>(keptSize + v->nameSize);
    file.values_.push_back(Slot{Span{name, static_cast<std::uint32_t>(v->nameSize)},
                                Span{textAt, static_cast<std::uint32_t>(v->textSize)}, v->dword, current,
                                takeNote(), v->type});
    keptSize += v->nameSize + v->textSize;
  }
  file.trailing_ = takeComment();
  file.chars_.resize(keptSize);
  file.Settle(grouped);
  return file;
}

void RegFile::Settle(bool grouped) {
  if (!grouped)
    std::stable_sort(values_.begin(), values_.end(), [](const Slot& a, const Slot& b) { return a.key < b.key; });
  // A later value of a name replaces the earlier one, which keeps its place.
  constexpr std::uint32_t kDropped = std::numeric_limits<std::uint32_t>::max();
  constexpr std::size_t kFewValues = 32;
  // The earlier keeps its place and takes the later one's value and comment.
  const auto replace = [&](std::size_t kept, std::size_t later) {
    values_[kept].text = values_[later].text;
    values_[kept].dword = values_[later].dword;
    values_[kept].type = values_[later].type;
    values_[kept].note = JoinedNotes(values_[kept].note, values_[later].note);
    values_[later].key = kDropped;
  };
  bool dropped = false;
  std::vector<std::uint32_t> byName;
  for (std::size_t begin = 0; begin < values_.size();) {
    std::size_t end = begin + 1;
    while (end < values_.size() && values_[end].key == values_[begin].key) ++end;
    if (end - begin <= kFewValues) {
      for (std::size_t i = begin + 1; i < end; ++i)
        for (std::size_t j = begin; j < i; ++j)
          if (values_[j].key != kDropped && NamesEqual(View(values_[j].name), View(values_[i].name))) {
            replace(j, i);
            dropped = true;
            break;
          }
    } else {
      // A key of many values: its names sorted, so that a hand-made file of
      // one huge key is not compared pair by pair.
      byName.resize(end - begin);
      std::iota(byName.begin(), byName.end(), static_cast<std::uint32_t>(begin));
      std::stable_sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) {
        return LessWithoutCase(View(values_[a].name), View(values_[b].name));
      });
      for (std::size_t run = 0; run < byName.size();) {
        std::size_t runEnd = run + 1;
        while (runEnd < byName.size() && NamesEqual(View(values_[byName[run]].name), View(values_[byName[runEnd]].name)))
          ++runEnd;
        // The earliest keeps its place and takes the later ones' values in turn.
        for (std::size_t i = run + 1; i < runEnd; ++i) {
          replace(byName[run], byName[i]);
          dropped = true;
        }
        run = runEnd;
      }
    }
    begin = end;
  }
  if (dropped) std::erase_if(values_, [](const Slot& s) { return s.key == kDropped; });
  for (const Slot& s : values_) ++keys_[s.key].count;
  std::uint32_t first = 0;
  for (KeyEntry& key : keys_) {
    key.first = first;
    first += key.count;
  }
  SortIndex();
}

void RegFile::SortIndex() {
  index_.resize(keys_.size());
  std::iota(index_.begin(), index_.end(), std::uint32_t{0});
  std::sort(index_.begin(), index_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return LessWithoutCase(View(keys_[a].path), View(keys_[b].path));
  });
}

void RegFile::AppendComment(std::string& out, std::string_view comment) {
  if (comment.empty()) return;
  out += comment;
  out += '\n';
}

std::string RegFile::Format() const {
  std::string out(kHeader);
  out.reserve(chars_.size() + values_.size() * 8 + keys_.size() * 24 + 64);
  out += "\n\n";
  for (const KeyEntry& key : keys_) {
    AppendComment(out, View(key.comment));
    out += '[';
    out += kRoot;
    out += '\\';
    out += View(key.path);
    out += "]\n";
    for (std::uint32_t i = key.first; i < key.first + key.count; ++i) {
      const Slot& v = values_[i];
      AppendComment(out, View(notes_[v.note]));
      if (v.name.size == 0)
        out += '@';
      else
        AppendQuoted(out, View(v.name));
      out += '=';
      if (v.type == ValueType::DWord) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "dword:%08x", static_cast<unsigned>(v.dword));
        out += hex;
      } else {
        AppendQuoted(out, View(v.text));
      }
      out += '\n';
    }
    out += '\n';
  }
  AppendComment(out, View(trailing_));
  return out;
}

RegFile::Span RegFile::Keep(std::string_view s) {
  if (s.size() > kMostBytes - chars_.size()) throw std::length_error("registry: settings text too large");
  const Span span{static_cast<std::uint32_t>(chars_.size()), static_cast<std::uint32_t>(s.size())};
  chars_.append(s);
  return span;
}

std::uint32_t RegFile::Note(Span comment) {
  if (comment.size == 0) return 0;
  notes_.push_back(comment);
  return static_cast<std::uint32_t>(notes_.size() - 1);
}

std::uint32_t RegFile::JoinedNotes(std::uint32_t first, std::uint32_t second) {
  if (second == 0) return first;
  if (first == 0) return second;
  notes_[first] = Joined(notes_[first], notes_[second]);
  return first;
}

RegFile::Span RegFile::Joined(Span first, Span second) {
  if (second.size == 0) return first;
  if (first.size == 0) return second;
  std::string both(View(first));
  both += '\n';
  both += View(second);
  return Keep(both);
}

std::optional<std::uint32_t> RegFile::KeyIndex(std::string_view path) const {
  const auto found = std::lower_bound(index_.begin(), index_.end(), path, [&](std::uint32_t k, std::string_view p) {
    return LessWithoutCase(View(keys_[k].path), p);
  });
  if (found == index_.end() || !NamesEqual(View(keys_[*found].path), path)) return std::nullopt;
  return *found;
}

std::uint32_t RegFile::KeyFor(std::string_view path) {
  if (const auto k = KeyIndex(path)) return *k;
  const Span kept = Keep(path);
  const auto k = static_cast<std::uint32_t>(keys_.size());
  keys_.push_back(KeyEntry{kept, {}, static_cast<std::uint32_t>(values_.size()), 0});
  const auto at = std::lower_bound(index_.begin(), index_.end(), path, [&](std::uint32_t i, std::string_view p) {
    return LessWithoutCase(View(keys_[i].path), p);
  });
  index_.insert(at, k);
  return k;
}

bool RegFile::HasKey(std::string_view path) const { return KeyIndex(path).has_value(); }

bool RegFile::KeyExists(std::string_view path) const {
  for (const KeyEntry& key : keys_) {
    const std::string_view p = View(key.path);
    if (NamesEqual(p, path) || HasPrefixPath(p, path)) return true;
  }
  return false;
}

void RegFile::CreateKey(std::string_view path) { KeyFor(path); }

const RegFile::Slot* RegFile::FindSlot(std::string_view path, std::string_view name) const {
  const auto k = KeyIndex(path);
  if (!k) return nullptr;
  const KeyEntry& key = keys_[*k];
  for (std::uint32_t i = key.first; i < key.first + key.count; ++i)
    if (NamesEqual(View(values_[i].name), name)) return &values_[i];
  return nullptr;
}

std::optional<Value> RegFile::Find(std::string_view path, std::string_view name) const {
  const Slot* v = FindSlot(path, name);
  if (v == nullptr) return std::nullopt;
  if (v->type == ValueType::DWord) return Value::DWord(v->dword);
  return Value::String(std::string(View(v->text)));
}

bool RegFile::Holds(std::string_view path, std::string_view name, const Value& value) const {
  const Slot* v = FindSlot(path, name);
  if (v == nullptr || v->type != value.type) return false;
  return v->type == ValueType::DWord ? v->dword == value.dword : View(v->text) == value.text;
}

std::vector<std::string> RegFile::ValueNames(std::string_view path) const {
  std::vector<std::string> names;
  const auto k = KeyIndex(path);
  if (!k) return names;
  const KeyEntry& key = keys_[*k];
  names.reserve(key.count);
  for (std::uint32_t i = key.first; i < key.first + key.count; ++i) names.emplace_back(View(values_[i].name));
  return names;
}

void RegFile::Set(std::string_view path, std::string_view name, const Value& value) {
  const std::uint32_t k = KeyFor(path);
  const auto assign = [&](Slot& slot) {
    slot.type = value.type;
    slot.dword = value.type == ValueType::DWord ? value.dword : 0;
    slot.text = value.type == ValueType::String ? Keep(value.text) : Span{};
  };
  KeyEntry& key = keys_[k];
  for (std::uint32_t i = key.first; i < key.first + key.count; ++i) {
    if (NamesEqual(View(values_[i].name), name)) {
      assign(values_[i]);
      return;
    }
  }
  Slot slot{Keep(name), {}, 0, k, 0, value.type};
  assign(slot);
  values_.insert(values_.begin() + key.first + key.count, slot);
  ++key.count;
  for (std::size_t later = k + 1; later < keys_.size(); ++later) ++keys_[later].first;
}

bool RegFile::Erase(std::string_view path, std::string_view name) {
  const auto k = KeyIndex(path);
  if (!k) return false;
  KeyEntry& key = keys_[*k];
  for (std::uint32_t i = key.first; i < key.first + key.count; ++i) {
    if (NamesEqual(View(values_[i].name), name)) {
      // The value's comment stays where it was: above the next value of the
      // key, else above the next key, else at the end.
      if (const Span comment = notes_[values_[i].note]; comment.size != 0) {
        if (i + 1 < key.first + key.count)
          values_[i + 1].note = JoinedNotes(values_[i].note, values_[i + 1].note);
        else if (*k + 1 < keys_.size())
          keys_[*k + 1].comment = Joined(comment, keys_[*k + 1].comment);
        else
          trailing_ = Joined(comment, trailing_);
      }
      values_.erase(values_.begin() + i);
      --key.count;
      for (std::size_t later = *k + 1; later < keys_.size(); ++later) --keys_[later].first;
      return true;
    }
  }
  return false;
}

std::vector<std::string> RegFile::SubKeys(std::string_view path) const {
  std::vector<std::string> names;
  for (const KeyEntry& key : keys_) {
    const std::string_view p = View(key.path);
    if (!HasPrefixPath(p, path)) continue;
    std::string_view rest = p.substr(path.size() + 1);
    rest = rest.substr(0, rest.find('\\'));
    bool seen = false;
    for (const auto& n : names) seen = seen || NamesEqual(n, rest);
    if (!seen) names.emplace_back(rest);
  }
  return names;
}

}  // namespace registry
