// Peak resident memory and CPU time of this process, for the benchmarks that report them.
#pragma once

#include <sys/resource.h>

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

// User and system seconds of this process so far, every thread.
inline double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace calderix::bench
