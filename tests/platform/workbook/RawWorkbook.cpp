/*
 * Builds spreadsheet packages byte by byte for tests. Xlsx and ods contents are assembled as named
 * Parts, each giving its bytes through a pieces callback, and WriteZip packs them into a plain or
 * Zip64 zip, usually at a path from ScratchFile. Filled makes a large part whose deflated form is
 * prepared once from repeated flushed blocks, so WriteZip need not compress it. CellCases holds a
 * table of cell cases: xlsx cell markup with an '@' for its reference, ods cell markup for some,
 * and the expected CellRead. XlsxCell and SheetXml turn these cases, and a workbook::Sheet, into
 * sheet XML.
 */
#include "RawWorkbook.h"

#include <zlib.h>

#include <fstream>

#include <unistd.h>

using Held = workbook::Cell::Held;

namespace rawbook {

// Gives a path inside one folder per test process; the file itself is not created.
std::filesystem::path ScratchFile(const std::string& name) {
    // The folder is named after the process id, so test processes running side by side do not
    // share files.
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("workbook_tests_" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        // Runs at program exit, removing the folder and everything written into it.
        ~Folder() {
            // The error_code overload keeps a failed removal from throwing out of a destructor
            // during static teardown.
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
    // Function-local static: the folder is created on the first call only, and later calls reuse
    // the same path.
    static const Folder folder;
    return folder.path / name;
}

Part Text(std::string name, std::string text, bool deflate) {
    // The pieces callback hands over the whole text as one piece, and it can be called any number
    // of times, each time giving the same bytes.
    return {std::move(name), [text = std::move(text)](const auto& put) { put(text); }, deflate, {}};
}

namespace {
// Appends the low `bytes` bytes of `value`, least significant first, as zip headers need; for
// example Le(out, 0x0102, 2) appends 0x02 then 0x01.
void Le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Deflates the stream's input into `out` until it is taken, and with
// Z_FINISH or a flush, ended.
void DeflateInto(z_stream& z, int flush, std::string& out) {
    char buffer[65536];
    // A completely filled buffer means deflate may still hold pending output, so the loop runs
    // again until a call leaves room to spare.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
}

// The bytes deflated raw, the stream ended by `flush`.
std::string Deflate(const std::string& bytes, int flush) {
    z_stream z{};
    // Level 9 with a window of -15 gives raw deflate, with no zlib header or trailer, which is the
    // form a zip entry stores.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    DeflateInto(z, flush, out);
    deflateEnd(&z);
    return out;
}

}  // namespace

// Feeds `bytes` copies of `c` in 1 MiB pieces, so the whole run is never held at once. For 2.5 MiB
// it puts two full pieces, then a 0.5 MiB piece; zero or negative `bytes` puts nothing.
void PutFilled(const std::function<void(const std::string&)>& put, std::int64_t bytes, char c) {
    const std::string megabyte(1 << 20, c);
    const auto size = static_cast<std::int64_t>(megabyte.size());
    for (std::int64_t left = bytes; left > 0; left -= size) {
        if (left >= size) put(megabyte);
        else put(megabyte.substr(0, static_cast<size_t>(left)));
    }
}

Part Filled(std::string name, std::uint32_t bytes, char c) {
    // The part is split into whole megabytes and a remainder; for 3 MiB + 10 bytes that is three
    // megabytes and a 10-byte rest.
    const std::string megabyte(1 << 20, c), rest(bytes % megabyte.size(), c);
    // A block ended by a full flush refers to nothing before it, so copies
    // of it follow each other as they are; the rest ends the stream.
    const std::string block = Deflate(megabyte, Z_FULL_FLUSH);
    // The checksum of one megabyte is taken once; crc32_combine then extends it for each copy
    // without running over the bytes again.
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(megabyte.data()), static_cast<uInt>(megabyte.size()));
    auto deflated = std::make_shared<Deflated>();
    uLong crc = crc32(0, nullptr, 0);
    // Each copy of the flushed block stands for one more megabyte, so a very large part costs one
    // compression plus string appends.
    for (std::uint32_t i = 0; i < bytes / megabyte.size(); ++i) {
        deflated->data += block;
        crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(megabyte.size()));
    }
    // The rest is deflated as the final block. When `bytes` is a whole number of megabytes the
    // rest is empty, and this adds only the ending block.
    deflated->data += Deflate(rest, Z_FINISH);
    deflated->crc = static_cast<std::uint32_t>(
        crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(rest.size())),
                      static_cast<z_off_t>(rest.size())));
    deflated->size = bytes;
    // WriteZip writes the prepared deflated data; the pieces callback can still replay the
    // uncompressed bytes.
    return {std::move(name), [bytes, c](const auto& put) { PutFilled(put, bytes, c); }, true, {}, std::move(deflated)};
}

// A zip of the parts (deflated raw, or stored), with its central directory.
void WriteZip(const std::filesystem::path& path, const std::vector<Part>& parts, ZipForm form) {
    // The whole zip is written in one pass: each local header and its data in turn, while the
    // central directory is gathered in memory and written at the end.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const bool zip64 = form == ZipForm::Zip64;
    std::string directory;
    // Byte position of the next local header, which the directory entries and the end record point
    // to; it is kept in 32 bits.
    std::uint32_t offset = 0;
    for (const Part& part : parts) {
        std::string data;
        // The general-purpose flag written below is 0, so no data descriptor follows the data and
        // the checksum and sizes must be known before the header is written.
        std::uint32_t crc = crc32(0, nullptr, 0), size = 0;
        // A stored part is written straight from its pieces (a part of tens
        // of megabytes need not be held), its checksum and size taken first.
        const bool stored = !part.deflate && !part.deflated, deflating = part.deflate && !part.deflated;
        // Set up only when this part is compressed here; a part with prepared deflated data and a
        // stored part leave it unused.
        z_stream z{};
        if (deflating) deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        // Every piece updates the running checksum and uncompressed size. For a stored part that
        // is all it does, and otherwise it compresses the piece into `data`.
        const auto put = [&](const std::string& piece) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
            size += static_cast<std::uint32_t>(piece.size());
            if (stored) return;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
            z.avail_in = static_cast<uInt>(piece.size());
            DeflateInto(z, Z_NO_FLUSH, data);
        };
        // Prepared deflated data brings its own checksum and size; every other part has its pieces
        // run once here.
        if (part.deflated) data = part.deflated->data, crc = part.deflated->crc, size = part.deflated->size;
        else part.pieces(put);
        if (deflating) {
            // Z_FINISH drains what deflate still holds and writes the final block, so `data` is
            // complete only after this.
            DeflateInto(z, Z_FINISH, data);
            deflateEnd(&z);
        }
        // The size on disk: the uncompressed size for a stored part, the compressed length
        // otherwise.
        const std::uint32_t packed = stored ? size : static_cast<std::uint32_t>(data.size());
        // claimedSize, when set, replaces the true uncompressed size in the headers, while the
        // checksum and the data stay those of the true bytes.
        const std::uint32_t claimed = part.claimedSize.value_or(size);
        // Zip64: the sizes (and the directory's offset) in an extra field,
        // the 32-bit fields all ones.
        const auto extra64 = [&](bool withOffset) {
            std::string extra;
            Le(extra, 0x0001, 2);
            Le(extra, withOffset ? 24 : 16, 2);
            Le(extra, claimed, 4), Le(extra, 0, 4);
            Le(extra, packed, 4), Le(extra, 0, 4);
            if (withOffset) Le(extra, offset, 4), Le(extra, 0, 4);
            return extra;
        };
        const std::uint32_t ones = 0xFFFFFFFFu;
        const std::string localExtra = zip64 ? extra64(false) : "";
        std::string header;
        // Local file header: signature, version needed (45 for Zip64, 20 otherwise), flags, method
        // (0 stored, 8 deflated), zeroed time and date, checksum, both sizes, and the name and
        // extra lengths.
        Le(header, 0x04034b50, 4);
        Le(header, zip64 ? 45 : 20, 2);
        Le(header, 0, 2);
        Le(header, stored ? 0 : 8, 2);
        Le(header, 0, 4);  // time, date
        Le(header, crc, 4);
        // With Zip64 both 32-bit sizes are all ones, even for small parts, so a reader must take
        // them from the extra field.
        Le(header, zip64 ? ones : packed, 4);
        Le(header, zip64 ? ones : claimed, 4);
        Le(header, static_cast<std::uint32_t>(part.name.size()), 2);
        Le(header, static_cast<std::uint32_t>(localExtra.size()), 2);
        file << header << part.name << localExtra;
        // A stored part runs its pieces a second time, straight into the file, so its pieces must
        // give the same bytes on each call.
        if (stored) part.pieces([&](const std::string& piece) { file << piece; });
        else file << data;
        const std::string directoryExtra = zip64 ? extra64(true) : "";
        // The matching central directory entry; besides the header fields it holds the entry's
        // offset, which Zip64 also moves into the extra field.
        Le(directory, 0x02014b50, 4);
        Le(directory, zip64 ? 45 : 20, 2);
        Le(directory, zip64 ? 45 : 20, 2);
        Le(directory, 0, 2);
        Le(directory, stored ? 0 : 8, 2);
        Le(directory, 0, 4);
        Le(directory, crc, 4);
        Le(directory, zip64 ? ones : packed, 4);
        Le(directory, zip64 ? ones : claimed, 4);
        Le(directory, static_cast<std::uint32_t>(part.name.size()), 2);
        Le(directory, static_cast<std::uint32_t>(directoryExtra.size()), 2);
        Le(directory, 0, 2);  // comment
        Le(directory, 0, 2);  // disk
        Le(directory, 0, 2);  // internal attributes
        Le(directory, 0, 4);  // external attributes
        Le(directory, zip64 ? ones : offset, 4);
        directory += part.name + directoryExtra;
        // Moves past this entry: a 30-byte fixed header, then the name, the local extra and the
        // packed data.
        offset += static_cast<std::uint32_t>(header.size() + part.name.size() + localExtra.size()) + packed;
    }
    std::string end;
    if (zip64) {
        // The zip64 end record and its locator before the classic end record.
        const std::uint32_t record = offset + static_cast<std::uint32_t>(directory.size());
        // The 44 counts the bytes of the record after its size field; entry counts, directory size
        // and offset follow as 8-byte values.
        Le(end, 0x06064b50, 4);
        Le(end, 44, 4), Le(end, 0, 4);
        Le(end, 45, 2);
        Le(end, 45, 2);
        Le(end, 0, 4);
        Le(end, 0, 4);
        Le(end, static_cast<std::uint32_t>(parts.size()), 4), Le(end, 0, 4);
        Le(end, static_cast<std::uint32_t>(parts.size()), 4), Le(end, 0, 4);
        Le(end, static_cast<std::uint32_t>(directory.size()), 4), Le(end, 0, 4);
        Le(end, offset, 4), Le(end, 0, 4);
        // The locator that follows gives disk 0, the end record's 8-byte position, and a total of
        // one disk.
        Le(end, 0x07064b50, 4);
        Le(end, 0, 4);
        Le(end, record, 4), Le(end, 0, 4);
        Le(end, 1, 4);
    }
    // The classic end record comes last in either form; for Zip64 its counts and positions are
    // saturated so readers look to the Zip64 record.
    Le(end, 0x06054b50, 4);
    Le(end, 0, 4);
    Le(end, zip64 ? 0xFFFF : static_cast<std::uint32_t>(parts.size()), 2);
    Le(end, zip64 ? 0xFFFF : static_cast<std::uint32_t>(parts.size()), 2);
    Le(end, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directory.size()), 4);
    Le(end, zip64 ? 0xFFFFFFFFu : offset, 4);
    Le(end, 0, 2);
    file << directory << end;
}

// Put before and after a sheet's row markup, which goes inside sheetData.
const char* const kSheetHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
const char* const kSheetTail = "</sheetData></worksheet>";

// An xlsx of one sheet "S" whose sheet part is given, with its shared strings.
std::vector<Part> Xlsx(Part sheet, std::optional<Part> strings, std::optional<Part> styles, const std::string& sheetName,
                       bool recalculate) {
    // The package parts are fixed text, and they point at the sheet, shared strings and styles
    // under their standard paths.
    std::vector<Part> parts;
    parts.push_back(Text("[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
        R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
        R"(</Types>)"));
    parts.push_back(Text("_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
        R"(</Relationships>)"));
    // The sheet name is spliced in as given. When `recalculate` is set, calcPr with fullCalcOnLoad
    // asks the reading program to recalculate formulas on opening.
    parts.push_back(Text("xl/workbook.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
        R"(<sheet name=")" + sheetName + R"(" sheetId="1" r:id="rId1"/></sheets>)" +
        (recalculate ? R"(<calcPr calcId="124519" fullCalcOnLoad="1"/>)" : "") + "</workbook>"));
    parts.push_back(Text("xl/_rels/workbook.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(</Relationships>)"));
    // The given parts are renamed to their fixed paths, whatever names they came with, so the
    // relationships above point to them.
    sheet.name = "xl/worksheets/sheet1.xml";
    parts.push_back(std::move(sheet));
    // The shared strings and styles are added only when given, though the content types and
    // relationships above always name them.
    if (strings) {
        strings->name = "xl/sharedStrings.xml";
        parts.push_back(std::move(*strings));
    }
    if (styles) {
        styles->name = "xl/styles.xml";
        parts.push_back(std::move(*styles));
    }
    return parts;
}

// Rewrites the two relationship parts so that each relative Target becomes absolute: "/" for the
// package root, "/xl/" for the workbook. For example, Target="worksheets/sheet1.xml" becomes
// Target="/xl/worksheets/sheet1.xml".
std::vector<Part> WithAbsoluteTargets(std::vector<Part> parts) {
    static const std::pair<std::string, std::string> kAbsolute[] = {
        {"_rels/.rels", R"(Target="/xl/workbook.xml")"},
        {"xl/_rels/workbook.xml.rels", ""}};
    for (Part& part : parts) {
        // Only those two parts are matched, by name; every other part passes through unchanged.
        if (part.name != kAbsolute[0].first && part.name != kAbsolute[1].first) continue;
        std::string text;
        part.pieces([&](const std::string& piece) { text += piece; });
        // The step of 8 skips past the matched `Target="`; a target already starting with '/' is
        // left alone.
        for (size_t at = 0; (at = text.find("Target=\"", at)) != std::string::npos; at += 8)
            if (text[at + 8] != '/') text.insert(at + 8, part.name == "_rels/.rels" ? "/" : "/xl/");
        // The part is rebuilt from the collected text, keeping only its name and deflate flag.
        part = Text(part.name, text, part.deflate);
    }
    return parts;
}

// An ods of one table "T" with the rows given.
std::vector<Part> Ods(const std::string& rows, const std::string& automaticStyles) {
    // The mimetype entry is first and stored uncompressed, as the OpenDocument package layout
    // requires.
    return {Text("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false),
            Text("META-INF/manifest.xml",
                 R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
                 R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)"
                 R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)"),
            Text("content.xml",
                 R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )"
                 R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                 R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
                 R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
                 R"(xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" )"
                 R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
                 R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
                 R"(xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.2">)" +
                     (automaticStyles.empty() ? std::string()
                                              : "<office:automatic-styles>" + automaticStyles + "</office:automatic-styles>") +
                     R"(<office:body><office:spreadsheet><table:table table:name="T">)" +
                     rows + "</table:table></office:spreadsheet></office:body></office:document-content>")};
}

// A readable number carries its value and Held::Value.
CellRead CellRead::Number(double value) { return {IsNumber, value, Held::Value, {}}; }
// A refused read carries 0.0 and keeps the kind of content and the text it was shown as.
CellRead CellRead::Refused(Held held, std::string text) { return {IsRefused, 0.0, held, std::move(text)}; }
CellRead CellRead::Nothing() { return {IsEmpty, 0.0, Held::Value, {}}; }

// Cell formats 1..5: a date, a built-in date, a built-in time, a percentage,
// a number with a quoted unit.
const char* const kCellStyles =
    R"x(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)x"
    R"x(<numFmts count="3"><numFmt numFmtId="164" formatCode="DD.MM.YY"/><numFmt numFmtId="165" formatCode="0.00%"/>)x"
    R"x(<numFmt numFmtId="166" formatCode="0.0&quot; dB&quot;"/></numFmts><cellXfs count="6"><xf numFmtId="0"/>)x"
    R"x(<xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="14" applyNumberFormat="1"/>)x"
    R"x(<xf numFmtId="21" applyNumberFormat="1"/><xf numFmtId="165" applyNumberFormat="1"/>)x"
    R"x(<xf numFmtId="166" applyNumberFormat="1"/></cellXfs></styleSheet>)x";
// Shared strings 0..2, the middle one empty.
const char* const kCellStrings =
    R"x(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)x"
    R"x(<si><t>30.5</t></si><si><t/></si><si><t>7</t></si></sst>)x";

// Built once on first use and shared by every later call. Each case gives xlsx cell markup with
// '@' for its reference and the expected read; the ods markup stands beside it.
const std::vector<CellCase>& CellCases() {
    // A float-typed ods cell left open at its value, so a case appends the number and closes the
    // element.
    const std::string sf = R"x(<table:table-cell office:value-type="float" office:value=")x";
    static const std::vector<CellCase> cases = {
        {"number", R"x(<c r="@"><v>0.1</v></c>)x", sf + R"x(0.1"/>)x", CellRead::Number(0.1)},
        {"formula with its result", R"x(<c r="@"><f>0.2+0.3</f><v>0.5</v></c>)x",
         R"x(<table:table-cell table:formula="of:=0.2+0.3" office:value-type="float" office:value="0.5"/>)x",
         CellRead::Number(0.5)},
        {"percentage", R"x(<c r="@" s="4"><v>0.05</v></c>)x",
         R"x(<table:table-cell office:value-type="percentage" office:value="0.05"/>)x", CellRead::Number(0.05)},
        {"number with a quoted unit in its format", R"x(<c r="@" s="5"><v>45.5</v></c>)x", "", CellRead::Number(45.5)},
        {"inline string", R"x(<c r="@" t="inlineStr"><is><t>2.5</t></is></c>)x",
         R"x(<table:table-cell office:value-type="string"><text:p>2.5</text:p></table:table-cell>)x", CellRead::Number(2.5)},
        {"inline string of runs", R"x(<c r="@" t="inlineStr"><is><r><t>4</t></r><r><t>5</t></r></is></c>)x",
         R"x(<table:table-cell office:value-type="string"><text:p>4<text:span>5</text:span></text:p></table:table-cell>)x",
         CellRead::Number(45)},
        {"text without a formula", R"x(<c r="@" t="str"><v>3.5</v></c>)x", "", CellRead::Number(3.5)},
        {"formula with a text result", R"x(<c r="@" t="str"><f>"6"&amp;"5"</f><v>65</v></c>)x",
         R"x(<table:table-cell table:formula="of:=&quot;6&quot;&amp;&quot;5&quot;" office:value-type="string" )x"
         R"x(office:string-value="65" calcext:value-type="string"><text:p>65</text:p></table:table-cell>)x",
         CellRead::Number(65)},
        {"empty shared string", R"x(<c r="@" t="s"><v>1</v></c>)x", "", CellRead::Nothing()},
        {"shared string after an empty one", R"x(<c r="@" t="s"><v>2</v></c>)x", "", CellRead::Number(7)},
        {"error without a formula", R"x(<c r="@" t="e"><v>#DIV/0!</v></c>)x",
         R"x(<table:table-cell table:formula="of:=1/0" office:value-type="string" office:string-value="" )x"
         R"x(calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Error, "#DIV/0!")},
        {"error of a formula", R"x(<c r="@" t="e"><f>NA()</f><v>#N/A</v></c>)x",
         R"x(<table:table-cell table:formula="of:=NA()" office:value-type="float" office:value="0" )x"
         R"x(calcext:value-type="error"><text:p>#N/A</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Error, "#N/A")},
        {"formula without its result", R"x(<c r="@"><f>SUM(B1:B2)</f></c>)x",
         R"x(<table:table-cell table:formula="of:=SUM(B1:B2)"/>)x", CellRead::Refused(Held::Formula, "=SUM(B1:B2)")},
        {"formula with an empty stored result (openpyxl)", R"x(<c r="@"><f>SUM(B1:B2)</f><v></v></c>)x", "",
         CellRead::Refused(Held::Formula, "=SUM(B1:B2)")},
        {"formula with an empty result element", R"x(<c r="@"><f>B1*2</f><v/></c>)x", "",
         CellRead::Refused(Held::Formula, "=B1*2")},
        {"formula with an empty text result", R"x(<c r="@" t="str"><f>""</f><v></v></c>)x", "", CellRead::Nothing()},
        {"number formula without its value", R"x(<c r="@"><f>0.25+0.12</f></c>)x",
         R"x(<table:table-cell table:formula="of:=0.25+0.12" office:value-type="float"><text:p>0</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Formula, "=0.25+0.12")},
        // xlsxwriter leaves every formula to the spreadsheet program: its
        // workbook asks to be recalculated on opening, the 0 may be no
        // result, and a true result given by its writer cannot be told from it.
        {"formula of a workbook recalculated on opening (xlsxwriter)", R"x(<c r="@"><f>0.25+0.12</f><v>0</v></c>)x", "",
         CellRead::Refused(Held::Recalculate, "=0.25+0.12"), true},
        {"formula with its true result in a workbook recalculated on opening",
         R"x(<c r="@"><f>0.25+0.12</f><v>0.37</v></c>)x", "", CellRead::Refused(Held::Recalculate, "=0.25+0.12"), true},
        {"text formula of a workbook recalculated on opening", R"x(<c r="@" t="str"><f>"0."&amp;"37"</f><v>0</v></c>)x",
         "", CellRead::Refused(Held::Recalculate, "=\"0.\"&\"37\""), true},
        {"number of a workbook recalculated on opening", R"x(<c r="@"><v>0.37</v></c>)x", "", CellRead::Number(0.37), true},
        {"date with a comment", R"x(<c r="@" s="1"><v>46143</v></c>)x",
         R"x(<table:table-cell office:value-type="date" office:date-value="2026-05-01"><office:annotation>)x"
         R"x(<dc:creator>Kim</dc:creator><dc:date>2026-05-02T10:00:00</dc:date><text:p>check this</text:p>)x"
         R"x(</office:annotation><text:p>01.05.26</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Date, "2026-05-01")},
        {"date: \"1.5\" typed under a decimal comma", R"x(<c r="@" s="1"><v>46143</v></c>)x",
         R"x(<table:table-cell office:value-type="date" office:date-value="2026-05-01"><text:p>01.05.26</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Date, "2026-05-01")},
        {"date and time in a built-in format", R"x(<c r="@" s="2"><v>46143.75</v></c>)x", "",
         CellRead::Refused(Held::Date, "2026-05-01 18:00:00")},
        {"time", R"x(<c r="@" s="3"><v>0.5</v></c>)x",
         R"x(<table:table-cell office:value-type="time" office:time-value="PT12H00M00S"><text:p>12:00:00</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Time, "12:00:00")},
        {"truth value", R"x(<c r="@" t="b"><v>1</v></c>)x",
         R"x(<table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Boolean, "TRUE")},
        {"formula giving a truth value", R"x(<c r="@" t="b"><f>1=2</f><v>0</v></c>)x",
         R"x(<table:table-cell table:formula="of:=1=2" office:value-type="boolean" office:boolean-value="false" )x"
         R"x(calcext:value-type="boolean"><text:p>FALSE</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Boolean, "FALSE")},
        {"number beyond the double range", R"x(<c r="@"><v>1e400</v></c>)x", sf + R"x(1e400"/>)x",
         CellRead::Refused(Held::Value, "1e400")},
        {"hexadecimal number", R"x(<c r="@"><v>0x10</v></c>)x", sf + R"x(0x10"/>)x", CellRead::Refused(Held::Value, "0x10")},
        {"number with a tail", R"x(<c r="@"><v>0.37abc</v></c>)x", sf + R"x(0.37abc"/>)x",
         CellRead::Refused(Held::Value, "0.37abc")},
        // Texts as the spreadsheet program shows them: space runs, tabs,
        // line breaks, and a line between paragraphs.
        {"text with space runs", R"x(<c r="@" t="inlineStr"><is><t xml:space="preserve">  Front  Cabin</t></is></c>)x",
         R"x(<table:table-cell office:value-type="string"><text:p><text:s text:c="2"/>Front <text:s/>Cabin</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Value, "  Front  Cabin")},
        {"text with a tab", R"x(<c r="@" t="inlineStr"><is><t>Front&#9;Cabin</t></is></c>)x",
         R"x(<table:table-cell office:value-type="string"><text:p>Front<text:tab/>Cabin</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Value, "Front\tCabin")},
        {"text with a line break", R"x(<c r="@" t="inlineStr"><is><t>Front&#10;Cabin</t></is></c>)x",
         R"x(<table:table-cell office:value-type="string"><text:p>Front<text:line-break/>Cabin</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Value, "Front\nCabin")},
        {"text of two paragraphs", R"x(<c r="@" t="inlineStr"><is><t>Front&#10;Cabin</t></is></c>)x",
         R"x(<table:table-cell office:value-type="string"><text:p>Front</text:p><text:p>Cabin</text:p></table:table-cell>)x",
         CellRead::Refused(Held::Value, "Front\nCabin")},
        // A cell without a value type shows its text (odfpy writes one).
        {"number text without a value type", R"x(<c r="@" t="inlineStr"><is><t>0.37</t></is></c>)x",
         R"x(<table:table-cell><text:p>0.37</text:p></table:table-cell>)x", CellRead::Number(0.37)},
        {"text without a value type", R"x(<c r="@" t="inlineStr"><is><t>0.37 kg</t></is></c>)x",
         R"x(<table:table-cell><text:p>0.37 kg</text:p></table:table-cell>)x", CellRead::Refused(Held::Value, "0.37 kg")},
    };
    return cases;
}

namespace {
// Escapes the three characters that cannot stand as-is in element text; quotes are kept, since the
// text is only placed inside <t>.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}
// Turns a 1-based column into letters in bijective base 26, then appends the row. For row 3,
// column 28: (27 % 26) gives 'B', then c becomes 1 and gives 'A', so the result is "AB3".
std::string Ref(int row, int col) {
    std::string letters;
    for (int c = col; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}
}  // namespace

// Cells given in `raw` win over the sheet's own cells at the same position. Because std::map
// orders positions by row and then column, each row's cells come out together and in column order.
std::string SheetXml(const workbook::Sheet& sheet, const std::map<std::pair<int, int>, std::string>& raw) {
    std::map<std::pair<int, int>, std::string> cells = raw;
    for (const auto& [at, cell] : sheet.Cells()) {
        // A position already given in `raw` keeps that markup.
        if (cells.count(at)) continue;
        const std::string ref = Ref(at.first, at.second);
        // Numbers are written through workbook::FormatNumber; any other cell is written as an
        // inline string with its text escaped.
        cells[at] = cell.IsNumber() ? "<c r=\"" + ref + "\"><v>" + workbook::FormatNumber(cell.number) + "</v></c>"
                                    : "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + Escaped(cell.text) + "</t></is></c>";
    }
    std::string xml = kSheetHead;
    // Row 0 marks that no row element is open yet; a new row number closes the open row first.
    int row = 0;
    for (const auto& [at, cell] : cells) {
        if (at.first != row) {
            if (row) xml += "</row>";
            row = at.first;
            xml += "<row r=\"" + std::to_string(row) + "\">";
        }
        xml += cell;
    }
    if (row) xml += "</row>";
    return xml + kSheetTail;
}

// Replaces the first '@' in the case's xlsx markup with the cell reference, for example "A1".
std::string XlsxCell(const CellCase& c, const std::string& ref) {
    std::string xml = c.xlsx;
    xml.replace(xml.find('@'), 1, ref);
    return xml;
}

}  // namespace rawbook
