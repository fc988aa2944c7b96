// The program's decoding of the reader process's answer: whatever the reader
// sends, each check refuses what it is there for (each case passes every
// other check, so without its own check the answer would be taken, or
// refused otherwise), and a sound answer and a refusal arrive as sent.
#include "platform/workbook/WorkbookFile.h"
#include "platform/workbook/WorkbookLimits.h"
#include "platform/workbook/WorkbookWire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace wire = workbook::wire;

std::string U32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}
std::string Text(const std::string& text) { return U32(static_cast<std::uint32_t>(text.size())) + text; }
const std::string kBook = std::string("TWB1") + '\0';
// A cell at (row, col) of the kind and held kind given, no formula's result, the number 0.
std::string CellBytes(std::uint32_t row, std::uint32_t col, char kind = 1, char held = 0, const std::string& text = "") {
    return U32(row) + U32(col) + kind + held + '\0' + std::string(8, '\0') + Text(text) + Text("") + Text("");
}
const std::string kNoMerges = U32(0);
// A sheet "S" of one number cell in A1 and the merged ranges given (rows and columns in fours).
std::string MergeBytes(std::uint32_t count, const std::vector<std::uint32_t>& ranges) {
    std::string out = U32(1) + Text("S") + U32(1) + CellBytes(1, 1) + U32(count);
    for (std::uint32_t at : ranges) out += U32(at);
    return out;
}

TEST(WorkbookWire, EachCheckOfTheDecoderRefusesWhatItIsThereFor) {
    struct Case {
        const char* label;
        std::string answer;
        std::string refusal;  // the DamagedAnswer's text
    };
    using workbook::Limit;
    const auto past = [](Limit limit) { return "past a limit: " + workbook::LimitReason(limit); };
    const std::vector<Case> cases = {
        {"no magic", std::string("TWB2") + '\0' + U32(0), "no answer"},
        {"an answer of an unknown kind", std::string("TWB1") + '\x09' + U32(0), "an unknown answer"},
        {"more sheets than a read may hold", kBook + U32(workbook::kMaxReadSheets + 1), "sheets past the bound"},
        {"more cells than a read may hold", kBook + U32(1) + Text("S") + U32(workbook::kMaxReadCells + 1),
         past(Limit::Cells)},
        {"sheet names past the bound", kBook + U32(2) + Text("S") + U32(0) + kNoMerges + U32(workbook::kMaxReadNameBytes),
         past(Limit::NameBytes)},
        {"a text past the bound", kBook + U32(1) + Text("S") + U32(1) + U32(1) + U32(1) + '\2' + '\0' + '\0' +
                                      std::string(8, '\0') + U32(workbook::kMaxReadTextBytes + 1),
         past(Limit::TextBytes)},
        {"a cell in row 0", kBook + U32(1) + Text("S") + U32(1) + CellBytes(0, 1), "a cell outside the sheet"},
        {"a cell past the last column", kBook + U32(1) + Text("S") + U32(1) + CellBytes(1, 16385),
         "a cell outside the sheet"},
        {"a cell of an unknown kind", kBook + U32(1) + Text("S") + U32(1) + CellBytes(1, 1, 3), "an unknown cell"},
        {"a cell held in an unknown way", kBook + U32(1) + Text("S") + U32(1) + CellBytes(1, 1, 2, 9), "an unknown cell"},
        {"a workbook that ends early", kBook + U32(2) + Text("S") + U32(0) + kNoMerges, "the answer ends early"},
        {"bytes after the workbook", kBook + U32(1) + Text("S") + U32(0) + kNoMerges + "x", "bytes after the workbook"},
        // Merged ranges are counted as cells, and lie inside the sheet, first cell first.
        {"more merged ranges than a read may hold", kBook + MergeBytes(workbook::kMaxReadCells, {}), past(Limit::Cells)},
        {"a merged range from row 0", kBook + MergeBytes(1, {0, 1, 1, 2}), "a merged range outside the sheet"},
        {"a merged range ending before it starts", kBook + MergeBytes(1, {2, 2, 2, 1}), "a merged range outside the sheet"},
        {"a merged range past the last row", kBook + MergeBytes(1, {1, 1, 1048577, 1}), "a merged range outside the sheet"},
        {"bytes after a refusal", std::string("TWB1") + '\x01' + '\x00' + Text("why") + Text("why") + "x",
         "bytes after the refusal"},
        {"a refusal for an unknown reason", std::string("TWB1") + '\x01' + '\x05' + Text("why") + Text("why"),
         "an unknown refusal"},
        {"a refusal for the reader's own bound", std::string("TWB1") + '\x04' + '\x0c' + Text("why"),
         "an unknown refusal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            wire::Decode(c.answer, "/f.xlsx");
            ADD_FAILURE() << "decoded";
        } catch (const wire::DamagedAnswer& e) {
            EXPECT_EQ(e.what(), c.refusal);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(WorkbookWire, ASoundAnswerAndARefusalArriveAsSent) {
    workbook::Workbook book;
    book.AddSheet("A").SetText(2, 3, std::string(200'000, 'x'));  // a text over several reads of the source
    book.AddSheet("B").SetNumber(1, 1, 0.25, "0.00");
    workbook::Cell result;
    result.kind = workbook::Cell::Kind::Number;
    result.number = 3.0;
    result.formulaResult = true;
    result.formula = "=1+2";
    book.GetSheet(1)->SetCell(2, 1, result);
    book.GetSheet(1)->AddMerge({4, 3, 5, 4});
    const workbook::Workbook read = wire::Decode(wire::EncodeBook(book), "/f.xlsx");
    ASSERT_EQ(read.SheetCount(), 2);
    EXPECT_EQ(read.GetSheet(0)->GetText(2, 3), std::string(200'000, 'x'));
    EXPECT_EQ(read.GetSheet(1)->Get(1, 1).format, "0.00");
    EXPECT_TRUE(read.GetSheet(1)->Get(2, 1).formulaResult);
    EXPECT_EQ(read.GetSheet(1)->Get(2, 1).formula, "=1+2");
    ASSERT_EQ(read.GetSheet(1)->Merges().size(), 1u);
    EXPECT_NE(read.GetSheet(1)->MergeAt(5, 4), nullptr);
    EXPECT_EQ(read.GetSheet(1)->MergeAt(5, 5), nullptr);
    // Each refusal arrives as what it is, with its words: the program tells
    // the user why by its kind.
    using Why = workbook::RefusedError::Why;
    try {
        wire::Decode(wire::EncodeRefusal(workbook::EncryptedError("locked", "/f.xlsx")), "/f.xlsx");
        ADD_FAILURE() << "decoded";
    } catch (const workbook::EncryptedError& e) {
        EXPECT_STREQ(e.what(), "locked");
        EXPECT_EQ(e.path(), "/f.xlsx");
    }
    try {
        wire::Decode(wire::EncodeRefusal(workbook::LimitError(workbook::Limit::Sheets, "too many")), "/f.xlsx");
        ADD_FAILURE() << "decoded";
    } catch (const workbook::LimitError& e) {
        EXPECT_STREQ(e.what(), "too many");
        EXPECT_EQ(e.limit(), workbook::Limit::Sheets);
    }
    struct Refused {
        std::shared_ptr<workbook::Error> sent;
        Why why;
        const char* detail;
    };
    const Refused refusals[] = {
        {std::make_shared<workbook::RefusedError>(Why::CutShort, "/f.xlsx", "cut"), Why::CutShort, "cut"},
        {std::make_shared<workbook::RefusedError>(Why::Empty, "/f.xlsx", "empty"), Why::Empty, "empty"},
        {std::make_shared<workbook::Error>("cannot read /f.xlsx: odd"), Why::Damaged, "cannot read /f.xlsx: odd"},
    };
    for (const Refused& r : refusals) {
        SCOPED_TRACE(r.detail);
        try {
            wire::Decode(wire::EncodeRefusal(*r.sent), "/f.xlsx");
            ADD_FAILURE() << "decoded";
        } catch (const workbook::RefusedError& e) {
            EXPECT_EQ(e.why(), r.why);
            EXPECT_EQ(e.detail(), r.detail);
            EXPECT_EQ(e.what(), "cannot read /f.xlsx: " + std::string(r.detail));
        }
    }
}

}  // namespace
