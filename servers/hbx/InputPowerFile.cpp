#include "servers/hbx/InputPowerFile.h"

#include "platform/system/NumberText.h"
#include "servers/hbx/Naming.h"
#include "servers/hbx/ProjectFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace hbx {

namespace {
constexpr std::size_t kMaxBytes = 16u << 20;
constexpr std::size_t kMaxColumns = 100000;
constexpr std::size_t kMaxRows = 200;

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos)
      break;
    start = tab + 1;
  }
  return out;
}

bool parseNumber(const std::string& text, double& out) {
  // A finite decimal number, spaces around it (a CR of a CR LF line too).
  constexpr text::NumberForm kCellForm{.blanks = " \r"};
  const std::optional<double> number = text::ParseNumber(text, kCellForm);
  if (!number)
    return false;
  out = *number;
  return true;
}

// A name the project keeps must be UTF-8 without control characters: the
// project file and the exports could not hold it otherwise.
void checkName(const std::string& name, const std::string& what, const std::string& fileName, int lineNo) {
  if (!naming::isValidUtf8(name))
    throw FormatError(fileName, lineNo, what + " is not UTF-8 text (save the file as UTF-8)");
  if (naming::hasControlCharacter(name))
    throw FormatError(fileName, lineNo, what + " holds a control character");
}

std::string formatNumber(double v) {
  char buf[32];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}
} // namespace

std::string fileTitle(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0)
    name.erase(dot);
  return name;
}

InputPower parseInputPower(const std::string& text, const std::string& fileName, const std::string& title) {
  if (text.size() > kMaxBytes)
    throw FormatError(fileName, 1, "the file is too large");
  InputPower power;
  power.name = title;
  power.sourceFile = fileName;
  std::vector<std::string> columns;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> cells = splitTabs(line);
    if (cells[0] == "Title") {
      if (cells.size() != 2 || cells[1].empty())
        throw FormatError(fileName, lineNo, "a \"Title\" line holds one name");
      power.name = cells[1];
      checkName(power.name, "the title", fileName, lineNo);
      continue;
    }
    if (cells[0] == "Freq.[Hz]") {
      if (!columns.empty())
        throw FormatError(fileName, lineNo, "a second header line");
      if (cells.size() < 2 || cells.size() - 1 > kMaxColumns)
        throw FormatError(fileName, lineNo, "the header names no subsystem, or too many");
      columns.assign(cells.begin() + 1, cells.end());
      for (const std::string& c : columns) {
        if (c.empty())
          throw FormatError(fileName, lineNo, "an empty subsystem name");
        checkName(c, "a subsystem name", fileName, lineNo);
        if (power.watts.count(c))
          throw FormatError(fileName, lineNo, "subsystem \"" + c + "\" is named twice");
        power.watts[c];
      }
      continue;
    }
    if (columns.empty())
      throw FormatError(fileName, lineNo, "a band row before the \"Freq.[Hz]\" header");
    if (cells.size() != columns.size() + 1)
      throw FormatError(fileName, lineNo, "the row has " + std::to_string(cells.size()) + " cells, the header " +
                                              std::to_string(columns.size() + 1));
    if (power.frequencies.size() >= kMaxRows)
      throw FormatError(fileName, lineNo, "too many bands");
    double f = 0.0;
    if (!parseNumber(cells[0], f) || !(f > 0.0) || (!power.frequencies.empty() && f <= power.frequencies.back()))
      throw FormatError(fileName, lineNo, "the band frequency must be a positive number, rising from row to row");
    power.frequencies.push_back(f);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      double w = 0.0;
      if (!parseNumber(cells[i + 1], w))
        throw FormatError(fileName, lineNo, "column \"" + columns[i] + "\": not a finite number");
      if (w < 0.0)
        throw FormatError(fileName, lineNo, "column \"" + columns[i] + "\": a power must not be negative");
      power.watts[columns[i]].push_back(w);
    }
  }
  if (columns.empty() || power.frequencies.empty())
    throw FormatError(fileName, lineNo, "no \"Freq.[Hz]\" header or no band row");
  if (power.name == title)
    checkName(title, "the name taken from the file name", fileName, 0);
  return power;
}

InputPower loadInputPowerFile(const std::string& path) {
  return parseInputPower(readRegularFile(path, kMaxBytes), path, fileTitle(path));
}

std::string writeInputPower(const InputPower& power) {
  std::string out = "# HBX input power, W per band\nTitle\t" + power.name + "\nFreq.[Hz]";
  for (const auto& [name, values] : power.watts)
    out += "\t" + name;
  out += "\n";
  for (std::size_t b = 0; b < power.frequencies.size(); ++b) {
    out += formatNumber(power.frequencies[b]);
    for (const auto& [name, values] : power.watts)
      out += "\t" + formatNumber(values[b]);
    out += "\n";
  }
  return out;
}

} // namespace hbx
