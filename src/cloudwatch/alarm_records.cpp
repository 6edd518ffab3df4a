/*
 * Reads CloudWatch's alarm JSON into AlarmSummary records and drives the paged DescribeAlarms
 * request that supplies it. describe_alarms_paged splits the wanted names into batches, and each
 * page goes through append_alarm_summaries, which uses one reader for metric alarms and one for
 * composite alarms; both start from common_fields. Parsing is lenient: a missing optional field
 * becomes none or a default, while a missing name drops the alarm.
 */
#include "cloudwatch/alarm_records.hpp"

#include <cmath>
#include <limits>

#include "aws/call.hpp"
#include "cloudwatch/aws_values.hpp"
#include "cloudwatch/cloudwatch_client.hpp"
#include "cloudwatch/cloudwatch_texts.hpp"
#include "cloudwatch/name_sort.hpp"

namespace calderix::cloudwatch {

namespace {

constexpr std::size_t kNamesPerBatch = 100;

std::optional<std::int32_t> int32_at(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<std::int64_t>();
  // Out of range gives none rather than a wrapped number: 3000000000 is above 2147483647, and a
  // cast would turn it negative.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::vector<std::string> texts_at(const Json& object, const char* key) {
  std::vector<std::string> out;
  for (const Json& v : list_at(object, key)) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// The fields both kinds of alarm share; none without a name.
std::optional<AlarmSummary> common_fields(const Json& alarm) {
  auto name = text_at(alarm, "AlarmName");
  if (!name) return std::nullopt;
  AlarmSummary s;
  s.name = std::move(*name);
  s.arn = text_at(alarm, "AlarmArn");
  // On a const Json, operator[] with an absent key is undefined behaviour, so contains is asked
  // first; the null passed instead becomes "UNKNOWN".
  s.state = alarm_state_name(alarm.contains("StateValue") ? alarm["StateValue"] : Json(nullptr));
  s.reason = text_at(alarm, "StateReason").value_or("");
  if (alarm.contains("StateUpdatedTimestamp")) s.updated_ms = time_ms(alarm["StateUpdatedTimestamp"]);
  s.description = text_at(alarm, "AlarmDescription");
  s.actions_enabled = alarm.contains("ActionsEnabled") && alarm["ActionsEnabled"].is_boolean() &&
                      alarm["ActionsEnabled"].get<bool>();
  s.alarm_actions = texts_at(alarm, "AlarmActions");
  return s;
}

}  // namespace

std::string alarm_state_name(const Json& state) { return state.is_string() ? state.get<std::string>() : "UNKNOWN"; }

std::optional<AlarmSummary> alarm_summary_from_metric_alarm(const Json& alarm) {
  auto s = common_fields(alarm);
  if (!s) return s;
  s->ns = text_at(alarm, "Namespace");
  s->metric_name = text_at(alarm, "MetricName");
  s->dimensions = metric_dimension_pairs(list_at(alarm, "Dimensions"));
  s->statistic = text_at(alarm, "Statistic");
  // An alarm on a percentile has its statistic, such as p99, in ExtendedStatistic, so one field
  // serves both kinds.
  if (!s->statistic) s->statistic = text_at(alarm, "ExtendedStatistic");
  s->period = int32_at(alarm, "Period");
  s->evaluation_periods = int32_at(alarm, "EvaluationPeriods");
  s->datapoints_to_alarm = int32_at(alarm, "DatapointsToAlarm");
  if (alarm.contains("Threshold")) {
    if (auto v = double_of(alarm["Threshold"]); v && std::isfinite(*v)) s->threshold = *v;
  }
  s->comparison = text_at(alarm, "ComparisonOperator");
  s->unit = text_at(alarm, "Unit");
  s->metric_math = !list_at(alarm, "Metrics").empty();
  return s;
}

std::optional<AlarmSummary> alarm_summary_from_composite_alarm(const Json& alarm) {
  auto s = common_fields(alarm);
  if (!s) return s;
  s->composite = true;
  s->rule = text_at(alarm, "AlarmRule");
  return s;
}

void append_alarm_summaries(const Json& page, std::vector<AlarmSummary>& out) {
  for (const Json& a : list_at(page, "MetricAlarms")) {
    if (auto s = alarm_summary_from_metric_alarm(a)) out.push_back(std::move(*s));
  }
  for (const Json& a : list_at(page, "CompositeAlarms")) {
    if (auto s = alarm_summary_from_composite_alarm(a)) out.push_back(std::move(*s));
  }
}

// With 250 names and size 100 the steps start at 0, 100 and 200, and min cuts the last end from
// 300 to 250: lists of 100, 100 and 50. size must be above zero, since the loop advances by it.
std::vector<std::vector<std::string>> alarm_name_chunks(const std::vector<std::string>& names, std::size_t size) {
  std::vector<std::vector<std::string>> out;
  for (std::size_t at = 0; at < names.size(); at += size) {
    const auto end = names.begin() + static_cast<std::ptrdiff_t>(std::min(at + size, names.size()));
    out.emplace_back(names.begin() + static_cast<std::ptrdiff_t>(at), end);
  }
  return out;
}

std::vector<AlarmHistoryEntry> alarm_history_entries(const Json& items) {
  std::vector<AlarmHistoryEntry> out;
  if (!items.is_array()) return out;
  for (const Json& item : items) {
    AlarmHistoryEntry e;
    if (item.contains("Timestamp")) e.timestamp_ms = time_ms(item["Timestamp"]);
    e.summary = text_at(item, "HistorySummary").value_or("");
    out.push_back(std::move(e));
  }
  return out;
}

// The client is held by reference across each co_await, so the caller must keep it alive until the
// task ends. 250 names make three batches, each with its own max_requests, so up to three times
// that many requests.
Task<AlarmPages> describe_alarms_paged(const aws::ServiceClient& client, std::vector<std::string> names,
                                       std::optional<std::string> state, int max_requests) {
  std::vector<std::vector<std::string>> batches = alarm_name_chunks(names, kNamesPerBatch);
  // Without names one empty batch is added, so the loop runs once and sends no AlarmNames, which
  // leaves the request unrestricted by name.
  if (batches.empty()) batches.emplace_back();
  AlarmPages out;
  for (const auto& batch : batches) {
    Json params = Json::object();
    if (!batch.empty()) params["AlarmNames"] = batch;
    // When this is left out, DescribeAlarms returns metric alarms only.
    params["AlarmTypes"] = Json::array({"MetricAlarm", "CompositeAlarm"});
    if (state) params["StateValue"] = *state;
    params["MaxRecords"] = 100;
    std::function<void(const Json&)> collect = [&](const Json& page) { append_alarm_summaries(page, out.alarms); };
    if (co_await page_capped(client, "DescribeAlarms", std::move(params), std::move(collect), actions::kDescribeAlarms,
                             max_requests)) {
      // Once one batch sets this it stays set, and the later batches are still read.
      out.truncated = true;
    }
  }
  co_return out;
}

void sort_alarms_by_name(std::vector<AlarmSummary>& alarms) {
  // The explicit return type matters: without it the lambda would return a copy of the name.
  sort_by_folded_name(alarms, [](const AlarmSummary& a) -> const std::string& { return a.name; });
}

}  // namespace calderix::cloudwatch
