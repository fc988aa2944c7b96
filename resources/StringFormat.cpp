#include "resources/StringFormat.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace resources {
namespace {

// A width or precision beyond this is not a text of ours: reject it rather
// than allocate for it.
constexpr int kMaxField = 512;

struct Conversion {
    std::size_t begin = 0;  // offset of '%'
    std::size_t end = 0;    // one past the conversion letter
    std::string spec;       // flags, width and precision, without length modifiers
    char letter = 0;
    char kind = 0;          // 'd', 'f', 's', or '%' for a literal percent sign
};

char KindOf(char letter) {
    switch (letter) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': return 'd';
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': return 'f';
        case 's': return 's';
        case '%': return '%';
        default: return 0;
    }
}

bool ParseNumber(std::string_view f, std::size_t& i, std::string& spec) {
    int value = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        value = value * 10 + (f[i] - '0');
        if (value > kMaxField) return false;
        spec += f[i++];
    }
    return true;
}

// Splits a format into its conversions; false on anything this formatter
// does not accept.
bool Parse(std::string_view f, std::vector<Conversion>& out) {
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        Conversion c;
        c.begin = i++;
        while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos)
            c.spec += f[i++];
        if (!ParseNumber(f, i, c.spec)) return false;
        if (i < f.size() && f[i] == '.') {
            c.spec += f[i++];
            if (!ParseNumber(f, i, c.spec)) return false;
        }
        while (i < f.size() && (f[i] == 'h' || f[i] == 'l')) ++i;  // length is ours to choose
        if (i >= f.size()) return false;
        c.letter = f[i];
        c.kind = KindOf(c.letter);
        if (c.kind == 0) return false;
        if (c.kind == '%' && (c.spec.size() > 0 || f[i - 1] != '%')) return false;
        c.end = i + 1;
        out.push_back(std::move(c));
    }
    return true;
}

// Formats numbers under the "C" locale, whatever the user's locale is.
class CLocaleScope {
public:
    CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_) old_ = uselocale(c_);
    }
    ~CLocaleScope() {
        if (c_) {
            uselocale(old_);
            freelocale(c_);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t c_;
    locale_t old_ = LC_GLOBAL_LOCALE;
};

template <typename T>
std::string Snprintf(const std::string& spec, T value) {
    char stack[256];
    const int n = std::snprintf(stack, sizeof stack, spec.c_str(), value);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof stack) return std::string(stack, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::string FormatOne(const Conversion& c, const FormatArg& arg) {
    const std::string base = "%" + c.spec;
    switch (c.kind) {
        case 'd': {
            const auto v = std::get<std::int64_t>(arg.Value());
            if (c.letter == 'c') return Snprintf(base + "c", static_cast<int>(v));
            return Snprintf(base + "ll" + c.letter, static_cast<long long>(v));
        }
        case 'f':
            return Snprintf(base + c.letter, std::get<double>(arg.Value()));
        default:
            return Snprintf(base + "s", std::get<std::string>(arg.Value()).c_str());
    }
}

}  // namespace

char FormatArg::Kind() const {
    switch (value_.index()) {
        case 0: return 'd';
        case 1: return 'f';
        default: return 's';
    }
}

std::optional<std::string> FormatKinds(std::string_view format) {
    std::vector<Conversion> conversions;
    if (!Parse(format, conversions)) return std::nullopt;
    std::string kinds;
    for (const auto& c : conversions)
        if (c.kind != '%') kinds += c.kind;
    return kinds;
}

std::string ArgKinds(std::span<const FormatArg> args) {
    std::string kinds;
    for (const auto& a : args) kinds += a.Kind();
    return kinds;
}

std::string FormatText(std::string_view format, std::span<const FormatArg> args, bool& matched) {
    matched = false;
    std::vector<Conversion> conversions;
    if (!Parse(format, conversions)) return std::string(format);
    std::size_t argc = 0;
    for (const auto& c : conversions) {
        if (c.kind == '%') continue;
        if (argc >= args.size() || args[argc].Kind() != c.kind) return std::string(format);
        ++argc;
    }
    if (argc != args.size()) return std::string(format);

    const CLocaleScope cLocale;
    std::string out;
    std::size_t pos = 0;
    argc = 0;
    for (const auto& c : conversions) {
        out.append(format.substr(pos, c.begin - pos));
        out += c.kind == '%' ? std::string("%") : FormatOne(c, args[argc++]);
        pos = c.end;
    }
    out.append(format.substr(pos));
    matched = true;
    return out;
}

std::string FormatText(std::string_view format, std::span<const FormatArg> args) {
    bool matched = false;
    return FormatText(format, args, matched);
}

}  // namespace resources
