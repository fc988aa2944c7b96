#include "shell/widgets/TextCut.h"

namespace widgets {
namespace {

// UTF-16 units of the character starting at `at`.
qsizetype CharacterLength(const QString& text, qsizetype at) {
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2
                                                                                                     : 1;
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

}  // namespace widgets
