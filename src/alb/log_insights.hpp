// The answer of an access-log analysis: totals with latency percentiles, an evenly spaced
// timeline, the fifty busiest keys of each grouping, the slowest requests, the newest errors and
// what was read. Built once from the request's running tally.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alb/log_tally.hpp"
#include "core/codec/describe.hpp"

namespace calderix::alb {

// Latency figures of a whole analysis or of one group. All five are empty when no latency was
// counted, which keeps "nothing measured" apart from a real 0 ms. In the summary the percentiles
// are exact samples until the sample cap is passed; in group rows they are always histogram bin
// values.
struct LatencyStats {
  std::optional<double> avg, p50, p95, p99, max;  // ms
};

// Totals over the whole tally, copied from its counters; latency and unique_clients are the two
// derived here.
struct AlbLogSummary {
  std::uint64_t requests = 0;
  std::uint64_t status2xx = 0, status3xx = 0, status4xx = 0, status5xx = 0, status_other = 0;
  std::uint64_t target5xx = 0;
  std::uint64_t elb_errors = 0;
  std::uint64_t bytes_in = 0, bytes_out = 0;
  LatencyStats latency;
  // The number of keys in the tally's client table, not of rows in groups.clients, which stops at
  // fifty.
  std::uint64_t unique_clients = 0;
};

// One step of the timeline. Quiet steps are present too, with zero counts, so the points stay
// bucket_ms apart and can be drawn without filling gaps.
struct AlbTimelinePoint {
  std::int64_t t = 0;
  std::uint64_t status2xx = 0, status3xx = 0, status4xx = 0, status5xx = 0, status_other = 0;
  // Read from the bucket's own histogram; empty when the bucket is absent or holds no latency.
  std::optional<double> p50, p95;
};

// One key of a grouping with its counters. Rows arrive sorted by requests, largest first, then by
// key.
struct AlbGroupRow {
  std::string key;
  std::uint64_t requests = 0;
  // Part of all requests in the analysis, as a fraction; 0 when there were none. The shares of a
  // grouping need not add up to 1, since only the busiest keys are kept.
  double share = 0;
  std::uint64_t status4xx = 0, status5xx = 0;
  std::uint64_t bytes_in = 0, bytes_out = 0;
  LatencyStats latency;
};

// Eight separate rankings of the same tally, each cut on its own, so a request can count in
// several of them.
struct AlbLogGroups {
  std::vector<AlbGroupRow> routes, hosts, targets, target_groups, clients, user_agents, status_codes, errors;
};

// Filled by the caller and passed through the build, which overwrites lines_skipped,
// lines_outside_window and groups_capped; values set in those three beforehand are lost.
struct AlbLogMeta {
  std::uint64_t files_read = 0, files_matched = 0, files_failed = 0, bytes_read = 0;
  std::uint64_t lines_parsed = 0, lines_skipped = 0, lines_outside_window = 0;
  bool truncated = false;
  std::optional<std::int64_t> covered_from;
  bool groups_capped = false;
  std::string bucket, prefix;
  // These also drive the timeline: points run from window_start in steps of bucket_ms and never
  // pass window_end. A bucket_ms of 0 or less gives no timeline.
  std::int64_t window_start = 0, window_end = 0, bucket_ms = 0;
};

// The complete answer, owning all its rows and strings, so it does not depend on the tally once
// built.
struct AlbLogInsights {
  AlbLogSummary summary;
  std::vector<AlbTimelinePoint> timeline;
  AlbLogGroups groups;
  // Ordered by descending candidate key, at most fifty rows.
  std::vector<AlbRequestRow> slowest;
  // At most fifty rows, ordered by time with the newest first.
  std::vector<AlbRequestRow> recent_errors;
  AlbLogMeta meta;
};

// One optional value per quantile from a histogram's bins (none when it is empty).
std::vector<std::optional<double>> histogram_quantiles(const LatencyHistogram& histogram, const std::vector<double>& quantiles);

// The answer from the running tally; `meta` carries the reading counters and the request's facts
// (its lines_skipped and lines_outside_window are taken from the tally).
AlbLogInsights build_alb_log_insights(AlbLogTally&& tally, AlbLogMeta meta);

}  // namespace calderix::alb

// Each record pairs members with their outside names, which are camelCase where the member is
// snake_case. Renaming a string changes the answer's format, while renaming a member does not; a
// new field needs its own entry here. Records follow those of the types they contain, so
// LatencyStats comes first and AlbLogInsights last; keep that order when adding one.
CALDERIX_RECORD(calderix::alb::LatencyStats, "LatencyStats", false, required("avg", &A::avg), required("p50", &A::p50),
                required("p95", &A::p95), required("p99", &A::p99), required("max", &A::max));
CALDERIX_RECORD(calderix::alb::AlbLogSummary, "AlbLogSummary", false, required("requests", &A::requests),
                required("status2xx", &A::status2xx), required("status3xx", &A::status3xx),
                required("status4xx", &A::status4xx), required("status5xx", &A::status5xx),
                required("statusOther", &A::status_other), required("target5xx", &A::target5xx),
                required("elbErrors", &A::elb_errors), required("bytesIn", &A::bytes_in),
                required("bytesOut", &A::bytes_out), required("latency", &A::latency),
                required("uniqueClients", &A::unique_clients));
CALDERIX_RECORD(calderix::alb::AlbTimelinePoint, "AlbTimelinePoint", false, required("t", &A::t),
                required("status2xx", &A::status2xx), required("status3xx", &A::status3xx),
                required("status4xx", &A::status4xx), required("status5xx", &A::status5xx),
                required("statusOther", &A::status_other), required("p50", &A::p50), required("p95", &A::p95));
// The nested latency uses the LatencyStats record, the same shape as in the summary.
CALDERIX_RECORD(calderix::alb::AlbGroupRow, "AlbGroupRow", false, required("key", &A::key),
                required("requests", &A::requests), required("share", &A::share),
                required("status4xx", &A::status4xx), required("status5xx", &A::status5xx),
                required("bytesIn", &A::bytes_in), required("bytesOut", &A::bytes_out),
                required("latency", &A::latency));
CALDERIX_RECORD(calderix::alb::AlbLogGroups, "AlbLogGroups", false, required("routes", &A::routes),
                required("hosts", &A::hosts), required("targets", &A::targets),
                required("targetGroups", &A::target_groups), required("clients", &A::clients),
                required("userAgents", &A::user_agents), required("statusCodes", &A::status_codes),
                required("errors", &A::errors));
// The struct itself is declared outside this header; a field added there has to be listed here as
// well to get an outside name.
CALDERIX_RECORD(calderix::alb::AlbRequestRow, "AlbRequestRow", false, required("time", &A::time),
                required("client", &A::client), required("target", &A::target), required("method", &A::method),
                required("url", &A::url), required("elbStatus", &A::elb_status),
                required("targetStatus", &A::target_status), required("requestMs", &A::request_ms),
                required("targetMs", &A::target_ms), required("responseMs", &A::response_ms),
                required("totalMs", &A::total_ms), required("userAgent", &A::user_agent),
                required("errorReason", &A::error_reason), required("classification", &A::classification),
                required("traceId", &A::trace_id));
// Lists the request's own facts beside the reading counters, so a reader of the answer can see
// which bucket, prefix and window it covers.
CALDERIX_RECORD(calderix::alb::AlbLogMeta, "AlbLogMeta", false, required("filesRead", &A::files_read),
                required("filesMatched", &A::files_matched), required("filesFailed", &A::files_failed),
                required("bytesRead", &A::bytes_read), required("linesParsed", &A::lines_parsed),
                required("linesSkipped", &A::lines_skipped), required("linesOutsideWindow", &A::lines_outside_window),
                required("truncated", &A::truncated), required("coveredFrom", &A::covered_from),
                required("groupsCapped", &A::groups_capped), required("bucket", &A::bucket),
                required("prefix", &A::prefix), required("windowStart", &A::window_start),
                required("windowEnd", &A::window_end), required("bucketMs", &A::bucket_ms));
CALDERIX_RECORD(calderix::alb::AlbLogInsights, "AlbLogInsights", false, required("summary", &A::summary),
                required("timeline", &A::timeline), required("groups", &A::groups), required("slowest", &A::slowest),
                required("recentErrors", &A::recent_errors), required("meta", &A::meta));
