#pragma once
// printf-style formatting and decimal parsing in the C locale, whatever the
// locale of the program or of the calling thread (uselocale is per thread,
// so band workers may format at the same time).

#include <string>

namespace calc {

std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A number as the user sees it in a table, a readout or a copied text: CFormat
// of one double with a single conversion ("%.1f", "%10.2e"), except that a
// value that rounds to zero in that format is written without a sign ("0.0",
// never "-0.0"): a change too small to show has no direction; and a value that
// is no finite number is written as nothing, as a missing value is shown
// ("nan" and "inf" are no values a user can read or paste back).
std::string CFormatShown(const char* format, double value);
// The C library's decimal-to-double conversion under the C locale, of the
// whole text (blanks around allowed): 0.0 for text that is no number, a
// number followed by other text ("4x") included.
double ParseCDouble(const std::string& text);

}  // namespace calc
