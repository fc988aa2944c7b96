// The workbook layer: round trips through the writer and the reader, the
// refused sheet names, the finite-only number parse, the xlsx escapes and
// the desktop session's files.
#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReader.h"
#include "RawWorkbook.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

namespace fs = std::filesystem;
using workbook::Cell;
using workbook::Workbook;

fs::path TempFile(const std::string& name) { return rawbook::ScratchFile(name); }

TEST(WorkbookTest, CellsSurviveWriterAndReader) {
    struct Case {
        std::string label;
        Cell cell;
    };
    const auto text = [](std::string t) { Cell c; c.kind = Cell::Kind::Text; c.text = std::move(t); return c; };
    const auto number = [](double v, std::string f) {
        Cell c; c.kind = Cell::Kind::Number; c.number = v; c.format = std::move(f); return c;
    };
    const std::vector<Case> cases = {
        {"text id with leading zeros", text("001")},
        {"numeric-looking text", text("1.50")},
        {"weight", number(0.125, "0.00")},
        {"one decimal", number(-2.5, "0.0")},
        {"scientific", number(1e-20, "0.00E+00")},
        {"general number", number(12345.678, "")},
        {"Japanese text", text("リーク<ドア>")},
        {"carriage return", text("line\rnext")},
        {"literal escape text", text("_x000D_ stays")},
        {"a name ending in a blank", text("Grommet Gap ")},
        // A cell holds 16 digits: these come back as XlsxWrittenNumber says.
        {"17 digits", number(0.1 + 0.2, "")},
        {"the largest double, within range", number(std::numeric_limits<double>::max(), "")},
        {"the lowest double", number(std::numeric_limits<double>::lowest(), "0.00")},
        {"a subnormal", number(1e-310, "")},
    };
    EXPECT_EQ(workbook::XlsxWrittenNumber(0.1 + 0.2), 0.3);
    EXPECT_EQ(workbook::XlsxWrittenNumber(0.125), 0.125);
    EXPECT_EQ(workbook::XlsxWrittenNumber(std::numeric_limits<double>::max()), 1.797693134862315e308);
    Workbook book;
    workbook::Sheet& sheet = book.AddSheet("Cases");
    for (size_t i = 0; i < cases.size(); ++i) sheet.SetCell(static_cast<int>(i) + 1, 2, cases[i].cell);
    const fs::path file = TempFile("cases.xlsx");
    workbook::WriteXlsx(book, file.string());
    const Workbook back = workbook::ReadWorkbookFile(file.string());
    ASSERT_EQ(back.SheetCount(), 1);
    const workbook::Sheet* read = back.FindSheet("Cases");
    ASSERT_NE(read, nullptr);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const Cell& got = read->Get(static_cast<int>(i) + 1, 2);
        EXPECT_EQ(got.kind, cases[i].cell.kind);
        EXPECT_EQ(got.text, cases[i].cell.text);
        EXPECT_EQ(got.number, workbook::XlsxWrittenNumber(cases[i].cell.number));
        EXPECT_EQ(got.format, cases[i].cell.format);
    }
    EXPECT_TRUE(read->Get(20, 20).IsEmpty());
}

TEST(WorkbookTest, RefusedSheetNamesWriteNothing) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
        {{"Door/Seal"}, "Door/Seal"},
        {{"A[1]"}, "A[1]"},
        {{"x:y"}, "x:y"},
        {{"'quoted"}, "'quoted"},
        {{"quoted'"}, "quoted'"},
        {{"P01", "p01"}, "p01"},
        {{""}, ""},
    };
    for (const auto& [names, refused] : cases) {
        SCOPED_TRACE(refused);
        Workbook book;
        for (const std::string& name : names) book.AddSheet(name).SetText(1, 1, "x");
        const fs::path file = TempFile("refused.xlsx");
        fs::remove(file);
        try {
            workbook::WriteXlsx(book, file.string());
            ADD_FAILURE() << "written";
        } catch (const workbook::Error& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + refused + "\""), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(file));
    }
    // 31 characters, Japanese counted as characters, apostrophe inside: fine.
    Workbook ok;
    ok.AddSheet("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    ok.AddSheet("目標キャビティ目標キャビティ目標キャビティ目標キャビティ目");
    ok.AddSheet("Driver's");
    std::string name, reason;
    EXPECT_FALSE(workbook::FindRefusedSheetName(ok, name, reason)) << name << ": " << reason;
}

TEST(WorkbookTest, NumberParseIsFiniteCLocaleWholeText) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"1.5", 1.5},       {" -3 ", -3.0},      {"+2", 2.0},         {"1e-20", 1e-20},
        {"0.004", 0.004},   {"nan", std::nullopt}, {"inf", std::nullopt}, {"-Infinity", std::nullopt},
        {"1e999", std::nullopt}, {"1,5", std::nullopt}, {"abc", std::nullopt}, {"3e2x", std::nullopt},
        {"", std::nullopt}, {"++1", std::nullopt}, {"+-1", std::nullopt}, {"-+1", std::nullopt},
        {"1e", std::nullopt}, {"0x10", std::nullopt}, {"1 5", std::nullopt}, {std::string("1\0", 2), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        double value = -99;
        EXPECT_EQ(workbook::ParseNumber(text, value), expected.has_value());
        if (expected) {
            EXPECT_EQ(value, *expected);
        }
    }
}

// A cell's merge is the first range of more than one cell in the file's
// order that holds it, however many ranges the sheet holds: the index
// answers what the walk over every range answers, for ranges side by side,
// overlapping, spanning whole rows or columns, single cells and copies of
// one sheet, and again after a merge is added.
TEST(WorkbookTest, ACellsMergeIsTheFirstRangeHoldingIt) {
    workbook::Sheet sheet("Merges");
    std::uint32_t seed = 7;
    const auto next = [&](int below) {
        seed = seed * 1664525u + 1013904223u;
        return 1 + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
    };
    for (int row = 1; row <= 60; row += 2)
        for (int col = 1; col <= 40; col += 3) sheet.AddMerge({row, col, row + 1, col + 1});  // side by side
    for (int i = 0; i < 300; ++i) {  // anywhere, overlapping
        const int row = next(70), col = next(50);
        sheet.AddMerge({row, col, row + next(6) - 1, col + next(6) - 1});
    }
    sheet.AddMerge({5, 1, 5, 16'384});
    sheet.AddMerge({1, 45, 1'048'576, 45});
    sheet.AddMerge({3, 3, 3, 3});
    const auto walk = [](const workbook::Sheet& s, int row, int col) -> const workbook::MergedRange* {
        for (const workbook::MergedRange& range : s.Merges())
            if (range.Holds(row, col) && (range.lastRow > range.firstRow || range.lastCol > range.firstCol))
                return &range;
        return nullptr;
    };
    const auto expectAsWalk = [&](const workbook::Sheet& s) {
        int held = 0;
        for (int row = 0; row <= 80; ++row)
            for (int col = 0; col <= 60; ++col) {
                const workbook::MergedRange* found = s.MergeAt(row, col);
                ASSERT_EQ(found, walk(s, row, col)) << row << "," << col;
                held += found != nullptr;
            }
        EXPECT_GT(held, 2'000);
        ASSERT_NE(s.MergeAt(900'000, 45), nullptr);
        EXPECT_EQ(s.MergeAt(900'000, 45)->lastRow, 1'048'576);
        EXPECT_EQ(s.MergeAt(900'000, 46), nullptr);
    };
    expectAsWalk(sheet);
    const workbook::Sheet copy = sheet;
    expectAsWalk(copy);
    sheet.AddMerge({100, 100, 101, 100});
    EXPECT_NE(sheet.MergeAt(101, 100), nullptr);
    expectAsWalk(sheet);
    EXPECT_EQ(workbook::Sheet("Empty").MergeAt(1, 1), nullptr);
}

TEST(WorkbookTest, XlsxEscapesDecode) {
    EXPECT_EQ(workbook::DecodeXlsxEscapes("a_x000D_b"), "a\rb");
    EXPECT_EQ(workbook::DecodeXlsxEscapes("_x005F_x000D_"), "_x000D_");
    EXPECT_EQ(workbook::DecodeXlsxEscapes("_xD83D__xDE00_"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(workbook::DecodeXlsxEscapes("_x00G1_ and _x12"), "_x00G1_ and _x12");
}

// libxlsxwriter leaves the computing to the spreadsheet program: its
// workbook asks to be recalculated on opening, so a formula's stored value
// is no result, even one its caller gave; the formula is held as such. Its
// plain numbers read as written.
TEST(WorkbookTest, FormulasOfAWorkbookRecalculatedOnOpeningAreHeld) {
    const fs::path file = TempFile("formula.xlsx");
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "F");
    worksheet_write_number(ws, 0, 0, 2.0, nullptr);
    worksheet_write_formula_num(ws, 1, 0, "=A1*0.25", nullptr, 0.5);
    worksheet_write_formula_str(ws, 2, 0, "=\"a\"&\"b\"", nullptr, "ab");
    worksheet_write_formula(ws, 3, 0, "=57+0.35", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    const Workbook back = workbook::ReadWorkbookFile(file.string());
    const workbook::Sheet* sheet = back.FindSheet("F");
    ASSERT_NE(sheet, nullptr);
    double value = 0;
    EXPECT_TRUE(sheet->GetNumber(1, 1, value));
    EXPECT_EQ(value, 2.0);
    for (const auto& [row, shown] : {std::pair{2, "=A1*0.25"}, std::pair{3, "=\"a\"&\"b\""}, std::pair{4, "=57+0.35"}}) {
        EXPECT_FALSE(sheet->GetNumber(row, 1, value)) << row;
        EXPECT_EQ(sheet->Get(row, 1).held, workbook::Cell::Held::Recalculate) << row;
        EXPECT_EQ(sheet->GetText(row, 1), shown);
    }
}

// Each unreadable file is refused with a reason after the file's name.
TEST(WorkbookTest, UnreadableFilesThrowTheLayersErrorWithAReason) {
    const fs::path junk = TempFile("junk.xlsx");
    std::ofstream(junk) << "not a workbook";
    // A zip that claims to be xlsx but lacks its parts.
    const fs::path empty = TempFile("empty.xlsx");
    std::ofstream(empty, std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    // A workbook the program wrote, cut short (a copy broken off, a save that did not finish).
    Workbook book;
    book.AddSheet("S").SetNumber(1, 1, 0.5);
    const fs::path whole = TempFile("whole.xlsx");
    workbook::WriteXlsx(book, whole.string());
    const fs::path truncated = TempFile("truncated.xlsx");
    {
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    for (const fs::path& file : {junk, TempFile("missing.ods"), empty, truncated}) {
        SCOPED_TRACE(file.string());
        try {
            workbook::ReadWorkbookFile(file.string());
            ADD_FAILURE() << "read";
        } catch (const workbook::Error& e) {
            const std::string what = e.what();
            const size_t name = what.find(file.string());
            ASSERT_NE(name, std::string::npos) << what;
            const std::string after = what.substr(name + file.string().size());
            EXPECT_GT(after.find_first_not_of(": "), 0u) << what;
            EXPECT_NE(after.find_first_not_of(": "), std::string::npos) << "no reason: " << what;
            // A workbook cut short is one, damaged, not a file of another kind.
            if (file == truncated) {
                EXPECT_EQ(what.find("neither"), std::string::npos) << what;
            }
        }
    }
}

struct NoProgram : workbook::FileOpener {
    bool Open(const std::string&) override { return false; }
};

TEST(DesktopSessionTest, ExportsStayInTheVisibleFolderAndEveryReadBackReadsTheSameFile) {
    const fs::path project = TempFile("project");
    fs::remove_all(project);
    const std::string folder = workbook::ExportFolder(project.string());
    EXPECT_EQ(fs::path(folder), project / "Workbooks");
    ASSERT_TRUE(fs::is_directory(folder));
    workbook::Workbook mine;
    mine.AddSheet("Mine");
    workbook::WriteXlsx(mine, folder + "/Limits.ods");  // an earlier export the user saved as ods

    workbook::InstallFileOpener(std::make_unique<NoProgram>());
    Workbook book;
    book.AddSheet("TL").SetNumber(3, 4, 1.5, "0.0");
    workbook::DesktopSession session;
    EXPECT_FALSE(session.Show(book, folder, "Limits"));  // no program: written all the same
    workbook::InstallFileOpener(nullptr);
    EXPECT_EQ(fs::path(session.Path()), project / "Workbooks" / "Limits-2.xlsx");
    Workbook back;
    EXPECT_EQ(session.ReadSaved(back), workbook::DesktopSession::ReadBack::Unchanged);

    // Each read-back reads the file as the user last saved it.
    for (const double value : {2.5, 3.5}) {
        Workbook edited = workbook::ReadWorkbookFile(session.Path());
        edited.FindSheet("TL")->SetNumber(3, 4, value, "0.0");
        workbook::WriteXlsx(edited, session.Path());
        fs::last_write_time(session.Path(), fs::last_write_time(session.Path()) + std::chrono::seconds(2));
        ASSERT_EQ(session.ReadSaved(back), workbook::DesktopSession::ReadBack::Read);
        double read = 0;
        EXPECT_TRUE(back.FindSheet("TL")->GetNumber(3, 4, read));
        EXPECT_EQ(read, value);
    }
    EXPECT_TRUE(fs::exists(folder + "/Limits.ods"));
}

}  // namespace
