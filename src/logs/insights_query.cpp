/*
 * Starts, reads and stops CloudWatch Logs Insights queries and shapes their answers for the page.
 * start_logs_query returns a query ID, which get_logs_query_results and stop_logs_query then take;
 * nothing about a running query is stored here. Each of them checks its input before it connects,
 * so a refused request makes no AWS call. Results come as rows of field and value pairs, which
 * build_query_table turns into a table and insights_row_maps into one map per row.
 */
#include "logs/insights_query.hpp"

#include <fmt/format.h>

#include <cmath>

#include "aws/fault_text.hpp"
#include "core/errors.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "logs/log_names.hpp"
#include "logs/logs_client.hpp"
#include "logs/logs_fields.hpp"

namespace calderix::logs {

namespace {

constexpr std::size_t kMaxGroups = 50;
constexpr std::size_t kMaxQueryChars = 10000;
constexpr std::int64_t kMaxLookBackMs = 39'312'000'000;  // 455 days
constexpr std::uint32_t kDefaultLimit = 1000;
constexpr std::uint32_t kMaxLimit = 10000;
constexpr std::size_t kMaxRows = 10000;
constexpr std::size_t kMaxQueryIdBytes = 64;
constexpr std::size_t kMaxRejectionChars = 300;

// A number for the page: not finite becomes null.
Json finite_or_null(const Json& value) {
  // A count that is not a number is shown as zero; null is left for infinities and NaN.
  if (!value.is_number()) return 0.0;
  const double v = value.get<double>();
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

// Cuts by characters, not bytes, so a UTF-8 sequence is never split. A byte that is not valid
// UTF-8 counts as one character.
std::string first_chars(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < max_chars; ++count) {
    const std::size_t n = utf8_sequence(text, i);
    i += n == 0 ? 1 : n;
  }
  return std::string(text.substr(0, i));
}

}  // namespace

// Throws the UserError of the first rule broken, or returns the range in the units StartQuery
// takes. Group names are checked as given, so the caller trims them first.
QueryRange check_logs_query_request(const std::vector<std::string>& log_groups, std::string_view query,
                                    std::int64_t start_ms, std::int64_t end_ms, std::optional<std::uint32_t> limit,
                                    std::int64_t now_ms) {
  if (log_groups.empty() || log_groups.size() > kMaxGroups) {
    throw UserError(fmt::format("Select between 1 and {} log groups.", kMaxGroups));
  }
  for (const auto& name : log_groups) {
    if (!is_valid_log_group_name(name)) throw UserError("One of the log group names is not valid.");
  }
  // Trimmed for this test only; the query is sent as it was written.
  if (trim_whitespace(query).empty()) throw UserError("Write a Logs Insights query first.");
  if (count_chars(query) > kMaxQueryChars) {
    throw UserError(fmt::format("Logs Insights queries are limited to {} characters.", kMaxQueryChars));
  }
  if (query.find('\0') != std::string_view::npos) throw UserError("The query cannot contain NUL characters.");
  if (start_ms <= 0 || end_ms <= 0) throw UserError("Choose a start and end time.");
  if (start_ms >= end_ms) throw UserError("The start time must be before the end time.");
  if (now_ms - start_ms > kMaxLookBackMs) throw UserError("Choose a range that starts within the last 455 days.");
  const std::uint32_t rows = limit.value_or(kDefaultLimit);
  if (rows < 1 || rows > kMaxLimit) throw UserError(fmt::format("Choose a row limit between 1 and {}.", kMaxLimit));
  // StartQuery works in whole seconds. The start is rounded down and the end up, so the range is
  // never narrower than asked: 1,500 to 2,001 ms becomes 1 to 3 s. It also keeps a range shorter
  // than a second from becoming empty.
  return QueryRange{start_ms / 1000, end_ms / 1000 + (end_ms % 1000 != 0 ? 1 : 0), rows};
}

// Checks the characters and the length, not the position of the hyphens, so other forms than a
// UUID pass too.
bool is_valid_query_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxQueryIdBytes) return false;
  for (char c : id) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Rows may have different fields, so a first pass collects the columns in order of first
// appearance and a second fills the cells, with null where a row lacks the field. A row with a =
// "1" and a row with b = "2" give columns a, b and rows ["1", null], ["2" under b, null under a].
QueryTable build_query_table(const Json& results) {
  QueryTable table{Json::array(), Json::array()};
  if (!results.is_array()) return table;
  std::vector<std::string> columns;
  for (const Json& row : results) {
    if (!row.is_array()) continue;
    for (const Json& f : row) {
      Json name = text_field(f, "field");
      if (!name.is_string()) continue;
      const auto& n = name.get_ref<const std::string&>();
      // Insights adds @ptr to rows as a pointer to the full record; it is not data to show.
      if (n == "@ptr" || std::find(columns.begin(), columns.end(), n) != columns.end()) continue;
      columns.push_back(n);
    }
  }
  for (const auto& c : columns) table.columns.push_back(c);
  std::size_t taken = 0;
  for (const Json& row : results) {
    // Only the rows are capped. The columns come from the whole result, so a column may be null in
    // all the rows kept.
    if (taken == kMaxRows) break;
    ++taken;
    Json cells = Json::array();
    for (const auto& column : columns) {
      Json cell = nullptr;
      // An entry that is not an array still gives a row, made of nulls.
      if (row.is_array()) {
        for (const Json& f : row) {
          Json name = text_field(f, "field");
          if (name.is_string() && name.get_ref<const std::string&>() == column) {
            cell = text_field(f, "value");
            // The first field of a name wins here, while in insights_row_maps the last one does.
            break;
          }
        }
      }
      cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(cells));
  }
  return table;
}

// Unlike the table, this keeps @ptr, sets no cap on rows and leaves out fields without a text
// value. Each entry gives one map, possibly empty, so positions match those in results.
std::vector<std::map<std::string, std::string>> insights_row_maps(const Json& results) {
  std::vector<std::map<std::string, std::string>> rows;
  if (!results.is_array()) return rows;
  for (const Json& row : results) {
    std::map<std::string, std::string> fields;
    if (row.is_array()) {
      for (const Json& f : row) {
        Json name = text_field(f, "field");
        Json value = text_field(f, "value");
        if (name.is_string() && value.is_string()) fields[name.get<std::string>()] = value.get<std::string>();
      }
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

std::string malformed_query_text(std::string_view message) {
  // The cut comes after shown_aws_message, so the limit applies to the text the user sees.
  const std::string clean = first_chars(aws::shown_aws_message(message), kMaxRejectionChars);
  if (clean.empty()) return "CloudWatch Logs Insights rejected the query. Check its syntax.";
  return "CloudWatch Logs Insights rejected the query: " + clean;
}

// Checks the request, starts the query and answers with {queryId} without waiting for results.
Task<Json> start_logs_query(std::string profile, std::string region, std::vector<std::string> log_groups,
                            std::string query, std::int64_t start_ms, std::int64_t end_ms,
                            std::optional<std::uint32_t> limit, const Clock& clock, aws::ConfigLoader base) {
  // Done before the check, so the names checked are the very names sent.
  for (auto& name : log_groups) name = std::string(trim_whitespace(name));
  const QueryRange range = check_logs_query_request(log_groups, query, start_ms, end_ms, limit, clock.now_ms());
  const LogsClient logs = co_await LogsClient::connect(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["logGroupNames"] = log_groups;
  params["queryString"] = query;
  params["startTime"] = range.start_seconds;
  params["endTime"] = range.end_seconds;
  params["limit"] = range.limit;
  // try_call hands the AWS error back in the outcome, which lets the two codes below have a text
  // of their own.
  LogsOutcome outcome = co_await logs.try_call("StartQuery", std::move(params));
  if (!outcome.ok()) {
    const aws::AwsError& e = *outcome.error;
    if (e.code() == "LimitExceededException") {
      throw UserError("Too many Logs Insights queries are running in this region. Wait for one to finish, then run again.");
    }
    if (e.code() == "MalformedQueryException") throw UserError(malformed_query_text(e.message()));
    throw UserError(logs_sdk_error_text(actions::kStartQuery, e));
  }
  Json id = text_field(outcome.value, "queryId");
  // Without an ID the query could be neither read nor stopped, so this counts as a failure.
  if (!id.is_string() || id.get_ref<const std::string&>().empty()) {
    throw UserError("CloudWatch Logs Insights did not start the query.");
  }
  Json answer = Json::object();
  answer["queryId"] = std::move(id);
  co_return answer;
}

// Reads the query's current state once and does not wait for it to end; a caller that wants the
// final rows asks again while the status shows it running.
Task<Json> get_logs_query_results(std::string profile, std::string region, std::string query_id,
                                  aws::ConfigLoader base) {
  if (!is_valid_query_id(query_id)) throw UserError("Invalid query ID.");
  const LogsClient logs = co_await LogsClient::connect(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["queryId"] = query_id;
  Json answer = co_await logs.call("GetQueryResults", std::move(params), actions::kQueryResults);
  Json status = text_field(answer, "status");
  QueryTable table = build_query_table(array_field(answer, "results"));
  Json stats = answer.is_object() && answer.contains("statistics") ? answer["statistics"] : Json::object();
  Json out = Json::object();
  // Lower case, so Complete becomes complete; a missing status becomes unknown.
  out["status"] = status.is_string() ? ascii_lower(status.get_ref<const std::string&>()) : "unknown";
  out["columns"] = std::move(table.columns);
  out["rows"] = std::move(table.rows);
  // A statistic that AWS leaves out is reported as zero.
  out["recordsMatched"] = finite_or_null(stats.value("recordsMatched", Json(0.0)));
  out["recordsScanned"] = finite_or_null(stats.value("recordsScanned", Json(0.0)));
  out["bytesScanned"] = finite_or_null(stats.value("bytesScanned", Json(0.0)));
  co_return out;
}

// Answers with a bare true or false, not an object.
Task<Json> stop_logs_query(std::string profile, std::string region, std::string query_id, aws::ConfigLoader base) {
  if (!is_valid_query_id(query_id)) throw UserError("Invalid query ID.");
  const LogsClient logs = co_await LogsClient::connect(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["queryId"] = query_id;
  LogsOutcome outcome = co_await logs.try_call("StopQuery", std::move(params));
  if (!outcome.ok()) {
    const std::string& code = outcome.error->code();
    // These codes are taken to mean there is no running query to stop, such as one that has just
    // ended, so the answer is false and not an error.
    if (code == "InvalidParameterException" || code == "ResourceNotFoundException") co_return false;
    throw UserError(logs_sdk_error_text(actions::kStopQuery, *outcome.error));
  }
  const Json* success = outcome.value.is_object() && outcome.value.contains("success") ? &outcome.value["success"] : nullptr;
  // True only if AWS says so; a missing or non-boolean success counts as false.
  co_return success && success->is_boolean() ? success->get<bool>() : false;
}

}  // namespace calderix::logs
