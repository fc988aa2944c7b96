// The XML of a workbook's parts: the check every part passes before orcus's
// parser sees it (expat), the decoding of character data, and the tag
// reader of the ods scans.
#pragma once

#include "platform/workbook/WorkbookLimits.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace workbook::parse {

// The text of XML character data: the five named entities and numeric
// character references decoded.
std::string DecodeXmlText(std::string_view text);

// The part checked: well-formed XML 1.0 in UTF-8 without a document type,
// nesting elements at most kMaxXmlDepth deep; else Error naming the part.
inline constexpr int kMaxXmlDepth = static_cast<int>(Most(Limit::Depth));  // a spreadsheet's parts nest some ten deep
void CheckXml(std::string_view xml, const std::string& part);

// One tag of an XML part, read from its '<' for the scans below: whether it
// closes or is empty, its qualified name, and each attribute with its raw
// value (quoted values may hold '>'). Returns false where an attribute breaks
// off (no '=' or no quotes); `end` is then where it starts, otherwise the
// tag's '>' (or the part's end).
struct XmlTag {
    bool closing = false;
    bool empty = false;
    std::string_view name;
    size_t end = 0;
};

template <class OnAttribute>
bool ReadXmlTag(std::string_view xml, size_t pos, XmlTag& tag, OnAttribute&& onAttribute) {
    tag.closing = pos + 1 < xml.size() && xml[pos + 1] == '/';
    tag.empty = false;
    size_t at = pos + (tag.closing ? 2 : 1);
    size_t nameEnd = at;
    while (nameEnd < xml.size() && !std::isspace(static_cast<unsigned char>(xml[nameEnd])) && xml[nameEnd] != '>' &&
           xml[nameEnd] != '/')
        ++nameEnd;
    tag.name = xml.substr(at, nameEnd - at);
    at = nameEnd;
    while (at < xml.size() && xml[at] != '>') {
        if (xml[at] == '/') { tag.empty = true; ++at; continue; }
        if (std::isspace(static_cast<unsigned char>(xml[at]))) { ++at; continue; }
        tag.end = at;
        const size_t eq = xml.find('=', at);
        if (eq == std::string_view::npos) return false;
        const size_t open = xml.find_first_of("\"'", eq);
        if (open == std::string_view::npos) return false;
        const size_t close = xml.find(xml[open], open + 1);
        if (close == std::string_view::npos) return false;
        onAttribute(xml.substr(at, eq - at), xml.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    tag.end = at;
    return true;
}

}  // namespace workbook::parse
