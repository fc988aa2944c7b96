// Fuzz target of the workbook parse's XML handling: the input is the text of
// a workbook's parts, packed here into a zip whose checksums and sizes are
// right, so that the fuzzer's changes reach the parsers rather than stopping
// at the zip checks (the "workbook" target fuzzes those). The first byte
// chooses the kind (even: xlsx, odd: ods); the rest is split at 0xFF bytes
// into the parts: xlsx sheet, shared strings and styles; ods content and
// styles. Any input must be read or refused (workbook::Error).
#include "platform/workbook/WorkbookFile.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

void Le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A zip of stored parts with its central directory.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string zip, directory;
    for (const auto& [name, data] : parts) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const auto offset = static_cast<std::uint32_t>(zip.size());
        std::string header;
        Le(header, 0x04034b50, 4), Le(header, 20, 2), Le(header, 0, 2), Le(header, 0, 2), Le(header, 0, 4);
        Le(header, crc, 4), Le(header, static_cast<std::uint32_t>(data.size()), 4);
        Le(header, static_cast<std::uint32_t>(data.size()), 4), Le(header, static_cast<std::uint32_t>(name.size()), 2);
        Le(header, 0, 2);
        zip += header + name + data;
        Le(directory, 0x02014b50, 4), Le(directory, 20, 2), Le(directory, 20, 2), Le(directory, 0, 2);
        Le(directory, 0, 2), Le(directory, 0, 4), Le(directory, crc, 4);
        Le(directory, static_cast<std::uint32_t>(data.size()), 4), Le(directory, static_cast<std::uint32_t>(data.size()), 4);
        Le(directory, static_cast<std::uint32_t>(name.size()), 2), Le(directory, 0, 2), Le(directory, 0, 2);
        Le(directory, 0, 2), Le(directory, 0, 2), Le(directory, 0, 4), Le(directory, offset, 4);
        directory += name;
    }
    const auto start = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    Le(zip, 0x06054b50, 4), Le(zip, 0, 4), Le(zip, static_cast<std::uint32_t>(parts.size()), 2);
    Le(zip, static_cast<std::uint32_t>(parts.size()), 2), Le(zip, static_cast<std::uint32_t>(directory.size()), 4);
    Le(zip, start, 4), Le(zip, 0, 2);
    return zip;
}

const char* const kRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::string> pieces(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF && pieces.size() < 3) pieces.emplace_back();
        else pieces.back() += static_cast<char>(data[i]);
    }
    pieces.resize(3);
    std::vector<std::pair<std::string, std::string>> parts;
    if (data[0] % 2 == 0) {
        parts = {{"[Content_Types].xml", "<Types/>"},
                 {"_rels/.rels", std::string("<Relationships><Relationship Id=\"rId1\" Type=\"") + kRelations +
                                     "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                 {"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                 {"xl/_rels/workbook.xml.rels",
                  std::string("<Relationships><Relationship Id=\"rId1\" Type=\"") + kRelations +
                      "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRelations +
                      "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" + kRelations +
                      "styles\" Target=\"/xl/styles.xml\"/></Relationships>"},
                 {"xl/worksheets/sheet1.xml", pieces[0]},
                 {"xl/sharedStrings.xml", pieces[1]},
                 {"xl/styles.xml", pieces[2]}};
    } else {
        parts = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                 {"content.xml", pieces[0]},
                 {"styles.xml", pieces[1]}};
    }
    try {
        workbook::ParseWorkbookBytes(StoredZip(parts), "input");
    } catch (const workbook::Error&) {
    }
    return 0;
}
