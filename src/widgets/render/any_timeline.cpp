/*
 * Picks the provider for a widget's kind and turns its typed result into one common form, so
 * callers need not know which display they hold. A pin is passed on for the two pin kinds and
 * ignored for Alarms.
 */
#include "widgets/render/any_timeline.hpp"

namespace calderix::widgets::render {

namespace {

template <class D>
AnyTimeline erase(const Timeline<D>& t) {
  AnyTimeline out;
  // The order of the entries is kept, since the host picks them by index.
  for (const auto& e : t.entries) out.entries.push_back({e.date, e.display});
  out.reload_at = t.reload_at;
  return out;
}

}  // namespace

AnyTimeline any_timeline(const SnapshotStore& store, WidgetKind kind, const std::optional<std::string>& pin, Millis now) {
  switch (kind) {
    case WidgetKind::Alarms: return erase(AlarmsProvider{store, {}}.timeline(now));
    case WidgetKind::Alarm: return erase(AlarmPinProvider{store, {}}.timeline(pin, now));
    case WidgetKind::Metric: return erase(MetricProvider{store, {}}.timeline(pin, now));
  }
  // Reached only by a value outside the three kinds.
  return {};
}

AnyDisplay gallery_display(const SnapshotStore& store, WidgetKind kind, const std::optional<std::string>& pin, Millis now) {
  switch (kind) {
    case WidgetKind::Alarms: return AlarmsProvider{store, {}}.snapshot(now, true).display;
    case WidgetKind::Alarm: return AlarmPinProvider{store, {}}.snapshot(pin, now, true).display;
    case WidgetKind::Metric: return MetricProvider{store, {}}.snapshot(pin, now, true).display;
  }
  return AlarmsDisplay{};
}

}  // namespace calderix::widgets::render
