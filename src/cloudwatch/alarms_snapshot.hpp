// The contents of widgets/alarms.json: the outcome of one alarm watch pass (or of stopping the
// watch) as the widget program shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloudwatch/alarm_watch_records.hpp"
#include "core/codec/describe.hpp"

namespace calderix::cloudwatch {

struct AlarmsSnapshotTarget {
  std::string profile;
  std::string region;
  std::uint64_t firing = 0;
  bool auth_expired = false;
  bool failed = false;  // an error that is not a sign-in error
};

struct AlarmsSnapshotAlarm {
  std::string name;
  std::string profile;
  std::string region;
  std::optional<std::int64_t> updated_ms;
  std::string reason;
};

struct AlarmsSnapshot {
  std::uint32_t schema_version = 1;
  std::string state;  // "watching" or "notWatching"
  std::int64_t updated_ms = 0;
  std::uint64_t interval_seconds = 0;
  std::uint64_t firing = 0;
  std::vector<AlarmsSnapshotTarget> targets;
  std::vector<AlarmsSnapshotAlarm> top_alarms;
};

// A reason as one short line: its first line trimmed, cut to 159 characters and "…" past 160.
std::string summarize_alarm_reason(std::string_view reason);

AlarmsSnapshot build_alarms_snapshot(const std::vector<AlarmWatchTargetStatus>& statuses,
                                     std::uint64_t interval_seconds, std::int64_t pass_ms);
AlarmsSnapshot not_watching_snapshot(std::int64_t now_ms);

// Writes widgets/alarms.json (never fails its caller).
void write_alarms_snapshot(const AlarmsSnapshot& snapshot);

}  // namespace calderix::cloudwatch

CALDERIX_RECORD(calderix::cloudwatch::AlarmsSnapshotTarget, "AlarmsSnapshotTarget", false,
                required("profile", &A::profile), required("region", &A::region), required("firing", &A::firing),
                required("authExpired", &A::auth_expired), required("failed", &A::failed));
CALDERIX_RECORD(calderix::cloudwatch::AlarmsSnapshotAlarm, "AlarmsSnapshotAlarm", false, required("name", &A::name),
                required("profile", &A::profile), required("region", &A::region),
                optional("updatedMs", &A::updated_ms), required("reason", &A::reason));
CALDERIX_RECORD(calderix::cloudwatch::AlarmsSnapshot, "AlarmsSnapshot", false,
                required("schemaVersion", &A::schema_version), required("state", &A::state),
                required("updatedMs", &A::updated_ms), required("intervalSeconds", &A::interval_seconds),
                required("firing", &A::firing), required("targets", &A::targets),
                required("topAlarms", &A::top_alarms));
