// Fetching the data of the widget pins of one profile and region: one client, one paged
// DescribeAlarms for the pinned alarms (none without alarm pins) and one paged GetMetricData
// for every pinned metric and alarm metric, whatever the number of pins. It never fails as a
// whole: each failure becomes the outcome of the pins it concerns.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "aws/loaders.hpp"
#include "cloudwatch/widget_pin_data.hpp"
#include "core/runtime.hpp"

namespace calderix::cloudwatch {

// One (pin id, outcome) pair for every pin of the group, in the group's order.
Task<std::vector<std::pair<std::string, PinData>>> fetch_widget_pin_data(std::string profile, std::string region,
                                                                         std::vector<Pin> pins, std::int64_t now_ms,
                                                                         aws::ConfigLoader base);

}  // namespace calderix::cloudwatch
