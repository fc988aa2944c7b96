#include "platform/system/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <system_error>
#include <vector>

namespace text {

namespace {

// The C locale's numeric rules, for formats applied whatever the locale of
// the program or of the calling thread (uselocale is per thread, so band
// workers may format at the same time); null when it cannot be made.
locale_t CNumericLocale() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return c;
}

bool IsHexStart(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.';
}

// A number the digits' reader found out of range: strtod under a C locale
// object tells an overflow (an infinity) from an underflow (its nearest
// double, zero or a subnormal). The text is already known to be one number,
// so strtod reads it whole.
NumberRead OutOfRange(std::string_view number, const NumberForm& form) {
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (!cLocale) return {NumberStatus::NoNumber, 0.0};
    const std::string copy(number);
    const double nearest = strtod_l(copy.c_str(), nullptr, cLocale);
    if (std::isinf(nearest)) {
        if (form.overflowToInfinity) return {NumberStatus::Number, nearest};
        return {NumberStatus::Overflow, 0.0};
    }
    if (form.underflowToNearest) return {NumberStatus::Number, nearest};
    return {NumberStatus::Underflow, 0.0};
}

}  // namespace

NumberRead ReadNumber(std::string_view text, const NumberForm& form) {
    const std::size_t first = text.find_first_not_of(form.blanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(form.blanks);
    const std::string_view number = text.substr(first, last - first + 1);

    // std::from_chars knows no locale, no '+' and no "0x"; the sign and the
    // hexadecimal mark are taken here so that one sign only is read.
    std::string_view digits = number;
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' && !form.plusSign) return {};
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return {};
    const bool hex = digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (hex) {
        if (!form.hexadecimal) return {};
        digits.remove_prefix(2);
        if (digits.empty() || !IsHexStart(digits.front())) return {};
    }

    double value = 0.0;
    const char* end = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), end, value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ptr != end || result.ec == std::errc::invalid_argument) return {};
    if (result.ec == std::errc::result_out_of_range) return OutOfRange(number, form);
    if (result.ec != std::errc()) return {};
    if (!std::isfinite(value) && !form.nonFinite) return {};
    return {NumberStatus::Number, negative ? -value : value};
}

std::string WithAsciiMinus(std::string_view text) {
    constexpr std::string_view kMinusSign = "\xE2\x88\x92";
    std::string copy(text);
    const std::size_t first = copy.find_first_not_of(kCBlanks);
    if (first != std::string::npos && copy.compare(first, kMinusSign.size(), kMinusSign) == 0)
        copy.replace(first, kMinusSign.size(), "-");
    return copy;
}

int SignificantDigits(std::string_view number) {
    const std::string text = WithAsciiMinus(number);
    const std::size_t first = text.find_first_not_of(kCBlanks);
    if (first == std::string::npos) return 0;
    std::size_t end = text.find_first_of("eE", first);
    if (end == std::string::npos) end = text.find_last_not_of(kCBlanks) + 1;
    int digits = 0, leading = 0, decimals = 0;
    bool nonZero = false, point = false;
    for (std::size_t i = first; i < end; ++i) {
        const char c = text[i];
        if (c == '.') point = true;
        if (c < '0' || c > '9') continue;
        if (point) ++decimals;
        if (c != '0') nonZero = true;
        if (nonZero) ++digits;
        else ++leading;
    }
    if (!nonZero) return leading > 0 ? decimals + 1 : 0;
    return digits;
}

namespace {

// A number text as the keep rule reads it: blanks and CRs around it, a
// U+2212 minus, and a number too small for a double (as LibreOffice writes
// DBL_MIN with 15 digits) taken.
std::optional<double> KeptRuleNumber(std::string_view text) {
    NumberForm form;
    form.underflowToNearest = true;
    return ParseNumber(WithAsciiMinus(text), form);
}

// The number at `digits` significant digits, as a program that keeps that
// many writes it and reads it back.
double AtDigits(double value, int digits) {
    if (!std::isfinite(value) || value == 0.0) return value;
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    if (end.ec != std::errc()) return value;
    return KeptRuleNumber(std::string_view(buffer, static_cast<std::size_t>(end.ptr - buffer))).value_or(value);
}

// The shortest text that reads back as the number.
std::string Shortest(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end.ptr);
}

}  // namespace

bool LeftAsWritten(std::string_view read, std::string_view written, int sameDigits) {
    const std::optional<double> a = KeptRuleNumber(read);
    const std::optional<double> b = KeptRuleNumber(written);
    if (!a || !b) return false;
    const bool same = *a == *b || (sameDigits > 0 && AtDigits(*a, sameDigits) == AtDigits(*b, sameDigits));
    return same && SignificantDigits(read) <= SignificantDigits(written);
}

double KeepWrittenValue(std::string_view read, double value, double stored, std::string_view written) {
    return std::isfinite(stored) && LeftAsWritten(read, written) ? stored : value;
}

namespace {

// The number at `digits` significant digits rounded half up from its
// shortest text, as LibreOffice rounds a number it read from a text: the
// 16-digit "0.8931043357575005" becomes 0.893104335757501, though the double
// read from it lies just below the tie and rounds down (AtDigits).
double HalfUpAtDigits(double value, int digits) {
    if (!std::isfinite(value) || value == 0.0) return value;
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (end.ec != std::errc()) return value;
    const std::string text(buffer, end.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9') mantissa += text[i];
    if (static_cast<int>(mantissa.size()) <= digits) return value;
    const bool up = mantissa[static_cast<std::size_t>(digits)] >= '5';
    mantissa.resize(static_cast<std::size_t>(digits));
    int exponent = std::atoi(text.c_str() + e + 1);
    if (up) {
        int i = digits - 1;
        for (; i >= 0 && mantissa[static_cast<std::size_t>(i)] == '9'; --i) mantissa[static_cast<std::size_t>(i)] = '0';
        if (i >= 0) ++mantissa[static_cast<std::size_t>(i)];
        else mantissa.insert(mantissa.begin(), '1'), mantissa.pop_back(), ++exponent;
    }
    const std::string rounded = std::string(value < 0 ? "-" : "") + mantissa.substr(0, 1) + "." + mantissa.substr(1) +
                                "e" + std::to_string(exponent);
    return KeptRuleNumber(rounded).value_or(value);
}

}  // namespace

namespace {

// The significant digits a spreadsheet program keeps of a number: 15, and
// in LibreOffice's ods, which writes a number from 1e-14 to below 1e-6 with
// at most 20 decimal places ("0.00000013007201553148"), fewer.
std::vector<int> KeptDigits(double written) {
    std::vector<int> digits = {kSpreadsheetDigits};
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, written, std::chars_format::scientific);
    if (end.ec != std::errc()) return digits;
    const std::string text(buffer, end.ptr);
    const int exponent = std::atoi(text.c_str() + text.find('e') + 1);
    if (exponent >= -14 && exponent <= -7) digits.push_back(21 + exponent);
    return digits;
}

}  // namespace

bool LeftAsWrittenNumber(double read, double written) {
    if (!std::isfinite(read) || !std::isfinite(written)) return read == written;
    if (LeftAsWritten(Shortest(read), Shortest(written), kSpreadsheetDigits)) return true;
    // The digits written, read by a program whose reading misses the nearest
    // double by an ulp and that writes all 17 digits back (Gnumeric).
    if (AtDigits(read, kWrittenCellDigits) == AtDigits(written, kWrittenCellDigits)) return true;
    if (SignificantDigits(Shortest(read)) > SignificantDigits(Shortest(written))) return false;
    // LibreOffice rounds the digits written half up, not the double read
    // from them.
    for (const int digits : KeptDigits(written))
        if (read == HalfUpAtDigits(written, digits) || read == AtDigits(written, digits)) return true;
    return false;
}

double KeepWrittenNumber(double read, double stored, double written) {
    return std::isfinite(stored) && LeftAsWrittenNumber(read, written) ? stored : read;
}

std::string FormatC(const char* format, double value) {
    const locale_t cLocale = CNumericLocale();
    if (!cLocale) return {};
    const locale_t old = uselocale(cLocale);
    const int size = std::snprintf(nullptr, 0, format, value);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) std::snprintf(text.data(), text.size() + 1, format, value);
    uselocale(old);
    return text;
}

std::string FormatShown(const char* format, double value) {
    if (!std::isfinite(value)) return {};
    std::string text = FormatC(format, value);
    const std::size_t minus = text.find('-');
    if (minus == std::string::npos) return text;
    // The digits of the mantissa (an exponent's digits follow 'e' or 'E').
    const std::size_t end = text.find_first_of("eE", minus);
    const std::string mantissa = text.substr(minus + 1, end == std::string::npos ? std::string::npos : end - minus - 1);
    const bool zero = mantissa.find('0') != std::string::npos && mantissa.find_first_of("123456789") == std::string::npos;
    if (!zero) return text;
    // A right-aligned field keeps its width.
    if (minus > 0 && text[minus - 1] == ' ') text[minus] = ' ';
    else text.erase(minus, 1);
    return text;
}

}  // namespace text
