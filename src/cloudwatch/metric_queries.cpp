/*
 * Chooses how coarsely a metric range is read, turns each page query into GetMetricData JSON, and
 * turns the gathered results back into chart series. The period from metric_period_seconds is
 * passed to build_metric_data_query as a floor: a query may ask for coarser data but not finer.
 * Refusals are thrown as UserError. After the pages have been gathered, metric_series_from_results
 * matches results to queries by id.
 */
#include "cloudwatch/metric_queries.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "cloudwatch/cloudwatch_names.hpp"
#include "cloudwatch/cloudwatch_texts.hpp"
#include "core/errors.hpp"

namespace calderix::cloudwatch {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

struct Step {
  std::int64_t range_up_to_ms;
  std::int64_t period;
};
// Rows must stay in ascending range order, because step_for takes the first that fits. Each row's
// longest range yields 360 points: 6 h at 60 s, 30 h at 300 s and 15 days at 3600 s all do.
constexpr Step kFine[] = {{6 * kHourMs, 60}, {12 * kHourMs, 120}};
constexpr Step kFiveMinute[] = {{30 * kHourMs, 300}, {60 * kHourMs, 600}, {90 * kHourMs, 900}, {180 * kHourMs, 1800}};
constexpr Step kHourly[] = {{15 * kDayMs, 3600}, {45 * kDayMs, 10800}, {90 * kDayMs, 21600}, {180 * kDayMs, 43200}};

std::optional<std::int64_t> step_for(std::span<const Step> steps, std::int64_t range_ms) {
  for (const Step& s : steps) {
    if (range_ms <= s.range_up_to_ms) return s.period;
  }
  return std::nullopt;
}

bool is_allowed_query_period(std::int32_t p) {
  return p > 0 && (p % 60 == 0 || p == 1 || p == 5 || p == 10 || p == 30);
}

}  // namespace

void check_metric_time_range(std::int64_t start_ms, std::int64_t end_ms, std::int64_t now_ms) {
  constexpr std::int64_t kOldest = 455 * kDayMs;
  constexpr std::int64_t kAhead = 300'000;
  // The start is tested first, so the subtraction after it never meets a hugely negative start
  // that would overflow.
  if (start_ms < 1 || now_ms - start_ms > kOldest || end_ms <= start_ms || end_ms > now_ms + kAhead) {
    throw UserError(kTimeRange);
  }
}

// Age rules out the finer tables, then length picks the row; a range too long for one table falls
// through to the next. A 24 h range that began 20 days ago skips kFine and gets 300 s. One of 8
// days (192 h) that began 10 days ago outgrows both finer tables and gets 3600 s. Beyond 180 days
// the period is one day.
std::int64_t metric_period_seconds(std::int64_t age_ms, std::int64_t range_ms) {
  if (age_ms < 16 * kDayMs) {
    if (auto p = step_for(kFine, range_ms)) return *p;
  }
  if (age_ms < 64 * kDayMs) {
    if (auto p = step_for(kFiveMinute, range_ms)) return *p;
  }
  return step_for(kHourly, range_ms).value_or(86400);
}

Json build_metric_data_query(const MetricQueryInput& query, std::int64_t period_seconds) {
  if (!is_metric_query_id(query.id)) throw UserError(kInvalidQueryId);
  Json out = Json::object();
  out["Id"] = query.id;
  if (query.label) out["Label"] = *query.label;
  out["ReturnData"] = query.return_data;
  // An expression wins over the metric fields, which are then not looked at; an empty one counts
  // as absent.
  if (query.expression && !query.expression->empty()) {
    if (!is_plain_text(*query.expression, 2048)) throw UserError(kInvalidExpression);
    out["Expression"] = *query.expression;
    out["Period"] = query.period ? std::max<std::int64_t>(*query.period, period_seconds) : period_seconds;
    return out;
  }
  if (!query.ns || !is_cloudwatch_name(*query.ns)) throw UserError(kMissingNamespace);
  if (!query.metric_name || !is_cloudwatch_name(*query.metric_name)) throw UserError(kMissingMetricName);
  if (query.dimensions.size() > 30) throw UserError(kTooManyDimensions);
  const std::string stat = query.stat.value_or("Average");
  if (!is_metric_stat(stat)) throw UserError(kInvalidStat);
  Json dimensions = Json::array();
  for (const MetricDimension& d : query.dimensions) dimensions.push_back({{"Name", d.name}, {"Value", d.value}});
  // A period that is not allowed is replaced, not refused: with 300 chosen, 90 becomes 300, 60 is
  // raised to 300 and 3600 stays.
  std::int64_t period = query.period && is_allowed_query_period(*query.period) ? *query.period : period_seconds;
  period = std::max(period, period_seconds);
  Json metric = {{"Namespace", *query.ns}, {"MetricName", *query.metric_name}, {"Dimensions", std::move(dimensions)}};
  out["MetricStat"] = {{"Metric", std::move(metric)}, {"Period", period}, {"Stat", stat}};
  return out;
}

std::vector<MetricSeries> metric_series_from_results(const std::vector<MetricQueryInput>& queries,
                                                     MetricDataResults results) {
  std::vector<MetricSeries> out;
  for (const MetricQueryInput& q : queries) {
    if (!q.return_data) continue;
    auto it = results.find(q.id);
    // A query without results still gets a series, empty and labelled by its own label or id.
    if (it == results.end()) {
      out.push_back({q.id, q.label.value_or(q.id), {}, std::nullopt});
      continue;
    }
    MetricResultEntry entry = std::move(it->second);
    // Erased once moved from, so a repeated id gets an empty series instead of a hollowed entry.
    results.erase(it);
    out.push_back({q.id, std::move(entry.label), sorted_unique_points(std::move(entry.points)), std::move(entry.message)});
  }
  return out;
}

}  // namespace calderix::cloudwatch
