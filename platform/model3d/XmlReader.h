#pragma once
// A small pull reader for the plain XML of the 3D export: elements with
// attributes, an optional declaration, comments and whitespace between tags.
// Document type declarations, processing instructions other than the
// declaration, CDATA and text content are refused, so no entity can ever be
// expanded beyond the five predefined ones and character references.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace model3d {

class XmlError : public std::runtime_error {
public:
  XmlError(std::size_t line, const std::string& message)
      : std::runtime_error(message), line_(line) {}
  std::size_t Line() const noexcept { return line_; }

private:
  std::size_t line_;
};

class XmlReader {
public:
  enum class Event { Start, End, Eof };

  // text must outlive the reader.
  explicit XmlReader(std::string_view text) : text_(text) {}

  // The next start tag, end tag or the end of the document. A self-closing
  // tag gives Start followed by End. Throws XmlError.
  Event Next();

  // Of the last Start or End event.
  const std::string& Name() const noexcept { return name_; }
  // Of the last Start event: attributes in document order, values decoded.
  const std::vector<std::pair<std::string, std::string>>& Attributes() const noexcept { return attributes_; }
  // The value of an attribute of the last Start event, or null.
  const std::string* Attribute(std::string_view name) const;
  // Line (1-based) where the last event's tag began.
  std::size_t Line() const noexcept { return tagLine_; }

private:
  [[noreturn]] void Fail(const std::string& message) const;
  void SkipWhitespace();
  bool StartsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
  void SkipPast(std::string_view terminator, const char* what);
  std::string ReadName();
  std::string ReadAttributeValue();
  void Advance(std::size_t n);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t tagLine_ = 1;
  std::string name_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::vector<std::string> open_;
  bool pendingEnd_ = false;
  bool sawRoot_ = false;
};

}  // namespace model3d
