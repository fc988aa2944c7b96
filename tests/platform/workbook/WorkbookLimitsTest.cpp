// One row per limit of a workbook read (WorkbookLimits.h), each with a small
// file made here that is past that limit only: the reader process refuses it
// with the limit's own reason and number, never as damaged, and the parse
// refuses it before it has parsed the rest of the file (the scan of an ods
// before the third-party parser reads it, an xlsx before its sheet parts or
// within the parts' bound).
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookFile.h"
#include "platform/workbook/WorkbookLimits.h"
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/AddressSanitizer.h"
#include "RawWorkbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace rawbook;
using workbook::Limit;

const char* const kOdsHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )"
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">)"
    R"(<office:body><office:spreadsheet>)";
const char* const kOdsTail = "</office:spreadsheet></office:body></office:document-content>";

// An ods whose content is the tables given.
std::vector<Part> OdsTables(std::function<void(const std::function<void(const std::string&)>&)> tables) {
    return {Text("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false),
            {"content.xml", [tables](const auto& put) {
                 put(kOdsHead);
                 tables(put);
                 put(kOdsTail);
             }, true, {}}};
}
std::vector<Part> OdsTable(const std::string& rows) {
    return OdsTables([rows](const auto& put) { put(R"(<table:table table:name="T">)" + rows + "</table:table>"); });
}

// An xlsx of `count` sheets named by `name`, all of them the one sheet part given.
std::vector<Part> XlsxSheets(int count, const std::function<std::string(int)>& name, Part sheet) {
    std::vector<Part> parts = Xlsx(std::move(sheet));
    for (Part& part : parts) {
        if (part.name == "xl/workbook.xml")
            part.pieces = [count, name](const auto& put) {
                put(R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)");
                for (int i = 0; i < count; ++i)
                    put("<sheet name=\"" + name(i) + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId1\"/>");
                put("</sheets></workbook>");
            };
    }
    return parts;
}

Part Blank(int megabytes) {
    return {"", [megabytes](const auto& put) {
                put(kSheetHead);
                const std::string blanks(1 << 20, ' ');
                for (int i = 0; i < megabytes; ++i) put(blanks);
                put(kSheetTail);
            }, true, {}};
}

std::string Cells(int count, const std::string& cell) {
    std::string out;
    for (int i = 0; i < count; ++i) out += cell;
    return out;
}

TEST(WorkbookLimitsTest, EachLimitIsRefusedEarlyWithItsOwnReason) {
    struct Case {
        const char* label;
        Limit limit;
        std::function<std::vector<Part>()> parts;
        // A million elements or 256 MB of parts: parsed in this process
        // only (the reader process answers with the same reason), and not
        // under AddressSanitizer, too slow there.
        bool flood = false;
    };
    // Early: an ods is refused by the scan, before the third-party parser
    // reads it; an xlsx before any sheet part is parsed, or, for the bound
    // of the parts as read, within it and one part more.
    const auto early = [](const Case& c, const workbook::ParseProgress& went) {
        EXPECT_FALSE(went.thirdParty) << "parsed by the third-party parser first";
        if (c.limit == Limit::ExpandedBytes) EXPECT_LE(went.partBytes, workbook::kMaxExpandedBytes + workbook::kMaxPartBytes);
        else EXPECT_EQ(went.sheetParts, 0) << "sheet parts parsed first";
    };
    const std::string number = R"(<table:table-cell office:value-type="float" office:value="1"/>)";
    const std::vector<Case> cases = {
        {"ods of 65 537 tiny tables", Limit::Sheets,
         [] {
             return OdsTables([](const auto& put) {
                 for (int i = 0; i <= 65536; ++i) put("<table:table><table:table-row><table:table-cell/></table:table-row></table:table>");
             });
         }},
        {"xlsx of 65 537 sheets", Limit::Sheets,
         [] { return XlsxSheets(65537, [](int i) { return "S" + std::to_string(i); }, Text("", std::string(kSheetHead) + kSheetTail)); }},
        {"xlsx whose 16 400 sheet names take 8.2 MB", Limit::NameBytes,
         [] {
             return XlsxSheets(16400, [](int i) { return std::to_string(i) + std::string(520, 'n'); },
                               Text("", std::string(kSheetHead) + kSheetTail));
         }},
        {"ods of a 1 MB space run in a row repeated 65 times", Limit::TextBytes,
         [] {
             return OdsTable(R"(<table:table-row table:number-rows-repeated="65"><table:table-cell office:value-type="string">)"
                             R"(<text:p><text:s text:c="1048576"/></text:p></table:table-cell></table:table-row>)");
         }},
        {"ods of a number row repeated over 1 000 001 rows", Limit::Cells,
         [number] {
             return OdsTable(R"(<table:table-row table:number-rows-repeated="1000001">)" + number + "</table:table-row>");
         }},
        {"xlsx whose 20 sheets share one 20 MB part", Limit::ExpandedBytes,
         [] { return XlsxSheets(20, [](int i) { return "S" + std::to_string(i); }, Blank(20)); }, true},
        {"xlsx part of 65 MB", Limit::PartBytes, [] { return Xlsx(Blank(65)); }, true},
        {"xlsx of 1 000 001 shared strings", Limit::Strings,
         [] {
             return Xlsx(Text("", std::string(kSheetHead) + kSheetTail),
                         Part{"", [](const auto& put) {
                                  put(R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)");
                                  const std::string chunk = Cells(1000, "<si><t>x</t></si>");
                                  for (int i = 0; i <= 1000; ++i) put(chunk);
                                  put("</sst>");
                              }, true, {}});
         }, true},
        {"xlsx of 1 000 001 cell formats", Limit::Formats,
         [] {
             return Xlsx(Text("", std::string(kSheetHead) + kSheetTail), std::nullopt,
                         Part{"", [](const auto& put) {
                                  put(R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs>)");
                                  const std::string chunk = Cells(1000, R"(<xf numFmtId="0"/>)");
                                  for (int i = 0; i <= 1000; ++i) put(chunk);
                                  put("</cellXfs></styleSheet>");
                              }, true, {}});
         }, true},
        {"ods table past 2^24 rows", Limit::Rows,
         [number] {
             return OdsTable(R"(<table:table-row table:number-rows-repeated="16777216"><table:table-cell/></table:table-row>)"
                             "<table:table-row>" + number + "</table:table-row>");
         }},
        {"ods row past 16 384 columns", Limit::Columns,
         [] {
             return OdsTable(R"(<table:table-row><table:table-cell table:number-columns-repeated="16385"/></table:table-row>)");
         }},
        {"ods content nested 300 deep", Limit::Depth,
         [] {
             std::string spans;
             for (int i = 0; i < 300; ++i) spans += "<text:span>";
             spans += "x";
             for (int i = 0; i < 300; ++i) spans += "</text:span>";
             return OdsTable(R"(<table:table-row><table:table-cell office:value-type="string"><text:p>)" + spans +
                             "</text:p></table:table-cell></table:table-row>");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
#ifdef TRELVA_ASAN
        if (c.flood) continue;
#endif
        const std::string reason = workbook::LimitReason(c.limit);
        const fs::path file = ScratchFile("limit");
        WriteZip(file, c.parts());
        if (!c.flood) {
            try {
                workbook::ReadWorkbookFile(file.string());
                ADD_FAILURE() << "read; expected: " << reason;
            } catch (const workbook::UnreadableError& e) {
                ADD_FAILURE() << e.what() << "; expected: " << reason;
            } catch (const workbook::Error& e) {
                EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what() << "; expected: " << reason;
            }
        }
        // The parse in this process: refused by that limit, early.
        workbook::ParseProgress went;
        try {
            workbook::ParseWorkbookFile(file.string(), &went);
            ADD_FAILURE() << "parsed; expected: " << reason;
        } catch (const workbook::LimitError& e) {
            EXPECT_EQ(e.limit(), c.limit) << e.what();
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what() << "; expected: " << reason;
            early(c, went);
        } catch (const workbook::Error& e) {
            ADD_FAILURE() << e.what() << "; expected: " << reason;
        }
        fs::remove(file);
    }
}

}  // namespace
