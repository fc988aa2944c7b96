// The checks a workbook's package and XML pass before any parser reads
// them, each refusing the lie it is there for: zip64 fields that lie about a
// part's size, where a header or the directory stands, or how many parts
// there are (the sound zip64 file reads); and XML parts with a document type
// or a declared encoding other than UTF-8 (spreadsheet programs write
// neither; the parser behind the check would take the bytes as UTF-8).
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookFile.h"
#include "RawWorkbook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace rawbook;

std::string FileBytes(const std::vector<Part>& parts, ZipForm form) {
    const fs::path file = ScratchFile("package");
    WriteZip(file, parts, form);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    fs::remove(file);
    return bytes;
}

std::uint64_t Get(const std::string& b, size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return value;
}
void Set(std::string& b, size_t at, int size, std::uint64_t value) {
    for (int i = 0; i < size; ++i) b[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}
// An 8-byte field moved by `by`.
void Bump(std::string& b, size_t at, std::int64_t by) { Set(b, at, 8, Get(b, at, 8) + static_cast<std::uint64_t>(by)); }

// Where the records of a zip64 file stand, as WriteZip writes them.
struct Zip64 {
    explicit Zip64(const std::string& b) {
        end = b.rfind(std::string("PK\x05\x06", 4));
        locator = b.rfind(std::string("PK\x06\x07", 4));
        record = b.rfind(std::string("PK\x06\x06", 4));
        for (size_t at = Get(b, record + 48, 8); at < record; at += 46 + Get(b, at + 28, 2) + Get(b, at + 30, 2)) {
            const std::string name = b.substr(at + 46, Get(b, at + 28, 2));
            if (name == "xl/worksheets/sheet1.xml") sheet = at;
            if (name == "xl/workbook.xml") workbook = at;
        }
    }
    // The zip64 extra field of a directory record: size, packed size, header offset.
    static size_t Extra(const std::string& b, size_t record) { return record + 46 + Get(b, record + 28, 2) + 4; }
    static size_t LocalExtra(const std::string& b, size_t record) {
        const size_t local = Get(b, Extra(b, record) + 16, 8);
        return local + 30 + Get(b, local + 26, 2) + 4;
    }
    size_t end = 0, locator = 0, record = 0, sheet = 0, workbook = 0;
};

TEST(PackageChecks, Zip64FieldsThatLieAreRefused) {
    const std::string sound =
        FileBytes(Xlsx(Text("", std::string(kSheetHead) + "<row><c><v>1</v></c></row>" + kSheetTail)), ZipForm::Zip64);
    {
        const workbook::Workbook book = workbook::ParseWorkbookBytes(sound, "sound.xlsx");
        double value = 0;
        ASSERT_EQ(book.SheetCount(), 1);
        EXPECT_TRUE(book.GetSheet(0)->GetNumber(1, 1, value) && value == 1);
    }
    const std::string directory = "its zip directory is damaged", local = "has a local header that differs";
    struct Case {
        const char* label;
        std::function<void(std::string&, const Zip64&)> lie;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        // Size.
        {"the directory's zip64 size one more than the local header's",
         [](std::string& b, const Zip64& z) { Bump(b, Zip64::Extra(b, z.sheet), 1); },
         local},
        {"the local header's zip64 packed size one less than the directory's",
         [](std::string& b, const Zip64& z) {
             Bump(b, Zip64::LocalExtra(b, z.sheet) + 8, -1);
         },
         local},
        {"both zip64 sizes one more than the part inflates to",
         [](std::string& b, const Zip64& z) {
             Bump(b, Zip64::Extra(b, z.sheet), 1);
             Bump(b, Zip64::LocalExtra(b, z.sheet), 1);
         },
         "is damaged"},
        {"a zip64 size of 5 GB",
         [](std::string& b, const Zip64& z) { Set(b, Zip64::Extra(b, z.sheet), 8, std::uint64_t{5} << 30); },
         "expands to 5120 MB"},
        {"a zip64 extra field too short for the sizes it stands for",
         [](std::string& b, const Zip64& z) { Set(b, Zip64::Extra(b, z.sheet) - 2, 2, 8); }, directory},
        // Offset.
        {"a zip64 header offset one byte past the local header",
         [](std::string& b, const Zip64& z) { Bump(b, Zip64::Extra(b, z.sheet) + 16, 1); },
         directory},
        {"a zip64 header offset at another part's local header",
         [](std::string& b, const Zip64& z) {
             Set(b, Zip64::Extra(b, z.sheet) + 16, 8, Get(b, Zip64::Extra(b, z.workbook) + 16, 8));
         },
         local},
        {"the zip64 end record's directory offset one more",
         [](std::string& b, const Zip64& z) { Bump(b, z.record + 48, 1); }, directory},
        {"the zip64 end record's directory size one less",
         [](std::string& b, const Zip64& z) { Bump(b, z.record + 40, -1); }, directory},
        {"the locator's offset of the zip64 end record one less",
         [](std::string& b, const Zip64& z) { Set(b, z.locator + 8, 8, z.record - 1); }, directory},
        {"the zip64 end record's own size one more",
         [](std::string& b, const Zip64& z) { Bump(b, z.record + 4, 1); }, directory},
        {"the end record's directory offset, not all ones, other than the zip64 one",
         [](std::string& b, const Zip64& z) { Set(b, z.end + 16, 4, Get(b, z.record + 48, 8) + 1); }, directory},
        // Count.
        {"the zip64 end record's parts on this disk one less than in all",
         [](std::string& b, const Zip64& z) { Bump(b, z.record + 24, -1); }, directory},
        {"the zip64 end record's parts one more, on this disk and in all",
         [](std::string& b, const Zip64& z) {
             Bump(b, z.record + 24, 1);
             Bump(b, z.record + 32, 1);
         },
         directory},
        {"the zip64 end record's parts one less, on this disk and in all",
         [](std::string& b, const Zip64& z) {
             Bump(b, z.record + 24, -1);
             Bump(b, z.record + 32, -1);
         },
         directory},
        {"the end record's count, not all ones, other than the zip64 one",
         [](std::string& b, const Zip64& z) {
             Set(b, z.end + 8, 2, Get(b, z.record + 32, 8) - 1);
             Set(b, z.end + 10, 2, Get(b, z.record + 32, 8) - 1);
         },
         directory},
        {"the zip64 end record on a second disk",
         [](std::string& b, const Zip64& z) { Set(b, z.record + 16, 4, 1); }, directory},
        {"the locator naming a second disk", [](std::string& b, const Zip64& z) { Set(b, z.locator + 4, 4, 1); },
         directory},
    };
    const Zip64 zip(sound);
    ASSERT_NE(zip.sheet, 0u);
    ASSERT_NE(zip.workbook, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = sound;
        c.lie(bytes, zip);
        try {
            workbook::ParseWorkbookBytes(bytes, "lie.xlsx");
            ADD_FAILURE() << "read; expected: " << c.refusal;
        } catch (const workbook::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what() << "; expected: " << c.refusal;
        }
    }
}

TEST(PackageChecks, XmlWithADocumentTypeOrAForeignEncodingIsRefused) {
    const std::string notXml = "is not well-formed XML";
    const auto xlsx = [](const std::string& head, const std::string& text) {
        return Xlsx(Text("", head + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                                    R"(<row><c t="inlineStr"><is><t>)" + text + "</t></is></c></row>" + kSheetTail));
    };
    const std::string utf8 = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    struct Case {
        const char* label;
        std::vector<Part> parts;
        std::string refusal;  // "" when it reads, the cell holding `shown`
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"UTF-8, as every writer writes it", xlsx(utf8, "caf\xC3\xA9"), "", "caf\xC3\xA9"},
        {"an internal document type declaring an entity",
         xlsx(utf8 + R"(<!DOCTYPE worksheet [<!ENTITY e "expanded">]>)", "&e;"), notXml, ""},
        {"a document type naming an outside file", xlsx(utf8 + R"(<!DOCTYPE worksheet SYSTEM "file:///etc/hostname">)", "x"),
         notXml, ""},
        {"a declared Latin-1 encoding with a Latin-1 byte",
         xlsx(R"(<?xml version="1.0" encoding="ISO-8859-1"?>)", "caf\xE9"), notXml, ""},
        {"a declared Windows-1252 encoding with a byte of its own",
         xlsx(R"(<?xml version="1.0" encoding="windows-1252"?>)", "\x80"), notXml, ""},
        {"an ods whose content has a document type",
         Ods(R"(<table:table-row><table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row>)"),
         notXml, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Part> parts = c.parts;
        if (std::string(c.label).find("ods") != std::string::npos)
            for (Part& part : parts)
                if (part.name == "content.xml") {
                    std::string text;
                    part.pieces([&](const std::string& piece) { text += piece; });
                    text.insert(text.find("?>") + 2, R"(<!DOCTYPE office:document-content [<!ENTITY e "x">]>)");
                    part = Text("content.xml", text);
                }
        const std::string bytes = FileBytes(parts, ZipForm::Classic);
        try {
            const workbook::Workbook book = workbook::ParseWorkbookBytes(bytes, "part.xlsx");
            EXPECT_EQ(c.refusal, "") << "read";
            if (c.refusal.empty()) {
                ASSERT_EQ(book.SheetCount(), 1);
                EXPECT_EQ(book.GetSheet(0)->GetText(1, 1), c.shown);
            }
        } catch (const workbook::Error& e) {
            EXPECT_NE(c.refusal, "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what() << "; expected: " << c.refusal;
        }
    }
}

}  // namespace
