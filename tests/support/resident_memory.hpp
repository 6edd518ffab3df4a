// The test process's resident memory and threads, for tests that bound what a burst leaves behind.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace calderix::testing {

// A number from /proc/self/status ("VmRSS:", "Threads:"); 0 when it is not there.
inline std::uint64_t process_status(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoull(line.substr(field.size()));
  }
  return 0;
}

inline std::uint64_t resident_bytes() { return process_status("VmRSS:") * 1024; }
inline std::uint64_t thread_count() { return process_status("Threads:"); }

}  // namespace calderix::testing
