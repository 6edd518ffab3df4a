// The in-memory form of the three snapshot files the desktop program writes for the widgets
// (alarms.json, alarm-pins.json, metrics.json). Plain values; every field is named after its key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calderix::widgets {

using Millis = std::int64_t;  // milliseconds since the Unix epoch (UTC)

struct SnapshotPoint {
  Millis t = 0;
  double v = 0;
  bool operator==(const SnapshotPoint&) const = default;
};

struct AlarmsTarget {
  std::string profile;
  std::string region;
  std::int64_t firing = 0;
  bool authExpired = false;
  bool failed = false;
  bool operator==(const AlarmsTarget&) const = default;
};

struct AlarmsAlarm {
  std::string name;
  std::string profile;
  std::string region;
  std::optional<Millis> updatedMs;
  std::string reason;
  bool operator==(const AlarmsAlarm&) const = default;

  // profile, NUL, region, NUL, name: two alarms of one place and name are the same row.
  std::string id() const;
};

struct AlarmsSnapshot {
  std::int64_t schemaVersion = 1;
  std::string state;
  Millis updatedMs = 0;
  std::int64_t intervalSeconds = 0;
  std::int64_t firing = 0;
  std::vector<AlarmsTarget> targets;
  std::vector<AlarmsAlarm> topAlarms;
  bool operator==(const AlarmsSnapshot&) const = default;
};

struct AlarmPin {
  std::string id;
  std::string label;
  std::string profile;
  std::string region;
  std::string alarmName;
  std::optional<std::string> state;
  std::string reason;
  std::optional<Millis> stateUpdatedMs;
  std::optional<double> threshold;
  std::optional<std::string> comparison;
  std::optional<std::string> unit;
  std::optional<std::string> metricName;
  std::optional<std::int64_t> periodSeconds;
  std::vector<SnapshotPoint> points;
  std::optional<SnapshotPoint> latest;
  std::optional<std::string> error;
  bool authExpired = false;
  bool operator==(const AlarmPin&) const = default;
};

struct MetricPin {
  std::string id;
  std::string label;
  std::string profile;
  std::string region;
  std::string namespace_;  // key "namespace"
  std::string metricName;
  std::string stat;
  std::int64_t periodSeconds = 0;
  std::optional<std::string> unit;
  std::vector<SnapshotPoint> points;
  std::optional<SnapshotPoint> latest;
  std::optional<std::string> error;
  bool authExpired = false;
  bool operator==(const MetricPin&) const = default;
};

template <class Pin>
struct PinsSnapshot {
  std::int64_t schemaVersion = 1;
  Millis updatedMs = 0;
  std::int64_t intervalSeconds = 0;
  std::vector<Pin> pins;
  bool operator==(const PinsSnapshot&) const = default;
};

using AlarmPinsSnapshot = PinsSnapshot<AlarmPin>;
using MetricPinsSnapshot = PinsSnapshot<MetricPin>;

// The highest format version the widgets read; a newer file counts as absent.
inline constexpr std::int64_t kSchemaVersion = 1;

}  // namespace calderix::widgets
