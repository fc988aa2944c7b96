#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

#include "platform/system/NumberText.h"
#include "KeepRuleCases.h"
#include "TestEnv.h"

namespace {

using text::NumberForm;
using text::NumberStatus;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr NumberForm kStrict{};
constexpr NumberForm kSpaceTabOnly{.blanks = text::kSpaceTab};
constexpr NumberForm kNoBlanks{.blanks = ""};
constexpr NumberForm kNonFinite{.nonFinite = true};
constexpr NumberForm kMachineWritten{.blanks = "", .plusSign = false};
constexpr NumberForm kCLibrary = text::kCLibraryForm;

struct Case {
    const NumberForm* form;
    std::string text;
    NumberStatus status;
    double value = 0.0;
};

const Case kCases[] = {
    // The plain form, read by every reader.
    {&kStrict, "1.5", NumberStatus::Number, 1.5},
    {&kStrict, "-3", NumberStatus::Number, -3.0},
    {&kStrict, "+2", NumberStatus::Number, 2.0},
    {&kStrict, ".5", NumberStatus::Number, 0.5},
    {&kStrict, "7.", NumberStatus::Number, 7.0},
    {&kStrict, "1e3", NumberStatus::Number, 1000.0},
    {&kStrict, "2.5E-4", NumberStatus::Number, 2.5e-4},
    {&kStrict, "-.25e+2", NumberStatus::Number, -25.0},
    {&kStrict, "0", NumberStatus::Number, 0.0},
    {&kStrict, "1e-310", NumberStatus::Number, 1e-310},  // a subnormal is in range
    {&kStrict, "1.7976931348623157e308", NumberStatus::Number, 1.7976931348623157e308},
    {&kStrict, " \t12.5\r\n", NumberStatus::Number, 12.5},
    {&kStrict, "\v\f-1", NumberStatus::Number, -1.0},
    // Refused by every reader: other locales' forms, trailing or leading
    // garbage, broken signs and exponents, blanks inside, no number at all.
    {&kStrict, "", NumberStatus::NoNumber},
    {&kStrict, " \t ", NumberStatus::NoNumber},
    {&kStrict, "0,37", NumberStatus::NoNumber},
    {&kStrict, "1.234,5", NumberStatus::NoNumber},
    {&kStrict, "12a", NumberStatus::NoNumber},
    {&kStrict, "3e2x", NumberStatus::NoNumber},
    {&kStrict, "x3", NumberStatus::NoNumber},
    {&kStrict, "abc", NumberStatus::NoNumber},
    {&kStrict, "1e", NumberStatus::NoNumber},
    {&kStrict, "1e+", NumberStatus::NoNumber},
    {&kStrict, ".", NumberStatus::NoNumber},
    {&kStrict, "-", NumberStatus::NoNumber},
    {&kStrict, "e5", NumberStatus::NoNumber},
    {&kStrict, "++1", NumberStatus::NoNumber},
    {&kStrict, "+-1", NumberStatus::NoNumber},
    {&kStrict, "-+1", NumberStatus::NoNumber},
    {&kStrict, "--1", NumberStatus::NoNumber},
    {&kStrict, "- 1", NumberStatus::NoNumber},
    {&kStrict, "1 2", NumberStatus::NoNumber},
    {&kStrict, "1_000", NumberStatus::NoNumber},
    {&kStrict, std::string("1\0", 2), NumberStatus::NoNumber},
    {&kStrict, "\xEF\xBC\x91", NumberStatus::NoNumber},   // a full-width digit one
    {&kStrict, "1\xC2\xA0", NumberStatus::NoNumber},      // a no-break space is no blank
    // Forms the plain reader refuses and a reader may take.
    {&kStrict, "0x10", NumberStatus::NoNumber},
    {&kStrict, "inf", NumberStatus::NoNumber},
    {&kStrict, "-Infinity", NumberStatus::NoNumber},
    {&kStrict, "nan", NumberStatus::NoNumber},
    {&kStrict, "1e999", NumberStatus::Overflow},
    {&kStrict, "-1e999", NumberStatus::Overflow},
    {&kStrict, "1e-400", NumberStatus::Underflow},
    // Blanks: fewer of them, or none.
    {&kSpaceTabOnly, " \t12.5\t ", NumberStatus::Number, 12.5},
    {&kSpaceTabOnly, "12.5\n", NumberStatus::NoNumber},
    {&kSpaceTabOnly, "\r1", NumberStatus::NoNumber},
    {&kNoBlanks, "1", NumberStatus::Number, 1.0},
    {&kNoBlanks, " 1", NumberStatus::NoNumber},
    {&kNoBlanks, "1\t", NumberStatus::NoNumber},
    // A machine-written field: no blanks, no '+'.
    {&kMachineWritten, "-2.5", NumberStatus::Number, -2.5},
    {&kMachineWritten, "+2.5", NumberStatus::NoNumber},
    {&kMachineWritten, " 2.5", NumberStatus::NoNumber},
    {&kMachineWritten, "1e999", NumberStatus::Overflow},
    // Infinities and not-a-number, nothing else.
    {&kNonFinite, "inf", NumberStatus::Number, kInf},
    {&kNonFinite, " -INFINITY ", NumberStatus::Number, -kInf},
    {&kNonFinite, "NaN", NumberStatus::Number, kNan},
    {&kNonFinite, "0x10", NumberStatus::NoNumber},
    {&kNonFinite, "1e999", NumberStatus::Overflow},
    {&kNonFinite, "infx", NumberStatus::NoNumber},
    // What the C library's strtod takes, still as the whole text.
    {&kCLibrary, "0x10", NumberStatus::Number, 16.0},
    {&kCLibrary, "-0x1.8p3", NumberStatus::Number, -12.0},
    {&kCLibrary, "0X1p-2", NumberStatus::Number, 0.25},
    {&kCLibrary, "0x.8", NumberStatus::Number, 0.5},
    {&kCLibrary, "0x", NumberStatus::NoNumber},
    {&kCLibrary, "0x-5", NumberStatus::NoNumber},
    {&kCLibrary, "0xg", NumberStatus::NoNumber},
    {&kCLibrary, "0xinf", NumberStatus::NoNumber},
    {&kCLibrary, "0x1p99999", NumberStatus::Number, kInf},
    {&kCLibrary, "nan(12)", NumberStatus::Number, kNan},
    {&kCLibrary, "1e999", NumberStatus::Number, kInf},
    {&kCLibrary, "-1e999", NumberStatus::Number, -kInf},
    {&kCLibrary, "1e-400", NumberStatus::Number, 0.0},
    {&kCLibrary, "-4.25x", NumberStatus::NoNumber},
    {&kCLibrary, "1,5", NumberStatus::NoNumber},
    {&kCLibrary, "", NumberStatus::NoNumber},
};

void ExpectEveryCase() {
    for (const Case& c : kCases) {
        SCOPED_TRACE('"' + c.text + '"');
        const text::NumberRead read = text::ReadNumber(c.text, *c.form);
        EXPECT_EQ(read.status, c.status);
        const std::optional<double> parsed = text::ParseNumber(c.text, *c.form);
        EXPECT_EQ(parsed.has_value(), c.status == NumberStatus::Number);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(read.value));
        } else {
            EXPECT_EQ(read.value, c.value);
            EXPECT_EQ(std::signbit(read.value), std::signbit(c.value));
        }
    }
}

TEST(NumberText, ReadsTheWholeTextInTheFormsEachReaderTakes) { ExpectEveryCase(); }

// A number as the user sees it: a value that rounds to zero has no sign and
// a value that is no finite number is missing.
void ExpectShownNumbers() {
    struct Row {
        const char* format;
        double value;
        const char* shown;
    };
    const Row rows[] = {
        {"%.1f", -0.04, "0.0"},         {"%.1f", -0.0, "0.0"},           {"%.1f", -0.06, "-0.1"},
        {"%.1f", 0.04, "0.0"},          {"%.2f", -0.004, "0.00"},        {"%.2e", -0.0, "0.00e+00"},
        {"%10.2e", -0.0, "  0.00e+00"}, {"%10.2e", -1e-5, " -1.00e-05"}, {"%g", -0.0, "0"},
        {"%g", -1e-300, "-1e-300"},     {"%.1f", -307.0, "-307.0"},      {"%.1f", 57.35, "57.4"},
        {"%.1f", kNan, ""},             {"%g", kInf, ""},                {"%.1f", -kInf, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(text::FormatShown(row.format, row.value), row.shown) << row.format << " " << row.value;
}

TEST(NumberText, ShowsAValueThatRoundsToZeroWithoutSignAndNoNumberAsMissing) { ExpectShownNumbers(); }

// A locale installed on the machine, or one compiled into a temporary
// directory with localedef (glibc finds it through LOCPATH).
// The keep rule over its table (tests/KeepRuleCases.h), for a text field and
// for a workbook cell; the rows are also run under a decimal-comma locale,
// where a format applied outside the C locale writes "0,70" and no stored
// value would be kept.
void ExpectKeptValues() {
    for (const keeprule::Case& c : keeprule::kCases) {
        SCOPED_TRACE(c.what);
        const double value = text::ParseNumber(text::WithAsciiMinus(c.field)).value_or(kNan);
        EXPECT_EQ(text::KeepWrittenValue(c.field, value, c.stored, text::FormatC("%.2f", c.stored)),
                  c.fieldKept ? c.stored : value);
        // A workbook cell holds the weight's 16 significant digits.
        const double written = text::ParseNumber(text::FormatC("%.16g", c.stored)).value_or(kNan);
        EXPECT_EQ(text::KeepWrittenNumber(c.cell, c.stored, written), c.cellKept ? c.stored : c.cell);
    }
    // What the rule counts as the digits a number is written with.
    const std::pair<const char*, int> digits[] = {{"10.0", 3}, {"10", 2}, {"0.70", 2}, {"5.74e1", 3},
                                                  {"0.00", 3}, {"0", 1},  {" -0.5\r", 1}, {"abc", 0}};
    for (const auto& [number, count] : digits) EXPECT_EQ(text::SignificantDigits(number), count) << number;
    // Nothing stored worth keeping, and a value written with every digit.
    EXPECT_EQ(text::KeepWrittenValue("3", 3.0, kNan, "nan"), 3.0);
    EXPECT_EQ(text::KeepWrittenNumber(3.0, kInf, kInf), 3.0);
    const double below = std::nextafter(1e300, 0.0);
    EXPECT_EQ(text::KeepWrittenValue("1.00e+300", 1e300, below, text::FormatC("%.2e", below)), below);
    EXPECT_EQ(text::FormatC("%.1f", 57.35), "57.4");
    EXPECT_EQ(text::FormatC("%.2e", 0.0123), "1.23e-02");
}

bool SetNumericLocale(const char* name, const std::filesystem::path& dir) {
    const std::string full = std::string(name) + ".UTF-8";
    if (std::setlocale(LC_NUMERIC, full.c_str())) return true;
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i " + std::string(name) + " -f UTF-8 '" + (dir / full).string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    ::setenv("LOCPATH", dir.c_str(), 1);
    const bool ok = std::setlocale(LC_NUMERIC, full.c_str()) != nullptr;
    ::unsetenv("LOCPATH");
    return ok;
}

TEST(NumberText, IgnoresTheProcessAndQtLocales) {
    const testenv::ScratchFolder scratch("trelva-number-locales-");
    const std::filesystem::path& dir = scratch.Path();
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const QLocale savedQt;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::string missing;
    for (const char* name : {"de_DE", "ja_JP"}) {
        SCOPED_TRACE(name);
        const bool set = SetNumericLocale(name, dir);
        if (set && std::string(name) == "de_DE") {
            EXPECT_EQ(std::localeconv()->decimal_point, std::string(","));  // really in force
            EXPECT_EQ(std::strtod("0,37", nullptr), 0.37);
        }
        if (!set) missing += std::string(" ") + name;
        ExpectEveryCase();
        ExpectShownNumbers();
        ExpectKeptValues();
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
    QLocale::setDefault(savedQt);
    if (!missing.empty()) GTEST_SKIP() << "read under Qt's German locale only; not made:" << missing;
}

TEST(NumberText, AValueLeftAsTheProgramWroteItKeepsTheStoredDigits) { ExpectKeptValues(); }

}  // namespace
