#include "servers/hbx/Naming.h"

#include <array>
#include <cctype>
#include <utility>

namespace hbx::naming {

namespace {
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

std::string plateTableName(const std::string& plate) { return plate + kPlateWaveSign; }
std::string cavityTableName(const std::string& cavity) { return cavity + kCavityWaveSign; }

std::string removeWaveSign(const std::string& name) {
  if (endsWith(name, kPlateWaveSign) || endsWith(name, kBeamWaveSign))
    return name.substr(0, name.size() - 2);
  if (endsWith(name, kCavityWaveSign))
    return name.substr(0, name.size() - 1);
  return name;
}

int waveType(const std::string& name) {
  if (endsWith(name, kPlateWaveSign))
    return 2;
  if (endsWith(name, kBeamWaveSign))
    return 1;
  if (endsWith(name, kCavityWaveSign))
    return 2;
  return 0;
}

std::string symmetricName(const std::string& name) {
  // Whole-word side marks; the first one found is swapped.
  static const std::array<std::pair<const char*, const char*>, 4> marks{{
      {"LH", "RH"}, {"RH", "LH"}, {"Left", "Right"}, {"Right", "Left"}}};
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (const auto& [from, to] : marks) {
    const std::string f(from);
    for (std::size_t pos = name.find(f); pos != std::string::npos; pos = name.find(f, pos + 1)) {
      const bool startOk = pos == 0 || !isWordChar(name[pos - 1]);
      const std::size_t end = pos + f.size();
      const bool endOk = end == name.size() || !isWordChar(name[end]);
      if (startOk && endOk)
        return name.substr(0, pos) + to + name.substr(end);
    }
  }
  return {};
}

} // namespace hbx::naming
