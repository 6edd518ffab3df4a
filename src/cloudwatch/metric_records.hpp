// The metric records the pages receive: listed metrics, and the series of a metric data query
// built from the pages of GetMetricData answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/json/json.hpp"

namespace calderix::cloudwatch {

struct MetricDimension {
  std::string name;
  std::string value;
  bool operator==(const MetricDimension&) const = default;
};

struct MetricSummary {
  std::string ns;
  std::string metric_name;
  std::vector<MetricDimension> dimensions;
};

struct MetricList {
  std::string region;
  std::vector<MetricSummary> metrics;
  bool truncated = false;
};

// One chart point: milliseconds since the epoch and a finite value.
struct SnapshotPoint {
  std::int64_t t = 0;
  double v = 0;
  bool operator==(const SnapshotPoint&) const = default;
};

struct MetricSeries {
  std::string id;
  std::string label;
  std::vector<SnapshotPoint> points;
  std::optional<std::string> message;
};

struct MetricDataResponse {
  std::int64_t period_seconds = 0;
  std::vector<MetricSeries> series;
};

// The dimensions that carry both a name and a value, in order.
std::vector<MetricDimension> metric_dimension_pairs(const Json& dimensions);

// One metric of a ListMetrics answer; none without a namespace or a metric name.
std::optional<MetricSummary> metric_summary_from_metric(const Json& metric);

// Appends the metrics of one ListMetrics answer, skipping those that yield nothing.
void collect_listed_metrics(const Json& page, std::vector<MetricSummary>& out);

// What the GetMetricData pages gave for one query id so far.
struct MetricResultEntry {
  std::string label;
  std::vector<SnapshotPoint> points;  // in the order received
  std::optional<std::string> message;
};
using MetricDataResults = std::unordered_map<std::string, MetricResultEntry>;

// The longest message kept, in characters.
constexpr std::size_t kMaxMessageChars = 200;

// Merges one GetMetricData answer into the results: pairs of timestamp and value up to the
// shorter list, non-finite values and unreadable times dropped; the first message of a result
// (cut to 200 characters) replaces an earlier one.
void gather_metric_data_page(const Json& page, MetricDataResults& results);

// A series' points oldest first (stable), one per timestamp (the first received).
std::vector<SnapshotPoint> sorted_unique_points(std::vector<SnapshotPoint> points);

}  // namespace calderix::cloudwatch

CALDERIX_RECORD(calderix::cloudwatch::MetricDimension, "MetricDimension", false, required("name", &A::name),
                required("value", &A::value));
CALDERIX_RECORD(calderix::cloudwatch::MetricSummary, "MetricSummary", false, required("namespace", &A::ns),
                required("metricName", &A::metric_name), required("dimensions", &A::dimensions));
CALDERIX_RECORD(calderix::cloudwatch::MetricList, "MetricList", false, required("region", &A::region),
                required("metrics", &A::metrics), required("truncated", &A::truncated));
CALDERIX_RECORD(calderix::cloudwatch::SnapshotPoint, "SnapshotPoint", false, required("t", &A::t),
                required("v", &A::v));
CALDERIX_RECORD(calderix::cloudwatch::MetricSeries, "MetricSeries", false, required("id", &A::id),
                required("label", &A::label), required("points", &A::points), optional("message", &A::message));
CALDERIX_RECORD(calderix::cloudwatch::MetricDataResponse, "MetricDataResponse", false,
                required("periodSeconds", &A::period_seconds), required("series", &A::series));
