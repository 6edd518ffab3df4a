/*
 * Produces what the widgets show over time: placeholders from sample data, single snapshots, and
 * timelines of dated entries. Each provider reads its store once per request and passes the result
 * to the display functions, with build_timeline repeating that derivation for every entry date.
 * The caller supplies the current time throughout, and timeline_step tells it which entry to show
 * and when to look again.
 */
#include "widgets/core/providers.hpp"

#include <cmath>

#include "widgets/core/pin_queries.hpp"
#include "widgets/core/saturating.hpp"

namespace calderix::widgets {

namespace {

// 36 points five minutes apart, the last at `now`.
std::vector<SnapshotPoint> preview_points(Millis now, double base, double swing) {
  // The last index, 35, adds 35 × 300000 = 10500000 and so lands exactly on now. Values below zero
  // are clamped; with base 82 and swing 10 the curve stays between 67 and 97.
  std::vector<SnapshotPoint> points;
  for (int i = 0; i < 36; ++i) {
    const double v = base + swing * (std::sin(0.25 * i) + 0.5 * std::sin(i / 1.7));
    points.push_back({now - 10'500'000 + 300'000 * static_cast<Millis>(i), std::max(0.0, v)});
  }
  return points;
}

AlarmsAlarm preview_alarm(const char* name, const char* profile, const char* region) {
  return AlarmsAlarm{name, profile, region, std::nullopt, "Threshold Crossed"};
}

// With the default times and now = 0, the entries lie at 0, 60000, 120000, 180000 and 240000, and
// the reload at 300000. The last entry thus covers the final minute before a new timeline is due.
template <class D, class Derive>
Timeline<D> build_timeline(const TimelineTimes& times, Millis now, Derive derive) {
  Timeline<D> t;
  for (int i = 0; i < times.entries; ++i) {
    const Millis date = sat_add(now, sat_mul(times.spacing_ms, i));
    t.entries.push_back({date, derive(date)});
  }
  t.reload_at = sat_add(now, times.reload_after_ms);
  return t;
}

template <class Pins>
bool has_pins(const std::optional<Pins>& s) {
  return s && !s->pins.empty();
}

}  // namespace

// Expects dates in ascending order, as the scan stops at the first one still ahead. For dates 0,
// 60000 and 120000, a reload at 300000 and now = 70000, it gives index 1 and a wake at 120000.
// With no dates it gives index 0, so the caller must check for an empty list before using it.
TimelineStep timeline_step(const std::vector<Millis>& dates, Millis reload_at, Millis now) {
  TimelineStep step;
  // The reload wins over any entry: the index stays 0 and the wake time is now, meaning act at
  // once.
  if (now >= reload_at) {
    step.reload = true;
    step.wake_at = now;
    return step;
  }
  while (step.index + 1 < dates.size() && dates[step.index + 1] <= now) ++step.index;
  // Taking the smaller time keeps a reload from being slept through when the next entry lies after
  // it.
  step.wake_at = step.index + 1 < dates.size() ? std::min(dates[step.index + 1], reload_at) : reload_at;
  return step;
}

// The static is initialised by the first call only; later calls ignore their now and return the
// same object. Its update time therefore stays 40 s before that first moment, while the entry
// built around it carries the current date.
const AlarmsDisplay& alarms_preview(Millis now) {
  static const AlarmsDisplay display = [now] {
    AlarmsDisplay d;
    d.kind = AlarmsDisplay::Case::Watching;
    d.watching.firing = 4;
    d.watching.watched = 6;
    d.watching.paused = 0;
    d.watching.updated = now - 40'000;
    d.watching.stale = false;
    d.watching.alarms = {preview_alarm("api-5xx-rate-high", "prod", "us-east-1"),
                         preview_alarm("orders-queue-age", "prod", "eu-west-1"),
                         preview_alarm("ingest-lambda-errors", "shared", "us-east-1")};
    return d;
  }();
  return display;
}

const AlarmPinDisplay& alarm_pin_preview(Millis now) {
  static const AlarmPinDisplay display = [now] {
    AlarmPinDisplay d;
    d.kind = AlarmPinDisplay::Case::Pinned;
    d.pinned.updated = now - 40'000;
    auto& p = d.pinned.pin;
    p.id = p.label = p.alarmName = "orders-db-cpu-high";
    p.profile = "prod";
    p.region = "us-east-1";
    p.state = "ALARM";
    p.reason = "Threshold Crossed: 3 out of the last 3 datapoints were greater than the threshold (80.0).";
    p.stateUpdatedMs = now - 720'000;
    p.threshold = 80;
    p.comparison = "GreaterThanThreshold";
    p.unit = "Percent";
    p.metricName = "CPUUtilization";
    p.periodSeconds = 300;
    p.points = preview_points(now, 82, 10);
    // Must follow the points: it copies the last one, so the latest value agrees with the end of
    // the curve.
    p.latest = p.points.back();
    return d;
  }();
  return display;
}

const MetricDisplay& metric_preview(Millis now) {
  static const MetricDisplay display = [now] {
    MetricDisplay d;
    d.kind = MetricDisplay::Case::Pinned;
    d.pinned.updated = now - 40'000;
    auto& p = d.pinned.pin;
    p.id = p.label = "orders-db CPU";
    p.profile = "prod";
    p.region = "us-east-1";
    p.namespace_ = "AWS/RDS";
    p.metricName = "CPUUtilization";
    p.stat = "Average";
    p.periodSeconds = 300;
    p.unit = "Percent";
    p.points = preview_points(now, 42, 14);
    p.latest = p.points.back();
    return d;
  }();
  return display;
}

Entry<AlarmsDisplay> AlarmsProvider::placeholder(Millis now) const { return {now, alarms_preview(now)}; }

Entry<AlarmsDisplay> AlarmsProvider::snapshot(Millis now, bool preview) const {
  const auto s = store.load_alarms();
  // Sample data replaces only a missing snapshot, and only in preview; otherwise a missing one
  // shows as Unavailable.
  if (!s && preview) return {now, alarms_preview(now)};
  return {now, alarms_display(s, now)};
}

Timeline<AlarmsDisplay> AlarmsProvider::timeline(Millis now) const {
  const auto s = store.load_alarms();
  // One read serves all entries, yet they can differ: with data updated at now and an interval of
  // 30 s, the limit is 120 s, so the entries up to 120 s are fresh and those at 180 s and 240 s
  // are stale.
  return build_timeline<AlarmsDisplay>(times, now, [&](Millis date) { return alarms_display(s, date); });
}

Entry<AlarmPinDisplay> AlarmPinProvider::placeholder(Millis now) const { return {now, alarm_pin_preview(now)}; }

Entry<AlarmPinDisplay> AlarmPinProvider::snapshot(const std::optional<std::string>& pin_id, Millis now,
                                                  bool preview) const {
  const auto s = usable_alarm_pins(store);
  // An empty pin list also counts as no data here, unlike the alarms check, so the gallery shows
  // the sample instead of NotPinned.
  if (preview && !has_pins(s)) return {now, alarm_pin_preview(now)};
  return {now, alarm_pin_display(s, pin_id, now)};
}

Timeline<AlarmPinDisplay> AlarmPinProvider::timeline(const std::optional<std::string>& pin_id, Millis now) const {
  const auto s = usable_alarm_pins(store);
  return build_timeline<AlarmPinDisplay>(times, now, [&](Millis date) { return alarm_pin_display(s, pin_id, date); });
}

Entry<MetricDisplay> MetricProvider::placeholder(Millis now) const { return {now, metric_preview(now)}; }

Entry<MetricDisplay> MetricProvider::snapshot(const std::optional<std::string>& pin_id, Millis now, bool preview) const {
  const auto s = usable_metric_pins(store);
  // Existing pins suppress the sample even in preview; without a configured id the result is then
  // Choose.
  if (preview && !has_pins(s)) return {now, metric_preview(now)};
  return {now, metric_display(s, pin_id, now)};
}

Timeline<MetricDisplay> MetricProvider::timeline(const std::optional<std::string>& pin_id, Millis now) const {
  // The snapshot is captured by reference below, which works because build_timeline calls the
  // lambda before returning and does not keep it.
  const auto s = usable_metric_pins(store);
  return build_timeline<MetricDisplay>(times, now, [&](Millis date) { return metric_display(s, pin_id, date); });
}

}  // namespace calderix::widgets
