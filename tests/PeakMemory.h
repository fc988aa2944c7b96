#pragma once
// How far a piece of code raises the peak resident memory of the test
// process: the kernel's high-water mark (VmHWM) is reset first, so earlier
// tests do not hide what the code under test takes.

#include <fstream>
#include <string>

namespace trelvatest {

// A "VmRSS:"-style field of /proc/self/status in KiB (0 when missing).
inline long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size(), field) == 0) return std::stol(line.substr(field.size()));
  }
  return 0;
}

// Runs fn and returns the rise of the peak resident memory over the memory
// resident before, in MiB. Without a resettable mark the rise of the mark
// itself is returned (which may understate, never overstate).
template <class Fn>
double PeakRiseMiB(Fn&& fn) {
  bool reset = false;
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    reset = static_cast<bool>(clear);
  }
  const long before = reset ? StatusKiB("VmRSS:") : StatusKiB("VmHWM:");
  fn();
  return static_cast<double>(StatusKiB("VmHWM:") - before) / 1024.0;
}

}  // namespace trelvatest
