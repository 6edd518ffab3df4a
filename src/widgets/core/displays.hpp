// What each widget shows at one moment, derived from one snapshot (or none) and, for the pin
// widgets, the configured pin id: the display cases, the staleness rules and the links.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/core/records.hpp"

namespace calderix::widgets {

struct AlarmsWatching {
  std::int64_t firing = 0;
  std::int64_t watched = 0;
  std::int64_t paused = 0;
  Millis updated = 0;
  bool stale = false;
  std::vector<AlarmsAlarm> alarms;
  bool operator==(const AlarmsWatching&) const = default;
};

struct AlarmsDisplay {
  enum class Case { Watching, Unavailable, NotWatching };
  Case kind = Case::Unavailable;
  AlarmsWatching watching;  // Watching only
  bool operator==(const AlarmsDisplay&) const = default;
};

template <class Pin>
struct Pinned {
  Pin pin;
  Millis updated = 0;
  bool stale = false;
  bool operator==(const Pinned&) const = default;

  // Grey: the sign-in expired, the last refresh failed (an empty error counts) or the data is old.
  bool has_problem() const { return pin.authExpired || pin.error.has_value() || stale; }
};

template <class Pin>
struct PinDisplay {
  enum class Case { Pinned, NotPinned, Choose, Removed };
  Case kind = Case::NotPinned;
  Pinned<Pin> pinned;  // Pinned only
  bool operator==(const PinDisplay&) const = default;
};

using AlarmPinDisplay = PinDisplay<AlarmPin>;
using MetricDisplay = PinDisplay<MetricPin>;

// The alarms snapshot is old past max(120 s, 3 × its interval).
std::int64_t alarms_stale_limit_seconds(std::int64_t interval_seconds);
// A pins snapshot is old past max(600 s, 3 × its interval).
std::int64_t pins_stale_limit_seconds(std::int64_t interval_seconds);
// `date` lies strictly more than `limit_seconds` after `updated`.
bool is_stale(Millis updated, Millis date, std::int64_t limit_seconds);

AlarmsDisplay alarms_display(const std::optional<AlarmsSnapshot>& snapshot, Millis date);
AlarmPinDisplay alarm_pin_display(const std::optional<AlarmPinsSnapshot>& snapshot,
                                  const std::optional<std::string>& pin_id, Millis date);
MetricDisplay metric_display(const std::optional<MetricPinsSnapshot>& snapshot,
                             const std::optional<std::string>& pin_id, Millis date);

// The display's case as its name: "watching", "unavailable", "notWatching"; "pinned",
// "notPinned", "choose", "removed".
std::string_view case_name(const AlarmsDisplay& display);
template <class Pin>
std::string_view case_name(const PinDisplay<Pin>& display) {
  switch (display.kind) {
    case PinDisplay<Pin>::Case::Pinned: return "pinned";
    case PinDisplay<Pin>::Case::NotPinned: return "notPinned";
    case PinDisplay<Pin>::Case::Choose: return "choose";
    case PinDisplay<Pin>::Case::Removed: return "removed";
  }
  return "notPinned";
}

// The link a click opens; the metric widget has none unless it shows a pin.
std::string link_for(const AlarmsDisplay& display);
std::string link_for(const AlarmPinDisplay& display);
std::optional<std::string> link_for(const MetricDisplay& display);

}  // namespace calderix::widgets
