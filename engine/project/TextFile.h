#pragma once
// Line-based tab-separated text files: the parts list, the calculation parts
// list and the weight files. Lines are written with CR LF; reading accepts CR
// LF, a bare LF and, in a file without any LF, a bare CR. Numbers are
// formatted and read in the C locale whatever the process locale is
// (std::to_chars knows no locale; strtod_l reads under a C locale object).
// Layouts and reading rules: docs/text-files.md.

#include <cstddef>
#include <cstdint>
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
  // Writes the file anew through sys::FileWriter (a locked temporary in the
  // same folder renamed over the target), so a failed write leaves an old
  // file intact. False with the error's text on failure.
  bool Save(const std::string& path, TextFileError& error) const;

 private:
  std::string text_;
};

// A line or field of a file read that was not taken as it stands, with what
// the reader did: the user is told in one message after the read.
struct TextNote {
  enum class Kind {
    NumberStored,      // a number field that was not wholly a finite number; `stored` is what it stored
    NumberNotRead,     // a number field without a finite number; `stored` is the value that stays
    BandFrequency,     // a band line whose frequency (`text`) is not that of band `last` (`stored` Hz)
    NameNotFound,      // a plate, cavity or leak name the project does not hold: skipped
    IdNotFound,        // a part id the project does not hold: its block is skipped
    RepeatedId,        // a parts-list part whose id came before
    LineNotRead,       // a line not in the file's form: not read
    EmptyLineInBlock,  // an empty line between band lines of a block: read over
    BandLinesBeyond,   // band lines `line` to `last` beyond the project's `bands`: not read
    BandLinesMissing,  // a block that ends at `line` after `last` band lines of `bands`: the others keep theirs
    HeadingFields,     // a heading (`line`) of `last` fields over band lines of `bands` fields: block not read
    PartsDeselected,   // `last` parts selected before that the file does not list (`text`: their ids)
    KeptAsWritten,     // a field of a re-spelled file that kept `stored` as a spelling of the written
                       // number `other` with fewer digits, though it reads as another number
    PartsReplaced,     // a parts list that deletes `last` parts (`text`: their ids) and adds `bands`
                       // parts (`other`: their ids)
  };
  Kind kind = Kind::NumberStored;
  int line = 0;   // counted from 1; 0 for the file as a whole
  int field = 0;  // counted from 1; 0 for the whole line
  std::string text;
  double stored = 0.0;
  bool limit = false;  // `stored` is a TL limit: 308 and more, -307 and less mean "no limit"
  int last = 0;   // BandLinesBeyond: the last line; BandLinesMissing: the band lines read;
                  // BandFrequency: the band read, counted from 1; HeadingFields: the heading's
                  // fields; PartsDeselected: the parts
  int bands = 0;  // the project's band count (BandLines...); HeadingFields: the band lines' fields;
                  // PartsReplaced: the parts added
  std::string other = {};  // PartsReplaced: the ids of the parts added; KeptAsWritten: the written text
};

// The five files, to tell the user which one was chosen where another was meant.
enum class TextFileKind {
  Unknown,
  PartsList,
  CalcPartsList,
  PartsWeight,
  LeakWeight,
  TargetCavityWeight,
};

// Why a file is refused as a whole.
enum class TextRefusalReason {
  NotUtf8,          // a UTF-16 text, a NUL byte, or a name that is not UTF-8 (Shift-JIS)
  PartsListForm,    // a parts list whose parts are not in their form, or that holds none
  NameTooLong,      // a parts-list id or name longer than kMostNameBytes
  OtherKind,        // a file of another of the five kinds (`looksLike`) where `expected` was meant
  HeadingForm,      // a heading that is not the fixed words of `expected`, of no kind known
  TabsAsSpaces,     // a heading whose tabs an editor turned into spaces
  NoPartFound,      // a calculation parts list none of whose ids is a part of the project
  LowerAboveUpper,  // a band line whose lower limit lies above its upper limit
  IdsRespelled,     // a parts list whose new ids hold exactly the parts it deletes (`detail`)
};

// The longest id or name a parts list may store: far above any name of a
// vehicle model, and far below what a project file holds (a string there
// may take 4 GB), so that a file cannot put a name of megabytes into every
// list, message and workbook that shows the parts.
inline constexpr std::size_t kMostNameBytes = 4096;

// Thrown by a reader that cannot read a file as its form says; the reader
// stores nothing of it.
struct TextRefused {
  TextRefusalReason reason = TextRefusalReason::NotUtf8;
  int line = 0;
  std::string text;
  TextFileKind expected = TextFileKind::Unknown;   // OtherKind, HeadingForm
  TextFileKind looksLike = TextFileKind::Unknown;  // OtherKind
  std::string detail = {};  // IdsRespelled: the parts, one line each; LowerAboveUpper: the limits held
};

// A field's number: the C library's reading of its leading number in the C
// locale (strtod: blanks before it, a sign, hexadecimal, "inf", "nan"; U+2212
// is a minus sign, as some spreadsheet programs write it), 0 when it starts
// with no number or the number is not finite (`read` false); a zero without
// its sign ("-0" is 0). `whole` tells whether the field is wholly a finite
// decimal number (blanks around it allowed), i.e. whether the number is what
// the field says plainly: a hexadecimal number ("0x1p-2") and one too small
// for a double ("1e-400") are not. A weight or limit stores only a whole one
// (TextReader::ReadValue); a parts list's common index takes the leading
// number.
struct FieldNumber {
  double value = 0.0;
  bool whole = false;
  bool nonFinite = false;  // the leading number is an infinity or a NaN
  bool read = false;       // the field starts with a finite number
};
FieldNumber ReadFieldNumber(std::string_view text);

// The lines of one file, read whole when opened.
class TextReader {
 public:
  // False with the error's text when the file cannot be opened or read.
  bool Open(const std::string& path, TextFileError& error);
  // Reads from a text in memory. A UTF-8 byte-order mark at its start is
  // skipped: many editors write one.
  void SetText(std::string_view text);
  // Throws TextRefused when the text cannot be UTF-8 text at all: it starts
  // with a UTF-16 or UTF-32 byte-order mark or holds a NUL byte.
  void RequireText() const;
  // The next line without its line end; false at the end of the file.
  bool ReadLine(std::string& line);

  // A place in the file, to read ahead and come back.
  struct Position {
    std::size_t offset = 0;
    int line = 0;
  };
  Position Tell() const { return {pos_, line_}; }
  void Seek(Position position);

  // The keep rule's judgement of a file: whether a spreadsheet program
  // spelled its numbers again as a whole (docs/text-files.md). A reader
  // reads the file twice: the first read, between StartJudging and
  // EndJudging, stores nothing and counts in ReadValue the fields that
  // stand where the program wrote a stored value: those left as the
  // program wrote that value with a zero ending their decimals ("10.0",
  // "0.70") and those showing the very same number with fewer digits ("10",
  // "0.7"). A number typed in place of another is neither. A file with
  // fewer of the second kind than of the first, or as many (a tie: "0.3"
  // typed over one "0.30" of two), was left alone by its editor; a file with
  // more of the second kind, or with none of either, was re-spelled as a
  // whole. EndJudging decides and goes back to the start of the file,
  // without the first read's notes.
  void StartJudging();
  void EndJudging();
  bool Judging() const { return judging_; }
  bool Respelled() const { return respelled_; }

  // What a number field gives: the value to store, and, where that is the
  // stored value kept because the field is left as the program wrote it, the
  // number the field itself shows.
  struct FieldValue {
    double value = 0.0;
    bool kept = false;
    double shown = 0.0;  // when kept
  };
  // The value a field stores for a value the program writes with the printf
  // `format` ("%.1f", "%.2f") and that holds `stored` now: the stored value
  // where the field is left as written, else the number the field reads as.
  // Left as written: a field that reads as the very number stored; in a file
  // re-spelled as a whole (StartJudging), a field that reads as the written
  // number with no more significant digits (text::KeepWrittenValue: "10" for
  // "10.0" too); in a file its editor left alone, a field spelled as written
  // (blanks around it aside), so that "10" typed over "10.0" is the user's
  // 10. While judging, the field is counted for the judgement. In a
  // re-spelled file that still holds a field with the program's trailing
  // zero (of no more than 17 digits: a spreadsheet program keeps only a
  // number it cannot hold so), a field kept as a shorter spelling of the
  // written number though it reads as another number may be one the user
  // typed as the file shows it: it is noted with the value kept and the
  // value read. A field that is not wholly a finite decimal number ("61,5",
  // "45 dB", "0x10", "nan") stores nothing: `stored` stays, noted (`limit`:
  // a TL limit, whose 308 and -307 mean "no limit").
  // The field must be there.
  FieldValue ReadValue(const std::vector<std::string>& fields, std::size_t index, double stored,
                       const char* format, bool limit = false);
  double Value(const std::vector<std::string>& fields, std::size_t index, double stored,
               const char* format) {
    return ReadValue(fields, index, stored, format).value;
  }
  // The note of field `index` of the line last read, and the same noted.
  TextNote FieldNote(const std::vector<std::string>& fields, std::size_t index,
                     TextNote::Kind kind, double stored = 0.0) const;
  void NoteField(const std::vector<std::string>& fields, std::size_t index, TextNote::Kind kind,
                 double stored = 0.0);
  // Notes the whole line last read.
  void NoteLine(std::string_view line, TextNote::Kind kind);
  // Keeps a note: the first kMostNotesKept of a read, with the texts cut to
  // kMostNoteTextBytes (but for the ids of the parts a read deletes), and a
  // count of the others. A message shows only a
  // few of them, and a hostile file noted at every field would otherwise
  // take many times its own size in notes.
  void Note(TextNote note);
  static constexpr std::size_t kMostNotesKept = 1000;
  static constexpr std::size_t kMostNoteTextBytes = 256;
  // Refuses the file at the line last read.
  [[noreturn]] void Refuse(TextRefusalReason reason, std::string_view text) const;
  // Refuses the file as `refused` says, at the line last read when it names none.
  [[noreturn]] void Refuse(TextRefused refused) const;
  const std::vector<TextNote>& Notes() const { return notes_; }
  // The notes beyond those kept.
  std::size_t NotesLeftOut() const { return notesLeftOut_; }

  // The largest file read: far above any parts or weight file of a project
  // within the project file's bounds; a larger file is refused as a file
  // error before it is read into memory.
  static constexpr std::uintmax_t kMostFileBytes = std::uintmax_t{256} << 20;

 private:
  // Starts reading the text held: skips a UTF-8 byte-order mark and finds the line end.
  void Start();

  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 0;
  char lineEnd_ = '\n';
  std::vector<TextNote> notes_;
  std::size_t notesLeftOut_ = 0;
  bool respelled_ = true;
  bool judging_ = false;
  std::size_t trailingZeros_ = 0;
  std::size_t shorter_ = 0;
  // Fields left with the program's trailing zero and no more than 17
  // significant digits: the sign of an editor that leaves what it is not
  // told to change.
  std::size_t leftByHand_ = 0;
};

// The fields of a line: the texts between tab characters (field 0 is the text
// before the first tab). An empty line has one empty field.
std::vector<std::string> SplitFields(std::string_view line);

// A line of blanks and tabs only: an empty line to the block structure, as
// editors that keep indentation or pad columns leave them.
bool IsBlankLine(std::string_view line);
// A line without a tab whose text holds blanks between other characters: where
// the form puts tabs, an editor has most likely turned them into spaces. Names
// hold spaces, so such a line is never split at its blanks.
bool HasSpacesForTabs(std::string_view line);
// The text without the C blanks around it.
std::string_view Trimmed(std::string_view text);
// A text a CSV writer quoted ("\"Upper Limit\"", as Gnumeric saves a text
// holding blanks): the text inside the quotes, a doubled quote as one; any
// other text as it is.
std::string Unquoted(std::string_view text);
// The words of a heading: its fields, or, in a line without a tab, its words
// between blanks (a heading whose tabs an editor turned into spaces), each
// without blanks and quotes around it.
std::vector<std::string> HeadingWords(std::string_view line);
// A text as a message shows it: control characters and bytes that are not
// UTF-8 as escapes ("\t", "\x00", "\x83"), cut after `most` characters.
std::string DisplayText(std::string_view text, std::size_t most = 60);

// "%g", "%.1f", "%.2f" in the C locale.
std::string FormatG(double value);
std::string FormatFixed(double value, int decimals);

}  // namespace project
