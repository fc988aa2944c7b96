#pragma once
// The HBX manager's way to the user: message boxes through the application
// services of the project model.

#include <string>

namespace hbx {

// A message box with the text.
void ShowError(const std::string& text);
// The language string of `id` with its "%s" replaced by `argument` (only the
// first; the argument is never read as a format).
std::string FormatMessageId(int id, const std::string& argument);

}  // namespace hbx
