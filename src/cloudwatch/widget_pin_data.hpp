// What one refresh learns about one widget pin, and the three things a refresh makes of it: the
// entries of widgets/metrics.json and widgets/alarm-pins.json and the per-pin status the pages
// read. A pin whose refresh failed keeps showing the data of its last good refresh next to the
// new error.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cloudwatch/alarm_records.hpp"
#include "cloudwatch/metric_records.hpp"
#include "cloudwatch/widget_pin_records.hpp"
#include "core/codec/describe.hpp"

namespace calderix::cloudwatch {

struct PinAlarmData {
  AlarmSummary alarm;
  std::vector<SnapshotPoint> points;  // of the alarm's metric; none for composite and math alarms
};
struct PinMetricData {
  std::vector<SnapshotPoint> points;
};
struct PinFailure {
  std::string message;
};
using PinData = std::variant<PinAlarmData, PinMetricData, PinFailure>;

// The outcomes of one refresh, by pin id.
using PinOutcomes = std::map<std::string, PinData>;
// The data of each pin's last good refresh, by pin id; lives as long as one refresh task.
using PinDataCache = std::map<std::string, PinData>;

struct MetricPinEntry {
  std::string id;
  std::string label;
  std::string profile;
  std::string region;
  std::string ns;
  std::string metric_name;
  std::vector<MetricDimension> dimensions;
  std::string stat;
  std::int32_t period_seconds = 0;
  std::optional<std::string> unit;
  std::vector<SnapshotPoint> points;
  std::optional<SnapshotPoint> latest;
  std::optional<std::string> error;
  bool auth_expired = false;
};

struct AlarmPinEntry {
  std::string id;
  std::string label;
  std::string profile;
  std::string region;
  std::string alarm_name;
  std::optional<std::string> state;
  std::string reason;
  std::optional<std::int64_t> state_updated_ms;
  std::optional<double> threshold;
  std::optional<std::string> comparison;
  std::optional<std::string> unit;
  std::optional<std::string> metric_name;
  std::optional<std::int32_t> period_seconds;
  std::vector<SnapshotPoint> points;
  std::optional<SnapshotPoint> latest;
  std::optional<std::string> error;
  bool auth_expired = false;
};

template <class Entry>
struct PinsSnapshot {
  std::uint32_t schema_version = 1;
  std::int64_t updated_ms = 0;
  std::uint64_t interval_seconds = 0;
  std::vector<Entry> pins;
};
using MetricPinsSnapshot = PinsSnapshot<MetricPinEntry>;
using AlarmPinsSnapshot = PinsSnapshot<AlarmPinEntry>;

struct WidgetPinStatus {
  std::string id;
  std::optional<std::string> error;
  bool auth_expired = false;
  std::int64_t checked_ms = 0;
  std::optional<SnapshotPoint> latest;
  std::optional<std::string> state;
};

struct PinSnapshots {
  MetricPinsSnapshot metrics;
  AlarmPinsSnapshot alarms;
  std::vector<WidgetPinStatus> statuses;
};

// "Percent" for a metric whose name ends with "Utilization" or holds "Percent"; none otherwise.
std::optional<std::string> percent_unit(std::string_view metric_name);

// Builds the files' contents and the statuses in the configured order, storing each good
// outcome in the cache first; a pin without an outcome gets "Not checked yet.".
PinSnapshots build_pin_snapshots(const std::vector<Pin>& pins, const PinOutcomes& outcomes, PinDataCache& cache,
                                 std::uint64_t interval_seconds, std::int64_t now_ms);

}  // namespace calderix::cloudwatch

CALDERIX_RECORD(calderix::cloudwatch::MetricPinEntry, "MetricPinEntry", false, required("id", &A::id),
                required("label", &A::label), required("profile", &A::profile), required("region", &A::region),
                required("namespace", &A::ns), required("metricName", &A::metric_name),
                required("dimensions", &A::dimensions), required("stat", &A::stat),
                required("periodSeconds", &A::period_seconds), optional("unit", &A::unit),
                required("points", &A::points), optional("latest", &A::latest), optional("error", &A::error),
                required("authExpired", &A::auth_expired));
CALDERIX_RECORD(calderix::cloudwatch::AlarmPinEntry, "AlarmPinEntry", false, required("id", &A::id),
                required("label", &A::label), required("profile", &A::profile), required("region", &A::region),
                required("alarmName", &A::alarm_name), optional("state", &A::state), required("reason", &A::reason),
                optional("stateUpdatedMs", &A::state_updated_ms), optional("threshold", &A::threshold),
                optional("comparison", &A::comparison), optional("unit", &A::unit),
                optional("metricName", &A::metric_name), optional("periodSeconds", &A::period_seconds),
                required("points", &A::points), optional("latest", &A::latest), optional("error", &A::error),
                required("authExpired", &A::auth_expired));
CALDERIX_RECORD(calderix::cloudwatch::MetricPinsSnapshot, "MetricPinsSnapshot", false,
                required("schemaVersion", &A::schema_version), required("updatedMs", &A::updated_ms),
                required("intervalSeconds", &A::interval_seconds), required("pins", &A::pins));
CALDERIX_RECORD(calderix::cloudwatch::AlarmPinsSnapshot, "AlarmPinsSnapshot", false,
                required("schemaVersion", &A::schema_version), required("updatedMs", &A::updated_ms),
                required("intervalSeconds", &A::interval_seconds), required("pins", &A::pins));
CALDERIX_RECORD(calderix::cloudwatch::WidgetPinStatus, "WidgetPinStatus", false, required("id", &A::id),
                optional("error", &A::error), required("authExpired", &A::auth_expired),
                required("checkedMs", &A::checked_ms), optional("latest", &A::latest), optional("state", &A::state));
