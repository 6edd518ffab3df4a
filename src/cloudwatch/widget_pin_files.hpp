// Writing widgets/metrics.json and widgets/alarm-pins.json compactly, keys in their order and
// absent values as null, through the widget folder's whole-file replace.
#pragma once

#include "cloudwatch/widget_pin_data.hpp"

namespace calderix::cloudwatch {

// Never fails its caller; a failure is logged once per process with the other widget files.
void write_metric_pins_snapshot(const MetricPinsSnapshot& snapshot);
void write_alarm_pins_snapshot(const AlarmPinsSnapshot& snapshot);

}  // namespace calderix::cloudwatch
