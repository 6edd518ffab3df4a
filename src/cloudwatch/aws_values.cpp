/*
 * Reads single values out of a JSON answer whose fields may be missing or of another type. Such a
 * field yields none, or an empty list, so callers can walk a partial answer without checking each
 * step themselves.
 */
#include "cloudwatch/aws_values.hpp"

#include <cmath>
#include <limits>

#include "core/text/time_text.hpp"

namespace calderix::cloudwatch {

std::optional<std::string> text_at(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> time_ms(const Json& value) {
  if (value.is_string()) return parse_iso8601_ms(value.get_ref<const std::string&>());
  if (value.is_number_integer()) {
    // Multiplied in floating point because the product could overflow a signed 64-bit integer,
    // which is undefined; 1700000000 s becomes 1700000000000 ms.
    const long double ms = static_cast<long double>(value.get<std::int64_t>()) * 1000.0L;
    if (ms > static_cast<long double>(std::numeric_limits<std::int64_t>::max()) ||
        ms < static_cast<long double>(std::numeric_limits<std::int64_t>::min())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(ms);
  }
  if (!value.is_number()) return std::nullopt;
  // Seconds with a fraction: read to the microsecond first, so that 0.123 held as 0.12299999
  // still gives 123 ms, then drop the part of a millisecond.
  const long double us = std::round(static_cast<long double>(value.get<double>()) * 1e6L);
  // Floor also moves times before 1970 downwards: -0.0015 s is -1500 µs and gives -2 ms.
  const long double ms = std::floor(us / 1000.0L);
  // 2^63 is exactly representable; anything at or past it does not fit.
  if (!std::isfinite(ms) || ms >= 9223372036854775808.0L || ms < -9223372036854775808.0L) return std::nullopt;
  // Only finite values in range get here, since converting any other to an integer is undefined.
  return static_cast<std::int64_t>(ms);
}

std::optional<double> double_of(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_ref<const std::string&>();
  // Only these exact spellings count; a text such as "1.5" gives none.
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

// The reference points into object or at one shared empty array, so object must outlive its use; a
// temporary must not be passed and its list kept.
const Json& list_at(const Json& object, const char* key) {
  static const Json empty = Json::array();
  if (!object.is_object()) return empty;
  auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : empty;
}

}  // namespace calderix::cloudwatch
