#pragma once
// Input-power files: tab-separated text, one row per band, watts per subsystem
// (servers/hbx/FORMAT.md). Errors name the file and the line.

#include "servers/hbx/SeaModel.h"

#include <string>

namespace hbx {

// Parses an input-power file; `title` is the name used when the file has no
// "Title" line (the file's title, without directory and extension).
InputPower parseInputPower(const std::string& text, const std::string& fileName, const std::string& title);
InputPower loadInputPowerFile(const std::string& path);

std::string writeInputPower(const InputPower& power);

// The file title of a path (after the last '/' or '\', without the extension).
std::string fileTitle(const std::string& path);

} // namespace hbx
