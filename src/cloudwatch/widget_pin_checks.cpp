/*
 * Decides whether a widget pin configuration is acceptable, stopping at the first problem and
 * returning its sentence. Limits on the whole configuration come first, then each pin's shared
 * fields, then those of its kind. Metric pins are also run through the query builder, so a pin
 * that a refresh could not turn into a query is refused here.
 */
#include "cloudwatch/widget_pin_checks.hpp"

#include <fmt/format.h>

#include <set>

#include "aws/names.hpp"
#include "cloudwatch/cloudwatch_names.hpp"
#include "cloudwatch/cloudwatch_texts.hpp"
#include "cloudwatch/metric_queries.hpp"
#include "core/errors.hpp"
#include "core/text/utf8.hpp"

namespace calderix::cloudwatch {

namespace {

constexpr std::size_t kMaxIdBytes = 64;
constexpr std::size_t kMaxLabelChars = 80;
constexpr std::size_t kMaxAlarmNameBytes = 255;
constexpr std::int32_t kMinPeriod = 60;
constexpr std::int32_t kMaxPeriod = 86'400;
// Pinned metrics are read at one-minute resolution unless the pin asks for a longer period.
constexpr std::int64_t kPinQueryPeriod = 60;

bool is_pin_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// An empty label is fine, as the entry then shows the metric or alarm name. The limit counts
// characters, not bytes, so the text check gets the label's own size as its limit.
bool is_pin_label(std::string_view label) {
  return label.empty() || (count_chars(label) <= kMaxLabelChars && is_plain_text(label, label.size()));
}

}  // namespace

// The builder treats 60 s as the floor, so a pin's period of 300 is kept while one below 60 would
// be raised to 60.
Json pin_metric_query(const std::string& id, const std::string& ns, const std::string& metric_name,
                      const std::vector<MetricDimension>& dimensions, const std::string& stat, std::int32_t period) {
  MetricQueryInput query;
  query.id = id;
  query.ns = ns;
  query.metric_name = metric_name;
  query.dimensions = dimensions;
  query.period = period;
  query.return_data = true;
  query.stat = stat;
  return build_metric_data_query(query, kPinQueryPeriod);
}

std::optional<std::string> check_widget_pins_config(const WidgetPinsConfig& config) {
  if (config.pins.size() > kMaxWidgetPins) return fmt::format(fmt::runtime(kTooManyPins), kMaxWidgetPins);
  if (config.interval_seconds != 300 && config.interval_seconds != 900 && config.interval_seconds != 1800) {
    return std::string(kPinInterval);
  }
  std::set<std::string> ids;
  for (const Pin& pin : config.pins) {
    const std::string invalid = fmt::format(fmt::runtime(kInvalidPin), pin_label(pin));
    // Ids must be unique because refresh outcomes and cached data are keyed by them; insert
    // reports a repeat through its second member.
    if (!is_pin_id(pin_id(pin)) || !ids.insert(pin_id(pin)).second) return invalid;
    if (!is_pin_label(pin_label(pin))) return invalid;
    if (auto refusal = aws::validate_profile_name(pin_profile(pin))) return refusal;
    if (!aws::is_valid_region_name(pin_region(pin))) return invalid;
    if (const auto* alarm = std::get_if<AlarmPin>(&pin)) {
      if (!is_plain_text(alarm->alarm_name, kMaxAlarmNameBytes)) return invalid;
      continue;
    }
    const auto& metric = std::get<MetricPin>(pin);
    // Whole minutes from one minute to one day: 300 passes, 90 and 86,460 do not. Accepted values
    // go through the query builder unchanged.
    if (metric.period < kMinPeriod || metric.period > kMaxPeriod || metric.period % 60 != 0) return invalid;
    // A trial build: the query is thrown away and only a refusal matters, turned from an exception
    // into this function's return value.
    try {
      (void)pin_metric_query("q0", metric.ns, metric.metric_name, metric.dimensions, metric.stat, metric.period);
    } catch (const UserError& e) {
      return std::string(e.what());
    }
  }
  return std::nullopt;
}

}  // namespace calderix::cloudwatch
