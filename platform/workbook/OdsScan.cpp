#include "platform/workbook/OdsScan.h"

#include "platform/workbook/OdsCompact.h"
#include "platform/workbook/XmlParts.h"
#include "platform/workbook/ZipPackage.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace workbook::parse {

namespace {

// The styles of an ods part checked before orcus reads them: orcus 0.17
// aborts on column or row properties in a style of another family, and
// crashes on them in a style without a family or outside any style. The
// reader process keeps the program safe from such faults whatever they are;
// the ones known are refused here with a reason. Names are taken as orcus
// takes them, by namespace: an element or attribute counts when its prefix
// is declared for the style namespace.
void CheckOdsStyles(std::string_view xml) {
    constexpr std::string_view kStyleNamespace = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
    std::vector<std::string> stylePrefixes;  // declared for the style namespace, anywhere in the part
    const auto split = [](std::string_view name) {
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? std::pair{std::string_view(), name}
                                               : std::pair{name.substr(0, colon), name.substr(colon + 1)};
    };
    const auto inStyle = [&](std::string_view prefix) {
        return std::find(stylePrefixes.begin(), stylePrefixes.end(), prefix) != stylePrefixes.end();
    };
    std::vector<std::string> families;  // of the style elements the walk is in
    size_t pos = 0;
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        if (xml.compare(pos, 4, "<!--") == 0) {
            pos = xml.find("-->", pos);
            continue;
        }
        if (pos + 1 < xml.size() && (xml[pos + 1] == '?' || xml[pos + 1] == '!')) {
            ++pos;
            continue;
        }
        std::optional<std::string> family;
        XmlTag tag;
        const bool whole = ReadXmlTag(xml, pos, tag, [&](std::string_view attribute, std::string_view value) {
            const auto [attributePrefix, attributeName] = split(attribute);
            if (attributePrefix == "xmlns" && value == kStyleNamespace) stylePrefixes.emplace_back(attributeName);
            else if (attributeName == "family" && inStyle(attributePrefix)) family = std::string(value);
        });
        if (!whole) return;  // orcus refuses it
        const bool closing = tag.closing, empty = tag.empty;
        const auto [prefix, name] = split(tag.name);
        pos = tag.end;
        if (!inStyle(prefix)) continue;
        const bool style = name == "style" || name == "default-style";
        if (closing) {
            if (style && !families.empty()) families.pop_back();
            continue;
        }
        if (style && !empty) {
            families.push_back(family.value_or(std::string()));
            if (families.size() > 256) throw Error("its styles nest more than 256 deep");
        }
        const bool column = name == "table-column-properties", row = name == "table-row-properties";
        if ((column || row) && (families.empty() || families.back() != (column ? "table-column" : "table-row")))
            throw Error(std::string("its styles are damaged: ") + (column ? "column" : "row") +
                        " properties stand in a style of family " + Quoted(families.empty() ? "" : families.back()));
    }
}

// The most elements an ods file's content may nest: a spreadsheet's content
// nests some ten deep, and orcus takes memory in proportion to the square of
// the nesting of text spans (a file of 120 kB nesting spans two million deep
// took 850 MB before it was refused).
constexpr int kMaxOdsDepth = static_cast<int>(Most(Limit::Depth));

// One cell element of a table while the scan is inside it.
struct OdsCell {
    std::int64_t row = 0, col = 0, repeat = 1, rowSpan = 1, colSpan = 1;
    std::string valueType, calcType, value, stringValue, formulaText;
    bool formula = false;
    std::string text;
    int depth = 0;  // the element depth inside the cell
    int noteDepth = 0;  // the depth of the comment (office:annotation) the scan is in, 0 outside
    int paragraphs = 0;  // the paragraphs (text:p, text:h) begun so far
    int inParagraph = 0;  // the paragraphs the scan is in: only their text is shown
};

// The cell the reader takes from an ods cell element, if orcus reads it
// wrong: a formula error as the text it shows, a number through the strict
// reader, a truth value, date or time as what the cell shows, a text as the
// spreadsheet shows it (orcus drops its space runs, tabs and line breaks and
// keeps only its last paragraph), a cell without a value type that shows a
// text ("0.37") as that text, and a number formula without its result as
// the formula.
void TakeOdsCell(OwnRead& own, OwnCells& sheet, OdsCell& cell) {
    std::optional<Cell> held;
    const bool number = cell.valueType == "float" || cell.valueType == "percentage" || cell.valueType == "currency";
    if (cell.calcType == "error") held = HeldCell(Cell::Held::Error, cell.text.empty() ? "#VALUE!" : cell.text);
    else if (cell.valueType == "boolean" || cell.calcType == "boolean")
        held = HeldCell(Cell::Held::Boolean, cell.text.empty() ? (cell.value == "true" ? "TRUE" : "FALSE") : cell.text);
    else if (cell.valueType == "date") held = HeldCell(Cell::Held::Date, cell.text.empty() ? cell.value : cell.text);
    else if (cell.valueType == "time") held = HeldCell(Cell::Held::Time, cell.text.empty() ? cell.value : cell.text);
    else if (cell.valueType == "string" || (cell.valueType.empty() && !cell.formula && cell.paragraphs)) {
        const std::string& shown = cell.stringValue.empty() ? cell.text : cell.stringValue;
        // An empty text without a formula is no cell, for orcus too: nothing to take or charge.
        if (shown.empty() && !cell.formula) return;
        held = HeldCell(Cell::Held::Value, shown);
        // A formula's text result, marked as orcus's number results are.
        if (cell.formula && !shown.empty()) {
            held->formulaResult = true;
            held->formula = FormulaWithoutResult(cell.formulaText).text;
        }
    } else if (number && cell.formula && cell.value.empty()) {
        held = FormulaWithoutResult(cell.formulaText);
    } else if (!number) {
        return;
    }
    if (held && held->text.empty()) held = Cell{};
    for (std::int64_t k = 0; k < cell.repeat && cell.col + k < kMaxCols && cell.row < kMaxRows; ++k) {
        const int row = static_cast<int>(cell.row) + 1, col = static_cast<int>(cell.col + k) + 1;
        if (held) own.Put(sheet, row, col, *held);
        else own.PutNumberText(sheet, row, col, cell.value);
    }
}

// The repeated rows of every table of an ods file's content, found before
// the reader sees it: the reader neither repeats such rows nor keeps their
// count from overflowing. A table running past the largest sheet, a row
// with more than the largest sheet's columns, or elements nested deeper
// than kMaxOdsDepth refuse the file. The same pass takes the cells the
// reader reads wrong (TakeOdsCell).
}  // namespace

OdsScan ScanOds(const ZipPackage& zip) {
    std::string content;
    if (zip.Read("styles.xml", content)) {
        CheckXml(content, "styles.xml");
        CheckOdsStyles(content);
    }
    if (!zip.Read("content.xml", content)) return {};
    const std::string_view xml(content);
    CheckXml(xml, "content.xml");
    CheckOdsStyles(xml);

    const auto localName = [](std::string_view name) {
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    };
    // A repeat count as the reader takes it; anything else than digits, or
    // more digits than any sheet needs, counts as too many.
    const auto count = [](std::string_view value) -> std::int64_t {
        std::int64_t n = 0;
        for (char c : value) {
            if (c < '0' || c > '9' || n > kMaxOdsRows) return kMaxOdsRows + 1;
            n = n * 10 + (c - '0');
        }
        return value.empty() ? 1 : n;
    };
    // The spaces of a run (text:s): one unless it says how many; a count
    // past the text budget is refused when it is added.
    const auto spaceCount = [](std::string_view value) -> std::int64_t {
        std::int64_t n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return 1;
            if (n <= kMaxReadTextBytes) n = n * 10 + (c - '0');
        }
        return value.empty() ? 1 : n;
    };

    OdsScan scan;
    std::vector<std::vector<RepeatedRows>>& tables = scan.repeats;
    int tableDepth = 0, depth = 0;
    std::int64_t row = 0, columns = 0, rowRepeat = 1;
    bool rowHasCells = false;
    std::optional<OdsCell> cell;  // the cell element the scan is in
    Tally sheets;
    // What the row the scan is in took before it: a row written once with a
    // repeat count is charged for every row it stands for when it closes.
    std::int64_t cellsBeforeRow = 0, textBeforeRow = 0;
    size_t pos = 0, textStart = 0;
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        if (cell && !cell->noteDepth && cell->inParagraph) {
            cell->text += DecodeXmlText(xml.substr(textStart, pos - textStart));
            scan.own.CheckText(cell->text.size());
        }
        if (xml.compare(pos, 4, "<!--") == 0) { pos = xml.find("-->", pos); textStart = pos == std::string_view::npos ? xml.size() : pos + 3; continue; }
        if (xml.compare(pos, 9, "<![CDATA[") == 0) { pos = xml.find("]]>", pos); textStart = pos == std::string_view::npos ? xml.size() : pos + 3; continue; }
        if (pos + 1 < xml.size() && (xml[pos + 1] == '?' || xml[pos + 1] == '!')) { ++pos; continue; }
        // A tag's attributes are visited once its name is known, so the visitor reads the name.
        XmlTag tag;
        OdsCell opened;
        std::int64_t repeat = 1, spaces = 1;
        size_t tableName = 0;
        ReadXmlTag(xml, pos, tag, [&](std::string_view qualifiedAttribute, std::string_view value) {
            const std::string_view name = localName(tag.name);
            const std::string_view attribute = localName(qualifiedAttribute);
            if ((name == "table-row" && attribute == "number-rows-repeated") ||
                ((name == "table-cell" || name == "covered-table-cell") && attribute == "number-columns-repeated"))
                repeat = count(value);
            else if (name == "s" && attribute == "c")
                spaces = spaceCount(value);
            else if (name == "table" && attribute == "name")
                tableName = value.size();
            if (tag.name == "table:table-cell" && !tag.closing) {
                if (qualifiedAttribute == "office:value-type") opened.valueType = value;
                else if (qualifiedAttribute == "calcext:value-type") opened.calcType = value;
                else if (attribute == "value" || attribute == "boolean-value" || attribute == "date-value" ||
                         attribute == "time-value")
                    opened.value = DecodeXmlText(value);
                else if (attribute == "string-value") opened.stringValue = DecodeXmlText(value);
                else if (attribute == "formula") opened.formula = true, opened.formulaText = DecodeXmlText(value);
                else if (attribute == "number-rows-spanned") opened.rowSpan = count(value);
                else if (attribute == "number-columns-spanned") opened.colSpan = count(value);
            }
        });
        const bool closing = tag.closing, empty = tag.empty;
        const std::string_view name = localName(tag.name);
        const bool cellElement = tag.name == "table:table-cell";
        const size_t at = tag.end;
        pos = at;
        textStart = at + 1;
        if (!closing && !empty && ++depth > kMaxOdsDepth)
            throw LimitError(Limit::Depth, "its content " + LimitReason(Limit::Depth));
        if (closing) --depth;
        if (cell) {
            // A comment on the cell (its author, date and text) is no part of what the cell shows.
            if (!closing && !empty && name == "annotation" && !cell->noteDepth) cell->noteDepth = depth;
            else if (closing && cell->noteDepth && depth < cell->noteDepth) cell->noteDepth = 0;
            // What a cell shows: its paragraphs, one a line, with their
            // space runs, tabs and line breaks.
            const bool shown = !cell->noteDepth && !(closing && name == "annotation");
            const bool paragraph = name == "p" || name == "h";
            if (shown && paragraph && !closing) {
                if (cell->paragraphs++) cell->text += '\n';
                if (!empty) ++cell->inParagraph;
            } else if (shown && paragraph && cell->inParagraph) {
                --cell->inParagraph;
            } else if (shown && !closing && cell->inParagraph) {
                if (name == "s") {
                    scan.own.CheckText(cell->text.size() + static_cast<size_t>(spaces));
                    cell->text.append(static_cast<size_t>(spaces), ' ');
                } else if (name == "tab") {
                    cell->text += '\t';
                } else if (name == "line-break") {
                    cell->text += '\n';
                }
            }
            if (closing && depth < cell->depth) {
                TakeOdsCell(scan.own, scan.own.Sheet(tables.size() - 1), *cell);
                cell.reset();
            }
        }
        if (name == "table") {
            if (closing) {
                --tableDepth;
            } else {
                // Tables are counted, with their names, as they open: a file
                // of more is refused before the reader parses any.
                if (tableDepth == 0) sheets.Sheet(tableName), tables.emplace_back();
                if (!empty) ++tableDepth;
                row = 0;
            }
            continue;
        }
        if (tableDepth != 1) continue;  // tables inside cells are not read
        if (name == "table-row" && !closing) {
            columns = 0;
            rowRepeat = repeat;
            rowHasCells = false;
            cellsBeforeRow = scan.own.cells, textBeforeRow = scan.own.textBytes;
            if (empty) row += rowRepeat;
            else if (row + rowRepeat > kMaxOdsRows)
                throw LimitError(Limit::Rows);
        } else if (name == "table-row") {
            if (rowRepeat > 1 && rowHasCells) {
                tables.back().push_back({row, rowRepeat});
                scan.own.CountCopies(scan.own.cells - cellsBeforeRow, scan.own.textBytes - textBeforeRow,
                                     std::min(rowRepeat, kMaxRows - row) - 1);
            }
            row += rowRepeat;
        } else if ((name == "table-cell" || name == "covered-table-cell") && !closing) {
            if (cellElement && !cell) {
                opened.row = row;
                opened.col = columns;
                opened.repeat = repeat;
                opened.depth = depth;
                // A cell spanning others merges them (the cells it covers
                // follow as covered cells, which hold no value).
                if ((opened.rowSpan > 1 || opened.colSpan > 1) && columns < kMaxCols && row < kMaxRows) {
                    scan.own.Count();
                    scan.own.Sheet(tables.size() - 1)
                        .merges.push_back({static_cast<int>(row) + 1, static_cast<int>(columns) + 1,
                                           static_cast<int>(std::min<std::int64_t>(row + opened.rowSpan, kMaxRows)),
                                           static_cast<int>(std::min<std::int64_t>(columns + opened.colSpan, kMaxCols))});
                }
                if (empty) TakeOdsCell(scan.own, scan.own.Sheet(tables.size() - 1), opened);
                else cell = std::move(opened);
            }
            columns += repeat;
            rowHasCells = true;
            if (columns > kMaxCols) throw LimitError(Limit::Columns);
        }
        if (row > kMaxOdsRows) throw LimitError(Limit::Rows);
    }
    scan.orcusContent = CompactEmptyCells(xml);
    return scan;
}

}  // namespace workbook::parse
