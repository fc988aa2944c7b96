#include "platform/model3d/XmlReader.h"

#include "platform/system/Utf8.h"

#include <charconv>

namespace model3d {

namespace {

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

using text::AppendUtf8;

}  // namespace

void XmlReader::Fail(const std::string& message) const { throw XmlError(line_, message); }

void XmlReader::Advance(std::size_t n) {
  for (std::size_t i = 0; i < n && pos_ < text_.size(); ++i, ++pos_)
    if (text_[pos_] == '\n') ++line_;
}

void XmlReader::SkipWhitespace() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) Advance(1);
}

void XmlReader::SkipPast(std::string_view terminator, const char* what) {
  const std::size_t end = text_.find(terminator, pos_);
  if (end == std::string_view::npos) Fail(std::string("unterminated ") + what);
  Advance(end + terminator.size() - pos_);
}

std::string XmlReader::ReadName() {
  if (pos_ >= text_.size() || !IsNameStart(text_[pos_])) Fail("name expected");
  const std::size_t start = pos_;
  while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
  return std::string(text_.substr(start, pos_ - start));
}

std::string XmlReader::ReadAttributeValue() {
  if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) Fail("quoted attribute value expected");
  const char quote = text_[pos_];
  Advance(1);
  std::string value;
  while (true) {
    if (pos_ >= text_.size()) Fail("unterminated attribute value");
    const char c = text_[pos_];
    if (c == quote) {
      Advance(1);
      return value;
    }
    if (c == '<') Fail("'<' in attribute value");
    if (c != '&') {
      value += c;
      Advance(1);
      continue;
    }
    const std::size_t semi = text_.find(';', pos_);
    if (semi == std::string_view::npos || semi - pos_ > 12) Fail("bad entity reference");
    const std::string_view entity = text_.substr(pos_ + 1, semi - pos_ - 1);
    if (entity == "lt") value += '<';
    else if (entity == "gt") value += '>';
    else if (entity == "amp") value += '&';
    else if (entity == "quot") value += '"';
    else if (entity == "apos") value += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x';
      const std::string_view digits = entity.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || cp == 0 ||
          cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        Fail("bad character reference");
      AppendUtf8(value, cp);
    } else {
      Fail("unknown entity &" + std::string(entity) + ";");
    }
    Advance(semi + 1 - pos_);
  }
}

const std::string* XmlReader::Attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes_)
    if (key == name) return &value;
  return nullptr;
}

XmlReader::Event XmlReader::Next() {
  if (pendingEnd_) {
    pendingEnd_ = false;
    open_.pop_back();
    return Event::End;
  }
  while (true) {
    SkipWhitespace();
    tagLine_ = line_;
    if (pos_ >= text_.size()) {
      if (!open_.empty()) Fail("element <" + open_.back() + "> not closed");
      if (!sawRoot_) Fail("no root element");
      return Event::Eof;
    }
    if (text_[pos_] != '<') Fail("text content is not expected");
    if (StartsWith("<!--")) {
      SkipPast("-->", "comment");
      continue;
    }
    if (StartsWith("<?")) {
      if (sawRoot_ || !StartsWith("<?xml")) Fail("processing instruction is not expected");
      SkipPast("?>", "declaration");
      continue;
    }
    if (StartsWith("<!")) Fail("document type declarations and CDATA are not accepted");

    attributes_.clear();
    if (StartsWith("</")) {
      Advance(2);
      name_ = ReadName();
      SkipWhitespace();
      if (pos_ >= text_.size() || text_[pos_] != '>') Fail("'>' expected");
      Advance(1);
      if (open_.empty() || open_.back() != name_) Fail("unexpected end tag </" + name_ + ">");
      open_.pop_back();
      return Event::End;
    }

    Advance(1);
    name_ = ReadName();
    if (open_.empty() && sawRoot_) Fail("second root element <" + name_ + ">");
    while (true) {
      const std::size_t before = pos_;
      SkipWhitespace();
      if (pos_ >= text_.size()) Fail("unterminated tag <" + name_ + ">");
      if (text_[pos_] == '>' || StartsWith("/>")) break;
      if (pos_ == before) Fail("space expected between attributes");
      std::string key = ReadName();
      SkipWhitespace();
      if (pos_ >= text_.size() || text_[pos_] != '=') Fail("'=' expected after " + key);
      Advance(1);
      SkipWhitespace();
      std::string value = ReadAttributeValue();
      if (Attribute(key) != nullptr) Fail("attribute " + key + " given twice");
      attributes_.emplace_back(std::move(key), std::move(value));
    }
    sawRoot_ = true;
    open_.push_back(name_);
    if (StartsWith("/>")) {
      Advance(2);
      pendingEnd_ = true;
    } else {
      Advance(1);
    }
    return Event::Start;
  }
}

}  // namespace model3d
