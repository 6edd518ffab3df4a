// Reading the values of CloudWatch's JSON answers: texts that may be absent, times in epoch
// seconds, and doubles that AWS writes as "NaN", "Infinity" or "-Infinity" when not finite.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json.hpp"

namespace calderix::cloudwatch {

// The text under key, or none when absent or not a text.
std::optional<std::string> text_at(const Json& object, const char* key);

// A time (epoch seconds as a number, or ISO 8601 text) in whole milliseconds, the fraction of
// a millisecond dropped; none when absent, unreadable or beyond a signed 64-bit millisecond count.
std::optional<std::int64_t> time_ms(const Json& value);

// A number, or the text forms of the non-finite doubles; none otherwise.
std::optional<double> double_of(const Json& value);

// The array under key, or an empty array.
const Json& list_at(const Json& object, const char* key);

}  // namespace calderix::cloudwatch
