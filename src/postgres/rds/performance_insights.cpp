/*
 * Checks the arguments, asks Performance Insights about the load of one database instance and
 * turns its JSON answers into records. For the top-SQL command a shared set of parameters is
 * copied into three requests that run together, and their answers are read only once all three
 * have ended without a failure. The statement-text command makes a single request. The readers
 * pass over entries they cannot use instead of failing, so a partial answer gives a shorter list.
 */
#include "postgres/rds/performance_insights.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "aws/client.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_fields.hpp"
#include "core/with_timeout.hpp"
#include "postgres/rds/rds_metric_mapping.hpp"
#include "postgres/rds/rds_texts.hpp"

namespace calderix::postgres::rds {

namespace {

// Slack at both ends of the range check: the end may lie this far past now, and the start may be
// this much older than fourteen days.
constexpr std::int64_t kFiveMinutesMs = 300'000;
constexpr std::int64_t kFourteenDaysMs = 1'209'600'000;
constexpr const char* kLoadMetric = "db.load.avg";

// Compares plain ranges, so the answer does not depend on the locale and a byte outside ASCII is
// refused; `std::isalnum` is undefined for a negative char.
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A time in epoch seconds (a number, as JSON 1.1 writes it) as whole milliseconds.
std::optional<std::int64_t> epoch_seconds_ms(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  // Rounded, not cut, because the product can land just under the whole number. 1700000000.5 gives
  // 1700000000500.
  const double ms = std::round(value->get<double>() * 1000.0);
  // The bounds sit just inside the range of int64, where the cast below would otherwise be
  // undefined.
  if (!std::isfinite(ms) || ms < -9.2e18 || ms > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(ms);
}

// A key with no usable total counts as 0, so it stays in the list instead of being dropped.
double total_of(const Json& key) {
  const Json* total = json::member(key, "Total");
  auto v = total ? finite_value(*total) : std::nullopt;
  return v.value_or(0);
}

// Most load first; equal loads keep their order. Loads are finite here, where the IEEE total
// order and the usual one agree (but for -0 and +0, which compare as equal below).
void sort_by_load(std::vector<PiWait>& waits) {
  // The comparison has to stay strict: with >= two equal loads would each come before the other,
  // which `std::stable_sort` does not allow.
  std::stable_sort(waits.begin(), waits.end(), [](const PiWait& a, const PiWait& b) { return a.load > b.load; });
}

// One request's answer, or its failure: the three requests of the top-SQL command all run to
// their end even when one fails early.
struct PiOutcome {
  Json answer;
  std::exception_ptr failure;
};

// An exception leaving one operand of && would cancel the other requests, so it is caught and
// returned as a value; `answer` is then still null. The client is held by reference and must
// outlive the task.
Task<PiOutcome> pi_request(const aws::ServiceClient& client, const char* operation, Json params) {
  PiOutcome out;
  try {
    out.answer = co_await client.call(operation, std::move(params));
  } catch (...) {
    out.failure = std::current_exception();
  }
  co_return out;
}

}  // namespace

std::optional<std::string> check_pi_resource_id(std::string_view id) {
  // The length test comes first, so `begin() + 3` is valid and at least one character follows the
  // prefix. The shortest accepted form is like "db-A"; 64 includes the prefix.
  if (id.size() < 4 || id.size() > 64 || id.substr(0, 3) != "db-" ||
      !std::all_of(id.begin() + 3, id.end(), is_ascii_alnum)) {
    return texts::kInvalidResourceId;
  }
  return std::nullopt;
}

std::optional<std::string> check_metrics_time_range(std::int64_t start_ms, std::int64_t end_ms, std::int64_t now_ms) {
  if (start_ms <= 0 || end_ms <= 0) return texts::kChooseTimes;
  if (start_ms >= end_ms) return texts::kStartBeforeEnd;
  // Both are positive from here, so the differences below cannot overflow.
  if (end_ms > now_ms && end_ms - now_ms > kFiveMinutesMs) return texts::kEndInFuture;
  if (end_ms - start_ms > kFourteenDaysMs) return texts::kRangeTooLong;
  // The age of the start is tested apart from the length: a range of exactly fourteen days that
  // ended six minutes ago passes the line above but is refused here.
  if (now_ms > start_ms && now_ms - start_ms > kFourteenDaysMs + kFiveMinutesMs) return texts::kRangeTooOld;
  return std::nullopt;
}

std::optional<std::string> check_statement_id(std::string_view id) {
  if (id.empty() || id.size() > 128 || !std::all_of(id.begin(), id.end(), is_ascii_alnum)) {
    return texts::kInvalidStatementId;
  }
  return std::nullopt;
}

std::int64_t pi_period_seconds(std::int64_t start_ms, std::int64_t end_ms) {
  // A reversed range counts as zero hours and gets the finest period. The steps keep a series
  // short: 3 hours at 60 s is 180 points, 24 hours at 300 s is 288, and 14 days at 3600 s is 336.
  const double hours = static_cast<double>(std::max<std::int64_t>(end_ms - start_ms, 0)) / 3'600'000.0;
  if (hours <= 3) return 60;
  if (hours <= 24) return 300;
  return 3600;
}

std::vector<MetricPoint> pi_load_points(const Json& answer) {
  std::vector<MetricPoint> points;
  for (const Json* metric : json::entries(json::member(answer, "MetricList"))) {
    for (const Json* point : json::entries(json::member(*metric, "DataPoints"))) {
      auto t = epoch_seconds_ms(json::member(*point, "Timestamp"));
      const Json* value = json::member(*point, "Value");
      auto v = value ? finite_value(*value) : std::nullopt;
      // A point without a readable time or value is left out, not drawn as zero, so the series may
      // have gaps.
      if (t && v) points.push_back({*t, *v});
    }
  }
  std::stable_sort(points.begin(), points.end(), [](const MetricPoint& a, const MetricPoint& b) { return a.t < b.t; });
  return points;
}

std::vector<PiWait> pi_waits(const Json& answer) {
  std::vector<PiWait> waits;
  for (const Json* key : json::entries(json::member(answer, "Keys"))) {
    const Json* dimensions = json::member(*key, "Dimensions");
    if (!dimensions) continue;
    auto name = json::text(*dimensions, "db.wait_event.name");
    if (!name) continue;
    // A wait without a name was skipped above, but one without a type is kept with no kind.
    waits.push_back({*name, json::text(*dimensions, "db.wait_event.type"), total_of(*key)});
  }
  sort_by_load(waits);
  return waits;
}

// The group chooses the member names: "db.sql" reads "db.sql.id" and "db.sql.statement".
// Statements keep the order of the answer; only the waits inside each one are sorted here.
std::vector<PiStatement> pi_statements(const Json& answer, std::string_view group) {
  const Json* partition_keys = json::member(answer, "PartitionKeys");
  const std::vector<std::string> partitions =
      partition_keys ? wait_event_type_names(*partition_keys) : std::vector<std::string>{};
  const std::string id_key = std::string(group) + ".id";
  const std::string statement_key = std::string(group) + ".statement";
  std::vector<PiStatement> statements;
  for (const Json* key : json::entries(json::member(answer, "Keys"))) {
    const Json* dimensions = json::member(*key, "Dimensions");
    if (!dimensions) continue;
    auto id = json::text(*dimensions, id_key);
    if (!id) continue;
    PiStatement s{*id, json::text(*dimensions, statement_key).value_or(""), total_of(*key), {}};
    const auto values = json::entries(json::member(*key, "Partitions"));
    // Values and partition names are matched by position, so a value is dropped only after its
    // index is used. Names CPU, IO, Lock with values 0.5, 0, 1.2 give Lock 1.2, then CPU 0.5.
    for (std::size_t i = 0; i < std::min(values.size(), partitions.size()); ++i) {
      auto v = finite_value(*values[i]);
      if (v && *v > 0) s.waits.push_back({partitions[i], std::nullopt, *v});
    }
    sort_by_load(s.waits);
    statements.push_back(std::move(s));
  }
  return statements;
}

PiStatementText pi_statement_text_of(const Json& answer) {
  const auto dimensions = json::entries(json::member(answer, "Dimensions"));
  if (dimensions.empty()) return {"unavailable", std::nullopt};
  const Json& first = *dimensions.front();
  // A missing status compares unequal to both words and, like an unknown one, leaves
  // "unavailable". The text is passed on whatever the status.
  const auto status = json::text(first, "Status");
  std::string word = "unavailable";
  if (status == "AVAILABLE") word = "available";
  else if (status == "PROCESSING") word = "processing";
  return {word, json::text(first, "Value")};
}

Task<PiTopSqlResult> rds_pi_top_sql(PiTopSqlArgs args, const Clock& clock, aws::ConfigLoader base) {
  if (auto refused = check_pi_resource_id(args.resource_id)) throw UserError(*refused);
  if (args.group != "db.sql" && args.group != "db.sql_tokenized") throw UserError(texts::kInvalidGroup);
  if (auto refused = check_metrics_time_range(args.start_ms, args.end_ms, clock.now_ms())) throw UserError(*refused);
  aws::ClientAndRegion built = co_await aws::service_client(aws::services::pi, args.profile, args.region, std::move(base));
  // Refers into `built`, which must stay in this coroutine's frame until the three requests have
  // ended.
  const aws::ServiceClient& client = built.first;
  const std::int64_t period = pi_period_seconds(args.start_ms, args.end_ms);

  Json common = Json::object();
  common["ServiceType"] = "RDS";
  common["Identifier"] = args.resource_id;
  // The service takes epoch seconds; the division is done in double to keep the milliseconds.
  common["StartTime"] = static_cast<double>(args.start_ms) / 1000.0;
  common["EndTime"] = static_cast<double>(args.end_ms) / 1000.0;
  common["PeriodInSeconds"] = period;
  Json load = common;
  // The braces make the one entry an object; a pair fewer would make it a plain array of two
  // strings.
  load["MetricQueries"] = Json::array({{{"Metric", kLoadMetric}}});
  Json waits = common;
  waits["Metric"] = kLoadMetric;
  waits["GroupBy"] = {{"Group", "db.wait_event"}, {"Limit", 10}};
  Json statements = common;
  statements["Metric"] = kLoadMetric;
  statements["GroupBy"] = {{"Group", args.group}, {"Limit", 25}};
  statements["PartitionBy"] = {{"Group", "db.wait_event_type"}};
  // Equal to the group limit above. No continuation token is read, so the first answer is all that
  // is used.
  statements["MaxResults"] = 25;

  using namespace asio::experimental::awaitable_operators;
  // Chained && nests groups; on a strand their ends cannot overtake a group's start-up.
  auto [a, b, c] = co_await run_on(co_await asio::this_coro::executor,
                                   pi_request(client, "GetResourceMetrics", std::move(load)) &&
                                       pi_request(client, "DescribeDimensionKeys", std::move(waits)) &&
                                       pi_request(client, "DescribeDimensionKeys", std::move(statements)));
  // When several requests failed, only the first in this order is reported: load, waits,
  // statements.
  if (a.failure) throw UserError(rds_request_error_text(actions::kPiLoad, a.failure));
  if (b.failure) throw UserError(rds_request_error_text(actions::kPiWaits, b.failure));
  if (c.failure) throw UserError(rds_request_error_text(actions::kPiTopSql, c.failure));

  PiTopSqlResult result;
  result.start_ms = args.start_ms;
  result.end_ms = args.end_ms;
  result.period_seconds = period;
  result.group = args.group;
  result.load = pi_load_points(a.answer);
  result.waits = pi_waits(b.answer);
  result.statements = pi_statements(c.answer, args.group);
  co_return result;
}

Task<PiStatementText> rds_pi_statement_text(PiStatementTextArgs args, aws::ConfigLoader base) {
  if (auto refused = check_pi_resource_id(args.resource_id)) throw UserError(*refused);
  if (auto refused = check_statement_id(args.statement_id)) throw UserError(*refused);
  aws::ClientAndRegion built = co_await aws::service_client(aws::services::pi, args.profile, args.region, std::move(base));
  Json params = Json::object();
  params["ServiceType"] = "RDS";
  params["Identifier"] = args.resource_id;
  // The arguments carry no group, so the identifier is looked up in db.sql, whichever group a list
  // was made with.
  params["Group"] = "db.sql";
  params["GroupIdentifier"] = args.statement_id;
  params["RequestedDimensions"] = Json::array({"statement"});
  Json answer;
  std::exception_ptr failure;
  try {
    answer = co_await built.first.call("GetDimensionKeyDetails", std::move(params));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw UserError(rds_request_error_text(actions::kPiStatementText, failure));
  co_return pi_statement_text_of(answer);
}

}  // namespace calderix::postgres::rds
