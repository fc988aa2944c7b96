// Hostile workbooks made here, byte by byte: zip bombs, floods of cells and
// shared strings, a shared string the file does not hold, ods rows repeated
// past any sheet, ods text nested millions deep, a held cell's text repeated
// over a row, and the ods styles on which the third-party parser aborts or
// crashes (refused before it sees them), character references that are no
// Unicode scalar value, and a sheet name of 6 MB and a cell reference of 60 MB. Each is
// refused with a text saying why (a text of the file quoted cut short), by
// the reader process the program reads through and by the parse in this
// process, which stays within a memory bound read from /proc/self/status (the
// peak reset before each file); an ods row written once with a repeat count
// reads into every row it stands for, and so do the sound shapes other
// writers give a workbook (zip64, a declaration broken over lines, a
// processing instruction).
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/AddressSanitizer.h"
#include "RawWorkbook.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace rawbook;

fs::path TempFile(const std::string& name) { return rawbook::ScratchFile(name); }

// Peak resident memory of this process in MB since the last reset.
long PeakMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}
void ResetPeak() {
    ::malloc_trim(0);  // what earlier files freed is not counted again
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A sheet part of `count` repetitions of `cell` (a <c> element).
Part SheetOf(std::int64_t count, std::string cell, std::string rowStart = "<row>", std::string rowEnd = "</row>") {
    return {"", [=](const auto& put) {
                put(std::string(kSheetHead) + rowStart);
                std::string chunk;
                for (int i = 0; i < 4096; ++i) chunk += cell;
                for (std::int64_t n = 0; n < count; n += 4096) put(chunk);
                put(rowEnd + kSheetTail);
            }, true, {}};
}

Part StringsOf(std::int64_t count, std::string text) {
    return {"", [=](const auto& put) {
                put(R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)");
                for (std::int64_t n = 0; n < count; ++n) put("<si><t>" + text + "</t></si>");
                put("</sst>");
            }, true, {}};
}

std::string NumberCell(double value, int repeat = 1) {
    std::string cell = R"(<table:table-cell office:value-type="float" office:value=")" + workbook::FormatNumber(value) + '"';
    if (repeat > 1) cell += R"( table:number-columns-repeated=")" + std::to_string(repeat) + '"';
    return cell + "/>";
}
std::string Row(const std::string& cells, std::int64_t repeat = 1) {
    return repeat > 1 ? R"(<table:table-row table:number-rows-repeated=")" + std::to_string(repeat) + "\">" + cells +
                            "</table:table-row>"
                      : "<table:table-row>" + cells + "</table:table-row>";
}

TEST(HostileWorkbookTest, RefusedWithinAMemoryBoundOrReadFilledDown) {
    // Far below what the files claim or would take unbounded (gigabytes);
    // AddressSanitizer's own bookkeeping is not counted.
    [[maybe_unused]] constexpr long kBoundMb = 400;
    const std::string bombChunk(1 << 20, ' ');
    Part bomb{"", [&](const auto& put) {
                  put(std::string(kSheetHead) + "<row>");
                  for (int i = 0; i < 100; ++i) put(bombChunk);  // 100 MB of blanks
                  put(std::string("</row>") + kSheetTail);
              }, true, {}};
    Part liar = bomb;
    liar.claimedSize = 1 << 20;  // says 1 MB
    Part claims = SheetOf(1, "<c><v>1</v></c>");
    claims.claimedSize = 0xF0000000u;  // says 3.75 GB

    // Text spans nested two million deep in one cell: 110 kB of ods.
    constexpr int kSpans = 2'500'000;
    std::string spans;
    spans.reserve(kSpans * 23 + 100);
    for (int i = 0; i < kSpans; ++i) spans += "<text:span>";
    spans += "x";
    for (int i = 0; i < kSpans; ++i) spans += "</text:span>";

    // One 1 MB text in a formula-error cell repeated over 1 000 columns: a
    // 1.9 kB file that took up to 2 GB when each repeat copied the text.
    const std::string heldRepeated =
        R"(<table:table-cell office:value-type="string" calcext:value-type="error" )"
        R"(table:number-columns-repeated="1000"><text:p>)" + std::string(1 << 20, 'A') + "</text:p></table:table-cell>";
    const std::string oneNumber = Row(NumberCell(1));
    // 70 rows of 16 384 cells without a value type, each an empty paragraph:
    // 1.1 million cells showing nothing, none of them taken.
    std::string emptyParagraphs;
    for (int r = 0; r < 70; ++r)
        emptyParagraphs += Row(R"(<table:table-cell table:number-columns-repeated="16384"><text:p/></table:table-cell>)");
    const std::string damaged = "its styles are damaged";
    const std::string notXml = "is not well-formed XML";
    // The rows every read case holds: 100 and 0.5 in rows 1 to 3, 125 and 2 in row 4.
    const std::string odsRows = Row(NumberCell(100) + NumberCell(0.5), 3) + Row(NumberCell(125) + NumberCell(2));
    std::string xlsxRows;
    for (const char* row : {"100</v></c><c><v>0.5", "100</v></c><c><v>0.5", "100</v></c><c><v>0.5", "125</v></c><c><v>2"})
        xlsxRows += std::string("<row><c><v>") + row + "</v></c></row>";
    const auto xlsxWith = [&](const std::string& head, const std::string& rows) {
        return Xlsx(Text("", head + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                                    "<sheetData>" + rows + kSheetTail));
    };
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    const auto textCell = [](const std::string& text) {
        return R"(<row><c t="inlineStr"><is><t>)" + text + "</t></is></c></row>";
    };
    // 60 MB (or `megabytes`) of one letter in place of a short text of a
    // part, made as the part is written (the test holds no copy).
    const auto huge = [](std::vector<Part> parts, const std::string& partName, const std::string& stand,
                         int megabytes = 60) {
        for (Part& part : parts) {
            if (part.name != partName) continue;
            std::string text;
            part.pieces([&](const std::string& piece) { text += piece; });
            part.pieces = [text, stand, megabytes](const auto& put) {
                const size_t at = text.find(stand);
                put(text.substr(0, at));
                const std::string letters(1 << 20, 'A');
                for (int i = 0; i < megabytes; ++i) put(letters);
                put(text.substr(at + stand.size()));
            };
        }
        return parts;
    };

    struct Case {
        std::string label;
        std::vector<Part> parts;
        std::string refusal;  // "" when the file reads
        bool flood = false;   // a million cells or strings, 60 MB texts: too slow under AddressSanitizer
        ZipForm form = ZipForm::Classic;
    };
    const std::vector<Case> cases = {
        {"zip bomb: a sheet part inflating to 100 MB", Xlsx(bomb), "expands to 100 MB"},
        {"a part inflating past the size its directory gives", Xlsx(liar), "is damaged"},
        {"a part whose directory claims 3.75 GB", Xlsx(claims), "expands to 3840 MB"},
        {"cell flood: 1.1 million number cells",
         Xlsx(SheetOf(110'000, "<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c><c><v>4</v></c><c><v>5</v></c>"
                               "<c><v>6</v></c><c><v>7</v></c><c><v>8</v></c><c><v>9</v></c><c><v>0</v></c></row>",
                      "", "")),
         "cells", true},
        {"shared-string flood: 1.1 million strings", Xlsx(SheetOf(1, "<c><v>1</v></c>"), StringsOf(1'100'000, "x")),
         "shared strings", true},
        {"one 1 MB shared string in 100 cells",
         Xlsx(SheetOf(100, R"(<c t="s"><v>0</v></c>)"), StringsOf(1, std::string(1 << 20, 'a'))), "texts", true},
        {"a shared string the file does not hold",
         Xlsx(SheetOf(1, R"(<c r="B2" t="s"><v>5</v></c>)", R"(<row r="2">)"), StringsOf(1, "only")),
         "cell B2 of sheet \"S\" refers to shared string number 5, which"},
        {"a shared-string cell holding no number",
         Xlsx(SheetOf(1, R"(<c r="B2" t="s"><v>only</v></c>)", R"(<row r="2">)"), StringsOf(1, "only")),
         "cell B2 of sheet \"S\" holds \"only\" where the number of a shared string belongs"},
        {"ods rows repeated past 2^31",
         Ods(Row("<table:table-cell/>", 2147483647) + Row("<table:table-cell/>", 2147483647) + Row(NumberCell(1))),
         "runs past"},
        {"ods value row repeated over a whole sheet", Ods(Row(NumberCell(1, 16384), 1048576)), "cells", true},
        {"ods text spans nested 2.5 million deep",
         Ods(Row(R"(<table:table-cell office:value-type="string"><text:p>)" + spans + "</text:p></table:table-cell>")),
         "nests elements"},
        {"ods value rows repeated, then a row of their own", Ods(odsRows), ""},
        {"ods in a zip64 package", Ods(odsRows), "", false, ZipForm::Zip64},
        {"xlsx in a zip64 package", xlsxWith(declaration, xlsxRows), "", false, ZipForm::Zip64},
        {"xlsx declaration with a line break, then a processing instruction",
         xlsxWith("<?xml\nversion=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n", xlsxRows), ""},
        {"a reference beyond U+10FFFF (the parser aborts)", xlsxWith(declaration, textCell("&#x110000;")), notXml},
        {"a reference to a surrogate", xlsxWith(declaration, textCell("&#xD800;")), notXml},
        {"a reference to NUL", xlsxWith(declaration, textCell("&#0;")), notXml},
        {"ods reference beyond U+10FFFF",
         Ods(Row(R"(<table:table-cell office:value-type="string"><text:p>&#x110000;</text:p></table:table-cell>)")),
         notXml},
        {"a 6 MB sheet name (within the names' bound), quoted in a refusal",
         huge(Xlsx(SheetOf(1, R"(<c r="B2" t="s"><v>5</v></c>)", R"(<row r="2">)"), StringsOf(1, "only"), std::nullopt,
                   "HUGE"),
              "xl/workbook.xml", "HUGE", 6),
         "refers to shared string", true},
        {"a 60 MB cell reference", huge(xlsxWith(declaration, R"(<row><c r="HUGE"><v>1</v></c></row>)"), "xl/worksheets/sheet1.xml", "HUGE"),
         "has a cell outside the sheet", true},
        {"a 20 MB processing instruction orcus cannot take, quoted in its refusal",
         huge(xlsxWith(declaration + "<?pi HUGE?>", xlsxRows), "xl/worksheets/sheet1.xml", "HUGE", 20),
         "Attribute must begin with", true},
        {"ods formula error of 1 MB text repeated over 1 000 columns", Ods(Row(heldRepeated)), "texts take more than 64 MB"},
        {"ods value rows, then 1.1 million untyped cells of an empty paragraph",
         Ods(Row(NumberCell(100) + NumberCell(0.5), 3) + Row(NumberCell(125) + NumberCell(2)) + emptyParagraphs), ""},
        {"ods text of one run of two billion spaces (a 0.4 kB file)",
         Ods(Row(R"(<table:table-cell office:value-type="string"><text:p><text:s text:c="2000000000"/></text:p></table:table-cell>)")),
         "texts take more than 64 MB"},
        {"ods text of a 1 MB space run repeated over 1 000 columns",
         Ods(Row(R"(<table:table-cell office:value-type="string" table:number-columns-repeated="1000"><text:p>)"
                 R"(<text:s text:c="1048576"/></text:p></table:table-cell>)")),
         "texts take more than 64 MB"},
        {"ods paragraph style holding column properties (the parser aborts)",
         Ods(oneNumber, R"(<style:style style:name="co1" style:family="paragraph">)"
                        R"(<style:table-column-properties style:column-width="2cm"/></style:style>)"),
         damaged},
        {"ods paragraph style holding row properties (the parser aborts)",
         Ods(oneNumber, R"(<style:style style:name="ro1" style:family="paragraph">)"
                        R"(<style:table-row-properties style:row-height="0.5cm"/></style:style>)"),
         damaged},
        {"ods column style whose family is in another namespace (the parser aborts)",
         Ods(oneNumber, R"(<style:style style:name="co1" text:family="table-column">)"
                        R"(<style:table-column-properties style:column-width="2cm"/></style:style>)"),
         damaged},
        {"ods style without a family holding a row height (the parser crashes)",
         Ods(oneNumber, R"(<style:style style:name="ro1"><style:table-row-properties style:row-height="0.5cm"/></style:style>)"),
         damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
#ifdef TRELVA_ASAN
        if (c.flood) continue;
#endif
        const fs::path file = TempFile("hostile");
        WriteZip(file, c.parts, c.form);
        // What the program sees: the file refused (or read) by the reader process.
        if (!c.flood) {
            try {
                workbook::ReadWorkbookFile(file.string());
                EXPECT_EQ(c.refusal, "") << "read by the reader process";
            } catch (const workbook::Error& e) {
                EXPECT_NE(c.refusal, "") << e.what();
                EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
                EXPECT_EQ(dynamic_cast<const workbook::UnreadableError*>(&e), nullptr) << e.what();
                // A text of the file is quoted cut short, however long it is.
                EXPECT_LT(std::string(e.what()).size(), file.string().size() + 1100) << std::string(e.what()).substr(0, 300);
            }
        }
        // The parse itself, in this process, for its memory.
        ResetPeak();
        const auto start = std::chrono::steady_clock::now();
        try {
            const workbook::Workbook book = workbook::ParseWorkbookFile(file.string());
            EXPECT_EQ(c.refusal, "") << "read";
            const workbook::Sheet* sheet = book.GetSheet(0);
            ASSERT_NE(sheet, nullptr);
            const std::vector<std::pair<double, double>> rows = {{100, 0.5}, {100, 0.5}, {100, 0.5}, {125, 2}};
            for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
                double freq = -1, value = -1;
                EXPECT_TRUE(sheet->GetNumber(r + 1, 1, freq) && sheet->GetNumber(r + 1, 2, value)) << "row " << r + 1;
                EXPECT_EQ(freq, rows[static_cast<size_t>(r)].first) << "row " << r + 1;
                EXPECT_EQ(value, rows[static_cast<size_t>(r)].second) << "row " << r + 1;
            }
            EXPECT_EQ(sheet->MaxRow(), 4);
        } catch (const workbook::Error& e) {
            EXPECT_NE(c.refusal, "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            EXPECT_LT(std::string(e.what()).size(), file.string().size() + 1100) << std::string(e.what()).substr(0, 300);
        }
        const long peak = PeakMb();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("  %-55s peak %4ld MB, %5lld ms, file %5lld kB\n", c.label.c_str(), peak,
                    static_cast<long long>(ms.count()), static_cast<long long>(fs::file_size(file) / 1024));
#ifndef TRELVA_ASAN
        EXPECT_LT(peak, kBoundMb);
#endif
        fs::remove(file);
    }
}

}  // namespace
