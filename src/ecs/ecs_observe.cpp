/*
 * Prepares CloudWatch requests and reshapes the answers, without sending anything or reading a
 * clock. For logs, log_events_params checks a request and builds the parameters, and
 * log_events_page takes the same request again to label the page. For metrics, metric_range picks
 * the period and bounds, service_metric_queries must be given that same period, and
 * service_metrics matches the results to the queries by id. The constant table kMetrics drives
 * both metric steps, so queries and series cannot drift apart.
 */
#include "ecs/ecs_observe.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "core/errors.hpp"
#include "core/json/json_fields.hpp"
#include "core/text/time_text.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "ecs/ecs_fields.hpp"

namespace calderix::ecs {

namespace {

// The name and token limits count bytes, not characters: 200 characters of three bytes each make
// 600 and are too long for a name.
constexpr std::size_t kMaxLogName = 512;
constexpr std::size_t kMaxPageToken = 4096;
// The error sentence in log_events_params spells this number out, so change both together.
constexpr std::int32_t kMaxLogEvents = 10000;

// Plain ASCII ranges keep the test independent of the locale; a byte of a multi-byte character
// fails it.
bool is_group_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '-' ||
         c == '.' || c == '/' || c == '_';
}

// Visits each character's code point; invalid bytes count as U+FFFD.
template <class F>
bool all_chars(std::string_view text, F ok) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0xFFFD;
    std::size_t n = utf8_sequence(text, i, &cp);
    // A length of 0 marks an invalid sequence. Stepping over one byte keeps the loop moving, and
    // setting cp again overrides whatever the failed call left there.
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    if (!ok(cp)) return false;
    i += n;
  }
  return true;
}

bool is_control(char32_t cp) { return cp < 32 || (cp >= 127 && cp <= 159); }

// The text without Unicode white space at its end.
std::string trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Steps back over continuation bytes (10xxxxxx) to the start of the last character. For "ok"
    // followed by U+3000 (E3 80 80), end is 5 and start goes from 4 to 2, so the whole character
    // is tested and cut at once.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t cp = 0;
    // The sequence must fill exactly the bytes up to end; a malformed tail ends the trimming and
    // stays in the text.
    if (utf8_sequence(text, start, &cp) != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return std::string(text.substr(0, end));
}

struct MetricRow {
  const char* id;
  const char* name_space;
  const char* metric;
  const char* stat;
  const char* label;
  const char* unit;
};

// Row order is the order of the queries and of the series on the page. The ids must be unique, as
// results are found by them, and GetMetricData wants them to begin with a lower-case letter.
constexpr MetricRow kMetrics[] = {
    {"cpu", "AWS/ECS", "CPUUtilization", "Average", "CPU utilization", "Percent"},
    {"cpuMax", "AWS/ECS", "CPUUtilization", "Maximum", "CPU utilization (max)", "Percent"},
    {"memory", "AWS/ECS", "MemoryUtilization", "Average", "Memory utilization", "Percent"},
    {"memoryMax", "AWS/ECS", "MemoryUtilization", "Maximum", "Memory utilization (max)", "Percent"},
    {"runningTasks", "ECS/ContainerInsights", "RunningTaskCount", "Average", "Running tasks", "Count"},
};

Json metric_value(const Json& value) {
  double v = NAN;
  if (value.is_number()) {
    v = value.get<double>();
  } else if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number: "12.5" gives 12.5, while "12.5%" leaves a rest and becomes
    // null. Texts such as "inf" do parse, and the finite test below turns them into null, as JSON
    // has no such numbers.
    if (ec != std::errc() || end != s.data() + s.size()) v = NAN;
  }
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

}  // namespace

bool is_valid_log_stream_name(std::string_view name) {
  // The empty test is needed because all_chars is true for an empty text.
  if (name.empty() || name.size() > kMaxLogName) return false;
  return all_chars(name, [](char32_t cp) { return cp != ':' && cp != '*' && !is_control(cp); });
}

bool is_valid_page_token(std::string_view token) {
  return token.size() <= kMaxPageToken && all_chars(token, [](char32_t cp) { return !is_control(cp); });
}

Json log_events_params(const LogPageRequest& r) {
  if (r.log_group.empty() || r.log_group.size() > kMaxLogName ||
      !std::all_of(r.log_group.begin(), r.log_group.end(), is_group_byte)) {
    throw UserError("The log group name is not valid.");
  }
  if (!is_valid_log_stream_name(r.log_stream)) throw UserError("The log stream name is not valid.");
  if (r.limit < 1 || r.limit > kMaxLogEvents) throw UserError("Load between 1 and 10,000 log events.");
  if ((r.start_time && *r.start_time < 0) || (r.end_time && *r.end_time < 0)) {
    throw UserError("Choose a valid time range.");
  }
  // Equal times are refused too, as the range would be empty; with only one bound given there is
  // nothing to compare.
  if (r.start_time && r.end_time && *r.start_time >= *r.end_time) {
    throw UserError("The start time must be before the end time.");
  }
  // An empty token counts as none: it is neither checked nor sent.
  const bool has_token = r.next_token && !r.next_token->empty();
  if (has_token && !is_valid_page_token(*r.next_token)) {
    throw UserError("The page token is not valid. Load the stream again.");
  }
  Json params = Json::object();
  params["logGroupName"] = r.log_group;
  params["logStreamName"] = r.log_stream;
  params["startFromHead"] = r.start_from_head;
  if (r.start_time) params["startTime"] = *r.start_time;
  if (r.end_time) params["endTime"] = *r.end_time;
  if (has_token) params["nextToken"] = *r.next_token;
  params["limit"] = r.limit;
  return params;
}

Json log_events_page(const LogPageRequest& request, const Json& answer) {
  Json events = Json::array();
  for (const Json* e : items(answer, "events")) {
    Json out = Json::object();
    const Json* ts = member(*e, "timestamp");
    const Json* ingested = member(*e, "ingestionTime");
    // A missing or fractional timestamp becomes 0, so the field is always a number, while an
    // unknown ingestion time stays null.
    out["timestamp"] = ts && ts->is_number_integer() ? ts->get<std::int64_t>() : 0;
    out["ingestionTime"] = ingested && ingested->is_number_integer() ? Json(ingested->get<std::int64_t>()) : Json(nullptr);
    out["message"] = trim_end(text_or(*e, "message", ""));
    events.push_back(std::move(out));
  }
  Json page = Json::object();
  page["logGroup"] = request.log_group;
  page["logStream"] = request.log_stream;
  page["events"] = std::move(events);
  page["nextForwardToken"] = or_null(text(answer, "nextForwardToken"));
  page["nextBackwardToken"] = or_null(text(answer, "nextBackwardToken"));
  return page;
}

MetricRange metric_range(std::int64_t now, std::uint32_t hours) {
  MetricRange r;
  // Longer ranges get coarser points, which keeps the count down: 3 hours give 180 points of 60
  // seconds, 24 hours give 288 of 300.
  r.period = hours <= 3 ? 60 : hours <= 24 ? 300 : 900;
  // With now 1,000,000 and 24 hours, the remainder by 300 is 100, so end is 1,000,200 and start
  // 913,800. A now already on a boundary still moves on by one period.
  r.end = now - (now % r.period) + r.period;
  // Widening before the multiplication keeps it from wrapping in 32 bits.
  r.start = r.end - static_cast<std::int64_t>(hours) * 3600;
  return r;
}

Json service_metric_queries(std::string_view cluster_name, std::string_view service_name, std::int64_t period) {
  Json dimensions = Json::array();
  dimensions.push_back({{"Name", "ClusterName"}, {"Value", cluster_name}});
  dimensions.push_back({{"Name", "ServiceName"}, {"Value", service_name}});
  Json queries = Json::array();
  for (const MetricRow& row : kMetrics) {
    // The dimensions are copied, not moved, because the next row needs them again.
    Json metric = {{"Namespace", row.name_space}, {"MetricName", row.metric}, {"Dimensions", dimensions}};
    Json stat = {{"Metric", std::move(metric)}, {"Period", period}, {"Stat", row.stat}};
    queries.push_back({{"Id", row.id}, {"MetricStat", std::move(stat)}, {"ReturnData", true}});
  }
  return queries;
}

Json service_metrics(const MetricRange& range, const Json& answer) {
  // Holds pointers into the answer, which must stay unchanged while the map is in use. If an Id
  // comes twice, the later result replaces the earlier one.
  std::map<std::string, const Json*, std::less<>> results;
  for (const Json* result : json::entries(member(answer, "MetricDataResults"))) {
    if (auto id = text(*result, "Id")) results[*id] = result;
  }
  Json series = Json::array();
  for (const MetricRow& row : kMetrics) {
    std::vector<std::pair<std::int64_t, Json>> points;
    // A row without a result still yields a series, with an empty point list, so the page gets the
    // same series each time.
    if (auto it = results.find(row.id); it != results.end()) {
      const auto times = json::entries(member(*it->second, "Timestamps"));
      const auto values = json::entries(member(*it->second, "Values"));
      // Times and values are paired by index; the longer list's surplus is ignored.
      for (std::size_t i = 0; i < std::min(times.size(), values.size()); ++i) {
        std::optional<std::int64_t> t;
        if (times[i]->is_string()) t = parse_iso8601_ms(times[i]->get_ref<const std::string&>());
        else t = epoch_ms(times[i]);
        // A point without a readable time is dropped, but an unreadable value stays as null at its
        // time.
        if (t) points.emplace_back(*t, metric_value(*values[i]));
      }
    }
    // Puts points in ascending time whatever order the answer had.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json list = Json::array();
    for (auto& [t, v] : points) list.push_back({{"t", t}, {"v", std::move(v)}});
    series.push_back({{"id", row.id}, {"label", row.label}, {"unit", row.unit}, {"points", std::move(list)}});
  }
  Json out = Json::object();
  out["periodSeconds"] = range.period;
  // The range is in seconds and the points in milliseconds; scaling gives the page one unit.
  out["start"] = range.start * 1000;
  out["end"] = range.end * 1000;
  out["series"] = std::move(series);
  return out;
}

}  // namespace calderix::ecs
