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

// A number field that was not wholly a finite number: where it stands (line
// and field counted from 1), its text and the value it stored.
struct NumberFieldNote {
  int line = 0;
  int field = 0;
  std::string text;
  double stored = 0.0;
};

// The number a field stores: the C library's reading of its leading number
// in the C locale (strtod: blanks before it, a sign, hexadecimal, "inf",
// "nan"), 0 when it starts with no number or the number is not finite.
// `whole` tells whether the field is wholly a finite number (blanks around
// it allowed), i.e. whether the stored value is what the field says.
struct FieldNumber {
  double value = 0.0;
  bool whole = false;
  bool nonFinite = false;  // the leading number is an infinity or a NaN
};
FieldNumber ReadFieldNumber(std::string_view text);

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
  // The number of the line last read, counted from 1.
  int LineNumber() const { return line_; }

  // The number stored from field `index` (counted from 0) of the line last
  // read (ReadFieldNumber); a field that is not wholly a finite number is
  // noted with the value it stores, so the user can be told after the read.
  double Number(const std::vector<std::string>& fields, std::size_t index);
  // Notes field `index` of the line last read with the value it stores.
  void NoteField(const std::vector<std::string>& fields, std::size_t index, double stored);
  std::vector<NumberFieldNote>& NumberNotes() { return notes_; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 0;
  std::vector<NumberFieldNote> notes_;
};

// The fields of a line: the texts between tab characters (field 0 is the text
// before the first tab). An empty line has one empty field.
std::vector<std::string> SplitFields(std::string_view line);

// "%g", "%.1f", "%.2f" in the C locale.
std::string FormatG(double value);
std::string FormatFixed(double value, int decimals);

}  // namespace project
