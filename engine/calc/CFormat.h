#pragma once
// printf-style formatting and decimal parsing in the C locale, whatever the
// locale of the program or of the calling thread (uselocale is per thread,
// so band workers may format at the same time).

#include <string>

namespace calc {

std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The C library's decimal-to-double conversion under the C locale, of the
// whole text (blanks around allowed): 0.0 for text that is no number, a
// number followed by other text ("4x") included.
double ParseCDouble(const std::string& text);

}  // namespace calc
