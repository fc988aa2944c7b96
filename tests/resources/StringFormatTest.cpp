#include "resources/StringFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using resources::FormatArg;
using resources::FormatKinds;
using resources::FormatText;

namespace {

std::string Format(const std::string& f, std::vector<FormatArg> args, bool* matched = nullptr) {
    bool m = false;
    std::string out = FormatText(f, args, m);
    if (matched) *matched = m;
    return out;
}

}  // namespace

TEST(StringFormat, FormatsMatchingArgumentsLikePrintf) {
    struct Case {
        std::string format;
        std::vector<FormatArg> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Failed to open the file.\n[%s]", {"a/b.hbx"}, "Failed to open the file.\n[a/b.hbx]"},
        {"Remaining %d:%02d:%02d - Elapsed %d:%02d:%02d", {1, 5, 0, 25, 3, 0},
         "Remaining 1:05:00 - Elapsed 25:03:00"},
        {"%s is older.\nFound: %s\nRequired: %s", {"HBX IV", "N/A", "4.3.22 build(11080)"},
         "HBX IV is older.\nFound: N/A\nRequired: 4.3.22 build(11080)"},
        {"%.1f dB, %.2e, %g Hz, 100%%", {12.345, 0.000123, 1000.0}, "12.3 dB, 1.23e-04, 1000 Hz, 100%"},
        {"%ld / %lld / %5d|%-5d|", {7L, 8LL, 42, 42}, "7 / 8 /    42|42   |"},
        {"argument %d", {3}, "argument 3"},
        {"no arguments at all", {}, "no arguments at all"},
        {"日本語 %s です", {"テキスト"}, "日本語 テキスト です"},
    };
    for (const auto& c : cases) {
        bool matched = false;
        EXPECT_EQ(Format(c.format, c.args, &matched), c.expected) << c.format;
        EXPECT_TRUE(matched) << c.format;
    }
}

// A translated text that does not fit the program's arguments must never
// reach printf: it is shown as it stands.
TEST(StringFormat, MismatchShowsTheRawText) {
    struct Case {
        std::string format;
        std::vector<FormatArg> args;
    };
    const std::vector<Case> cases = {
        {"%s and %s", {"one"}},               // too few arguments
        {"just %s", {"one", "two"}},          // too many
        {"number %d", {"text"}},              // a text for an integer
        {"text %s", {5}},                     // an integer for a text (would crash printf)
        {"value %f", {5}},                    // an integer for a double
        {"count %d", {2.5}},                  // a double for an integer
        {"write %n here", {}},                // never honoured
        {"star %*d", {3, 4}},                 // widths from arguments are not taken
        {"positional %1$s", {"x"}},
        {"dangling %", {}},
        {"huge %99999d", {1}},                // a width no text of ours needs
        {"unknown %q", {1}},
    };
    for (const auto& c : cases) {
        bool matched = true;
        EXPECT_EQ(Format(c.format, c.args, &matched), c.format) << c.format;
        EXPECT_FALSE(matched) << c.format;
    }
}

TEST(StringFormat, KindsOfAFormat) {
    EXPECT_EQ(FormatKinds("%s, %d%%, %.1f, %02d, %x, %c, %e, %g"), "sdfdddff");
    EXPECT_EQ(FormatKinds("plain"), "");
    EXPECT_EQ(FormatKinds("bad %n"), std::nullopt);
    EXPECT_EQ(FormatKinds("bad %"), std::nullopt);
}

TEST(StringFormat, NumbersUseTheCLocaleWhateverTheUserLocaleIs) {
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ja_JP.UTF-8"};
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    bool commaLocale = false;
    for (const char* name : candidates)
        if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",") {
            commaLocale = true;
            break;
        }
    const std::string out = Format("%.2f|%g", {3.25, 0.5});
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(out, "3.25|0.5");
    if (!commaLocale) GTEST_SKIP() << "no locale with a decimal comma installed";
}
