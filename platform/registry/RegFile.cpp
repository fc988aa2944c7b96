#include "platform/registry/RegFile.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace registry {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kDWordPrefix = "dword:";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Quoted text with backslash escapes. Control bytes are escaped so that a
// value can never break the line structure of the file.
std::string Quote(std::string_view s) {
  std::string out = "\"";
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
  return out;
}

// Reads a quoted text starting at s[pos] == '"'; on success pos is just past
// the closing quote.
std::optional<std::string> Unquote(std::string_view s, std::size_t& pos) {
  if (pos >= s.size() || s[pos] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    // A run of plain characters in one piece.
    const std::size_t special = s.find_first_of("\"\\", i);
    if (special == std::string_view::npos) return std::nullopt;
    out.append(s.substr(i, special - i));
    i = special;
    const char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = HexDigit(s[i + 1]);
        const int lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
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

// A line `"name"=data` or `@=data`.
std::optional<NamedValue> ParseValueLine(std::string_view line) {
  NamedValue nv;
  std::size_t pos = 0;
  if (line.front() == '@') {
    pos = 1;
  } else {
    auto name = Unquote(line, pos);
    if (!name) return std::nullopt;
    nv.name = std::move(*name);
  }
  std::string_view rest = Trim(line.substr(pos));
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  rest = Trim(rest.substr(1));
  if (rest.substr(0, kDWordPrefix.size()) == kDWordPrefix) {
    auto v = ParseDWord(rest.substr(kDWordPrefix.size()));
    if (!v) return std::nullopt;
    nv.value = Value::DWord(*v);
    return nv;
  }
  std::size_t at = 0;
  auto text = Unquote(rest, at);
  if (!text || at != rest.size()) return std::nullopt;
  nv.value = Value::String(std::move(*text));
  return nv;
}

bool HasPrefixPath(std::string_view path, std::string_view parent) {
  return path.size() > parent.size() && path[parent.size()] == '\\' &&
         NamesEqual(path.substr(0, parent.size()), parent);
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

RegFile RegFile::Parse(std::string_view text) {
  RegFile file;
  KeyEntry* current = nullptr;
  bool inForeignSection = false;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    const std::string_view raw = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';' || line == kHeader || line == kOldHeader) continue;

    if (line.front() == '[') {
      current = nullptr;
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
      try {
        current = &file.CreateKey(NormalizeKeyPath(inner.substr(kRoot.size() + 1)));
        inForeignSection = false;
      } catch (const std::invalid_argument&) {
        ++file.skipped_;
      }
      continue;
    }

    auto nv = (line.front() == '"' || line.front() == '@') ? ParseValueLine(line) : std::nullopt;
    if (!nv || current == nullptr) {
      // Values of a section we could not read go with it.
      if (!inForeignSection || !nv) ++file.skipped_;
      continue;
    }
    SetIn(*current, std::move(nv->name), std::move(nv->value));
  }
  return file;
}

std::string RegFile::Format() const {
  std::string out(kHeader);
  out += "\n\n";
  for (const auto& key : keys_) {
    out += '[';
    out += kRoot;
    out += '\\';
    out += key.path;
    out += "]\n";
    for (const auto& nv : key.values) {
      out += nv.name.empty() ? std::string("@") : Quote(nv.name);
      out += '=';
      if (nv.value.type == ValueType::DWord) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "dword:%08x", static_cast<unsigned>(nv.value.dword));
        out += hex;
      } else {
        out += Quote(nv.value.text);
      }
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

namespace {
std::string LowerPath(std::string_view path) {
  std::string lower(path);
  for (char& c : lower) c = Lower(c);
  return lower;
}
}  // namespace

const KeyEntry* RegFile::FindKey(std::string_view path) const {
  const auto found = index_.find(LowerPath(path));
  return found == index_.end() ? nullptr : &keys_[found->second];
}

KeyEntry* RegFile::FindKey(std::string_view path) {
  return const_cast<KeyEntry*>(std::as_const(*this).FindKey(path));
}

bool RegFile::KeyExists(std::string_view path) const {
  for (const auto& key : keys_)
    if (NamesEqual(key.path, path) || HasPrefixPath(key.path, path)) return true;
  return false;
}

KeyEntry& RegFile::CreateKey(std::string_view path) {
  const auto [found, added] = index_.try_emplace(LowerPath(path), keys_.size());
  if (!added) return keys_[found->second];
  keys_.push_back(KeyEntry{std::string(path), {}});
  return keys_.back();
}

const Value* RegFile::Find(std::string_view path, std::string_view name) const {
  const KeyEntry* key = FindKey(path);
  if (key == nullptr) return nullptr;
  for (const auto& nv : key->values)
    if (NamesEqual(nv.name, name)) return &nv.value;
  return nullptr;
}

void RegFile::SetIn(KeyEntry& key, std::string name, Value value) {
  for (auto& nv : key.values) {
    if (NamesEqual(nv.name, name)) {
      nv.value = std::move(value);
      return;
    }
  }
  key.values.push_back(NamedValue{std::move(name), std::move(value)});
}

void RegFile::Set(std::string_view path, std::string_view name, Value value) {
  SetIn(CreateKey(path), std::string(name), std::move(value));
}

bool RegFile::Erase(std::string_view path, std::string_view name) {
  KeyEntry* found = FindKey(path);
  if (found == nullptr) return false;
  auto& values = found->values;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (NamesEqual(it->name, name)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::string> RegFile::SubKeys(std::string_view path) const {
  std::vector<std::string> names;
  for (const auto& key : keys_) {
    if (!HasPrefixPath(key.path, path)) continue;
    std::string_view rest = std::string_view(key.path).substr(path.size() + 1);
    rest = rest.substr(0, rest.find('\\'));
    bool seen = false;
    for (const auto& n : names) seen = seen || NamesEqual(n, rest);
    if (!seen) names.emplace_back(rest);
  }
  return names;
}

}  // namespace registry
