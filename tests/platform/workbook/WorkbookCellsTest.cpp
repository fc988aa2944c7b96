// Each kind of cell another program writes into an xlsx or an ods, read as
// what it holds: texts as their text, numbers through the strict reader, and
// dates, times, truth values, formula errors and formulas without a result
// as what the spreadsheet shows, never as a number. Encrypted files are
// refused as such, also through the reader process.
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReader.h"
#include "RawWorkbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace rawbook;
using Held = workbook::Cell::Held;

fs::path TempFile(const std::string& name) { return rawbook::ScratchFile(name); }

// The parse itself (the reader process runs the same; the tables through
// the program's readers run it there).
void ExpectRead(const fs::path& file, const CellRead& want) {
    const workbook::Workbook book = workbook::ParseWorkbookFile(file.string());
    ASSERT_EQ(book.SheetCount(), 1);
    const workbook::Sheet& sheet = *book.GetSheet(0);
    const workbook::Cell& cell = sheet.Get(1, 1);
    double value = -1.0;
    switch (want.kind) {
    case CellRead::IsNumber:
        EXPECT_TRUE(sheet.GetNumber(1, 1, value)) << sheet.GetText(1, 1);
        EXPECT_EQ(value, want.value);
        break;
    case CellRead::IsRefused:
        EXPECT_FALSE(sheet.GetNumber(1, 1, value)) << value;
        EXPECT_EQ(cell.held, want.held);
        EXPECT_EQ(sheet.GetText(1, 1), want.text);
        break;
    case CellRead::IsEmpty:
        EXPECT_TRUE(cell.IsEmpty()) << sheet.GetText(1, 1);
        break;
    }
}

TEST(WorkbookCells, EachCellReadsAsWhatItHolds) {
    for (const CellCase& c : CellCases()) {
        SCOPED_TRACE(c.label);
        const fs::path xlsx = TempFile("cell.xlsx");
        const std::vector<Part> parts =
            Xlsx(Text("", std::string(kSheetHead) + "<row r=\"1\">" + XlsxCell(c, "A1") + "</row>" + kSheetTail),
                 Text("", kCellStrings), Text("", kCellStyles), "S", c.recalculate);
        WriteZip(xlsx, parts);
        {
            SCOPED_TRACE("xlsx");
            ExpectRead(xlsx, c.read);
        }
        WriteZip(xlsx, WithAbsoluteTargets(parts));
        {
            SCOPED_TRACE("xlsx whose relationships name absolute targets");
            ExpectRead(xlsx, c.read);
        }
        if (c.ods.empty()) continue;
        const fs::path ods = TempFile("cell.ods");
        WriteZip(ods, Ods("<table:table-row>" + c.ods + "</table:table-row>"));
        CellRead read = c.read;
        // An ods keeps what the cell shows: the date as the user's format wrote it.
        if (read.held == Held::Date) read.text = "01.05.26";
        SCOPED_TRACE("ods");
        ExpectRead(ods, read);
    }
}

TEST(WorkbookCells, EveryBuiltInDateOrTimeFormatHoldsItsCell) {
    // Ids 14-22 and 45-47 as every Excel writes them, 27-36 and 50-58 as
    // East Asian Excel writes them (Japanese Excel's times are 32 and 33).
    std::vector<int> ids = {14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47};
    for (int id = 27; id <= 36; ++id) ids.push_back(id);
    for (int id = 50; id <= 58; ++id) ids.push_back(id);
    const fs::path xlsx = TempFile("builtin.xlsx");
    for (int id : ids) {
        SCOPED_TRACE("built-in format " + std::to_string(id));
        const bool time = (id >= 18 && id <= 21) || (id >= 45 && id <= 47) || id == 32 || id == 33;
        WriteZip(xlsx, Xlsx(Text("", std::string(kSheetHead) + R"(<row r="1"><c r="A1" s="1"><v>46143.5</v></c></row>)" + kSheetTail),
                            std::nullopt,
                            Text("", R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                                     R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId=")" + std::to_string(id) +
                                     R"(" applyNumberFormat="1"/></cellXfs></styleSheet>)")));
        const workbook::Workbook book = workbook::ParseWorkbookFile(xlsx.string());
        double value = 0;
        EXPECT_FALSE(book.GetSheet(0)->GetNumber(1, 1, value)) << value;
        EXPECT_EQ(book.GetSheet(0)->Get(1, 1).held, time ? Held::Time : Held::Date);
    }
}

// A formula's stored result carries its formula, and cells merged in the
// file are read as merged (a spreadsheet program keeps the first cell's
// value and empties the others), in an xlsx as openpyxl or LibreOffice
// writes it and in an ods, through the reader process; a merged range
// outside the sheet refuses the file.
TEST(WorkbookCells, AFormulasResultCarriesItsFormulaAndMergedCellsAreRead) {
    const fs::path xlsx = TempFile("formulas-merges.xlsx");
    const auto writeXlsx = [&](const std::string& merge) {
        WriteZip(xlsx, Xlsx(Text("", std::string(kSheetHead) +
                                         R"x(<row r="1"><c r="A1"><f>0.2+0.3</f><v>0.5</v></c></row>)x"
                                         R"x(<row r="2"><c r="A2" t="str"><f>"6"&amp;"5"</f><v>65</v></c></row>)x"
                                         R"x(<row r="4"><c r="C4"><v>1</v></c><c r="D4"/></row>)x"
                                         "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"" + merge +
                                         "\"/></mergeCells></worksheet>")));
    };
    writeXlsx("C4:D5");
    const fs::path ods = TempFile("formulas-merges.ods");
    WriteZip(ods, Ods(R"x(<table:table-row><table:table-cell table:formula="of:=0.2+0.3" office:value-type="float" office:value="0.5"/></table:table-row>)x"
                      R"x(<table:table-row><table:table-cell table:formula="of:=&quot;6&quot;&amp;&quot;5&quot;" office:value-type="string" office:string-value="65"><text:p>65</text:p></table:table-cell></table:table-row>)x"
                      R"x(<table:table-row/>)x"
                      R"x(<table:table-row><table:table-cell table:number-columns-repeated="2"/>)x"
                      R"x(<table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="2" office:value-type="float" office:value="1"/>)x"
                      R"x(<table:covered-table-cell/></table:table-row>)x"));
    for (const fs::path& file : {xlsx, ods}) {
        SCOPED_TRACE(file.extension().string());
        const workbook::Workbook book = workbook::ReadWorkbookFile(file.string());
        ASSERT_EQ(book.SheetCount(), 1);
        const workbook::Sheet& sheet = *book.GetSheet(0);
        EXPECT_TRUE(sheet.Get(1, 1).formulaResult);
        EXPECT_EQ(sheet.Get(1, 1).formula, "=0.2+0.3");
        EXPECT_EQ(sheet.GetText(1, 1), "0.5");
        EXPECT_TRUE(sheet.Get(2, 1).formulaResult);
        EXPECT_EQ(sheet.Get(2, 1).formula, "=\"6\"&\"5\"");
        EXPECT_FALSE(sheet.Get(4, 3).formulaResult);
        EXPECT_TRUE(sheet.Get(4, 3).formula.empty());
        ASSERT_EQ(sheet.Merges().size(), 1u);
        for (const auto& [row, col] : {std::pair{4, 3}, std::pair{4, 4}, std::pair{5, 3}, std::pair{5, 4}})
            EXPECT_NE(sheet.MergeAt(row, col), nullptr) << row << "," << col;
        EXPECT_EQ(sheet.MergeAt(4, 5), nullptr);
        EXPECT_EQ(sheet.MergeAt(3, 3), nullptr);
    }
    for (const char* outside : {"C4:XFE4", "D4:C4", "C4:", "A0:B1"}) {
        SCOPED_TRACE(outside);
        writeXlsx(outside);
        try {
            workbook::ReadWorkbookFile(xlsx.string());
            ADD_FAILURE() << "read";
        } catch (const workbook::Error& e) {
            EXPECT_NE(std::string(e.what()).find("merged range outside the sheet"), std::string::npos) << e.what();
        }
    }
}

TEST(WorkbookCells, AnEncryptedWorkbookIsRefusedAsSuch) {
    // An xlsx encrypted with a password is an OLE compound file with an
    // "EncryptedPackage" stream; an encrypted ods says so in its manifest.
    std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    compound.resize(512, '\0');
    for (char c : std::string("EncryptedPackage")) compound += c, compound += '\0';
    compound.resize(2048, '\0');
    const fs::path xlsx = TempFile("locked.xlsx");
    std::ofstream(xlsx, std::ios::binary) << compound;
    std::vector<Part> ods = Ods("<table:table-row/>");
    ods[1] = Text("META-INF/manifest.xml",
                  R"x(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)x"
                  R"x(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml">)x"
                  R"x(<manifest:encryption-data manifest:checksum-type="SHA1/1K" manifest:checksum="AAAA"/>)x"
                  R"x(</manifest:file-entry></manifest:manifest>)x");
    const fs::path locked = TempFile("locked.ods");
    WriteZip(locked, ods);
    for (const fs::path& file : {xlsx, locked}) {
        try {
            workbook::ReadWorkbookFile(file.string());
            ADD_FAILURE() << file << " was read";
        } catch (const workbook::EncryptedError& e) {
            EXPECT_NE(std::string(e.what()).find("encrypted with a password"), std::string::npos) << e.what();
        } catch (const workbook::Error& e) {
            ADD_FAILURE() << file << ": " << e.what();
        }
    }
}

}  // namespace
