#pragma once
// Workbook files written here byte by byte, as other programs or a hostile
// sender may write them: a zip of given parts (its directory may lie about a
// part's size), an xlsx of one sheet "S" whose sheet, shared-string and style
// parts are given, and an ods of one table "T" whose rows are given.

#include "platform/workbook/Workbook.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rawbook {

// A file named `name` in this test program's scratch folder: made on first
// use in the system's temporary folder, and removed with all it holds when
// the program ends.
std::filesystem::path ScratchFile(const std::string& name);

// A part's bytes written in pieces, so a large part need not be held.
using Pieces = std::function<void(const std::function<void(const std::string&)>&)>;

// A part's bytes as a deflated stream, with their checksum and size.
struct Deflated {
    std::string data;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

struct Part {
    std::string name;
    Pieces pieces;
    bool deflate = true;
    std::optional<std::uint32_t> claimedSize;  // what the directory says, when it lies
    std::shared_ptr<const Deflated> deflated = {};  // written as it is, in place of the pieces deflated
};

Part Text(std::string name, std::string text, bool deflate = true);
// `bytes` bytes of `c`, put a megabyte at a time.
void PutFilled(const std::function<void(const std::string&)>& put, std::int64_t bytes, char c);
// A part of `bytes` bytes of `c`, deflated: made of one megabyte deflated
// once and copied, so that a part of hundreds of megabytes costs a test no
// deflating.
Part Filled(std::string name, std::uint32_t bytes, char c);

// A zip of the parts (deflated raw, or stored), with its central directory;
// in the zip64 form every size and offset stands in the zip64 extra fields
// and end record, as writers of large archives (and some streaming ones)
// write even small files.
enum class ZipForm { Classic, Zip64 };
void WriteZip(const std::filesystem::path& path, const std::vector<Part>& parts, ZipForm form = ZipForm::Classic);

extern const char* const kSheetHead;  // a worksheet part up to its <sheetData>
extern const char* const kSheetTail;

// An xlsx of one sheet "S" whose sheet part is given, with its shared
// strings and its styles (cell formats) when given; `recalculate`: the
// workbook asks to be recalculated when it is opened, as xlsxwriter writes
// it (<calcPr fullCalcOnLoad="1"/>).
std::vector<Part> Xlsx(Part sheet, std::optional<Part> strings = std::nullopt,
                       std::optional<Part> styles = std::nullopt, const std::string& sheetName = "S",
                       bool recalculate = false);
// The same package with its relationships' targets absolute from the
// package root ("/xl/styles.xml"), as openpyxl writes them.
std::vector<Part> WithAbsoluteTargets(std::vector<Part> parts);
// The sheet part of a sheet's cells (texts inline, numbers as they are),
// with the given <c> elements in place of the cells at their (row, column).
std::string SheetXml(const workbook::Sheet& sheet, const std::map<std::pair<int, int>, std::string>& raw);

// An ods of one table "T" with the rows given (the namespaces office, table,
// text, calcext, style and fo declared), and automatic styles when given.
std::vector<Part> Ods(const std::string& rows, const std::string& automaticStyles = {});

// What a reader takes from a cell: a number, or the cell refused where a
// number is expected, with the text it shows and what it holds, or nothing.
struct CellRead {
    enum Kind { IsNumber, IsRefused, IsEmpty } kind;
    double value = 0.0;
    workbook::Cell::Held held = workbook::Cell::Held::Value;
    std::string text;

    static CellRead Number(double value);
    static CellRead Refused(workbook::Cell::Held held, std::string text);
    static CellRead Nothing();
};

// Cells as other programs write them: the xlsx <c> element (its reference
// "@"), the ods cell ("" when the form has none; an ods shows a date as its
// format wrote it, "01.05.26") and what a reader takes from it.
struct CellCase {
    const char* label;
    std::string xlsx;
    std::string ods;
    CellRead read;
    bool recalculate = false;  // the xlsx asks to be recalculated when opened
};
const std::vector<CellCase>& CellCases();
// The case's <c> element at the reference ("C4").
std::string XlsxCell(const CellCase& c, const std::string& ref);
// The shared strings the cases refer to ("30.5", "", "7") and their cell
// formats 1..5 (a date, a built-in date, a built-in time, a percentage, a
// number with a quoted unit).
extern const char* const kCellStrings;
extern const char* const kCellStyles;

}  // namespace rawbook
