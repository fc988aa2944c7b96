#include "shell/widgets/TextCut.h"

#include <QStringView>

namespace widgets {

QString FirstCharacters(const QString& text, int count) {
    if (count <= 0) return {};
    qsizetype units = 0;
    int characters = 0;
    while (units < text.size() && characters < count) {
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                  text.at(units + 1).isLowSurrogate())
                     ? 2
                     : 1;
        ++characters;
    }
    return text.left(units);
}

}  // namespace widgets
