/*
 * Turns a snapshot, a moment and, for pins, a configured id into the one case a widget shows. Both
 * pin widgets go through the pin_display template, while alarms have their own path; each stops at
 * the first case that applies and fills the details only for the last, good one. Staleness is
 * judged against the date passed in, not a clock, so one snapshot can be evaluated for future
 * moments too.
 */
#include "widgets/core/displays.hpp"

#include <algorithm>

#include "widgets/core/links.hpp"
#include "widgets/core/pin_queries.hpp"
#include "widgets/core/saturating.hpp"

namespace calderix::widgets {

namespace {

template <class Pin>
PinDisplay<Pin> pin_display(const std::optional<PinsSnapshot<Pin>>& snapshot, const std::optional<std::string>& pin_id,
                            Millis date) {
  using D = PinDisplay<Pin>;
  D d;
  // This test comes before the id is looked at: with an empty pin list even a configured id gives
  // NotPinned, not Removed, and Choose appears only when there is a pin to choose.
  if (!snapshot || snapshot->schemaVersion > kSchemaVersion || snapshot->pins.empty()) {
    d.kind = D::Case::NotPinned;
    return d;
  }
  if (!pin_id) {
    d.kind = D::Case::Choose;
    return d;
  }
  for (const auto& pin : snapshot->pins) {
    if (same_pin_id(pin.id, *pin_id)) {
      d.kind = D::Case::Pinned;
      d.pinned.pin = pin;
      d.pinned.updated = snapshot->updatedMs;
      d.pinned.stale = is_stale(snapshot->updatedMs, date, pins_stale_limit_seconds(snapshot->intervalSeconds));
      return d;
    }
  }
  d.kind = D::Case::Removed;
  return d;
}

}  // namespace

// An interval of 30 s gives max(120, 90) = 120 s; one of 60 s gives 180 s.
std::int64_t alarms_stale_limit_seconds(std::int64_t interval_seconds) {
  return std::max<std::int64_t>(120, sat_mul(3, interval_seconds));
}

// The floor decides up to an interval of 200 s: 60 s gives 600 s, 300 s gives 900 s.
std::int64_t pins_stale_limit_seconds(std::int64_t interval_seconds) {
  return std::max<std::int64_t>(600, sat_mul(3, interval_seconds));
}

// The times are milliseconds and the limit is seconds, hence the factor 1000. With a limit of 120
// s, a gap of 120000 is still fresh and 120001 is stale. An update time later than the date gives
// a negative gap, which is fresh for these limits.
bool is_stale(Millis updated, Millis date, std::int64_t limit_seconds) {
  return sat_sub(date, updated) > sat_mul(limit_seconds, 1000);
}

AlarmsDisplay alarms_display(const std::optional<AlarmsSnapshot>& snapshot, Millis date) {
  AlarmsDisplay d;
  if (!snapshot || snapshot->schemaVersion > kSchemaVersion) {
    d.kind = AlarmsDisplay::Case::Unavailable;
    return d;
  }
  if (snapshot->state != "watching") {
    d.kind = AlarmsDisplay::Case::NotWatching;
    return d;
  }
  d.kind = AlarmsDisplay::Case::Watching;
  auto& w = d.watching;
  w.firing = snapshot->firing;
  w.watched = static_cast<std::int64_t>(snapshot->targets.size());
  // Paused targets stay included in the watched count above.
  w.paused = std::count_if(snapshot->targets.begin(), snapshot->targets.end(),
                           [](const AlarmsTarget& t) { return t.authExpired; });
  w.updated = snapshot->updatedMs;
  w.stale = is_stale(snapshot->updatedMs, date, alarms_stale_limit_seconds(snapshot->intervalSeconds));
  w.alarms = snapshot->topAlarms;
  return d;
}

AlarmPinDisplay alarm_pin_display(const std::optional<AlarmPinsSnapshot>& snapshot,
                                  const std::optional<std::string>& pin_id, Millis date) {
  return pin_display(snapshot, pin_id, date);
}

MetricDisplay metric_display(const std::optional<MetricPinsSnapshot>& snapshot, const std::optional<std::string>& pin_id,
                             Millis date) {
  return pin_display(snapshot, pin_id, date);
}

std::string_view case_name(const AlarmsDisplay& display) {
  switch (display.kind) {
    case AlarmsDisplay::Case::Watching: return "watching";
    case AlarmsDisplay::Case::Unavailable: return "unavailable";
    case AlarmsDisplay::Case::NotWatching: return "notWatching";
  }
  return "unavailable";
}

std::string link_for(const AlarmsDisplay&) { return std::string(kAlarmsLink); }

std::string link_for(const AlarmPinDisplay& display) {
  if (display.kind != AlarmPinDisplay::Case::Pinned) return std::string(kAlarmsLink);
  const auto& pin = display.pinned.pin;
  return alarm_link(pin.alarmName, pin.profile, pin.region);
}

std::optional<std::string> link_for(const MetricDisplay& display) {
  if (display.kind != MetricDisplay::Case::Pinned) return std::nullopt;
  return metric_link(display.pinned.pin.id);
}

}  // namespace calderix::widgets
