#pragma once
// How many bytes a piece of code reads from files: the kernel's count of the
// bytes the process's reads returned (rchar of /proc/self/io). A reader that
// refuses a file on its first bytes reads a few kilobytes of it, not all.

#include <cstdint>
#include <fstream>
#include <string>

namespace trelvatest {

// The bytes the process has read so far (0 when the system does not say).
inline std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::uint64_t value = 0;
  while (io >> field >> value)
    if (field == "rchar:") return value;
  return 0;
}

// Runs fn and returns the bytes it read.
template <class Fn>
std::uint64_t BytesRead(Fn&& fn) {
  const std::uint64_t before = BytesReadSoFar();
  fn();
  return BytesReadSoFar() - before;
}

}  // namespace trelvatest
