// Cutting a text to a number of characters: counted in characters (code points), never in
// bytes or UTF-16 units, so that a Japanese text or a character outside the basic plane is
// never split in the middle.
#pragma once

#include <QString>

namespace widgets {

QString FirstCharacters(const QString& text, int count);

}  // namespace widgets
