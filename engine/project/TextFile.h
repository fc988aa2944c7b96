#pragma once
// Line-based tab-separated text files: the parts list, the calculation parts
// list and the weight files. Lines are written with CR LF; reading accepts CR
// LF and a bare LF. Numbers are formatted and read in the C locale whatever the
// process locale is (std::to_chars knows no locale; text::ReadNumber reads
// in the C locale).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace project {

// A file error with the system's own text of it.
struct TextFileError {
  std::string message;
};

// Collects the lines of one file and writes them at once.
class TextWriter {
 public:
  // Appends text to the current line.
  TextWriter& operator<<(std::string_view text);
  // Ends the current line (CR LF).
  void EndLine();
  const std::string& Text() const { return text_; }
  // Writes the file anew through a temporary file in the same directory that
  // is renamed over the target, so a failed write leaves an old file intact.
  // False with the error's text on failure.
  bool Save(const std::string& path, TextFileError& error) const;

 private:
  std::string text_;
};

// The lines of one file, read whole when opened.
class TextReader {
 public:
  // False with the error's text when the file cannot be opened or read.
  bool Open(const std::string& path, TextFileError& error);
  // Reads from a text in memory.
  void SetText(std::string_view text);
  // The next line without its line end; false at the end of the file.
  bool ReadLine(std::string& line);
  bool AtEnd() const { return pos_ >= text_.size(); }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// The fields of a line: the texts between tab characters (field 0 is the text
// before the first tab). An empty line has one empty field.
std::vector<std::string> SplitFields(std::string_view line);

// "%g", "%.1f", "%.2f" in the C locale.
std::string FormatG(double value);
std::string FormatFixed(double value, int decimals);

// The C library's text-to-number conversion in the C locale, of the whole
// field: blanks around the number allowed, 0 when the field is no number.
double ParseNumber(std::string_view text);

}  // namespace project
