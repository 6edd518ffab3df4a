/*
 * Turns CloudWatch GetMetricData answers into chart rows and totals for one function, or 24-hour
 * counts for many. Query ids hold it together: a query is built with an id, the fetch gathers
 * points under that id, and the reducers look them up by it, so a change to an id must be made on
 * both sides. Both entry points check their input before they load a configuration, then align the
 * range, fetch and reduce. An id without points gives 0 for counts and null for durations and
 * concurrency.
 */
#include "lambda/lambda_metrics.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/errors.hpp"
#include "core/text/time_text.hpp"
#include "core/text/white_space.hpp"

namespace calderix::lambda {

namespace {

const char kMetricsAction[] = "load Lambda metrics";
const char kMetricsPermission[] = "cloudwatch:GetMetricData";
constexpr std::int64_t kMaxRows = 2000;
// Two queries per function make 500 for a full chunk, the most GetMetricData accepts in one
// request.
constexpr std::size_t kSummaryChunk = 250;
constexpr std::size_t kMaxSummaries = 1000;
constexpr std::int64_t kDayMs = 86'400'000;

// The id names the per-period query, and with a "t" in front the query for the whole range; field
// is the key the value gets in a chart row.
struct Series {
  const char* id;
  const char* metric;
  const char* stat;
  const char* field;
};
// CloudWatch wants ids that start with a lowercase letter. The "t" prefix keeps to that, and no
// prefixed id equals a plain one here.
constexpr Series kSeries[] = {
    {"inv", "Invocations", "Sum", "invocations"},
    {"err", "Errors", "Sum", "errors"},
    {"thr", "Throttles", "Sum", "throttles"},
    {"davg", "Duration", "Average", "durationAvg"},
    {"p50", "Duration", "p50", "durationP50"},
    {"p95", "Duration", "p95", "durationP95"},
    {"p99", "Duration", "p99", "durationP99"},
    {"conc", "ConcurrentExecutions", "Maximum", "concurrency"},
};

std::string iso(std::int64_t ms) {
  return format_iso8601(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)), ms % 1000 != 0);
}

// Without invocations there is no rate, so the result is null and not 0. With 3 errors in 200
// invocations it is 1.5.
Json error_rate(double errors, double invocations) {
  return invocations > 0 ? finite_or_null(errors / invocations * 100.0) : Json(nullptr);
}

// An id that never came back sums to 0, so a function without data shows zero counts. A single NaN
// makes the whole total NaN, which callers pass through finite_or_null.
double sum_of(const MetricData& data, const std::string& id) {
  auto it = data.find(id);
  double total = 0;
  if (it != data.end()) {
    for (const auto& p : it->second) total += p.second;
  }
  return total;
}

// The value at the latest timestamp (the last received of equals), or none.
Json latest_of(const MetricData& data, const std::string& id) {
  auto it = data.find(id);
  if (it == data.end() || it->second.empty()) return nullptr;
  const std::pair<std::int64_t, double>* best = nullptr;
  for (const auto& p : it->second) {
    if (!best || p.first >= best->first) best = &p;
  }
  return finite_or_null(best->second);
}

Json max_of(const MetricData& data, const std::string& id) {
  auto it = data.find(id);
  if (it == data.end() || it->second.empty()) return nullptr;
  std::optional<double> best;
  for (const auto& p : it->second) {
    // NaN has to be skipped before the comparison: as the first best it would stay there, since
    // nothing compares greater than NaN.
    if (std::isnan(p.second)) continue;
    if (!best || p.second > *best) best = p.second;
  }
  return best ? finite_or_null(*best) : Json(nullptr);
}

// Values may arrive as numbers or as text. Text that does not start with a number, or is out of
// range for a double, becomes NaN and keeps its place in the series.
double value_of(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      return std::stod(v.get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return std::nan("");
}

// The list of a query-protocol answer: an array, one object, or nothing.
std::vector<const Json*> list_of(const Json& value) {
  // The pointers lead into the argument, which must outlive the result; that is why the fetch
  // below holds its lists in named locals.
  std::vector<const Json*> out;
  if (value.is_array()) {
    for (const Json& v : value) out.push_back(&v);
  } else if (value.is_object() && value.contains("member")) {
    // A list wrapped in a "member" object is unwrapped first, and a lone object then counts as a
    // list of one.
    return list_of(value["member"]);
  } else if (!value.is_null()) {
    out.push_back(&value);
  }
  return out;
}

}  // namespace

bool is_lambda_function_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    // The ranges are spelled out, so the locale plays no part. A colon fails, which refuses a full
    // ARN.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
      return false;
    }
  }
  return true;
}

Json lambda_metric_query(std::string_view id, std::string_view metric, std::string_view stat, std::int64_t period,
                         std::string_view function_name) {
  // With FunctionName as the sole dimension, CloudWatch reports on the function as a whole, across
  // its versions and aliases.
  Json dimension = {{"Name", "FunctionName"}, {"Value", function_name}};
  Json m = {{"Namespace", "AWS/Lambda"}, {"MetricName", metric}, {"Dimensions", Json::array({dimension})}};
  Json stat_json = {{"Metric", std::move(m)}, {"Period", period}, {"Stat", stat}};
  return Json{{"Id", id}, {"MetricStat", std::move(stat_json)}, {"ReturnData", true}};
}

Json lambda_summary_queries(const std::vector<std::string>& chunk) {
  Json queries = Json::array();
  for (std::size_t k = 0; k < chunk.size(); ++k) {
    // The id carries the position in the chunk because a function name may hold a hyphen, which
    // ids do not allow. The reader must therefore walk the same chunk in the same order.
    queries.push_back(lambda_metric_query(fmt::format("i{}", k), "Invocations", "Sum", 86400, chunk[k]));
    queries.push_back(lambda_metric_query(fmt::format("e{}", k), "Errors", "Sum", 86400, chunk[k]));
  }
  return queries;
}

Task<MetricData> fetch_lambda_metric_data(const aws::ServiceClient& cloudwatch, const Json& queries,
                                          std::int64_t start_ms, std::int64_t end_ms) {
  MetricData data;
  std::optional<std::string> token;
  // When the last permitted request still returns a token, the points gathered so far are the
  // result and no error is raised.
  for (int request = 0; request < kMaxMetricRequests; ++request) {
    Json params = Json::object();
    // The queries are copied for each request, since a follow-up page needs the same queries and
    // range along with its token.
    params["MetricDataQueries"] = queries;
    params["StartTime"] = iso(start_ms);
    params["EndTime"] = iso(end_ms);
    if (token) params["NextToken"] = *token;
    Json answer;
    try {
      answer = co_await cloudwatch.call("GetMetricData", std::move(params));
    } catch (const aws::AwsError& e) {
      throw UserError(insights_sdk_error_text(kMetricsAction, kMetricsPermission, e));
    }
    const Json results = answer.value("MetricDataResults", Json(nullptr));
    for (const Json* result : list_of(results)) {
      if (!result->is_object() || !result->contains("Id") || !(*result)["Id"].is_string()) continue;
      // Points are appended, as a series can continue on a later page. The entry exists even if no
      // point follows, so latest_of and max_of also test for an empty list.
      auto& points = data[(*result)["Id"].get<std::string>()];
      const Json time_list = result->value("Timestamps", Json(nullptr));
      const Json value_list = result->value("Values", Json(nullptr));
      const auto times = list_of(time_list);
      const auto values = list_of(value_list);
      // Timestamps and values are parallel lists; a surplus in the longer one is ignored, and an
      // unreadable timestamp drops just its own pair.
      for (std::size_t i = 0; i < std::min(times.size(), values.size()); ++i) {
        if (!times[i]->is_string()) continue;
        auto ms = parse_iso8601_ms(times[i]->get<std::string>());
        if (!ms) continue;
        points.emplace_back(*ms, value_of(*values[i]));
      }
    }
    const Json next = answer.value("NextToken", Json(nullptr));
    if (!next.is_string() || next.get_ref<const std::string&>().empty()) break;
    token = next.get<std::string>();
  }
  co_return data;
}

Json build_lambda_metric_points(const MetricData& data, std::int64_t aligned_start, std::int64_t end_ms,
                                std::int64_t period_ms) {
  const std::int64_t span = end_ms - aligned_start;
  // Rounds up so that a partial last period gets a row: a span of 150,000 ms with a period of
  // 60,000 gives 3 rows.
  std::int64_t count = span <= 0 ? 0 : (span + period_ms - 1) / period_ms;
  count = std::min(count, kMaxRows);
  Json rows = Json::array();
  for (std::int64_t i = 0; i < count; ++i) {
    Json row = Json::object();
    row["timestamp"] = aligned_start + i * period_ms;
    // Periods without data keep these defaults: zero for counts, null for figures that have no
    // meaning without a run.
    row["invocations"] = 0.0;
    row["errors"] = 0.0;
    row["throttles"] = 0.0;
    row["errorRate"] = nullptr;
    for (const char* f : {"durationAvg", "durationP50", "durationP95", "durationP99", "concurrency"}) row[f] = nullptr;
    rows.push_back(std::move(row));
  }
  for (const Series& s : kSeries) {
    auto it = data.find(s.id);
    if (it == data.end()) continue;
    for (const auto& [t, v] : it->second) {
      const std::int64_t offset = t - aligned_start;
      std::int64_t index = offset / period_ms;
      // Division truncates toward zero, so an offset of -30,000 with a period of 60,000 would land
      // in row 0. The step down makes it -1, and the point is dropped.
      if (offset % period_ms != 0 && offset < 0) --index;
      if (index < 0 || index >= count) continue;
      // If two points fall into one row, the one received later stays.
      rows[static_cast<std::size_t>(index)][s.field] = finite_or_null(v);
    }
  }
  // Rates need both counts, so they wait until the series are placed. A count that became null is
  // taken as 0 here.
  for (Json& row : rows) {
    row["errorRate"] = error_rate(row["errors"].is_number() ? row["errors"].get<double>() : 0,
                                  row["invocations"].is_number() ? row["invocations"].get<double>() : 0);
  }
  return rows;
}

Task<Json> get_lambda_metrics(std::string profile, std::string region, std::string function_name,
                              std::int64_t start_ms, std::int64_t end_ms, const Clock& clock,
                              InsightsConfigCache& cache, aws::ConfigLoader base) {
  const std::string name(trim_whitespace(function_name));
  if (!is_lambda_function_name(name)) throw UserError("The Lambda function name is not valid.");
  const std::int64_t now = clock.now_ms();
  check_insights_time_range(start_ms, end_ms, now, kLambdaRangeTooOld);
  aws::LoadedConfig loaded = co_await cache.get(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient cloudwatch(loaded.config, aws::services::cloudwatch);
  const std::int64_t period = insights_period_seconds(start_ms, end_ms, now);
  const std::int64_t period_ms = period * 1000;
  // Moves the start back to a period boundary: 1,000,000 with a period of 300,000 becomes 900,000.
  // Adding the period before the second remainder keeps this right for negative times too.
  const std::int64_t aligned = start_ms - ((start_ms % period_ms) + period_ms) % period_ms;
  const std::int64_t seconds = (end_ms - aligned) / 1000;
  // One period long enough for the whole range, in whole minutes and at least one: 3,601 seconds
  // become 3,660.
  const std::int64_t total_period = 60 * std::max<std::int64_t>(1, (seconds + 59) / 60);
  Json queries = Json::array();
  for (const Series& s : kSeries) queries.push_back(lambda_metric_query(s.id, s.metric, s.stat, period, name));
  for (const Series& s : kSeries) {
    queries.push_back(lambda_metric_query(std::string("t") + s.id, s.metric, s.stat, total_period, name));
  }
  MetricData data = co_await fetch_lambda_metric_data(cloudwatch, queries, aligned, end_ms);

  const double invocations = sum_of(data, "tinv");
  const double errors = sum_of(data, "terr");
  Json totals = Json::object();
  totals["invocations"] = finite_or_null(invocations);
  totals["errors"] = finite_or_null(errors);
  totals["throttles"] = finite_or_null(sum_of(data, "tthr"));
  totals["errorRate"] = error_rate(errors, invocations);
  // Averages and percentiles cannot be added up from the chart rows, so they come from the
  // whole-range queries, and the latest point is taken.
  totals["durationAvg"] = latest_of(data, "tdavg");
  totals["durationP50"] = latest_of(data, "tp50");
  totals["durationP95"] = latest_of(data, "tp95");
  totals["durationP99"] = latest_of(data, "tp99");
  totals["maxConcurrency"] = max_of(data, "tconc");

  Json report = Json::object();
  report["region"] = loaded.region;
  // The aligned start is reported, which matches the timestamp of the first row.
  report["startTime"] = aligned;
  report["endTime"] = end_ms;
  report["periodSeconds"] = period;
  report["points"] = build_lambda_metric_points(data, aligned, end_ms, period_ms);
  report["totals"] = std::move(totals);
  co_return report;
}

Task<Json> get_lambda_function_summaries(std::string profile, std::string region,
                                         std::vector<std::string> function_names, const Clock& clock,
                                         InsightsConfigCache& cache, aws::ConfigLoader base) {
  // Trimming comes first so that names differing only in outer spaces become equal, and sorting
  // next because unique removes only neighbours. The limit thus counts distinct names, and the
  // summaries come back in sorted order.
  for (auto& n : function_names) n = std::string(trim_whitespace(n));
  std::sort(function_names.begin(), function_names.end());
  function_names.erase(std::unique(function_names.begin(), function_names.end()), function_names.end());
  if (function_names.size() > kMaxSummaries) {
    throw UserError(fmt::format("Summaries are limited to {} functions.", kMaxSummaries));
  }
  for (const auto& n : function_names) {
    if (!is_lambda_function_name(n)) throw UserError("One of the Lambda function names is not valid.");
  }
  const std::int64_t now = clock.now_ms();
  // Cuts the end to a whole minute: 125,000 becomes 120,000. The start lies exactly 24 hours
  // earlier.
  const std::int64_t end = now - ((now % 60'000) + 60'000) % 60'000;
  const std::int64_t start = end - kDayMs;
  Json report = Json::object();
  report["startTime"] = start;
  report["endTime"] = end;
  Json summaries = Json::array();
  // An empty list is answered without loading a configuration or calling AWS.
  if (!function_names.empty()) {
    aws::LoadedConfig loaded = co_await cache.get(std::move(profile), std::move(region), std::move(base));
    const aws::ServiceClient cloudwatch(loaded.config, aws::services::cloudwatch);
    for (std::size_t at = 0; at < function_names.size(); at += kSummaryChunk) {
      const std::vector<std::string> chunk(function_names.begin() + static_cast<std::ptrdiff_t>(at),
                                           function_names.begin() +
                                               static_cast<std::ptrdiff_t>(std::min(at + kSummaryChunk, function_names.size())));
      // Each chunk needs its own data, as the ids start again at i0 and e0. With 600 names the
      // chunks hold 250, 250 and 100.
      MetricData data = co_await fetch_lambda_metric_data(cloudwatch, lambda_summary_queries(chunk), start, end);
      for (std::size_t k = 0; k < chunk.size(); ++k) {
        const double invocations = sum_of(data, fmt::format("i{}", k));
        const double errors = sum_of(data, fmt::format("e{}", k));
        Json s = Json::object();
        s["functionName"] = chunk[k];
        s["invocations"] = finite_or_null(invocations);
        s["errors"] = finite_or_null(errors);
        s["errorRate"] = error_rate(errors, invocations);
        summaries.push_back(std::move(s));
      }
    }
  }
  report["summaries"] = std::move(summaries);
  co_return report;
}

}  // namespace calderix::lambda
