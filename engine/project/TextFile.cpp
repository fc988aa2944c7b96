#include "engine/project/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <optional>
#include <utility>

#include "model/FileRefusal.h"
#include "platform/system/FileWriter.h"
#include "platform/system/NumberText.h"
#include "platform/system/UserFile.h"
#include "platform/system/Utf8.h"

namespace project {

TextWriter& TextWriter::operator<<(std::string_view text) {
  text_.append(text);
  return *this;
}

void TextWriter::EndLine() { text_.append("\r\n"); }

bool TextWriter::Save(const std::string& path, TextFileError& error) const {
  try {
    sys::WriteWholeFile(path, text_);
  } catch (const sys::FileWriteError& e) {
    error.message = model::FileWriteRefusalText(e);
    return false;
  }
  return true;
}

bool TextReader::Open(const std::string& path, TextFileError& error) {
  // One copy of the file: read into a buffer of its size at opening.
  try {
    text_ = sys::ReadUserFile(path, kMostFileBytes);
  } catch (const sys::UserFileError& refusal) {
    text_.clear();
    error.message = model::FileRefusalText(refusal);
    return false;
  }
  Start();
  return true;
}

void TextReader::SetText(std::string_view text) {
  text_.assign(text);
  Start();
}

void TextReader::Start() {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  if (std::string_view(text_).substr(0, kUtf8Mark.size()) == kUtf8Mark) text_.erase(0, kUtf8Mark.size());
  pos_ = 0;
  line_ = 0;
  // A file with carriage returns and no line feed at all ends its lines with
  // a bare CR (a classic Mac text, what some spreadsheet programs still
  // write); elsewhere a CR is part of a CR LF line end.
  lineEnd_ = text_.find('\n') == std::string::npos && text_.find('\r') != std::string::npos ? '\r'
                                                                                           : '\n';
  notes_.clear();
  notesLeftOut_ = 0;
  respelled_ = true;
  judging_ = false;
  trailingZeros_ = shorter_ = leftByHand_ = 0;
}

void TextReader::RequireText() const {
  const std::string_view text = text_;
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    const std::size_t end = std::min(text.find(lineEnd_), kMostNoteTextBytes);
    throw TextRefused{TextRefusalReason::NotUtf8, 1, std::string(text.substr(0, end))};
  }
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return;
  // The line of the first NUL byte, for the refusal.
  const std::size_t start = text.rfind(lineEnd_, nul);
  const std::size_t begin = start == std::string_view::npos ? 0 : start + 1;
  std::size_t end = text.find(lineEnd_, nul);
  if (end == std::string_view::npos) end = text.size();
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + begin, lineEnd_));
  const std::size_t length = std::min(end - begin, kMostNoteTextBytes);
  throw TextRefused{TextRefusalReason::NotUtf8, line, std::string(text.substr(begin, length))};
}

bool TextReader::ReadLine(std::string& line) {
  if (pos_ >= text_.size()) return false;
  std::size_t end = text_.find(lineEnd_, pos_);
  const std::size_t next = end == std::string::npos ? text_.size() : end + 1;
  if (end == std::string::npos) end = text_.size();
  // A CR LF line end, and any CR before it: a script that writes CR LF text
  // again in text mode ends its lines with CR CR LF.
  while (lineEnd_ == '\n' && end > pos_ && text_[end - 1] == '\r') --end;
  line.assign(text_, pos_, end - pos_);
  pos_ = next;
  ++line_;
  return true;
}

void TextReader::Seek(Position position) {
  pos_ = position.offset;
  line_ = position.line;
}

namespace {

// A field as the spelling judgement sees it: the plain decimal number it is
// wholly (blanks around it and a U+2212 minus aside), or none; `trimmed` is
// its text without the blanks, with an ASCII minus (held in `buffer` where
// the minus was replaced).
std::optional<double> PlainNumber(std::string_view field, std::string_view& trimmed, std::string& buffer) {
  constexpr std::string_view kMinusSign = "\xE2\x88\x92";
  trimmed = Trimmed(field);
  if (trimmed.starts_with(kMinusSign)) {
    buffer.assign("-").append(trimmed.substr(kMinusSign.size()));
    trimmed = buffer;
  }
  text::NumberForm form;
  form.blanks = {};
  return text::ParseNumber(trimmed, form);
}

}  // namespace

void TextReader::StartJudging() {
  Seek({});
  judging_ = true;
  trailingZeros_ = shorter_ = leftByHand_ = 0;
}

void TextReader::EndJudging() {
  judging_ = false;
  // A tie is no re-spelling: "0.3" typed over one "0.30" of two trailing
  // zeros is the user's 0.3. A file of neither kind keeps what a file left
  // alone keeps either way.
  respelled_ = shorter_ > trailingZeros_ || (shorter_ == 0 && trailingZeros_ == 0);
  Seek({});
  notes_.clear();
  notesLeftOut_ = 0;
}

TextReader::FieldValue TextReader::ReadValue(const std::vector<std::string>& fields,
                                             std::size_t index, double stored, const char* format,
                                             bool limit) {
  const std::string& field = fields[index];
  const FieldNumber number = ReadFieldNumber(field);
  if (!number.whole) {
    // "61,5" from a decimal-comma editor or "45 dB" would store a number the
    // user did not mean (61, 45): the value stays, and the user is told.
    TextNote note = FieldNote(fields, index, TextNote::Kind::NumberNotRead, stored);
    note.limit = limit;
    Note(std::move(note));
    return {stored};
  }
  if (!std::isfinite(stored)) return {number.value};
  const std::string written = text::FormatC(format, stored);
  std::string buffer;
  std::string_view trimmed;
  const bool plain = PlainNumber(field, trimmed, buffer).has_value();
  // Gnumeric writes some numbers with 20 and more significant digits
  // ("2.1300000000000000001", "0.0099999999999999999998") that read as the
  // very double the written text reads as: no one types such a number, it is
  // the written value spelled again.
  constexpr int kMostDigitsTyped = 17;
  const bool machine = plain && text::SignificantDigits(trimmed) > kMostDigitsTyped &&
                       text::ParseNumber(written) == number.value;
  if (judging_ && plain) {
    // The program's text of the stored value, left as it was or spelled
    // again shorter; a number typed in its place is no evidence either way.
    if (trimmed == written) {
      if (written.find('.') != std::string::npos && written.back() == '0') {
        ++trailingZeros_;
        if (text::SignificantDigits(trimmed) <= kMostDigitsTyped) ++leftByHand_;
      }
    } else if (text::ParseNumber(written) == number.value &&
               text::SignificantDigits(trimmed) < text::SignificantDigits(written)) {
      ++shorter_;
    }
  }
  // The very number stored, however spelled, leaves it as it is: a stored
  // -0 that Gnumeric saves as "0" stays -0 (a zero read stores 0, below).
  if (number.value == stored) return {stored, true, number.value};
  const bool kept = machine || (respelled_ ? text::LeftAsWritten(field, written) : plain && trimmed == written);
  if (!kept) return {number.value};
  // Kept as a shorter spelling of the written number while the field reads
  // as another value: a number typed as the file shows it would be lost. In
  // a file a spreadsheet program saved, every untouched field of a value
  // with more digits than written reads so, and a number typed as shown
  // cannot be told from it; a field left with the program's trailing zero
  // shows an editor that changes only what it is told, whose user may have
  // typed it. Each is named, with what to type to store it.
  if (!judging_ && !machine && trimmed != written && leftByHand_ > 0) {
    TextNote note = FieldNote(fields, index, TextNote::Kind::KeptAsWritten, stored);
    note.other = written;
    Note(std::move(note));
  }
  return {stored, true, number.value};
}

TextNote TextReader::FieldNote(const std::vector<std::string>& fields, std::size_t index,
                               TextNote::Kind kind, double stored) const {
  const std::string text =
      index < fields.size() ? fields[index].substr(0, kMostNoteTextBytes) : std::string();
  return {kind, line_, static_cast<int>(index) + 1, text, stored};
}

void TextReader::NoteField(const std::vector<std::string>& fields, std::size_t index,
                           TextNote::Kind kind, double stored) {
  Note(FieldNote(fields, index, kind, stored));
}

void TextReader::NoteLine(std::string_view line, TextNote::Kind kind) {
  Note({kind, line_, 0, std::string(line.substr(0, kMostNoteTextBytes)), 0.0});
}

void TextReader::Note(TextNote note) {
  if (notes_.size() >= kMostNotesKept) {
    ++notesLeftOut_;
    return;
  }
  // The parts a parts list read deletes are the project's own ids, not the
  // file's text, and every one of them is named.
  if (note.kind != TextNote::Kind::PartsReplaced && note.text.size() > kMostNoteTextBytes)
    note.text.resize(kMostNoteTextBytes);
  notes_.push_back(std::move(note));
}

void TextReader::Refuse(TextRefusalReason reason, std::string_view text) const {
  throw TextRefused{reason, line_, std::string(text.substr(0, kMostNoteTextBytes))};
}

void TextReader::Refuse(TextRefused refused) const {
  if (refused.line == 0) refused.line = line_;
  if (refused.text.size() > kMostNoteTextBytes) refused.text.resize(kMostNoteTextBytes);
  throw refused;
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

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string Unquoted(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  std::string inside;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    inside += text[i];
    if (text[i] == '"' && text[i + 1] == '"' && i + 2 < text.size()) ++i;
  }
  return inside;
}

std::vector<std::string> HeadingWords(std::string_view line) {
  std::vector<std::string> words;
  if (line.find('\t') != std::string_view::npos) {
    for (const std::string& field : SplitFields(line)) words.emplace_back(Unquoted(Trimmed(field)));
    return words;
  }
  constexpr std::string_view kBlanks = " \v\f\r";
  for (std::size_t start = line.find_first_not_of(kBlanks); start != std::string_view::npos;) {
    const std::size_t end = line.find_first_of(kBlanks, start);
    words.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    start = end == std::string_view::npos ? end : line.find_first_not_of(kBlanks, end);
  }
  if (words.empty()) words.emplace_back();
  return words;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

bool HasSpacesForTabs(std::string_view line) {
  constexpr std::string_view kBlanks = " \v\f\r";
  if (line.find('\t') != std::string_view::npos) return false;
  const std::size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return false;
  const std::size_t last = line.find_last_not_of(kBlanks);
  return line.substr(first, last - first + 1).find(' ') != std::string_view::npos;
}

std::string DisplayText(std::string_view text, std::size_t most) {
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    if (characters == most) return shown + "...";
    const std::size_t n = text::Utf8SequenceLength(text, i);
    const auto byte = static_cast<unsigned char>(text[i]);
    if (n == 1 && byte == '\t') {
      shown += "\\t";
    } else if (n == 0 || (n == 1 && (byte < 0x20 || byte == 0x7F))) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    } else {
      shown.append(text, i, n);
    }
    i += n == 0 ? 1 : n;
  }
  return shown;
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
  // decimal comma) plays no part. The number is the field's only where the
  // field is wholly a finite decimal number (`whole`): a weight or limit
  // stores nothing else (TextReader::ReadValue keeps the value it had and
  // lists the field), since the leading number of "95,5" or "45 dB" (95, 45)
  // is not the number meant and a fall to 0 would turn a misread limit or
  // weight into a meaningful one. Only a parts list's common index, an index
  // and no value, takes the leading number. A non-finite number reads as
  // none (0, `read` false).
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  const std::string copy = text::WithAsciiMinus(text);
  const char* begin = copy.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = strtod_l(begin, &end, cLocale);
  FieldNumber number;
  number.nonFinite = end != begin && !std::isfinite(value);
  if (end == begin || number.nonFinite) return number;
  number.read = true;
  const bool underflow = value == 0.0 && errno == ERANGE;
  number.value = value == 0.0 ? 0.0 : value;  // "-0" stores 0
  // Only C blanks may follow; a NUL inside the field ends strtod's reading
  // early and so leaves the field not whole. A hexadecimal number and one
  // that fell to zero are listed with what they store.
  const std::size_t rest = static_cast<std::size_t>(end - begin);
  const std::size_t start = copy.find_first_not_of(" \t\n\v\f\r+-");
  const bool hexadecimal = start != std::string::npos && start + 1 < copy.size() &&
                           copy[start] == '0' && (copy[start + 1] == 'x' || copy[start + 1] == 'X');
  number.whole = copy.find_first_not_of(" \t\n\v\f\r", rest) == std::string::npos && !hexadecimal &&
                 !underflow;
  return number;
}

}  // namespace project
