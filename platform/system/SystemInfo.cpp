#include "platform/system/SystemInfo.h"

#include <sched.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace sys {
namespace {

// The kB value of a "Name:   12345 kB" line, when the line is that field.
bool FieldValue(const std::string& line, const char* name, std::uint64_t& out) {
  const std::string prefix = std::string(name) + ":";
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t i = prefix.size();
  while (i < line.size() && line[i] == ' ') ++i;
  const char* first = line.data() + i;
  const char* last = line.data() + line.size();
  return std::from_chars(first, last, out).ec == std::errc{};
}

}  // namespace

MemoryStatus ParseMeminfo(const std::string& text) {
  MemoryStatus s;
  bool total = false, available = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    total = FieldValue(line, "MemTotal", s.totalKB) || total;
    available = FieldValue(line, "MemAvailable", s.availableKB) || available;
  }
  s.valid = total && available;
  if (!s.valid) s = MemoryStatus{};
  return s;
}

MemoryStatus GetMemoryStatus() {
  std::ifstream in("/proc/meminfo");
  std::stringstream text;
  text << in.rdbuf();
  return ParseMeminfo(text.str());
}

unsigned ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace sys
