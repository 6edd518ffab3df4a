#include "cloudwatch/widget_pin_fetch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "cloudwatch/cloudwatch_client.hpp"
#include "cloudwatch/cloudwatch_texts.hpp"
#include "cloudwatch/metric_commands.hpp"
#include "cloudwatch/widget_pin_checks.hpp"
#include "cloudwatch/widget_pin_points.hpp"
#include "core/errors.hpp"

namespace calderix::cloudwatch {

namespace {

constexpr std::int32_t kDefaultAlarmPeriod = 300;

struct PinQuery {
  std::string id;
  std::size_t pin = 0;
  std::int64_t period = 0;
};

std::vector<std::pair<std::string, PinData>> all_failed(const std::vector<Pin>& pins, const std::string& message) {
  std::vector<std::pair<std::string, PinData>> out;
  for (const Pin& p : pins) out.emplace_back(pin_id(p), PinFailure{message});
  return out;
}

}  // namespace

Task<std::vector<std::pair<std::string, PinData>>> fetch_widget_pin_data(std::string profile, std::string region,
                                                                         std::vector<Pin> pins, std::int64_t now_ms,
                                                                         aws::ConfigLoader base) {
  std::optional<aws::ClientAndRegion> built;
  std::string failure;
  try {
    built.emplace(co_await cloudwatch_client(profile, region, std::move(base)));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!built) co_return all_failed(pins, failure);
  const aws::ServiceClient& client = built->first;

  std::vector<std::string> names;
  for (const Pin& p : pins) {
    if (const auto* a = std::get_if<AlarmPin>(&p)) names.push_back(a->alarm_name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::map<std::string, AlarmSummary> alarms;
  if (!names.empty()) {
    bool failed = false;
    try {
      std::optional<std::string> any_state;
      AlarmPages read = co_await describe_alarms_paged(client, std::move(names), std::move(any_state), kMaxPageRequests);
      for (AlarmSummary& a : read.alarms) {
        alarms.try_emplace(a.name, std::move(a));
      }
    } catch (const std::exception& e) {
      failure = e.what();
      failed = true;
    }
    if (failed) co_return all_failed(pins, failure);
  }

  std::vector<std::pair<std::string, PinData>> out;
  std::vector<PinQuery> records;
  Json queries = Json::array();
  std::int64_t window = 0;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    const Pin& pin = pins[i];
    const std::string id = fmt::format("q{}", i);
    std::optional<Json> query;
    std::int64_t period = 0;
    if (const auto* a = std::get_if<AlarmPin>(&pin)) {
      auto found = alarms.find(a->alarm_name);
      if (found == alarms.end()) {
        out.emplace_back(a->id, PinFailure{fmt::format(fmt::runtime(kPinAlarmNotFound), profile, region)});
        continue;
      }
      const AlarmSummary& alarm = found->second;
      out.emplace_back(a->id, PinAlarmData{alarm, {}});
      if (alarm.composite || alarm.metric_math || !alarm.ns || !alarm.metric_name) continue;
      period = alarm.period.value_or(kDefaultAlarmPeriod);
      try {
        query = pin_metric_query(id, *alarm.ns, *alarm.metric_name, alarm.dimensions,
                                 alarm.statistic.value_or("Average"), static_cast<std::int32_t>(period));
      } catch (const UserError&) {
        continue;  // the alarm is still shown, without points
      }
    } else {
      const auto& m = std::get<MetricPin>(pin);
      period = m.period;
      try {
        query = pin_metric_query(id, m.ns, m.metric_name, m.dimensions, m.stat, m.period);
        out.emplace_back(m.id, PinMetricData{});
      } catch (const UserError& e) {
        out.emplace_back(m.id, PinFailure{e.what()});
        continue;
      }
    }
    queries.push_back(std::move(*query));
    records.push_back({id, out.size() - 1, period});
    window = std::max(window, pin_window_ms(period));
  }
  if (records.empty()) co_return out;

  MetricDataResults results;
  try {
    results = co_await fetch_metric_data(client, std::move(queries), now_ms - window, now_ms);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) co_return all_failed(pins, failure);
  for (const PinQuery& q : records) {
    auto it = results.find(q.id);
    if (it == results.end()) continue;
    PinData& data = out[q.pin].second;
    std::vector<SnapshotPoint> points = normalize_pin_points(std::move(it->second.points), q.period, now_ms);
    if (auto* a = std::get_if<PinAlarmData>(&data)) a->points = std::move(points);
    else if (auto* m = std::get_if<PinMetricData>(&data)) m->points = std::move(points);
  }
  co_return out;
}

}  // namespace calderix::cloudwatch
