/*
 * Reads the pins snapshot through the store and turns its pins into choices, or resolves stored
 * ids back to them. Every PinQuery lookup starts from all(), which reads the store again, so
 * results follow the current file. Ids are matched with same_pin_id, the rule the displays use as
 * well, so chooser and widget agree on which pin an id means.
 */
#include "widgets/core/pin_queries.hpp"

#include <glib.h>

#include <memory>

namespace calderix::widgets {

namespace {

constexpr std::string_view kSeparator = " \u00b7 ";

// Validation comes first because g_utf8_normalize requires valid UTF-8. GLib allocates the result,
// so the unique_ptr releases it with g_free.
std::optional<std::string> nfc(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  std::unique_ptr<gchar, decltype(&g_free)> out(
      g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC), &g_free);
  if (!out) return std::nullopt;
  return std::string(out.get());
}

}  // namespace

std::string_view pin_type_name(PinKind kind) { return kind == PinKind::Alarm ? "Pinned alarm" : "Pinned metric"; }

// The byte comparison settles equal ids without normalising. Otherwise "é" as U+00E9 matches "e"
// followed by U+0301, since both normalise to U+00E9.
bool same_pin_id(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // A NUL inside an id would end GLib's text early: compare such ids byte for byte.
  if (a.find('\0') != std::string_view::npos || b.find('\0') != std::string_view::npos) return false;
  const auto na = nfc(a);
  const auto nb = nfc(b);
  return na && nb && *na == *nb;
}

std::optional<AlarmPinsSnapshot> usable_alarm_pins(const SnapshotStore& store) {
  auto s = store.read_alarm_pins();
  if (!s || s->schemaVersion > kSchemaVersion) return std::nullopt;
  return s;
}

std::optional<MetricPinsSnapshot> usable_metric_pins(const SnapshotStore& store) {
  auto s = store.read_metric_pins();
  if (!s || s->schemaVersion > kSchemaVersion) return std::nullopt;
  return s;
}

std::vector<PinEntity> PinQuery::all() const {
  std::vector<PinEntity> out;
  if (kind_ == PinKind::Alarm) {
    if (const auto s = usable_alarm_pins(store_)) {
      for (const auto& pin : s->pins) {
        out.push_back({pin.id, pin.label, pin.profile + std::string(kSeparator) + pin.region});
      }
    }
  } else if (const auto s = usable_metric_pins(store_)) {
    for (const auto& pin : s->pins) {
      std::string detail = pin.metricName;
      // Gives, for example, "CPUUtilization · Average · prod · us-east-1".
      for (const std::string* part : {&pin.stat, &pin.profile, &pin.region}) {
        detail += kSeparator;
        detail += *part;
      }
      out.push_back({pin.id, pin.label, std::move(detail)});
    }
  }
  return out;
}

// Returns one entity per requested id in the order given, repeats included. An id without a pin
// keeps its place and its own text under the removed title, so callers can match results to
// requests by index.
std::vector<PinEntity> PinQuery::entities(const std::vector<std::string>& ids) const {
  const auto list = all();
  std::vector<PinEntity> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    const PinEntity* found = nullptr;
    for (const auto& entity : list) {
      if (same_pin_id(entity.id, id)) {
        found = &entity;
        break;
      }
    }
    out.push_back(found ? *found : PinEntity{id, std::string(kRemovedTitle), ""});
  }
  return out;
}

// The first pin in file order is the default; no pins means no default.
std::optional<PinEntity> PinQuery::default_result() const {
  auto list = all();
  if (list.empty()) return std::nullopt;
  return std::move(list.front());
}

}  // namespace calderix::widgets
