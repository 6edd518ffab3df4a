/*
 * Strips the dashes and colons from the ISO 8601 text, and takes the first eight characters of the
 * result as the day.
 */
#include "aws/protocol/encoding.hpp"

#include "core/text/time_text.hpp"

namespace calderix::aws {

std::string amz_date(std::chrono::system_clock::time_point t) {
  // 2024-01-02T03:04:05Z without its separators.
  std::string out;
  for (char c : format_iso8601(t)) {
    if (c != '-' && c != ':') out.push_back(c);
  }
  return out;
}

std::string amz_day(std::chrono::system_clock::time_point t) { return amz_date(t).substr(0, 8); }

}  // namespace calderix::aws
