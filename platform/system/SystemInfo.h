#pragma once
// Memory status and processor count, for the admission of band workers.

#include <cstdint>
#include <string>

namespace sys {

struct MemoryStatus {
  std::uint64_t totalKB = 0;      // MemTotal
  std::uint64_t availableKB = 0;  // MemAvailable
  bool valid = false;
};

// Reads /proc/meminfo.
MemoryStatus GetMemoryStatus();
// Parses the text of /proc/meminfo (both fields must be present for `valid`).
MemoryStatus ParseMeminfo(const std::string& text);

// Processors this process may run on (sched_getaffinity); at least 1.
unsigned ProcessorCount();

}  // namespace sys
