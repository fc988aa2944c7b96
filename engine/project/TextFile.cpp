#include "engine/project/TextFile.h"

#include <cerrno>
#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace project {

TextWriter& TextWriter::operator<<(std::string_view text) {
  text_.append(text);
  return *this;
}

void TextWriter::EndLine() { text_.append("\r\n"); }

bool TextWriter::Save(const std::string& path, TextFileError& error) const {
  const std::string temporary = path + ".tmp~";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      error.message = "Cannot create the file \"" + path + "\": " + std::strerror(errno);
      return false;
    }
    out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    out.flush();
    if (!out) {
      const int saved = errno;
      out.close();
      std::remove(temporary.c_str());
      error.message = "Cannot write the file \"" + path + "\": " + std::strerror(saved);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::remove(temporary.c_str());
    error.message = "Cannot write the file \"" + path + "\": " + ec.message();
    return false;
  }
  return true;
}

bool TextReader::Open(const std::string& path, TextFileError& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error.message = "Cannot open the file \"" + path + "\": " + std::strerror(EISDIR);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error.message = "Cannot open the file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error.message = "Cannot read the file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  SetText(text);
  return true;
}

void TextReader::SetText(std::string_view text) {
  text_.assign(text);
  pos_ = 0;
  line_ = 0;
  notes_.clear();
}

bool TextReader::ReadLine(std::string& line) {
  if (pos_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', pos_);
  const std::size_t next = end == std::string::npos ? text_.size() : end + 1;
  if (end == std::string::npos) end = text_.size();
  if (end > pos_ && text_[end - 1] == '\r') --end;
  line.assign(text_, pos_, end - pos_);
  pos_ = next;
  ++line_;
  return true;
}

double TextReader::Number(const std::vector<std::string>& fields, std::size_t index) {
  const FieldNumber number = ReadFieldNumber(index < fields.size() ? fields[index] : "");
  if (!number.whole) NoteField(fields, index, number.value);
  return number.value;
}

void TextReader::NoteField(const std::vector<std::string>& fields, std::size_t index,
                           double stored) {
  const std::string text = index < fields.size() ? fields[index] : std::string();
  notes_.push_back({line_, static_cast<int>(index) + 1, text, stored});
}

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.emplace_back(line.substr(start));
      return fields;
    }
    fields.emplace_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

namespace {

std::string ToChars(double value, std::chars_format format, int precision) {
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

}  // namespace

// std::to_chars with a format and a precision produces what printf would with
// "%.<precision>g" / "%.<precision>f" in the C locale.
std::string FormatG(double value) { return ToChars(value, std::chars_format::general, 6); }

std::string FormatFixed(double value, int decimals) {
  return ToChars(value, std::chars_format::fixed, decimals);
}

FieldNumber ReadFieldNumber(std::string_view text) {
  // strtod itself, bound to a C locale object so that the process locale (a
  // decimal comma) plays no part. A field edited by hand keeps the number it
  // starts with ("95,5" stores 95, "45 dB" 45): an upper limit of 0 dB or a
  // weight of 0 means something, so a misread field must not fall to 0. Only a
  // non-finite value ("nan", "inf", "1e999") stores 0, the value of a field
  // without a number, since no weight or limit can be one. Every field that
  // was not wholly a finite number is listed to the user after the read.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  const std::string copy(text);
  const char* begin = copy.c_str();
  char* end = nullptr;
  const double value = strtod_l(begin, &end, cLocale);
  FieldNumber number;
  number.nonFinite = end != begin && !std::isfinite(value);
  if (end == begin || number.nonFinite) return number;
  number.value = value;
  // Only C blanks may follow; a NUL inside the field ends strtod's reading
  // early and so leaves the field not whole.
  const std::size_t rest = static_cast<std::size_t>(end - begin);
  number.whole = copy.find_first_not_of(" \t\n\v\f\r", rest) == std::string::npos;
  return number;
}

}  // namespace project
