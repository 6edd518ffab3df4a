// The one summary line a side-by-side benchmark prints for each path it compares; bench/run_all.sh
// gathers these lines from every benchmark into one table:
//
//   bench-row|<path>|<ours>|<peer>|<lead>|<ours' peak memory>|<peer's peak memory>
//
// `lead` is how many times better ours is than the peer on that row (peer time / our time, or our
// rate / the peer's rate), so above 1 means ours leads, whatever the row measures.
#pragma once

#include <cstdio>
#include <string>

namespace calderix::bench {

inline std::string mib_text(double mib) {
  if (mib < 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", mib);
  return text;
}

inline void print_row(const std::string& path, const std::string& ours, const std::string& peer, double lead,
                      const std::string& ours_peak = "", const std::string& peer_peak = "") {
  // Three decimals: a row held to a bound such as 0.2 is not passed by rounding (0.196 is not 0.20).
  std::printf("bench-row|%s|%s|%s|%.3f|%s|%s\n", path.c_str(), ours.c_str(), peer.c_str(), lead, ours_peak.c_str(),
              peer_peak.c_str());
  std::fflush(stdout);
}

// "12.3 ms", "4.56 s", "123,456 rows/s": a number and its unit for a row.
inline std::string value_text(double value, const char* unit, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

}  // namespace calderix::bench
