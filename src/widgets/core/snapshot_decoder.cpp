/*
 * Turns the bytes of a snapshot file into records, throwing at the first value that does not fit
 * and catching at the top. decode parses the bytes and hands the root to a reader. Each object
 * reader wraps its node in Members, which checks the object's keys, and then converts field by
 * field, using opt where a value may be absent and list for arrays. A refusal at any depth unwinds
 * to decode, so a caller gets a complete record or nullopt, not a half-filled one.
 */
#include "widgets/core/snapshot_decoder.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "core/json/json.hpp"
#include "core/json/json_reader.hpp"

namespace calderix::widgets {

namespace {

// Carries no reason, because callers learn only that there is no snapshot. It does not derive from
// std::exception, so decode needs a catch clause of its own for it.
struct Refused {};

// One object's members by key; a repeated key refuses the file.
class Members {
 public:
  // The keys are compared before any is looked up, so a repeat is refused even when no reader asks
  // for that key. Nested objects get the same check when a reader builds Members for them.
  explicit Members(const Json& node) : node_(node) {
    if (!node.is_object()) throw Refused{};
    std::set<std::string_view> seen;
    for (const auto& [key, value] : node.items()) {
      (void)value;
      if (!seen.insert(key).second) throw Refused{};
    }
  }

  // The value of a required key: present and not null.
  const Json& required(const char* key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) throw Refused{};
    return *value;
  }
  // The value of an optional key: none when missing or null.
  const Json* optional(const char* key) const {
    const Json* value = find(key);
    return value && !value->is_null() ? value : nullptr;
  }

 private:
  // Keeps a missing key (nullptr) apart from one present with null. The pointer refers into the
  // node and is valid only as long as the node is.
  const Json* find(const char* key) const {
    auto it = node_.find(key);
    return it == node_.end() ? nullptr : &*it;
  }
  // A reference, not a copy: the node must outlive this object, which holds for readers that keep
  // it as a local.
  const Json& node_;
};

std::string as_text(const Json& v) {
  if (!v.is_string()) throw Refused{};
  return v.get<std::string>();
}

std::int64_t as_integer(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared while still unsigned, since the cast would otherwise change the value:
    // 9223372036854775807 passes and 9223372036854775808 is refused.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw Refused{};
    return static_cast<std::int64_t>(u);
  }
  // Floating-point numbers end here along with text and flags, so 60.0 is refused although its
  // value is whole.
  throw Refused{};
}

double as_number(const Json& v) {
  if (!v.is_number()) throw Refused{};
  const double d = v.get<double>();
  // An infinite highest value would give the sparkline an infinite span and flatten its finite
  // points onto one line.
  if (!std::isfinite(d)) throw Refused{};
  return d;
}

bool as_flag(const Json& v) {
  if (!v.is_boolean()) throw Refused{};
  return v.get<bool>();
}

// Only absence becomes nullopt. A value of the wrong type still throws inside read, so a threshold
// written as the text "5" refuses the whole file instead of dropping the threshold.
template <class F>
auto opt(const Members& m, const char* key, F read) -> std::optional<decltype(read(std::declval<const Json&>()))> {
  const Json* v = m.optional(key);
  if (!v) return std::nullopt;
  return read(*v);
}

// An empty array is valid and gives an empty vector. One refused element abandons the whole list,
// so a returned vector has as many elements as its array.
template <class F>
auto list(const Json& v, F read) -> std::vector<decltype(read(std::declval<const Json&>()))> {
  if (!v.is_array()) throw Refused{};
  std::vector<decltype(read(std::declval<const Json&>()))> out;
  out.reserve(v.size());
  for (const auto& element : v) out.push_back(read(element));
  return out;
}

// Times are neither range-checked nor compared with their neighbours, which is why
// sparkline_geometry subtracts them with saturation.
SnapshotPoint as_point(const Json& v) {
  Members m(v);
  return SnapshotPoint{as_integer(m.required("t")), as_number(m.required("v"))};
}

AlarmsTarget as_target(const Json& v) {
  Members m(v);
  AlarmsTarget t;
  t.profile = as_text(m.required("profile"));
  t.region = as_text(m.required("region"));
  t.firing = as_integer(m.required("firing"));
  t.authExpired = as_flag(m.required("authExpired"));
  t.failed = as_flag(m.required("failed"));
  return t;
}

AlarmsAlarm as_alarm(const Json& v) {
  Members m(v);
  AlarmsAlarm a;
  a.name = as_text(m.required("name"));
  a.profile = as_text(m.required("profile"));
  a.region = as_text(m.required("region"));
  a.updatedMs = opt(m, "updatedMs", as_integer);
  a.reason = as_text(m.required("reason"));
  return a;
}

// points must be present but may be empty, and latest is read on its own without being compared
// with points.
AlarmPin as_alarm_pin(const Json& v) {
  Members m(v);
  AlarmPin p;
  p.id = as_text(m.required("id"));
  p.label = as_text(m.required("label"));
  p.profile = as_text(m.required("profile"));
  p.region = as_text(m.required("region"));
  p.alarmName = as_text(m.required("alarmName"));
  p.state = opt(m, "state", as_text);
  p.reason = as_text(m.required("reason"));
  p.stateUpdatedMs = opt(m, "stateUpdatedMs", as_integer);
  p.threshold = opt(m, "threshold", as_number);
  p.comparison = opt(m, "comparison", as_text);
  p.unit = opt(m, "unit", as_text);
  p.metricName = opt(m, "metricName", as_text);
  p.periodSeconds = opt(m, "periodSeconds", as_integer);
  p.points = list(m.required("points"), as_point);
  p.latest = opt(m, "latest", as_point);
  p.error = opt(m, "error", as_text);
  p.authExpired = as_flag(m.required("authExpired"));
  return p;
}

// metricName and periodSeconds are required here, while an alarm pin may lack both.
MetricPin as_metric_pin(const Json& v) {
  Members m(v);
  MetricPin p;
  p.id = as_text(m.required("id"));
  p.label = as_text(m.required("label"));
  p.profile = as_text(m.required("profile"));
  p.region = as_text(m.required("region"));
  p.namespace_ = as_text(m.required("namespace"));
  p.metricName = as_text(m.required("metricName"));
  p.stat = as_text(m.required("stat"));
  p.periodSeconds = as_integer(m.required("periodSeconds"));
  p.unit = opt(m, "unit", as_text);
  p.points = list(m.required("points"), as_point);
  p.latest = opt(m, "latest", as_point);
  p.error = opt(m, "error", as_text);
  p.authExpired = as_flag(m.required("authExpired"));
  return p;
}

// Pin appears only in the return type, so callers have to name it, as in as_pins<AlarmPin>. The
// schema version is passed on without being judged.
template <class Pin, class F>
PinsSnapshot<Pin> as_pins(const Json& v, F read_pin) {
  Members m(v);
  PinsSnapshot<Pin> s;
  s.schemaVersion = as_integer(m.required("schemaVersion"));
  s.updatedMs = as_integer(m.required("updatedMs"));
  s.intervalSeconds = as_integer(m.required("intervalSeconds"));
  s.pins = list(m.required("pins"), read_pin);
  return s;
}

template <class F>
auto decode(std::string_view bytes, F read) -> std::optional<decltype(read(std::declval<const Json&>()))> {
  try {
    // The parsed tree dies when this block ends, so a reader must return records that own their
    // text and lists.
    const Json root = json::parse(bytes);
    return read(root);
  } catch (const Refused&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<AlarmsSnapshot> decode_alarms(std::string_view bytes) {
  return decode(bytes, [](const Json& v) {
    Members m(v);
    AlarmsSnapshot s;
    s.schemaVersion = as_integer(m.required("schemaVersion"));
    s.state = as_text(m.required("state"));
    s.updatedMs = as_integer(m.required("updatedMs"));
    s.intervalSeconds = as_integer(m.required("intervalSeconds"));
    // Taken as the file states it, not summed from the targets or compared with topAlarms.
    s.firing = as_integer(m.required("firing"));
    s.targets = list(m.required("targets"), as_target);
    s.topAlarms = list(m.required("topAlarms"), as_alarm);
    return s;
  });
}

std::optional<AlarmPinsSnapshot> decode_alarm_pins(std::string_view bytes) {
  return decode(bytes, [](const Json& v) { return as_pins<AlarmPin>(v, as_alarm_pin); });
}

std::optional<MetricPinsSnapshot> decode_metric_pins(std::string_view bytes) {
  return decode(bytes, [](const Json& v) { return as_pins<MetricPin>(v, as_metric_pin); });
}

// The NUL between the parts keeps their borders: profile "ab" with region "c" differs from profile
// "a" with region "bc". Use the string with its length, since reading it as a C string stops after
// the profile.
std::string AlarmsAlarm::id() const {
  std::string out = profile;
  out.push_back('\0');
  out += region;
  out.push_back('\0');
  out += name;
  return out;
}

}  // namespace calderix::widgets
