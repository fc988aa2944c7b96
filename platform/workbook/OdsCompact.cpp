#include "platform/workbook/OdsCompact.h"

#include "platform/workbook/XmlParts.h"

#include <cstdint>

namespace workbook::parse {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// An empty cell element: its kind and style (the style's text as written),
// and the columns it stands for.
struct EmptyCell {
    std::string_view kind, style;
    std::int64_t columns = 1;
};

// The empty cell whose tag starts at `pos`, if the tag is one; `end` is then
// the tag's '>'.
std::optional<EmptyCell> EmptyCellAt(std::string_view xml, size_t pos, size_t& end) {
    XmlTag tag;
    EmptyCell cell;
    bool other = false;  // an attribute that may matter to a reader
    const bool whole = ReadXmlTag(xml, pos, tag, [&](std::string_view attribute, std::string_view value) {
        attribute = Trimmed(attribute);
        if (attribute == "table:style-name") {
            cell.style = value;
        } else if (attribute == "table:number-columns-repeated" && !value.empty() && value.size() <= 5 &&
                   value.find_first_not_of("0123456789") == std::string_view::npos) {
            cell.columns = std::stoll(std::string(value));
        } else {
            other = true;
        }
    });
    if (!whole || other || tag.closing || !tag.empty || cell.columns < 1 ||
        (tag.name != "table:table-cell" && tag.name != "table:covered-table-cell"))
        return std::nullopt;
    cell.kind = tag.name;
    end = tag.end;
    return cell;
}

}  // namespace

std::optional<std::string> CompactEmptyCells(std::string_view xml) {
    std::string out;
    size_t copied = 0;  // what of `xml` is in `out`, once a run was merged
    bool changed = false;  // a run merged or a row's end left out
    // The run being gathered: where its first element starts and its last
    // ends, and what it stands for.
    std::optional<EmptyCell> run;
    size_t runStart = 0, runEnd = 0;
    int runElements = 0;
    const auto endRun = [&] {
        if (run && runElements > 1) {
            out.append(xml.substr(copied, runStart - copied));
            out += '<';
            out.append(run->kind);
            if (!run->style.empty()) {
                // The style's text as written, between double quotes: a name
                // the file wrote between single quotes may hold a double
                // quote, which is written as its entity here.
                out.append(" table:style-name=\"");
                for (const char c : run->style) c == '"' ? out.append("&quot;") : out.append(1, c);
                out += '"';
            }
            if (run->columns > 1)
                out.append(" table:number-columns-repeated=\"").append(std::to_string(run->columns)).append("\"");
            out += "/>";
            copied = runEnd + 1;
            changed = true;
        }
        run.reset();
    };
    // The empty cells that may end a row: where the first starts, what of
    // `out` and `xml` stood before it, and the columns they stand for.
    constexpr std::string_view kRowEnd = "</table:table-row>";
    bool trail = false;
    size_t trailStart = 0, trailOut = 0, trailCopied = 0, trailEnd = 0;
    std::int64_t trailColumns = 0, dropped = 0;
    size_t pos = 0;
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        // Comments, character data sections and processing instructions
        // are passed as they are: what looks like a cell there is text.
        const auto skip = [&](std::string_view open, std::string_view close) {
            if (xml.compare(pos, open.size(), open) != 0) return false;
            const size_t closed = xml.find(close, pos + open.size());
            pos = closed == std::string_view::npos ? xml.size() : closed + close.size();
            return true;
        };
        if (skip("<!--", "-->") || skip("<![CDATA[", "]]>") || skip("<?", "?>")) {
            endRun();
            trail = false;
            continue;
        }
        size_t end = 0;
        const std::optional<EmptyCell> cell = EmptyCellAt(xml, pos, end);
        const bool blanksBefore = trail && Trimmed(xml.substr(trailEnd + 1, pos - trailEnd - 1)).empty();
        if (!cell && trail && blanksBefore && xml.compare(pos, kRowEnd.size(), kRowEnd) == 0) {
            // The empty cells that end a row stand for nothing a reader
            // takes, and orcus steps through every column they repeat over:
            // LibreOffice pads each row of a sheet with a style to its last
            // column (16 384), and a 100 000-row sheet so padded took orcus
            // seconds. They are left out.
            run.reset();
            out.resize(trailOut);
            out.append(xml.substr(trailCopied, trailStart - trailCopied));
            copied = pos;
            changed = true;
            dropped += trailColumns;
            trail = false;
            pos += kRowEnd.size();
            continue;
        }
        const bool follows = run && cell && cell->kind == run->kind && cell->style == run->style &&
                             Trimmed(xml.substr(runEnd + 1, pos - runEnd - 1)).empty();
        if (follows) {
            run->columns += cell->columns;
            runEnd = end;
            ++runElements;
        } else {
            endRun();
            if (cell) run = cell, runStart = pos, runEnd = end, runElements = 1;
        }
        if (cell) {
            if (!trail || !blanksBefore) trail = true, trailStart = pos, trailOut = out.size(), trailCopied = copied, trailColumns = 0;
            trailColumns += cell->columns;
            trailEnd = end;
        } else {
            trail = false;
        }
        pos = cell ? end : pos + 1;
    }
    endRun();
    // A content that this shrinks by less than a quarter, and that loses no
    // more padding than it has bytes, is read as it is: orcus would take
    // little less, and the copy costs its size.
    if (!changed ||
        ((out.size() + (xml.size() - copied)) * 4 > xml.size() * 3 && dropped < static_cast<std::int64_t>(xml.size())))
        return std::nullopt;
    out.append(xml.substr(copied));
    return out;
}

}  // namespace workbook::parse
