#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/elements/CVmClfFunc.h"
#include "platform/elements/CVmData.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/elements/HseaText.h"
#include "platform/elements/LineReader.h"

namespace {

using elements::LineReader;
using elements::TextFormatError;

// A whole HSEA export of a two-band model with three subsystems.
const char* const kExport =
    "#@HSEA\t1\n"              // 1
    "#model\tBase Model\n"     // 2
    "#project\tcar.hbx\n"      // 3
    "#bands\t1\n"              // 4
    "BANDS\t1\t125\t250\t2\n"  // 5
    "FREQ\t125\t250\n"         // 6
    "SUBSYSTEMS\t3\n"          // 7
    "Roof-F\n"                 // 8
    "Roof-E\n"                 // 9
    "Cabin-\n"                 // 10
    "MATRIX\t3\t3\t2\n"        // 11
    "POINT\t0\t125\n"          // 12
    "0.011\t-1e-3\t-2e-4\n"    // 13
    "-1e-5\t0.02\t0\n"         // 14
    "-3e-4\t0\t0.005\n"        // 15
    "POINT\t1\t250\n"          // 16
    "0.012\t-1e-3\t-2e-4\n"    // 17
    "-1e-5\t0.03\t0\n"         // 18
    "-3e-4\t0\t0.006\n"        // 19
    "VECTOR\t3\t2\n"           // 20
    "125\t0.5\t0.01\t2.5\n"    // 21
    "250\t0.25\t0.02\t10\n"    // 22
    "VECTOR\t3\t2\n"           // 23
    "125\t1\t1\t1\n"           // 24
    "250\t1\t1\t1\n"           // 25
    "\"Global CLFs\"\n"        // 26
    "CLF\tRoof-F\tCabin-\t2\n" // 27
    "125\t1e-3\t0\n"           // 28
    "250\t2e-3\t1e-20\n"       // 29
    "\"Dash_L-F\"\n"           // 30
    "CLF\tDash_L-F\tCabin-\t2\n"
    "125\t0.1\t0.2\n"
    "250\t0.3\t0.4\n"
    "\n";

struct Model {
    CVmData data{"HSEA Model Data", nullptr, 48, 1, 125, 250};
    std::unique_ptr<CVmMatFunc> eta;
    std::unique_ptr<CVmVecFunc> density;
};

// Reads sections 1 to 4 the way the HSEA model reader does.
void ReadModel(LineReader& in, Model& m)
{
    EXPECT_TRUE(elements::SkipHseaHeader(in));
    EXPECT_TRUE(m.data.Import(in));
    const CVmSubsystemTable table = m.data.GetSubsystemTable();
    m.eta = std::make_unique<CVmMatFunc>("", table, m.data.GetBandCount());
    m.density = std::make_unique<CVmVecFunc>("", table, m.data.GetBandCount());
    EXPECT_TRUE(m.eta->Import(in));
    EXPECT_TRUE(m.density->Import(in));
    CVmVecFunc unused("", table, m.data.GetBandCount());
    EXPECT_TRUE(unused.Import(in));
}

TEST(TextImport, ReadsAWholeExport)
{
    for (const bool crlf : {false, true}) {
        std::string text = kExport;
        if (crlf) {
            for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
                text.insert(at, "\r");
        }
        std::istringstream stream(text);
        LineReader in(stream);
        Model m;
        ReadModel(in, m);
        EXPECT_EQ(m.data.GetDomainType(), 1);
        EXPECT_EQ(m.data.GetFrequencies(), (std::vector<double>{125, 250}));
        EXPECT_EQ(m.data.GetSubsystemTable(), (CVmSubsystemTable{"Roof-F", "Roof-E", "Cabin-"}));
        EXPECT_EQ(m.eta->DataValue(1, 1, 1), 0.03);
        EXPECT_EQ(m.eta->DataValue(0, 2, 0), -3e-4);
        EXPECT_EQ(m.eta->DataIndex(1), 250.0);
        EXPECT_EQ(m.density->DataValue(1, 2), 10.0);

        // the global CLF section: a quoted name, CLF functions until a line
        // that is not one, group lines, an empty line at the end
        std::string line;
        ASSERT_TRUE(in.ReadLine(line));
        EXPECT_EQ(line, "\"Global CLFs\"");
        std::vector<std::string> seen;
        for (;;) {
            CVmClfFunc clf("", "", "", 2, nullptr, 36);
            if (!clf.Import(in)) {
                if (!in.ReadLine(line) || line.empty())
                    break;
                seen.push_back("group " + line);
                continue;
            }
            seen.push_back(clf.GetSubsystem(0) + ">" + clf.GetSubsystem(1) + " " +
                           std::to_string(clf.DataValue(1, 0)));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"Roof-F>Cabin- 0.002000", "group \"Dash_L-F\"",
                                                  "Dash_L-F>Cabin- 0.300000"}));
        EXPECT_EQ(in.LineNumber(), 34);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(TextImport, ASectionThatIsNotThereIsNotRead)
{
    std::istringstream stream("\"Group\"\nVECTOR\t1\t1\n125\t1\n");
    LineReader in(stream);
    CVmClfFunc clf("", "", "", 1);
    CVmMatFunc m("", CVmSubsystemTable{"a"}, 1);
    CVmData data;
    EXPECT_FALSE(clf.Import(in));
    EXPECT_FALSE(m.Import(in));
    EXPECT_FALSE(data.Import(in));
    std::string line;
    ASSERT_TRUE(in.ReadLine(line));  // every reader pushed the line back
    EXPECT_EQ(line, "\"Group\"");
    EXPECT_EQ(in.LineNumber(), 1);
    CVmVecFunc v("", CVmSubsystemTable{"a"}, 1);
    EXPECT_TRUE(v.Import(in));
    EXPECT_FALSE(v.Import(in));  // at the end
    EXPECT_FALSE(clf.Import(in));
}

struct Broken {
    const char* what;
    int replaceLine;          // 1-based line of kExport to replace (0: none)
    const char* replacement;  // the new line, or nullptr to cut the file after the line before
    int errorLine;
    const char* message;
};

class BrokenExport : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenExport, FailsWithTheLineNumber)
{
    const Broken& c = GetParam();
    std::istringstream source(kExport);
    std::string text, line;
    for (int n = 1; std::getline(source, line); ++n) {
        if (n == c.replaceLine) {
            if (!c.replacement)
                break;
            line = c.replacement;
        }
        text += line + "\n";
    }
    std::istringstream stream(text);
    LineReader in(stream);
    try {
        Model m;
        ReadModel(in, m);
        std::string rest;
        CVmClfFunc clf("", "", "", 2);
        in.ReadLine(rest);
        while (clf.Import(in)) {
        }
        FAIL() << c.what << ": no error";
    } catch (const TextFormatError& e) {
        EXPECT_EQ(e.Line(), c.errorLine) << c.what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.errorLine) + ": ", 0), 0u) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenExport,
    ::testing::Values(
        Broken{"band count against the definition", 5, "BANDS\t1\t125\t250\t3", 5, "does not match"},
        Broken{"band count unbounded", 5, "BANDS\t1\t125\t250\t99999999", 5, "band count"},
        Broken{"frequencies missing", 6, "FREQ\t125", 6, "FREQ line"},
        Broken{"frequencies falling", 6, "FREQ\t250\t125", 6, "rising"},
        Broken{"not a number", 6, "FREQ\t125\t2x0", 6, "not a finite number"},
        Broken{"subsystem count unbounded", 7, "SUBSYSTEMS\t2000000000", 7, "subsystem count"},
        Broken{"model too large for memory", 7, "SUBSYSTEMS\t9000", 7, "larger than this program reads"},
        Broken{"subsystem named twice", 9, "Roof-F", 9, "named twice"},
        Broken{"empty subsystem name", 9, "", 9, "empty subsystem name"},
        Broken{"matrix of another size", 11, "MATRIX\t2\t3\t2", 11, "expected"},
        Broken{"point index out of order", 16, "POINT\t2\t250", 16, "point index"},
        Broken{"short matrix row", 14, "-1e-5\t0.02", 14, "3 expected"},
        Broken{"NaN in the matrix", 18, "-1e-5\tnan\t0", 18, "not a finite number"},
        Broken{"infinity in a vector", 22, "250\t0.25\tinf\t10", 22, "not a finite number"},
        Broken{"overflowing number", 21, "125\t0.5\t1e999\t2.5", 21, "not a finite number"},
        Broken{"vector cut short", 22, nullptr, 22, "unexpected end of file"},
        Broken{"matrix cut short", 19, nullptr, 19, "unexpected end of file"},
        Broken{"CLF of another band count", 27, "CLF\tRoof-F\tCabin-\t3", 27, "expected"},
        Broken{"CLF without names", 27, "CLF\t\tCabin-\t2", 27, "without subsystem names"},
        Broken{"CLF point with a missing value", 29, "250\t2e-3", 29, "point line"}));

TEST(LineReader, PushBackRedeliversOneLine)
{
    std::istringstream stream("a\r\nb\n\nc");
    LineReader in(stream);
    std::string line;
    EXPECT_THROW(in.PushBack(), std::logic_error);  // nothing read yet
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "a");
    in.PushBack();
    EXPECT_THROW(in.PushBack(), std::logic_error);  // one line deep
    EXPECT_EQ(in.LineNumber(), 0);
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "a");
    EXPECT_EQ(in.LineNumber(), 1);
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "b");
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "c");  // last line without a line end
    EXPECT_TRUE(in.AtEnd());
    EXPECT_FALSE(in.ReadLine(line));
    EXPECT_EQ(in.LineNumber(), 4);
    try {
        in.Fail("bad");
        FAIL();
    } catch (const TextFormatError& e) {
        EXPECT_STREQ(e.what(), "line 4: bad");
    }
}

TEST(LineReader, MissingFileIsNotOpen)
{
    LineReader in(std::filesystem::path("/nonexistent/dir/model.txt"));
    EXPECT_FALSE(in.IsOpen());
    std::string line;
    EXPECT_FALSE(in.ReadLine(line));
}

TEST(LineReader, HeaderRule)
{
    struct Case {
        const char* text;
        bool ok;
        const char* next;  // first line after the header
    };
    const Case cases[] = {
        {"#@HSEA\n#a\n#b\n#c\nBANDS\n", true, "BANDS"},
        {"#@\nnot marked\n\n3\nBANDS\n", true, "BANDS"},  // the long header's lines are any lines
        {"# one line\nBANDS\n", true, "BANDS"},
        {"BANDS\n", false, nullptr},
        {"", false, nullptr},
        {"#@HSEA\n#a\n", false, nullptr},
    };
    for (const Case& c : cases) {
        std::istringstream stream(c.text);
        LineReader in(stream);
        EXPECT_EQ(elements::SkipHseaHeader(in), c.ok) << c.text;
        std::string line;
        if (c.next) {
            ASSERT_TRUE(in.ReadLine(line));
            EXPECT_EQ(line, c.next);
        }
    }
}

}  // namespace
