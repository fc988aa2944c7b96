#pragma once
// Subsystem naming of the modeller, by the band library's rules (docs/naming.md):
// the wave sign marks a subsystem's field in the loss-factor table ("<plate>-F" for
// the bending field of a plate, "<cavity>-" for the acoustic field of a cavity), and
// "_L"/"_R" at the end of a base name mark left/right partners.

#include <string>

namespace hbx::naming {

std::string plateTableName(const std::string& plate);
std::string cavityTableName(const std::string& cavity);

// The name without its wave sign (unchanged when it carries none).
std::string removeWaveSign(const std::string& name);

// The left/right partner's name, or empty when the name has none.
std::string symmetricName(const std::string& name);

// Whether a text holds a character below U+0020 (tab, line break ...) or DEL:
// such a name would break the tab- and line-separated files it is written to.
bool hasControlCharacter(const std::string& text);

// Whether a text is well-formed UTF-8 (no overlong form, no surrogate, at most U+10FFFF).
bool isValidUtf8(const std::string& text);

} // namespace hbx::naming
