#include "shell/widgets/TextCut.h"

namespace widgets {
namespace {

// UTF-16 units of the character starting at `at`.
qsizetype CharacterLength(const QString& text, qsizetype at) {
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2
                                                                                                     : 1;
}

// Bytes of one character in the double-byte code page the status lines were measured in.
int AnsiUnits(char32_t c) {
    const bool halfWidthKatakana = c >= 0xFF61 && c <= 0xFF9F;
    return c < 0x100 || halfWidthKatakana ? 1 : 2;
}

}  // namespace

QString FirstCharacters(const QString& text, int count) {
    if (count <= 0) return {};
    qsizetype units = 0;
    int characters = 0;
    while (units < text.size() && characters < count) {
        units += CharacterLength(text, units);
        ++characters;
    }
    return text.left(units);
}

QString FirstAnsiUnits(const QString& text, int units) {
    qsizetype end = 0;
    int used = 0;
    while (end < text.size()) {
        const qsizetype length = CharacterLength(text, end);
        const char32_t c = length == 2 ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1))
                                       : static_cast<char32_t>(text.at(end).unicode());
        used += AnsiUnits(c);
        if (used > units) break;
        end += length;
    }
    return text.left(end);
}

}  // namespace widgets
