// The widget pins as the pages send them: one CloudWatch metric or alarm each, with the refresh
// interval, read from the flat JSON object whose `kind` names the pin's target; two
// configurations are equal when their pins are equal in order and their intervals match.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cloudwatch/metric_records.hpp"
#include "core/codec/describe.hpp"

namespace calderix::cloudwatch {

struct MetricPin {
  std::string id;
  std::string label;
  std::string profile;
  std::string region;
  std::string ns;
  std::string metric_name;
  std::vector<MetricDimension> dimensions;
  std::string stat;
  std::int32_t period = 0;
  bool operator==(const MetricPin&) const = default;
};

struct AlarmPin {
  std::string id;
  std::string label;
  std::string profile;
  std::string region;
  std::string alarm_name;
  bool operator==(const AlarmPin&) const = default;
};

using Pin = std::variant<MetricPin, AlarmPin>;

struct WidgetPinsConfig {
  std::vector<Pin> pins;
  std::uint64_t interval_seconds = 0;
  bool operator==(const WidgetPinsConfig&) const = default;
};

// The fields every pin has, whatever its kind.
const std::string& pin_id(const Pin& pin);
const std::string& pin_label(const Pin& pin);
const std::string& pin_profile(const Pin& pin);
const std::string& pin_region(const Pin& pin);

}  // namespace calderix::cloudwatch

CALDERIX_RECORD(calderix::cloudwatch::MetricPin, "Pin::Metric", false, required("id", &A::id),
                defaulted("label", &A::label), required("profile", &A::profile), required("region", &A::region),
                required("namespace", &A::ns), required("metricName", &A::metric_name),
                defaulted("dimensions", &A::dimensions), required("stat", &A::stat), required("period", &A::period));
CALDERIX_RECORD(calderix::cloudwatch::AlarmPin, "Pin::Alarm", false, required("id", &A::id),
                defaulted("label", &A::label), required("profile", &A::profile), required("region", &A::region),
                required("alarmName", &A::alarm_name));

template <>
struct calderix::codec::Union<calderix::cloudwatch::Pin> {
  static constexpr std::string_view name = "Pin";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 2> variants = {"metric", "alarm"};
};

CALDERIX_RECORD(calderix::cloudwatch::WidgetPinsConfig, "WidgetPinsConfig", false, required("pins", &A::pins),
                required("intervalSeconds", &A::interval_seconds));
