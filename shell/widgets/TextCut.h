// Cutting a text to a length, never in the middle of a character: a Japanese text or a
// character outside the basic plane is never split.
#pragma once

#include <QString>

namespace widgets {

// The first `count` characters (code points).
QString FirstCharacters(const QString& text, int count);

// The longest head of the text that fits in `units` bytes of the program's double-byte
// code page: ASCII, the Latin-1 letters and half-width katakana take one byte, every other
// character (kanji, kana, full-width forms, a character outside the basic plane) two. A
// character that does not fit whole is left out.
QString FirstAnsiUnits(const QString& text, int units);

}  // namespace widgets
