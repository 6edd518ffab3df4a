// Peak resident memory of this process, read from /proc, for the benchmarks that report it.
#pragma once

#include <fstream>
#include <string>

namespace calderix::bench {

// Peak resident memory since the start or the last reset_peak(), in MiB.
inline double peak_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace calderix::bench
