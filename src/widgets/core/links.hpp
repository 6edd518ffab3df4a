// The `calderix:` links a click on a widget opens in the desktop program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calderix::widgets {

inline constexpr std::string_view kAlarmsLink = "calderix://alarms";

// Every UTF-8 byte outside A-Z a-z 0-9 "-" "." "_" "~" as "%XY".
std::string link_encode(std::string_view value);

// calderix://alarms/<name>?profile=<profile>&region=<region>
std::string alarm_link(std::string_view name, std::string_view profile, std::string_view region);

// calderix://cloudwatch/metric?pin=<id>
std::string metric_link(std::string_view pin_id);

}  // namespace calderix::widgets
