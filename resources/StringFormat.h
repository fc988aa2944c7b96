#pragma once
// Type-checked printf-style formatting of texts that come from a language
// bundle. A bundle is data, not code: a translated text may carry a
// conversion that does not match the arguments the program passes. Such a
// mismatch must never reach vsnprintf (undefined behaviour); the raw text is
// shown instead.
//
// Supported conversions: %d %i %u %x %X %o %c (integer), %f %F %e %E %g %G
// (floating), %s (text), %% (a percent sign); flags "-+ #0", a width and a
// precision given as digits, and the length modifiers h, l, ll. A '*' width,
// positional arguments and %n are rejected (raw text).
// Numbers are always formatted in the C locale.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace resources {

// One argument of a format: an integer, a floating-point number or a UTF-8 text.
class FormatArg {
public:
    FormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(const char* v) : value_(std::string(v ? v : "")) {}
    FormatArg(std::string v) : value_(std::move(v)) {}
    FormatArg(std::string_view v) : value_(std::string(v)) {}

    // 'd' integer, 'f' floating, 's' text
    char Kind() const;
    const std::variant<std::int64_t, double, std::string>& Value() const { return value_; }

private:
    std::variant<std::int64_t, double, std::string> value_;
};

// The argument kinds a format expects, one letter per conversion ('d', 'f',
// 's'), or nullopt when the format holds a conversion this formatter rejects.
std::optional<std::string> FormatKinds(std::string_view format);

// The kinds of a list of arguments, one letter each.
std::string ArgKinds(std::span<const FormatArg> args);

// The formatted text; the format unchanged when its conversions do not match
// the arguments in number and kind.
std::string FormatText(std::string_view format, std::span<const FormatArg> args);

// The same, with a flag telling whether the arguments matched.
std::string FormatText(std::string_view format, std::span<const FormatArg> args, bool& matched);

}  // namespace resources
