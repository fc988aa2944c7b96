// The limits of a workbook read (WorkbookLimits.h), each met exactly and
// passed by one: a file at a limit reads (a limit counts up to and with its
// number), and its twin one past it (a byte, a cell, a sheet, a row, a
// column more) is refused with that limit's reason and number, never as
// damaged, before the parse has read the rest of the file (the scan of an
// ods before the third-party parser reads it, an xlsx before its sheet parts
// or within the parts' bound). The reasons and numbers are written out
// here, not taken from the limits' table: a limit whose number or words
// change fails this test until the test is changed with it.
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookFile.h"
#include "platform/workbook/WorkbookLimits.h"
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/AddressSanitizer.h"
#include "RawWorkbook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace rawbook;
using workbook::Limit;

constexpr std::int64_t kMB = std::int64_t{1} << 20;

// What each limit says, with its number, as the user reads it.
struct Said {
    Limit limit;
    const char* reason;
};
const Said kSaid[] = {
    {Limit::FileBytes, "the file takes more than 64 MB"},
    {Limit::PartBytes, "a part expands to more than 64 MB"},
    {Limit::ExpandedBytes, "it expands to more than 256 MB"},
    {Limit::Sheets, "it holds more than 65536 sheets"},
    {Limit::NameBytes, "its sheet names take more than 8 MB"},
    {Limit::Cells, "it holds more than 1000000 cells"},
    {Limit::Strings, "it holds more than 1000000 shared strings"},
    {Limit::Formats, "it formats more than 1000000 cells"},
    {Limit::TextBytes, "its texts take more than 64 MB"},
    {Limit::Depth, "nests elements more than 256 deep"},
    {Limit::Rows, "a table runs past 16777216 rows"},
    {Limit::Columns, "a row runs past 16384 columns"},
    {Limit::ReaderMemory, "reading it takes more memory than 768 MB"},
    {Limit::ReaderSeconds, "reading it takes more processor time than 20 s"},
    {Limit::ReaderStall, "the workbook reader made no progress for 60 s"},
};
// A file past the file's bound is refused when it is opened, before any
// reader runs, in the words of the program's file checks (which the program
// shows in the user's language).
const char* const kFileTooLarge = "the file is larger than 64 MB";

std::string SaidOf(Limit limit) {
    for (const Said& said : kSaid)
        if (said.limit == limit) return said.reason;
    ADD_FAILURE() << "no reason written here for limit " << static_cast<int>(limit);
    return "?";
}

TEST(WorkbookLimitsTest, EachLimitSaysItsNumberInItsOwnWords) {
    for (const workbook::LimitRow& row : workbook::kLimits)
        EXPECT_EQ(workbook::LimitReason(row.limit), SaidOf(row.limit));
    EXPECT_EQ(std::size(kSaid), std::size(workbook::kLimits));
}

const char* const kOdsHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )"
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">)"
    R"(<office:body><office:spreadsheet>)";
const char* const kOdsTail = "</office:spreadsheet></office:body></office:document-content>";
// The elements around a table's cells' content: document-content, body,
// spreadsheet, table, table-row, table-cell, p.
constexpr int kOdsCellTextDepth = 7;

using Put = std::function<void(const std::string&)>;

// An ods whose content is the tables given.
std::vector<Part> OdsTables(std::function<void(const Put&)> tables) {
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
const std::string kOdsNumber = R"(<table:table-cell office:value-type="float" office:value="7"/>)";
std::string OdsText(const std::string& content) {
    return R"(<table:table-cell office:value-type="string"><text:p>)" + content + "</text:p></table:table-cell>";
}

// An xlsx of `count` sheets named by `name`, all of them the one sheet part
// given, or, with `relation` "", none (empty sheets).
std::vector<Part> XlsxSheets(int count, const std::function<std::string(int)>& name, Part sheet,
                             const std::string& relation = "rId1") {
    std::vector<Part> parts = Xlsx(std::move(sheet));
    for (Part& part : parts) {
        if (part.name == "xl/workbook.xml")
            part.pieces = [count, name, relation](const auto& put) {
                put(R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)");
                for (int i = 0; i < count; ++i)
                    put("<sheet name=\"" + name(i) + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + relation + "\"/>");
                put("</sheets></workbook>");
            };
    }
    return parts;
}
// A sheet part holding 7 in A1.
Part SevenInA1() { return Text("", std::string(kSheetHead) + R"(<row r="1"><c r="A1"><v>7</v></c></row>)" + kSheetTail); }
// A part of `bytes` zero bytes that no sheet reads (an image, say).
Part Unread(const std::string& name, std::int64_t bytes, bool deflate = true) {
    if (deflate) return Filled(name, static_cast<std::uint32_t>(bytes), '\0');
    return {name, [bytes](const auto& put) { PutFilled(put, bytes, '\0'); }, false, {}};
}
// The bytes the parts expand to.
std::int64_t Expanded(const std::vector<Part>& parts) {
    std::int64_t total = 0;
    for (const Part& part : parts) part.pieces([&](const std::string& piece) { total += static_cast<std::int64_t>(piece.size()); });
    return total;
}
// `count` copies of `text`, in pieces of a thousand.
void Repeat(const Put& put, std::int64_t count, const std::string& text) {
    std::string chunk;
    for (int i = 0; i < 1000; ++i) chunk += text;
    for (; count >= 1000; count -= 1000) put(chunk);
    for (; count > 0; --count) put(text);
}

void ExpectSevenInA1(const workbook::Workbook& book, int sheet = 0) {
    double value = 0;
    ASSERT_LT(sheet, book.SheetCount());
    EXPECT_TRUE(book.GetSheet(sheet)->GetNumber(1, 1, value));
    EXPECT_EQ(value, 7.0);
}

TEST(WorkbookLimitsTest, EachLimitReadsAtItsNumberAndRefusesOnePastEarly) {
    struct Case {
        const char* label;
        Limit limit;
        // The file at the limit (past = false) or one past it (true).
        std::function<void(const fs::path&, bool past)> write;
        // What the file at the limit reads as.
        std::function<void(const workbook::Workbook&)> reads;
        // A flood (hundreds of megabytes inflated or parsed, a million
        // cells, strings or formats, tens of megabytes of texts or names):
        // parsed in this process only, whose counts the reader process
        // keeps alike, and not under AddressSanitizer, too slow there.
        bool flood = false;
        // The sheet parts parsed before the file one past is refused: none,
        // but where the limit is met within the sheets (an xlsx's texts are
        // counted cell by cell, its parts as they are read).
        int sheetParts = 0;
    };
    const auto zip = [](std::function<std::vector<Part>(bool)> parts) {
        return [parts](const fs::path& file, bool past) { WriteZip(file, parts(past)); };
    };
    const std::vector<Case> cases = {
        {"xlsx padded to 64 MB with a stored part", Limit::FileBytes,
         [](const fs::path& file, bool past) {
             std::vector<Part> parts = Xlsx(SevenInA1());
             parts.push_back(Unread("xl/media/pad.bin", 0, false));
             WriteZip(file, parts);
             parts.back() = Unread("xl/media/pad.bin", 64 * kMB - static_cast<std::int64_t>(fs::file_size(file)) + past, false);
             WriteZip(file, parts);
         },
         [](const workbook::Workbook& book) { ExpectSevenInA1(book); }},
        {"xlsx with an unread part of 64 MB", Limit::PartBytes,
         zip([](bool past) {
             std::vector<Part> parts = Xlsx(SevenInA1());
             parts.push_back(Unread("xl/media/image1.png", 64 * kMB + past));
             return parts;
         }),
         [](const workbook::Workbook& book) { ExpectSevenInA1(book); }},
        {"xlsx whose parts expand to 256 MB", Limit::ExpandedBytes,
         zip([](bool past) {
             std::vector<Part> parts = Xlsx(SevenInA1());
             const std::int64_t own = Expanded(parts);
             for (int i = 1; i <= 3; ++i) parts.push_back(Unread("xl/media/image" + std::to_string(i) + ".png", 64 * kMB));
             parts.push_back(Unread("xl/media/image4.png", 64 * kMB - own + past));
             return parts;
         }),
         [](const workbook::Workbook& book) { ExpectSevenInA1(book); }, true},
        {"xlsx whose 16 sheets read one part to 256 MB", Limit::ExpandedBytes,
         zip([](bool past) {
             const std::string head = std::string(kSheetHead) + R"(<row r="1"><c r="A1"><v>7</v></c></row>)";
             const std::int64_t sheet = 16 * kMB - 64 * 1024;
             std::vector<Part> parts = XlsxSheets(16, [](int i) { return "S" + std::to_string(i); },
                                                  Part{"", [head, sheet](const auto& put) {
                                                           put(head);
                                                           PutFilled(put, sheet - static_cast<std::int64_t>(head.size() + std::strlen(kSheetTail)), ' ');
                                                           put(kSheetTail);
                                                       }, false, {}});
             // Read besides the sheets: the package's relationships and the
             // workbook, which blanks bring to the bound.
             std::int64_t others = 0;
             for (const Part& part : parts)
                 if (part.name == "_rels/.rels" || part.name == "xl/_rels/workbook.xml.rels" || part.name == "xl/workbook.xml")
                     others += Expanded({part});
             for (Part& part : parts)
                 if (part.name == "xl/workbook.xml")
                     part.pieces = [pieces = part.pieces, blanks = 256 * kMB + past - 16 * sheet - others](const auto& put) {
                         bool first = true;
                         pieces([&](const std::string& piece) {
                             put(piece);
                             if (std::exchange(first, false)) PutFilled(put, blanks, ' ');  // inside <sheets>
                         });
                     };
             return parts;
         }),
         [](const workbook::Workbook& book) {
             EXPECT_EQ(book.SheetCount(), 16);
             ExpectSevenInA1(book, 15);
         }, true, 15},
        {"ods of 65 536 tables", Limit::Sheets,
         zip([](bool past) {
             return OdsTables([past](const Put& put) {
                 put(R"(<table:table table:name="T"><table:table-row>)" + kOdsNumber + "</table:table-row></table:table>");
                 Repeat(put, 65535 + past, "<table:table/>");
             });
         }),
         [](const workbook::Workbook& book) {
             EXPECT_EQ(book.SheetCount(), 65536);
             ExpectSevenInA1(book);
         }},
        {"xlsx of 65 536 empty sheets", Limit::Sheets,
         zip([](bool past) { return XlsxSheets(65536 + past, [](int i) { return "S" + std::to_string(i); }, SevenInA1(), ""); }),
         [](const workbook::Workbook& book) {
             ASSERT_EQ(book.SheetCount(), 65536);
             EXPECT_EQ(book.GetSheet(65535)->Name(), "S65535");
         }, true},
        {"xlsx whose 8 sheet names take 8 MB", Limit::NameBytes,
         zip([](bool past) {
             return XlsxSheets(8, [past](int i) { return std::to_string(i) + std::string(kMB - 1 + (past && i == 7), 'n'); },
                               SevenInA1());
         }),
         [](const workbook::Workbook& book) {
             ASSERT_EQ(book.SheetCount(), 8);
             EXPECT_EQ(book.GetSheet(7)->Name(), "7" + std::string(kMB - 1, 'n'));
         }, true},
        {"ods whose 8 table names take 8 MB", Limit::NameBytes,
         zip([](bool past) {
             return OdsTables([past](const Put& put) {
                 for (int i = 0; i < 8; ++i)
                     put("<table:table table:name=\"" + std::to_string(i) + std::string(kMB - 1 + (past && i == 7), 'n') +
                         "\"><table:table-row>" + kOdsNumber + "</table:table-row></table:table>");
             });
         }),
         [](const workbook::Workbook& book) {
             ASSERT_EQ(book.SheetCount(), 8);
             EXPECT_EQ(book.GetSheet(7)->Name().size(), static_cast<size_t>(kMB));
         }, true},
        {"ods of a number row repeated over 1 000 000 rows", Limit::Cells,
         zip([](bool past) {
             return OdsTable(R"(<table:table-row table:number-rows-repeated=")" + std::to_string(1000000 + past) + "\">" +
                             kOdsNumber + "</table:table-row>");
         }),
         [](const workbook::Workbook& book) {
             double value = 0;
             EXPECT_TRUE(book.GetSheet(0)->GetNumber(1000000, 1, value));
             EXPECT_EQ(book.GetSheet(0)->Cells().size(), 1000000u);
         }, true},
        {"xlsx of 1 000 000 shared strings", Limit::Strings,
         zip([](bool past) {
             return Xlsx(SevenInA1(), Part{"", [past](const auto& put) {
                                              put(R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)");
                                              Repeat(put, 1000000 + past, "<si><t>x</t></si>");
                                              put("</sst>");
                                          }, true, {}});
         }),
         [](const workbook::Workbook& book) { ExpectSevenInA1(book); }, true},
        {"xlsx of 1 000 000 cell formats", Limit::Formats,
         zip([](bool past) {
             return Xlsx(SevenInA1(), std::nullopt, Part{"", [past](const auto& put) {
                                                           put(R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs>)");
                                                           Repeat(put, 1000000 + past, R"(<xf numFmtId="0"/>)");
                                                           put("</cellXfs></styleSheet>");
                                                       }, true, {}});
         }),
         [](const workbook::Workbook& book) { ExpectSevenInA1(book); }, true},
        {"ods of a 1 MB space run in a row repeated 64 times", Limit::TextBytes,
         zip([](bool past) {
             return OdsTable(R"(<table:table-row table:number-rows-repeated="64">)" + OdsText(R"(<text:s text:c="1048576"/>)") +
                             "</table:table-row>" + (past ? "<table:table-row>" + OdsText("x") + "</table:table-row>" : ""));
         }),
         [](const workbook::Workbook& book) {
             EXPECT_EQ(book.GetSheet(0)->GetText(64, 1), std::string(kMB, ' '));
             EXPECT_EQ(book.GetSheet(0)->Cells().size(), 64u);
         }, true},
        {"xlsx of a 1 MB shared string in 64 cells", Limit::TextBytes,
         zip([](bool past) {
             std::string rows;
             for (int r = 1; r <= 64; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
             if (past) rows += R"(<row r="65"><c t="s"><v>1</v></c></row>)";
             return Xlsx(Text("", kSheetHead + rows + kSheetTail),
                         Text("", R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                                  "<si><t>" + std::string(kMB, 'x') + "</t></si><si><t>x</t></si></sst>"));
         }),
         [](const workbook::Workbook& book) {
             EXPECT_EQ(book.GetSheet(0)->GetText(64, 1), std::string(kMB, 'x'));
             EXPECT_EQ(book.GetSheet(0)->Cells().size(), 64u);
         }, true, 1},
        {"ods content nested 256 deep", Limit::Depth,
         zip([](bool past) {
             const int links = 256 - kOdsCellTextDepth + past;
             std::string text;
             for (int i = 0; i < links; ++i) text += "<text:a>";
             text += "x";
             for (int i = 0; i < links; ++i) text += "</text:a>";
             return OdsTable("<table:table-row>" + OdsText(text) + "</table:table-row>");
         }),
         [](const workbook::Workbook& book) { EXPECT_EQ(book.GetSheet(0)->GetText(1, 1), "x"); }},
        // A table may run past the largest sheet's 1 048 576 rows only with
        // rows that hold no value (a value there lies outside the sheet).
        {"ods table of 2^24 rows", Limit::Rows,
         zip([](bool past) {
             return OdsTable("<table:table-row>" + kOdsNumber + "</table:table-row>" +
                             R"(<table:table-row table:number-rows-repeated=")" + std::to_string(16777214 + past) +
                             R"("><table:table-cell/></table:table-row><table:table-row><table:table-cell/></table:table-row>)");
         }),
         [](const workbook::Workbook& book) {
             ExpectSevenInA1(book);
             EXPECT_EQ(book.GetSheet(0)->Cells().size(), 1u);
         }},
        {"ods row of 16 384 columns", Limit::Columns,
         zip([](bool past) {
             return OdsTable(R"(<table:table-row><table:table-cell table:number-columns-repeated=")" + std::to_string(16383 + past) +
                             "\"/>" + kOdsNumber + "</table:table-row>");
         }),
         [](const workbook::Workbook& book) {
             double value = 0;
             EXPECT_TRUE(book.GetSheet(0)->GetNumber(1, 16384, value));
             EXPECT_EQ(value, 7.0);
         }},
    };
    // Early: an ods is refused by the scan, before the third-party parser
    // reads it; an xlsx before any sheet part is parsed, or at the sheet
    // that passes the limit, and within the bound of the parts read and one
    // part more.
    const auto early = [](const Case& c, const workbook::ParseProgress& went) {
        EXPECT_FALSE(went.thirdParty) << "parsed by the third-party parser first";
        EXPECT_EQ(went.sheetParts, c.sheetParts) << "sheet parts parsed first";
        EXPECT_LE(went.partBytes, 256 * kMB + 64 * kMB);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
#ifdef TRELVA_ASAN
        if (c.flood) continue;
#endif
        const std::string reason = c.limit == Limit::FileBytes ? kFileTooLarge : SaidOf(c.limit);
        const fs::path file = ScratchFile("limit");
        // At the limit: read.
        c.write(file, false);
        try {
            c.reads(c.flood ? workbook::ParseWorkbookFile(file.string()) : workbook::ReadWorkbookFile(file.string()));
        } catch (const workbook::Error& e) {
            ADD_FAILURE() << "at the limit: " << e.what();
        }
        // One past it: refused with the limit's reason, by the reader
        // process the program reads through and by the parse in this
        // process, early.
        c.write(file, true);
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
        workbook::ParseProgress went;
        try {
            workbook::ParseWorkbookFile(file.string(), &went);
            ADD_FAILURE() << "parsed; expected: " << reason;
        } catch (const workbook::FileRefusedError& e) {
            EXPECT_EQ(c.limit, Limit::FileBytes) << e.what();
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what() << "; expected: " << reason;
            EXPECT_EQ(went.partBytes, 0);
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

// The reader process's memory and time are bounds of the process, not of
// the file: the reader is started with exactly these bounds (the kernel lets
// its address space grow up to and with the first, and stops its processor
// time at the second), and a reader that meets one is told in that bound's
// words. A stand-in reader that meets its bound at once, if it was given
// exactly the bounds written here (it ends without an answer otherwise,
// which reads as damaged).
TEST(WorkbookLimitsTest, TheReaderProcessIsBoundAtItsNumbersAndSaysSo) {
    const fs::path file = ScratchFile("bounds.xlsx");
    WriteZip(file, Xlsx(SevenInA1()));
    const std::string given = "--memory 805306368 --seconds 20 -- " + file.string();
    struct Case {
        Limit limit;
        const char* meets;  // what the reader does when it meets the bound
    };
    for (const Case& c : {Case{Limit::ReaderMemory, "exit 3"}, Case{Limit::ReaderSeconds, "kill -XCPU $$"}}) {
        const std::string reason = SaidOf(c.limit);
        SCOPED_TRACE(reason);
        const fs::path reader = ScratchFile("bounded-reader.sh");
        std::ofstream(reader) << "#!/bin/sh\n[ \"$*\" = \"" << given << "\" ] || exit 0\n" << c.meets << "\n";
        ::chmod(reader.c_str(), 0755);
        workbook::ReaderLimits limits;
        limits.executable = reader.string();
        try {
            workbook::ReadWorkbookFile(file.string(), limits);
            ADD_FAILURE() << "read";
        } catch (const workbook::UnreadableError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos)
                << e.what() << "; expected: " << reason << " (the reader given " << given << ")";
        }
    }
}

}  // namespace
