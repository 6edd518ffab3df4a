// The checks that accept or refuse a widget pin configuration before anything changes, and the
// GetMetricData query of one pinned metric (the metric data command's own checks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloudwatch/widget_pin_records.hpp"
#include "core/json/json.hpp"

namespace calderix::cloudwatch {

constexpr std::size_t kMaxWidgetPins = 50;

// The sentence that refuses the configuration, or none when it is accepted.
std::optional<std::string> check_widget_pins_config(const WidgetPinsConfig& config);

// The GetMetricData query of one pinned metric (the metric data command's checks, read at one
// minute or the pin's longer period); throws UserError with the refusing sentence.
Json pin_metric_query(const std::string& id, const std::string& ns, const std::string& metric_name,
                      const std::vector<MetricDimension>& dimensions, const std::string& stat, std::int32_t period);

}  // namespace calderix::cloudwatch
