/*
 * Turns a typed port into a checked number, or nothing, and builds the version line.
 */
#include "app/command_line.hpp"

#include "core/app_identity.hpp"

namespace calderix::cli {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // At most five digits keep the value within 99999, so it cannot overflow before the range check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string version_line() { return "calderix " + std::string(kAppVersion); }

}  // namespace calderix::cli
