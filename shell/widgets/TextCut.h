// Cutting a text to a length, never in the middle of a character: a Japanese text or a
// character outside the basic plane is never split.
#pragma once

#include <QString>

namespace widgets {

// The first `count` characters (code points).
QString FirstCharacters(const QString& text, int count);

}  // namespace widgets
