/*
 * Combines the configured pins with one refresh's outcomes into the two snapshot files' contents
 * and a status list. Each pin's good outcome goes into the cache first and the entry is then drawn
 * from the cache, which is how older data survives a failed refresh. The cache belongs to the
 * caller and must be passed again on the next refresh for that to work.
 */
#include "cloudwatch/widget_pin_data.hpp"

#include "aws/error_text.hpp"
#include "cloudwatch/alarms_snapshot.hpp"
#include "cloudwatch/cloudwatch_texts.hpp"

namespace calderix::cloudwatch {

namespace {

// Takes the final element, so the points must already be ordered oldest first.
std::optional<SnapshotPoint> last_point(const std::vector<SnapshotPoint>& points) {
  if (points.empty()) return std::nullopt;
  return points.back();
}

MetricPinEntry metric_entry(const MetricPin& pin, const PinData* shown) {
  MetricPinEntry e;
  e.id = pin.id;
  e.label = pin.label.empty() ? pin.metric_name : pin.label;
  e.profile = pin.profile;
  e.region = pin.region;
  e.ns = pin.ns;
  e.metric_name = pin.metric_name;
  e.dimensions = pin.dimensions;
  e.stat = pin.stat;
  e.period_seconds = pin.period;
  e.unit = percent_unit(pin.metric_name);
  // Null data, or data of the other kind, leaves the points empty; the entry still carries the
  // pin's own settings.
  if (const auto* data = shown ? std::get_if<PinMetricData>(shown) : nullptr) e.points = data->points;
  e.latest = last_point(e.points);
  return e;
}

AlarmPinEntry alarm_entry(const AlarmPin& pin, const PinData* shown) {
  AlarmPinEntry e;
  e.id = pin.id;
  e.label = pin.label.empty() ? pin.alarm_name : pin.label;
  e.profile = pin.profile;
  e.region = pin.region;
  e.alarm_name = pin.alarm_name;
  if (const auto* data = shown ? std::get_if<PinAlarmData>(shown) : nullptr) {
    const AlarmSummary& a = data->alarm;
    e.state = a.state;
    e.reason = summarize_alarm_reason(a.reason);
    e.state_updated_ms = a.updated_ms;
    e.threshold = a.threshold;
    e.comparison = a.comparison;
    // The alarm's own unit wins, then a guess from the metric name; an alarm with neither gets
    // none.
    e.unit = a.unit ? a.unit : a.metric_name ? percent_unit(*a.metric_name) : std::nullopt;
    e.metric_name = a.metric_name;
    e.period_seconds = a.period;
    e.points = data->points;
  }
  e.latest = last_point(e.points);
  return e;
}

}  // namespace

// The match is case-sensitive: "CPUUtilization" gives "Percent", but "disk_used_percent" gives
// none.
std::optional<std::string> percent_unit(std::string_view metric_name) {
  if (metric_name.ends_with("Utilization") || metric_name.find("Percent") != std::string_view::npos) {
    return std::string("Percent");
  }
  return std::nullopt;
}

PinSnapshots build_pin_snapshots(const std::vector<Pin>& pins, const PinOutcomes& outcomes, PinDataCache& cache,
                                 std::uint64_t interval_seconds, std::int64_t now_ms) {
  PinSnapshots out;
  out.metrics.updated_ms = now_ms;
  out.metrics.interval_seconds = interval_seconds;
  out.alarms.updated_ms = now_ms;
  out.alarms.interval_seconds = interval_seconds;
  for (const Pin& pin : pins) {
    const std::string& id = pin_id(pin);
    std::optional<std::string> error;
    if (auto it = outcomes.find(id); it == outcomes.end()) {
      // Only the error is set here; data cached by an earlier refresh is still shown beside it.
      error = kNotCheckedYet;
    } else if (const auto* failure = std::get_if<PinFailure>(&it->second)) {
      error = failure->message;
    } else {
      // Reached only by good outcomes, so a failure never overwrites cached data. If a refresh
      // yields points and the next one fails, the entry has those points plus the new error.
      cache.insert_or_assign(id, it->second);
    }
    const auto shown_it = cache.find(id);
    const PinData* shown = shown_it == cache.end() ? nullptr : &shown_it->second;
    // Sign-in trouble is recognised from the error's wording, so changing those sentences can
    // change this flag.
    const bool auth_expired = error && aws::is_sign_in_text(*error);
    WidgetPinStatus status{id, error, auth_expired, now_ms, std::nullopt, std::nullopt};
    if (const auto* metric = std::get_if<MetricPin>(&pin)) {
      MetricPinEntry e = metric_entry(*metric, shown);
      e.error = error;
      e.auth_expired = auth_expired;
      // Copied before the entry is moved into the snapshot below.
      status.latest = e.latest;
      out.metrics.pins.push_back(std::move(e));
    } else {
      AlarmPinEntry e = alarm_entry(std::get<AlarmPin>(pin), shown);
      e.error = error;
      e.auth_expired = auth_expired;
      status.latest = e.latest;
      status.state = e.state;
      out.alarms.pins.push_back(std::move(e));
    }
    // Statuses keep the order of all pins together, while the two snapshots split them by kind.
    out.statuses.push_back(std::move(status));
  }
  return out;
}

}  // namespace calderix::cloudwatch
