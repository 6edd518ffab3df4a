#include "widgets/core/value_format.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>

namespace calderix::widgets {

namespace {

// printf formatting of one double: the C library's rounding of the exact binary value and its
// "nan"/"inf" texts, never a locale's separators (the widget program keeps the "C" numeric locale).
std::string printf_double(const char* format, double value) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// The byte count of `value` bytes, or none when it is not finite or beyond signed 64 bits.
std::optional<std::int64_t> whole_bytes(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  // [-2^63, 2^63): both ends are exact doubles.
  if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(truncated);
}

std::optional<double> byte_multiplier(std::string_view unit) {
  if (unit == "Bytes") return 1.0;
  if (unit == "Kilobytes") return 1e3;
  if (unit == "Megabytes") return 1e6;
  if (unit == "Gigabytes") return 1e9;
  return std::nullopt;
}

}  // namespace

std::string compact(double value) {
  const double a = std::fabs(value);
  if (a >= 1e9) return printf_double("%.1fB", value / 1e9);
  if (a >= 1e6) return printf_double("%.1fM", value / 1e6);
  if (a >= 1e4) return printf_double("%.1fK", value / 1e3);
  if (a >= 100) return printf_double("%.0f", value);
  if (value == std::nearbyint(value)) return printf_double("%.0f", value);
  if (a >= 1) return printf_double("%.1f", value);
  return printf_double("%.2f", value);
}

std::string byte_count_text(std::int64_t bytes) {
  const bool negative = bytes < 0;
  // The magnitude as unsigned, so that the lowest value has one too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
  const std::string sign = negative ? "-" : "";
  if (magnitude < 1000) return fmt::format("{}{} {}", sign, magnitude, magnitude == 1 ? "byte" : "bytes");
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double scaled = static_cast<double>(magnitude) / 1000.0;
  std::size_t unit = 0;
  for (;;) {
    // Three significant digits at most; a value that rounds up to 1000 moves to the next unit.
    std::string digits = scaled < 100 ? printf_double("%.1f", scaled) : printf_double("%.0f", scaled);
    if (std::stod(digits) >= 1000 && unit + 1 < std::size(kUnits)) {
      scaled /= 1000.0;
      ++unit;
      continue;
    }
    if (digits.size() > 2 && digits.compare(digits.size() - 2, 2, ".0") == 0) digits.resize(digits.size() - 2);
    return fmt::format("{}{} {}", sign, digits, kUnits[unit]);
  }
}

std::string format_value(double value, const std::optional<std::string>& unit) {
  if (!unit) return compact(value);
  const std::string& u = *unit;
  if (const auto multiplier = byte_multiplier(u)) {
    if (const auto bytes = whole_bytes(value * *multiplier)) return byte_count_text(*bytes);
  } else if (u == "Bytes/Second") {
    if (const auto bytes = whole_bytes(value)) return byte_count_text(*bytes) + "/s";
  } else if (u == "None" || u == "Count") {
    return compact(value);
  } else if (u == "Percent") {
    return compact(value) + "%";
  } else if (u == "Seconds") {
    return compact(value) + " s";
  } else if (u == "Milliseconds") {
    return compact(value) + " ms";
  } else if (u == "Microseconds") {
    return compact(value) + " \u00b5s";
  } else if (u == "Count/Second") {
    return compact(value) + "/s";
  }
  // Any other unit, and a byte count that is not finite or beyond 64 bits.
  return compact(value) + " " + u;
}

}  // namespace calderix::widgets
