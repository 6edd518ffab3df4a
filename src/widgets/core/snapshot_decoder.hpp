// Strict decoding of the snapshot files: one JSON object; required keys present, non-null and of
// their type; optional keys missing or null read as no value; unknown keys ignored; a whole number
// within 64 bits for integer fields (a fraction or an exponent is refused); a repeated key, or one
// bad element anywhere, fails the whole file. Nothing is trimmed, sorted or defaulted.
#pragma once

#include <optional>
#include <string_view>

#include "widgets/core/records.hpp"

namespace calderix::widgets {

std::optional<AlarmsSnapshot> decode_alarms(std::string_view bytes);
std::optional<AlarmPinsSnapshot> decode_alarm_pins(std::string_view bytes);
std::optional<MetricPinsSnapshot> decode_metric_pins(std::string_view bytes);

}  // namespace calderix::widgets
