#pragma once
// The strict reader of numbers from text: workbook cells, grid cells, typed
// values, settings, the clipboard and the modeller's exports. It reads in the
// C locale whatever the process locale or Qt's default locale is ("0,37" is
// never a number), and reads the whole text: nothing but blanks may stand
// before or after the number, so a value that is not wholly a number is
// refused where it is typed or read rather than taken in part.
//
// The program has one other reader: the parts and weight text files read a
// field as the C library's strtod reads it (project::ReadFieldNumber,
// engine/project/TextFile.h) and store a weight or limit only where the field
// is wholly a finite decimal number; any other field keeps the value stored
// and is listed to the user after the read ("95,5" would store 95). A parts
// list's common index, an index, takes the leading number.
//
// The plain form taken by every reader: an optional sign ('-', or '+' unless
// the reader refuses it), decimal digits with an optional point (".5" and
// "7." included) and an optional exponent ("1e3", "2.5E-4"). Everything else
// is refused unless the reader's NumberForm takes it:
// - blanks around the number: the C blanks (space, tab, CR, LF, FF, VT) by
//   default; a reader may name fewer (kSpaceTab) or none;
// - "inf", "infinity", "nan" (any case, signed): refused by default;
// - C hexadecimal numbers ("0x10", "0x1.8p3"): refused by default;
// - a number beyond the double range ("1e999"): refused by default, or read
//   as an infinity of its sign;
// - a number too small for a double ("1e-400"): refused by default, or read
//   as its nearest double (zero or a subnormal), as the C library does;
// - the empty text and a text of blanks only: always refused.

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The blanks the C library skips before a number.
inline constexpr std::string_view kCBlanks = " \t\n\v\f\r";
inline constexpr std::string_view kSpaceTab = " \t";

struct NumberForm {
    std::string_view blanks = kCBlanks;  // skipped before and after the number
    bool nonFinite = false;              // "inf", "infinity", "nan"
    bool hexadecimal = false;            // "0x..." as the C library reads it
    bool overflowToInfinity = false;     // else an overflow is refused
    bool underflowToNearest = false;     // else an underflow is refused
    bool plusSign = true;                // a leading '+'; machine-written formats may refuse it
};

// The form of the C library's strtod in the C locale, for readers that take
// what it takes (the whole text still has to be the number).
inline constexpr NumberForm kCLibraryForm{.blanks = kCBlanks,
                                          .nonFinite = true,
                                          .hexadecimal = true,
                                          .overflowToInfinity = true,
                                          .underflowToNearest = true};

enum class NumberStatus {
    Number,     // value holds the number
    NoNumber,   // the text is no number of the form
    Overflow,   // a number of the form, too large for a double and refused
    Underflow,  // a number of the form, too small for a double and refused
};

struct NumberRead {
    NumberStatus status = NumberStatus::NoNumber;
    double value = 0.0;  // the number when status is Number, else 0
};

// Reads the whole text as one number of the form.
NumberRead ReadNumber(std::string_view text, const NumberForm& form = {});

// The number of a whole text, nothing when it is no number of the form.
inline std::optional<double> ParseNumber(std::string_view text, const NumberForm& form = {}) {
    const NumberRead read = ReadNumber(text, form);
    if (read.status != NumberStatus::Number) return std::nullopt;
    return read.value;
}

// The keep rule of every reader of a file the program wrote and the user may
// have edited: the text files and the workbook read-backs. The program writes
// a stored value with fewer digits than it holds (57.35 under "%.1f" is
// "57.4"; a workbook cell holds 16 significant digits), and a spreadsheet
// program that only opens and saves a file spells the value again: "10" for
// "10.0", "0.7" for "0.70", 15 significant digits in place of 16 or 17. A
// value read that is the number the program wrote, written with no more
// significant digits than the program wrote, is the user leaving it alone:
// the stored value stays with all its digits. A value with more digits
// ("57.40" over "57.4") or another number is the user's value.
//
// `read` and `written` are number texts (blanks around them, a CR among them,
// never count; U+2212 is a minus sign). `sameDigits` compares the two numbers
// at that many significant digits (0: exactly).
bool LeftAsWritten(std::string_view read, std::string_view written, int sameDigits = 0);
// A text field: the stored value where the field is left as the program
// wrote it (`written`, what the file's format makes of `stored`), else
// `value`, the number the field stores.
double KeepWrittenValue(std::string_view read, double value, double stored, std::string_view written);
// A workbook cell holding the number `read` where the program wrote the
// number `written` (its 16 significant digits) for `stored`: the two are
// compared at 15 significant digits, as Excel and LibreOffice keep a number,
// rounded from the exact double or half up from its shortest text, as
// LibreOffice rounds the digits the program wrote ("0.8931043357575005" is
// kept as 0.893104335757501), and at the fewer digits LibreOffice's ods
// keeps of a number from 1e-14 to below 1e-6 (20 decimal places); a number
// with the same 16 digits is the written one read a little off (Gnumeric
// reads "0.1590235444270338" an ulp below the nearest double and writes 17
// digits).
inline constexpr int kSpreadsheetDigits = 15;
inline constexpr int kWrittenCellDigits = 16;
bool LeftAsWrittenNumber(double read, double written);
double KeepWrittenNumber(double read, double stored, double written);
// The significant digits a number text is written with: "10.0" 3, "10" 2,
// "0.70" 2, "5.74e1" 3; a zero counts its decimals and one ("0.00" 3); 0
// for a text that is no number.
int SignificantDigits(std::string_view number);
// The text with U+2212 MINUS SIGN at its start (after blanks) as '-': what
// some spreadsheet programs write for a negative number in a text file.
std::string WithAsciiMinus(std::string_view text);

// The printf format with a single conversion applied in the C locale, as the
// program writes a number into a file ("%.1f" of 57.35 is "57.4"); empty when
// the format cannot be applied.
std::string FormatC(const char* format, double value);

// A number as the user sees it in a table, a readout, a message or a copied
// text: the printf format with a single conversion ("%.1f", "%10.2e", "%g")
// applied in the C locale, except that a value that rounds to zero in that
// format is written without a sign ("0.0", never "-0.0": a change too small to
// show has no direction), and a value that is no finite number is written as
// nothing, as a missing value is ("nan" and "inf" are no values a user can
// read or paste back). So an IL of exactly 0, which comes out of
// -10·log10(1) as -0, shows "0.0", and the TL of a leak of width 0 an empty cell.
std::string FormatShown(const char* format, double value);

}  // namespace text
