// The records of the alarm watch: its configuration as the Alarms page sends it, and the status
// of each watched profile and region after a pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"

namespace calderix::cloudwatch {

// One watched profile and region; equal targets share the watcher's memory.
struct WatchTarget {
  std::string profile;
  std::string region;                       // empty: the profile's default region
  std::vector<std::string> alarm_names;     // empty: every alarm
  std::vector<std::string> excluded_names;  // never reported
  bool operator==(const WatchTarget&) const = default;
  auto operator<=>(const WatchTarget&) const = default;
};

struct AlarmWatchConfig {
  std::vector<WatchTarget> targets;
  std::uint64_t interval_seconds = 0;
};

struct FiringAlarm {
  std::string name;
  std::string reason;
  std::optional<std::int64_t> updated_ms;
  bool operator==(const FiringAlarm&) const = default;
};

struct AlarmWatchTargetStatus {
  std::string profile;
  std::string region;
  std::vector<FiringAlarm> alarms;
  std::optional<std::string> error;
  bool auth_expired = false;
  std::int64_t checked_ms = 0;
};

// The alarm a notification leads to: the payload of "alarm-open".
struct AlarmRef {
  std::string profile;
  std::string region;
  std::string name;
};

}  // namespace calderix::cloudwatch

CALDERIX_RECORD(calderix::cloudwatch::WatchTarget, "WatchTarget", false, required("profile", &A::profile),
                defaulted("region", &A::region), defaulted("alarmNames", &A::alarm_names),
                defaulted("excludedNames", &A::excluded_names));
CALDERIX_RECORD(calderix::cloudwatch::AlarmWatchConfig, "AlarmWatchConfig", false,
                required("targets", &A::targets), required("intervalSeconds", &A::interval_seconds));
CALDERIX_RECORD(calderix::cloudwatch::FiringAlarm, "FiringAlarm", false, required("name", &A::name),
                required("reason", &A::reason), optional("updatedMs", &A::updated_ms));
CALDERIX_RECORD(calderix::cloudwatch::AlarmWatchTargetStatus, "AlarmWatchTargetStatus", false,
                required("profile", &A::profile), required("region", &A::region), required("alarms", &A::alarms),
                optional("error", &A::error), required("authExpired", &A::auth_expired),
                required("checkedMs", &A::checked_ms));
CALDERIX_RECORD(calderix::cloudwatch::AlarmRef, "AlarmRef", false, required("profile", &A::profile),
                required("region", &A::region), required("name", &A::name));
