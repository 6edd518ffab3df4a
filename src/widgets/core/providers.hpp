// The widgets' timelines: a placeholder (no file read), a snapshot for one moment (the gallery
// passes the preview flag and, with no usable data, gets the preview display) and a timeline of
// 5 entries 60 s apart, each derived at its own date from one read, with a new timeline asked for
// 300 s after the request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "widgets/core/displays.hpp"
#include "widgets/core/snapshot_store.hpp"

namespace calderix::widgets {

template <class D>
struct Entry {
  Millis date = 0;
  D display;
};

template <class D>
struct Timeline {
  std::vector<Entry<D>> entries;
  Millis reload_at = 0;
};

struct TimelineTimes {
  int entries = 5;
  Millis spacing_ms = 60'000;
  Millis reload_after_ms = 300'000;
};

// Where a shown timeline stands at `now`: the entry to show (the last whose date has come, the
// first before any), whether a new timeline is due (at or after its reload date), and when to
// look again (the next entry's date, else the reload date).
struct TimelineStep {
  std::size_t index = 0;
  bool reload = false;
  Millis wake_at = 0;
  bool operator==(const TimelineStep&) const = default;
};
TimelineStep timeline_step(const std::vector<Millis>& dates, Millis reload_at, Millis now);

// The gallery's sample data, made once per process at its first use (with that moment's `now`).
const AlarmsDisplay& alarms_preview(Millis now);
const AlarmPinDisplay& alarm_pin_preview(Millis now);
const MetricDisplay& metric_preview(Millis now);

struct AlarmsProvider {
  SnapshotStore store;
  TimelineTimes times;

  Entry<AlarmsDisplay> placeholder(Millis now) const;
  Entry<AlarmsDisplay> snapshot(Millis now, bool preview) const;
  Timeline<AlarmsDisplay> timeline(Millis now) const;
};

struct AlarmPinProvider {
  SnapshotStore store;
  TimelineTimes times;

  Entry<AlarmPinDisplay> placeholder(Millis now) const;
  Entry<AlarmPinDisplay> snapshot(const std::optional<std::string>& pin_id, Millis now, bool preview) const;
  Timeline<AlarmPinDisplay> timeline(const std::optional<std::string>& pin_id, Millis now) const;
};

struct MetricProvider {
  SnapshotStore store;
  TimelineTimes times;

  Entry<MetricDisplay> placeholder(Millis now) const;
  Entry<MetricDisplay> snapshot(const std::optional<std::string>& pin_id, Millis now, bool preview) const;
  Timeline<MetricDisplay> timeline(const std::optional<std::string>& pin_id, Millis now) const;
};

}  // namespace calderix::widgets
