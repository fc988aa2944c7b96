/*
 * Formats printf-style text and parses decimals under the C locale. CFormat switches only the
 * calling thread to a shared C locale for the call's duration, then restores the thread's previous
 * locale.
 */
#include "engine/calc/CFormat.h"

#include "platform/system/NumberText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace calc {
namespace {

locale_t CLocale()
{
    // Created once on first use, with thread-safe static initialisation, and never freed.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Runs with the C locale on this thread.
class CLocaleScope {
public:
    CLocaleScope() : old_(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(old_); }

private:
    locale_t old_;
};

}  // namespace

std::string CFormat(const char* format, ...)
{
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass measures the length on a copy, since a va_list can be consumed only once. A
    // size of zero or a negative error gives an empty string.
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (size > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<std::size_t>(size));
    }
    va_end(args);
    return text;
}

double ParseCDouble(const std::string& text)
{
    return text::ParseNumber(text, text::kCLibraryForm).value_or(0.0);
}

}  // namespace calc
