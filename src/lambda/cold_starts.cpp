/*
 * Turns Lambda REPORT records into a cold-start report by way of one asynchronous Logs Insights
 * query. get_lambda_cold_starts checks its input, takes a client configuration from the shared
 * cache, starts the query and then polls until it completes, fails or passes the deadline. The
 * last answer goes to cold_start_report, which has parse_cold_start_rows compute the totals and
 * points and adds the status and scan counts. A missing log group takes the same path with no
 * rows, so the page gets one shape for "complete", "partial" and "missing".
 */
#include "lambda/cold_starts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "aws/client.hpp"
#include "core/errors.hpp"
#include "core/text/time_text.hpp"
#include "core/text/white_space.hpp"
#include "logs/insights_query.hpp"
#include "logs/log_names.hpp"
#include "logs/logs_fields.hpp"

namespace calderix::lambda {

namespace {

const char kAction[] = "analyze cold starts";
const char kPermission[] = "logs:StartQuery and logs:GetQueryResults on the log group";
constexpr int kRowLimit = 10000;

using Row = std::map<std::string, std::string>;

// The whole trimmed text has to be a number: "12" gives 12, "12ms" gives none. The finite test is
// needed because from_chars also accepts "inf" and "nan", which would spoil the sums.
std::optional<double> numeric_field(const Row& row, const std::string& name) {
  auto it = row.find(name);
  if (it == row.end()) return std::nullopt;
  const std::string_view text = trim_whitespace(it->second);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "YYYY-MM-DD HH:MM:SS" with an optional ".mmm", read as UTC.
std::optional<std::int64_t> bin_time(std::string_view text) {
  text = trim_whitespace(text);
  auto digits = [&](std::size_t at, std::size_t n) {
    if (at + n > text.size()) return false;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  // The length test stands first, so the fixed positions read after it lie inside the text.
  const bool shape = text.size() >= 19 && digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' &&
                     digits(8, 2) && text[10] == ' ' && digits(11, 2) && text[13] == ':' && digits(14, 2) &&
                     text[16] == ':' && digits(17, 2);
  if (!shape) return std::nullopt;
  if (text.size() != 19 && !(text.size() == 23 && text[19] == '.' && digits(20, 3))) return std::nullopt;
  // "2024-05-01 10:05:00.000" becomes "2024-05-01T10:05:00.000Z"; the added Z is what makes the
  // time UTC.
  std::string iso(text);
  iso[10] = 'T';
  iso += 'Z';
  return parse_iso8601_ms(iso);
}

}  // namespace

namespace {

// A scanned count of the query's statistics as the double the report holds: CloudWatch writes
// them as numbers, with or without a fraction; anything else counts as none scanned.
double scanned(const Json& stats, const char* key) {
  if (!stats.is_object()) return 0.0;
  const auto it = stats.find(key);
  if (it == stats.end() || !it->is_number()) return 0.0;
  const double value = it->get<double>();
  return std::isfinite(value) ? value : 0.0;
}

Json cold_start_report(const std::string& status, std::int64_t period, const Json& rows, const Json& stats) {
  Json figures = parse_cold_start_rows(rows);
  Json out = Json::object();
  out["status"] = status;
  out["periodSeconds"] = period;
  for (const char* key : {"invocations", "coldStarts", "coldStartRate", "avgInitDurationMs", "maxInitDurationMs"}) {
    out[key] = figures[key];
  }
  out["recordsScanned"] = scanned(stats, "recordsScanned");
  out["bytesScanned"] = scanned(stats, "bytesScanned");
  // The series is moved, not copied, so figures["points"] must not be read after this.
  out["points"] = std::move(figures["points"]);
  return out;
}

}  // namespace

// count(initMs) counts only records that carry an init duration, so a warm start raises
// invocations but not coldStarts. The coalesce covers both record shapes, the plain REPORT line
// and the JSON "platform.report". The aliases are the column names parse_cold_start_rows looks up,
// so the two have to change together.
std::string cold_start_query(std::int64_t bin_minutes) {
  return fmt::format(
      "fields coalesce(@initDuration, record.metrics.initDurationMs) as initMs | filter @type = \"REPORT\" or type = "
      "\"platform.report\" | stats count(*) as invocations, count(initMs) as coldStarts, sum(initMs) as initSum, "
      "max(initMs) as initMax by bin({}m)",
      bin_minutes);
}

// The average is rebuilt from sums, not from per-bin averages, so that busy bins weigh more. One
// cold start of 200 ms in one bin and three totalling 900 ms in another give 1100 / 4 = 275 ms,
// where averaging the two bins would give 250.
Json parse_cold_start_rows(const Json& results) {
  double invocations = 0, cold = 0, init_sum = 0;
  std::optional<double> init_max;
  struct Point {
    std::int64_t t;
    double inv, cs;
  };
  std::vector<Point> points;
  for (const Row& row : logs::insights_row_maps(results)) {
    const double inv = numeric_field(row, "invocations").value_or(0);
    const double cs = numeric_field(row, "coldStarts").value_or(0);
    invocations += inv;
    cold += cs;
    init_sum += numeric_field(row, "initSum").value_or(0);
    // The maximum stays unset until a bin reports one, which keeps "no cold starts" (null) apart
    // from a measured 0.
    if (auto m = numeric_field(row, "initMax")) init_max = init_max ? std::max(*init_max, *m) : *m;
    // The bin column is named after its width, such as "bin(5m)", so it is found by prefix. A row
    // whose time cannot be read still counts in the totals but gives no point.
    for (const auto& [name, value] : row) {
      if (name.size() >= 4 && name.starts_with("bin(")) {
        if (auto t = bin_time(value)) points.push_back({*t, inv, cs});
        break;
      }
    }
  }
  // The query asks for no order, so the points are put in time order here.
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
  Json out = Json::object();
  out["invocations"] = finite_or_null(invocations);
  out["coldStarts"] = finite_or_null(cold);
  // A percentage: 3 cold starts in 40 invocations give 7.5. Without invocations there is no rate,
  // so null is written instead of dividing by zero.
  out["coldStartRate"] = invocations > 0 ? finite_or_null(cold / invocations * 100.0) : Json(nullptr);
  out["avgInitDurationMs"] = cold > 0 ? finite_or_null(init_sum / cold) : Json(nullptr);
  out["maxInitDurationMs"] = init_max ? finite_or_null(*init_max) : Json(nullptr);
  Json list = Json::array();
  for (const auto& p : points) list.push_back({{"timestamp", p.t}, {"invocations", p.inv}, {"coldStarts", p.cs}});
  out["points"] = std::move(list);
  return out;
}

Task<Json> get_lambda_cold_starts(std::string profile, std::string region, std::string log_group,
                                  std::int64_t start_ms, std::int64_t end_ms, ColdStartTimers timers,
                                  InsightsConfigCache& cache, aws::ConfigLoader base) {
  const std::string group(trim_whitespace(log_group));
  // The name and the time range are checked before any configuration is loaded or request sent.
  if (!logs::is_valid_log_group_name(group)) throw UserError("The Lambda log group name is not valid.");
  const Clock& clock = *timers.clock;
  const std::int64_t now = clock.now_ms();
  check_insights_time_range(start_ms, end_ms, now, kLambdaRangeTooOld);
  aws::LoadedConfig loaded = co_await cache.get(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient client(std::move(loaded.config), aws::services::logs);
  const std::int64_t period = insights_period_seconds(start_ms, end_ms, now);



  Json params = Json::object();
  params["logGroupName"] = group;
  params["startTime"] = start_ms / 1000;
  // The query takes whole seconds, so the start rounds down and the end rounds up to keep the
  // edges: 1500 ms to 2500 ms becomes 1 s to 3 s.
  params["endTime"] = end_ms / 1000 + (end_ms % 1000 != 0 ? 1 : 0);
  // Each period insights_period_seconds returns is a multiple of 60, so the division is exact: 300
  // s gives bin(5m).
  params["queryString"] = cold_start_query(period / 60);
  params["limit"] = kRowLimit;
  std::string query_id;
  bool missing = false;  // CloudWatch Logs has no such log group
  try {
    Json started = co_await client.call("StartQuery", std::move(params));
    Json id = logs::text_field(started, "queryId");
    if (id.is_string()) query_id = id.get<std::string>();
  } catch (const aws::AwsError& e) {
    // A log group that does not exist is an answer, not an error: the report then has status
    // "missing", zero invocations and no points.
    if (e.code() != "ResourceNotFoundException") throw UserError(insights_sdk_error_text(kAction, kPermission, e));
    missing = true;
  }
  if (missing) co_return cold_start_report("missing", period, Json::array(), Json(nullptr));
  if (query_id.empty()) throw UserError("CloudWatch Logs Insights did not start the query.");

  // Measured on the steady clock from after the query has started, so a change of the wall clock
  // cannot stretch or cut the wait.
  const auto deadline = clock.steady_now() + timers.deadline;
  Json last;
  std::string status;
  for (;;) {
    // The wait comes before the first read too; a caller can replace it through timers.sleep.
    if (timers.sleep) {
      co_await timers.sleep(timers.poll);
    } else {
      co_await sleep_for(timers.poll);
    }
    try {
      Json read_params = Json::object();
      read_params["queryId"] = query_id;
      last = co_await client.call("GetQueryResults", std::move(read_params));
    } catch (const aws::AwsError& e) {
      throw UserError(insights_sdk_error_text(kAction, kPermission, e));
    }
    Json s = logs::text_field(last, "status");
    // An answer without a status text counts as still running. Such an answer, like a status not
    // named below, leads to another read until the deadline.
    const std::string read = s.is_string() ? s.get<std::string>() : "Running";
    if (read == "Complete") {
      status = "complete";
      break;
    }
    if (read == "Failed" || read == "Cancelled" || read == "Timeout") {
      throw UserError("The cold-start query did not finish in CloudWatch. Try a shorter range.");
    }
    // Tested after the read, so at least one read takes place and last holds the newest rows for a
    // partial report. One slow read can therefore carry the total past the deadline.
    if (clock.steady_now() >= deadline) {
      status = "partial";
      break;
    }
  }
  // Without the stop, the query could go on running in CloudWatch after nobody reads it.
  if (status == "partial") {
    try {
      Json stop_params = Json::object();
      stop_params["queryId"] = query_id;
      co_await client.call("StopQuery", std::move(stop_params));
    } catch (const aws::AwsError&) {
      // The report stands whether or not the stop went through.
    }
  }
  co_return cold_start_report(status, period, logs::array_field(last, "results"), last.value("statistics", Json(nullptr)));
}

}  // namespace calderix::lambda
