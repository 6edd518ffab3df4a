// The chart points a widget pin keeps of what GetMetricData answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cloudwatch/metric_records.hpp"

namespace calderix::cloudwatch {

// The longest run of points a pin keeps.
constexpr std::size_t kMaxPinPoints = 240;

// How far back a pin's chart reaches: 60 periods, but 3 to 24 hours.
std::int64_t pin_window_ms(std::int64_t period_seconds);

// Oldest first (stable), one point per time (the first), none older than the pin's window
// before now, at most the newest 240.
std::vector<SnapshotPoint> normalize_pin_points(std::vector<SnapshotPoint> points, std::int64_t period_seconds,
                                                std::int64_t now_ms);

}  // namespace calderix::cloudwatch
