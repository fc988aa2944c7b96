#include "platform/workbook/XmlParts.h"

#include "platform/system/Utf8.h"
#include "platform/workbook/Workbook.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace workbook::parse {

using text::AppendUtf8;

std::string DecodeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const size_t semi = text[pos] == '&' ? text.find(';', pos) : std::string_view::npos;
        if (semi == std::string_view::npos || semi - pos > 10) {
            out += text[pos];
            continue;
        }
        const std::string_view name = text.substr(pos + 1, semi - pos - 1);
        static const std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool done = false;
        for (const auto& [entity, c] : kNamed)
            if (name == entity) out += c, done = true;
        if (!done && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            std::uint32_t code = 0;
            const std::string digits(name.substr(hex ? 2 : 1));
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty() && code < 0x110000) {
                AppendUtf8(out, code);
                done = true;
            }
        }
        if (done) pos = semi;
        else out += text[pos];
    }
    return out;
}

// An XML part checked before orcus's parser sees it: well-formed XML 1.0 in
// UTF-8 without a document type, as expat finds it, nesting elements at
// most kMaxXmlDepth deep. orcus's parser reads past the end of a text that
// breaks off inside a tag, skips control bytes as blanks past the end,
// aborts on a short comment or on a character reference beyond U+10FFFF,
// passes a surrogate or NUL reference on as invalid UTF-8 or a NUL in a
// cell, and ends the process on a numeric reference without digits; such a
// part is refused (Error naming the part). NULs after the text are left
// out, as orcus leaves them.
void CheckXml(std::string_view xml, const std::string& part) {
    const auto damaged = [&] { return Error("its part " + Quoted(part) + " is not well-formed XML"); };
    const size_t last = xml.find_last_not_of('\0');
    if (last == std::string_view::npos) throw damaged();
    xml = xml.substr(0, last + 1);
    // The part's own encoding declaration is overridden: orcus takes its
    // bytes as UTF-8 whatever it declares.
    struct State {
        XML_Parser parser = nullptr;
        int depth = 0;
        bool tooDeep = false;
    } state;
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"),
                                                                                           XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    // A document type may declare entities that expand without bound; no
    // workbook part has one. The parse stops at its start, before any of it
    // is read.
    XML_SetStartDoctypeDeclHandler(parser.get(), [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        XML_StopParser(static_cast<State*>(data)->parser, XML_FALSE);
    });
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char*, const XML_Char**) {
            auto& state = *static_cast<State*>(data);
            if (++state.depth > kMaxXmlDepth) {
                state.tooDeep = true;
                XML_StopParser(state.parser, XML_FALSE);
            }
        },
        [](void* data, const XML_Char*) { --static_cast<State*>(data)->depth; });
    // In one piece (a part is at most kMaxPartBytes): expat scans a token
    // that spans pieces again from its start for each piece.
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK) {
        if (XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
        if (state.tooDeep)
            throw LimitError(Limit::Depth, "its part " + Quoted(part) + " " + LimitReason(Limit::Depth));
        throw damaged();
    }
}

}  // namespace workbook::parse
