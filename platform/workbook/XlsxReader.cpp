#include "platform/workbook/XlsxReader.h"

#include "platform/workbook/ReadCells.h"
#include "platform/workbook/XmlParts.h"
#include "platform/workbook/ZipPackage.h"

#include <orcus/sax_parser.hpp>

#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::parse {

namespace {

// A SAX handler that takes no declarations.
struct SaxBase {
    void doctype(const orcus::sax::doctype_declaration&) {}
    void start_declaration(std::string_view) {}
    void end_declaration(std::string_view) {}
};

// A part parsed with orcus's SAX parser once it is known well-formed.
template <class Handler>
void ParseXml(const std::string& xml, const std::string& part, Handler& handler) {
    CheckXml(xml, part);
    orcus::sax_parser<Handler> parser(xml.data(), xml.size(), handler);
    parser.parse();
}

// The relationships of a part: id to type and target.
struct Relationships : SaxBase {
    struct Relation {
        std::string type, target;
    };
    std::unordered_map<std::string, Relation> byId;
    std::string id, type, target;

    void attribute(const orcus::sax::parser_attribute& a) {
        if (a.name == "Id") id = a.value;
        else if (a.name == "Type") type = a.value;
        else if (a.name == "Target") target = a.value;
    }
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "Relationship") byId[id] = {type, target};
        id.clear(), type.clear(), target.clear();
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
};

// The names and relationship ids of a workbook's sheets, in order, and
// whether the workbook asks to be recalculated when it is opened
// (<calcPr fullCalcOnLoad="1"/>): its writer then stored placeholders, not
// results, with its formulas (xlsxwriter's <f>0.25+0.12</f><v>0</v>).
struct SheetIds : SaxBase {
    std::vector<std::string> ids, names;
    std::string id, name, fullCalc;
    bool recalculate = false;
    void attribute(const orcus::sax::parser_attribute& a) {
        if (a.name == "id" && !a.ns.empty()) id = a.value;
        else if (a.name == "name" && a.ns.empty()) name = a.value;
        else if (a.name == "fullCalcOnLoad") fullCalc = a.value;
    }
    Tally tally;  // the sheets and their names, as they are listed
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "sheet") {
            tally.Sheet(name.size());
            ids.push_back(id);
            names.push_back(name);
        } else if (e.name == "calcPr") {
            recalculate = fullCalc == "1" || fullCalc == "true";
        }
        id.clear(), name.clear(), fullCalc.clear();
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
};

// The shared-string table: each <si>'s texts joined, phonetic runs left out;
// its strings are counted.
struct SharedStringTable : SaxBase {
    std::vector<std::string> strings;
    std::string current;
    bool inText = false, inPhonetic = false;
    void attribute(const orcus::sax::parser_attribute&) {}
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "si") current.clear();
        else if (e.name == "rPh") inPhonetic = true;
        else if (e.name == "t") inText = !inPhonetic;
        if (strings.size() >= static_cast<size_t>(kMaxReadStrings)) throw LimitError(Limit::Strings);
    }
    void end_element(const orcus::sax::parser_element& e) {
        // The table's texts are bounded by its part; they are charged to
        // the text bound in each cell that shows them, as the program counts.
        if (e.name == "si") strings.push_back(DecodeXlsxEscapes(current));
        else if (e.name == "rPh") inPhonetic = false;
        else if (e.name == "t") inText = false;
    }
    void characters(std::string_view text, bool) {
        if (inText) current += text;
    }
};

// The number format of each cell format of the styles part: the codes it
// lists by id (the built-in ones it need not list), and each <xf> of
// <cellXfs> by its numFmtId.
struct StylesTable : SaxBase {
    std::unordered_map<size_t, std::string> codes;
    std::vector<size_t> xfs;
    std::string id, code;
    bool inCellXfs = false;
    static size_t Number(const std::string& text) {
        size_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() ? value : 0;
    }
    void attribute(const orcus::sax::parser_attribute& a) {
        if (a.name == "numFmtId") id = a.value;
        else if (a.name == "formatCode") code = a.value;
    }
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "numFmt") codes[Number(id)] = code;
        else if (e.name == "cellXfs") inCellXfs = true;
        else if (e.name == "xf" && inCellXfs) {
            if (xfs.size() >= static_cast<size_t>(Most(Limit::Formats))) throw LimitError(Limit::Formats);
            xfs.push_back(Number(id));
        }
        id.clear(), code.clear();
    }
    void end_element(const orcus::sax::parser_element& e) {
        if (e.name == "cellXfs") inCellXfs = false;
    }
    void characters(std::string_view, bool) {}

    std::vector<std::string> XfCodes() const {
        std::vector<std::string> out;
        for (size_t number : xfs) {
            const auto listed = codes.find(number);
            out.push_back(listed != codes.end() ? listed->second : BuiltInFormat(number));
        }
        return out;
    }
};

// The cells of one xlsx sheet, each as what it holds: a shared or inline
// string as its text, a number's stored text through the strict reader with
// the number format of its cell format (a date or time format holds it), a
// formula its stored result, and a truth value, an error or a formula without
// a result as what the spreadsheet shows.
class XlsxSheetScan : public SaxBase {
public:
    // `recalculate`: the workbook asks to be recalculated when it is opened,
    // so no formula's stored result is one.
    XlsxSheetScan(OwnRead& own, Sheet& sheet, const std::vector<std::string>& strings,
                  const std::vector<std::string>& xfCodes, bool recalculate)
        : own_(own), sheet_(sheet), strings_(strings), xfCodes_(xfCodes), recalculate_(recalculate) {}

    void attribute(const orcus::sax::parser_attribute& a) {
        if (a.name == "r") r_ = a.value;
        else if (a.name == "ref") ref_ = a.value;
        else if (a.name == "t") t_ = a.value;
        else if (a.name == "s") s_ = a.value;
    }
    void start_element(const orcus::sax::parser_element& e) {
        if (e.name == "row") {
            std::int64_t number = 0;
            const auto [end, error] = std::from_chars(r_.data(), r_.data() + r_.size(), number);
            if (r_.empty()) ++row_;
            else if (error == std::errc() && end == r_.data() + r_.size() && number >= 1 && number <= kMaxRows) row_ = number - 1;
            else Outside(r_);
            col_ = -1;
        } else if (e.name == "c") {
            const ss::src_address_t at = ParseA1(r_);
            if (r_.empty()) ++col_;
            else if (at.row >= 0) row_ = at.row, col_ = at.column;
            else Outside(r_);
            if (row_ < 0 || row_ >= kMaxRows || col_ < 0 || col_ >= kMaxCols) Outside(CellName(row_, col_));
            type_ = t_;
            // A cell without a cell format, or with the first (the
            // workbook's default), keeps no number format.
            xf_ = StylesTable::Number(s_);
            formula_.clear(), value_.clear(), inline_.clear();
            hasFormula_ = hasValue_ = false;
        } else if (e.name == "f") {
            hasFormula_ = true;
            into_ = &formula_;
        } else if (e.name == "v") {
            hasValue_ = true;
            into_ = &value_;
        } else if (e.name == "is") {
            inInline_ = true;
        } else if (e.name == "rPh") {
            inPhonetic_ = true;
        } else if (e.name == "t" && inInline_ && !inPhonetic_) {
            into_ = &inline_;
        } else if (e.name == "mergeCell") {
            TakeMerge();
        }
        r_.clear(), t_.clear(), s_.clear(), ref_.clear();
    }
    void end_element(const orcus::sax::parser_element& e) {
        if (e.name == "c") TakeCell();
        else if (e.name == "f" || e.name == "v" || e.name == "t") into_ = nullptr;
        else if (e.name == "is") inInline_ = false;
        else if (e.name == "rPh") inPhonetic_ = false;
    }
    void characters(std::string_view text, bool) {
        if (!into_) return;
        if (into_->size() + text.size() > static_cast<size_t>(kMaxReadTextBytes)) throw LimitError(Limit::TextBytes);
        into_->append(text);
    }

private:
    [[noreturn]] void Outside(const std::string& where) const {
        throw Error("sheet " + Quoted(sheet_.Name()) + " has a cell outside the sheet (" + Quoted(where) + ")");
    }
    void Put(Cell cell) {
        cell.formulaResult = hasFormula_ && hasValue_ && cell.held == Cell::Held::Value && !cell.IsEmpty();
        if (cell.formulaResult) cell.formula = FormulaWithoutResult(formula_).text;
        own_.Count(cell.text.size() + cell.format.size() + cell.formula.size());
        sheet_.SetCell(static_cast<int>(row_) + 1, static_cast<int>(col_) + 1, cell);
    }
    void PutNumber() {
        double value = 0.0;
        if (!ParseNumber(value_, value)) return Put(HeldCell(Cell::Held::Value, value_));
        Cell cell;
        cell.kind = Cell::Kind::Number;
        cell.number = value;
        cell.format = xf_ > 0 && xf_ < xfCodes_.size() ? xfCodes_[xf_] : std::string();
        // A number shown as a date or a time is one to the user.
        if (const Cell::Held held = HeldOfFormat(cell.format); held != Cell::Held::Value)
            cell = HeldCell(held, DayNumberText(cell.number, held));
        Put(std::move(cell));
    }
    // A merged range ("C4:D5"; one cell alone is no merge), counted as a cell.
    void TakeMerge() {
        const size_t colon = ref_.find(':');
        const ss::src_address_t first = ParseA1(std::string_view(ref_).substr(0, colon));
        const ss::src_address_t last = colon == std::string::npos ? first : ParseA1(std::string_view(ref_).substr(colon + 1));
        if (first.row < 0 || last.row < first.row || last.row >= kMaxRows || first.column < 0 ||
            last.column < first.column || last.column >= kMaxCols)
            throw Error("sheet " + Quoted(sheet_.Name()) + " has a merged range outside the sheet (" + Quoted(ref_) + ")");
        own_.Count();
        sheet_.AddMerge({static_cast<int>(first.row) + 1, static_cast<int>(first.column) + 1,
                         static_cast<int>(last.row) + 1, static_cast<int>(last.column) + 1});
    }
    void TakeCell() {
        const auto textCell = [](const std::string& text) {
            const std::string decoded = DecodeXlsxEscapes(text);
            return decoded.empty() ? Cell{} : HeldCell(Cell::Held::Value, decoded);
        };
        // A formula whose stored result is empty (<v/>, as openpyxl writes
        // one it never computed) holds no number, truth value or error.
        if (hasFormula_ && hasValue_ && value_.empty() && type_ != "str" && type_ != "inlineStr") hasValue_ = false;
        // Nor can a formula of a workbook its writer left to be computed on
        // opening be trusted: its result may be a placeholder, or true.
        if (hasFormula_ && recalculate_) return Put(FormulaWithoutResult(formula_, Cell::Held::Recalculate));
        if (type_ == "s" && hasValue_) {
            size_t index = 0;
            const auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
            const std::string cell = "cell " + CellName(row_, col_) + " of sheet " + Quoted(sheet_.Name());
            if (error != std::errc() || end != value_.data() + value_.size())
                throw Error(cell + " holds " + Quoted(value_) + " where the number of a shared string belongs");
            if (index >= strings_.size())
                throw Error(cell + " refers to shared string number " + value_ + ", which the file does not hold");
            if (!strings_[index].empty()) Put(HeldCell(Cell::Held::Value, strings_[index]));
        } else if (type_ == "inlineStr") {
            Put(textCell(inline_));
        } else if (type_ == "str") {  // a text, or a formula's text result
            Put(hasValue_ || !hasFormula_ ? textCell(value_) : FormulaWithoutResult(formula_));
        } else if (type_ == "e" && hasValue_) {
            Put(HeldCell(Cell::Held::Error, value_));
        } else if ((type_.empty() || type_ == "n") && hasValue_) {
            PutNumber();
        } else if (type_ == "b" && hasValue_) {
            Put(HeldCell(Cell::Held::Boolean, value_ == "0" ? "FALSE" : "TRUE"));
        } else if (type_ == "d" && hasValue_) {
            Put(HeldCell(Cell::Held::Date, value_));
        } else if (hasFormula_) {
            Put(FormulaWithoutResult(formula_));
        }
    }

    OwnRead& own_;
    Sheet& sheet_;
    const std::vector<std::string>& strings_;
    const std::vector<std::string>& xfCodes_;
    std::string r_, t_, s_, ref_, type_, formula_, value_, inline_;
    size_t xf_ = 0;
    bool recalculate_ = false;
    std::string* into_ = nullptr;
    std::int64_t row_ = -1, col_ = -1;
    bool hasFormula_ = false, hasValue_ = false, inInline_ = false, inPhonetic_ = false;
};

// A part's path from a target relative to the folder `base` ("xl/"), or
// absolute ("/xl/..."); ".." steps up.
std::string PartPath(const std::string& base, const std::string& target) {
    std::string path = target.rfind('/', 0) == 0 ? target.substr(1) : base + target;
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

}  // namespace

// An xlsx file, read with orcus's zip and SAX parsers: the package's
// relationships are followed as the package rules say (a target absolute
// from the package root, or relative to the folder of the part that names
// it), the shared strings and number formats read once, then each sheet in
// the workbook's order.
Workbook ReadXlsx(const ZipPackage& zip, ParseProgress& progress) {
    OwnRead own;
    std::string xml;
    const auto read = [&](const std::string& name) { return zip.Read(name, xml); };
    const auto endsWith = [](const std::string& text, std::string_view tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    Relationships root;
    if (read("_rels/.rels")) ParseXml(xml, "_rels/.rels", root);
    std::string workbookPath = "xl/workbook.xml";
    for (const auto& [id, relation] : root.byId)
        if (endsWith(relation.type, "/officeDocument")) workbookPath = PartPath("", relation.target);
    const size_t slash = workbookPath.rfind('/');
    const std::string base = slash == std::string::npos ? std::string() : workbookPath.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? workbookPath : workbookPath.substr(slash + 1);
    Relationships relations;
    if (read(base + "_rels/" + file + ".rels")) ParseXml(xml, base + "_rels/" + file + ".rels", relations);
    SheetIds sheets;
    if (!read(workbookPath)) throw Error("it holds no workbook part");
    ParseXml(xml, workbookPath, sheets);
    std::vector<std::string> strings, xfCodes;
    for (const auto& [id, relation] : relations.byId) {
        if (endsWith(relation.type, "/sharedStrings") && read(PartPath(base, relation.target))) {
            SharedStringTable table;
            ParseXml(xml, PartPath(base, relation.target), table);
            strings = std::move(table.strings);
        } else if (endsWith(relation.type, "/styles") && read(PartPath(base, relation.target))) {
            StylesTable table;
            ParseXml(xml, PartPath(base, relation.target), table);
            xfCodes = table.XfCodes();
        }
    }
    Workbook book;
    for (size_t i = 0; i < sheets.ids.size(); ++i) {
        Sheet& sheet = book.AddSheet(sheets.names[i]);
        const auto relation = relations.byId.find(sheets.ids[i]);
        if (relation == relations.byId.end() || !endsWith(relation->second.type, "/worksheet") ||
            !read(PartPath(base, relation->second.target)))
            continue;
        ++progress.sheetParts;
        XlsxSheetScan scan(own, sheet, strings, xfCodes, sheets.recalculate);
        ParseXml(xml, PartPath(base, relation->second.target), scan);
    }
    return book;
}

}  // namespace workbook::parse
